#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// A real HTTP server on 127.0.0.1 (random port, own thread) whose answers each test scripts.
// Every request it receives is recorded so the test can assert what the panel sent.
namespace tarvo::test {

struct FilePart {
    QString fileName;
    QString contentType;
    QByteArray content;
};

struct RecordedRequest {
    QString method;
    QString path;                       // without the query
    QMap<QString, QString> query;       // decoded
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;                    // raw body (empty for multipart: see fields/files)
    QMap<QString, QString> fields;      // multipart text fields
    QMap<QString, FilePart> files;      // multipart file parts by part name

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QJsonValue json() const;            // body parsed as JSON (Undefined when it is not)
};

struct ScriptedResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0; // answer late, e.g. to show that a slow answer is waited for

    static ScriptedResponse json(const QJsonValue &value, int status = 200);
    static ScriptedResponse message(int status, const QString &message); // {"message": ...}
};

class LoopbackServer {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const { return m_port; }
    QString baseUrl() const; // http://127.0.0.1:<port>

    // Handlers run on the server's thread. A later registration for the same method and path wins.
    void on(const QString &method, const QString &path, Handler handler);
    void on(const QString &method, const QString &path, const ScriptedResponse &response);
    void onJson(const QString &method, const QString &path, const QJsonValue &value, int status = 200);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &method, const QString &path) const;
    int count(const QString &method, const QString &path) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_port = 0;
};

} // namespace tarvo::test
