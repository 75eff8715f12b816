/*
 * Wraps libsodium for password hashing, session tokens and generated passwords, and keeps an
 * in-memory count of failed sign-ins per e-mail. Clients get the text from randomToken, while the
 * database only ever sees its tokenHash. LoginThrottle's three calls share one mutex-guarded hash
 * map, so concurrent request threads don't race on it.
 */
#include "domain/security.h"

#include <sodium.h>

#include <algorithm>

namespace tarvo::server {

bool initSecurity()
{
    return sodium_init() >= 0;
}

QString hashPassword(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // A nonzero result gives the caller an empty text. On success `out` holds a NUL-terminated
    // ASCII string, which fromLatin1 copies up to the NUL.
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &storedHash, const QString &password)
{
    const QByteArray stored = storedHash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // An empty stored hash is refused here without reaching libsodium.
    if (stored.isEmpty())
        return false;
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    // 32 random bytes in URL-safe Base64 without padding give a 43-character token.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenHash(const QString &token)
{
    const QByteArray in = token.toUtf8();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(in.constData()), quint64(in.size()));
    // The 32-byte digest becomes 64 lowercase hex characters, always the same for the same token,
    // so the database can be searched by it.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

QString randomPassword(int length)
{
    // No look-alike characters (0/O, 1/l/I), so it can be read out and typed.
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int k = 0; k < length; ++k)
        out += QLatin1Char(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return out;
}

namespace {
constexpr int freeFailures = 5;
constexpr qint64 firstLockSeconds = 30;
constexpr qint64 maxLockSeconds = 15 * 60;
} // namespace

qint64 LoginThrottle::waitSeconds(const QString &email)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.constFind(email);
    if (it == m_entries.cend() || !it->lockedUntil.isValid())
        return 0;
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(it->lockedUntil);
    return std::max<qint64>(0, left);
}

void LoginThrottle::failed(const QString &email)
{
    std::lock_guard lock(m_mutex);
    // Bounded memory under a flood of made-up addresses: drop entries whose lock has run out.
    if (m_entries.size() > 10000) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = (!it->lockedUntil.isValid() || it->lockedUntil < now) ? m_entries.erase(it) : std::next(it);
    }
    Entry &e = m_entries[email];
    ++e.failures;
    // Failures 1 to 4 set no lock. From the fifth, the lock is 30 s doubled for each further
    // failure: 5th → 30, 6th → 60, 9th → 480, 10th → 960, capped to 900. The count is not reset
    // when a lock runs out, so the next failure locks for longer again.
    if (e.failures >= freeFailures) {
        const int extra = std::min(e.failures - freeFailures, 10);
        const qint64 seconds = std::min(maxLockSeconds, firstLockSeconds << extra);
        e.lockedUntil = QDateTime::currentDateTimeUtc().addSecs(seconds);
    }
}

void LoginThrottle::succeeded(const QString &email)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(email);
}

} // namespace tarvo::server
