/*
 * Turns location strings into route matches and applies the session's redirect rules. matchRoute
 * splits a path into segments and compares it with each pattern of the same length, capturing
 * ":name" segments as decoded parameters; the first matching route in table order wins.
 * authRedirect picks the page a session status forces. Router::resolve applies it repeatedly,
 * together with the "/" to home rule, before matching. The router re-resolves its current location
 * on every session change and emits changed only when the resulting match differs.
 */
#include "core/router.h"

#include "core/session.h"

#include <QUrl>
#include <QUrlQuery>

namespace tarvo {

namespace {
const auto kSplash = QStringLiteral("/splash");
const auto kLogin = QStringLiteral("/login");
const auto kBlocked = QStringLiteral("/blocked");
const auto kHome = QStringLiteral("/students");

QString pathOf(const QString &location)
{
    // The query is cut first, then any fragment: "/exams/7?tab=a#x" gives "/exams/7", and a
    // location that is only "?x=1" gives "/".
    const int q = location.indexOf(QLatin1Char('?'));
    QString path = q < 0 ? location : location.left(q);
    const int hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        path.truncate(hash);
    return path.isEmpty() ? QStringLiteral("/") : path;
}
} // namespace

const QList<RouteDef> &educatorRoutes()
{
    static const QList<RouteDef> routes = {
        {kSplash, RouteFrame::none},
        {kLogin, RouteFrame::none},
        {kBlocked, RouteFrame::none},
        {QStringLiteral("/"), RouteFrame::none}, // never shown: redirected to the home page
        {kHome, RouteFrame::shell},
        {QStringLiteral("/sections"), RouteFrame::shell},
        {QStringLiteral("/grades"), RouteFrame::shell},
        {QStringLiteral("/exams"), RouteFrame::shell},
        {QStringLiteral("/exams/:id"), RouteFrame::shell},
        {QStringLiteral("/pool"), RouteFrame::shell},
        {QStringLiteral("/optics"), RouteFrame::shell},
        {QStringLiteral("/statistics"), RouteFrame::shell},
        {QStringLiteral("/reports"), RouteFrame::shell},
        {QStringLiteral("/reports/students/:id"), RouteFrame::shell},
    };
    return routes;
}

RouteMatch matchRoute(const QList<RouteDef> &routes, const QString &location)
{
    RouteMatch m;
    m.location = location;
    m.path = pathOf(location);
    const int q = location.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        QString query = location.mid(q + 1);
        const int hash = query.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            query.truncate(hash);
        const QUrlQuery uq(query);
        // When a key repeats, the first value wins: "?a=1&a=2" yields a = "1".
        for (const auto &[key, value] : uq.queryItems(QUrl::FullyDecoded))
            if (!m.query.contains(key))
                m.query.insert(key, value);
    }
    // Empty segments are dropped, so "/exams/7/" and "/exams//7" both give ["exams", "7"], while
    // "/" gives an empty list that matches only the "/" pattern.
    const QStringList parts = m.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const RouteDef &route : routes) {
        const QStringList pattern = route.pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pattern.size() != parts.size())
            continue;
        QHash<QString, QString> params;
        bool ok = true;
        for (qsizetype k = 0; k < pattern.size() && ok; ++k) {
            // A parameter takes the segment percent-decoded: "/exams/:id" against "/exams/a%20b"
            // gives id = "a b".
            if (pattern[k].startsWith(QLatin1Char(':')))
                params.insert(pattern[k].mid(1), QUrl::fromPercentEncoding(parts[k].toUtf8()));
            else
                ok = pattern[k] == parts[k];
        }
        if (!ok)
            continue;
        // Only the first match in table order is kept; with no match, pattern stays empty and
        // frame stays none.
        m.pattern = route.pattern;
        m.frame = route.frame;
        m.params = params;
        break;
    }
    return m;
}

std::optional<QString> authRedirect(const SessionState &state, const QString &path)
{
    switch (state.status) {
    case AuthStatus::loading:
        return path == kSplash ? std::nullopt : std::optional<QString>(kSplash);
    case AuthStatus::signedOut:
        return path == kLogin ? std::nullopt : std::optional<QString>(kLogin);
    case AuthStatus::signedIn:
        break;
    }
    // institution() falls back to the first membership, so a user with no memberships, or whose
    // chosen one is inactive, is sent to the blocked page.
    const auto institution = state.institution();
    const bool usable = institution && institution->isActive;
    if (!usable)
        return path == kBlocked ? std::nullopt : std::optional<QString>(kBlocked);
    // A usable signed-in session never stays on the stand-alone auth pages; it goes home.
    if (path == kBlocked || path == kLogin || path == kSplash)
        return kHome;
    return std::nullopt;
}

Router::Router(SessionController &session, QList<RouteDef> routes, QString initialLocation, QObject *parent)
    : QObject(parent), m_session(session), m_routes(std::move(routes))
{
    // m_current.location holds the redirected location, not the requested one; asking for "/exams"
    // while loading stores "/splash".
    m_current = matchRoute(m_routes, resolve(initialLocation));
    // Each session change re-resolves the current location: when loading ends on "/splash" and the
    // user is signed in with an active institution, the router moves to "/students".
    connect(&session, &SessionController::changed, this, [this] { navigate(m_current.location); });
    // The first read of the session starts its bootstrap; until it ends the splash page shows.
    session.start();
}

QString Router::resolve(QString location) const
{
    // A few rounds settle every chain ("/" -> "/students" -> "/blocked"); the rules cannot loop longer.
    for (int round = 0; round < 4; ++round) {
        // Another chain: signed in and active on "/login" becomes "/students" in the first round,
        // and the second round finds nothing to change and stops.
        const QString path = pathOf(location);
        if (const auto target = authRedirect(m_session.state(), path)) {
            location = *target;
            continue;
        }
        // This rule runs after the session rules, so a signed-out user at "/" lands on the login
        // page, not home.
        if (path == QLatin1String("/")) {
            location = kHome;
            continue;
        }
        break;
    }
    // After four rounds the last location reached is returned as it is.
    return location;
}

void Router::go(const QString &location)
{
    // Pages and session changes share navigate, so both go through the same redirect and change
    // check.
    navigate(location);
}

void Router::navigate(const QString &location)
{
    const RouteMatch next = matchRoute(m_routes, resolve(location));
    // The comparison covers every field, including location and query, so the same path with a
    // different query still emits changed.
    if (next == m_current)
        return;
    m_current = next;
    Q_EMIT changed(m_current);
}

} // namespace tarvo
