#include "core/mascot.h"
#include "test_env.h"

#include <QTest>

using namespace tarvo;

class TestMascot : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void spring_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("expected");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("overshoot") << 0.2 << 1.25; // 2^-2 * sin(pi/2) + 1
        QTest::newRow("settled") << 1.0 << 1.0;
    }
    void spring()
    {
        QFETCH(double, t);
        QFETCH(double, expected);
        QVERIFY(qAbs(TarvoMascot::elasticOut(t) - expected) < 1e-9);
    }

    // The first frame is invisible at 60 %; a tap starts a hop, a second tap restarts it from the ground.
    void enterAndHop()
    {
        TarvoMascot mascot(140);
        QCOMPARE(mascot.accessibleName(), QStringLiteral("Tarvo maskotu"));
        QCOMPARE(mascot.opacity(), 0.0);
        QVERIFY(qAbs(mascot.scale() - 0.6) < 1e-9);
        mascot.show();
        QVERIFY(!mascot.hopping());
        QTest::mouseClick(&mascot, Qt::LeftButton, {}, mascot.rect().center());
        QVERIFY(mascot.hopping());
        QTRY_VERIFY(mascot.hopValue() > 0.1);
        QTest::mouseClick(&mascot, Qt::LeftButton, {}, mascot.rect().center());
        QVERIFY(mascot.hopping());
        QVERIFY(mascot.hopValue() < 0.1);
        // A tap outside the picture (the corner room for the hop) does nothing.
        QTRY_VERIFY(!mascot.hopping());
        QTest::mouseClick(&mascot, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(!mascot.hopping());
    }
};

QTEST_MAIN(TestMascot)
#include "tst_mascot.moc"
