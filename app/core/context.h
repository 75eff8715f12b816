#pragma once

#include "core/platform.h"

#include <QString>

#include <memory>
#include <optional>

namespace tarvo {

class Api;
class AppearanceController;
class CanManageValue;
class Catalogs;
class InstitutionIdValue;
class Router;
class ServerConfig;
class SessionController;
class SidebarOpen;
class TokenStore;

// Everything shared for the life of the process, created once by runTarvo and handed to pages.
// Tests build their own in two lines:
//     Platform::Fakes fakes;
//     AppContext ctx(Platform::fakes(&fakes), server.baseUrl());
// Members are destroyed in reverse order of declaration, so a new member that depends on the
// session or the Api goes after them.
class AppContext {
public:
    // Loads the server override from the preferences; the Api talks to `baseUrl` when given
    // (tests), else to the effective server address.
    explicit AppContext(Platform platform, std::optional<QString> baseUrl = std::nullopt);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    SecureStorage &secureStorage() { return *m_platform.secureStorage; }
    Preferences &preferences() { return *m_platform.preferences; }
    UrlLauncher &urlLauncher() { return *m_platform.urlLauncher; }
    FileDialogs &fileDialogs() { return *m_platform.fileDialogs; }
    Clipboard &clipboard() { return *m_platform.clipboard; }
    SidebarOpen &sidebarOpen() { return *m_sidebarOpen; }

    ServerConfig &serverConfig() { return *m_serverConfig; }
    TokenStore &tokens() { return *m_tokens; }
    Api &api() { return *m_api; }
    SessionController &session() { return *m_session; }
    InstitutionIdValue &institutionId() { return *m_institutionId; }
    CanManageValue &canManage() { return *m_canManage; }
    AppearanceController &appearance() { return *m_appearance; }
    // Created on first use, which starts the session bootstrap.
    Router &router();
    Catalogs &catalogs() { return *m_catalogs; }

private:
    Platform m_platform;
    std::unique_ptr<SidebarOpen> m_sidebarOpen;
    std::unique_ptr<ServerConfig> m_serverConfig;
    std::unique_ptr<TokenStore> m_tokens;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<SessionController> m_session;
    std::unique_ptr<InstitutionIdValue> m_institutionId;
    std::unique_ptr<CanManageValue> m_canManage;
    std::unique_ptr<AppearanceController> m_appearance;
    std::unique_ptr<Router> m_router;
    std::unique_ptr<Catalogs> m_catalogs;
};

} // namespace tarvo
