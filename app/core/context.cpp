#include "core/context.h"

#include "core/api.h"
#include "core/config.h"
#include "core/session.h"

namespace tarvo {

AppContext::AppContext(Platform platform, std::optional<QString> baseUrl)
    : m_platform(std::move(platform))
    , m_serverConfig(std::make_unique<ServerConfig>(*m_platform.preferences))
    , m_tokens(std::make_unique<TokenStore>(*m_platform.secureStorage))
{
    m_serverConfig->loadServerOverride();
    m_api = std::make_unique<Api>(*m_tokens, baseUrl.value_or(m_serverConfig->effectiveServerUrl()));
    m_session = std::make_unique<SessionController>(*m_api, *m_tokens);
    m_institutionId = std::make_unique<InstitutionIdValue>(*m_session);
    m_canManage = std::make_unique<CanManageValue>(*m_session);
}

AppContext::~AppContext() = default;

} // namespace tarvo
