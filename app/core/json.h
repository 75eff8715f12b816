#pragma once

#include "core/errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Reading server JSON with fixed defaults. A key that is missing or null yields the default; a
// value of the wrong kind throws JsonError (a UserError, so pages show its text like any server
// error). Nothing is converted silently.
namespace tarvo {

// Text form of any JSON value: a text unchanged, 12 -> "12", 1.5 -> "1.5", true -> "true",
// objects and arrays as compact JSON, null/undefined -> "".
QString jsonText(const QJsonValue &value);

QString s(const QJsonObject &obj, const QString &key, const QString &fallback = QString());
std::optional<QString> sn(const QJsonObject &obj, const QString &key);
qint64 i(const QJsonObject &obj, const QString &key, qint64 fallback = 0); // fraction cut towards zero
std::optional<qint64> inn(const QJsonObject &obj, const QString &key);
double n(const QJsonObject &obj, const QString &key);
std::optional<double> nn(const QJsonObject &obj, const QString &key);
bool b(const QJsonObject &obj, const QString &key, bool fallback = false);
QJsonObject o(const QJsonObject &obj, const QString &key);
QList<QJsonObject> l(const QJsonObject &obj, const QString &key);
std::optional<QDateTime> d(const QJsonObject &obj, const QString &key); // local time; nullopt if unparsable

// A whole response body read as a list of objects (null gives an empty list).
QList<QJsonObject> asJsonList(const QJsonValue &value);
// A whole response body that must be an object.
QJsonObject asJsonObject(const QJsonValue &value);

// One page of a paged list answer.
struct Paged {
    QList<QJsonObject> items;
    int total = 0;
    int page = 1;
    int pageSize = 25;

    // 1 when there are no records (or the page size is not positive), else ceil(total / pageSize).
    int pages() const;

    static Paged fromJson(const QJsonObject &obj);
    static Paged fromJson(const QJsonValue &value) { return fromJson(asJsonObject(value)); }
};

} // namespace tarvo
