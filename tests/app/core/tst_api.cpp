/*
 * Exercises the Api client of an AppContext against a LoopbackServer that records every request
 * and answers from scripted handlers. Each test builds a Fixture that wires fake platform services
 * and the server's base URL into an AppContext and counts calls to the unauthorized hook; signIn
 * stores tokens and an institution id first. The refresh tests hold concurrent 401 answers behind
 * a Gate so several requests meet a single in-flight refresh. The rest check request encoding,
 * query filtering, uploads, download file names, error texts for unreachable servers and bad
 * answers, and the connect limit, with await turning each QCoro task into its result inside the
 * synchronous test slots.
 */
#include "core/api.h"
#include "core/config.h"
#include "core/context.h"
#include "core/json.h"
#include "core/session.h"

#include "await.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

#include <condition_variable>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>

using namespace tarvo;
using tarvo::test::await;
using tarvo::test::LoopbackServer;
using tarvo::test::RecordedRequest;
using tarvo::test::ScriptedResponse;

namespace {

// Holds the first `count` requests on the server until all of them have arrived, so their 401
// answers reach the client together.
class Gate {
public:
    // count is the number of arrivals to hold together: with 3, the first two callers block and
    // the third releases all of them.
    explicit Gate(int count)
        : m_left(count)
    {
    }
    // Decrements under the mutex; the arrival that brings m_left to zero wakes everyone, earlier
    // ones wait on a predicate so a spurious wakeup cannot release them early, and any later
    // arrival returns at once because m_left stays at or below zero.
    void arriveAndWait()
    {
        std::unique_lock lock(m_mutex);
        if (--m_left <= 0)
            m_cv.notify_all();
        else
            m_cv.wait(lock, [this] { return m_left <= 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Arrivals still expected before release; only read or written while m_mutex is held.
    int m_left;
};

// A port on 127.0.0.1 that nobody listens on.
int closedPort()
{
    // Port 0 lets the OS pick a free port; closing the probe right after reading it leaves a port
    // that was free a moment ago and now has no listener.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Returns the ApiException's message, or the "<no error>" marker if call finishes normally, so a
// missing error shows up as a readable mismatch; any other exception type passes through.
QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ApiException &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Members are built in declaration order, so server and fakes exist before ctx's initializer reads
// server.baseUrl() and the fakes pointer.
struct Fixture {
    LoopbackServer server;
    Platform::Fakes fakes;
    AppContext ctx{Platform::fakes(&fakes), server.baseUrl()};
    // Counts how often the Api reports a 401 it could not recover from.
    int unauthorized = 0;

    Fixture()
    {
        // Registered in the constructor so every request a test makes is counted.
        ctx.api().setOnUnauthorized([this] { ++unauthorized; });
    }
    // Both saves are awaited so the tokens and institution are in place before the first request
    // reads them.
    void signIn(const QString &access, const QString &refresh)
    {
        await(ctx.tokens().save(access, refresh));
        await(ctx.tokens().setInstitution(QStringLiteral("inst-1")));
    }
};

} // namespace

class TestApi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { tarvo::test::prepareTestEnvironment(); }

    // Three GETs carry "Bearer old"; the Gate returns their 401s together and the 200 ms refresh
    // delay keeps one refresh in flight while the others are handled, so expect one POST to
    // /auth/refresh and exactly two GETs per path.
    void simultaneous401sShareOneRefresh()
    {
        Fixture f;
        f.signIn("old", "r1");
        Gate gate(3);
        // path is captured by value because the handler outlives the loop iteration; gate is
        // captured by reference and lives until the test ends.
        for (const char *path : {"/a", "/b", "/c"}) {
            f.server.on("GET", path, [&gate, path](const RecordedRequest &r) {
                // Only the retry with the refreshed token gets a 200, echoing its path so the
                // results can be told apart.
                if (r.header("authorization") != "Bearer new") {
                    gate.arriveAndWait();
                    return ScriptedResponse::message(401, "expired");
                }
                return ScriptedResponse::json(QJsonObject{{"path", path}});
            });
        }
        f.server.on("POST", "/auth/refresh", [](const RecordedRequest &) {
            auto r = ScriptedResponse::json(QJsonObject{{"accessToken", "new"}, {"refreshToken", "r2"}});
            r.delayMs = 200; // keeps the refresh in flight while the other 401s are handled
            return r;
        });

        // All three QCoro tasks start eagerly before the first co_await, so the requests are
        // outstanding at the same time.
        auto all = [&]() -> QCoro::Task<QStringList> {
            auto a = f.ctx.api().get("/a");
            auto b = f.ctx.api().get("/b");
            auto c = f.ctx.api().get("/c");
            QStringList out;
            out << s((co_await a).toObject(), "path") << s((co_await b).toObject(), "path")
                << s((co_await c).toObject(), "path");
            co_return out;
        };
        QCOMPARE(await(all()), (QStringList{"/a", "/b", "/c"}));

        QCOMPARE(f.server.count("POST", "/auth/refresh"), 1);
        const auto refresh = f.server.requests("POST", "/auth/refresh").constFirst();
        // The refresh body carries the stored refresh token r1, and it is sent without the
        // Authorization header the other requests get.
        QCOMPARE(refresh.json().toObject(), (QJsonObject{{"refreshToken", "r1"}}));
        QVERIFY(refresh.header("authorization").isEmpty()); // the bare client adds no hooks
        for (const char *path : {"/a", "/b", "/c"}) {
            const auto sent = f.server.requests("GET", path);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.at(0).header("authorization"), QByteArray("Bearer old"));
            QCOMPARE(sent.at(1).header("authorization"), QByteArray("Bearer new"));
            QCOMPARE(sent.at(1).header("x-institution-id"), QByteArray("inst-1"));
        }
        // The refreshed pair is kept in memory and the new refresh token r2 is written to secure
        // storage.
        QCOMPARE(f.ctx.tokens().accessToken(), std::optional<QString>("new"));
        QCOMPARE(f.fakes.secureStorage->values.value("refresh"), QString("r2"));
        // A refresh that succeeds never fires the unauthorized hook.
        QCOMPARE(f.unauthorized, 0);
    }

    // Two 401s meet one refresh that fails with 401; each waiter gets its own original error, the
    // hook fires once per waiter, tokens are wiped from memory and storage, and the institution id
    // stays.
    void failedRefreshSignsEveryWaiterOut()
    {
        Fixture f;
        f.signIn("old", "r1");
        Gate gate(2);
        f.server.on("GET", "/a", [&gate](const RecordedRequest &) {
            gate.arriveAndWait();
            // An empty-object body has no message, so the caller sees the generic "İstek başarısız
            // (401)"; /b's message passes through unchanged.
            return ScriptedResponse::json(QJsonObject{}, 401);
        });
        f.server.on("GET", "/b", [&gate](const RecordedRequest &) {
            gate.arriveAndWait();
            return ScriptedResponse::message(401, "Oturum süresi doldu.");
        });
        f.server.on("POST", "/auth/refresh", [](const RecordedRequest &) {
            auto r = ScriptedResponse::message(401, "refresh rejected");
            r.delayMs = 200;
            return r;
        });

        // Turns a task into its error text so one failure cannot abort collection of the other
        // outcome.
        auto outcome = [](QCoro::Task<QJsonValue> task) -> QCoro::Task<QString> {
            try {
                co_await std::move(task);
            } catch (const ApiException &e) {
                co_return e.message();
            }
            co_return QStringLiteral("<no error>");
        };
        auto both = [&]() -> QCoro::Task<QStringList> {
            auto a = outcome(f.ctx.api().get("/a"));
            auto b = outcome(f.ctx.api().get("/b"));
            QStringList out;
            // Awaiting a before b fixes the list order no matter which request finishes first.
            out << co_await std::move(a);
            out << co_await std::move(b);
            co_return out;
        };
        QCOMPARE(await(both()), (QStringList{"İstek başarısız (401)", "Oturum süresi doldu."}));
        QCOMPARE(f.server.count("POST", "/auth/refresh"), 1);
        QCOMPARE(f.unauthorized, 2);
        QVERIFY(!f.ctx.tokens().accessToken());
        QVERIFY(!f.ctx.tokens().refreshToken());
        QVERIFY(!f.fakes.secureStorage->values.contains("access"));
        QVERIFY(!f.fakes.secureStorage->values.contains("refresh"));
        QCOMPARE(f.fakes.secureStorage->values.value("institution"), QString("inst-1"));
    }

    // A null message column means the 401 body is an empty object, which leads to the generic
    // status text.
    void authPathsNeverRefresh_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("login with message") << "/auth/login" << "E-posta veya şifre hatalı." << "E-posta veya şifre hatalı.";
        QTest::newRow("login without message") << "/auth/login" << QString() << "İstek başarısız (401)";
        QTest::newRow("refresh") << "/auth/refresh" << QString() << "İstek başarısız (401)";
    }
    // A 401 from an auth path goes straight to the caller: no refresh is started (the refresh row
    // counts its own request once), the hook stays silent and both tokens stay as signed in.
    void authPathsNeverRefresh()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        Fixture f;
        f.signIn("a1", "r1");
        f.server.on("POST", path,
                    message.isNull() ? ScriptedResponse::json(QJsonObject{}, 401) : ScriptedResponse::message(401, message));
        QCOMPARE(messageOf([&] { await(f.ctx.api().post(path, QJsonObject{{"email", "x@y.z"}})); }), expected);
        QCOMPARE(f.server.count("POST", "/auth/refresh"), path == "/auth/refresh" ? 1 : 0);
        QCOMPARE(f.unauthorized, 0);
        QCOMPARE(f.ctx.tokens().accessToken(), std::optional<QString>("a1"));
        QCOMPARE(f.ctx.tokens().refreshToken(), std::optional<QString>("r1"));
    }

