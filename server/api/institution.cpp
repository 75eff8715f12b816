// The selected institution's settings and its staff accounts.
#include "api/api.h"
#include "api/records.h"
#include "domain/security.h"
#include "http/http_error.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace tarvo::server {

namespace {

// The only accepted membership roles. Matching is case-sensitive, and inviteMember and changeRole
// reject any other value.
const QStringList roles{QStringLiteral("OWNER"), QStringLiteral("ADMIN"), QStringLiteral("TEACHER")};

// Reads a row shaped by memberSelect, by column position: 0 membership id, 1 user id, 2–3 names, 4
// email, 5 role, 6 created_at, 7 last_login_at. fullName is trimmed, so a first name "Ada" with an
// empty last name gives "Ada" with no stray space.
QJsonObject memberRecord(QSqlQuery &q)
{
    return {{QStringLiteral("id"), idText(q.value(0))},
            {QStringLiteral("userId"), idText(q.value(1))},
            {QStringLiteral("fullName"), QString(q.value(2).toString() + QLatin1Char(' ') + q.value(3).toString()).trimmed()},
            {QStringLiteral("firstName"), q.value(2).toString()},
            {QStringLiteral("lastName"), q.value(3).toString()},
            {QStringLiteral("email"), q.value(4).toString()},
            {QStringLiteral("role"), q.value(5).toString()},
            {QStringLiteral("createdAt"), q.value(6).toString()},
            {QStringLiteral("lastLoginAt"), q.value(7).isNull() ? QJsonValue() : QJsonValue(q.value(7).toString())}};
}

// Ends with a space so callers can append a WHERE clause directly.
const QString memberSelect = QStringLiteral(
    "SELECT m.id, u.id, u.first_name, u.last_name, u.email, m.role, m.created_at, u.last_login_at "
    "FROM memberships m JOIN users u ON u.id = m.user_id ");

// Filtering on institution_id as well as id makes a membership id from another institution come
// back as not found.
QJsonObject loadMember(Store &store, qint64 institutionId, qint64 memberId)
{
    QSqlQuery q = store.exec(memberSelect + QStringLiteral("WHERE m.institution_id = ? AND m.id = ?"),
                             {institutionId, memberId});
    if (!q.next())
        throw notFound(QStringLiteral("Kullanıcı bulunamadı."));
    return memberRecord(q);
}

// Only questionSupportEnabled can change. It must be a JSON boolean, so 1 or "true" gets 400, and
// it is stored as 1 or 0. Without the member nothing is written and the current record is
// returned.
void patchInstitution(Context &ctx)
{
    const QJsonObject body = ctx.body();
    const auto it = body.constFind(QLatin1String("questionSupportEnabled"));
    if (it != body.constEnd()) {
        if (!it->isBool())
            throw badRequest(QStringLiteral("'questionSupportEnabled' alanı true veya false olmalı."));
        ctx.store.write([&] {
            ctx.store.exec(QStringLiteral("UPDATE institutions SET question_support_enabled = ? WHERE id = ?"),
                           {it->toBool() ? 1 : 0, ctx.institutionId});
        });
    }
    ctx.json(200, institutionRecord(ctx.store, ctx.institutionId));
}

// Any member may read the staff list. Rows are ordered by membership id.
void listMembers(Context &ctx)
{
    QSqlQuery q = ctx.store.exec(memberSelect + QStringLiteral("WHERE m.institution_id = ? ORDER BY m.id"),
                                 {ctx.institutionId});
    QJsonArray list;
    while (q.next())
        list.append(memberRecord(q));
    ctx.json(200, list);
}

// Adds a membership for an e-mail and creates the user first when the address is unknown. A new
// user gets a 10-character random password, returned once in the response. An existing user keeps
// their password and names, and firstName and lastName are ignored for them. The role defaults to
// TEACHER, and only an owner may grant OWNER.
void inviteMember(Context &ctx)
{
    const QJsonObject body = ctx.body();
    const QString email = textMember(body, "email").value.trimmed().toLower();
    const QString firstName = textMember(body, "firstName").value.trimmed();
    const QString lastName = textMember(body, "lastName").value.trimmed();
    const TextMember role = textMember(body, "role");
    static const QRegularExpression emailRe(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!emailRe.match(email).hasMatch() || email.size() > 200)
        throw badRequest(QStringLiteral("Geçerli bir e-posta adresi girin."));
    const QString newRole = role.value.isEmpty() ? QStringLiteral("TEACHER") : role.value;
    if (!roles.contains(newRole))
        throw badRequest(QStringLiteral("Geçersiz rol."));
    if (newRole == QLatin1String("OWNER") && !ctx.isOwner())
        throw forbidden(QStringLiteral("Kurum sahibi rolünü yalnızca kurum sahibi verebilir."));

    // The user is looked up before the write so that a new user's password can be hashed outside
    // it.
    QSqlQuery existing = ctx.store.exec(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email});
    const QVariant existingId = scalar(existing);
    existing.finish();
    QString tempPassword;
    QString hash;
    if (!existingId.isValid()) {
        if (firstName.isEmpty() || lastName.isEmpty())
            throw badRequest(QStringLiteral("Yeni kullanıcı için ad ve soyad gerekli."));
        tempPassword = randomPassword(10);
        hash = hashPassword(tempPassword); // slow: done before the write lock is taken
    }
    const qint64 memberId = ctx.store.write([&] {
        qint64 userId = 0;
        if (existingId.isValid()) {
            userId = existingId.toLongLong();
            // An existing user who already belongs to this institution gets 409, and nothing is
            // inserted.
            QSqlQuery dup = ctx.store.exec(
                QStringLiteral("SELECT 1 FROM memberships WHERE user_id = ? AND institution_id = ?"),
                {userId, ctx.institutionId});
            if (dup.next())
                throw conflict(QStringLiteral("Bu kullanıcı zaten kurumun üyesi."));
        } else {
            QSqlQuery ins = ctx.store.exec(
                QStringLiteral("INSERT INTO users(email, password_hash, first_name, last_name, created_at) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {email, hash, firstName, lastName, Store::now()});
            // The new user's id becomes the user_id of the membership inserted next.
            userId = ins.lastInsertId().toLongLong();
        }
        QSqlQuery m = ctx.store.exec(
            QStringLiteral("INSERT INTO memberships(user_id, institution_id, role, created_at) VALUES (?, ?, ?, ?)"),
            {userId, ctx.institutionId, newRole, Store::now()});
        // Returns the new membership id, which loadMember then reads back together with the joined
        // user fields.
        return m.lastInsertId().toLongLong();
    });
    QJsonObject answer = loadMember(ctx.store, ctx.institutionId, memberId);
    // The temporary password is shown once; only its hash is kept.
    if (!tempPassword.isEmpty())
        answer.insert(QStringLiteral("tempPassword"), tempPassword);
    ctx.json(201, answer);
}

// Holds just the two values changeRole and removeMember need for their rules.
struct MemberRow
{
    qint64 userId;
    QString role;
};

// Throws 404 when the membership does not belong to the current institution, so a path id from
// another institution cannot be changed.
MemberRow memberRow(Context &ctx, qint64 memberId)
{
    QSqlQuery q = ctx.store.exec(QStringLiteral("SELECT user_id, role FROM memberships WHERE id = ? AND institution_id = ?"),
                                 {memberId, ctx.institutionId});
    if (!q.next())
        throw notFound(QStringLiteral("Kullanıcı bulunamadı."));
    return {q.value(0).toLongLong(), q.value(1).toString()};
}

// Only an owner may change roles, and never their own. Any value in roles may be set, OWNER
// included. The owner check runs before the body is read, so a non-owner gets 403 even with an
// invalid body.
void changeRole(Context &ctx)
{
    const qint64 memberId = ctx.pathId(1, QStringLiteral("Kullanıcı bulunamadı."));
    if (!ctx.isOwner())
        throw forbidden(QStringLiteral("Rolleri yalnızca kurum sahibi değiştirebilir."));
    const QJsonObject body = ctx.body();
    const QString role = textMember(body, "role").value;
    if (!roles.contains(role))
        throw badRequest(QStringLiteral("Geçersiz rol."));
    ctx.store.write([&] {
        const MemberRow row = memberRow(ctx, memberId);
        // This runs after memberRow, so an unknown id gives 404 before the self-check.
        if (row.userId == ctx.userId)
            throw badRequest(QStringLiteral("Kendi rolünüzü değiştiremezsiniz."));
        ctx.store.exec(QStringLiteral("UPDATE memberships SET role = ? WHERE id = ?"), {role, memberId});
    });
    ctx.json(200, loadMember(ctx.store, ctx.institutionId, memberId));
}

// A manager may remove any member except themselves. Removing someone who holds OWNER also
// requires the caller to be an owner. Only the membership row is deleted; the user account
// remains.
void removeMember(Context &ctx)
{
    const qint64 memberId = ctx.pathId(1, QStringLiteral("Kullanıcı bulunamadı."));
    ctx.store.write([&] {
        const MemberRow row = memberRow(ctx, memberId);
        if (row.userId == ctx.userId)
            throw badRequest(QStringLiteral("Kendinizi kurumdan çıkaramazsınız."));
        if (row.role == QLatin1String("OWNER") && !ctx.isOwner())
            throw forbidden(QStringLiteral("Kurum sahibini yalnızca kurum sahibi çıkarabilir."));
        ctx.store.exec(QStringLiteral("DELETE FROM memberships WHERE id = ?"), {memberId});
    });
    ctx.noContent();
}

} // namespace

// Filtering on the id alone; a missing institution gives 404.
QJsonObject institutionRecord(Store &store, qint64 institutionId)
{
    QSqlQuery q = store.exec(
        QStringLiteral("SELECT id, name, is_active, question_support_enabled FROM institutions WHERE id = ?"),
        {institutionId});
    if (!q.next())
        throw notFound(QStringLiteral("Kurum bulunamadı."));
    return {{QStringLiteral("id"), idText(q.value(0))},
            {QStringLiteral("name"), q.value(1).toString()},
            {QStringLiteral("isActive"), q.value(2).toBool()},
            {QStringLiteral("questionSupportEnabled"), q.value(3).toBool()}};
}

// Any member can read the staff list, but changes need Manager access, and the owner-only rules
// are enforced inside the handlers. The capture group holds the membership id that ctx.pathId(1,
// ...) reads.
void registerInstitutionRoutes(Routes &routes)
{
    routes.patch("/institution", Access::Manager, patchInstitution);
    routes.get("/institution/members", Access::Member, listMembers);
    routes.post("/institution/members", Access::Manager, inviteMember);
    routes.patch(R"(/institution/members/([^/]+))", Access::Manager, changeRole);
    routes.del(R"(/institution/members/([^/]+))", Access::Manager, removeMember);
}

} // namespace tarvo::server
