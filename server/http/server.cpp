/*
 * Runs the HTTP API on cpp-httplib. Server owns the Store and, while started, an Impl holding the
 * httplib server plus the login throttle and student index that every request shares. Impl is the
 * Routes target that the register functions fill. Each route is wrapped so the guard checks the
 * caller first, and exceptions become JSON {"message": ...} answers. start binds, runs the listen
 * loop on its own thread and waits until it runs; stop ends the loop, joins the thread and drops
 * Impl.
 */
#include "http/server.h"

#include "api/api.h"
#include "domain/security.h"
#include "http/http_error.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <exception>

namespace tarvo::server {

namespace {

// Turkish fallback texts for error responses that httplib produces itself, such as an unmatched
// route or an oversized body.
QString defaultMessage(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Geçersiz istek.");
    case 401:
        return QStringLiteral("Oturum açmanız gerekiyor.");
    case 403:
        return QStringLiteral("Bu işlem için yetkiniz yok.");
    case 404:
        return QStringLiteral("İstenen kaynak bulunamadı.");
    case 405:
        return QStringLiteral("Bu işlem desteklenmiyor.");
    case 413:
        return QStringLiteral("Gönderilen dosya çok büyük.");
    default:
        return status >= 500 ? QStringLiteral("Sunucu hatası.") : QStringLiteral("İstek başarısız.");
    }
}

void writeError(httplib::Response &res, int status, const QString &message)
{
    res.status = status;
    const QJsonObject o{{QStringLiteral("message"), message}};
    res.set_content(QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

} // namespace

class Server::Impl : public Routes
{
public:
    Impl(Store &store, const ServerOptions &options) : m_store(store), m_options(options)
    {
        // httplib refuses bodies above maxUploadBytes with 413. The error handler below then
        // states the limit in whole MB: 5 MiB → "en fazla 5 MB".
        m_http.set_payload_max_length(size_t(options.maxUploadBytes));
        m_http.set_keep_alive_max_count(1000);
        // Headers and body leave in separate writes; without this, Nagle plus delayed ACKs stall answers.
        m_http.set_tcp_nodelay(true);
        m_http.set_error_handler(httplib::Server::HandlerWithResponse(
            [this](const httplib::Request &, httplib::Response &res) -> httplib::Server::HandlerResponse {
            // A response that already has a body, such as one written by writeError in a route,
            // passes through unchanged. Only empty error answers get the JSON message.
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            QString message = defaultMessage(res.status);
            if (res.status == 413)
                message = QStringLiteral("Gönderilen dosya çok büyük (en fazla %1 MB).")
                              .arg(m_options.maxUploadBytes / (1024 * 1024));
            writeError(res, res.status, message);
            return httplib::Server::HandlerResponse::Handled;
        }));
        // Each register call adds its routes through get, post, patch and del on this object.
        registerAuthRoutes(*this);
        registerInstitutionRoutes(*this);
        registerReferenceRoutes(*this);
        registerSectionRoutes(*this);
        registerStudentRoutes(*this);
    }

    void get(const char *pattern, Access access, Handler handler) override
    {
        // The prefix group does not capture, so the group numbers used with Context::pathId are
        // those of the route's own pattern.
        m_http.Get(withPrefix(pattern), wrap(access, std::move(handler)));
    }
    void post(const char *pattern, Access access, Handler handler) override
    {
        m_http.Post(withPrefix(pattern), wrap(access, std::move(handler)));
    }
    void patch(const char *pattern, Access access, Handler handler) override
    {
        m_http.Patch(withPrefix(pattern), wrap(access, std::move(handler)));
    }
    void del(const char *pattern, Access access, Handler handler) override
    {
        m_http.Delete(withPrefix(pattern), wrap(access, std::move(handler)));
    }

    httplib::Server m_http;

private:
    // The panel's server address ends in /api; the same routes answer with and without it.
    static std::string withPrefix(const char *pattern) { return std::string("(?:/api)?") + pattern; }

    httplib::Server::Handler wrap(Access access, Handler handler)
    {
        return [this, access, handler = std::move(handler)](const httplib::Request &req, httplib::Response &res) {
            // The caller fields start at 0 with an empty role. guard fills in those that the
            // access level needs.
            Context ctx{req, res, m_store, m_options, m_throttle, m_studentIndex, 0, 0, {}};
            try {
                guard(ctx, access);
                handler(ctx);
            } catch (const HttpError &e) {
                // An HttpError keeps its status and message. Any other std::exception becomes a
                // 500 with a fixed text.
                writeError(res, e.status(), e.message());
            } catch (const std::exception &) {
                writeError(res, 500, QStringLiteral("Sunucu hatası."));
            }
        };
    }

    // Bearer token → user (401); X-Institution-Id → membership (403); suspended → 403; role → 403.
    void guard(Context &ctx, Access access)
    {
        if (access == Access::Public)
            return;
        // The header must be exactly "Bearer " followed by at least one character, and the prefix
        // is case-sensitive.
        const std::string header = ctx.req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
            throw HttpError(401, QStringLiteral("Oturum açmanız gerekiyor."));
        const QString token = QString::fromStdString(header.substr(prefix.size())).trimmed();
        // Only the SHA-256 of the token is looked up, among access tokens whose expiry (in epoch
        // seconds) is still ahead. An invalid result means 401.
        QSqlQuery q = m_store.exec(
            QStringLiteral("SELECT user_id FROM tokens WHERE hash = ? AND kind = 'access' AND expires_at > ?"),
            {tokenHash(token), QDateTime::currentSecsSinceEpoch()});
        const QVariant user = scalar(q);
        if (!user.isValid())
            throw HttpError(401, QStringLiteral("Oturumunuzun süresi doldu. Lütfen yeniden giriş yapın."));
        ctx.userId = user.toLongLong();
        if (access == Access::Signed)
            return;

        const QString institution = QString::fromStdString(ctx.req.get_header_value("X-Institution-Id")).trimmed();
        if (institution.isEmpty())
            throw forbidden(QStringLiteral("Kurum seçilmedi."));
        bool ok = false;
        const qint64 institutionId = institution.toLongLong(&ok);
        // A non-numeric institution id gets the same answer as an institution the user does not
        // belong to.
        if (!ok)
            throw forbidden(QStringLiteral("Bu kuruma erişim yetkiniz yok."));
        QSqlQuery m = m_store.exec(QStringLiteral("SELECT m.role, i.is_active FROM memberships m "
                                                  "JOIN institutions i ON i.id = m.institution_id "
                                                  "WHERE m.user_id = ? AND m.institution_id = ?"),
                                   {ctx.userId, institutionId});
        if (!m.next())
            throw forbidden(QStringLiteral("Bu kuruma erişim yetkiniz yok."));
        // A suspended institution is refused before the role is looked at, for every member,
        // owners included.
        if (!m.value(1).toBool())
            throw forbidden(QStringLiteral("Kurum hesabı askıya alındı. Kurumun verilerine erişilemiyor."));
        ctx.institutionId = institutionId;
        ctx.role = m.value(0).toString();
        // Access::Member passes here with any role, while Manager needs OWNER or ADMIN.
        if (access == Access::Manager && ctx.role != QLatin1String("OWNER") && ctx.role != QLatin1String("ADMIN"))
            throw forbidden(QStringLiteral("Bu işlem için yetkiniz yok. Yalnızca kurum yöneticileri değişiklik yapabilir."));
    }

    Store &m_store;
    const ServerOptions &m_options;
    LoginThrottle m_throttle;
    StudentIndex m_studentIndex;
};

Server::Server(ServerOptions options) : m_options(std::move(options))
{
    // libsodium is initialised before any request can hash a token. The Store is only constructed
    // here; openStore opens it.
    initSecurity();
    m_store = std::make_unique<Store>(m_options.dbPath);
}

Server::~Server()
{
    // Stopping first joins the listen thread before the Store it uses is destroyed.
    stop();
}

bool Server::openStore(QString *error)
{
    return m_store->open(error);
}

bool Server::start(const QString &host, int port, QString *error)
{
    // A client that hangs up mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Each start builds a fresh Impl, so routes are registered anew and the throttle and student
    // index begin empty.
    m_impl = std::make_unique<Impl>(*m_store, m_options);
    const std::string h = host.toStdString();
    // Port 0 lets the system pick a free port, which becomes m_port. A failed bind yields −1 in
    // either branch.
    if (port == 0)
        m_port = m_impl->m_http.bind_to_any_port(h);
    else
        m_port = m_impl->m_http.bind_to_port(h, port) ? port : -1;
    if (m_port <= 0) {
        if (error)
            *error = QStringLiteral("%1:%2 adresinde dinlenemiyor.").arg(host).arg(port);
        m_impl.reset();
        return false;
    }
    m_thread = std::thread([impl = m_impl.get()] { impl->m_http.listen_after_bind(); });
    // stop() only works on a running server: wait until the loop has started.
    while (!m_impl->m_http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void Server::stop()
{
    // Does nothing when the server never started. The order stop, join, reset matters, because the
    // listen thread holds a raw pointer to Impl until it returns.
    if (m_impl)
        m_impl->m_http.stop();
    if (m_thread.joinable())
        m_thread.join();
    m_impl.reset();
}

} // namespace tarvo::server
