#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tarvo {

class SessionController;
struct SessionState;

// Where a route's page is shown: alone, or inside the application shell.
enum class RouteFrame { none, shell };

struct RouteDef {
    QString pattern; // "/exams/:id"
    RouteFrame frame = RouteFrame::shell;
};

// The educator table: the stand-alone pages, "/" and the pages of the shell.
const QList<RouteDef> &educatorRoutes();

// A location resolved against the route table.
struct RouteMatch {
    QString location;              // path and query, as navigated to
    QString path;                  // without the query
    QString pattern;               // the matching route's pattern; empty when no route matches
    RouteFrame frame = RouteFrame::none;
    QHash<QString, QString> params; // path parameters, decoded
    QHash<QString, QString> query;  // query parameters, decoded

    bool matched() const { return !pattern.isEmpty(); }
    QString param(const QString &name) const { return params.value(name); }
    std::optional<QString> queryValue(const QString &name) const
    {
        const auto it = query.constFind(name);
        return it == query.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    bool operator==(const RouteMatch &) const = default;
};

RouteMatch matchRoute(const QList<RouteDef> &routes, const QString &location);

// The session rules: the path to go to instead of `path`, or nothing to stay.
std::optional<QString> authRedirect(const SessionState &state, const QString &path);

// The one router of the process. Every navigation and every session change runs the redirect rule;
// pages navigate with go(), which replaces the current location.
class Router : public QObject {
    Q_OBJECT
public:
    Router(SessionController &session, QList<RouteDef> routes = educatorRoutes(),
           QString initialLocation = QStringLiteral("/students"), QObject *parent = nullptr);

    const RouteMatch &current() const { return m_current; }
    const QList<RouteDef> &routes() const { return m_routes; }

    void go(const QString &location);

Q_SIGNALS:
    // Emitted when the location changes (a redirect that leaves it where it is emits nothing).
    void changed(const tarvo::RouteMatch &match);

private:
    QString resolve(QString location) const;
    void navigate(const QString &location);

    SessionController &m_session;
    QList<RouteDef> m_routes;
    RouteMatch m_current;
};

} // namespace tarvo
