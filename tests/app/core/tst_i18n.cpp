#include "core/i18n.h"
#include "test_env.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>

using namespace tarvo;

namespace {
// A widget that re-renders its text on every language change, as the pages do.
class Retranslating : public QLabel {
public:
    Retranslating() { render(); }
    int changes = 0;

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::LanguageChange) {
            ++changes;
            render();
        }
        QLabel::changeEvent(e);
    }

private:
    void render() { setText(t(QStringLiteral("Öğrenciler"))); }
};

// The application posts LanguageChange to its windows.
void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); }
} // namespace

class TestI18n : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void lookup_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en known") << true << "Öğrenciler" << "Students";
        QTest::newRow("en long") << true << "Hesabınız yok mu? Kurum hesapları uygulama yöneticisi tarafından açılır."
                                 << "Don't have an account? Institution accounts are opened by the application administrator.";
        QTest::newRow("en unknown stays") << true << "Soru çözüm desteği" << "Soru çözüm desteği";
        QTest::newRow("en lower case") << true << "öğrenciler" << "öğrenciler";
        QTest::newRow("en trailing blank") << true << "Öğrenciler " << "Öğrenciler ";
        QTest::newRow("tr known stays") << false << "Öğrenciler" << "Öğrenciler";
        QTest::newRow("tr sign in") << false << "Giriş Yap" << "Giriş Yap";
    }
    void lookup()
    {
        QFETCH(bool, english);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(I18n(english).t(text), expected);
    }

    void scopeReachesWidgets()
    {
        // Outside any scope the text stays Turkish.
        QCOMPARE(t(QStringLiteral("Öğrenciler")), QStringLiteral("Öğrenciler"));

        Retranslating label;
        {
            I18nScope scope;
            scope.setI18n(I18n(false));
            flush();
            QCOMPARE(label.text(), QStringLiteral("Öğrenciler"));
            const int before = label.changes;
            scope.setI18n(I18n(true));
            flush();
            QCOMPARE(label.text(), QStringLiteral("Students"));
            QCOMPARE(t(QStringLiteral("Şifre")), QStringLiteral("Password"));
            // The same flag again re-renders nothing.
            const int afterSwitch = label.changes;
            QVERIFY(afterSwitch > before);
            scope.setI18n(I18n(true));
            flush();
            QCOMPARE(label.changes, afterSwitch);
        }
        // The scope went away: Turkish again.
        flush();
        QCOMPARE(t(QStringLiteral("Öğrenciler")), QStringLiteral("Öğrenciler"));
        QCOMPARE(label.text(), QStringLiteral("Öğrenciler"));
    }
};

QTEST_MAIN(TestI18n)
#include "tst_i18n.moc"
