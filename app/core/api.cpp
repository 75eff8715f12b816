/*
 * Sends REST requests through one QNetworkAccessManager and turns answers into JSON values, texts,
 * downloads or ApiExceptions. Each public verb builds a Call and awaits send. send runs transmit,
 * and on a 401 outside the auth endpoints awaits tryRefresh and repeats the call once. tryRefresh
 * lets only one refresh run at a time: the first caller stores a RefreshFlight in m_refresh, and
 * later callers suspend on it until complete() hands all of them the same outcome. Successful
 * replies pass through decodeOrThrow, and failed ones through wrap, which picks the message to
 * show.
 */
#include "core/api.h"

#include "core/json.h"
#include "core/session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <coroutine>
#include <vector>

namespace tarvo {

// One request as send and transmit need it; the body is already encoded, and contentType is empty
// for bodyless verbs so no Content-Type header is set.
struct Api::Call {
    QByteArray verb;
    QString path;
    Query query;
    QByteArray body;
    QByteArray contentType;
    bool retried = false; // already repeated after a refresh
};

// Raw outcome of one transmit, kept on failure too, so that wrap can choose a message from status,
// error and body.
struct Api::Reply {
    int status = 0; // 0: no HTTP answer
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool connectTimedOut = false;
    QByteArray body;
    QByteArray contentType;
    QByteArray contentDisposition;
    QString baseUrl; // the address the request went to

    // Any 2xx counts as success; status 0 and every 3xx, 4xx or 5xx status is a failure.
    bool ok() const { return status >= 200 && status <= 299; }
};

// The one refresh in flight: the first 401 runs it, later ones wait here for the same outcome.
class Api::RefreshFlight {
public:
    // GCC 12 copies and destroys co_await operands behind our back (even references returned by
    // await_transform), so the awaiter is a trivially copyable pointer; the caller keeps the
    // flight alive in a named local.
    struct Waiter {
        RefreshFlight *flight;
        // await_ready lets a waiter arriving after complete() skip suspension; resumption reads
        // the outcome with value_or(false).
        bool await_ready() const noexcept { return flight->m_outcome.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { flight->m_waiters.push_back(waiter); }
        bool await_resume() const noexcept { return flight->m_outcome.value_or(false); }
    };

