/*
 * Turns optional numbers, dates, sizes and durations into display text, with the shared dash for a
 * missing or invalid value. Only fNum and fInt use Turkish locale grouping; fScore and fNet use
 * QString::number with a full stop.
 */
#include "core/format.h"

#include <cmath>

namespace tarvo {

const QLocale &turkishLocale()
{
    static const QLocale locale(QLocale::Turkish, QLocale::Turkey);
    return locale;
}

QString fDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return dash();
    return date->toString(QStringLiteral("dd.MM.yyyy"));
}

QString fDateTime(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return dash();
    return date->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString fNum(std::optional<double> value, int digits)
{
    if (!value)
        return dash();
    return turkishLocale().toString(*value, 'f', qMax(0, digits));
}

QString fInt(qint64 value)
{
    return turkishLocale().toString(value);
}

QString fScore(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 3) : dash();
}

QString fNet(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 2) : dash();
}

QString fSize(std::optional<qint64> bytes)
{
    if (!bytes)
        return dash();
    // From 1024 bytes the size is shown in whole kilobytes, rounded to nearest: 1536 gives
    // round(1.5) = "2 kb", while 1023 stays "1023 B".
    if (*bytes > 1023)
        return QString::number(qint64(std::round(double(*bytes) / 1024.0))) + QStringLiteral(" kb");
    return QString::number(*bytes) + QStringLiteral(" B");
}

QString fDuration(qint64 seconds)
{
    // The value is split into whole minutes and remaining seconds: 125 gives "2 dk 5 sn", and
    // under a minute only the seconds are shown.
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    if (minutes < 1)
        return QString::number(rest) + QStringLiteral(" sn");
    return QString::number(minutes) + QStringLiteral(" dk ") + QString::number(rest) + QStringLiteral(" sn");
}

} // namespace tarvo
