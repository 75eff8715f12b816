// Sign-in, token refresh, the signed-in user's profile and password.
#include "api/api.h"
#include "api/records.h"
#include "domain/security.h"
#include "http/http_error.h"

#include <QDateTime>
#include <QJsonArray>

namespace tarvo::server {

namespace {

// Creates a new access and refresh token pair for the user and stores only the two hashes, each
// with an expiry in epoch seconds; the plain tokens are returned to the caller and are not stored.
// Callers run it inside store.write, so the cleanup and both inserts happen in one write call.
// Example: with accessTtlSeconds 900 issued at 1000, the access row expires at 1900 and expiresIn
// is 900.
QJsonObject issueTokens(Context &ctx, qint64 userId)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString access = randomToken();
    const QString refresh = randomToken();
    // Each issue purges this user's expired rows so the table does not grow with every sign-in. A
    // row whose expires_at equals now counts as expired here, which matches refresh's expires_at >
    // now test.
    ctx.store.exec(QStringLiteral("DELETE FROM tokens WHERE user_id = ? AND expires_at <= ?"), {userId, now});
    ctx.store.exec(QStringLiteral("INSERT INTO tokens(hash, user_id, kind, expires_at) VALUES (?, ?, 'access', ?)"),
                   {tokenHash(access), userId, now + ctx.options.accessTtlSeconds});
    ctx.store.exec(QStringLiteral("INSERT INTO tokens(hash, user_id, kind, expires_at) VALUES (?, ?, 'refresh', ?)"),
                   {tokenHash(refresh), userId, now + ctx.options.refreshTtlSeconds});
    // expiresIn reports only the access lifetime; the refresh lifetime is not sent to the client.
    return {{QStringLiteral("accessToken"), access},
            {QStringLiteral("refreshToken"), refresh},
            {QStringLiteral("expiresIn"), ctx.options.accessTtlSeconds}};
}

// Compared against when the e-mail is unknown, so an unknown address takes as long as a wrong password.
const QString &dummyHash()
{
    // The function-local static computes the hash once, on first use, so the slow hashing runs
    // once per process and not once per unknown address.
    static const QString hash = hashPassword(QStringLiteral("tarvo-dummy-password"));
    return hash;
}

// Runs in this order: validate the body, check the throttle for the normalised e-mail, look up the
// user, verify the password and report the outcome to the throttle, then stamp last_login_at and
// issue tokens in one write.
void login(Context &ctx)
{
    const QJsonObject body = ctx.body();
    const TextMember email = textMember(body, "email");
    const TextMember password = textMember(body, "password");
    // Only the e-mail is trimmed. The password is used exactly as sent, so leading or trailing
    // spaces are part of it.
    if (email.value.trimmed().isEmpty() || password.value.isEmpty())
        throw badRequest(QStringLiteral("E-posta ve şifre gerekli."));
    const QString key = email.value.trimmed().toLower();

    // The throttle is checked before any database work, so a throttled key gets 429 even when the
    // password is correct.
    if (const qint64 wait = ctx.throttle.waitSeconds(key); wait > 0)
        throw HttpError(429, QStringLiteral("Çok fazla hatalı giriş denemesi. Lütfen %1 saniye sonra tekrar deneyin.")
                                 .arg(wait));

    QSqlQuery q = ctx.store.exec(QStringLiteral("SELECT id, password_hash FROM users WHERE email = ?"), {key});
    const bool found = q.next();
    const qint64 userId = found ? q.value(0).toLongLong() : 0;
    // An unknown address still runs verifyPassword, against the dummy hash.
    const QString stored = found ? q.value(1).toString() : dummyHash();
    // Releases the read query before the write that follows.
    q.finish();
    // verifyPassword runs whether or not the user was found. Both cases return the same 401 text
    // and count as a failure for the key, so the response does not show whether the address
    // exists.
    if (!verifyPassword(stored, password.value) || !found) {
        ctx.throttle.failed(key);
        throw HttpError(401, QStringLiteral("E-posta veya şifre hatalı."));
    }
    ctx.throttle.succeeded(key);
    // The login stamp and the new tokens are written in the same write call.
    const QJsonObject tokens = ctx.store.write([&] {
        ctx.store.exec(QStringLiteral("UPDATE users SET last_login_at = ? WHERE id = ?"), {Store::now(), userId});
        return issueTokens(ctx, userId);
    });
    ctx.json(200, tokens);
}

// Exchanges a valid, unexpired refresh token for a new token pair. The presented refresh row is
// deleted, so each refresh token works only once. The lookup, the delete and the issue all run
// inside one write call.
void refresh(Context &ctx)
{
    const QJsonObject body = ctx.body();
    const TextMember token = textMember(body, "refreshToken");
    // An empty token gets the same 401 as an unknown one, so a client handles both by signing in
    // again.
    if (token.value.isEmpty())
        throw HttpError(401, QStringLiteral("Oturum yenilenemedi. Lütfen yeniden giriş yapın."));
    const QJsonObject tokens = ctx.store.write([&] {
        // Only hashes are stored, so the presented token is hashed before the lookup.
        const QString hash = tokenHash(token.value);
        QSqlQuery q = ctx.store.exec(
            QStringLiteral("SELECT user_id FROM tokens WHERE hash = ? AND kind = 'refresh' AND expires_at > ?"),
            {hash, QDateTime::currentSecsSinceEpoch()});
        // An invalid QVariant means no row matched: the token is unknown, expired, or an access
        // token, because kind must be 'refresh'.
        const QVariant user = scalar(q);
        q.finish();
        if (!user.isValid())
            throw HttpError(401, QStringLiteral("Oturum yenilenemedi. Lütfen yeniden giriş yapın."));
        // Rotation: the presented refresh token is spent.
        ctx.store.exec(QStringLiteral("DELETE FROM tokens WHERE hash = ?"), {hash});
        // The old access token is not deleted here; it stays valid until its own expiry.
        return issueTokens(ctx, user.toLongLong());
    });
    ctx.json(200, tokens);
}

// Partial profile update. Only members present in the body are validated and written, with one SET
// clause per member, all joined into a single UPDATE. Any invalid member throws before anything is
// written. The response always re-reads the full profile through meRecord, even when nothing
// changed.
void patchMe(Context &ctx)
{
    const QJsonObject body = ctx.body();
    struct Column
    {
        const char *key;
        const char *column;
    };
    // Maps JSON member names to column names. The column text is spliced into the SQL, so only
    // these fixed names can reach the statement.
    static const Column columns[] = {{"firstName", "first_name"}, {"lastName", "last_name"}, {"phone", "phone"},
                                     {"country", "country"},      {"theme", "theme"},         {"language", "language"}};
    QStringList sets;
    QVariantList values;
    for (const Column &c : columns) {
        const TextMember m = textMember(body, c.key);
        // An absent member leaves its column unchanged. A present member is validated and written.
        if (!m.present)
            continue;
        QString value = m.value.trimmed();
        const QString key = QLatin1String(c.key);
        // Theme and language must match exactly after trimming, including case, so "dark" is
        // rejected.
        if (key == QLatin1String("theme")) {
            if (!QStringList{QStringLiteral("LIGHT"), QStringLiteral("DARK"), QStringLiteral("SYSTEM")}.contains(value))
                throw badRequest(QStringLiteral("Geçersiz tema. LIGHT, DARK veya SYSTEM olmalı."));
        } else if (key == QLatin1String("language")) {
            if (!QStringList{QStringLiteral("TR"), QStringLiteral("EN"), QStringLiteral("AUTO")}.contains(value))
                throw badRequest(QStringLiteral("Geçersiz dil. TR, EN veya AUTO olmalı."));
        } else if (key == QLatin1String("firstName") || key == QLatin1String("lastName")) {
            if (value.size() > 100)
                throw badRequest(QStringLiteral("Ad ve soyad en fazla 100 karakter olabilir."));
            // A null name is replaced with an empty string, so the bound value is text and not a
            // null QString.
            if (m.value.isNull())
                value = QLatin1String("");
        } else if (key == QLatin1String("phone")) {
            if (value.size() > 20)
                throw badRequest(QStringLiteral("Telefon numarası en fazla 20 karakter olabilir."));
        } else if (value.size() > 100) {
            throw badRequest(QStringLiteral("Ülke adı en fazla 100 karakter olabilir."));
        }
        sets << QStringLiteral("%1 = ?").arg(QLatin1String(c.column));
        // An emptied phone or country is stored as "none", so the profile falls back to its default.
        const bool optional = key == QLatin1String("phone") || key == QLatin1String("country");
        values << (optional && value.isEmpty() ? QVariant() : QVariant(value));
    }
    // If no recognised member is present, no write happens.
    if (!sets.isEmpty()) {
        // The user id is appended last so that it binds the WHERE placeholder, after all the SET
        // values.
        values << ctx.userId;
        ctx.store.write([&] {
            ctx.store.execList(QStringLiteral("UPDATE users SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))),
                               values);
        });
    }
    ctx.json(200, meRecord(ctx.store, ctx.userId));
}

// Verifies the current password against the stored hash, requires at least 6 characters for the
// new one, and stores its hash. Hashing runs before the write call, which keeps the slow work out
// of it. Existing tokens are not touched, so other sessions stay signed in.
void changePassword(Context &ctx)
{
    const QJsonObject body = ctx.body();
    const TextMember current = textMember(body, "currentPassword");
    const TextMember next = textMember(body, "newPassword");
    QSqlQuery q = ctx.store.exec(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {ctx.userId});
    const QString stored = scalar(q).toString();
    q.finish();
    // 400, not 401: a 401 would make the panel treat its own session as expired.
    if (!verifyPassword(stored, current.value))
        throw badRequest(QStringLiteral("Mevcut şifre hatalı."));
    // size() counts UTF-16 code units, so "abcde" (5) fails and "abcdef" (6) passes. This check
    // runs only after the current password has been accepted.
    if (next.value.size() < 6)
        throw badRequest(QStringLiteral("Yeni şifre en az 6 karakter olmalı."));
    const QString hash = hashPassword(next.value);
    ctx.store.write([&] {
        ctx.store.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, ctx.userId});
    });
    ctx.json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Şifre değiştirildi.")}});
}

} // namespace

