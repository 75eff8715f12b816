// Sections: a class group of one grade level in one term.
#include "api/api.h"
#include "api/records.h"
#include "http/http_error.h"

#include <QJsonArray>

namespace tarvo::server {

namespace {

// Joins in the term and grade names and counts each section's students with a subquery. The
// trailing space lets callers append WHERE directly.
const QString sectionSelect = QStringLiteral(
    "SELECT s.id, s.name, s.term_id, t.name, s.grade_level_id, g.name, "
    "(SELECT COUNT(*) FROM students st WHERE st.section_id = s.id) "
    "FROM sections s JOIN terms t ON t.id = s.term_id JOIN grade_levels g ON g.id = s.grade_level_id ");

// Reads sectionSelect's columns by position; the count is the last column, index 6.
QJsonObject fromRow(QSqlQuery &q)
{
    return {{QStringLiteral("id"), idText(q.value(0))},
            {QStringLiteral("name"), q.value(1).toString()},
            {QStringLiteral("termId"), idText(q.value(2))},
            {QStringLiteral("termName"), q.value(3).toString()},
            {QStringLiteral("gradeLevelId"), idText(q.value(4))},
            {QStringLiteral("gradeName"), q.value(5).toString()},
            {QStringLiteral("studentCount"), q.value(6).toInt()}};
}

// termId is an optional filter. A non-numeric value binds -1, which matches no term, so the result
// is an empty list rather than an error. Sections are ordered by term start date (newest first),
// then grade level, then name.
void listSections(Context &ctx)
{
    const QString term = ctx.query("termId");
    QString sql = sectionSelect + QStringLiteral("WHERE s.institution_id = ? ");
    QVariantList values{ctx.institutionId};
    if (!term.isEmpty()) {
        bool ok = false;
        const qint64 termId = term.toLongLong(&ok);
        sql += QStringLiteral("AND s.term_id = ? ");
        values << (ok ? termId : -1);
    }
    sql += QStringLiteral("ORDER BY t.starts_on DESC, g.level, s.name");
    QSqlQuery q = ctx.store.execList(sql, values);
    QJsonArray list;
    while (q.next())
        list.append(fromRow(q));
    ctx.json(200, list);
}

// Parses an id member and confirms that a row with that id belongs to the current institution. A
// missing or blank member gives the "missing" message; a non-numeric or foreign id gives the
// "unknown" message; both are 400. The table name is spliced into the SQL, so callers pass only
// fixed names.
qint64 requireOwned(Context &ctx, const QString &table, const TextMember &member, const QString &missing,
                    const QString &unknown)
{
    if (!member.present || member.value.trimmed().isEmpty())
        throw badRequest(missing);
    bool ok = false;
    const qint64 id = member.value.trimmed().toLongLong(&ok);
    if (!ok)
        throw badRequest(unknown);
    QSqlQuery q = ctx.store.exec(QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND institution_id = ?").arg(table),
                                 {id, ctx.institutionId});
    if (!q.next())
        throw badRequest(unknown);
    return id;
}

QString sectionName(const TextMember &m)
{
    const QString name = m.value.trimmed();
    if (name.isEmpty())
        throw badRequest(QStringLiteral("Şube adı gerekli."));
    // The limit is 50 UTF-16 code units, counted after trimming.
    if (name.size() > 50)
        throw badRequest(QStringLiteral("Şube adı en fazla 50 karakter olabilir."));
    return name;
}

// Section names are unique per term across all grades, so "8-A" cannot exist twice in one term
// even under different grades. exceptId leaves the section being renamed out of the check; create
// passes 0.
void ensureUniqueName(Context &ctx, qint64 termId, const QString &name, qint64 exceptId)
{
    QSqlQuery q = ctx.store.exec(QStringLiteral("SELECT 1 FROM sections WHERE term_id = ? AND name = ? AND id <> ?"),
                                 {termId, name, exceptId});
    if (q.next())
        throw conflict(QStringLiteral("Bu dönemde \"%1\" adlı bir şube zaten var.").arg(name));
}

// The name is validated before the write. The term and grade ownership checks, the uniqueness
// check and the insert then all run inside one write call. Returns 201 with the record read back.
void createSection(Context &ctx)
{
    const QJsonObject body = ctx.body();
    const QString name = sectionName(textMember(body, "name"));
    const TextMember term = idMember(body, "termId");
    const TextMember grade = idMember(body, "gradeLevelId");
    const qint64 id = ctx.store.write([&] {
        const qint64 termId = requireOwned(ctx, QStringLiteral("terms"), term, QStringLiteral("Dönem gerekli."),
                                           QStringLiteral("Dönem bulunamadı."));
        const qint64 gradeId = requireOwned(ctx, QStringLiteral("grade_levels"), grade, QStringLiteral("Sınıf gerekli."),
                                            QStringLiteral("Sınıf bulunamadı."));
        ensureUniqueName(ctx, termId, name, 0);
        QSqlQuery q = ctx.store.exec(
            QStringLiteral("INSERT INTO sections(institution_id, term_id, grade_level_id, name) VALUES (?, ?, ?, ?)"),
            {ctx.institutionId, termId, gradeId, name});
        return q.lastInsertId().toLongLong();
    });
    ctx.json(201, sectionRecord(ctx.store, ctx.institutionId, id));
}

// Name and grade can change; the term cannot. Members not sent are left as they are. When the
// grade changes, the section's students move to the new grade as well.
void updateSection(Context &ctx)
{
    const qint64 id = ctx.pathId(1, QStringLiteral("Şube bulunamadı."));
    const QJsonObject body = ctx.body();
    const TextMember nameMember = textMember(body, "name");
    const TextMember grade = idMember(body, "gradeLevelId");
    ctx.store.write([&] {
        QSqlQuery cur = ctx.store.exec(
            QStringLiteral("SELECT term_id, grade_level_id FROM sections WHERE id = ? AND institution_id = ?"),
            {id, ctx.institutionId});
        if (!cur.next())
            throw notFound(QStringLiteral("Şube bulunamadı."));
        const qint64 termId = cur.value(0).toLongLong();
        const qint64 oldGrade = cur.value(1).toLongLong();
        cur.finish();
        // Keeping the section's current name passes, because ensureUniqueName excludes the section
        // itself.
        if (nameMember.present) {
            const QString name = sectionName(nameMember);
            ensureUniqueName(ctx, termId, name, id);
            ctx.store.exec(QStringLiteral("UPDATE sections SET name = ? WHERE id = ?"), {name, id});
        }
        if (grade.present) {
            const qint64 gradeId = requireOwned(ctx, QStringLiteral("grade_levels"), grade,
                                                QStringLiteral("Sınıf gerekli."), QStringLiteral("Sınıf bulunamadı."));
            // If the grade is unchanged, both updates are skipped, so the students' updated_at is
            // not touched.
            if (gradeId != oldGrade) {
                ctx.store.exec(QStringLiteral("UPDATE sections SET grade_level_id = ? WHERE id = ?"), {gradeId, id});
                // A section's students always share its grade level: they move with it.
                ctx.store.exec(QStringLiteral("UPDATE students SET grade_level_id = ?, updated_at = ? WHERE section_id = ?"),
                               {gradeId, Store::now(), id});
            }
        }
    });
    ctx.json(200, sectionRecord(ctx.store, ctx.institutionId, id));
}

// Detaches the students first and only then deletes the section row.
void deleteSection(Context &ctx)
{
    const qint64 id = ctx.pathId(1, QStringLiteral("Şube bulunamadı."));
    ctx.store.write([&] {
        QSqlQuery cur = ctx.store.exec(QStringLiteral("SELECT 1 FROM sections WHERE id = ? AND institution_id = ?"),
                                       {id, ctx.institutionId});
        if (!cur.next())
            throw notFound(QStringLiteral("Şube bulunamadı."));
        cur.finish();
        // The students stay, without a section.
        ctx.store.exec(QStringLiteral("UPDATE students SET section_id = NULL, updated_at = ? WHERE section_id = ?"),
                       {Store::now(), id});
        ctx.store.exec(QStringLiteral("DELETE FROM sections WHERE id = ?"), {id});
    });
    ctx.noContent();
}

} // namespace

// Filtering on the institution too means another institution's section gives 404.
QJsonObject sectionRecord(Store &store, qint64 institutionId, qint64 sectionId)
{
    QSqlQuery q = store.exec(sectionSelect + QStringLiteral("WHERE s.id = ? AND s.institution_id = ?"),
                             {sectionId, institutionId});
    if (!q.next())
        throw notFound(QStringLiteral("Şube bulunamadı."));
    return fromRow(q);
}

// Any member may list sections; creating, editing and deleting need Manager access.
void registerSectionRoutes(Routes &routes)
{
    routes.get("/sections", Access::Member, listSections);
    routes.post("/sections", Access::Manager, createSection);
    routes.patch(R"(/sections/([^/]+))", Access::Manager, updateSection);
    routes.del(R"(/sections/([^/]+))", Access::Manager, deleteSection);
}

} // namespace tarvo::server
