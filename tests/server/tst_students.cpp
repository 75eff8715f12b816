// Students, sections and grade levels over real HTTP, with Excel export and import.
#include "domain/text.h"
#include "excel/xlsx.h"
#include "server_fixture.h"

#include <QUrlQuery>

using namespace tarvo::test;

// All slots share one server, the owner's token and institution 1, and run in declaration order.
// Students and sections created by earlier slots stay, so counts and searches later on must
// tolerate or depend on them, such as the single "şube öğrencisi" match in sectionsLifecycle.
class ServerStudentsTest : public QObject
{
    Q_OBJECT

    ServerFixture m_server;
    // Owner's token, fetched once in initTestCase and sent by call() on every request.
    QString m_owner;
    QString m_term;
    // Institution 1's term that is not current; filters on it are expected to find no students and
    // no sections.
    QString m_oldTerm;
    QString m_grade8;
    QString m_grade9;

    // Sends each request as the owner with institution header "1"; tests that need another caller
    // or institution call m_server directly.
    Reply call(const std::string &method, const QString &path, const QJsonObject &body = {})
    {
        return m_server.call(method, path, m_owner, QStringLiteral("1"), body);
    }

    // Returns a complete student body for the current term and grade 8, with every optional member
    // present as null. Tests change single members of it to isolate one rule.
    QJsonObject studentBody(const QString &first, const QString &last, const QJsonValue &tckn = QJsonValue())
    {
        return {{QStringLiteral("firstName"), first},     {QStringLiteral("lastName"), last},
                {QStringLiteral("termId"), m_term},        {QStringLiteral("gradeLevelId"), m_grade8},
                {QStringLiteral("sectionId"), QJsonValue()}, {QStringLiteral("tckn"), tckn},
                {QStringLiteral("studentNo"), QJsonValue()}, {QStringLiteral("phone"), QJsonValue()},
                {QStringLiteral("loginPhone"), QJsonValue()}, {QStringLiteral("parentName"), QJsonValue()},
                {QStringLiteral("parentPhone"), QJsonValue()}};
    }

    // Adds only the non-empty filters. For example, listQuery({}, g, t) gives
    // "gradeLevelId=g&termId=t", and callers add the "?" or "&" themselves.
    QString listQuery(const QString &q, const QString &grade, const QString &term)
    {
        QUrlQuery query;
        if (!q.isEmpty())
            query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(q)));
        if (!grade.isEmpty())
            query.addQueryItem(QStringLiteral("gradeLevelId"), grade);
        if (!term.isEmpty())
            query.addQueryItem(QStringLiteral("termId"), term);
        return query.toString(QUrl::FullyEncoded);
    }

