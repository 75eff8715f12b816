/*
 * Implements the per-request helpers that handlers use: reading the JSON body, path ids and query
 * parameters, and writing JSON, empty or file responses. It also turns JSON members into ids and
 * texts. Failures are raised as HttpError, which the route wrapper turns into the response.
 */
#include "http/context.h"

#include "http/http_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace tarvo::server {

QJsonObject Context::body() const
{
    QJsonParseError error;
    // The body is parsed anew on each call. Anything but a JSON object, an array included, is a
    // 400.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw badRequest(QStringLiteral("İstek gövdesi geçerli bir JSON nesnesi değil."));
    return doc.object();
}

qint64 Context::pathId(int index, const QString &notFoundMessage) const
{
    // Index 0 is the whole match, so route groups start at 1. A missing group, text that is not a
    // number, or a value of 0 or less all answer 404 rather than 400.
    if (index >= int(req.matches.size()))
        throw notFound(notFoundMessage);
    bool ok = false;
    const qint64 id = QString::fromStdString(req.matches[index].str()).toLongLong(&ok);
    if (!ok || id <= 0)
        throw notFound(notFoundMessage);
    return id;
}

QString Context::query(const char *name) const
{
    if (!req.has_param(name))
        return {};
    // An absent parameter gives a null text, and a present one its trimmed value.
    return QString::fromStdString(req.get_param_value(name)).trimmed();
}

void Context::json(int status, const QJsonValue &value)
{
    res.status = status;
    // Only arrays stay arrays. Any other value, a string or null included, goes through toObject
    // and is sent as {}.
    QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=utf-8");
}

void Context::noContent()
{
    res.status = 204;
}

void Context::file(const QByteArray &bytes, const QString &fileName, const char *mimeType)
{
    res.status = 200;
    // A plain ASCII fallback name plus the exact UTF-8 name.
    QString ascii;
    for (QChar c : fileName) {
        static const QString from = QStringLiteral("çğıöşüÇĞİÖŞÜ");
        static const QString to = QStringLiteral("cgiosuCGIOSU");
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            ascii += to.at(at);
        else if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\'))
            ascii += c;
        else
            ascii += QLatin1Char('_');
    }
    const QByteArray encoded = QUrl::toPercentEncoding(fileName);
    res.set_header("Content-Disposition", ("attachment; filename=\"" + ascii.toStdString()
                                           + "\"; filename*=UTF-8''" + encoded.toStdString()));
    res.set_content(bytes.toStdString(), mimeType);
}

std::optional<qint64> idFrom(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A number counts only when it is whole and between 1 and 9e15, below 2^53, where doubles
        // hold integers exactly. −1 marks a number or text that is present but is no usable id;
        // nullopt marks any other JSON kind.
        if (d >= 1 && d < 9e15 && d == double(qint64(d)))
            return qint64(d);
        return -1;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        return ok && id > 0 ? id : -1;
    }
    return std::nullopt;
}

QString idText(const QVariant &value)
{
    // A SQL NULL gives a null text rather than "0".
    return value.isNull() ? QString() : QString::number(value.toLongLong());
}

QString idText(qint64 id)
{
    return QString::number(id);
}

TextMember textMember(const QJsonObject &o, const char *key)
{
    TextMember m;
    const auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd())
        return m;
    m.present = true;
    if (it->isNull())
        return m;
    if (!it->isString())
        throw badRequest(QStringLiteral("'%1' alanı metin olmalı.").arg(QLatin1String(key)));
    m.value = it->toString();
    // An empty JSON string is forced to an empty, non-null text, so callers can tell it from JSON
    // null.
    if (m.value.isNull())
        m.value = QLatin1String("");
    return m;
}

TextMember idMember(const QJsonObject &o, const char *key)
{
    TextMember m;
    const auto it = o.constFind(QLatin1String(key));
    if (it == o.constEnd())
        return m;
    m.present = true;
    if (it->isNull())
        return m;
    if (it->isDouble()) {
        // Numbers are printed without decimals, rounding any fraction: 42 → "42", 12.7 → "13".
        m.value = QString::number(it->toDouble(), 'f', 0);
        return m;
    }
    if (!it->isString())
        throw badRequest(QStringLiteral("'%1' alanı metin olmalı.").arg(QLatin1String(key)));
    m.value = it->toString();
    if (m.value.isNull())
        m.value = QLatin1String("");
    return m;
}

} // namespace tarvo::server
