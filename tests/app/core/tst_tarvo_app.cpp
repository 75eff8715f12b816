#include "app.h"
#include "core/appearance_bar.h"
#include "core/shell.h"
#include "core/context.h"
#include "core/session.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tarvo;

class TestTarvoApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    // Login page, sign-in into the shell, pages changing inside the one shell, language and theme
    // switched from the bar, sign-out back to the login page.
    void walkThrough()
    {
        test::LoopbackServer server;
        server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}});
        server.onJson("GET", "/auth/me",
                      QJsonObject{{"id", "u1"},
                                  {"institutions", QJsonArray{QJsonObject{{"id", "i1"}, {"name", "Kurum"}}}}});
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), server.baseUrl());
        TarvoApp app(ctx);
        app.resize(1280, 900);
        app.show();
        QTRY_COMPARE(app.currentPage()->objectName(), QStringLiteral("loginPage"));
        QPointer<QWidget> login = app.currentPage();

        auto *signIn = login->findChild<QPushButton *>("signIn");
        QTest::mouseClick(login->findChild<QWidget *>("languageEn"), Qt::LeftButton);
        QTRY_COMPARE(signIn->text(), QStringLiteral("Sign In"));
        QTest::mouseClick(login->findChild<QWidget *>("themeDark"), Qt::LeftButton);
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 128);

        login->findChild<QLineEdit *>("email")->setText("a@b.c");
        login->findChild<QLineEdit *>("password")->setText("secret1");
        QTest::mouseClick(signIn, Qt::LeftButton);
        QTRY_VERIFY(app.shell());
        QTRY_VERIFY(!login); // the login page is gone
        QPointer<AppShell> shell = app.shell();
        QCOMPARE(app.currentPage()->property("routeLocation").toString(), QStringLiteral("/students"));
        // The profile has neither theme nor language: system look, Turkish.
        QCOMPARE(ctx.appearance().value().mode, ThemeMode::system);

        ctx.router().go("/exams/e1?tab=results");
        QCOMPARE(app.currentPage()->property("routeLocation").toString(), QStringLiteral("/exams/e1?tab=results"));
        QCOMPARE(app.shell(), shell.data());
        QPointer<QWidget> exam = app.currentPage();
        ctx.router().go("/exams/e1?tab=results"); // the same location keeps its page
        QCOMPARE(app.currentPage(), exam.data());
        ctx.router().go("/nowhere");
        QCOMPARE(app.currentPage()->objectName(), QStringLiteral("notFoundPage"));

        ctx.session().logout();
        QTRY_COMPARE(app.currentPage()->objectName(), QStringLiteral("loginPage"));
        QTRY_VERIFY(!shell);
        // Signed out again: the local choice (English, dark) is back.
        QVERIFY(ctx.appearance().value().english());
        QCOMPARE(ctx.appearance().value().mode, ThemeMode::dark);
    }
};

QTEST_MAIN(TestTarvoApp)
#include "tst_tarvo_app.moc"
