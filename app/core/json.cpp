/*
 * Reads fields of server JSON objects into typed values. Each accessor first maps a missing or
 * null key to its default, then checks the value's kind and throws JsonError naming the key on a
 * mismatch. Numbers pass through number(), integers also through truncated(), and lists through
 * objects(), so a wrong kind inside a list fails the same way. Dates accept ISO text with or
 * without a time. Paged builds one page record from a response object.
 */
#include "core/json.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace tarvo {

namespace {

bool missing(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

[[noreturn]] void wrongKind(const QString &key, const char *expected)
{
    throw JsonError(QStringLiteral("Beklenmeyen sunucu yanıtı: \"%1\" alanı %2 olmalı.")
                        .arg(key, QString::fromUtf8(expected)));
}

double number(const QJsonObject &obj, const QString &key)
{
    const QJsonValue v = obj.value(key);
    if (!v.isDouble())
        wrongKind(key, "bir sayı");
    return v.toDouble();
}

// trunc cuts towards zero (2.9 gives 2, -2.9 gives -2). Writing the tests as !(t > min) also
// catches NaN, which therefore returns the qint64 minimum.
qint64 truncated(double value)
{
    const double t = std::trunc(value);
    // Out-of-range values saturate instead of overflowing.
    if (!(t > double(std::numeric_limits<qint64>::min())))
        return std::numeric_limits<qint64>::min();
    // double(max) rounds up to 2^63, which no qint64 holds, so equality is also treated as out of
    // range.
    if (!(t < double(std::numeric_limits<qint64>::max())))
        return std::numeric_limits<qint64>::max();
    return qint64(t);
}

QList<QJsonObject> objects(const QJsonArray &array, const QString &what)
{
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const auto &item : array) {
        if (!item.isObject())
            wrongKind(what, "nesnelerden oluşan bir liste");
        out.append(item.toObject());
    }
    return out;
}

} // namespace

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double v = value.toDouble();
        // Whole numbers below 2^53 print without a fraction (12.0 gives "12"). Beyond that a
        // double no longer holds every integer, so the shortest round-tripping form is used (1e20
        // gives "1e+20").
        if (std::trunc(v) == v && std::abs(v) < 9007199254740992.0)
            return QString::number(qint64(v));
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

QString s(const QJsonObject &obj, const QString &key, const QString &fallback)
{
    const QJsonValue v = obj.value(key);
    // Any present kind becomes text through jsonText, so a number field read with s gives "12"
    // rather than throwing.
    return missing(v) ? fallback : jsonText(v);
}

std::optional<QString> sn(const QJsonObject &obj, const QString &key)
{
    const QJsonValue v = obj.value(key);
    if (missing(v))
        return std::nullopt;
    return jsonText(v);
}

qint64 i(const QJsonObject &obj, const QString &key, qint64 fallback)
{
    // The missing check comes first so that null gives the fallback; any other non-number value
    // throws from number().
    return missing(obj.value(key)) ? fallback : truncated(number(obj, key));
}

std::optional<qint64> inn(const QJsonObject &obj, const QString &key)
{
    if (missing(obj.value(key)))
        return std::nullopt;
    return truncated(number(obj, key));
}

double n(const QJsonObject &obj, const QString &key)
{
    return missing(obj.value(key)) ? 0.0 : number(obj, key);
}

std::optional<double> nn(const QJsonObject &obj, const QString &key)
{
    if (missing(obj.value(key)))
        return std::nullopt;
    return number(obj, key);
}

bool b(const QJsonObject &obj, const QString &key, bool fallback)
{
    const QJsonValue v = obj.value(key);
    if (missing(v))
        return fallback;
    if (!v.isBool())
        wrongKind(key, "doğru/yanlış değeri");
    return v.toBool();
}

QJsonObject o(const QJsonObject &obj, const QString &key)
{
    const QJsonValue v = obj.value(key);
    if (missing(v))
        return {};
    if (!v.isObject())
        wrongKind(key, "bir nesne");
    return v.toObject();
}

QList<QJsonObject> l(const QJsonObject &obj, const QString &key)
{
    const QJsonValue v = obj.value(key);
    if (missing(v))
        return {};
    if (!v.isArray())
        wrongKind(key, "nesnelerden oluşan bir liste");
    return objects(v.toArray(), key);
}

std::optional<QDateTime> d(const QJsonObject &obj, const QString &key)
{
    const QJsonValue v = obj.value(key);
    if (missing(v))
        return std::nullopt;
    QString text = jsonText(v).trimmed();
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T'); // "2025-03-05 10:15:00" is ISO 8601 enough
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Date-only text such as "2025-03-05" is taken as local midnight of that day. Any other
    // unparsable text gives nullopt rather than throwing.
    if (!dt.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        dt = date.startOfDay();
    }
    // Times carrying an offset or Z are converted to the machine's local time.
    return dt.toLocalTime();
}

QList<QJsonObject> asJsonList(const QJsonValue &value)
{
    if (missing(value))
        return {};
    // Unlike l(), these errors name no key, because the value is a whole response body.
    if (!value.isArray())
        throw JsonError(QStringLiteral("Beklenmeyen sunucu yanıtı: bir liste bekleniyordu."));
    const QJsonArray array = value.toArray();
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const auto &item : array) {
        if (!item.isObject())
            throw JsonError(QStringLiteral("Beklenmeyen sunucu yanıtı: liste elemanları nesne olmalı."));
        out.append(item.toObject());
    }
    return out;
}

QJsonObject asJsonObject(const QJsonValue &value)
{
    if (!value.isObject())
        throw JsonError(QStringLiteral("Beklenmeyen sunucu yanıtı: bir nesne bekleniyordu."));
    return value.toObject();
}

int Paged::pages() const
{
    if (total <= 0 || pageSize <= 0)
        return 1;
    // The ceiling division is done in 64 bits so a total near INT_MAX cannot overflow: total 51
    // with pageSize 25 gives (51+24)/25 = 3.
    return int((qint64(total) + pageSize - 1) / pageSize);
}

Paged Paged::fromJson(const QJsonObject &obj)
{
    Paged p;
    p.items = l(obj, QStringLiteral("items"));
    // Missing fields default to a total of 0, page 1 and 25 items per page.
    p.total = int(i(obj, QStringLiteral("total"), 0));
    p.page = int(i(obj, QStringLiteral("page"), 1));
    p.pageSize = int(i(obj, QStringLiteral("pageSize"), 25));
    return p;
}

} // namespace tarvo
