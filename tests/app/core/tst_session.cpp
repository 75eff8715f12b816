/*
 * Tests SessionController through a real AppContext whose secure storage is a fake in-memory map
 * and whose API talks to a LoopbackServer scripted per test. Fixture holds the parts in
 * construction order: server and fakes, then the platform built from the fakes, with the context
 * created only by build(). So a test can seed stored values, script answers or break the storage
 * before start() runs. await blocks on coroutine tasks, and errorOf turns a task's UserError into
 * its message. The tests cover how start() picks tokens and institution, what sign-in and sign-out
 * store, error propagation, change signals, and defaults of Me and InstitutionRef.
 */
#include "core/api.h"
#include "core/context.h"
#include "core/session.h"

#include "await.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace tarvo;
using tarvo::test::await;
using tarvo::test::LoopbackServer;
using tarvo::test::ScriptedResponse;

// Registers std::optional<QString> with Qt's meta-type system so that it can be carried in a
// QVariant.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Memberships are active unless the third argument says otherwise.
QJsonObject membership(const QString &id, const QString &role, bool active = true)
{
    return {{"id", id}, {"name", QString("Kurum " + id)}, {"role", role}, {"isActive", active}};
}

QJsonObject meWith(const QJsonArray &institutions)
{
    return {{"id", "u1"}, {"email", "ayse@okul.tr"}, {"firstName", "Ayşe"}, {"lastName", "Yılmaz"},
            {"institutions", institutions}};
}

// i1, an OWNER, comes first and i2 is a TEACHER; when no valid stored choice exists, start() picks
// the first membership.
const QJsonArray kTwo{membership("i1", "OWNER"), membership("i2", "TEACHER")};

struct Fixture {
    LoopbackServer server;
    Platform::Fakes fakes;
    // Built from the address of fakes, so fakes must be declared before it.
    Platform platform = Platform::fakes(&fakes);
    std::unique_ptr<AppContext> ctx;

    void build(std::optional<QString> baseUrl = std::nullopt)
    {
        // platform is moved out, so build() can run only once per Fixture.
        ctx = std::make_unique<AppContext>(std::move(platform), baseUrl.value_or(server.baseUrl()));
    }
    // A reference into the fake storage: values inserted before build() act as entries already in
    // the keychain.
    QHash<QString, QString> &stored() { return fakes.secureStorage->values; }
    SessionController &session() { return ctx->session(); }
};

