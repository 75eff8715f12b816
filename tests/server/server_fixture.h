#pragma once

// A real tarvo-server in the test process, on 127.0.0.1 and a free port, with its own temporary
// database, and a small HTTP client for it.
#include "demo/seed.h"
#include "http/server.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <memory>

namespace tarvo::test {

struct Reply
{
    // Stays 0 when the request got no response at all.
    int status = 0;
    std::string body;
    httplib::Headers headers;

    // Parses the body again on every call; a body that is not a JSON object yields an empty
    // object.
    QJsonObject object() const { return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object(); }
    QJsonArray array() const { return QJsonDocument::fromJson(QByteArray::fromStdString(body)).array(); }
    QString message() const { return object().value(QStringLiteral("message")).toString(); }
    QString header(const char *name) const
    {
        const auto it = headers.find(name);
        // Empty when the header is absent.
        return it == headers.end() ? QString() : QString::fromStdString(it->second);
    }
};

inline const QString demoPassword = QStringLiteral("deneme-sifre-1");
inline const QString ownerEmail = QStringLiteral("sahip@demo.tarvo.local");     // OWNER in 1, 2 and 3 (3 suspended)
inline const QString adminEmail = QStringLiteral("yonetici@demo.tarvo.local");  // ADMIN in 1
inline const QString teacherEmail = QStringLiteral("ogretmen@demo.tarvo.local"); // TEACHER in 1 and 2
inline const QString outsiderEmail = QStringLiteral("baska@demo.tarvo.local");  // OWNER in 2 only

class ServerFixture
{
public:
    // accessTtl in seconds; students per demo institution kept small so tests stay quick.
    bool start(qint64 accessTtl = 900, int students = 30)
    {
        server::ServerOptions options;
        options.dbPath = m_dir.filePath(QStringLiteral("test.db"));
        options.accessTtlSeconds = accessTtl;
        // Uploads are capped at 1024 * 1024 = 1048576 bytes.
        options.maxUploadBytes = 1024 * 1024;
        m_server = std::make_unique<server::Server>(options);
        QString error;
        // If the store cannot open, start fails before seeding; the error text is dropped.
        if (!m_server->openStore(&error))
            return false;
        // Seeds the demo data with demoPassword for every seeded account and the given number of
        // students.
        server::seedDemo(m_server->store(), demoPassword, students);
        // A manager of the second institution only: the "other institution" caller for institution 1.
        auto &store = m_server->store();
        store.write([&] {
            // Copies the owner's password hash, so demoPassword also signs in the extra account.
            QSqlQuery hash = store.exec(QStringLiteral("SELECT password_hash FROM users WHERE email = ?"), {ownerEmail});
            const QString h = server::scalar(hash).toString();
            // Releases the query before the next statement runs inside the same write.
            hash.finish();
            const qint64 id = store.exec(QStringLiteral("INSERT INTO users(email, password_hash, first_name, last_name, "
                                                        "created_at) VALUES (?, ?, 'Başka', 'Kurum', ?)"),
                                         {outsiderEmail, h, server::Store::now()})
                                  .lastInsertId()
                                  .toLongLong();
            // The new user's only membership is OWNER of institution 2.
            store.exec(QStringLiteral("INSERT INTO memberships(user_id, institution_id, role, created_at) "
                                      "VALUES (?, 2, 'OWNER', ?)"),
                       {id, server::Store::now()});
        });
        // Port 0 lets the server pick a free port, which port() then reports.
        if (!m_server->start(QStringLiteral("127.0.0.1"), 0, &error))
            return false;
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
        // Keeping the connection alive lets successive calls in a test reuse it.
        m_client->set_keep_alive(true);
        return true;
    }

    void stop()
    {
        // The client is released before the server it connects to.
        m_client.reset();
        m_server.reset();
    }

    server::Store &store() { return m_server->store(); }

    Reply call(const std::string &method, const QString &path, const QString &token = {}, const QString &institution = {},
               const QByteArray &body = {}, const std::string &contentType = "application/json")
    {
        httplib::Headers headers;
        // Each header is added only when its value is non-empty, so tests can call without a token
        // or institution.
        if (!token.isEmpty())
            headers.emplace("Authorization", "Bearer " + token.toStdString());
        if (!institution.isEmpty())
            headers.emplace("X-Institution-Id", institution.toStdString());
        const std::string p = path.toStdString();
        auto send = [&]() {
            if (method == "POST")
                return m_client->Post(p, headers, body.toStdString(), contentType);
            if (method == "PATCH")
                return m_client->Patch(p, headers, body.toStdString(), contentType);
            if (method == "DELETE")
                return m_client->Delete(p, headers);
            // Any method other than POST, PATCH or DELETE is sent as a GET.
            return m_client->Get(p, headers);
        };
        const httplib::Result r = send();
        Reply reply;
        if (r) {
            reply.status = r->status;
            reply.body = r->body;
            reply.headers = r->headers;
        }
        return reply;
    }

    Reply call(const std::string &method, const QString &path, const QString &token, const QString &institution,
               const QJsonObject &body)
    {
        // Sends the object as compact JSON with the default application/json type.
        return call(method, path, token, institution, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    Reply upload(const QString &path, const QString &token, const QString &institution, const QByteArray &bytes,
                 const QString &fileName = QStringLiteral("ogrenciler.xlsx"))
    {
        httplib::Headers headers{{"Authorization", "Bearer " + token.toStdString()},
                                 {"X-Institution-Id", institution.toStdString()}};
        // A single multipart field named "file" carries the bytes, the file name and the xlsx
        // content type.
        httplib::MultipartFormDataItems items{
            {"file", bytes.toStdString(), fileName.toStdString(),
             "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}};
        auto r = m_client->Post(path.toStdString(), headers, items);
        Reply reply;
        if (r) {
            reply.status = r->status;
            reply.body = r->body;
            reply.headers = r->headers;
        }
        return reply;
    }

    // Returns the whole login answer; callers pick out the tokens they need.
    QJsonObject loginPair(const QString &email, const QString &password = demoPassword)
    {
        return call("POST", QStringLiteral("/auth/login"), {}, {},
                    QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
            .object();
    }

    // The access token of a demo account, signed in once per fixture (argon2id is slow on purpose).
    QString token(const QString &email)
    {
        // A failed login stores an empty token, and later calls for the same email reuse it.
        if (!m_tokens.contains(email))
            m_tokens.insert(email, loginPair(email).value(QStringLiteral("accessToken")).toString());
        return m_tokens.value(email);
    }

    // The id of the first row a query gives, as the text the API uses.
    QString firstId(const QString &sql, std::initializer_list<QVariant> values = {})
    {
        // The value of the first column of the first row, converted to text.
        QSqlQuery q = store().exec(sql, values);
        return server::scalar(q).toString();
    }

private:
    // Declared before m_server, so the temporary directory is removed only after the server using
    // its database has been destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<server::Server> m_server;
    std::unique_ptr<httplib::Client> m_client;
    QMap<QString, QString> m_tokens;
};

} // namespace tarvo::test
