// Sign-in, token lifetime and rotation, profile and password over real HTTP.
#include "server_fixture.h"

#include <QThread>

using namespace tarvo::test;

// All slots share one server and run in declaration order. changePassword permanently changes the
// admin's password and repeatedFailuresAreSlowedDown blocks the outsider's sign-in, so slots that
// sign in with those accounts must come before them.
class ServerAuthTest : public QObject
{
    Q_OBJECT

    ServerFixture m_server;

private Q_SLOTS:
    // Prepares the environment before starting, and aborts the whole class if the server does not
    // come up.
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(m_server.start());
    }

    void loginAnswersTokenPairAndMe()
    {
        // The e-mail has surrounding spaces and capitals. Sign-in is expected to succeed and
        // /auth/me to report ownerEmail, so the address is matched after trimming and case
        // folding.
        const QJsonObject pair = m_server.loginPair(QStringLiteral("  SAHIP@demo.tarvo.local "));
        const QString access = pair.value(QStringLiteral("accessToken")).toString();
        QVERIFY(!access.isEmpty());
        QVERIFY(!pair.value(QStringLiteral("refreshToken")).toString().isEmpty());

        const Reply me = m_server.call("GET", QStringLiteral("/auth/me"), access);
        QCOMPARE(me.status, 200);
        const QJsonObject o = me.object();
        QCOMPARE(o.value(QStringLiteral("email")).toString(), ownerEmail);
        QCOMPARE(o.value(QStringLiteral("country")).toString(), QStringLiteral("Türkiye"));
        QCOMPARE(o.value(QStringLiteral("theme")).toString(), QStringLiteral("SYSTEM"));
        QCOMPARE(o.value(QStringLiteral("language")).toString(), QStringLiteral("AUTO"));
        // toBool(true) makes a missing member read as true and fail, so the member must exist and
        // be false.
        QCOMPARE(o.value(QStringLiteral("isPlatformAdmin")).toBool(true), false);
        const QJsonArray institutions = o.value(QStringLiteral("institutions")).toArray();
        // The owner belongs to three institutions, and the third entry is expected to be the
        // suspended one: role OWNER, isActive false.
        QCOMPARE(institutions.size(), 3);
        const QJsonObject suspended = institutions.at(2).toObject();
        QCOMPARE(suspended.value(QStringLiteral("role")).toString(), QStringLiteral("OWNER"));
        QCOMPARE(suspended.value(QStringLiteral("isActive")).toBool(true), false);
        QVERIFY(suspended.value(QStringLiteral("questionSupportEnabled")).isBool());
        // Ids travel as JSON strings, not numbers.
        QVERIFY(suspended.value(QStringLiteral("id")).isString());

        // The panel's server address carries the path /api.
        QCOMPARE(m_server.call("GET", QStringLiteral("/api/auth/me"), access).object(), o);
    }

    // Wrong credentials give 401, while a body that is not valid JSON, not an object, or has a
    // password that is not text gives 400, before any lookup.
    void refusedRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password") << "/auth/login"
                                        << QByteArray(R"({"email":"sahip@demo.tarvo.local","password":"yanlis"})") << 401;
        QTest::newRow("unknown e-mail") << "/auth/login" << QByteArray(R"({"email":"yok@x.tr","password":"yanlis"})")
                                        << 401;
        QTest::newRow("malformed JSON") << "/auth/login" << QByteArray(R"({"email": "a@b.c", )") << 400;
        QTest::newRow("array body") << "/auth/login" << QByteArray("[1,2]") << 400;
        QTest::newRow("password not text") << "/auth/login" << QByteArray(R"({"email":"a@b.c","password":5})") << 400;
        QTest::newRow("refresh unknown") << "/auth/refresh" << QByteArray(R"({"refreshToken":"abc"})") << 401;
    }
    // Each row is posted as raw bytes with no token and no institution. A non-empty message is
    // required, and the body is printed if it is missing.
    void refusedRequests()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Reply r = m_server.call("POST", path, {}, {}, body);
        QCOMPARE(r.status, status);
        // r.body is a std::string, so c_str() gives QVERIFY2 its failure text.
        QVERIFY2(!r.message().isEmpty(), r.body.c_str());
    }

    void requestsWithoutValidTokenAre401_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << QString();
        QTest::newRow("garbage") << QStringLiteral("not-a-token");
    }
    // A missing or unparsable token gives 401 both on /auth/me and on a route scoped to
    // institution 1.
    void requestsWithoutValidTokenAre401()
    {
        QFETCH(QString, token);
        QCOMPARE(m_server.call("GET", QStringLiteral("/auth/me"), token).status, 401);
        QCOMPARE(m_server.call("GET", QStringLiteral("/students"), token, QStringLiteral("1")).status, 401);
    }

    // Rotation: refreshing returns a new refresh token, and the old one is refused from then on.
    void refreshRotatesTheRefreshToken()
    {
        const QJsonObject first = m_server.loginPair(adminEmail);
        const QString oldRefresh = first.value(QStringLiteral("refreshToken")).toString();
        const QJsonObject body{{QStringLiteral("refreshToken"), oldRefresh}};
        // The refresh call carries no bearer token or institution; the refresh token in the body
        // is the only credential.
        const Reply renewed = m_server.call("POST", QStringLiteral("/auth/refresh"), {}, {}, body);
        QCOMPARE(renewed.status, 200);
        const QString newAccess = renewed.object().value(QStringLiteral("accessToken")).toString();
        const QString newRefresh = renewed.object().value(QStringLiteral("refreshToken")).toString();
        QVERIFY(!newAccess.isEmpty());
        QVERIFY(newRefresh != oldRefresh);
        QCOMPARE(m_server.call("GET", QStringLiteral("/auth/me"), newAccess).status, 200);

        // The spent refresh token is refused; the new one works once.
        QCOMPARE(m_server.call("POST", QStringLiteral("/auth/refresh"), {}, {}, body).status, 401);
        const QJsonObject next{{QStringLiteral("refreshToken"), newRefresh}};
        // The same body shape with the new token succeeds, so only the spent token was
        // invalidated.
        QCOMPARE(m_server.call("POST", QStringLiteral("/auth/refresh"), {}, {}, next).status, 200);
    }

    void accessTokenExpiresAndRefreshCuresIt()
    {
        // A second server with its own short lifetimes, started as start(1, 2), so the shared
        // m_server keeps its normal settings.
        ServerFixture shortLived;
        QVERIFY(shortLived.start(1, 2));
        const QJsonObject pair = shortLived.loginPair(teacherEmail);
        const QString access = pair.value(QStringLiteral("accessToken")).toString();
        QThread::sleep(2); // past the one-second lifetime
        const Reply expired = shortLived.call("GET", QStringLiteral("/auth/me"), access);
        QCOMPARE(expired.status, 401);
        QVERIFY(!expired.message().isEmpty());
        // The refresh token is still accepted two seconds after sign-in, although the access token
        // from the same pair has expired.
        const Reply renewed = shortLived.call("POST", QStringLiteral("/auth/refresh"), {}, {},
                                              QJsonObject{{QStringLiteral("refreshToken"), pair.value(QStringLiteral("refreshToken"))}});
        QCOMPARE(renewed.status, 200);
        QCOMPARE(shortLived.call("GET", QStringLiteral("/auth/me"), renewed.object().value(QStringLiteral("accessToken")).toString())
                     .status,
                 200);
    }

    void patchMeUpdatesProfile()
    {
        const QString token = m_server.token(teacherEmail);
        // The first name has surrounding spaces and the phone is empty; they are expected back as
        // "Ilgın" and null, and the other three members as sent.
        const Reply r = m_server.call("PATCH", QStringLiteral("/auth/me"), token, {},
                                      QJsonObject{{QStringLiteral("firstName"), QStringLiteral(" Ilgın ")},
                                                  {QStringLiteral("phone"), QStringLiteral("")},
                                                  {QStringLiteral("country"), QStringLiteral("KKTC")},
                                                  {QStringLiteral("theme"), QStringLiteral("DARK")},
                                                  {QStringLiteral("language"), QStringLiteral("EN")}});
        QCOMPARE(r.status, 200);
        const QJsonObject me = r.object();
        QCOMPARE(me.value(QStringLiteral("firstName")).toString(), QStringLiteral("Ilgın"));
        QVERIFY(me.value(QStringLiteral("phone")).isNull());
        QCOMPARE(me.value(QStringLiteral("country")).toString(), QStringLiteral("KKTC"));
        QCOMPARE(me.value(QStringLiteral("theme")).toString(), QStringLiteral("DARK"));
        QCOMPARE(me.value(QStringLiteral("language")).toString(), QStringLiteral("EN"));
        // The teacher is a member of two institutions; the reply to PATCH carries the full
        // profile, not only the changed members.
        QCOMPARE(me.value(QStringLiteral("institutions")).toArray().size(), 2);
        // Stored, not only echoed.
        QCOMPARE(m_server.call("GET", QStringLiteral("/auth/me"), token).object().value(QStringLiteral("theme")).toString(),
                 QStringLiteral("DARK"));

        // An unknown theme value and a first name that is not text are each refused with 400.
        QCOMPARE(m_server.call("PATCH", QStringLiteral("/auth/me"), token, {},
                               QJsonObject{{QStringLiteral("theme"), QStringLiteral("PINK")}})
                     .status,
                 400);
        QCOMPARE(m_server.call("PATCH", QStringLiteral("/auth/me"), token, {},
                               QJsonObject{{QStringLiteral("firstName"), 42}})
                     .status,
                 400);
    }

    void changePassword()
    {
        const QString token = m_server.token(adminEmail);
        // Every attempt uses the admin's token, obtained before the password changes, so the
        // refusals below are 400 rather than 401.
        auto change = [&](const QString &current, const QString &next) {
            return m_server.call("POST", QStringLiteral("/auth/change-password"), token, {},
                                 QJsonObject{{QStringLiteral("currentPassword"), current},
                                             {QStringLiteral("newPassword"), next}});
        };
        const Reply wrong = change(QStringLiteral("yanlis"), QStringLiteral("yenisifre"));
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.message(), QStringLiteral("Mevcut şifre hatalı."));
        // "12345" has five characters, one under the six-character minimum that the expected
        // message states.
        const Reply shortOne = change(demoPassword, QStringLiteral("12345"));
        QCOMPARE(shortOne.status, 400);
        QCOMPARE(shortOne.message(), QStringLiteral("Yeni şifre en az 6 karakter olmalı."));
        // From here on, the admin's password for this server is "yeni-sifre".
        QCOMPARE(change(demoPassword, QStringLiteral("yeni-sifre")).status, 200);
        // A failed sign-in leaves no accessToken member at all, so isUndefined checks that the old
        // password no longer works.
        QVERIFY(m_server.loginPair(adminEmail, demoPassword).value(QStringLiteral("accessToken")).isUndefined());
        QVERIFY(!m_server.loginPair(adminEmail, QStringLiteral("yeni-sifre")).value(QStringLiteral("accessToken")).toString().isEmpty());
    }

    void repeatedFailuresAreSlowedDown()
    {
        const QJsonObject wrong{{QStringLiteral("email"), outsiderEmail}, {QStringLiteral("password"), QStringLiteral("x")}};
        // Five wrong passwords in a row, each still answered with 401.
        for (int k = 0; k < 5; ++k)
            QCOMPARE(m_server.call("POST", QStringLiteral("/auth/login"), {}, {}, wrong).status, 401);
        // Even the right password waits now.
        const Reply locked = m_server.call("POST", QStringLiteral("/auth/login"), {}, {},
                                           QJsonObject{{QStringLiteral("email"), outsiderEmail},
                                                       {QStringLiteral("password"), demoPassword}});
        // The sixth attempt, with the correct password, gets 429, and its message is expected to
        // mention a wait in seconds.
        QCOMPARE(locked.status, 429);
        QVERIFY(locked.message().contains(QStringLiteral("saniye")));
        // Other accounts are not affected.
        QVERIFY(!m_server.loginPair(ownerEmail).value(QStringLiteral("accessToken")).toString().isEmpty());
    }

    // Stops the shared server.
    void cleanupTestCase() { m_server.stop(); }
};

QTEST_GUILESS_MAIN(ServerAuthTest)
#include "tst_auth.moc"