QString errorOf(QCoro::Task<> task)
{
    try {
        // A task that completes gives "<no error>"; exceptions other than UserError propagate and
        // fail the test.
        await(std::move(task));
    } catch (const UserError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { tarvo::test::prepareTestEnvironment(); }

    void startWithoutTokensSignsOut()
    {
        Fixture f;
        f.stored().insert("institution", "i1");
        f.build();
        // Before start() runs, the session reports loading.
        QCOMPARE(f.session().state().status, AuthStatus::loading);
        await(f.session().start());
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);
        // Without tokens no /auth/me request is made; a stored institution alone does not sign in.
        QCOMPARE(f.server.count("GET", "/auth/me"), 0);
    }

    void startChoosesInstitution_data()
    {
        QTest::addColumn<QString>("storedId"); // null: none stored
        QTest::addColumn<QJsonArray>("institutions");
        QTest::addColumn<QString>("expected"); // null: no institution, key removed
        QTest::newRow("stored still a member") << "i2" << kTwo << "i2";
        // A stored id that is no longer a membership falls back to the first one, i1, and the
        // stored key is rewritten to it.
        QTest::newRow("stored no longer a member") << "gone" << kTwo << "i1";
        QTest::newRow("nothing stored") << QString() << kTwo << "i1";
        // No membership leaves no institution and removes the stored key.
        QTest::newRow("no membership") << "i1" << QJsonArray{} << QString();
    }
    void startChoosesInstitution()
    {
        QFETCH(QString, storedId);
        QFETCH(QJsonArray, institutions);
        QFETCH(QString, expected);
        Fixture f;
        f.stored().insert("access", "a1");
        f.stored().insert("refresh", "r1");
        if (!storedId.isNull())
            f.stored().insert("institution", storedId);
        f.server.onJson("GET", "/auth/me", meWith(institutions));
        f.build();
        await(f.session().start());

        const SessionState &state = f.session().state();
        QCOMPARE(state.status, AuthStatus::signedIn);
        QCOMPARE(state.me->email(), QString("ayse@okul.tr"));
        QCOMPARE(state.institutionId, expected.isNull() ? std::nullopt : std::optional<QString>(expected));
        // value() of a missing key is a null QString, which equals the null expected value.
        QCOMPARE(f.stored().value("institution"), expected);
        QCOMPARE(f.stored().contains("institution"), !expected.isNull());
        // The stored access token goes out in the authorization header as a Bearer token.
        QCOMPARE(f.server.requests("GET", "/auth/me").constFirst().header("authorization"), QByteArray("Bearer a1"));
        if (!expected.isNull())
            QCOMPARE(state.institution()->id, expected);
        else
            QVERIFY(!state.institution());
    }

    void failedStartSignsOutAndForgetsTokens_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QByteArray>("body");
        // A refused connection, a body that is not an object, and memberships given as strings all
        // count as a failed start.
        QTest::newRow("server unreachable") << false << QByteArray();
        QTest::newRow("answer is not an object") << true << QByteArray("[1, 2]");
        QTest::newRow("malformed memberships") << true << QByteArray("{\"institutions\": [\"i1\"]}");
    }
    void failedStartSignsOutAndForgetsTokens()
    {
        QFETCH(bool, reachable);
        QFETCH(QByteArray, body);
        Fixture f;
        f.stored().insert("access", "a1");
        f.stored().insert("refresh", "r1");
        f.stored().insert("institution", "i1");
        f.server.on("GET", "/auth/me", ScriptedResponse{200, body, "application/json", {}, 0});
        // Listening on port 0 takes a free port; closing it at once leaves a local address where
        // connections are refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QString closed = QStringLiteral("http://127.0.0.1:%1/api").arg(probe.serverPort());
        probe.close();
        f.build(reachable ? f.server.baseUrl() : closed);
        await(f.session().start());
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);
        QVERIFY(!f.stored().contains("access"));
        QVERIFY(!f.stored().contains("refresh"));
        // Only the tokens are forgotten; the stored institution outlives a failed start.
        QCOMPARE(f.stored().value("institution"), QString("i1"));
    }

    void unreadableStorageCountsAsNoTokens()
    {
        Fixture f;
        f.stored().insert("access", "a1");
        // A failing read counts as having no tokens: start() signs out instead of failing.
        f.fakes.secureStorage->failReads = true;
        f.build();
        await(f.session().start());
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);
        QVERIFY(!f.ctx->tokens().accessToken());
    }

    void loginLogoutAndLoginAgain()
    {
        Fixture f;
        f.server.onJson("GET", "/auth/me", meWith(kTwo));
        f.server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a1"}}); // no refreshToken
        f.build();
        await(f.session().start());
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);

        await(f.ctx->tokens().save(std::nullopt, QString("kept"))); // a refresh token from before
        // The password travels exactly as typed, spaces included, as the request body check shows.
        await(f.session().login("ayse@okul.tr", " gizli "));
        const auto login = f.server.requests("POST", "/auth/login").constFirst();
        QCOMPARE(login.json().toObject(), (QJsonObject{{"email", "ayse@okul.tr"}, {"password", " gizli "}}));
        QCOMPARE(f.session().state().status, AuthStatus::signedIn);
        QCOMPARE(f.stored().value("access"), QString("a1"));
        // The login answer had no refreshToken, so the refresh token stored before is kept.
        QCOMPARE(f.stored().value("refresh"), QString("kept"));

        await(f.session().switchInstitution("i2"));
        QCOMPARE(f.session().state().institutionId, std::optional<QString>("i2"));
        // Logout removes both tokens but keeps the chosen institution, so the next sign-in returns
        // to i2.
        await(f.session().logout());
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);
        QVERIFY(!f.stored().contains("access"));
        QVERIFY(!f.stored().contains("refresh"));
        QCOMPARE(f.stored().value("institution"), QString("i2"));

        await(f.session().login("ayse@okul.tr", "gizli"));
        QCOMPARE(f.session().state().institutionId, std::optional<QString>("i2"));
    }

    void loginErrorsReachTheCaller()
    {
        Fixture f;
        f.server.on("POST", "/auth/login", ScriptedResponse::message(401, "E-posta veya şifre hatalı."));
        f.build();
        await(f.session().start());
        // The message the server sends reaches the caller as the UserError message, and the
        // session stays signed out.
        QCOMPARE(errorOf(f.session().login("a@b.c", "yanlis")), QString("E-posta veya şifre hatalı."));
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);

        // No keychain: the sign-in fails with a clear text instead of keeping tokens in clear.
        f.server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}});
        f.server.onJson("GET", "/auth/me", meWith(kTwo));
        // With writes failing, login must fail and store nothing; isEmpty covers every key,
        // institution included.
        f.fakes.secureStorage->failWrites = true;
        QVERIFY(errorOf(f.session().login("a@b.c", "dogru1")).startsWith("Güvenli depolama kullanılamıyor"));
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);
        QVERIFY(f.stored().isEmpty());
    }

    void derivedValuesNotifyOnlyOnChange()
    {
        Fixture f;
        f.server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}});
        f.server.onJson("GET", "/auth/me", meWith(kTwo));
        f.server.onJson("PATCH", "/auth/me", meWith(kTwo));
        f.build();
        await(f.session().start());
        // InstitutionIdValue and CanManageValue signal only when their value changes, while the
        // session signals on every state change.
        QSignalSpy ids(&f.ctx->institutionId(), &InstitutionIdValue::changed);
        QSignalSpy manage(&f.ctx->canManage(), &CanManageValue::changed);
        QSignalSpy states(&f.session(), &SessionController::changed);

        await(f.session().login("a@b.c", "gizli1")); // i1, OWNER
        await(f.session().refreshMe());               // same id, same right
        await(f.session().updateProfile(QJsonObject{{"theme", "DARK"}}));
        // login changed the id and the right once each; refreshMe and updateProfile left both as
        // they were.
        QCOMPARE(ids.count(), 1);
        QCOMPARE(manage.count(), 1);
        QCOMPARE(f.ctx->canManage().value(), true);
        QCOMPARE(states.count(), 3); // the session itself changed every time

        await(f.session().switchInstitution("i2")); // TEACHER
        QCOMPARE(ids.count(), 2);
        QCOMPARE(f.ctx->institutionId().value(), std::optional<QString>("i2"));
        QCOMPARE(manage.count(), 2);
        QCOMPARE(f.ctx->canManage().value(), false);

        await(f.session().logout()); // id gone, right stays false
        QCOMPARE(ids.count(), 3);
        // canManage was already false under TEACHER and stays false after logout, so it does not
        // signal again.
        QCOMPARE(manage.count(), 2);
    }

    void uncuredUnauthorizedSignsOut()
    {
        Fixture f;
        f.stored().insert("access", "a1");
        f.stored().insert("refresh", "r1");
        f.server.onJson("GET", "/auth/me", meWith(kTwo));
        // The request and the refresh both answer 401, so the failure cannot be cured by
        // refreshing.
        f.server.on("GET", "/students", ScriptedResponse::json(QJsonObject{}, 401));
        f.server.on("POST", "/auth/refresh", ScriptedResponse::json(QJsonObject{}, 401));
        f.build();
        await(f.session().start());
        QCOMPARE(f.session().state().status, AuthStatus::signedIn);
        // The lambda wraps a single GET in a task so that errorOf can read its message.
        QCOMPARE(errorOf([&]() -> QCoro::Task<> { co_await f.ctx->api().get("/students"); }()),
                 QString("İstek başarısız (401)"));
        // An uncured 401 on an ordinary request signs the whole session out.
        QCOMPARE(f.session().state().status, AuthStatus::signedOut);
    }

    void meAccessors_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("initials");
        // fullName joins first and last name with one space even when a part is empty; initials
        // take the upper-cased first letter of each non-empty part.
        QTest::newRow("both names") << QJsonObject{{"firstName", "ali"}, {"lastName", "veli"}} << "ali veli" << "AV";
        QTest::newRow("no first name") << QJsonObject{{"firstName", ""}, {"lastName", "veli"}} << " veli" << "V";
        QTest::newRow("no last name") << QJsonObject{{"firstName", "ilker"}} << "ilker " << "I";
        QTest::newRow("nothing") << QJsonObject{} << " " << "";
    }
    void meAccessors()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, fullName);
        QFETCH(QString, initials);
        const Me me(json);
        QCOMPARE(me.fullName(), fullName);
        QCOMPARE(me.initials(), initials);
        // The remaining fields fall back to fixed defaults when the JSON lacks them.
        QCOMPARE(me.country(), QString("Türkiye"));
        QCOMPARE(me.language(), QString("AUTO"));
        QCOMPARE(me.theme(), QString("SYSTEM"));
        QCOMPARE(me.phone(), std::nullopt);
        QCOMPARE(me.isPlatformAdmin(), false);
        QVERIFY(me.institutions().isEmpty());
    }

    void canManageByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("canManage");
        QTest::newRow("owner") << "OWNER" << true;
        QTest::newRow("admin") << "ADMIN" << true;
        QTest::newRow("teacher") << "TEACHER" << false;
        // The role check is case-sensitive: a lower-case owner cannot manage.
        QTest::newRow("lower case") << "owner" << false;
        QTest::newRow("missing") << QString() << false;
    }
    void canManageByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, canManage);
        QJsonObject obj{{"id", "i1"}};
        if (!role.isNull())
            obj.insert("role", role);
        const InstitutionRef ref = InstitutionRef::fromJson(obj);
        QCOMPARE(ref.canManage(), canManage);
        // isActive and questionSupportEnabled default to true when absent.
        QCOMPARE(ref.isActive, true);
        QCOMPARE(ref.questionSupportEnabled, true);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
