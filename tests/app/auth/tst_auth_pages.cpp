/*
 * Widget tests for LoginPage, ServerDialog and BlockedPage, run against a loopback HTTP server
 * with scripted responses and faked platform services. Fixture builds an AppContext pointed at
 * that server, with the login route already answered, and signIn scripts the profile route and
 * waits until the session reports signed in. Each test finds widgets by object name, clicks or
 * types into them, and checks visible labels, stored preferences and secure storage, and how many
 * requests reached the server.
 */
#include "core/api.h"
#include "core/config.h"
#include "core/context.h"
#include "core/i18n.h"
#include "core/session.h"
#include "features/auth/auth_pages.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace tarvo;

namespace {

// One membership entry as the profile route returns it, always with role OWNER; the active flag
// decides what BlockedPage shows.
QJsonObject inst(const QString &id, const QString &name, bool active)
{
    return {{"id", id}, {"name", name}, {"role", "OWNER"}, {"isActive", active}};
}

struct Fixture {
    test::LoopbackServer server;
    Platform::Fakes fakes;
    std::unique_ptr<AppContext> ctx;

    // Login is answered with fixed tokens, so any login succeeds unless a test sets another
    // response for the route; the session is started before any page is built.
    Fixture()
    {
        server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}});
        ctx = std::make_unique<AppContext>(Platform::fakes(&fakes), server.baseUrl());
        ctx->session().start();
    }

    void signIn(const QJsonObject &me, const QString &institution = {})
    {
        server.onJson("GET", "/auth/me", me);
        // Stored before login so the session picks this institution once the profile arrives.
        if (!institution.isEmpty())
            fakes.secureStorage->values.insert("institution", institution);
        ctx->session().login("a@b.c", "secret1");
        // Login and the profile request are asynchronous, so the state is polled until it becomes
        // signed in.
        QTRY_COMPARE(ctx->session().state().status, AuthStatus::signedIn);
    }
};

template <typename T> T *child(QWidget *root, const char *name)
{
    // Aborts with the missing name instead of returning null, so a renamed widget fails with a
    // clear message.
    auto *w = root->findChild<T *>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget named %s", name);
    return w;
}

