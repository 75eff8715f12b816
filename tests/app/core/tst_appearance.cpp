/*
 * Checks how AppearanceController picks the theme mode and language from local preferences and,
 * while signed in, from the user profile, and how AppearanceBar shows and changes them. Each test
 * builds an AppContext on fake preferences; profileWinsWhileSignedIn also runs a LoopbackServer
 * for login, /auth/me and its PATCH, whose handler echoes the sent theme and language back as the
 * new profile. Choices go to the preferences, and while signed in also to the profile, and after
 * sign-out the controller reads the preferences again.
 */
#include "core/appearance_bar.h"
#include "core/context.h"
#include "core/i18n.h"
#include "core/session.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace tarvo;

namespace {

// Builds a profile with one institution; an empty theme or language leaves its key out, so
// meJson("LIGHT", "") has no language.
QJsonObject meJson(const QString &theme, const QString &language)
{
    QJsonObject me{{"id", "u1"}, {"email", "a@b.c"},
                   {"institutions", QJsonArray{QJsonObject{{"id", "i1"}, {"name", "Kurum"}, {"role", "OWNER"}}}}};
    if (!theme.isEmpty())
        me.insert("theme", theme);
    if (!language.isEmpty())
        me.insert("language", language);
    return me;
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    // A missing key is written as "-" because a column cannot hold an absent value; with no keys
    // the defaults are system and TR, an unknown theme falls back to system, and an unknown
    // language such as AUTO is kept as stored.
    void signedOut_data()
    {
        QTest::addColumn<QString>("theme");    // "-" for no key
        QTest::addColumn<QString>("language"); // "-" for no key
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expectedLanguage");
        QTest::newRow("no keys") << "-" << "-" << int(ThemeMode::system) << "TR";
        QTest::newRow("dark only") << "DARK" << "-" << int(ThemeMode::dark) << "TR";
        QTest::newRow("language only") << "-" << "EN" << int(ThemeMode::system) << "EN";
        QTest::newRow("both") << "LIGHT" << "EN" << int(ThemeMode::light) << "EN";
        QTest::newRow("unknown theme") << "PURPLE" << "AUTO" << int(ThemeMode::system) << "AUTO";
    }
    void signedOut()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(int, mode);
        QFETCH(QString, expectedLanguage);
        Platform::Fakes fakes;
        auto platform = Platform::fakes(&fakes);
        if (theme != "-")
            fakes.preferences->values.insert("theme", theme);
        if (language != "-")
            fakes.preferences->values.insert("language", language);
        AppContext ctx(std::move(platform), QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(int(ctx.appearance().value().mode), mode);
        QCOMPARE(ctx.appearance().value().language, expectedLanguage);
    }

    // Dark chosen on the login page; a profile saying LIGHT wins after sign-in; the local choice
    // returns after sign-out. A choice made while signed in goes to both places.
    void profileWinsWhileSignedIn()
    {
        test::LoopbackServer server;
        server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}});
        server.onJson("GET", "/auth/me", meJson("LIGHT", ""));
        // Echoing the request body means the profile after a PATCH holds exactly the theme and
        // language that were sent.
        server.on("PATCH", "/auth/me", [](const test::RecordedRequest &req) {
            const QJsonObject body = req.json().toObject();
            return test::ScriptedResponse::json(meJson(body["theme"].toString(), body["language"].toString()));
        });
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), server.baseUrl());
        ctx.session().start();
        // start works asynchronously, so QTRY_COMPARE keeps the event loop running until the
        // status settles.
        QTRY_COMPARE(ctx.session().state().status, AuthStatus::signedOut);
        AppearanceController &appearance = ctx.appearance();

        // Signed out, a theme choice is stored as "DARK" with the language filled in as "TR", and
        // nothing is sent to the server.
        appearance.set(ThemeMode::dark);
        QCOMPARE(appearance.value().mode, ThemeMode::dark);
        QCOMPARE(appearance.brightness(), Brightness::dark);
        QCOMPARE(fakes.preferences->values.value("theme"), QStringLiteral("DARK"));
        QCOMPARE(fakes.preferences->values.value("language"), QStringLiteral("TR"));
        QCOMPARE(server.count("PATCH", "/auth/me"), 0);

        ctx.session().login("a@b.c", "secret1");
        QTRY_COMPARE(ctx.session().state().status, AuthStatus::signedIn);
        // After login the profile's LIGHT replaces the local dark; with no language in the profile
        // the value is AUTO, which english() treats as not English.
        QCOMPARE(appearance.value().mode, ThemeMode::light);
        QCOMPARE(appearance.value().language, QStringLiteral("AUTO")); // the profile has none
        QVERIFY(!appearance.value().english());

        // nullopt keeps the current theme; the language changes before the server answers, and the
        // PATCH carries both fields in full.
        appearance.set(std::nullopt, QStringLiteral("EN"));
        QCOMPARE(appearance.value().language, QStringLiteral("EN")); // at once, before the answer
        QTRY_COMPARE(server.count("PATCH", "/auth/me"), 1);
        const QJsonObject sent = server.requests("PATCH", "/auth/me").first().json().toObject();
        QCOMPARE(sent, (QJsonObject{{"theme", "LIGHT"}, {"language", "EN"}}));
        QCOMPARE(fakes.preferences->values.value("language"), QStringLiteral("EN"));
        QCOMPARE(fakes.preferences->values.value("theme"), QStringLiteral("LIGHT"));

        // The writes made while signed in left LIGHT and EN in the preferences, so those are what
        // apply after sign-out.
        ctx.session().logout();
        QTRY_COMPARE(ctx.session().state().status, AuthStatus::signedOut);
        // The local keys now hold the last choice made on this machine.
        QCOMPARE(appearance.value().mode, ThemeMode::light);
        QCOMPARE(appearance.value().language, QStringLiteral("EN"));
    }

    // The default system mode follows the desktop: light until setSystemDark(true), while an
    // explicit light choice overrides the desktop.
    void systemFollowsDesktop()
    {
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), QStringLiteral("http://127.0.0.1:9"));
        AppearanceController &appearance = ctx.appearance();
        QCOMPARE(appearance.brightness(), Brightness::light);
        appearance.setSystemDark(true);
        QCOMPARE(appearance.brightness(), Brightness::dark);
        appearance.set(ThemeMode::light);
        QCOMPARE(appearance.brightness(), Brightness::light);
    }

    // AUTO selects the Turkish segment; labels appear from a 560-pixel window width, so 559 shows
    // icons only and 560 shows labels.
    void bar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("trSelected");
        QTest::addColumn<bool>("labels");
        QTest::addColumn<QString>("lightText");
        QTest::newRow("auto means Turkish") << "AUTO" << 800 << true << true << "Açık";
        QTest::newRow("english") << "EN" << 800 << false << true << "Light";
        QTest::newRow("narrow shows icons only") << "TR" << 559 << true << false << "Açık";
        QTest::newRow("560 shows labels") << "TR" << 560 << true << true << "Açık";
    }
    void bar()
    {
        QFETCH(QString, language);
        QFETCH(int, windowWidth);
        QFETCH(bool, trSelected);
        QFETCH(bool, labels);
        QFETCH(QString, lightText);
        Platform::Fakes fakes;
        auto platform = Platform::fakes(&fakes);
        fakes.preferences->values.insert("language", language);
        AppContext ctx(std::move(platform), QStringLiteral("http://127.0.0.1:9"));
        // The I18n scope is set from the stored language so tooltip texts match it; the Turkish
        // segment's tooltip is "Türkçe" in either language.
        I18nScope scope;
        scope.setI18n(I18n(ctx.appearance().value().english()));
        QWidget window;
        window.resize(windowWidth, 400);
        auto *bar = new AppearanceBar(ctx.appearance(), &window);
        window.show();
        // Delivering queued LanguageChange events lets the bar retranslate before its texts are
        // checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        auto *tr = bar->findChild<AppearanceSegment *>("languageTr");
        auto *en = bar->findChild<AppearanceSegment *>("languageEn");
        auto *light = bar->findChild<AppearanceSegment *>("themeLight");
        QCOMPARE(tr->isSelected(), trSelected);
        QCOMPARE(en->isSelected(), !trSelected);
        QCOMPARE(light->labelShown(), labels);
        QCOMPARE(light->toolTip(), lightText); // tooltips name the segments even without labels
        QCOMPARE(tr->toolTip(), QStringLiteral("Türkçe"));

        // Clicks go through the controller: dark becomes the mode and, since nobody is signed in,
        // "DARK" lands in the preferences.
        QTest::mouseClick(bar->findChild<AppearanceSegment *>("themeDark"), Qt::LeftButton);
        QCOMPARE(ctx.appearance().value().mode, ThemeMode::dark);
        QTest::mouseClick(en, Qt::LeftButton);
        QVERIFY(ctx.appearance().value().english());
        QVERIFY(en->isSelected());
        QCOMPARE(fakes.preferences->values.value("theme"), QStringLiteral("DARK"));
    }
};

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
