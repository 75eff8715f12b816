#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>

namespace tarvo::server {

// Must run once before any other call here (sodium_init).
bool initSecurity();

// argon2id through libsodium; the stored text carries its own salt and parameters.
QString hashPassword(const QString &password);
bool verifyPassword(const QString &storedHash, const QString &password);

// A random token for the client and the hash kept in the database (SHA-256, hex).
QString randomToken();
QString tokenHash(const QString &token);

// A readable random password for invited staff and the demo accounts.
QString randomPassword(int length = 12);

// Slows down repeated failed sign-ins per e-mail: after a few failures the address is locked
// for a period that doubles with every further failure (capped).
class LoginThrottle
{
public:
    // Seconds the caller must still wait, or 0 when a try is allowed now.
    qint64 waitSeconds(const QString &email);
    void failed(const QString &email);
    void succeeded(const QString &email);

private:
    struct Entry
    {
        int failures = 0;
        QDateTime lockedUntil;
    };
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace tarvo::server