    // The retry after a successful refresh is still 401, so its error is returned without a second
    // refresh: two GETs, one refresh, and the hook is not called.
    void repeatedRequestIsNotRefreshedAgain()
    {
        Fixture f;
        f.signIn("a1", "r1");
        f.server.on("GET", "/a", ScriptedResponse::json(QJsonObject{}, 401));
        f.server.onJson("POST", "/auth/refresh", QJsonObject{{"accessToken", "a2"}});
        QCOMPARE(messageOf([&] { await(f.ctx.api().get("/a")); }), QString("İstek başarısız (401)"));
        QCOMPARE(f.server.count("GET", "/a"), 2);
        QCOMPARE(f.server.count("POST", "/auth/refresh"), 1);
        QCOMPARE(f.unauthorized, 0);
        // A refresh answer without refreshToken keeps the stored one.
        QCOMPARE(f.ctx.tokens().refreshToken(), std::optional<QString>("r1"));
    }

    // With no refresh token stored, a 401 goes straight to the hook once, no refresh is attempted
    // and the access token is kept.
    void noRefreshTokenMeansNoRefresh()
    {
        Fixture f;
        await(f.ctx.tokens().save(QString("a1"), std::nullopt));
        f.server.on("GET", "/a", ScriptedResponse::json(QJsonObject{}, 401));
        QCOMPARE(messageOf([&] { await(f.ctx.api().get("/a")); }), QString("İstek başarısız (401)"));
        QCOMPARE(f.server.count("POST", "/auth/refresh"), 0);
        QCOMPARE(f.unauthorized, 1);
        QCOMPARE(f.ctx.tokens().accessToken(), std::optional<QString>("a1")); // left as it was
    }

