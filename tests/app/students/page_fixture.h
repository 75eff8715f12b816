/*
 * Test support shared by the page tests: a fixture that signs in against a scripted loopback
 * server, sample term and grade data, and helpers for top-level windows. PageFixture scripts the
 * login, profile, term, grade and empty section answers first. It then builds the AppContext on
 * the server's URL and waits until login finishes, so a page built afterwards starts signed in.
 * Tests override a route after construction by calling onJson again, and they expect the page to
 * get the newer answer.
 */
#pragma once

// A signed-in panel context against a scripted loopback server, shared by the students, sections
// and grades page tests.

#include "core/context.h"
#include "core/session.h"
#include "loopback_server.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace tarvo::test {

// The second term is flagged current unless withCurrent is false. Tests pass false for the case
// with no running term.
inline QJsonArray demoTerms(bool withCurrent = true)
{
    return QJsonArray{QJsonObject{{"id", "t1"}, {"name", "2024-2025"}, {"isCurrent", false}},
                      QJsonObject{{"id", "t2"}, {"name", "2025-2026"}, {"isCurrent", withCurrent}}};
}

// The grade with studentCount 0 lets tests check that grades without students are left out.
inline QJsonArray demoGrades()
{
    return QJsonArray{QJsonObject{{"id", "g8"}, {"name", "8. Sınıf"}, {"studentCount", 2}},
                      QJsonObject{{"id", "g9"}, {"name", "9. Sınıf"}, {"studentCount", 0}},
                      QJsonObject{{"id", "g10"}, {"name", "10. Sınıf"}, {"studentCount", 1}}};
}

struct PageFixture {
    LoopbackServer server;
    Platform::Fakes fakes;
    // Held by pointer so it is built only after the routes are scripted. As the last member it is
    // destroyed first, before the server and the fakes it uses.
    std::unique_ptr<AppContext> ctx;

    // role fills the single institution membership, for example "TEACHER" for the read-only page
    // checks.
    explicit PageFixture(const QString &role = QStringLiteral("OWNER"))
    {
        server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}});
        server.onJson("GET", "/auth/me",
                      QJsonObject{{"id", "u1"},
                                  {"email", "sahip@example.org"},
                                  {"firstName", "Selim"},
                                  {"lastName", "Aksoy"},
                                  {"institutions", QJsonArray{QJsonObject{{"id", "i1"},
                                                                          {"name", "Işık Koleji"},
                                                                          {"role", role},
                                                                          {"isActive", true}}}}});
        server.onJson("GET", "/terms", demoTerms());
        server.onJson("GET", "/grades", demoGrades());
        server.onJson("GET", "/sections", QJsonArray{});
        ctx = std::make_unique<AppContext>(Platform::fakes(&fakes), server.baseUrl());
        bool done = false;
        // Captureless and given pointers, so nothing in the coroutine frame refers to lambda
        // captures. flag is set only if login returns without throwing.
        auto login = [](AppContext *c, bool *flag) -> QCoro::Task<> {
            co_await c->session().login(QStringLiteral("sahip@example.org"), QStringLiteral("gizli-sifre"));
            *flag = true;
        };
        login(ctx.get(), &done);
        // Fails the construction if login has not completed within 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    }
};

// Closes what a test left open, so the next one starts without dialogs.
inline void rejectOpenDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Rejecting rather than closing ends each dialog with a cancel result.
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
    }
}

// The visible top-level widget with this object name (dialogs and menus open as their own windows).
template <typename T = QWidget> T *topLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<T *>(w);
    }
    return nullptr;
}

} // namespace tarvo::test
