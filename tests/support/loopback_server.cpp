#include "loopback_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <chrono>
#include <thread>

namespace tarvo::test {

QJsonValue RecordedRequest::json() const
{
    // A parse error and a top-level value that is neither an object nor an array both give
    // Undefined.
    QJsonParseError err;
    const auto doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

ScriptedResponse ScriptedResponse::json(const QJsonValue &value, int status)
{
    ScriptedResponse r;
    r.status = status;
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // Scalars: wrap in an array and strip the brackets.
        const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Strips the surrounding brackets: the value 5 becomes "[5]" and mid(1, 3 - 2) gives "5";
        // a string keeps its quotes.
        r.body = a.mid(1, a.size() - 2);
    }
    return r;
}

ScriptedResponse ScriptedResponse::message(int status, const QString &message)
{
    return json(QJsonObject{{"message", message}}, status);
}

struct LoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    // The method is upper case and the path has no query, matching what on() stores.
    QMap<QString, Handler> handlers; // "METHOD path"
    QList<RecordedRequest> recorded;

    void handle(const httplib::Request &req, httplib::Response &res)
    {
        RecordedRequest r;
        r.method = QString::fromStdString(req.method);
        r.path = QString::fromStdString(req.path);
        // QMap::insert replaces an existing key, so a repeated query name keeps only one value.
        for (const auto &[k, v] : req.params)
            r.query.insert(QString::fromStdString(k), QString::fromStdString(v));
        for (const auto &[k, v] : req.headers)
            r.headers.insert(QByteArray::fromStdString(k).toLower(), QByteArray::fromStdString(v));
        r.body = QByteArray::fromStdString(req.body);
        for (const auto &[name, part] : req.files) {
            const QString key = QString::fromStdString(name);
            // A part without a file name is a plain form field; any other part becomes a FilePart.
            if (part.filename.empty())
                r.fields.insert(key, QString::fromStdString(part.content));
            else
                r.files.insert(key, FilePart{QString::fromStdString(part.filename),
                                             QString::fromStdString(part.content_type),
                                             QByteArray::fromStdString(part.content)});
        }

        // The handler is copied out of the map and called after the lock is released, so a handler
        // may call requests() without deadlocking on the non-recursive mutex.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            recorded.append(r);
            handler = handlers.value(r.method + ' ' + r.path);
        }
        // An unscripted "GET /x" answers 404 with the message "not scripted: GET /x".
        ScriptedResponse out = handler ? handler(r)
                                       : ScriptedResponse::message(404, QStringLiteral("not scripted: ") + r.method
                                                                            + ' ' + r.path);
        // The sleep runs on the server thread that serves this request.
        if (out.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(out.delayMs));
        res.status = out.status;
        for (const auto &[k, v] : out.headers)
            res.set_header(k.toStdString(), v.toStdString());
        res.set_content(out.body.toStdString(), out.contentType.toStdString());
    }
};

LoopbackServer::LoopbackServer()
    : d(std::make_unique<Impl>())
{
    // The ".*" pattern sends every path for each of the five methods to the same handler.
    auto h = [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); };
    d->server.Get(".*", h);
    d->server.Post(".*", h);
    d->server.Put(".*", h);
    d->server.Patch(".*", h);
    d->server.Delete(".*", h);
    d->server.set_keep_alive_max_count(1000);
    d->server.set_tcp_nodelay(true); // no Nagle stalls between header and body writes
    m_port = d->server.bind_to_any_port("127.0.0.1");
    // Listening starts on the server thread because listen_after_bind blocks until stop().
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // Waits until the server is running, so a request sent right after construction reaches a
    // listening socket.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer()
{
    // stop() makes listen_after_bind return, so the join below can finish.
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void LoopbackServer::on(const QString &method, const QString &path, Handler handler)
{
    std::lock_guard lock(d->mutex);
    // Only the method is upper-cased; the path must match the request path exactly, without a
    // query.
    d->handlers.insert(method.toUpper() + ' ' + path, std::move(handler));
}

void LoopbackServer::on(const QString &method, const QString &path, const ScriptedResponse &response)
{
    // The response is captured by value and returned unchanged for every matching request.
    on(method, path, [response](const RecordedRequest &) { return response; });
}

void LoopbackServer::onJson(const QString &method, const QString &path, const QJsonValue &value, int status)
{
    on(method, path, ScriptedResponse::json(value, status));
}

QList<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->recorded;
}

QList<RecordedRequest> LoopbackServer::requests(const QString &method, const QString &path) const
{
    QList<RecordedRequest> out;
    // Compares against the upper-cased method on a snapshot taken under the lock.
    for (const auto &r : requests())
        if (r.method == method.toUpper() && r.path == path)
            out.append(r);
    return out;
}

int LoopbackServer::count(const QString &method, const QString &path) const
{
    return int(requests(method, path).size());
}

void LoopbackServer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    // Registered handlers stay in place; only the log is emptied.
    d->recorded.clear();
}

} // namespace tarvo::test