private Q_SLOTS:
    // Owner token first, then term and grade ids read straight from the store for institution 1.
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(m_server.start());
        m_owner = m_server.token(ownerEmail);
        m_term = m_server.firstId(QStringLiteral("SELECT id FROM terms WHERE institution_id = 1 AND is_current = 1"));
        m_oldTerm = m_server.firstId(QStringLiteral("SELECT id FROM terms WHERE institution_id = 1 AND is_current = 0"));
        m_grade8 = m_server.firstId(QStringLiteral("SELECT id FROM grade_levels WHERE institution_id = 1 AND level = 8"));
        m_grade9 = m_server.firstId(QStringLiteral("SELECT id FROM grade_levels WHERE institution_id = 1 AND level = 9"));
    }

    void createAnswersTheFullRecord()
    {
        // " Işıl " checks trimming: the reply must show "Işıl İnce" as the full name. The TCKN
        // 12345678950 is the valid form of the check-digit row below.
        QJsonObject body = studentBody(QStringLiteral(" Işıl "), QStringLiteral("İnce"), QStringLiteral("12345678950"));
        body[QStringLiteral("studentNo")] = QStringLiteral("77");
        body[QStringLiteral("loginPhone")] = QStringLiteral("5321112233");
        body[QStringLiteral("parentName")] = QStringLiteral("Ayla İnce");
        const Reply r = call("POST", QStringLiteral("/students"), body);
        QCOMPARE(r.status, 201);
        const QJsonObject s = r.object();
        QVERIFY(s.value(QStringLiteral("id")).isString());
        QCOMPARE(s.value(QStringLiteral("fullName")).toString(), QStringLiteral("Işıl İnce"));
        QCOMPARE(s.value(QStringLiteral("tckn")).toString(), QStringLiteral("12345678950"));
        QCOMPARE(s.value(QStringLiteral("gradeName")).toString(), QStringLiteral("8. Sınıf"));
        QCOMPARE(s.value(QStringLiteral("termName")).toString(), QStringLiteral("2025-2026"));
        QCOMPARE(s.value(QStringLiteral("termId")).toString(), m_term);
        QCOMPARE(s.value(QStringLiteral("loginPhone")).toString(), QStringLiteral("5321112233"));
        // The body sent sectionId as null, so both the section id and its name come back null.
        QVERIFY(s.value(QStringLiteral("sectionId")).isNull());
        QVERIFY(s.value(QStringLiteral("sectionName")).isNull());

        // Edit: an emptied member is cleared; a section of the right term and grade is accepted.
        const QString section = m_server.firstId(
            QStringLiteral("SELECT id FROM sections WHERE term_id = ? AND grade_level_id = ?"), {m_term, m_grade8});
        // The edit resends every member of the created body. Setting parentName to null clears the
        // stored value, and sectionId picks a section of the same term and grade 8.
        QJsonObject edit = body;
        edit[QStringLiteral("parentName")] = QJsonValue();
        edit[QStringLiteral("sectionId")] = section;
        const Reply patched = call("PATCH", QStringLiteral("/students/") + s.value(QStringLiteral("id")).toString(), edit);
        QCOMPARE(patched.status, 200);
        QVERIFY(patched.object().value(QStringLiteral("parentName")).isNull());
        QCOMPARE(patched.object().value(QStringLiteral("sectionId")).toString(), section);
        QVERIFY(!patched.object().value(QStringLiteral("sectionName")).toString().isEmpty());
    }

    // Each row replaces one member of a valid body, so the status measures that one rule; a
    // duplicate TCKN gives 409, every other case 400.
    void invalidStudentsAreRefused_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("status");
        QTest::newRow("blank first name") << "firstName" << QJsonValue(QStringLiteral("  ")) << 400;
        QTest::newRow("missing term") << "termId" << QJsonValue() << 400;
        QTest::newRow("unknown grade") << "gradeLevelId" << QJsonValue(QStringLiteral("99999")) << 400;
        // 12345678950 was accepted when creating a student; changing only the last digit to 1
        // makes it refused.
        QTest::newRow("TCKN check digit") << "tckn" << QJsonValue(QStringLiteral("12345678951")) << 400;
        // Same digits as the accepted number except a leading 0, which is refused on its own.
        QTest::newRow("TCKN leading zero") << "tckn" << QJsonValue(QStringLiteral("02345678950")) << 400;
        // Differs from the accepted 5321112233 only in its first digit.
        QTest::newRow("phone not mobile") << "phone" << QJsonValue(QStringLiteral("4321112233")) << 400;
        // Nine digits, one short of the ten-digit form that was accepted.
        QTest::newRow("phone too short") << "parentPhone" << QJsonValue(QStringLiteral("532111223")) << 400;
        QTest::newRow("name not text") << "lastName" << QJsonValue(12) << 400;
        QTest::newRow("section of another grade") << "sectionId" << QJsonValue(QStringLiteral("section9")) << 400;
        // The first POST with this number must succeed (see the test function), so the second one
        // collides with 409.
        QTest::newRow("duplicate TCKN") << "tckn" << QJsonValue(QStringLiteral("10000000146")) << 409;
    }
    void invalidStudentsAreRefused()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QFETCH(int, status);
        // When the row's value is the text section9, it is replaced by the id of a grade-9 section
        // of the current term, while the body keeps grade 8, so the section and grade disagree.
        if (value == QJsonValue(QStringLiteral("section9")))
            value = m_server.firstId(QStringLiteral("SELECT id FROM sections WHERE term_id = ? AND grade_level_id = ?"),
                                     {m_term, m_grade9});
        // For the 409 row, a first student with the same TCKN is created and must get 201; the
        // failing POST that follows then meets an existing record.
        if (status == 409)
            QCOMPARE(call("POST", QStringLiteral("/students"), studentBody(QStringLiteral("İlk"), QStringLiteral("Kayıt"), value)).status,
                     201);
        QJsonObject body = studentBody(QStringLiteral("Deneme"), QStringLiteral("Öğrenci"));
        body[member] = value;
        const Reply r = call("POST", QStringLiteral("/students"), body);
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
    }

    void malformedJsonIs400()
    {
        // The body is sent as raw bytes cut off after the first key, so it is not valid JSON and
        // must be refused with 400, not 500.
        const Reply r = m_server.call("POST", QStringLiteral("/students"), m_owner, QStringLiteral("1"),
                                      QByteArray("{\"firstName\": "));
        QCOMPARE(r.status, 400);
        QVERIFY(!r.message().isEmpty());
    }

    void unknownIdsAre404_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("patch student") << "PATCH" << "/students/987654";
        QTest::newRow("delete student") << "DELETE" << "/students/987654";
        QTest::newRow("student id not a number") << "DELETE" << "/students/abc";
        QTest::newRow("patch section") << "PATCH" << "/sections/987654";
        QTest::newRow("delete section") << "DELETE" << "/sections/987654";
        QTest::newRow("patch member") << "PATCH" << "/institution/members/987654";
        QTest::newRow("delete member") << "DELETE" << "/institution/members/987654";
    }
    void unknownIdsAre404()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        // Every row sends a valid role body, so a PATCH on a member can fail only because of the
        // unknown id. "abc" as a student id is also expected to answer 404, not 400.
        const Reply r = call(method.toStdString(), path, QJsonObject{{QStringLiteral("role"), QStringLiteral("ADMIN")}});
        QCOMPARE(r.status, 404);
        QVERIFY(!r.message().isEmpty());
    }

    void searchFoldsTurkishCase_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<bool>("found");
        QTest::newRow("upper dotless") << QStringLiteral("IŞIKLAR") << true;
        QTest::newRow("lower") << QStringLiteral("ışıklar") << true;
        QTest::newRow("dotted capital") << QStringLiteral("İLKNUR") << true;
        QTest::newRow("dotted capital, lower rest") << QStringLiteral("İlknur") << true;
        QTest::newRow("ascii I is not i") << QStringLiteral("ILKNUR") << false;
        QTest::newRow("TCKN part") << QStringLiteral("87654321") << true;
        QTest::newRow("student number") << QStringLiteral("424242") << true;
    }
    void searchFoldsTurkishCase()
    {
        // The slot runs once per data row; the static flag creates the target student only on the
        // first row and keeps it for the rest of the process.
        static bool created = false;
        if (!created) {
            // The TCKN comes from tcknFromPrefix with 987654321, and the row "TCKN part" expects
            // the query 87654321, taken from that prefix, to find the student.
            QJsonObject body = studentBody(QStringLiteral("İlknur"), QStringLiteral("Işıklar"),
                                           tarvo::server::tcknFromPrefix(QStringLiteral("987654321")));
            body[QStringLiteral("studentNo")] = QStringLiteral("424242");
            QCOMPARE(call("POST", QStringLiteral("/students"), body).status, 201);
            created = true;
        }
        QFETCH(QString, q);
        QFETCH(bool, found);
        const Reply r = call("GET", QStringLiteral("/students?") + listQuery(q, {}, {}));
        QCOMPARE(r.status, 200);
        const QJsonArray items = r.object().value(QStringLiteral("items")).toArray();
        // Found means exactly one item, with surname Işıklar; any extra match also counts as not
        // found.
        QCOMPARE(items.size() == 1 && items.at(0).toObject().value(QStringLiteral("lastName")).toString() == QStringLiteral("Işıklar"),
                 found);
    }

    void pagingAndFilters()
    {
        // Asks for page 2 with a page size of 7, filtered by grade 8 and the current term; the
        // total is checked against a COUNT run straight on the store.
        const Reply all = call("GET", QStringLiteral("/students?pageSize=7&page=2&") + listQuery({}, m_grade8, m_term));
        QCOMPARE(all.status, 200);
        const QJsonObject page = all.object();
        const int total = page.value(QStringLiteral("total")).toInt();
        QSqlQuery q = m_server.store().exec(
            QStringLiteral("SELECT COUNT(*) FROM students WHERE institution_id = 1 AND grade_level_id = ? AND term_id = ?"),
            {m_grade8, m_term});
        QCOMPARE(total, tarvo::server::scalar(q).toInt());
        QCOMPARE(page.value(QStringLiteral("page")).toInt(), 2);
        QCOMPARE(page.value(QStringLiteral("pageSize")).toInt(), 7);
        const QJsonArray items = page.value(QStringLiteral("items")).toArray();
        // Page 2 holds what is left after the first 7, between 0 and 7 items. For example, a total
        // of 10 gives 3 items, 20 gives 7 and 5 gives 0.
        QCOMPARE(items.size(), qBound(0, total - 7, 7));
        for (const QJsonValue &v : items)
            QCOMPARE(v.toObject().value(QStringLiteral("gradeLevelId")).toString(), m_grade8);
        // A page that is not a number is refused with 400; the old term holds no students.
        QCOMPARE(call("GET", QStringLiteral("/students?page=abc")).status, 400);
        QCOMPARE(call("GET", QStringLiteral("/students?termId=") + m_oldTerm).object().value(QStringLiteral("total")).toInt(), 0);
    }

    void sectionsLifecycle()
    {
        // The name " 8-Ç " is expected back trimmed, with studentCount 0; a second POST with the
        // trimmed name, same term and grade answers 409.
        const Reply created = call("POST", QStringLiteral("/sections"),
                                   {{QStringLiteral("name"), QStringLiteral(" 8-Ç ")},
                                    {QStringLiteral("termId"), m_term},
                                    {QStringLiteral("gradeLevelId"), m_grade8}});
        QCOMPARE(created.status, 201);
        const QString id = created.object().value(QStringLiteral("id")).toString();
        QCOMPARE(created.object().value(QStringLiteral("name")).toString(), QStringLiteral("8-Ç"));
        QCOMPARE(created.object().value(QStringLiteral("studentCount")).toInt(), 0);
        QCOMPARE(call("POST", QStringLiteral("/sections"),
                      {{QStringLiteral("name"), QStringLiteral("8-Ç")}, {QStringLiteral("termId"), m_term},
                       {QStringLiteral("gradeLevelId"), m_grade8}})
                     .status,
                 409);

        QJsonObject body = studentBody(QStringLiteral("Şube"), QStringLiteral("Öğrencisi"));
        body[QStringLiteral("sectionId")] = id;
        // Puts one student into the new section, so the section list must report studentCount 1
        // for it.
        const QString student = call("POST", QStringLiteral("/students"), body).object().value(QStringLiteral("id")).toString();

        const Reply listed = call("GET", QStringLiteral("/sections?termId=") + m_term);
        bool seen = false;
        for (const QJsonValue &v : listed.array()) {
            const QJsonObject s = v.toObject();
            if (s.value(QStringLiteral("id")).toString() == id) {
                seen = true;
                QCOMPARE(s.value(QStringLiteral("studentCount")).toInt(), 1);
                QCOMPARE(s.value(QStringLiteral("termName")).toString(), QStringLiteral("2025-2026"));
                QCOMPARE(s.value(QStringLiteral("gradeName")).toString(), QStringLiteral("8. Sınıf"));
            }
        }
        QVERIFY(seen);
        // Sections are filtered by term, and the old term has none.
        QCOMPARE(call("GET", QStringLiteral("/sections?termId=") + m_oldTerm).array().size(), 0);

        // Regrouping moves the section's students with it.
        const Reply renamed = call("PATCH", QStringLiteral("/sections/") + id,
                                   {{QStringLiteral("name"), QStringLiteral("9-Ç")}, {QStringLiteral("gradeLevelId"), m_grade9}});
        QCOMPARE(renamed.status, 200);
        QCOMPARE(renamed.object().value(QStringLiteral("gradeLevelId")).toString(), m_grade9);
        // Read from the store rather than the reply: the student's own grade must have followed
        // the section to grade 9.
        QCOMPARE(m_server.firstId(QStringLiteral("SELECT grade_level_id FROM students WHERE id = ?"), {student}), m_grade9);

        // Deleting the section keeps its student, without a section.
        QCOMPARE(call("DELETE", QStringLiteral("/sections/") + id).status, 204);
        // The lower-case full name finds the moved student. A total of 1 requires that no other
        // slot creates a student with that name.
        const Reply after = call("GET", QStringLiteral("/students?q=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("şube öğrencisi"))));
        QCOMPARE(after.object().value(QStringLiteral("total")).toInt(), 1);
        QVERIFY(after.object().value(QStringLiteral("items")).toArray().at(0).toObject().value(QStringLiteral("sectionId")).isNull());
    }

    void gradesCountStudents()
    {
        const Reply before = call("GET", QStringLiteral("/grades"));
        // Institution 1 is expected to have eight grade levels.
        QCOMPARE(before.array().size(), 8);
        // Returns the studentCount of the grade with this id, or -1 when the list does not contain
        // it.
        auto countOf = [](const Reply &r, const QString &id) {
            for (const QJsonValue &v : r.array()) {
                if (v.toObject().value(QStringLiteral("id")).toString() == id)
                    return v.toObject().value(QStringLiteral("studentCount")).toInt();
            }
            return -1;
        };
        const int n = countOf(before, m_grade8);
        const QString id = call("POST", QStringLiteral("/students"), studentBody(QStringLiteral("Sayım"), QStringLiteral("Bir")))
                               .object().value(QStringLiteral("id")).toString();
        // Creating a grade-8 student raises the count by one and deleting it restores the count. A
        // second DELETE of the same id gets 404.
        QCOMPARE(countOf(call("GET", QStringLiteral("/grades")), m_grade8), n + 1);
        QCOMPARE(call("DELETE", QStringLiteral("/students/") + id).status, 204);
        QCOMPARE(countOf(call("GET", QStringLiteral("/grades")), m_grade8), n);
        QCOMPARE(call("DELETE", QStringLiteral("/students/") + id).status, 404);
    }

    void referenceLists()
    {
        // Two terms, exactly one of them current. The exam-type codes must come in this order, and
        // there are at least three publishers.
        const QJsonArray terms = call("GET", QStringLiteral("/terms")).array();
        QCOMPARE(terms.size(), 2);
        int current = 0;
        for (const QJsonValue &t : terms)
            current += t.toObject().value(QStringLiteral("isCurrent")).toBool() ? 1 : 0;
        QCOMPARE(current, 1);
        const QJsonArray types = call("GET", QStringLiteral("/exam-types")).array();
        QStringList codes;
        for (const QJsonValue &t : types)
            codes << t.toObject().value(QStringLiteral("code")).toString();
        QCOMPARE(codes, (QStringList{QStringLiteral("LGS"), QStringLiteral("TYT"), QStringLiteral("AYT")}));
        QVERIFY(call("GET", QStringLiteral("/publishers")).array().size() >= 3);
    }

    void exportHoldsExactlyTheFilteredStudents()
    {
        // The filters are name "a" and grade 9, with no term, so matches from any term count; the
        // list and the export use the same query string.
        const QString query = listQuery(QStringLiteral("a"), m_grade9, {});
        const Reply list = call("GET", QStringLiteral("/students?pageSize=200&") + query);
        const Reply file = call("GET", QStringLiteral("/students/export.xlsx?") + query);
        QCOMPARE(file.status, 200);
        QVERIFY(file.header("Content-Disposition").contains(QStringLiteral("filename")));
        const auto rows = tarvo::server::readFirstSheet(QByteArray::fromStdString(file.body), 10000);
        QVERIFY(rows.has_value());
        QVERIFY(!rows->isEmpty());
        QCOMPARE(rows->at(0).cells.value(0), QStringLiteral("Ad"));
        QStringList exported;
        // Columns 0, 1 and 2 are joined as "first last/tckn" to match the list's fullName and
        // tckn. This depends on the export's column order and on both keeping the same row order.
        for (int k = 1; k < rows->size(); ++k)
            exported << rows->at(k).cells.value(0) + QLatin1Char(' ') + rows->at(k).cells.value(1) + QLatin1Char('/')
                            + rows->at(k).cells.value(2);
        QStringList listed;
        for (const QJsonValue &v : list.object().value(QStringLiteral("items")).toArray()) {
            const QJsonObject s = v.toObject();
            listed << s.value(QStringLiteral("fullName")).toString() + QLatin1Char('/') + s.value(QStringLiteral("tckn")).toString();
        }
        // The total must equal the number of listed items, so the page of 200 held every match and
        // the comparison covers the whole set.
        QCOMPARE(list.object().value(QStringLiteral("total")).toInt(), listed.size());
        QVERIFY(listed.size() > 0);
        QCOMPARE(exported, listed);
    }

    void importCreatesGoodRowsAndListsBadOnes()
    {
        // Reads a section's name, not its id, because the workbook refers to sections by name in
        // the Şube column.
        const QString section = m_server.firstId(
            QStringLiteral("SELECT name FROM sections WHERE term_id = ? AND grade_level_id = ?"), {m_term, m_grade8});
        const QString tckn = tarvo::server::tcknFromPrefix(QStringLiteral("456789123"));
        const QByteArray book = tarvo::server::writeWorkbook(
            {{QStringLiteral("Öğrenciler"),
              {QStringLiteral("Ad"), QStringLiteral("Soyad"), QStringLiteral("T.C. Kimlik No"), QStringLiteral("Sınıf"),
               QStringLiteral("Şube"), QStringLiteral("Veli Telefonu")},
              {
                  {QStringLiteral("Aktarım"), QStringLiteral("Bir"), tckn, QStringLiteral("8. Sınıf"), section,
                   QStringLiteral("0532 111 22 33")},                                                            // row 2: good
                  {QStringLiteral("Aktarım"), QStringLiteral("İki"), {}, QStringLiteral("9"), {}, {}},           // row 3: good
                  {{}, QStringLiteral("Adsız"), {}, QStringLiteral("8"), {}, {}},                                // row 4: no name
                  {QStringLiteral("Aktarım"), QStringLiteral("Üç"), {}, QStringLiteral("4. Sınıf"), {}, {}},     // row 5: grade
                  {QStringLiteral("Aktarım"), QStringLiteral("Dört"), QStringLiteral("12345678901"), QStringLiteral("8"), {}, {}}, // TCKN
                  {QStringLiteral("Aktarım"), QStringLiteral("Beş"), tckn, QStringLiteral("8"), {}, {}},          // row 7: duplicate
                  {{}, {}, {}, {}, {}, {}},                                                                      // empty: skipped
                  {QStringLiteral("Aktarım"), QStringLiteral("Altı"), {}, QStringLiteral("8"), QStringLiteral("8-Z"), {}}, // section
              },
              {}}});
        // Sheet rows count from 1 with the header as row 1. The errors expected are rows 4 (no
        // first name), 5 (grade 4), 6 (invalid TCKN), 7 (TCKN already used by row 2 of the same
        // file) and 9 (unknown section 8-Z). Row 8 is empty and skipped without an error.
        const Reply r = m_server.upload(QStringLiteral("/students/import?termId=") + m_term, m_owner, QStringLiteral("1"), book);
        QCOMPARE(r.status, 200);
        // Only rows 2 and 3 are created; grades written as "8. Sınıf", "9" and "8" are all
        // accepted.
        QCOMPARE(r.object().value(QStringLiteral("created")).toInt(), 2);
        const QJsonArray errors = r.object().value(QStringLiteral("errors")).toArray();
        QList<int> rows;
        for (const QJsonValue &e : errors) {
            rows << e.toObject().value(QStringLiteral("row")).toInt();
            QVERIFY(!e.toObject().value(QStringLiteral("message")).toString().isEmpty());
        }
        QCOMPARE(rows, (QList<int>{4, 5, 6, 7, 9}));

        const Reply imported = call("GET", QStringLiteral("/students?q=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("aktarım"))));
        QCOMPARE(imported.object().value(QStringLiteral("total")).toInt(), 2);
        const QJsonObject first = imported.object().value(QStringLiteral("items")).toArray().at(0).toObject();
        // The parent phone "0532 111 22 33" is expected back as 5321112233, without the leading 0
        // and the spaces.
        QCOMPARE(first.value(QStringLiteral("parentPhone")).toString(), QStringLiteral("5321112233"));
        QCOMPARE(first.value(QStringLiteral("sectionName")).toString(), section);
        QCOMPARE(first.value(QStringLiteral("termId")).toString(), m_term);
    }

    void templateCanBeReadBack()
    {
        // The template must read back as a single header row that contains the grade column.
        const Reply r = call("GET", QStringLiteral("/students/import-template.xlsx"));
        QCOMPARE(r.status, 200);
        const auto rows = tarvo::server::readFirstSheet(QByteArray::fromStdString(r.body), 10);
        QVERIFY(rows.has_value());
        QCOMPARE(rows->size(), 1);
        QVERIFY(rows->at(0).cells.contains(QStringLiteral("Sınıf")));
    }

    void badUploadsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        // Text that is not a workbook and an archive without a sheet give 400. Two mebibytes (2 *
        // 1024 * 1024 bytes) give 413, a size refusal rather than a parse error.
        QTest::newRow("not a workbook") << QByteArray("merhaba, bu bir Excel dosyası değil") << 400;
        QTest::newRow("zip without sheet") << QByteArray("PK\x05\x06" + QByteArray(18, '\0')) << 400;
        QTest::newRow("oversized") << QByteArray(2 * 1024 * 1024, 'x') << 413;
    }
    void badUploadsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const Reply r = m_server.upload(QStringLiteral("/students/import?termId=") + m_term, m_owner, QStringLiteral("1"), bytes);
        QCOMPARE(r.status, status);
        QVERIFY(!r.message().isEmpty());
    }

    // The invited e-mail has capitals and is stored lower-cased. The reply holds a temporary
    // password of at least six characters, which signs in and does not appear in the stored hash.
    void membersInviteAndRules()
    {
        const Reply invited = call("POST", QStringLiteral("/institution/members"),
                                   {{QStringLiteral("email"), QStringLiteral("Yeni.Ogretmen@okul.test")},
                                    {QStringLiteral("firstName"), QStringLiteral("Yeni")},
                                    {QStringLiteral("lastName"), QStringLiteral("Öğretmen")},
                                    {QStringLiteral("role"), QStringLiteral("TEACHER")}});
        QCOMPARE(invited.status, 201);
        const QString temp = invited.object().value(QStringLiteral("tempPassword")).toString();
        QVERIFY(temp.size() >= 6);
        QCOMPARE(invited.object().value(QStringLiteral("email")).toString(), QStringLiteral("yeni.ogretmen@okul.test"));
        QVERIFY(!m_server.loginPair(QStringLiteral("yeni.ogretmen@okul.test"), temp).value(QStringLiteral("accessToken")).toString().isEmpty());
        // firstId reads any single text column; here it returns the password hash.
        QVERIFY(!m_server.firstId(QStringLiteral("SELECT password_hash FROM users WHERE email = 'yeni.ogretmen@okul.test'")).contains(temp));

        // An existing account is only added: no password in the answer.
        const Reply added = m_server.call("POST", QStringLiteral("/institution/members"), m_owner, QStringLiteral("2"),
                                          QJsonObject{{QStringLiteral("email"), QStringLiteral("yeni.ogretmen@okul.test")},
                                                      {QStringLiteral("role"), QStringLiteral("TEACHER")}});
        QCOMPARE(added.status, 201);
        QVERIFY(!added.object().contains(QStringLiteral("tempPassword")));
        QCOMPARE(call("POST", QStringLiteral("/institution/members"),
                      {{QStringLiteral("email"), QStringLiteral("yeni.ogretmen@okul.test")}, {QStringLiteral("role"), QStringLiteral("TEACHER")}})
                     .status,
                 409);

        const QString admin = m_server.token(adminEmail);
        const QJsonArray members = call("GET", QStringLiteral("/institution/members")).array();
        QString ownerMember, adminMember;
        for (const QJsonValue &v : members) {
            const QJsonObject m = v.toObject();
            if (m.value(QStringLiteral("email")).toString() == ownerEmail)
                ownerMember = m.value(QStringLiteral("id")).toString();
            if (m.value(QStringLiteral("email")).toString() == adminEmail) {
                adminMember = m.value(QStringLiteral("id")).toString();
                QVERIFY(m.value(QStringLiteral("userId")).isString());
                QVERIFY(!m.value(QStringLiteral("fullName")).toString().isEmpty());
                QVERIFY(!m.value(QStringLiteral("createdAt")).toString().isEmpty());
            }
        }
        QVERIFY(!ownerMember.isEmpty() && !adminMember.isEmpty());
        // Sends requests as the admin in institution 1. The admin may not invite an OWNER or
        // remove the owner (403) and may not remove itself (400). The owner may not remove itself
        // either, and an unknown role is refused with 400.
        auto asAdmin = [&](const std::string &method, const QString &path, const QJsonObject &body) {
            return m_server.call(method, path, admin, QStringLiteral("1"), body);
        };
        QCOMPARE(asAdmin("POST", QStringLiteral("/institution/members"),
                         {{QStringLiteral("email"), QStringLiteral("ikinci.sahip@okul.test")}, {QStringLiteral("firstName"), QStringLiteral("A")},
                          {QStringLiteral("lastName"), QStringLiteral("B")}, {QStringLiteral("role"), QStringLiteral("OWNER")}})
                     .status,
                 403);
        QCOMPARE(asAdmin("DELETE", QStringLiteral("/institution/members/") + ownerMember, {}).status, 403);
        QCOMPARE(asAdmin("DELETE", QStringLiteral("/institution/members/") + adminMember, {}).status, 400);
        QCOMPARE(call("DELETE", QStringLiteral("/institution/members/") + ownerMember).status, 400);
        QCOMPARE(call("PATCH", QStringLiteral("/institution/members/") + adminMember, {{QStringLiteral("role"), QStringLiteral("CHIEF")}}).status,
                 400);
    }

    // The changed setting must show up in /auth/me under the first institution, which is expected
    // to be institution 1. A value that is not a boolean is refused with 400.
    void institutionSettingFollowsMe()
    {
        const Reply r = call("PATCH", QStringLiteral("/institution"), {{QStringLiteral("questionSupportEnabled"), false}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value(QStringLiteral("questionSupportEnabled")).toBool(true), false);
        const QJsonArray institutions =
            m_server.call("GET", QStringLiteral("/auth/me"), m_owner).object().value(QStringLiteral("institutions")).toArray();
        QCOMPARE(institutions.at(0).toObject().value(QStringLiteral("questionSupportEnabled")).toBool(true), false);
        QCOMPARE(call("PATCH", QStringLiteral("/institution"), {{QStringLiteral("questionSupportEnabled"), QStringLiteral("evet")}}).status,
                 400);
    }

    // Stops the shared server.
    void cleanupTestCase() { m_server.stop(); }
};

QTEST_GUILESS_MAIN(ServerStudentsTest)
#include "tst_students.moc"
