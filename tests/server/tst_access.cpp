// Who may change what: every changing endpoint against an owner, an admin, a teacher, a manager of
// another institution and a caller without a token; plus reads, suspended institutions and the header.
#include "excel/xlsx.h"
#include "server_fixture.h"

using namespace tarvo::test;

// One ServerFixture serves every slot, and QtTest runs the slots in declaration order.
// initTestCase must therefore fill m_term and m_grade before changingEndpoints and the fresh*
// helpers use them in bodies and direct inserts.
class ServerAccessTest : public QObject
{
    Q_OBJECT

    ServerFixture m_server;
    // Id, as decimal text, of institution 1's current term. It is read once from the store and
    // used both in request bodies and in rows inserted straight into the store.
    QString m_term;
    // Id of institution 1's level-8 grade, found the same way as m_term.
    QString m_grade;

    // Maps the caller column of the data rows to a bearer token. Any other value, such as
    // "anonymous", falls through to an empty string, and the rows for that caller expect 401.
    QString tokenFor(const QString &caller)
    {
        if (caller == QLatin1String("owner"))
            return m_server.token(ownerEmail);
        if (caller == QLatin1String("admin"))
            return m_server.token(adminEmail);
        if (caller == QLatin1String("teacher"))
            return m_server.token(teacherEmail);
        if (caller == QLatin1String("outsider"))
            return m_server.token(outsiderEmail);
        return {};
    }

    // A fresh target per row, made directly in the store, so earlier rows cannot remove it.
    QString freshSection(const QString &tag)
    {
        // Inserts into institution 1 through the store rather than the endpoint under test, and
        // returns lastInsertId as decimal text. The tag gives each row its own name, "M-" followed
        // by the tag.
        return QString::number(m_server.store()
                                   .exec(QStringLiteral("INSERT INTO sections(institution_id, term_id, grade_level_id, name) "
                                                        "VALUES (1, ?, ?, ?)"),
                                         {m_term, m_grade, QString(QStringLiteral("M-") + tag)})
                                   .lastInsertId()
                                   .toLongLong());
    }
    // Same pattern for a student of institution 1 in the current term and grade 8. The search key
    // is "hedef " plus the tag, so a search for the tag can find the row.
    QString freshStudent(const QString &tag)
    {
        return QString::number(
            m_server.store()
                .exec(QStringLiteral("INSERT INTO students(institution_id, term_id, grade_level_id, first_name, last_name, "
                                     "search_key, sort_key, created_at, updated_at) VALUES (1, ?, ?, 'Hedef', ?, ?, 'x', "
                                     "'2025-01-01', '2025-01-01')"),
                      {m_term, m_grade, tag, QString(QStringLiteral("hedef ") + tag)})
                .lastInsertId()
                .toLongLong());
    }
    // Creates a user whose e-mail is the tag plus "@uye.test", then a TEACHER membership of that
    // user in institution 1. It returns the membership id, which replaces :id in the member paths.
    QString freshMember(const QString &tag)
    {
        auto &store = m_server.store();
        // The user's lastInsertId becomes the user_id of the membership inserted next, so the two
        // inserts must stay in this order.
        const qint64 user = store.exec(QStringLiteral("INSERT INTO users(email, password_hash, created_at) VALUES (?, 'x', "
                                                      "'2025-01-01')"),
                                       {QString(tag + QStringLiteral("@uye.test"))})
                                .lastInsertId()
                                .toLongLong();
        return QString::number(store.exec(QStringLiteral("INSERT INTO memberships(user_id, institution_id, role, created_at) "
                                                         "VALUES (?, 1, 'TEACHER', '2025-01-01')"),
                                          {user})
                                   .lastInsertId()
                                   .toLongLong());
    }

private Q_SLOTS:
    // In QtTest, a failed QVERIFY in initTestCase skips every test function of the class, so a
    // server that does not start shows up as one failure here.
    void initTestCase()
    {
        prepareTestEnvironment();
        QVERIFY(m_server.start());
        m_term = m_server.firstId(QStringLiteral("SELECT id FROM terms WHERE institution_id = 1 AND is_current = 1"));
        m_grade = m_server.firstId(QStringLiteral("SELECT id FROM grade_levels WHERE institution_id = 1 AND level = 8"));
        // An empty id means the seed lacks a current term or a level-8 grade; every body and
        // insert below depends on both.
        QVERIFY(!m_term.isEmpty() && !m_grade.isEmpty());
    }

