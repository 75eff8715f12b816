#include "core/config.h"
#include "core/flavor.h"
#include "core/platform.h"

#include "test_env.h"

#include <QTest>

using namespace tarvo;

class TestConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { tarvo::test::prepareTestEnvironment(); }

    void defaultIsHttpsApi()
    {
        const QUrl url(defaultApiUrl());
        QCOMPARE(url.scheme(), QString("https"));
        QCOMPARE(url.path(), QString("/api"));
        QCOMPARE(normalizeServerUrl(defaultApiUrl()), defaultApiUrl());
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // null: rejected
        QTest::newRow("host and port") << "10.0.0.5:3000" << "http://10.0.0.5:3000/api";
        QTest::newRow("https root") << "https://10.0.0.5/" << "https://10.0.0.5/api";
        QTest::newRow("trailing slashes") << "10.0.0.5/rest///" << "http://10.0.0.5/rest";
        QTest::newRow("default http port") << "http://10.0.0.5:80/x" << "http://10.0.0.5/x";
        QTest::newRow("default https port") << "https://okul.tr:443" << "https://okul.tr/api";
        QTest::newRow("other https port") << "https://10.0.0.5:8443" << "https://10.0.0.5:8443/api";
        QTest::newRow("query and fragment") << "10.0.0.5/api?debug=1#top" << "http://10.0.0.5/api";
        QTest::newRow("user info") << "http://ali:sifre@okul.tr/api" << "http://okul.tr/api";
        QTest::newRow("blanks, upper-case host") << "  https://Okul.Example.TR/Api/" << "https://okul.example.tr/Api";
        QTest::newRow("ipv6") << "http://[::1]:8080" << "http://[::1]:8080/api";
        QTest::newRow("blank") << "   " << defaultApiUrl();
        QTest::newRow("bad port") << "10.0.0.5:99999" << QString();
        QTest::newRow("space in host") << "okul sunucusu/api" << QString();
        QTest::newRow("no host") << "http:///api" << QString();
    }
    void normalize()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        if (expected.isNull()) {
            QVERIFY_THROWS_EXCEPTION(UserError, normalizeServerUrl(typed));
            return;
        }
        QCOMPARE(normalizeServerUrl(typed), expected);
    }

    void overridePersistence()
    {
        MemoryPreferences prefs;
        ServerConfig config(prefs);
        config.loadServerOverride();
        QCOMPARE(config.effectiveServerUrl(), defaultApiUrl());

        QCOMPARE(config.saveServerOverride(" 10.0.0.5:3000 "), QString("http://10.0.0.5:3000/api"));
        QCOMPARE(prefs.values.value("server_url"), QString("http://10.0.0.5:3000/api"));

        // An unparsable address changes nothing.
        QVERIFY_THROWS_EXCEPTION(UserError, config.saveServerOverride("10.0.0.5:port"));
        QCOMPARE(config.effectiveServerUrl(), QString("http://10.0.0.5:3000/api"));
        QCOMPARE(prefs.values.value("server_url"), QString("http://10.0.0.5:3000/api"));

        ServerConfig restarted(prefs);
        restarted.loadServerOverride();
        QCOMPARE(restarted.serverOverride(), std::optional<QString>("http://10.0.0.5:3000/api"));

        QCOMPARE(restarted.saveServerOverride("  "), defaultApiUrl());
        QVERIFY(!prefs.values.contains("server_url"));
        ServerConfig again(prefs);
        again.loadServerOverride();
        QCOMPARE(again.effectiveServerUrl(), defaultApiUrl());
    }

    void settingsPreferencesRoundTrip()
    {
        SettingsPreferences prefs;
        QCOMPARE(prefs.value("server_url"), std::nullopt);
        prefs.setValue("server_url", "http://127.0.0.1:8080/api");
        QCOMPARE(SettingsPreferences().value("server_url"), std::optional<QString>("http://127.0.0.1:8080/api"));
        prefs.remove("server_url");
        QCOMPARE(prefs.value("server_url"), std::nullopt);
    }

    void educatorBrand()
    {
        QCOMPARE(currentFlavor(), AppFlavor::educator);
        QCOMPARE(brand().title, QString("Tarvo Eğitmen"));
        QCOMPARE(brand().accent, QRgb(0xFFD9600F));
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
