#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Display texts for values, always in Turkish conventions whatever the interface language.
// "—" stands for a missing value.
namespace tarvo {

inline const QString &dash()
{
    static const QString d = QStringLiteral("—");
    return d;
}

const QLocale &turkishLocale();

QString fDate(const std::optional<QDateTime> &date);     // 05.03.2025
QString fDateTime(const std::optional<QDateTime> &date); // 05.03.2025 14:30
QString fNum(std::optional<double> value, int digits = 2); // 1.234,50
QString fInt(qint64 value);                                // 1.234.567
QString fScore(std::optional<double> value);               // 412.500
QString fNet(std::optional<double> value);                 // 17.25
QString fSize(std::optional<qint64> bytes);                // 1023 B, 2 kb
QString fDuration(qint64 seconds);                         // 59 sn, 2 dk 5 sn

} // namespace tarvo
