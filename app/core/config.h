#pragma once

#include "core/errors.h"

#include <QString>

#include <optional>

namespace tarvo {

class Preferences;

// The built-in server address (an HTTPS base URL whose path is /api), a build setting.
QString defaultApiUrl();

// Turns a typed address into a server address: scheme://host[:port]/path without trailing slash.
// Blank gives defaultApiUrl(); no scheme means http://; an empty path becomes /api; a default port,
// user info, query and fragment are dropped. Throws UserError when the text is not a usable URL.
QString normalizeServerUrl(const QString &typed);

// The user's server address override, persisted in the preferences under "server_url".
class ServerConfig {
public:
    explicit ServerConfig(Preferences &preferences);

    void loadServerOverride();
    // Normalises and stores a non-blank text, or clears the override for a blank one; returns the
    // effective address afterwards. On an unparsable text it throws and changes nothing.
    QString saveServerOverride(const QString &text);

    const std::optional<QString> &serverOverride() const { return m_override; }
    QString effectiveServerUrl() const { return m_override.value_or(defaultApiUrl()); }

private:
    Preferences &m_preferences;
    std::optional<QString> m_override;
};

} // namespace tarvo