    // Query encoding: "" and null are dropped, 0 and false are sent as "0" and "false", text with
    // '+', '&' and non-ASCII letters comes back intact, and a list becomes repeated keys.
    void requestShapes()
    {
        Fixture f;
        f.signIn("tok", "r1");
        f.server.onJson("GET", "/x", QJsonArray{});
        f.server.onJson("POST", "/p", QJsonObject{{"id", "1"}}, 201);
        f.server.onJson("PATCH", "/p/1", QJsonObject{});
        // A 204 with an empty body makes del return a null QJsonValue.
        f.server.on("DELETE", "/p/1", ScriptedResponse{204, {}, {}, {}, 0});

        await(f.ctx.api().get("/x", Query{{"a", ""}, {"b", QJsonValue()}, {"c", 0}, {"d", false},
                                          {"e", "Çağ + 1&2"}, {"f", QJsonArray{"x", "y"}}}));
        // A list is sent as repeated keys; the recorder keeps the last one.
        const auto get = f.server.requests("GET", "/x").constFirst();
        QCOMPARE(get.query, (QMap<QString, QString>{{"c", "0"}, {"d", "false"}, {"e", "Çağ + 1&2"}, {"f", "y"}}));
        QCOMPARE(get.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(get.header("x-institution-id"), QByteArray("inst-1"));

        // post with no body, or with an explicit null on the next call, sends "{}" with a JSON
        // content type.
        QCOMPARE(await(f.ctx.api().post("/p")), QJsonValue(QJsonObject{{"id", "1"}}));
        const auto post = f.server.requests("POST", "/p").constFirst();
        QCOMPARE(post.body, QByteArray("{}"));
        QVERIFY(post.header("content-type").startsWith("application/json"));
        await(f.ctx.api().post("/p", QJsonValue()));
        QCOMPARE(f.server.requests("POST", "/p").at(1).body, QByteArray("{}"));

        // Unlike query values, a null field in a JSON body is kept and sent as JSON null.
        await(f.ctx.api().patch("/p/1", QJsonObject{{"phone", QJsonValue()}, {"name", "Ali"}}));
        QCOMPARE(f.server.requests("PATCH", "/p/1").constFirst().json(),
                 QJsonValue(QJsonObject{{"phone", QJsonValue()}, {"name", "Ali"}}));

        QCOMPARE(await(f.ctx.api().del("/p/1")), QJsonValue());
        QVERIFY(f.server.requests("DELETE", "/p/1").constFirst().body.isEmpty());
    }

    // Api::q drops only nulls and empty strings; a single space and an empty array survive.
    void qDropsOnlyNullAndEmptyTexts()
    {
        const Query in{{"a", ""}, {"b", QJsonValue()}, {"c", 0}, {"d", false}, {"e", " "}, {"f", QJsonArray{}}};
        QCOMPARE(Api::q(in), (Query{{"c", 0}, {"d", false}, {"e", " "}, {"f", QJsonArray{}}}));
    }

    void upload()
    {
        Fixture f;
        f.server.onJson("POST", "/exams/7/files", QJsonObject{{"lines", 3}});
        // The explicit length keeps the embedded NUL and the bytes after it, which a
        // NUL-terminated constructor would cut off, so the check proves binary content arrives
        // unchanged.
        const QByteArray bytes("0001 ABCD\r\n0002 \"quoted\"\n\0tail", 31);
        // The file name has a space and non-ASCII letters, the extra form field goes as a
        // multipart field and the Query value true arrives as the text "true".
        const auto answer = await(f.ctx.api().upload("/exams/7/files", bytes, "Sınav 1.dat",
                                                     {{"opticFormId", "form-9"}}, Query{{"dry", true}}));
        QCOMPARE(i(answer.toObject(), "lines"), 3);
        const auto sent = f.server.requests("POST", "/exams/7/files").constFirst();
        QCOMPARE(sent.fields.value("opticFormId"), QString("form-9"));
        QCOMPARE(sent.files.value("file").fileName, QString("Sınav 1.dat"));
        QCOMPARE(sent.files.value("file").content, bytes);
        QCOMPARE(sent.query.value("dry"), QString("true"));
    }

    // filename* is percent-decoded as UTF-8 and wins over plain filename; '+' stays literal
    // instead of becoming a space; only a quoted plain filename is read, so an unquoted one yields
    // none.
    void fileName_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("expected"); // null: no file name
        QTest::newRow("utf-8") << QByteArray("attachment; filename*=UTF-8''Sonu%C3%A7lar.xlsx") << "Sonuçlar.xlsx";
        QTest::newRow("plus stays") << QByteArray("attachment; filename*=UTF-8''a+b%20c.pdf; size=3") << "a+b c.pdf";
        QTest::newRow("quoted") << QByteArray("attachment; filename=\"Karne 9-A.pdf\"") << "Karne 9-A.pdf";
        QTest::newRow("extended wins") << QByteArray("attachment; filename=\"plain.xlsx\"; filename*=UTF-8''%C4%B0l.xlsx")
                                       << "İl.xlsx";
        QTest::newRow("unquoted") << QByteArray("attachment; filename=rapor.xlsx") << QString();
        QTest::newRow("neither") << QByteArray("inline") << QString();
        QTest::newRow("no header") << QByteArray() << QString();
    }
    void fileName()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, expected);
        // A null expected value stands for std::nullopt in the comparison.
        QCOMPARE(Api::fileName(header), expected.isNull() ? std::nullopt : std::optional<QString>(expected));
    }

    // An empty 200 body still gives non-null, zero-length bytes; "lang" with "" is dropped from
    // the query; an undecodable percent escape in filename* fails with a "Dosya adı çözülemedi"
    // message.
    void downloads()
    {
        Fixture f;
        f.server.on("GET", "/empty", ScriptedResponse{200, {}, "application/octet-stream", {}, 0});
        f.server.on("GET", "/card", ScriptedResponse{200, "%PDF-1.4", "application/pdf",
                                                     {{"Content-Disposition", "attachment; filename*=UTF-8''Kar%C5%9F%C4%B1.pdf"}}, 0});
        f.server.on("GET", "/broken", ScriptedResponse{200, "x", "application/pdf",
                                                       {{"Content-Disposition", "attachment; filename*=UTF-8''%ZZ.pdf"}}, 0});

        const auto empty = await(f.ctx.api().download("/empty"));
        QVERIFY(!empty.bytes.isNull());
        QCOMPARE(empty.bytes.size(), 0);
        QCOMPARE(empty.fileName, std::nullopt);

        const auto card = await(f.ctx.api().download("/card", Query{{"format", "pdf"}, {"lang", ""}}));
        QCOMPARE(card.bytes, QByteArray("%PDF-1.4"));
        QCOMPARE(card.fileName, std::optional<QString>("Karşı.pdf"));
        QCOMPARE(f.server.requests("GET", "/card").constFirst().query, (QMap<QString, QString>{{"format", "pdf"}}));

        QVERIFY(messageOf([&] { await(f.ctx.api().download("/broken")); }).startsWith("Dosya adı çözülemedi"));
    }

    // Without an explicit address the context takes the stored server_url override, and the
    // connection error names that exact address.
    void unreachableServerNamesTheAddressInUse()
    {
        const int port = closedPort();
        const QString override = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
        Platform::Fakes fakes;
        Platform platform = Platform::fakes(&fakes);
        fakes.preferences->values.insert("server_url", override);
        AppContext ctx(std::move(platform)); // no explicit address: the stored override is used
        QCOMPARE(ctx.api().baseUrl(), override);
        const QString prefix = QStringLiteral("Sunucuya bağlanılamadı. API çalışıyor mu? (");
        QCOMPARE(messageOf([&] { await(ctx.api().get("/students")); }), prefix + override + ")");

        const QString other = ctx.serverConfig().saveServerOverride(QStringLiteral("127.0.0.1:%1/v2/").arg(port));
        ctx.api().setBaseUrl(other);
        QCOMPARE(messageOf([&] { await(ctx.api().get("/students")); }),
                 prefix + QStringLiteral("http://127.0.0.1:%1/v2").arg(port) + ")");
    }

    // The connect limit covers only establishing the connection: a 600 ms answer on an open
    // connection is still awaited under a 50 ms limit.
    void slowAnswerAfterConnectingIsWaitedFor()
    {
        Fixture f;
        f.ctx.api().setConnectTimeout(std::chrono::milliseconds(50));
        f.server.on("GET", "/slow", [](const RecordedRequest &) {
            auto r = ScriptedResponse::json(QJsonObject{{"ok", true}});
            r.delayMs = 600; // well past the connect limit
            return r;
        });
        QCOMPARE(await(f.ctx.api().get("/slow")), QJsonValue(QJsonObject{{"ok", true}}));
    }

    void connectingIsLimited()
    {
        // A listening socket whose accept queue is full: the kernel drops further connection
        // attempts, so connecting hangs until our limit gives up.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A zeroed address with port 0 lets the kernel pick the port, which getsockname then reads
        // back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        const int port = ntohs(addr.sin_port);
        std::vector<int> fillers;
        for (int k = 0; k < 4; ++k) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            fillers.push_back(c);
        }

        Fixture f;
        const QString base = QStringLiteral("http://127.0.0.1:%1/api").arg(port);
        f.ctx.api().setBaseUrl(base);
        f.ctx.api().setConnectTimeout(std::chrono::milliseconds(300));
        // The message is captured first so every socket is closed before a failing QCOMPARE can
        // return from the test.
        const QString message = messageOf([&] { await(f.ctx.api().get("/students")); });
        for (int c : fillers)
            ::close(c);
        ::close(fd);
        QCOMPARE(message, "Sunucuya bağlanılamadı. API çalışıyor mu? (" + base + ")");
    }

    // A 200 body that does not parse gives the invalid-JSON text; an error status with HTML or
    // broken JSON gives the generic text with the status; a numeric message is shown as its digits
    // and a null message falls back to the generic text.
    void badAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not json") << 200 << QByteArray("<html>oops") << QByteArray("application/json")
                                  << "Sunucu yanıtı okunamadı: geçerli JSON değil.";
        QTest::newRow("truncated json") << 200 << QByteArray("{\"a\": [1,") << QByteArray("application/json; charset=utf-8")
                                        << "Sunucu yanıtı okunamadı: geçerli JSON değil.";
        QTest::newRow("html error page") << 502 << QByteArray("<html>Bad gateway</html>") << QByteArray("text/html")
                                         << "İstek başarısız (502)";
        QTest::newRow("broken json error") << 500 << QByteArray("{\"message\":") << QByteArray("application/json")
                                           << "İstek başarısız (500)";
        QTest::newRow("numeric message") << 409 << QByteArray("{\"message\": 42}") << QByteArray("application/json") << "42";
        QTest::newRow("null message") << 404 << QByteArray("{\"message\": null}") << QByteArray("application/json")
                                      << "İstek başarısız (404)";
    }
    void badAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, expected);
        Fixture f;
        f.server.on("GET", "/x", ScriptedResponse{status, body, contentType, {}, 0});
        QCOMPARE(messageOf([&] { await(f.ctx.api().get("/x")); }), expected);
    }

    // The body is read by its declared type: text/plain becomes a string value and JSON "42" a
    // number; an object whose "items" is not a list of objects is rejected by Paged::fromJson with
    // a UserError.
    void answersByDeclaredType()
    {
        Fixture f;
        f.server.on("GET", "/text", ScriptedResponse{200, "merhaba", "text/plain", {}, 0});
        f.server.on("GET", "/num", ScriptedResponse{200, "42", "application/json", {}, 0});
        f.server.on("GET", "/obj", ScriptedResponse{200, "{\"items\": 5}", "application/json", {}, 0});
        QCOMPARE(await(f.ctx.api().get("/text")), QJsonValue("merhaba"));
        QCOMPARE(await(f.ctx.api().get("/num")), QJsonValue(42));
        // A wrong kind surfaces as the accessor's error, caught like any other user-facing error.
        const QJsonValue obj = await(f.ctx.api().get("/obj"));
        QString shown;
        try {
            Paged::fromJson(obj);
        } catch (const UserError &e) {
            shown = e.message();
        }
        QCOMPARE(shown, QString("Beklenmeyen sunucu yanıtı: \"items\" alanı nesnelerden oluşan bir liste olmalı."));
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "tst_api.moc"