    // The outcome is stored before resuming, and the waiter list is swapped out first, so resumed
    // coroutines cannot alter the vector being iterated, and any later Waiter on this flight
    // returns at once.
    void complete(bool outcome)
    {
        m_outcome = outcome;
        for (auto waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

private:
    std::optional<bool> m_outcome;
    std::vector<std::coroutine_handle<>> m_waiters;
};

namespace {

// QJsonDocument only holds an object or array, so a scalar is wrapped in a one-element array and
// the brackets are cut off: 42 gives [42], then 42.
QByteArray toJsonBytes(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool declaresJson(const QByteArray &contentType)
{
    // Only the media type before the first ';' counts, case-insensitively: "Application/JSON;
    // charset=utf-8" and "application/problem+json" pass, "text/plain" does not.
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json");
}

// JSON body to a value; std::nullopt when it is not JSON at all.
std::optional<QJsonValue> parseJson(const QByteArray &body)
{
    // An empty or whitespace-only body decodes to null instead of failing.
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError err;
    const QByteArray first = body.trimmed().left(1);
    if (first == "{" || first == "[") {
        const auto doc = QJsonDocument::fromJson(body, &err);
        if (err.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    // A bare scalar ("42", "\"text\"", "true"): parse it as the only element of an array.
    const auto doc = QJsonDocument::fromJson("[" + body + "]", &err);
    // The size check rejects bodies holding several values, such as "1,2", which would otherwise
    // parse as a two-element array.
    if (err.error != QJsonParseError::NoError || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// Only these errors, or a connect timeout, make wrap report the server as unreachable when no
// status arrived.
bool isConnectFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// The path is appended to the base URL as text, so it carries its own leading '/'. Entries are
// filtered through Api::q and walked in the object's key order; an array adds one key=value pair
// per item, and an empty array adds none.
QUrl buildUrl(const QString &baseUrl, const QString &path, const Query &query)
{
    QUrl url(baseUrl + path);
    const Query cleaned = Api::q(query);
    if (cleaned.isEmpty())
        return url;
    // Every reserved character (also '+', '&', '=') is percent-encoded so the server reads values literally.
    QByteArray encoded;
    auto add = [&encoded](const QString &key, const QJsonValue &value) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(jsonText(value));
    };
    for (auto it = cleaned.begin(); it != cleaned.end(); ++it) {
        if (it.value().isArray()) {
            for (const auto &item : it.value().toArray())
                add(it.key(), item);
        } else {
            add(it.key(), it.value());
        }
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

// Percent-decodes as UTF-8; "+" stays "+". Throws on a broken escape or invalid UTF-8.
QString percentDecodeStrict(const QString &text)
{
    const QByteArray raw = text.toUtf8();
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype k = 0; k < raw.size(); ++k) {
        const char c = raw.at(k);
        if (c != '%') {
            out.append(c);
            continue;
        }
        if (k + 2 >= raw.size() || !isxdigit(uchar(raw.at(k + 1))) || !isxdigit(uchar(raw.at(k + 2))))
            throw ApiException(QStringLiteral("Dosya adı çözülemedi: ") + text);
        out.append(char(QByteArray::fromHex(raw.mid(k + 1, 2)).at(0)));
        k += 2;
    }
    // A stateless decoder reports invalid UTF-8 through hasError, which turns such bytes into an
    // exception instead of replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(out);
    if (decoder.hasError())
        throw ApiException(QStringLiteral("Dosya adı çözülemedi: ") + text);
    return decoded;
}

// One part per field in key order, then the file part named "file" as octet-stream, then the
// closing boundary ending in "--". Names and the file name get '"', CR and LF percent-escaped so
// they cannot close the quoted value or start a header line; field values and file bytes go in
// unchanged.
QByteArray multipartBody(const QByteArray &boundary, const QMap<QString, QString> &fields, const QByteArray &bytes,
                         const QString &fileName)
{
    auto quoted = [](const QString &value) {
        QByteArray v = value.toUtf8();
        v.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return v;
    };
    QByteArray body;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + quoted(it.key()) + "\"\r\n\r\n";
        body += it.value().toUtf8() + "\r\n";
    }
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + quoted(fileName) + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace

Api::Api(TokenStore &tokens, QString baseUrl, QObject *parent)
    : QObject(parent)
    , m_tokens(tokens)
    , m_nam(new QNetworkAccessManager(this))
    , m_baseUrl(std::move(baseUrl))
{
    // Redirects stay on the same origin so the bearer token never travels to another host.
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

Api::~Api() = default;

void Api::setBaseUrl(const QString &url)
{
    m_baseUrl = url;
}

// Only null, undefined and the empty string are dropped; 0, false and empty arrays stay:
// {"page":0,"search":"","ids":[]} becomes {"page":0,"ids":[]}.
Query Api::q(const Query &query)
{
    Query out;
    for (auto it = query.begin(); it != query.end(); ++it) {
        const QJsonValue v = it.value();
        if (v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty()))
            continue;
        out.insert(it.key(), v);
    }
    return out;
}

std::optional<QString> Api::fileName(const QByteArray &contentDisposition)
{
    if (contentDisposition.isEmpty())
        return std::nullopt;
    const QString header = QString::fromUtf8(contentDisposition);
    static const QRegularExpression extended(QStringLiteral("filename\\*=UTF-8''([^;]+)"));
    static const QRegularExpression plain(QStringLiteral("filename=\"([^\"]+)\""));
    // The extended form wins even when filename="…" comes first in the header; its value runs up
    // to the next ';' and must use the UTF-8 charset with an empty language tag.
    if (const auto m = extended.match(header); m.hasMatch())
        return percentDecodeStrict(m.captured(1));
    if (const auto m = plain.match(header); m.hasMatch())
        return m.captured(1);
    return std::nullopt;
}

QCoro::Task<QJsonValue> Api::get(QString path, Query query)
{
    Call call{"GET", std::move(path), std::move(query), {}, {}};
    const Reply reply = co_await send(std::move(call));
    co_return decodeOrThrow(reply);
}

QCoro::Task<QJsonValue> Api::post(QString path, std::optional<QJsonValue> body)
{
    const QJsonValue value = body && !body->isNull() && !body->isUndefined() ? *body : QJsonValue(QJsonObject());
    Call call{"POST", std::move(path), {}, toJsonBytes(value), "application/json"};
    const Reply reply = co_await send(std::move(call));
    co_return decodeOrThrow(reply);
}

QCoro::Task<QJsonValue> Api::patch(QString path, QJsonValue body)
{
    Call call{"PATCH", std::move(path), {}, toJsonBytes(body), "application/json"};
    const Reply reply = co_await send(std::move(call));
    co_return decodeOrThrow(reply);
}

QCoro::Task<QJsonValue> Api::del(QString path)
{
    Call call{"DELETE", std::move(path), {}, {}, {}};
    const Reply reply = co_await send(std::move(call));
    co_return decodeOrThrow(reply);
}

QCoro::Task<QJsonValue> Api::upload(QString path, QByteArray bytes, QString fileName, QMap<QString, QString> fields,
                                    Query query)
{
    // The boundary is "tarvo-" plus a random 64-bit number in hex, making a clash with the file
    // bytes unlikely.
    const QByteArray boundary = "tarvo-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    Call call{"POST", std::move(path), std::move(query), multipartBody(boundary, fields, bytes, fileName),
              "multipart/form-data; boundary=" + boundary};
    const Reply reply = co_await send(std::move(call));
    co_return decodeOrThrow(reply);
}

QCoro::Task<DownloadResult> Api::download(QString path, Query query)
{
    Call call{"GET", std::move(path), std::move(query), {}, {}};
    const Reply reply = co_await send(std::move(call));
    DownloadResult result;
    // No decoding here: the bytes are returned as received, and a failed request has already
    // thrown inside send.
    result.bytes = reply.body.isNull() ? QByteArray("") : reply.body;
    result.fileName = fileName(reply.contentDisposition);
    co_return result;
}

QCoro::Task<Api::Reply> Api::send(Call call)
{
    const QString baseUrl = m_baseUrl; // a request keeps the address it started with
    Reply reply = co_await transmit(call, baseUrl, true);
    if (reply.ok())
        co_return reply;

    // Login and refresh are never retried after a 401, so bad credentials or a rejected refresh
    // fail directly instead of starting another refresh.
    const bool exempt = call.path.startsWith(QLatin1String("/auth/login"))
        || call.path.startsWith(QLatin1String("/auth/refresh"));
    if (reply.status == 401 && !exempt && !call.retried) {
        // After a successful refresh the call is repeated once with the new token; a second
        // failure is thrown as is, without calling m_onUnauthorized.
        if (co_await tryRefresh()) {
            call.retried = true;
            Reply again = co_await transmit(call, baseUrl, true);
            if (again.ok())
                co_return again;
            throw wrap(again);
        }
        // Reached when the refresh failed or no refresh token exists; the callback runs before the
        // original 401 is thrown.
        if (m_onUnauthorized)
            m_onUnauthorized();
    }
    throw wrap(reply);
}

QCoro::Task<Api::Reply> Api::transmit(const Call &call, const QString &baseUrl, bool withHooks)
{
    QNetworkRequest request(buildUrl(baseUrl, call.path, call.query));
    // withHooks is false only for the refresh request, which therefore carries neither the bearer
    // token nor the institution header.
    if (withHooks) {
        if (const auto &token = m_tokens.accessToken())
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        if (const auto &institution = m_tokens.institutionId())
            request.setRawHeader("X-Institution-Id", institution->toUtf8());
    }
    if (!call.contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, call.contentType);

    QNetworkReply *sent = nullptr;
    // GET and DELETE use their own manager calls; every other verb goes through sendCustomRequest
    // with the encoded body.
    if (call.verb == "GET")
        sent = m_nam->get(request);
    else if (call.verb == "DELETE")
        sent = m_nam->deleteResource(request);
    else
        sent = m_nam->sendCustomRequest(request, call.verb, call.body);
    // The reply is released with deleteLater when this coroutine frame ends, on success or
    // exception; the timer, its child, goes with it.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(sent, [](QNetworkReply *r) { r->deleteLater(); });

    // Only connecting is limited: the timer runs from the start of the connection attempt until the
    // request has gone out. A slow answer after that is waited for.
    Reply out;
    out.baseUrl = baseUrl;
    auto *connectTimer = new QTimer(reply.get());
    connectTimer->setSingleShot(true);
    connectTimer->setInterval(m_connectTimeout);
    connect(reply.get(), &QNetworkReply::socketStartedConnecting, connectTimer, qOverload<>(&QTimer::start));
    connect(reply.get(), &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    QNetworkReply *raw = reply.get();
    // The timeout lambda writes through a pointer into out, which lives in this frame; the timer
    // is stopped right after the reply finishes.
    bool *timedOut = &out.connectTimedOut;
    connect(connectTimer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        // abort() ends the reply with no HTTP status, so wrap sees status 0 together with
        // connectTimedOut.
        raw->abort();
    });

    co_await qCoro(raw).waitForFinished();
    connectTimer->stop();

    out.error = raw->error();
    out.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = raw->readAll();
    out.contentType = raw->rawHeader("Content-Type");
    out.contentDisposition = raw->rawHeader("Content-Disposition");
    co_return out;
}

QCoro::Task<bool> Api::tryRefresh()
{
    // Without a refresh token nothing is tried and the stored tokens stay as they are.
    if (!m_tokens.refreshToken())
        co_return false;
    if (m_refresh) {
        // The shared_ptr copy keeps the flight alive while suspended, even after the running
        // refresh resets m_refresh.
        const std::shared_ptr<RefreshFlight> flight = m_refresh;
        const bool outcome = co_await RefreshFlight::Waiter{flight.get()};
        co_return outcome;
    }

    const auto flight = std::make_shared<RefreshFlight>();
    // m_refresh is set before the first co_await, so another 401 arriving meanwhile joins this
    // flight instead of starting a second refresh.
    m_refresh = flight;

    bool ok = false;
    std::optional<QString> access;
    std::optional<QString> refresh;
    const Call call{"POST", QStringLiteral("/auth/refresh"), {},
                    toJsonBytes(QJsonObject{{QStringLiteral("refreshToken"), *m_tokens.refreshToken()}}),
                    "application/json"};
    // Uses the base URL current at refresh time, not the failed request's own.
    const Reply reply = co_await transmit(call, m_baseUrl, false);
    if (reply.ok()) {
        try {
            // Unreadable JSON, a non-object or an exception while reading the fields all count as
            // a failed refresh.
            const QJsonObject obj = asJsonObject(decodeOrThrow(reply));
            access = sn(obj, QStringLiteral("accessToken"));
            refresh = sn(obj, QStringLiteral("refreshToken"));
            ok = true;
        } catch (const std::exception &) {
            ok = false;
        }
    }
    if (ok) {
        try {
            co_await m_tokens.save(access, refresh);
        } catch (const std::exception &) {
            ok = false;
        }
    }
    // Any failure clears the stored tokens, including a failure to save the new ones.
    if (!ok)
        co_await m_tokens.clear();

    // Reset before the waiters resume, so a 401 during their retries starts a new refresh instead
    // of reusing this outcome.
    m_refresh.reset();
    flight->complete(ok);
    co_return ok;
}

QJsonValue Api::decodeOrThrow(const Reply &reply) const
{
    // Bodies without a JSON content type are never parsed: empty gives null, anything else a
    // string.
    if (!declaresJson(reply.contentType))
        return reply.body.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromUtf8(reply.body));
    const auto value = parseJson(reply.body);
    // The exception carries the reply's status even though it was a 2xx.
    if (!value)
        throw ApiException(QStringLiteral("Sunucu yanıtı okunamadı: geçerli JSON değil."), reply.status);
    return *value;
}

ApiException Api::wrap(const Reply &reply) const
{
    // The server's "message" is used only when a status arrived, JSON was declared, the body
    // parsed to an object and the field is present and non-null; a non-string message goes through
    // jsonText.
    if (reply.status != 0 && declaresJson(reply.contentType)) {
        if (const auto value = parseJson(reply.body); value && value->isObject()) {
            const QJsonValue message = value->toObject().value(QStringLiteral("message"));
            if (!message.isNull() && !message.isUndefined())
                return ApiException(jsonText(message), reply.status);
        }
    }
    // Any other status-0 error falls through to the generic text with "-" in place of the number;
    // a 500 with a plain-text body gives "İstek başarısız (500)".
    if (reply.status == 0 && (reply.connectTimedOut || isConnectFailure(reply.error)))
        return ApiException(QStringLiteral("Sunucuya bağlanılamadı. API çalışıyor mu? (") + reply.baseUrl
                            + QLatin1Char(')'));
    return ApiException(QStringLiteral("İstek başarısız (")
                            + (reply.status != 0 ? QString::number(reply.status) : QStringLiteral("-"))
                            + QLatin1Char(')'),
                        reply.status);
}

} // namespace tarvo
