// Reference lists of the selected institution (terms, grade levels, sections) and the
// platform-wide lists (exam types, publishers).
#include "api/api.h"
#include "api/records.h"
#include "http/http_error.h"

#include <QJsonArray>
#include <QSqlRecord>

namespace tarvo::server {

namespace {

// Lists the newest terms first by start date, with id breaking ties. NULL dates become JSON null.
void listTerms(Context &ctx)
{
    QSqlQuery q = ctx.store.exec(QStringLiteral("SELECT id, name, is_current, starts_on, ends_on FROM terms "
                                                "WHERE institution_id = ? ORDER BY starts_on DESC, id DESC"),
                                 {ctx.institutionId});
    QJsonArray list;
    while (q.next()) {
        list.append(QJsonObject{{QStringLiteral("id"), idText(q.value(0))},
                                {QStringLiteral("name"), q.value(1).toString()},
                                {QStringLiteral("isCurrent"), q.value(2).toBool()},
                                {QStringLiteral("startDate"), q.value(3).isNull() ? QJsonValue() : q.value(3).toString()},
                                {QStringLiteral("endDate"), q.value(4).isNull() ? QJsonValue() : q.value(4).toString()}});
    }
    ctx.json(200, list);
}

// Each grade carries its student count from a correlated subquery, so a grade with no students
// reports 0. The institution id is bound twice: once for the subquery and once for the outer
// filter.
void listGrades(Context &ctx)
{
    QSqlQuery q = ctx.store.exec(
        QStringLiteral("SELECT g.id, g.name, g.level, (SELECT COUNT(*) FROM students s WHERE s.institution_id = ? "
                       "AND s.grade_level_id = g.id) FROM grade_levels g WHERE g.institution_id = ? ORDER BY g.level"),
        {ctx.institutionId, ctx.institutionId});
    QJsonArray list;
    while (q.next()) {
        list.append(QJsonObject{{QStringLiteral("id"), idText(q.value(0))},
                                {QStringLiteral("name"), q.value(1).toString()},
                                {QStringLiteral("level"), q.value(2).toInt()},
                                {QStringLiteral("studentCount"), q.value(3).toInt()}});
    }
    ctx.json(200, list);
}

// Shared by the platform-wide lists. Callers pass fixed SQL with no parameters, and the first two
// columns must be id and name. A third column becomes "code" when the query has one and its value
// is not NULL; publishers select only two columns, so they never get a code.
void listOptions(Context &ctx, const QString &sql)
{
    QSqlQuery q = ctx.store.exec(sql);
    QJsonArray list;
    while (q.next()) {
        QJsonObject o{{QStringLiteral("id"), idText(q.value(0))}, {QStringLiteral("name"), q.value(1).toString()}};
        if (q.record().count() > 2 && !q.value(2).isNull())
            o.insert(QStringLiteral("code"), q.value(2).toString());
        list.append(o);
    }
    ctx.json(200, list);
}

} // namespace

// All four lists need only membership. Exam types and publishers are not filtered by institution.
void registerReferenceRoutes(Routes &routes)
{
    routes.get("/terms", Access::Member, listTerms);
    routes.get("/grades", Access::Member, listGrades);
    routes.get("/exam-types", Access::Member, [](Context &ctx) {
        listOptions(ctx, QStringLiteral("SELECT id, name, code FROM exam_types ORDER BY id"));
    });
    routes.get("/publishers", Access::Member, [](Context &ctx) {
        listOptions(ctx, QStringLiteral("SELECT id, name FROM publishers ORDER BY name"));
    });
}

} // namespace tarvo::server