    // Expands each table row into five data rows. Owner and admin take their statuses from the
    // table, teacher and outsider always expect 403, and the caller without a token always expects
    // 401. For example, 11 endpoints give 55 rows.
    void changingEndpoints_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<int>("status");
        struct Row
        {
            const char *endpoint;
            int owner, admin; // teacher and outsider: 403, no token: 401
        };
        const Row rows[] = {
            {"PATCH /institution", 200, 200},
            {"POST /institution/members", 201, 201},
            {"PATCH /institution/members/:id", 200, 403}, // only an owner changes roles
            {"DELETE /institution/members/:id", 204, 204},
            {"POST /sections", 201, 201},
            {"PATCH /sections/:id", 200, 200},
            {"DELETE /sections/:id", 204, 204},
            {"POST /students", 201, 201},
            {"PATCH /students/:id", 200, 200},
            {"DELETE /students/:id", 204, 204},
            {"POST /students/import", 200, 200},
        };
        // Tags such as "POST /sections owner" differ for every row, and changingEndpoints hashes
        // the tag to name the records it creates.
        for (const Row &row : rows) {
            const QString e = QString::fromLatin1(row.endpoint);
            QTest::addRow("%s owner", row.endpoint) << e << "owner" << row.owner;
            QTest::addRow("%s admin", row.endpoint) << e << "admin" << row.admin;
            QTest::addRow("%s teacher", row.endpoint) << e << "teacher" << 403;
            QTest::addRow("%s other institution", row.endpoint) << e << "outsider" << 403;
            QTest::addRow("%s no token", row.endpoint) << e << "anonymous" << 401;
        }
    }
    // Splits "METHOD path", chooses a body by path and replaces :id with a record inserted just
    // for this row. Each row then has its own target, even after an earlier row's DELETE answered
    // 204.
    void changingEndpoints()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, caller);
        QFETCH(int, status);
        // qHash of the data tag yields a per-row numeric text that goes into invited e-mails,
        // names and surnames, so rows do not reuse each other's values.
        const QString tag = QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
        const QString token = tokenFor(caller);
        // For "PATCH /sections/:id", section(' ', 0, 0) gives "PATCH" and section(' ', 1) gives
        // "/sections/:id", everything after the first space.
        const QString method = endpoint.section(QLatin1Char(' '), 0, 0);
        QString path = endpoint.section(QLatin1Char(' '), 1);
        QJsonObject body;
        // Exact paths are tested before their prefix forms. "/students/import" starts with
        // "/students/" but does not end with ":id", so it matches no branch, keeps an empty body
        // and goes to the upload below.
        if (path == QLatin1String("/institution")) {
            body = {{QStringLiteral("questionSupportEnabled"), false}};
        } else if (path == QLatin1String("/institution/members")) {
            body = {{QStringLiteral("email"), QString(tag + QStringLiteral("@davet.test"))},
                    {QStringLiteral("firstName"), QStringLiteral("Yeni")},
                    {QStringLiteral("lastName"), QStringLiteral("Üye")},
                    {QStringLiteral("role"), QStringLiteral("TEACHER")}};
        } else if (path.startsWith(QLatin1String("/institution/members/"))) {
            // The fresh member is a TEACHER and the body promotes it to ADMIN; the table expects
            // only the owner to get 200 for this.
            path.replace(QLatin1String(":id"), freshMember(tag));
            body = {{QStringLiteral("role"), QStringLiteral("ADMIN")}};
        } else if (path == QLatin1String("/sections")) {
            body = {{QStringLiteral("name"), QString(QStringLiteral("Y-") + tag)},
                    {QStringLiteral("termId"), m_term},
                    {QStringLiteral("gradeLevelId"), m_grade}};
        } else if (path.startsWith(QLatin1String("/sections/"))) {
            path.replace(QLatin1String(":id"), freshSection(tag));
            body = {{QStringLiteral("name"), QString(QStringLiteral("Z-") + tag)}};
        } else if (path == QLatin1String("/students")) {
            body = {{QStringLiteral("firstName"), QStringLiteral("Yeni")}, {QStringLiteral("lastName"), tag},
                    {QStringLiteral("termId"), m_term},                    {QStringLiteral("gradeLevelId"), m_grade},
                    {QStringLiteral("sectionId"), QJsonValue()},           {QStringLiteral("tckn"), QJsonValue()},
                    {QStringLiteral("studentNo"), QJsonValue()},           {QStringLiteral("phone"), QJsonValue()},
                    {QStringLiteral("loginPhone"), QJsonValue()},          {QStringLiteral("parentName"), QJsonValue()},
                    {QStringLiteral("parentPhone"), QJsonValue()}};
        } else if (path.startsWith(QLatin1String("/students/")) && path.endsWith(QLatin1String(":id"))) {
            // Only "/students/:id" reaches this branch, because of the endsWith(":id") test.
            path.replace(QLatin1String(":id"), freshStudent(tag));
            body = {{QStringLiteral("parentName"), QString(QStringLiteral("Veli ") + tag)}};
        }

        Reply r;
        if (path == QLatin1String("/students/import")) {
            // A one-sheet workbook with a header row and a single data row whose surname is the
            // row's tag, so repeated imports do not add the same student twice.
            const QByteArray book = tarvo::server::writeWorkbook(
                {{QStringLiteral("Öğrenciler"),
                  {QStringLiteral("Ad"), QStringLiteral("Soyad"), QStringLiteral("Sınıf")},
                  {{QStringLiteral("Aktarılan"), tag, QStringLiteral("8")}},
                  {}}});
            // The import takes the term from the query string and the institution "1" as a
            // separate argument, like the JSON calls.
            r = m_server.upload(path + QStringLiteral("?termId=") + m_term, token, QStringLiteral("1"), book);
        } else {
            // For the anonymous rows the token is empty; the institution is always "1", so
            // outsider rows send a valid token for an institution they are not a member of.
            r = m_server.call(method.toStdString(), path, token, QStringLiteral("1"), body);
        }
        // On failure the message shows the endpoint, the status received and the raw body, for
        // example "PATCH /institution → 403 {...}".
        QVERIFY2(r.status == status, qPrintable(QStringLiteral("%1 → %2 %3").arg(endpoint).arg(r.status).arg(QString::fromStdString(r.body))));
        // Every refusal, whether 401 or 403, must carry a non-empty message, not just a status.
        if (status >= 400)
            QVERIFY(!r.message().isEmpty());
    }

    // Nine read-only paths, including both workbook downloads; each one becomes a row named after
    // its path.
    void readsAreOpenToEveryMember_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *p : {"/students", "/students/export.xlsx", "/students/import-template.xlsx", "/grades", "/terms",
                              "/sections", "/exam-types", "/publishers", "/institution/members"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    // A teacher of institution 1 reads with 200. The outsider's valid token gets 403 because it is
    // not a member of institution 1, unlike the missing token, which gets 401.
    void readsAreOpenToEveryMember()
    {
        QFETCH(QString, path);
        QCOMPARE(m_server.call("GET", path, tokenFor(QStringLiteral("teacher")), QStringLiteral("1")).status, 200);
        QCOMPARE(m_server.call("GET", path, tokenFor(QStringLiteral("outsider")), QStringLiteral("1")).status, 403);
        QCOMPARE(m_server.call("GET", path, {}, QStringLiteral("1")).status, 401);
    }

    // Four header values, each expected to be refused with 403: empty, an unknown id, text that is
    // not a number, and 3, the row tagged suspended.
    void institutionHeaderIsChecked_data()
    {
        QTest::addColumn<QString>("institution");
        QTest::newRow("missing") << QString();
        QTest::newRow("not a member") << QStringLiteral("999");
        QTest::newRow("not a number") << QStringLiteral("abc");
        QTest::newRow("suspended") << QStringLiteral("3");
    }
    // The owner's token is used so that the refusal can come only from the institution header, not
    // from the caller's role.
    void institutionHeaderIsChecked()
    {
        QFETCH(QString, institution);
        const Reply r = m_server.call("GET", QStringLiteral("/students"), tokenFor(QStringLiteral("owner")), institution);
        QCOMPARE(r.status, 403);
        QVERIFY(!r.message().isEmpty());
    }

    // Creates a student in institution 1 through the store, then addresses it with institution
    // header "2", where the same owner token is accepted.
    void tenantDataStaysApart()
    {
        // The same student id asked through another institution is unknown there.
        const QString student = freshStudent(QStringLiteral("ayri"));
        const QString owner = tokenFor(QStringLiteral("owner"));
        // The answer is 404, not 403, because the caller may act in institution 2 but the id is
        // not found there.
        QCOMPARE(m_server.call("DELETE", QStringLiteral("/students/") + student, owner, QStringLiteral("2")).status, 404);
        const Reply list = m_server.call("GET", QStringLiteral("/students?q=ayri"), owner, QStringLiteral("2"));
        // The student's search key is "hedef ayri", so "ayri" matches it in institution 1 only.
        // The count of 1 requires that no other slot creates a student matching "ayri".
        QCOMPARE(list.object().value(QStringLiteral("total")).toInt(), 0);
        QCOMPARE(m_server.call("GET", QStringLiteral("/students?q=ayri"), owner, QStringLiteral("1"))
                     .object().value(QStringLiteral("total")).toInt(),
                 1);
    }

    // Stops the shared server once all slots have run.
    void cleanupTestCase() { m_server.stop(); }
};

// Runs the tests without a GUI application object; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(ServerAccessTest)
#include "tst_access.moc"
