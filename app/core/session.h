#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarvo {

class Api;
class SecureStorage;

// Tokens and the selected institution, kept in secure storage under "access", "refresh" and
// "institution". The fields are read directly; changes are written through at once.
class TokenStore {
public:
    explicit TokenStore(SecureStorage &storage);

    const std::optional<QString> &accessToken() const { return m_access; }
    const std::optional<QString> &refreshToken() const { return m_refresh; }
    const std::optional<QString> &institutionId() const { return m_institution; }

    QCoro::Task<> load();  // a failing read counts as no tokens (clears them)
    // A present argument replaces its field, an absent one keeps it; then both are written.
    // Throws StorageError when the keychain cannot be written.
    QCoro::Task<> save(std::optional<QString> access, std::optional<QString> refresh);
    QCoro::Task<> clear(); // forgets both tokens, ignores storage errors, keeps the institution
    QCoro::Task<> setInstitution(std::optional<QString> id); // throws StorageError

private:
    QCoro::Task<> put(QString key, std::optional<QString> value);

    SecureStorage &m_storage;
    std::optional<QString> m_access;
    std::optional<QString> m_refresh;
    std::optional<QString> m_institution;
};

enum class AuthStatus { loading, signedOut, signedIn };

// One membership of the user.
struct InstitutionRef {
    QString id;
    QString name;
    QString role; // "OWNER", "ADMIN", ...
    bool isActive = true;
    bool questionSupportEnabled = true;

    bool canManage() const { return role == QLatin1String("OWNER") || role == QLatin1String("ADMIN"); }
    static InstitutionRef fromJson(const QJsonObject &obj); // throws JsonError on wrong kinds
    bool operator==(const InstitutionRef &) const = default;
};

// The "/auth/me" record, read on demand from its JSON.
class Me {
public:
    explicit Me(QJsonObject json = {})
        : json(std::move(json))
    {
    }

    QString id() const;
    QString email() const;
    QString firstName() const;
    QString lastName() const;
    QString fullName() const; // first + " " + last
    QString initials() const; // "AV"; not language-aware upper-casing
    std::optional<QString> phone() const;
    QString country() const;  // default "Türkiye"
    QString language() const; // "TR", "EN", "AUTO" (default)
    QString theme() const;    // "LIGHT", "DARK", "SYSTEM" (default)
    bool isPlatformAdmin() const;
    QList<InstitutionRef> institutions() const; // throws JsonError on a malformed list

    QJsonObject json;
};

// Immutable snapshot of the session. `me` is present exactly when signed in.
struct SessionState {
    AuthStatus status = AuthStatus::loading;
    std::optional<Me> me;
    std::optional<QString> institutionId;

    // The selected membership; the first one when the id matches none; nothing without memberships.
    std::optional<InstitutionRef> institution() const;

    static SessionState loading() { return {}; }
    static SessionState signedOut() { return {AuthStatus::signedOut, std::nullopt, std::nullopt}; }
    static SessionState signedIn(Me me, std::optional<QString> institutionId)
    {
        return {AuthStatus::signedIn, std::move(me), std::move(institutionId)};
    }
};

// Owns the session state. Every change replaces the whole state and emits changed().
// Operations that talk to the server throw ApiException; writes to secure storage throw StorageError.
class SessionController : public QObject {
    Q_OBJECT
public:
    SessionController(Api &api, TokenStore &tokens, QObject *parent = nullptr);

    const SessionState &state() const { return m_state; }

    // Starts the bootstrap (load tokens, GET /auth/me) once; later calls do nothing. The state
    // stays `loading` until it ends. Returns the bootstrap so tests can wait for it.
    QCoro::Task<> start();

    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> refreshMe();
    QCoro::Task<> switchInstitution(QString id);
    QCoro::Task<> logout();
    QCoro::Task<> updateProfile(QJsonObject fields);

Q_SIGNALS:
    void changed(const tarvo::SessionState &state);

private:
    QCoro::Task<> bootstrap();
    QCoro::Task<> afterAuth(QJsonObject data);
    QCoro::Task<> loadMe();
    void setState(SessionState state);
    void onUnauthorized();

    Api &m_api;
    TokenStore &m_tokens;
    SessionState m_state;
    bool m_started = false;
};

// The selected institution id, derived from the session; emits only when the id itself changes.
class InstitutionIdValue : public QObject {
    Q_OBJECT
public:
    explicit InstitutionIdValue(SessionController &session, QObject *parent = nullptr);
    const std::optional<QString> &value() const { return m_value; }

Q_SIGNALS:
    void changed(const std::optional<QString> &id);

private:
    std::optional<QString> m_value;
};

// Whether the user may manage the selected institution (role OWNER or ADMIN); emits only on change.
class CanManageValue : public QObject {
    Q_OBJECT
public:
    explicit CanManageValue(SessionController &session, QObject *parent = nullptr);
    bool value() const { return m_value; }

Q_SIGNALS:
    void changed(bool canManage);

private:
    bool m_value = false;
};

} // namespace tarvo