// Large enough that the whole card is in view, so clicks land on their buttons.
void showPage(QWidget &page)
{
    page.resize(1280, 1000);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

ServerDialog *findDialog()
{
    // The dialog is its own top-level window, so it is looked up among the application's visible
    // top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<ServerDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestAuthPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all test functions.
    void initTestCase() { test::prepareTestEnvironment(); }

    void validation_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("emailError");
        QTest::addColumn<bool>("passwordError");
        // One row per rule: an address without '@', a five-character password below the
        // six-character minimum, and both empty.
        QTest::newRow("no at sign") << "ali.example.com" << "secret1" << true << false;
        QTest::newRow("five characters") << "ali@example.com" << "12345" << false << true;
        QTest::newRow("both") << "" << "" << true << true;
    }
    void validation()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, emailError);
        QFETCH(bool, passwordError);
        Fixture f;
        LoginPage page(*f.ctx);
        showPage(page);
        child<QLineEdit>(&page, "email")->setText(email);
        child<QLineEdit>(&page, "password")->setText(password);
        QVERIFY(!child<QLabel>(&page, "emailError")->isVisible()); // nothing before a submit
        QTest::mouseClick(child<QPushButton>(&page, "signIn"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&page, "emailError")->isVisible(), emailError);
        QCOMPARE(child<QLabel>(&page, "passwordError")->isVisible(), passwordError);
        // Both labels hold their message whether shown or not, so the text is checked on every
        // row.
        QCOMPARE(child<QLabel>(&page, "emailError")->text(), QStringLiteral("Geçerli bir e-posta girin"));
        QCOMPARE(child<QLabel>(&page, "passwordError")->text(), QStringLiteral("En az 6 karakter"));
        QVERIFY(!page.isLoading());
        // Lets queued events run, so a request that a submit would send has reached the server
        // before it is counted.
        QTest::qWait(0);
        QCOMPARE(f.server.count("POST", "/auth/login"), 0);
    }

    // The e-mail is trimmed, the password sent as typed; while the request runs the button cannot be
    // pressed again; a failure shows the server's message and frees the button.
    void submit()
    {
        Fixture f;
        auto failing = test::ScriptedResponse::message(401, "E-posta veya şifre hatalı");
        // The 300 ms delay keeps the request pending long enough to check the busy state.
        failing.delayMs = 300;
        f.server.on("POST", "/auth/login", failing);
        LoginPage page(*f.ctx);
        showPage(page);
        child<QLineEdit>(&page, "email")->setText("  ali@example.com \t");
        child<QLineEdit>(&page, "password")->setText(" pass word ");
        auto *signIn = child<BusyButton>(&page, "signIn");
        QTest::mouseClick(signIn, Qt::LeftButton);
        QVERIFY(page.isLoading());
        QVERIFY(signIn->isBusy());
        QVERIFY(!signIn->isEnabled());
        // A second click and Return in the password field during the request must not send again,
        // which the count of 1 below confirms.
        QTest::mouseClick(signIn, Qt::LeftButton);
        QTest::keyClick(child<QLineEdit>(&page, "password"), Qt::Key_Return);
        QTRY_VERIFY(!page.isLoading());
        QCOMPARE(f.server.count("POST", "/auth/login"), 1);
        const QJsonObject body = f.server.requests("POST", "/auth/login").first().json().toObject();
        // Surrounding spaces and the tab are trimmed from the e-mail; the password keeps its
        // spaces.
        QCOMPARE(body, (QJsonObject{{"email", "ali@example.com"}, {"password", " pass word "}}));
        QVERIFY(child<QLabel>(&page, "error")->isVisible());
        QCOMPARE(child<QLabel>(&page, "error")->text(), QStringLiteral("E-posta veya şifre hatalı"));
        QVERIFY(signIn->isEnabled());
        QCOMPARE(child<QLineEdit>(&page, "password")->text(), QStringLiteral(" pass word "));
    }

    void passwordToggle()
    {
        Fixture f;
        LoginPage page(*f.ctx);
        auto *password = child<QLineEdit>(&page, "password");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // The toggle is a QAction on the password field; triggering it switches the echo mode
        // without the page being shown.
        page.findChild<QAction *>("togglePassword")->trigger();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
    }

    void english()
    {
        Fixture f;
        // The scope sets the language for this test only; I18n(true) selects English.
        I18nScope scope;
        scope.setI18n(I18n(true));
        LoginPage page(*f.ctx);
        showPage(page);
        QCOMPARE(child<QLabel>(&page, "emailLabel")->text(), QStringLiteral("Email"));
        QCOMPARE(child<QPushButton>(&page, "signIn")->text(), QStringLiteral("Sign In"));
        QCOMPARE(child<QLabel>(&page, "authSubtitle")->text(), QStringLiteral("Sign in to your institution panel."));
        // The server button keeps its Turkish prefix while the rest of the page is in English.
        QVERIFY(child<QPushButton>(&page, "serverButton")->text().startsWith("Sunucu: "));
        // Switching back re-renders the open page at once.
        scope.setI18n(I18n(false));
        // Language changes arrive as posted events; sending them now re-renders the page before
        // the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(child<QPushButton>(&page, "signIn")->text(), QStringLiteral("Giriş Yap"));
    }

    void serverDialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // "-" when the key is absent afterwards
        QTest::addColumn<QString>("shown");
        const QString before = "http://127.0.0.1:7000/api";
        // Saving trims the spaces, adds the http scheme and drops the trailing slash.
        QTest::newRow("save") << "serverSave" << " 127.0.0.1:3000/rest/ " << "http://127.0.0.1:3000/rest"
                              << "http://127.0.0.1:3000/rest";
        // Resetting removes the stored key, shown as "-", and the base URL becomes
        // defaultApiUrl().
        QTest::newRow("default") << "serverDefault" << "ignored" << "-" << defaultApiUrl();
        QTest::newRow("cancel") << "serverCancel" << "127.0.0.1:4000" << before << before;
        QTest::newRow("escape") << "escape" << "127.0.0.1:4000" << before << before;
        // An address that cannot be parsed saves nothing and leaves the previous one in place.
        QTest::newRow("unparsable") << "serverSave" << "http://" << before << before;
    }
    void serverDialog()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Fixture f;
        // Sets a known starting address and points the API at it, as the page expects on start.
        f.ctx->serverConfig().saveServerOverride("127.0.0.1:7000");
        f.ctx->api().setBaseUrl(f.ctx->serverConfig().effectiveServerUrl());
        LoginPage page(*f.ctx);
        showPage(page);
        // An error from an earlier sign-in is cleared once the address is saved.
        child<QLineEdit>(&page, "email")->setText("ali@example.com");
        child<QLineEdit>(&page, "password")->setText("secret1");
        f.server.on("POST", "/auth/login", test::ScriptedResponse::message(401, "Hatalı"));
        // Points the API at the loopback server only for this failed sign-in, so the page shows an
        // error label, then restores the saved address.
        f.ctx->api().setBaseUrl(f.server.baseUrl());
        QTest::mouseClick(child<QPushButton>(&page, "signIn"), Qt::LeftButton);
        QTRY_VERIFY(!page.isLoading());
        f.ctx->api().setBaseUrl(f.ctx->serverConfig().effectiveServerUrl());

        auto *server = child<QPushButton>(&page, "serverButton");
        QCOMPARE(server->text(), "Sunucu: " + QStringLiteral("http://127.0.0.1:7000/api"));
        QTest::mouseClick(server, Qt::LeftButton);
        QTRY_VERIFY(findDialog());
        ServerDialog *dialog = findDialog();
        auto *address = child<QLineEdit>(dialog, "serverAddress");
        QCOMPARE(address->text(), QStringLiteral("http://127.0.0.1:7000/api"));
        address->setText(typed);
        if (button == "escape")
            QTest::keyClick(address, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(dialog, button.toLatin1().constData()), Qt::LeftButton);
        // Waits until the modal dialog has closed; the zero wait then lets its deferred updates
        // reach the page.
        QTRY_VERIFY(!qApp->activeModalWidget());
        QTest::qWait(0);

        // "-" stands for an absent key, matching the stored column of the data rows.
        QCOMPARE(f.fakes.preferences->values.value("server_url", "-"), stored);
        QCOMPARE(f.ctx->api().baseUrl(), shown);
        QCOMPARE(server->text(), "Sunucu: " + shown);
        // Only a save or a reset clears the earlier error; cancel, escape and an unparsable
        // address leave it visible.
        const bool saved = button != "serverCancel" && button != "escape" && typed != "http://";
        QCOMPARE(child<QLabel>(&page, "error")->isVisible(), !saved);
    }

    void blocked_data()
    {
        QTest::addColumn<QJsonArray>("institutions");
        QTest::addColumn<bool>("platformAdmin");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("switches");
        QTest::newRow("suspended, one other active")
            << QJsonArray{inst("i1", "Işık Kurs", false), inst("i2", "Deniz Okulu", true), inst("i3", "Kapalı", false)}
            << false << "Kurum hesabı askıda" << QStringList{"Deniz Okulu paneline geç"};
        QTest::newRow("all suspended") << QJsonArray{inst("i1", "Işık Kurs", false), inst("i2", "Deniz", false)}
                                       << false << "Kurum hesabı askıda" << QStringList{};
        QTest::newRow("no institution") << QJsonArray{} << false << "Kurum bulunamadı" << QStringList{};
        QTest::newRow("platform admin") << QJsonArray{} << true << "Bu bir yönetici hesabı" << QStringList{};
    }
    void blocked()
    {
        QFETCH(QJsonArray, institutions);
        QFETCH(bool, platformAdmin);
        QFETCH(QString, title);
        QFETCH(QStringList, switches);
        Fixture f;
        // Institution "i1" is preselected, so the title depends on whether i1 is suspended,
        // whether there is any institution, and whether the user is a platform admin.
        f.signIn({{"id", "u1"}, {"isPlatformAdmin", platformAdmin}, {"institutions", institutions}}, "i1");
        BlockedPage page(*f.ctx);
        showPage(page);
        QCOMPARE(child<QLabel>(&page, "authTitle")->text(), title);
        if (title == "Kurum hesabı askıda")
            QVERIFY(child<QLabel>(&page, "authSubtitle")->text().startsWith(
                "\"Işık Kurs\" kurumunun erişimi uygulama yöneticisi tarafından durduruldu. Verileriniz silinmedi;"));
        if (title == "Kurum bulunamadı")
            QCOMPARE(child<QLabel>(&page, "authSubtitle")->text(),
                     QStringLiteral("Hesabınız henüz bir kuruma bağlı değil. Kurumunuzun yöneticisinden sizi "
                                    "eklemesini isteyin."));
        QStringList shownSwitches;
        // Switch buttons are named "switch_" plus the institution id; only visible ones count, so
        // in the first row only the active i2 is offered.
        for (auto *b : page.findChildren<QPushButton *>())
            if (b->objectName().startsWith("switch_") && b->isVisible())
                shownSwitches << b->text();
        QCOMPARE(shownSwitches, switches);
        QCOMPARE(child<QPushButton>(&page, "retry")->text(), QStringLiteral("Tekrar dene"));
        QCOMPARE(child<QPushButton>(&page, "signOut")->text(), QStringLiteral("Çıkış Yap"));

        if (!switches.isEmpty()) {
            // Clicking the switch must change the session's institution and store it in secure
            // storage.
            QTest::mouseClick(child<QPushButton>(&page, "switch_i2"), Qt::LeftButton);
            QTRY_COMPARE(f.ctx->session().state().institutionId, std::optional<QString>("i2"));
            QCOMPARE(f.fakes.secureStorage->values.value("institution"), QStringLiteral("i2"));
        }
    }

    // "Tekrar dene" reloads the profile: a failure leaves the page as it is, fresh data re-renders it.
    void blockedButtons()
    {
        Fixture f;
        f.signIn({{"id", "u1"}, {"institutions", QJsonArray{}}});
        BlockedPage page(*f.ctx);
        showPage(page);
        // The profile route now fails; after retry the count is 2, the first request coming from
        // signIn.
        f.server.on("GET", "/auth/me", test::ScriptedResponse::message(500, "Sunucu hatası"));
        QTest::mouseClick(child<QPushButton>(&page, "retry"), Qt::LeftButton);
        QTRY_COMPARE(f.server.count("GET", "/auth/me"), 2);
        QTest::qWait(0);
        // A failed reload leaves the page as it was.
        QCOMPARE(child<QLabel>(&page, "authTitle")->text(), QStringLiteral("Kurum bulunamadı"));

        // A reload with one suspended institution re-renders the page with the suspended title.
        f.server.onJson("GET", "/auth/me",
                        QJsonObject{{"id", "u1"}, {"institutions", QJsonArray{inst("i9", "Yeni", false)}}});
        QTest::mouseClick(child<QPushButton>(&page, "retry"), Qt::LeftButton);
        QTRY_COMPARE(child<QLabel>(&page, "authTitle")->text(), QStringLiteral("Kurum hesabı askıda"));

        QTest::mouseClick(child<QPushButton>(&page, "signOut"), Qt::LeftButton);
        QTRY_COMPARE(f.ctx->session().state().status, AuthStatus::signedOut);
        // Signing out must remove the stored access token.
        QVERIFY(!f.fakes.secureStorage->values.contains("access"));
    }
};

QTEST_MAIN(TestAuthPages)
#include "tst_auth_pages.moc"
