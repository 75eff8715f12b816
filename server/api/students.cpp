// Students: paged search, create/update/delete, Excel export, template and import.
#include "api/api.h"
#include "api/records.h"
#include "domain/text.h"
#include "excel/xlsx.h"
#include "http/http_error.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>

namespace tarvo::server {

namespace {

// Sections are LEFT JOINed, so a student without a section still appears, with NULL section
// columns. Term and grade are inner joins, so only students whose term and grade rows exist are
// returned. fromRow reads these columns by position.
const QString studentSelect = QStringLiteral(
    "SELECT st.id, st.first_name, st.last_name, st.tckn, st.student_no, st.phone, st.login_phone, st.parent_name, "
    "st.parent_phone, st.term_id, t.name, st.grade_level_id, g.name, st.section_id, sc.name, st.created_at "
    "FROM students st JOIN terms t ON t.id = st.term_id JOIN grade_levels g ON g.id = st.grade_level_id "
    "LEFT JOIN sections sc ON sc.id = st.section_id ");

// Maps SQL NULL to JSON null and anything else to text.
QJsonValue textOrNull(const QVariant &v)
{
    return v.isNull() ? QJsonValue() : QJsonValue(v.toString());
}

// Maps one studentSelect row to the JSON record. fullName joins first and last name with one space
// and is not trimmed. sectionId is null when the student has no section.
QJsonObject fromRow(const QSqlQuery &q)
{
    const QString first = q.value(1).toString();
    const QString last = q.value(2).toString();
    return {{QStringLiteral("id"), idText(q.value(0))},
            {QStringLiteral("firstName"), first},
            {QStringLiteral("lastName"), last},
            {QStringLiteral("fullName"), QString(first + QLatin1Char(' ') + last)},
            {QStringLiteral("tckn"), textOrNull(q.value(3))},
            {QStringLiteral("studentNo"), textOrNull(q.value(4))},
            {QStringLiteral("phone"), textOrNull(q.value(5))},
            {QStringLiteral("loginPhone"), textOrNull(q.value(6))},
            {QStringLiteral("parentName"), textOrNull(q.value(7))},
            {QStringLiteral("parentPhone"), textOrNull(q.value(8))},
            {QStringLiteral("termId"), idText(q.value(9))},
            {QStringLiteral("termName"), q.value(10).toString()},
            {QStringLiteral("gradeLevelId"), idText(q.value(11))},
            {QStringLiteral("gradeName"), q.value(12).toString()},
            {QStringLiteral("sectionId"), q.value(13).isNull() ? QJsonValue() : QJsonValue(idText(q.value(13)))},
            {QStringLiteral("sectionName"), textOrNull(q.value(14))},
            {QStringLiteral("createdAt"), q.value(15).toString()}};
}

// ---- filters shared by the list and the export ----

struct Filter
{
    // A SQL fragment over the students table, with ? placeholders bound from values in the same
    // order.
    QString where;
    QVariantList values;
};

// "12" gives 12 and "abc" gives -1.
qint64 queryId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok ? id : -1; // an unknown id simply matches nothing
}

// Always filters to the current institution and adds term and grade filters only when they are
// given. The search text is folded with foldTurkish and matched as a substring of the stored
// search_key, which searchKey builds with the same folding. Only the export uses this;
// listStudents passes the same query parameters to the student index instead.
Filter filterFrom(Context &ctx)
{
    Filter f{QStringLiteral("institution_id = ?"), {ctx.institutionId}};
    if (const QString term = ctx.query("termId"); !term.isEmpty()) {
        f.where += QStringLiteral(" AND term_id = ?");
        f.values << queryId(term);
    }
    if (const QString grade = ctx.query("gradeLevelId"); !grade.isEmpty()) {
        f.where += QStringLiteral(" AND grade_level_id = ?");
        f.values << queryId(grade);
    }
    if (const QString q = foldTurkish(ctx.query("q")); !q.isEmpty()) {
        f.where += QStringLiteral(" AND instr(search_key, ?) > 0");
        f.values << q;
    }
    return f;
}

// A missing parameter returns the fallback. A non-number or a value below 1 gives 400, and a value
// above max is clamped to max. Example: pageSize=500 gives 200, and pageSize=0 gives 400.
int positiveParam(Context &ctx, const char *name, int fallback, int max, const QString &message)
{
    const QString text = ctx.query(name);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        throw badRequest(message);
    return std::min(value, max);
}

// Filtering and paging are done by ctx.studentIndex, which returns one page of ids plus the total.
// The rows for those ids are then loaded from the database. The offset is (page − 1) × pageSize,
// so page 3 with size 25 starts at offset 50.
void listStudents(Context &ctx)
{
    const int page = positiveParam(ctx, "page", 1, 1000000, QStringLiteral("Geçersiz sayfa numarası."));
    const int pageSize = positiveParam(ctx, "pageSize", 25, 200, QStringLiteral("Geçersiz sayfa boyutu."));
    std::optional<qint64> termId, gradeId;
    if (const QString term = ctx.query("termId"); !term.isEmpty())
        termId = queryId(term);
    if (const QString grade = ctx.query("gradeLevelId"); !grade.isEmpty())
        gradeId = queryId(grade);
    const StudentIndex::Page found = ctx.studentIndex.find(ctx.store, ctx.institutionId, termId, gradeId,
                                                           foldTurkish(ctx.query("q")), qint64(page - 1) * pageSize,
                                                           pageSize);
    QJsonArray items;
    // An empty page skips the query, because an empty IN () list is not valid SQL.
    if (!found.ids.isEmpty()) {
        QVariantList values{ctx.institutionId};
        QStringList marks;
        for (const qint64 id : found.ids) {
            values << id;
            marks << QStringLiteral("?");
        }
        // One placeholder per id. The institution id binds first, then the ids in page order.
        QSqlQuery q = ctx.store.execList(studentSelect + QStringLiteral("WHERE +st.institution_id = ? AND st.id IN (")
                                             + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                         values);
        // "+" keeps SQLite on the primary key instead of scanning the institution's index.
        QHash<qint64, QJsonObject> rows;
        while (q.next())
            rows.insert(q.value(0).toLongLong(), fromRow(q));
        // The IN query does not return rows in page order, so they are put back into the index's
        // order. An id with no matching row is skipped.
        for (const qint64 id : found.ids) {
            if (const auto it = rows.constFind(id); it != rows.cend())
                items.append(*it);
        }
    }
    // total is the index's count across all pages, not the number of items on this page.
    ctx.json(200, QJsonObject{{QStringLiteral("items"), items},
                              {QStringLiteral("total"), found.total},
                              {QStringLiteral("page"), page},
                              {QStringLiteral("pageSize"), pageSize}});
}

// ---- validation shared by the form and the import ----

struct StudentInput
{
    QString firstName;
    QString lastName;
    // Ids stay as text here; check parses them and verifies that they belong to the institution.
    QString termId;
    QString gradeLevelId;
    QString sectionId; // null: no section
    QString tckn, studentNo, phone, loginPhone, parentName, parentPhone; // null: none
};

// Whitespace-only text becomes a null QString, so a blank value and a missing value are treated
// the same.
QString optionalText(const QString &v)
{
    const QString t = v.trimmed();
    return t.isEmpty() ? QString() : t;
}

QVariant nullable(const QString &v)
{
    // Binds SQL NULL for a null string. After check has run, optional fields are either null or
    // non-empty.
    return v.isNull() ? QVariant() : QVariant(v);
}

struct Checked
{
    qint64 termId = 0;
    qint64 gradeId = 0;
    // An invalid QVariant means no section, and it binds as NULL.
    QVariant sectionId;
};

// Same rules as in sections: a blank value gives the "missing" 400, and a non-numeric or foreign
// id gives the "unknown" 400. The table name is spliced into the SQL, so only fixed names are
// passed.
qint64 ownedId(Context &ctx, const char *table, const QString &text, const QString &missing, const QString &unknown)
{
    if (text.trimmed().isEmpty())
        throw badRequest(missing);
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw badRequest(unknown);
    QSqlQuery q = ctx.store.exec(
        QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND institution_id = ?").arg(QLatin1String(table)),
        {id, ctx.institutionId});
    if (!q.next())
        throw badRequest(unknown);
    return id;
}

// Checks one student against every rule; throws HttpError with the Turkish reason.
Checked check(Context &ctx, StudentInput &in, qint64 selfId)
{
    // check also changes in: it trims the names and turns blank optional fields into null, and
    // callers store these normalised values. Checks run in this order: required names, field
    // formats, ownership of term, grade and section, then uniqueness of TCKN and student number
    // within the term. selfId leaves the student being updated out of the duplicate checks;
    // creates pass 0.
    in.firstName = in.firstName.trimmed();
    in.lastName = in.lastName.trimmed();
    if (in.firstName.isEmpty())
        throw badRequest(QStringLiteral("Ad gerekli."));
    if (in.lastName.isEmpty())
        throw badRequest(QStringLiteral("Soyad gerekli."));
    if (in.firstName.size() > 100 || in.lastName.size() > 100)
        throw badRequest(QStringLiteral("Ad ve soyad en fazla 100 karakter olabilir."));
    for (QString *v : {&in.tckn, &in.studentNo, &in.phone, &in.loginPhone, &in.parentName, &in.parentPhone})
        *v = optionalText(*v);
    if (!in.tckn.isNull() && !validTckn(in.tckn))
        throw badRequest(QStringLiteral("Geçersiz TCKN."));
    // Accepts 1 to 12 digits: "0042" passes, while "12-3" and a 13-digit number fail.
    static const QRegularExpression numberRe(QStringLiteral("^\\d{1,12}$"));
    if (!in.studentNo.isNull() && !numberRe.match(in.studentNo).hasMatch())
        throw badRequest(QStringLiteral("Öğrenci numarası en fazla 12 rakamdan oluşmalı."));
    const QString phoneMessage = QStringLiteral("%1 5XXXXXXXXX biçiminde olmalı.");
    if (!in.phone.isNull() && !validMobile(in.phone))
        throw badRequest(phoneMessage.arg(QStringLiteral("Öğrenci telefonu")));
    if (!in.loginPhone.isNull() && !validMobile(in.loginPhone))
        throw badRequest(phoneMessage.arg(QStringLiteral("Giriş telefonu")));
    if (!in.parentPhone.isNull() && !validMobile(in.parentPhone))
        throw badRequest(phoneMessage.arg(QStringLiteral("Veli telefonu")));
    if (!in.parentName.isNull() && in.parentName.size() > 150)
        throw badRequest(QStringLiteral("Veli adı en fazla 150 karakter olabilir."));

    Checked c;
    c.termId = ownedId(ctx, "terms", in.termId, QStringLiteral("Dönem gerekli."), QStringLiteral("Dönem bulunamadı."));
    c.gradeId = ownedId(ctx, "grade_levels", in.gradeLevelId, QStringLiteral("Sınıf gerekli."),
                        QStringLiteral("Sınıf bulunamadı."));
    // A section must exist in the institution and belong to the same term and grade as the
    // student. A non-numeric section id binds -1, which gives "not found".
    if (!in.sectionId.trimmed().isEmpty()) {
        bool ok = false;
        const qint64 sectionId = in.sectionId.trimmed().toLongLong(&ok);
        QSqlQuery s = ctx.store.exec(
            QStringLiteral("SELECT term_id, grade_level_id FROM sections WHERE id = ? AND institution_id = ?"),
            {ok ? sectionId : -1, ctx.institutionId});
        if (!s.next())
            throw badRequest(QStringLiteral("Şube bulunamadı."));
        if (s.value(0).toLongLong() != c.termId || s.value(1).toLongLong() != c.gradeId)
            throw badRequest(QStringLiteral("Şube, seçilen dönem ve sınıfa ait değil."));
        c.sectionId = sectionId;
    }
    // TCKN and student number are unique per term within the institution, so the same TCKN may
    // appear again in another term.
    if (!in.tckn.isNull()) {
        QSqlQuery d = ctx.store.exec(
            QStringLiteral("SELECT 1 FROM students WHERE institution_id = ? AND term_id = ? AND tckn = ? AND id <> ?"),
            {ctx.institutionId, c.termId, in.tckn, selfId});
        if (d.next())
            throw conflict(QStringLiteral("Bu TCKN ile bu dönemde kayıtlı bir öğrenci zaten var."));
    }
    if (!in.studentNo.isNull()) {
        QSqlQuery d = ctx.store.exec(QStringLiteral("SELECT 1 FROM students WHERE institution_id = ? AND term_id = ? "
                                                    "AND student_no = ? AND id <> ?"),
                                     {ctx.institutionId, c.termId, in.studentNo, selfId});
        if (d.next())
            throw conflict(QStringLiteral("Bu öğrenci numarası bu dönemde başka bir öğrenciye ait."));
    }
    return c;
}

// Joins the folded full name, the TCKN and the student number with "|". For a student numbered 12
// with no TCKN the key ends in "||12". filterFrom's substring search runs against this key, so a
// query can match part of the name or a number.
QString searchKey(const StudentInput &in)
{
    return foldTurkish(in.firstName + QLatin1Char(' ') + in.lastName) + QLatin1Char('|') + in.tckn + QLatin1Char('|')
           + in.studentNo;
}

// Stored as sort_key, which the export orders by.
QString sortKey(const StudentInput &in)
{
    return turkishSortKey(in.firstName + QLatin1Char(' ') + in.lastName);
}

// Expects in to have passed check. Writes the search and sort keys, with created_at and updated_at
// set to the same time.
qint64 insertStudent(Context &ctx, const StudentInput &in, const Checked &c)
{
    const QString now = Store::now();
    QSqlQuery q = ctx.store.exec(
        QStringLiteral("INSERT INTO students(institution_id, term_id, grade_level_id, section_id, first_name, last_name, "
                       "tckn, student_no, phone, login_phone, parent_name, parent_phone, search_key, sort_key, "
                       "created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {ctx.institutionId, c.termId, c.gradeId, c.sectionId, in.firstName, in.lastName, nullable(in.tckn),
         nullable(in.studentNo), nullable(in.phone), nullable(in.loginPhone), nullable(in.parentName),
         nullable(in.parentPhone), searchKey(in), sortKey(in), now, now});
    return q.lastInsertId().toLongLong();
}

// Copies the body's members into a StudentInput without validating them; check does the
// validation.
StudentInput inputFromJson(const QJsonObject &body)
{
    StudentInput in;
    in.firstName = textMember(body, "firstName").value;
    in.lastName = textMember(body, "lastName").value;
    in.termId = idMember(body, "termId").value;
    in.gradeLevelId = idMember(body, "gradeLevelId").value;
    in.sectionId = idMember(body, "sectionId").value;
    in.tckn = textMember(body, "tckn").value;
    in.studentNo = textMember(body, "studentNo").value;
    in.phone = textMember(body, "phone").value;
    in.loginPhone = textMember(body, "loginPhone").value;
    in.parentName = textMember(body, "parentName").value;
    in.parentPhone = textMember(body, "parentPhone").value;
    return in;
}

// Validation and insert run in the same write call; a failed check inserts nothing.
void createStudent(Context &ctx)
{
    StudentInput in = inputFromJson(ctx.body());
    const qint64 id = ctx.store.write([&] { return insertStudent(ctx, in, check(ctx, in, 0)); });
    ctx.json(201, studentRecord(ctx.store, ctx.institutionId, id));
}

void updateStudent(Context &ctx)
{
    const qint64 id = ctx.pathId(1, QStringLiteral("Öğrenci bulunamadı."));
    const QJsonObject body = ctx.body();
    ctx.store.write([&] {
        // Members left out keep their stored value; the form always sends all of them.
        const QJsonObject current = studentRecord(ctx.store, ctx.institutionId, id);
        QJsonObject merged = current;
        for (auto it = body.constBegin(); it != body.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        StudentInput in = inputFromJson(merged);
        const Checked c = check(ctx, in, id);
        ctx.store.exec(QStringLiteral("UPDATE students SET term_id = ?, grade_level_id = ?, section_id = ?, "
                                      "first_name = ?, last_name = ?, tckn = ?, student_no = ?, phone = ?, "
                                      "login_phone = ?, parent_name = ?, parent_phone = ?, search_key = ?, "
                                      "sort_key = ?, updated_at = ? WHERE id = ? AND institution_id = ?"),
                       {c.termId, c.gradeId, c.sectionId, in.firstName, in.lastName, nullable(in.tckn),
                        nullable(in.studentNo), nullable(in.phone), nullable(in.loginPhone), nullable(in.parentName),
                        nullable(in.parentPhone), searchKey(in), sortKey(in), Store::now(), id, ctx.institutionId});
    });
    ctx.json(200, studentRecord(ctx.store, ctx.institutionId, id));
}

void deleteStudent(Context &ctx)
{
    const qint64 id = ctx.pathId(1, QStringLiteral("Öğrenci bulunamadı."));
    // The existence check and the delete run in one write call; a student from another institution
    // gives 404.
    ctx.store.write([&] {
        QSqlQuery q = ctx.store.exec(QStringLiteral("SELECT 1 FROM students WHERE id = ? AND institution_id = ?"),
                                     {id, ctx.institutionId});
        if (!q.next())
            throw notFound(QStringLiteral("Öğrenci bulunamadı."));
        q.finish();
        // Exam results reference the student with ON DELETE CASCADE and go with it.
        ctx.store.exec(QStringLiteral("DELETE FROM students WHERE id = ?"), {id});
    });
    ctx.noContent();
}

// ---- Excel ----

const QStringList importHeaders{QStringLiteral("Ad"),
                                QStringLiteral("Soyad"),
                                QStringLiteral("T.C. Kimlik No"),
                                QStringLiteral("Öğrenci No"),
                                QStringLiteral("Sınıf"),
                                QStringLiteral("Şube"),
                                QStringLiteral("Öğrenci Telefonu"),
                                QStringLiteral("Giriş Telefonu"),
                                QStringLiteral("Veli Adı Soyadı"),
                                QStringLiteral("Veli Telefonu")};

// Standard MIME type for .xlsx workbooks, used by both the export and the template.
const char *const xlsxMime = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Exports every student that matches the same filters as the list, with no paging, ordered by
// sort_key and then id. The filter's unqualified column names are wrapped in a subquery on
// students only, so they cannot be ambiguous against the joined tables. Fails with 500 if the
// workbook cannot be built.
void exportStudents(Context &ctx)
{
    const Filter f = filterFrom(ctx);
    QSqlQuery q = ctx.store.execList(studentSelect + QStringLiteral("WHERE st.id IN (SELECT id FROM students WHERE ")
                                         + f.where + QStringLiteral(") ORDER BY st.sort_key, st.id"),
                                     f.values);
    SheetPart sheet{QStringLiteral("Öğrenciler"),
                    {QStringLiteral("Ad"), QStringLiteral("Soyad"), QStringLiteral("T.C. Kimlik No"),
                     QStringLiteral("Öğrenci No"), QStringLiteral("Sınıf"), QStringLiteral("Şube"),
                     QStringLiteral("Dönem"), QStringLiteral("Öğrenci Telefonu"), QStringLiteral("Giriş Telefonu"),
                     QStringLiteral("Veli Adı Soyadı"), QStringLiteral("Veli Telefonu")},
                    {},
                    {16, 18, 16, 12, 12, 10, 14, 16, 16, 22, 16}};
    while (q.next()) {
        // Cells follow the header order, which differs from the select order: the term name
        // (column 10) goes seventh, between Şube and the phones. NULL values become empty cells.
        sheet.rows << QStringList{q.value(1).toString(),  q.value(2).toString(), q.value(3).toString(),
                                  q.value(4).toString(),  q.value(12).toString(), q.value(14).toString(),
                                  q.value(10).toString(), q.value(5).toString(), q.value(6).toString(),
                                  q.value(7).toString(),  q.value(8).toString()};
    }
    const QByteArray bytes = writeWorkbook({sheet});
    // writeWorkbook's empty result is taken as failure.
    if (bytes.isEmpty())
        throw HttpError(500, QStringLiteral("Excel dosyası oluşturulamadı."));
    ctx.file(bytes, QStringLiteral("Öğrenciler.xlsx"), xlsxMime);
}

void importTemplate(Context &ctx)
{
    // The template has the ten import headers and no rows, plus a help sheet. It has no term
    // column because the term comes from the import request.
    SheetPart sheet{QStringLiteral("Öğrenciler"), importHeaders, {}, {16, 18, 16, 12, 12, 10, 16, 16, 22, 16}};
    SheetPart help{QStringLiteral("Açıklama"),
                   {QStringLiteral("Sütun"), QStringLiteral("Açıklama")},
                   {{QStringLiteral("Ad, Soyad"), QStringLiteral("Zorunlu.")},
                    {QStringLiteral("Sınıf"), QStringLiteral("Zorunlu. Sınıf düzeyi, ör. 8 veya 8. Sınıf.")},
                    {QStringLiteral("Şube"), QStringLiteral("İsteğe bağlı. Aynı dönem ve sınıfta var olan şubenin adı, ör. 8-A.")},
                    {QStringLiteral("T.C. Kimlik No"), QStringLiteral("İsteğe bağlı. 11 haneli geçerli kimlik numarası.")},
                    {QStringLiteral("Telefonlar"), QStringLiteral("İsteğe bağlı. 5XXXXXXXXX biçiminde cep telefonu.")},
                    {QStringLiteral("Dönem"), QStringLiteral("Öğrenciler içe aktarılırken seçilen döneme eklenir.")}},
                   {22, 70}};
    const QByteArray bytes = writeWorkbook({sheet, help});
    if (bytes.isEmpty())
        throw HttpError(500, QStringLiteral("Excel dosyası oluşturulamadı."));
    ctx.file(bytes, QStringLiteral("Öğrenci şablonu.xlsx"), xlsxMime);
}

// The fields an import column can map to.
enum class Column { First, Last, Tckn, Number, Grade, Section, Phone, LoginPhone, ParentName, ParentPhone };

// Normalises a header by folding it with foldTurkish and keeping only letters and digits, then
// looks it up. Spaces and punctuation are dropped, so headers that differ only in those reach the
// same key. An unknown header gives nullopt and its column is ignored.
std::optional<Column> columnFor(const QString &header)
{
    QString key;
    for (QChar c : foldTurkish(header)) {
        if (c.isLetterOrNumber())
            key += c;
    }
    static const QHash<QString, Column> names{
        {QStringLiteral("ad"), Column::First},
        {QStringLiteral("adı"), Column::First},
        {QStringLiteral("soyad"), Column::Last},
        {QStringLiteral("soyadı"), Column::Last},
        {QStringLiteral("tckimlikno"), Column::Tckn},
        {QStringLiteral("tckn"), Column::Tckn},
        {QStringLiteral("kimlikno"), Column::Tckn},
        {QStringLiteral("öğrencino"), Column::Number},
        {QStringLiteral("okulno"), Column::Number},
        {QStringLiteral("numara"), Column::Number},
        {QStringLiteral("sınıf"), Column::Grade},
        {QStringLiteral("şube"), Column::Section},
        {QStringLiteral("öğrencitelefonu"), Column::Phone},
        {QStringLiteral("telefon"), Column::Phone},
        {QStringLiteral("giriştelefonu"), Column::LoginPhone},
        {QStringLiteral("girişbilgisi"), Column::LoginPhone},
        {QStringLiteral("girişbilgisitelefon"), Column::LoginPhone},
        {QStringLiteral("veliadısoyadı"), Column::ParentName},
        {QStringLiteral("veliadı"), Column::ParentName},
        {QStringLiteral("veli"), Column::ParentName},
        {QStringLiteral("velitelefonu"), Column::ParentPhone},
    };
    const auto it = names.constFind(key);
    if (it == names.cend())
        return std::nullopt;
    return *it;
}

// Spreadsheet phones often carry a leading 0 or +90 and spaces.
QString normalisedPhone(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    // Examples: "+90 532 123 45 67" has 12 digits starting with 90 and becomes "5321234567"; "0532
    // 123 4567" has 11 digits starting with 0 and becomes "5321234567". Other digit counts are
    // kept as they are, for validMobile to judge.
    if (digits.size() == 12 && digits.startsWith(QLatin1String("90")))
        digits = digits.mid(2);
    else if (digits.size() == 11 && digits.startsWith(QLatin1Char('0')))
        digits = digits.mid(1);
    // Text with no digits is returned trimmed, so a non-empty value like that reaches check and
    // fails there instead of silently disappearing. A blank cell stays empty and becomes "no
    // phone".
    return digits.isEmpty() ? text.trimmed() : digits;
}

struct GradeRef
{
    // The grade's database id, its level number, and its folded name for name matching.
    qint64 id;
    int level;
    QString folded;
};

// Reads the first sheet of an uploaded .xlsx and inserts each data row as a student in the term
// given by the termId query parameter. The header and the row limit are checked before the write.
// Inside one write call, the grades and the term's sections are loaded once and each row is
// validated and inserted. A row error below status 500 is recorded with its row number and does
// not stop the import. The response gives the number created and the errors.
void importStudents(Context &ctx)
{
    const QString termText = ctx.query("termId");
    if (termText.isEmpty())
        throw badRequest(QStringLiteral("Dönem gerekli."));
    if (!ctx.req.has_file("file"))
        throw badRequest(QStringLiteral("Yüklenecek Excel dosyası bulunamadı."));
    const httplib::MultipartFormData upload = ctx.req.get_file_value("file");
    constexpr int maxRows = 5000;
    const auto sheet = readFirstSheet(QByteArray::fromStdString(upload.content), maxRows + 1);
    // A null result means the upload could not be read as a workbook.
    if (!sheet)
        throw badRequest(QStringLiteral("Excel dosyası okunamadı. Lütfen .xlsx biçiminde bir dosya yükleyin."));

    // The header is the first row that has any text.
    int headerAt = -1;
    // If every row is blank, headerAt stays −1 and the required-column check below fails.
    for (int k = 0; k < sheet->size() && headerAt < 0; ++k) {
        for (const QString &cell : sheet->at(k).cells) {
            if (!cell.trimmed().isEmpty()) {
                headerAt = k;
                break;
            }
        }
    }
    QHash<Column, int> columns;
    if (headerAt >= 0) {
        const QStringList &header = sheet->at(headerAt).cells;
        for (int c = 0; c < header.size(); ++c) {
            // For each field the first matching column wins; a later duplicate such as a second
            // "Telefon" is ignored.
            if (const auto col = columnFor(header[c]); col && !columns.contains(*col))
                columns.insert(*col, c);
        }
    }
    // Only name, surname and grade columns are required. Any other missing column reads as empty
    // for every row.
    if (!columns.contains(Column::First) || !columns.contains(Column::Last) || !columns.contains(Column::Grade))
        throw badRequest(QStringLiteral("Excel dosyasında \"Ad\", \"Soyad\" ve \"Sınıf\" sütunları bulunamadı. "
                                        "Örnek şablonu kullanın."));
    if (sheet->size() - headerAt - 1 > maxRows)
        throw badRequest(QStringLiteral("Bir seferde en fazla %1 satır içe aktarılabilir.").arg(maxRows));

    int created = 0;
    QJsonArray errors;
    ctx.store.write([&] {
        // The term is checked inside the write but outside the per-row try, so a bad termId fails
        // the whole import with 400 instead of becoming a row error.
        const qint64 termId = ownedId(ctx, "terms", termText, QStringLiteral("Dönem gerekli."),
                                      QStringLiteral("Dönem bulunamadı."));
        QList<GradeRef> grades;
        QSqlQuery g = ctx.store.exec(QStringLiteral("SELECT id, level, name FROM grade_levels WHERE institution_id = ?"),
                                     {ctx.institutionId});
        while (g.next())
            grades << GradeRef{g.value(0).toLongLong(), g.value(1).toInt(), foldTurkish(g.value(2).toString())};
        g.finish();
        QHash<QString, qint64> sections; // "<grade id>|<folded name>" → id
        QSqlQuery s = ctx.store.exec(QStringLiteral("SELECT id, grade_level_id, name FROM sections WHERE term_id = ?"),
                                     {termId});
        // Only this term's sections are loaded, so a section name from another term never matches.
        while (s.next())
            sections.insert(QString::number(s.value(1).toLongLong()) + QLatin1Char('|')
                                + foldTurkish(s.value(2).toString()),
                            s.value(0).toLongLong());
        s.finish();

        // Captures a leading one- or two-digit number that stands as a whole word: "8" and "8.
        // Sınıf" give 8, "10-A" gives 10, and "123" gives no match.
        static const QRegularExpression leadingNumber(QStringLiteral("^\\s*(\\d{1,2})\\b"));
        for (int k = headerAt + 1; k < sheet->size(); ++k) {
            const SheetRow &row = sheet->at(k);
            // A missing column, or a row shorter than the header, yields an empty string.
            auto cell = [&](Column c) {
                const int at = columns.value(c, -1);
                return at >= 0 && at < row.cells.size() ? row.cells[at].trimmed() : QString();
            };
            // Fully blank rows are skipped silently, neither counted nor reported.
            bool empty = true;
            for (const QString &v : row.cells)
                empty = empty && v.trimmed().isEmpty();
            if (empty)
                continue;
            try {
                StudentInput in;
                in.firstName = cell(Column::First);
                in.lastName = cell(Column::Last);
                if (in.firstName.isEmpty() || in.lastName.isEmpty())
                    throw badRequest(QStringLiteral("Ad veya soyad eksik."));
                const QString gradeText = cell(Column::Grade);
                if (gradeText.isEmpty())
                    throw badRequest(QStringLiteral("Sınıf eksik."));
                const QRegularExpressionMatch m = leadingNumber.match(gradeText);
                const QString folded = foldTurkish(gradeText);
                std::optional<qint64> gradeId;
                // A grade matches by its leading number against the level, or by an equal folded
                // name. The loop does not stop at the first match, so when several grades match,
                // the last one in query order wins.
                for (const GradeRef &ref : grades) {
                    if ((m.hasMatch() && m.captured(1).toInt() == ref.level) || ref.folded == folded)
                        gradeId = ref.id;
                }
                if (!gradeId)
                    throw badRequest(QStringLiteral("Bilinmeyen sınıf: %1.").arg(gradeText));
                // Ids are passed back as text because check parses them again, as it does for a
                // JSON request.
                in.termId = QString::number(termId);
                in.gradeLevelId = QString::number(*gradeId);
                if (const QString section = cell(Column::Section); !section.isEmpty()) {
                    // The key includes the resolved grade, so "8-A" given for grade 8 does not
                    // match a section of grade 7.
                    const auto it = sections.constFind(QString::number(*gradeId) + QLatin1Char('|') + foldTurkish(section));
                    if (it == sections.cend())
                        throw badRequest(QStringLiteral("Bu dönem ve sınıfta \"%1\" şubesi yok.").arg(section));
                    in.sectionId = QString::number(*it);
                }
                in.tckn = cell(Column::Tckn);
                // Validated here so the message includes the bad value; check validates it again.
                if (!in.tckn.isEmpty() && !validTckn(in.tckn))
                    throw badRequest(QStringLiteral("Geçersiz TCKN: %1.").arg(in.tckn));
                in.studentNo = cell(Column::Number);
                // Phones are normalised before check's mobile-format test.
                in.phone = normalisedPhone(cell(Column::Phone));
                in.loginPhone = normalisedPhone(cell(Column::LoginPhone));
                in.parentName = cell(Column::ParentName);
                in.parentPhone = normalisedPhone(cell(Column::ParentPhone));
                // check queries the database, so it also sees rows inserted earlier in this same
                // import: a TCKN repeated in two rows fails on the second one.
                const Checked c = check(ctx, in, 0);
                insertStudent(ctx, in, c);
                ++created;
            } catch (const HttpError &e) {
                // A server error is rethrown and ends the whole import; any status below 500
                // becomes a row error.
                if (e.status() >= 500)
                    throw;
                // The row number is taken from the parsed row, not from the loop index k.
                errors.append(QJsonObject{{QStringLiteral("row"), row.number}, {QStringLiteral("message"), e.message()}});
            }
        }
    });
    // Returns 200 even when every row failed; the client reads the errors array.
    ctx.json(200, QJsonObject{{QStringLiteral("created"), created}, {QStringLiteral("errors"), errors}});
}

} // namespace

// Filtering on the institution too means another institution's student gives 404.
QJsonObject studentRecord(Store &store, qint64 institutionId, qint64 studentId)
{
    QSqlQuery q = store.exec(studentSelect + QStringLiteral("WHERE st.id = ? AND st.institution_id = ?"),
                             {studentId, institutionId});
    if (!q.next())
        throw notFound(QStringLiteral("Öğrenci bulunamadı."));
    return fromRow(q);
}

// Reading, exporting and fetching the template need membership; import and changes need Manager
// access. The fixed export and template paths are GET routes, while the id pattern is registered
// only for PATCH and DELETE.
void registerStudentRoutes(Routes &routes)
{
    routes.get("/students", Access::Member, listStudents);
    routes.get("/students/export.xlsx", Access::Member, exportStudents);
    routes.get("/students/import-template.xlsx", Access::Member, importTemplate);
    routes.post("/students/import", Access::Manager, importStudents);
    routes.post("/students", Access::Manager, createStudent);
    routes.patch(R"(/students/([^/]+))", Access::Manager, updateStudent);
    routes.del(R"(/students/([^/]+))", Access::Manager, deleteStudent);
}

} // namespace tarvo::server
