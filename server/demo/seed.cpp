/*
 * Fills a database with demo data. seedDemo does this in one write block: three institutions,
 * three users sharing one password hash, their memberships, terms, grade levels, sections, exam
 * types and publishers. It then calls addGeneratedStudents for the two active institutions.
 * addGeneratedStudents first reads the institution's current term, grade levels, sections and
 * existing student count. It then inserts random students in its own write block, driven by a
 * seeded generator. isEmptyDatabase is the check for whether seeding applies: it looks only at the
 * users table.
 */
#include "demo/seed.h"

#include "domain/security.h"
#include "domain/text.h"

#include <random>

namespace tarvo::server {

namespace {

const char *const firstNames[] = {"Ahmet", "Mehmet", "Ayşe", "Fatma", "Zeynep", "Elif", "Mustafa", "Emre", "Işıl",
                                  "İrem", "Ömer", "Çağla", "Şule", "Gökhan", "Ilgaz", "Iğdır", "Büşra", "Can",
                                  "Deniz", "Ece", "Furkan", "Gül", "Hakan", "İsmail", "Kübra", "Levent", "Merve",
                                  "Nazlı", "Oğuz", "Pınar", "Rıza", "Selin", "Tuğba", "Umut", "Yağmur", "Zehra"};
const char *const lastNames[] = {"Yılmaz", "Kaya",  "Demir",   "Şahin",  "Çelik", "Yıldız", "Yıldırım", "Öztürk",
                                 "Aydın",  "Özdemir", "Arslan", "Doğan", "Kılıç", "Aslan",  "Çetin",    "Kara",
                                 "Koç",    "Kurt",  "Özkan",   "Şimşek", "Işık",  "İnce",   "Güneş",    "Uçar"};

// Returns the new row's id as an integer; callers that seed with INSERT OR IGNORE discard it.
qint64 insert(Store &store, const QString &sql, std::initializer_list<QVariant> values)
{
    return store.exec(sql, values).lastInsertId().toLongLong();
}

} // namespace

// True only when users has no rows; the other tables are not inspected.
bool isEmptyDatabase(Store &store)
{
    QSqlQuery q = store.exec(QStringLiteral("SELECT COUNT(*) FROM users"));
    return scalar(q).toLongLong() == 0;
}

void addGeneratedStudents(Store &store, qint64 institutionId, int count, quint32 seed)
{
    // A fixed seed makes the picks repeat, so the same seed and database state yield the same
    // students.
    std::mt19937 rng(seed);
    // Gives 0 to n-1; for example, pick(9) yields 0..8, so 1 + pick(9) below is a non-zero leading
    // digit 1..9.
    auto pick = [&](int n) { return int(rng() % quint32(n)); };
    // Current terms sort first, then by id, so the first row is the current term if one exists,
    // otherwise the oldest term.
    QSqlQuery t = store.exec(QStringLiteral("SELECT id FROM terms WHERE institution_id = ? ORDER BY is_current DESC, id"),
                             {institutionId});
    const qint64 termId = scalar(t).toLongLong();
    t.finish();
    QList<qint64> grades;
    QSqlQuery g = store.exec(QStringLiteral("SELECT id FROM grade_levels WHERE institution_id = ? ORDER BY level"),
                             {institutionId});
    while (g.next())
        grades << g.value(0).toLongLong();
    g.finish();
    QHash<qint64, QList<qint64>> sectionsByGrade;
    QSqlQuery s = store.exec(QStringLiteral("SELECT id, grade_level_id FROM sections WHERE term_id = ?"), {termId});
    while (s.next())
        sectionsByGrade[s.value(1).toLongLong()] << s.value(0).toLongLong();
    s.finish();
    // Existing students are counted so that new student numbers continue after them rather than
    // restarting.
    QSqlQuery n = store.exec(QStringLiteral("SELECT COUNT(*) FROM students WHERE institution_id = ?"), {institutionId});
    const qint64 already = scalar(n).toLongLong();
    n.finish();

    store.write([&] {
        const QString now = Store::now();
        for (int k = 0; k < count; ++k) {
            const QString first = QString::fromUtf8(firstNames[pick(std::size(firstNames))]);
            const QString last = QString::fromUtf8(lastNames[pick(std::size(lastNames))]);
            // Builds a nine-digit prefix (one digit 1..9, then eight digits 0..9) that
            // tcknFromPrefix turns into the stored TCKN.
            QString prefix = QString::number(1 + pick(9));
            for (int d = 0; d < 8; ++d)
                prefix += QString::number(pick(10));
            const QString tckn = tcknFromPrefix(prefix);
            // With 40 existing students, k = 0 gives "1040"; a row skipped as a duplicate leaves a
            // gap in the numbering.
            const QString number = QString::number(1000 + already + k);
            auto mobile = [&] {
                // Ten digits starting "5" then 3, 4 or 5, e.g. "54" followed by eight random
                // digits.
                QString m = QStringLiteral("5") + QString::number(3 + pick(3));
                for (int d = 0; d < 8; ++d)
                    m += QString::number(pick(10));
                return m;
            };
            // Relies on the institution having at least one grade level, since the pick range is
            // the grade count.
            const qint64 grade = grades.at(pick(int(grades.size())));
            const QList<qint64> &sections = sectionsByGrade[grade];
            // When the grade has sections, about one student in ten gets a null section; with no
            // sections pick(10) is not called, which shifts the later random sequence.
            const QVariant section = sections.isEmpty() || pick(10) == 0 ? QVariant()
                                                                         : QVariant(sections.at(pick(int(sections.size()))));
            // The parent gets a random first name but shares the student's last name.
            const QString parent = QString::fromUtf8(firstNames[pick(std::size(firstNames))]) + QLatin1Char(' ') + last;
            // Joins the folded full name, TCKN and student number with '|' so one column can be
            // matched against any of them.
            const QString key = foldTurkish(first + QLatin1Char(' ') + last) + QLatin1Char('|') + tckn + QLatin1Char('|')
                                + number;
            // A random TCKN may repeat; the unique index refuses it and the row is simply not added.
            QSqlQuery dup = store.exec(
                QStringLiteral("SELECT 1 FROM students WHERE institution_id = ? AND term_id = ? AND tckn = ?"),
                {institutionId, termId, tckn});
            // Checks per institution and term, so the same TCKN can still appear in another
            // institution's or term's rows.
            if (dup.next())
                continue;
            dup.finish();
            insert(store,
                   QStringLiteral("INSERT INTO students(institution_id, term_id, grade_level_id, section_id, first_name, "
                                  "last_name, tckn, student_no, phone, login_phone, parent_name, parent_phone, "
                                  "search_key, sort_key, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {institutionId, termId, grade, section, first, last, tckn, number,
                    pick(2) ? QVariant(mobile()) : QVariant(), mobile(), parent, mobile(), key,
                    turkishSortKey(first + QLatin1Char(' ') + last), now, now});
        }
    });
}

QList<DemoAccount> seedDemo(Store &store, const QString &password, int studentsPerInstitution)
{
    // Hashed once and reused, so all three demo users sign in with the same password.
    const QString hash = hashPassword(password);
    QList<DemoAccount> accounts;
    QList<qint64> institutions;
    store.write([&] {
        const QString now = Store::now();
        const qint64 ankara = insert(store, QStringLiteral("INSERT INTO institutions(name, is_active, created_at) VALUES (?, 1, ?)"),
                                     {QStringLiteral("Çankaya Işık Koleji"), now});
        const qint64 izmir = insert(store, QStringLiteral("INSERT INTO institutions(name, is_active, created_at) VALUES (?, 1, ?)"),
                                    {QStringLiteral("İzmir Ilgaz Kurs Merkezi"), now});
        const qint64 bursa = insert(store, QStringLiteral("INSERT INTO institutions(name, is_active, created_at) VALUES (?, 0, ?)"),
                                    {QStringLiteral("Bursa Doğa Dershanesi"), now});
        // The suspended third institution is left out here, so no students are generated for it.
        institutions = {ankara, izmir};

        auto user = [&](const char *email, const char *first, const char *last) {
            return insert(store,
                          QStringLiteral("INSERT INTO users(email, password_hash, first_name, last_name, phone, created_at) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"),
                          {QString::fromUtf8(email), hash, QString::fromUtf8(first), QString::fromUtf8(last),
                           QStringLiteral("5321234567"), now});
        };
        auto member = [&](qint64 userId, qint64 institution, const char *role) {
            insert(store,
                   QStringLiteral("INSERT INTO memberships(user_id, institution_id, role, created_at) VALUES (?, ?, ?, ?)"),
                   {userId, institution, QString::fromLatin1(role), now});
        };
        // All three users share the same phone number; the email is what distinguishes them.
        const qint64 owner = user("sahip@demo.tarvo.local", "Selim", "Aksoy");
        const qint64 admin = user("yonetici@demo.tarvo.local", "İpek", "Işıklı");
        const qint64 teacher = user("ogretmen@demo.tarvo.local", "Ilgın", "Çınar");
        // The owner belongs to all three institutions, the admin only to the first, and the
        // teacher to the two active ones.
        member(owner, ankara, "OWNER");
        member(owner, izmir, "OWNER");
        member(owner, bursa, "OWNER");
        member(admin, ankara, "ADMIN");
        member(teacher, ankara, "TEACHER");
        member(teacher, izmir, "TEACHER");
        // Entries follow the order the users were created; the second field is a Turkish
        // description of each account's role.
        accounts << DemoAccount{QStringLiteral("sahip@demo.tarvo.local"),
                                QStringLiteral("kurum sahibi; üç kurumda (biri askıda)")}
                 << DemoAccount{QStringLiteral("yonetici@demo.tarvo.local"), QStringLiteral("yönetici (ADMIN)")}
                 << DemoAccount{QStringLiteral("ogretmen@demo.tarvo.local"), QStringLiteral("öğretmen; iki kurumda")};

        // Each institution gets a past term and a current term (is_current = 1); sections are
        // attached only to the current one.
        for (const qint64 inst : {ankara, izmir, bursa}) {
            insert(store, QStringLiteral("INSERT INTO terms(institution_id, name, is_current, starts_on, ends_on) "
                                         "VALUES (?, '2024-2025', 0, '2024-09-09', '2025-06-20')"),
                   {inst});
            const qint64 current = insert(store, QStringLiteral("INSERT INTO terms(institution_id, name, is_current, "
                                                                "starts_on, ends_on) VALUES (?, '2025-2026', 1, "
                                                                "'2025-09-08', '2026-06-26')"),
                                          {inst});
            // Levels 5 to 12 give eight grade levels, and with sections A and B that makes sixteen
            // sections per institution, named like "9-A".
            for (int level = 5; level <= 12; ++level) {
                const qint64 grade = insert(store, QStringLiteral("INSERT INTO grade_levels(institution_id, name, level) "
                                                                  "VALUES (?, ?, ?)"),
                                            {inst, QStringLiteral("%1. Sınıf").arg(level), level});
                for (const char *letter : {"A", "B"}) {
                    insert(store, QStringLiteral("INSERT INTO sections(institution_id, term_id, grade_level_id, name) "
                                                 "VALUES (?, ?, ?, ?)"),
                           {inst, current, grade, QStringLiteral("%1-%2").arg(level).arg(QLatin1String(letter))});
                }
            }
        }
        // These tables carry no institution id, so OR IGNORE leaves any rows that already match a
        // unique constraint untouched.
        for (const auto &[name, code] : {std::pair{"LGS", "LGS"}, std::pair{"TYT", "TYT"}, std::pair{"AYT", "AYT"}})
            insert(store, QStringLiteral("INSERT OR IGNORE INTO exam_types(name, code) VALUES (?, ?)"),
                   {QString::fromLatin1(name), QString::fromLatin1(code)});
        for (const char *publisher : {"Doruk Yayınları", "Kavram Yayınevi", "Pusula Yayınları", "Mercek Yayıncılık",
                                      "Çınar Eğitim Yayınları"})
            insert(store, QStringLiteral("INSERT OR IGNORE INTO publishers(name) VALUES (?)"),
                   {QString::fromUtf8(publisher)});
    });
    // Runs after the write block has finished, so addGeneratedStudents can read the terms and
    // sections created above. The first institution uses seed 2025 and the second 2026.
    quint32 seed = 2025;
    for (const qint64 inst : institutions)
        addGeneratedStudents(store, inst, studentsPerInstitution, seed++);
    return accounts;
}

} // namespace tarvo::server
