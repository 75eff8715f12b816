#include "core/format.h"

#include "test_env.h"

#include <QTest>

#include <cmath>

using namespace tarvo;

namespace {
const double kAbsent = std::nan("");
std::optional<double> opt(double v)
{
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}
} // namespace

class TestFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        tarvo::test::prepareTestEnvironment();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // the interface language must not matter
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fNum default") << "fNum" << 1234.5 << 2 << "1.234,50";
        QTest::newRow("fNum 0 digits") << "fNum" << 1234.4 << 0 << "1.234";
        QTest::newRow("fNum rounds") << "fNum" << 2.675 << 1 << "2,7";
        QTest::newRow("fNum millions") << "fNum" << 1234567.891 << 2 << "1.234.567,89";
        QTest::newRow("fNum negative") << "fNum" << -0.5 << 1 << "-0,5";
        QTest::newRow("fNum absent") << "fNum" << kAbsent << 2 << "—";
        QTest::newRow("fScore") << "fScore" << 412.5 << 0 << "412.500";
        QTest::newRow("fScore big") << "fScore" << 1234.5678 << 0 << "1234.568";
        QTest::newRow("fScore absent") << "fScore" << kAbsent << 0 << "—";
        QTest::newRow("fNet") << "fNet" << 17.25 << 0 << "17.25";
        QTest::newRow("fNet whole") << "fNet" << 8.0 << 0 << "8.00";
        QTest::newRow("fNet negative") << "fNet" << -1.5 << 0 << "-1.50";
        QTest::newRow("fNet absent") << "fNet" << kAbsent << 0 << "—";
    }
    void numbers()
    {
        QFETCH(QString, formatter);
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, expected);
        const QString got = formatter == "fNum" ? fNum(opt(value), digits)
            : formatter == "fScore"             ? fScore(opt(value))
                                                : fNet(opt(value));
        QCOMPARE(got, expected);
    }

    void integers_data()
    {
        QTest::addColumn<QString>("formatter");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fInt") << "fInt" << qint64(1234567) << "1.234.567";
        QTest::newRow("fInt small") << "fInt" << qint64(999) << "999";
        QTest::newRow("fSize 0") << "fSize" << qint64(0) << "0 B";
        QTest::newRow("fSize 1023") << "fSize" << qint64(1023) << "1023 B";
        QTest::newRow("fSize 1024") << "fSize" << qint64(1024) << "1 kb";
        QTest::newRow("fSize 1536") << "fSize" << qint64(1536) << "2 kb";
        QTest::newRow("fSize 1535") << "fSize" << qint64(1535) << "1 kb";
        QTest::newRow("fSize mb") << "fSize" << qint64(5 * 1024 * 1024) << "5120 kb";
        QTest::newRow("fDuration 0") << "fDuration" << qint64(0) << "0 sn";
        QTest::newRow("fDuration 59") << "fDuration" << qint64(59) << "59 sn";
        QTest::newRow("fDuration 60") << "fDuration" << qint64(60) << "1 dk 0 sn";
        QTest::newRow("fDuration 125") << "fDuration" << qint64(125) << "2 dk 5 sn";
        QTest::newRow("fDuration hour") << "fDuration" << qint64(3725) << "62 dk 5 sn";
    }
    void integers()
    {
        QFETCH(QString, formatter);
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        const QString got = formatter == "fInt" ? fInt(value) : formatter == "fSize" ? fSize(value) : fDuration(value);
        QCOMPARE(got, expected);
    }

    void dates()
    {
        const QDateTime dt(QDate(2025, 3, 5), QTime(14, 7, 59));
        QCOMPARE(fDate(dt), QString("05.03.2025"));
        QCOMPARE(fDateTime(dt), QString("05.03.2025 14:07"));
        QCOMPARE(fDate(std::nullopt), QString("—"));
        QCOMPARE(fDateTime(QDateTime()), QString("—"));
        QCOMPARE(fSize(std::nullopt), QString("—"));
    }
};

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
