/*
 * Table-driven checks of the JSON accessors, the date reader d, asJsonList, asJsonObject and
 * Paged::fromJson. The accessors test sends every row through run(), which turns an accessor's
 * result, its absence or its JsonError into a string, so one expected column covers values,
 * fallbacks and failures. Dates are checked on their own because d returns an optional QDateTime
 * whose time spec matters as well as its instant. A further test pins the text of the error that b
 * raises on a wrong type, caught as UserError.
 */
#include "core/json.h"

#include "test_env.h"

#include <QJsonDocument>
#include <QTest>

using namespace tarvo;

namespace {

// Invalid JSON or a top-level array gives an empty object, because QJsonDocument::object() returns
// an empty object when the document does not hold one.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Runs one accessor by name and renders its result as text ("<none>" for absent, "<error>" when it threw).
QString run(const QString &accessor, const QJsonObject &obj, const QString &key)
{
    auto opt = [](const auto &v) { return v ? QVariant(*v).toString() : QStringLiteral("<none>"); };
    try {
        // The fallbacks ("fb", -1, true) differ from the values the rows read, so the expected
        // column shows whether a fallback was used.
        if (accessor == "s")
            return s(obj, key, "fb");
        if (accessor == "sn")
            return opt(sn(obj, key));
        if (accessor == "i")
            return QString::number(i(obj, key, -1));
        if (accessor == "inn")
            return opt(inn(obj, key));
        if (accessor == "n")
            return QString::number(n(obj, key));
        if (accessor == "nn")
            return opt(nn(obj, key));
        if (accessor == "b")
            return b(obj, key, true) ? "true" : "false";
        // The object is serialised compactly, so {"a": 1} compares as {"a":1}.
        if (accessor == "o")
            return QString::fromUtf8(QJsonDocument(o(obj, key)).toJson(QJsonDocument::Compact));
        // Only the element count of l is checked: 2 for a list of two objects.
        if (accessor == "l")
            return QString::number(l(obj, key).size());
    } catch (const JsonError &e) {
        // Every JsonError collapses to one marker, so rows check only that a call fails;
        // errorTextNamesTheKey checks the wording.
        return QStringLiteral("<error>");
    }
    // Reached only for an accessor name that no branch knows, so a mistyped row fails instead of
    // passing.
    return QStringLiteral("<unknown accessor>");
}

} // namespace

class TestJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { tarvo::test::prepareTestEnvironment(); }

    void accessors_data()
    {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // s / sn: text form of anything
        QTest::newRow("s number") << "s" << QByteArray(R"({"k": 42})") << "42";
        // Numbers become text through s: 1.5 stays "1.5" and 42 has no decimal part.
        QTest::newRow("s fraction") << "s" << QByteArray(R"({"k": 1.5})") << "1.5";
        QTest::newRow("s bool") << "s" << QByteArray(R"({"k": true})") << "true";
        QTest::newRow("s text") << "s" << QByteArray(R"({"k": "Çağrı"})") << "Çağrı";
        QTest::newRow("s missing") << "s" << QByteArray(R"({})") << "fb";
        // A null value counts as missing and gives the fallback, both here and for i below.
        QTest::newRow("s null") << "s" << QByteArray(R"({"k": null})") << "fb";
        QTest::newRow("sn missing") << "sn" << QByteArray(R"({})") << "<none>";
        QTest::newRow("sn number") << "sn" << QByteArray(R"({"k": 7})") << "7";
        // i / inn: numbers, cut towards zero
        QTest::newRow("i null") << "i" << QByteArray(R"({"k": null})") << "-1";
        // i cuts towards zero: 2.9 gives 2 and -2.9 gives -2, not the -3 that flooring would give.
        QTest::newRow("i fraction") << "i" << QByteArray(R"({"k": 2.9})") << "2";
        QTest::newRow("i negative fraction") << "i" << QByteArray(R"({"k": -2.9})") << "-2";
        // The numeric accessors do not parse text: "3" raises an error instead of reading as 3.
        QTest::newRow("i text") << "i" << QByteArray(R"({"k": "3"})") << "<error>";
        QTest::newRow("inn missing") << "inn" << QByteArray(R"({})") << "<none>";
        // inn accepts only numbers, so a boolean fails even though false might pass for 0.
        QTest::newRow("inn bool") << "inn" << QByteArray(R"({"k": false})") << "<error>";
        // n / nn
        QTest::newRow("n missing") << "n" << QByteArray(R"({})") << "0";
        // n takes no fallback argument: the row above shows that a missing key gives 0.
        QTest::newRow("n integer") << "n" << QByteArray(R"({"k": 3})") << "3";
        QTest::newRow("nn fraction") << "nn" << QByteArray(R"({"k": 17.25})") << "17.25";
        // nn rejects a number written as a string, just as i does.
        QTest::newRow("nn text") << "nn" << QByteArray(R"({"k": "17.25"})") << "<error>";
        // b
        QTest::newRow("b missing") << "b" << QByteArray(R"({})") << "true";
        // The fallback true is used only for a missing key; an explicit false is read as false.
        QTest::newRow("b false") << "b" << QByteArray(R"({"k": false})") << "false";
        QTest::newRow("b text") << "b" << QByteArray(R"({"k": "yes"})") << "<error>";
        // b accepts only JSON booleans: 1 and "yes" both fail.
        QTest::newRow("b number") << "b" << QByteArray(R"({"k": 1})") << "<error>";
        // o
        QTest::newRow("o missing") << "o" << QByteArray(R"({})") << "{}";
        // A missing key reads as an empty object (row above), while an array under the key fails.
        QTest::newRow("o object") << "o" << QByteArray(R"({"k": {"a": 1}})") << R"({"a":1})";
        QTest::newRow("o array") << "o" << QByteArray(R"({"k": []})") << "<error>";
        // l
        QTest::newRow("l null") << "l" << QByteArray(R"({"k": null})") << "0";
        // A null list reads as empty (row above); a list of objects gives its element count.
        QTest::newRow("l objects") << "l" << QByteArray(R"({"k": [{}, {"a": 1}]})") << "2";
        // Every element must be an object, so one string fails the whole list, as does an object
        // in place of an array.
        QTest::newRow("l of texts") << "l" << QByteArray(R"({"k": ["a"]})") << "<error>";
        QTest::newRow("l object") << "l" << QByteArray(R"({"k": {}})") << "<error>";
    }
    void accessors()
    {
        QFETCH(QString, accessor);
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // Every row reads the key "k"; rows with {} exercise the missing-key path.
        QCOMPARE(run(accessor, parse(json.constData()), "k"), expected);
    }

    void errorTextNamesTheKey()
    {
        try {
            // The expected message quotes the key name, so the error tells which field was wrong.
            b(parse(R"({"isActive": "yes"})"), "isActive");
            QFAIL("no error");
        } catch (const UserError &e) {
            QCOMPARE(e.message(), QString("Beklenmeyen sunucu yanıtı: \"isActive\" alanı doğru/yanlış değeri olmalı."));
        }
    }

    void dates_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDateTime>("expected"); // invalid: absent
        // Expectations are built in UTC; QDateTime equality compares instants, so they match a
        // local-time result for the same moment.
        const QDateTime utc(QDate(2025, 3, 5), QTime(10, 15), Qt::UTC);
        QTest::newRow("zulu") << QJsonValue("2025-03-05T10:15:00Z") << utc;
        QTest::newRow("millis") << QJsonValue("2025-03-05T10:15:00.000Z") << utc;
        // 13:15 at +03:00 is the same instant as 10:15Z.
        QTest::newRow("offset") << QJsonValue("2025-03-05T13:15:00+03:00") << utc;
        // Text without an offset is read as local time.
        QTest::newRow("local") << QJsonValue("2025-03-05T10:15:00")
                               << QDateTime(QDate(2025, 3, 5), QTime(10, 15), Qt::LocalTime);
        // A date on its own means local midnight of that day.
        QTest::newRow("date only") << QJsonValue("2025-03-05") << QDateTime(QDate(2025, 3, 5), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("no date") << QJsonValue("yarın") << QDateTime();
        // A number is not accepted as a date, even when its digits look like one.
        QTest::newRow("number") << QJsonValue(20250305) << QDateTime();
        QTest::newRow("null") << QJsonValue() << QDateTime();
    }
    void dates()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QDateTime, expected);
        const auto got = d(QJsonObject{{"k", value}}, "k");
        // An invalid expected QDateTime marks the rows where d must return nullopt.
        if (!expected.isValid()) {
            QCOMPARE(got, std::nullopt);
            return;
        }
        QVERIFY(got);
        // Every valid result must be in local time, whatever offset the text carried.
        QCOMPARE(got->timeSpec(), Qt::LocalTime);
        QCOMPARE(*got, expected);
    }

    void listsAndPages()
    {
        // An undefined value counts as an empty list; a non-array, or an array of non-objects,
        // raises JsonError.
        QCOMPARE(asJsonList(QJsonValue()).size(), 0);
        QCOMPARE(asJsonList(QJsonArray{QJsonObject{}, QJsonObject{{"a", 1}}}).size(), 2);
        QVERIFY_THROWS_EXCEPTION(JsonError, asJsonList(QJsonObject{}));
        QVERIFY_THROWS_EXCEPTION(JsonError, asJsonList(QJsonArray{1, 2}));
        QVERIFY_THROWS_EXCEPTION(JsonError, asJsonObject(QJsonArray{}));

        // An empty object gives the defaults: no items, total 0, page 1, page size 25 and one
        // page.
        const Paged empty = Paged::fromJson(QJsonObject{});
        QCOMPARE(empty.items.size(), 0);
        QCOMPARE(empty.total, 0);
        QCOMPARE(empty.page, 1);
        QCOMPARE(empty.pageSize, 25);
        QCOMPARE(empty.pages(), 1);

        const Paged two = Paged::fromJson(parse(R"({"items": [{"id": "1"}], "total": 26, "page": 2, "pageSize": 25})"));
        QCOMPARE(two.items.size(), 1);
        QCOMPARE(two.page, 2);
        // pages() rounds up: 26 items at 25 per page give 2 pages, and 50 at 25 give exactly 2.
        QCOMPARE(two.pages(), 2);
        QCOMPARE(Paged::fromJson(parse(R"({"total": 50, "pageSize": 25})")).pages(), 2);
        // A page size of 0 gives one page instead of dividing by zero.
        QCOMPARE(Paged::fromJson(parse(R"({"total": 50, "pageSize": 0})")).pages(), 1);
        // fromJson takes a QJsonValue and throws JsonError when it is not an object.
        QVERIFY_THROWS_EXCEPTION(JsonError, Paged::fromJson(QJsonValue(QJsonArray{})));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
