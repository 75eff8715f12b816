/*
 * Builds the process-wide services in dependency order: platform services and stored settings
 * first, then tokens and the Api, then the session and everything that reads it. Only the router
 * is built on demand.
 */
#include "core/context.h"

#include "core/api.h"
#include "core/appearance_bar.h"
#include "core/catalog.h"
#include "core/config.h"
#include "core/router.h"
#include "core/session.h"
#include "core/shell.h"

namespace tarvo {

AppContext::AppContext(Platform platform, std::optional<QString> baseUrl)
    : m_platform(std::move(platform))
    , m_sidebarOpen(std::make_unique<SidebarOpen>())
    , m_serverConfig(std::make_unique<ServerConfig>(*m_platform.preferences))
    , m_tokens(std::make_unique<TokenStore>(*m_platform.secureStorage))
{
    // This must run before the Api is built, so that effectiveServerUrl already reflects a saved
    // override when no baseUrl is given.
    m_serverConfig->loadServerOverride();
    m_api = std::make_unique<Api>(*m_tokens, baseUrl.value_or(m_serverConfig->effectiveServerUrl()));
    m_session = std::make_unique<SessionController>(*m_api, *m_tokens);
    m_institutionId = std::make_unique<InstitutionIdValue>(*m_session);
    m_canManage = std::make_unique<CanManageValue>(*m_session);
    m_appearance = std::make_unique<AppearanceController>(*m_session, *m_platform.preferences);
    m_catalogs = std::make_unique<Catalogs>(*m_api, *m_institutionId);
}

AppContext::~AppContext() = default;

Router &AppContext::router()
{
    // The router is built on the first call only; later calls return the same object.
    if (!m_router)
        m_router = std::make_unique<Router>(*m_session);
    return *m_router;
}

} // namespace tarvo
