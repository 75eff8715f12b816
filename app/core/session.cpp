/*
 * Keeps track of who is signed in and for which institution. TokenStore holds the access token,
 * refresh token and chosen institution id in memory and mirrors them to SecureStorage.
 * SessionController bootstraps once from the stored tokens, logs in, loads the "/auth/me" profile,
 * settles on an institution and publishes each new SessionState through changed; the Api's
 * unauthorized callback ends a signed-in session. Me and InstitutionRef read their fields from the
 * profile JSON. InstitutionIdValue and CanManageValue follow changed and re-emit only when their
 * own value differs.
 */
#include "core/session.h"

#include "core/api.h"
#include "core/json.h"
#include "core/platform.h"

namespace tarvo {

namespace {
const QString kAccess = QStringLiteral("access");
const QString kRefresh = QStringLiteral("refresh");
const QString kInstitution = QStringLiteral("institution");
} // namespace

// ---- TokenStore -----------------------------------------------------------------------------

TokenStore::TokenStore(SecureStorage &storage)
    : m_storage(storage)
{
}

// The three keys are read in order; if any read throws, the tokens are cleared, while an
// institution id already read stays in memory.
QCoro::Task<> TokenStore::load()
{
    bool failed = false;
    try {
        m_access = co_await m_storage.read(kAccess);
        m_refresh = co_await m_storage.read(kRefresh);
        m_institution = co_await m_storage.read(kInstitution);
    } catch (const std::exception &) {
        failed = true;
    }
    // co_await may not appear inside a catch handler, so the failure is recorded in a flag and
    // handled after the try block.
    if (failed)
        co_await clear();
}

// An absent value deletes the key instead of storing an empty text.
QCoro::Task<> TokenStore::put(QString key, std::optional<QString> value)
{
    if (value)
        co_await m_storage.write(key, *value);
    else
        co_await m_storage.remove(key);
}

// A missing argument keeps the current value: an answer without a refresh token keeps the old one,
// and both keys are written again.
QCoro::Task<> TokenStore::save(std::optional<QString> access, std::optional<QString> refresh)
{
    if (access)
        m_access = std::move(access);
    if (refresh)
        m_refresh = std::move(refresh);
    co_await put(kAccess, m_access);
    co_await put(kRefresh, m_refresh);
}

// The in-memory tokens are dropped first, so the store reads as signed out even if storage fails.
// Each remove has its own catch, so a failure on the access key still lets the refresh key be
// removed.
QCoro::Task<> TokenStore::clear()
{
    m_access.reset();
    m_refresh.reset();
    try {
        co_await m_storage.remove(kAccess);
    } catch (const std::exception &) {
    }
    try {
        co_await m_storage.remove(kRefresh);
    } catch (const std::exception &) {
    }
}

QCoro::Task<> TokenStore::setInstitution(std::optional<QString> id)
{
    // Memory is updated before storage, so if the write throws, the new id is still the one in
    // memory.
    m_institution = std::move(id);
    co_await put(kInstitution, m_institution);
}

// ---- Me and InstitutionRef -------------------------------------------------------------------

InstitutionRef InstitutionRef::fromJson(const QJsonObject &obj)
{
    InstitutionRef ref;
    ref.id = s(obj, QStringLiteral("id"));
    ref.name = s(obj, QStringLiteral("name"));
    ref.role = s(obj, QStringLiteral("role"));
    ref.isActive = b(obj, QStringLiteral("isActive"), true);
    ref.questionSupportEnabled = b(obj, QStringLiteral("questionSupportEnabled"), true);
    return ref;
}

QString Me::id() const { return s(json, QStringLiteral("id")); }
QString Me::email() const { return s(json, QStringLiteral("email")); }
QString Me::firstName() const { return s(json, QStringLiteral("firstName")); }
QString Me::lastName() const { return s(json, QStringLiteral("lastName")); }
// An empty last name leaves a trailing space after the first name.
QString Me::fullName() const { return firstName() + QLatin1Char(' ') + lastName(); }
std::optional<QString> Me::phone() const { return sn(json, QStringLiteral("phone")); }
QString Me::country() const { return s(json, QStringLiteral("country"), QStringLiteral("Türkiye")); }
QString Me::language() const { return s(json, QStringLiteral("language"), QStringLiteral("AUTO")); }
QString Me::theme() const { return s(json, QStringLiteral("theme"), QStringLiteral("SYSTEM")); }
bool Me::isPlatformAdmin() const { return b(json, QStringLiteral("isPlatformAdmin")); }

QString Me::initials() const
{
    // Only the first letter of each name is used, uppercased: first "ab" and last "cd" give "AC";
    // with both names empty the result is empty.
    const QString first = firstName();
    const QString last = lastName();
    QString out;
    if (!first.isEmpty())
        out += first.at(0);
    if (!last.isEmpty())
        out += last.at(0);
    return out.toUpper(); // QString::toUpper is locale-independent: "i" becomes "I"
}

QList<InstitutionRef> Me::institutions() const
{
    QList<InstitutionRef> out;
    for (const auto &obj : l(json, QStringLiteral("institutions")))
        out.append(InstitutionRef::fromJson(obj));
    return out;
}

// Picks the membership whose id was chosen; with no chosen id, or an id that is not in the list,
// it falls back to the first membership, and with no memberships it returns std::nullopt.
std::optional<InstitutionRef> SessionState::institution() const
{
    if (!me)
        return std::nullopt;
    const QList<InstitutionRef> all = me->institutions();
    for (const auto &ref : all)
        if (institutionId && ref.id == *institutionId)
            return ref;
    if (all.isEmpty())
        return std::nullopt;
    return all.constFirst();
}

// ---- SessionController -----------------------------------------------------------------------

SessionController::SessionController(Api &api, TokenStore &tokens, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_tokens(tokens)
{
    // Any unauthorized answer from the Api reaches onUnauthorized.
    m_api.setOnUnauthorized([this] { onUnauthorized(); });
}

void SessionController::setState(SessionState state)
{
    m_state = std::move(state);
    Q_EMIT changed(m_state);
}

void SessionController::onUnauthorized()
{
    // Only a signed-in session is dropped; loading and signed-out states stay unchanged and emit
    // nothing.
    if (m_state.status == AuthStatus::signedIn)
        setState(SessionState::signedOut());
}

QCoro::Task<> SessionController::start()
{
    // m_started is set before the first await, so a second start during the bootstrap returns at
    // once instead of bootstrapping twice.
    if (m_started)
        co_return;
    m_started = true;
    co_await bootstrap();
}

QCoro::Task<> SessionController::bootstrap()
{
    co_await m_tokens.load();
    // Without any stored token the session signs out without a network call; one of the two tokens
    // is enough to try loading the profile.
    if (!m_tokens.accessToken() && !m_tokens.refreshToken()) {
        setState(SessionState::signedOut());
        co_return;
    }
    bool failed = false;
    try {
        co_await loadMe();
    } catch (const std::exception &) {
        failed = true; // unreachable server, rejected tokens, malformed answer: start signed out
    }
    // Tokens are cleared so that the next start does not try the same failing tokens again.
    if (failed) {
        co_await m_tokens.clear();
        setState(SessionState::signedOut());
    }
}

QCoro::Task<> SessionController::login(QString email, QString password)
{
    // Built before the co_await: GCC 12 mishandles string literals inside an awaited expression.
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    const QString path = QStringLiteral("/auth/login");
    const QJsonValue data = co_await m_api.post(path, QJsonValue(body));
    co_await afterAuth(asJsonObject(data));
}

QCoro::Task<> SessionController::afterAuth(QJsonObject data)
{
    auto access = sn(data, QStringLiteral("accessToken"));
    auto refresh = sn(data, QStringLiteral("refreshToken"));
    co_await m_tokens.save(std::move(access), std::move(refresh));
    co_await loadMe();
}

QCoro::Task<> SessionController::loadMe()
{
    const QString path = QStringLiteral("/auth/me");
    const QJsonValue body = co_await m_api.get(path);
    Me me(asJsonObject(body));
    const QList<InstitutionRef> institutions = me.institutions(); // validates the list before use

    // A stored institution is kept only while it is still among the memberships. Otherwise the
    // first membership is chosen and saved: a stored "b" with memberships "a" and "c" becomes "a",
    // and an empty list removes the stored key.
    std::optional<QString> chosen = m_tokens.institutionId();
    const bool known = chosen && std::any_of(institutions.begin(), institutions.end(),
                                             [&](const InstitutionRef &ref) { return ref.id == *chosen; });
    if (!known) {
        chosen = institutions.isEmpty() ? std::nullopt : std::optional<QString>(institutions.constFirst().id);
        co_await m_tokens.setInstitution(chosen);
    }
    // The signed-in state is published only after the chosen institution has been saved.
    setState(SessionState::signedIn(std::move(me), chosen));
}

QCoro::Task<> SessionController::refreshMe()
{
    co_await loadMe();
}

QCoro::Task<> SessionController::switchInstitution(QString id)
{
    // The choice is saved even when not signed in, and loadMe keeps it later if it turns out to be
    // a membership.
    co_await m_tokens.setInstitution(id);
    if (m_state.status == AuthStatus::signedIn) // the switcher only exists while signed in
        setState(SessionState::signedIn(*m_state.me, id));
}

QCoro::Task<> SessionController::logout()
{
    co_await m_tokens.clear();
    setState(SessionState::signedOut());
}

QCoro::Task<> SessionController::updateProfile(QJsonObject fields)
{
    const QString path = QStringLiteral("/auth/me");
    const QJsonValue body = co_await m_api.patch(path, fields);
    Me me(asJsonObject(body));
    // The new profile keeps the current institution id rather than choosing again as loadMe does.
    setState(SessionState::signedIn(std::move(me), m_state.institutionId));
}

// ---- Derived values -------------------------------------------------------------------------

InstitutionIdValue::InstitutionIdValue(SessionController &session, QObject *parent)
    : QObject(parent)
    , m_value(session.state().institutionId)
{
    connect(&session, &SessionController::changed, this, [this](const SessionState &state) {
        // Session changes that leave the id as it was emit nothing.
        if (state.institutionId == m_value)
            return;
        m_value = state.institutionId;
        Q_EMIT changed(m_value);
    });
}

namespace {
bool canManageOf(const SessionState &state)
{
    try {
        const auto institution = state.institution();
        return institution && institution->canManage();
    } catch (const std::exception &) {
        return false; // a malformed membership list never grants management
    }
}
} // namespace

CanManageValue::CanManageValue(SessionController &session, QObject *parent)
    : QObject(parent)
    , m_value(canManageOf(session.state()))
{
    // The value is recomputed on every session change but emitted only when it flips.
    connect(&session, &SessionController::changed, this, [this](const SessionState &state) {
        const bool value = canManageOf(state);
        if (value == m_value)
            return;
        m_value = value;
        Q_EMIT changed(m_value);
    });
}

} // namespace tarvo