// Builds the user's profile together with their memberships. A missing user row gives 401 rather
// than 404.
QJsonObject meRecord(Store &store, qint64 userId)
{
    QSqlQuery u = store.exec(QStringLiteral("SELECT id, email, first_name, last_name, phone, country, language, theme, "
                                            "is_platform_admin FROM users WHERE id = ?"),
                             {userId});
    if (!u.next())
        throw HttpError(401, QStringLiteral("Oturum açmanız gerekiyor."));
    QJsonObject me{{QStringLiteral("id"), idText(u.value(0))},
                   {QStringLiteral("email"), u.value(1).toString()},
                   {QStringLiteral("firstName"), u.value(2).toString()},
                   {QStringLiteral("lastName"), u.value(3).toString()},
                   {QStringLiteral("phone"), u.value(4).isNull() ? QJsonValue() : QJsonValue(u.value(4).toString())},
                   {QStringLiteral("country"),
                    u.value(5).isNull() ? QJsonValue(QStringLiteral("Türkiye")) : QJsonValue(u.value(5).toString())},
                   {QStringLiteral("language"), u.value(6).toString()},
                   {QStringLiteral("theme"), u.value(7).toString()},
                   {QStringLiteral("isPlatformAdmin"), u.value(8).toBool()}};
    // Finishes the user query before the membership query runs on the same store.
    u.finish();
    QSqlQuery m = store.exec(QStringLiteral("SELECT i.id, i.name, m.role, i.is_active, i.question_support_enabled "
                                            "FROM memberships m JOIN institutions i ON i.id = m.institution_id "
                                            "WHERE m.user_id = ? ORDER BY m.id"),
                             {userId});
    QJsonArray institutions;
    // Institutions come out in membership id order. A user with no memberships gets an empty
    // array.
    while (m.next()) {
        institutions.append(QJsonObject{{QStringLiteral("id"), idText(m.value(0))},
                                        {QStringLiteral("name"), m.value(1).toString()},
                                        {QStringLiteral("role"), m.value(2).toString()},
                                        {QStringLiteral("isActive"), m.value(3).toBool()},
                                        {QStringLiteral("questionSupportEnabled"), m.value(4).toBool()}});
    }
    me.insert(QStringLiteral("institutions"), institutions);
    return me;
}

// Login and refresh are public. The profile and password routes need a signed-in user, whose id
// handlers read from ctx.userId.
void registerAuthRoutes(Routes &routes)
{
    routes.post("/auth/login", Access::Public, login);
    routes.post("/auth/refresh", Access::Public, refresh);
    routes.get("/auth/me", Access::Signed, [](Context &ctx) { ctx.json(200, meRecord(ctx.store, ctx.userId)); });
    routes.patch("/auth/me", Access::Signed, patchMe);
    routes.post("/auth/change-password", Access::Signed, changePassword);
}

} // namespace tarvo::server
