#include "core/config.h"

#include "core/errors.h"
#include "core/platform.h"

#include <QRegularExpression>
#include <QUrl>

namespace tarvo {

namespace {
const QString kServerUrlKey = QStringLiteral("server_url");
}

QString defaultApiUrl()
{
    // TARVO_DEFAULT_API_URL is set at build time.
    return QStringLiteral(TARVO_DEFAULT_API_URL);
}

QString normalizeServerUrl(const QString &typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        return defaultApiUrl();
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://")))
        text.prepend(QLatin1String("http://"));

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw UserError(QStringLiteral("Geçersiz sunucu adresi: ") + typed.trimmed());

    const QString scheme = url.scheme();
    QString host = url.host(QUrl::FullyEncoded); // lower case; IDN in its ASCII form
    // host() returns an IPv6 address without brackets, so they are added back.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6 literal

    QString port;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        port = QLatin1Char(':') + QString::number(url.port());

    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    // "/api//" becomes "/api", and "/" becomes empty.
    QString path = url.path(QUrl::FullyEncoded).remove(trailingSlashes);
    if (path.isEmpty())
        path = QStringLiteral("/api");

    return scheme + QLatin1String("://") + host + port + path;
}

ServerConfig::ServerConfig(Preferences &preferences)
    : m_preferences(preferences)
{
}

void ServerConfig::loadServerOverride()
{
    m_override = m_preferences.value(kServerUrlKey);
}

QString ServerConfig::saveServerOverride(const QString &text)
{
    // A blank text removes the key instead of storing the default.
    if (!text.trimmed().isEmpty()) {
        const QString normalized = normalizeServerUrl(text); // throws before anything changes
        m_override = normalized;
        m_preferences.setValue(kServerUrlKey, normalized);
    } else {
        m_override.reset();
        m_preferences.remove(kServerUrlKey);
    }
    return effectiveServerUrl();
}

} // namespace tarvo
