/*
 * Tests the routing rules and the live Router. authRedirect is checked as a pure function over a
 * grid of session kinds and target paths, and matchRoute over educatorRoutes() for path parameters
 * and the tab query. Two scenarios run a full AppContext against a loopback server with faked
 * platform services, where the router is expected to move only as the session changes. They wait
 * with QTRY_* because sign-in and /auth/me complete asynchronously.
 */
#include "core/context.h"
#include "core/router.h"
#include "core/session.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tarvo;

namespace {

QJsonObject institution(const QString &id, bool active)
{
    // isActive false stands for a suspended membership; the role is OWNER in every case.
    return {{"id", id}, {"name", QStringLiteral("Kurum %1").arg(id)}, {"role", "OWNER"}, {"isActive", active}};
}

QJsonObject meJson(const QJsonArray &institutions)
{
    return {{"id", "u1"}, {"email", "a@b.c"}, {"firstName", "Ayşe"}, {"lastName", "Kaya"},
            {"institutions", institutions}};
}

} // namespace

class TestRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void redirect_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected"); // empty: stay on the target

        // /nowhere matches no route, yet a usable session stays on it, so the redirect rules do
        // not check whether a route exists.
        const QStringList targets = {"/splash", "/login", "/blocked", "/students", "/exams/7", "/nowhere"};
        for (const QString &target : targets) {
            const QByteArray t = target.toUtf8();
            // While loading, every path except /splash goes to /splash; when signed out, every
            // path except /login goes to /login.
            QTest::addRow("loading %s", t.constData()) << "loading" << target << (target == "/splash" ? "" : "/splash");
            QTest::addRow("signedOut %s", t.constData()) << "signedOut" << target << (target == "/login" ? "" : "/login");
            // For a usable session only the three standalone pages redirect, and all of them go to
            // /students.
            const bool standalone = target == "/splash" || target == "/login" || target == "/blocked";
            QTest::addRow("usable %s", t.constData()) << "usable" << target << (standalone ? "/students" : "");
            // A suspended chosen institution and having no institution at all both lead to
            // /blocked.
            for (const char *blocked : {"suspended", "noInstitution"})
                QTest::addRow("%s %s", blocked, t.constData())
                    << blocked << target << (target == "/blocked" ? "" : "/blocked");
        }
        // The stored id matches none: the first membership counts, and it is active.
        QTest::newRow("unknown id falls back to first") << "fallbackActive" << "/login" << "/students";
    }
    void redirect()
    {
        QFETCH(QString, session);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        // A default SessionState stands for the loading case, since no branch matches "loading".
        // In the suspended case the chosen i1 is inactive while i2 is active; the chosen
        // membership decides.
        SessionState state;
        if (session == "signedOut")
            state = SessionState::signedOut();
        else if (session == "usable")
            state = SessionState::signedIn(Me(meJson({institution("i1", true)})), "i1");
        else if (session == "suspended")
            state = SessionState::signedIn(Me(meJson({institution("i1", false), institution("i2", true)})), "i1");
        else if (session == "noInstitution")
            state = SessionState::signedIn(Me(meJson({})), std::nullopt);
        else if (session == "fallbackActive")
            state = SessionState::signedIn(Me(meJson({institution("i1", true)})), "gone");
        // No redirect (nullopt) maps to an empty string, matching the empty expected value.
        QCOMPARE(authRedirect(state, target).value_or(QString()), expected);
    }

    void match_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("tab"); // "-" when absent
        QTest::newRow("exam with tab") << "/exams/abc?tab=results" << "/exams/:id" << "abc" << "results";
        QTest::newRow("exam without tab") << "/exams/abc" << "/exams/:id" << "abc" << "-";
        // tab= with nothing after it counts as present with an empty value, unlike a missing tab,
        // which shows as "-".
        QTest::newRow("exam empty tab") << "/exams/abc?tab=" << "/exams/:id" << "abc" << "";
        // Path parameters are percent-decoded: a%20b gives "a b".
        QTest::newRow("encoded id") << "/exams/a%20b" << "/exams/:id" << "a b" << "-";
        QTest::newRow("student progress") << "/reports/students/s9" << "/reports/students/:id" << "s9" << "-";
        // A route without parameters gives an empty id.
        QTest::newRow("list") << "/exams" << "/exams" << "" << "-";
        // Matching works on whole segments: /studentsx does not match /students and an extra
        // segment fails /exams/:id; no match gives an empty pattern.
        QTest::newRow("letters continue") << "/studentsx" << "" << "" << "-";
        QTest::newRow("too deep") << "/exams/abc/more" << "" << "" << "-";
    }
    void match()
    {
        QFETCH(QString, location);
        QFETCH(QString, pattern);
        QFETCH(QString, id);
        QFETCH(QString, tab);
        const RouteMatch m = matchRoute(educatorRoutes(), location);
        QCOMPARE(m.pattern, pattern);
        QCOMPARE(m.param("id"), id);
        QCOMPARE(m.queryValue("tab").value_or("-"), tab);
    }

    // The router moves by the session alone: splash, then login; sign-in lands on the blocked page
    // for a suspended institution and on /students once an active one is chosen.
    void followsSession()
    {
        test::LoopbackServer server;
        server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}});
        server.onJson("GET", "/auth/me", meJson({institution("i1", false), institution("i2", true)}));
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), server.baseUrl());
        // The stored institution i1 is the suspended membership, which is why the first sign-in
        // lands on /blocked.
        fakes.secureStorage->values.insert("institution", "i1");

        Router &router = ctx.router();
        // With no stored tokens the session signs out, so the router moves from the splash page to
        // /login.
        QTRY_COMPARE(router.current().path, QStringLiteral("/login"));

        router.go("/students"); // not while signed out
        QCOMPARE(router.current().path, QStringLiteral("/login"));

        ctx.session().login("a@b.c", "secret1");
        QTRY_COMPARE(router.current().path, QStringLiteral("/blocked"));

        ctx.session().switchInstitution("i2");
        QTRY_COMPARE(router.current().path, QStringLiteral("/students"));

        // The pattern comes from the path and the tab from the query string.
        router.go("/exams/abc?tab=results");
        QCOMPARE(router.current().pattern, QStringLiteral("/exams/:id"));
        QCOMPARE(router.current().queryValue("tab"), std::optional<QString>("results"));
        // While signed in, the standalone pages and / redirect back to /students.
        for (const QString &by : QStringList{"/login", "/blocked", "/splash", "/"}) {
            router.go(by);
            QCOMPARE(router.current().location, QStringLiteral("/students"));
        }

        // An access token the server no longer accepts (no refresh possible) signs out.
        server.on("GET", "/auth/me", test::ScriptedResponse::message(401, "Oturum süresi doldu"));
        // Both /auth/me and the refresh answer 401, so the failure cannot be cured by refreshing
        // and the session signs out.
        server.on("POST", "/auth/refresh", test::ScriptedResponse::message(401, "Oturum süresi doldu"));
        // The two empty callbacks take the result and the exception, so the expected failure of
        // the task is consumed.
        ctx.session().refreshMe().then([] {}, [](const std::exception &) {});
        QTRY_COMPARE(router.current().path, QStringLiteral("/login"));

        // The switch to i2 above was stored and survives sign-out, so this sign-in goes straight
        // to /students.
        server.onJson("GET", "/auth/me", meJson({institution("i1", false), institution("i2", true)}));
        ctx.session().login("a@b.c", "secret1");
        QTRY_COMPARE(router.current().path, QStringLiteral("/students"));
        ctx.session().logout();
        QTRY_COMPARE(router.current().path, QStringLiteral("/login"));
    }

    void storedTokensGoStraightIn()
    {
        test::LoopbackServer server;
        server.onJson("GET", "/auth/me", meJson({institution("i1", true)}));
        Platform::Fakes fakes;
        auto platform = Platform::fakes(&fakes);
        // Stored access and refresh tokens make the session call /auth/me at start instead of
        // signing out.
        fakes.secureStorage->values.insert("access", "a1");
        fakes.secureStorage->values.insert("refresh", "r1");
        AppContext ctx(std::move(platform), server.baseUrl());
        Router &router = ctx.router();
        // The spy is attached before any move, so it counts every change of page.
        QSignalSpy spy(&router, &Router::changed);
        // The splash page is current right after construction, before /auth/me answers.
        QCOMPARE(router.current().path, QStringLiteral("/splash"));
        QTRY_COMPARE(router.current().path, QStringLiteral("/students"));
        // Straight from the splash page to the first application page, never via the login page.
        QCOMPARE(spy.size(), 1);
    }
};

QTEST_MAIN(TestRouter)
#include "tst_router.moc"
