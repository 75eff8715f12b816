/*
 * Turns router changes into the visible screen of one root widget and keeps its theme and language
 * in step with the appearance controller. createPage maps a route's pattern to a widget. showRoute
 * places that widget either inside a lazily built AppShell or directly on the stacked layout as a
 * stand-alone page, and disposes of whatever it replaces. The constructor reads the desktop's dark
 * preference, applies theme and language once, then subscribes to appearance and router signals
 * and shows the router's current route.
 */
#include "app.h"

#include "core/appearance_bar.h"
#include "core/context.h"
#include "core/flavor.h"
#include "core/i18n.h"
#include "core/shell.h"
#include "core/theme.h"
#include "features/auth/auth_pages.h"
#include "features/grades/grades_page.h"
#include "features/sections/sections_page.h"
#include "features/students/students_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QStackedLayout>
#include <QTranslator>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Until a page's own screen exists, the shell shows its frame with the page's title.
class PlaceholderPage : public PageScaffold {
public:
    // The untranslated title is kept in m_source so it can be passed through t() again whenever
    // the language changes; the content is an empty QWidget.
    explicit PlaceholderPage(const QString &title) : PageScaffold(t(title), {}, new QWidget), m_source(title)
    {
        setObjectName(QStringLiteral("placeholderPage"));
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // On LanguageChange the title is rebuilt from the stored source text; the base handler
        // still runs for every event type.
        if (event->type() == QEvent::LanguageChange)
            setTitle(t(m_source));
        PageScaffold::changeEvent(event);
    }

private:
    // Source title as given to the constructor; it is empty when shellTitles has no entry for the
    // pattern.
    QString m_source;
};

// Shown inside the shell for any location the router could not match; its one button leads to
// /students.
class NotFoundPage : public QWidget {
public:
    NotFoundPage(AppContext &ctx, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("notFoundPage"));
        auto *layout = new QVBoxLayout(this);
        layout->addStretch(1);
        auto *text = new QLabel(QStringLiteral("Aradığınız sayfa bulunamadı."), this);
        setTextRole(text, TextRole::muted);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        auto *home = new QPushButton(QStringLiteral("Ana sayfaya dön"), this);
        home->setObjectName(QStringLiteral("goHome"));
        Router *router = &ctx.router();
        // The router is the connection's context object, so the lambda is dropped if the router
        // goes away before the button.
        connect(home, &QPushButton::clicked, router, [router] { router->go(QStringLiteral("/students")); });
        layout->addWidget(home, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }
};

// Maps shell route patterns to the source text of their placeholder titles; detail patterns such
// as /exams/:id reuse their list page's title. A pattern with no entry yields an empty QString
// from value().
const QHash<QString, QString> &shellTitles()
{
    static const QHash<QString, QString> titles = {
        {QStringLiteral("/students"), QStringLiteral("Öğrenciler")},
        {QStringLiteral("/sections"), QStringLiteral("Şubeler")},
        {QStringLiteral("/grades"), QStringLiteral("Sınıflar")},
        {QStringLiteral("/exams"), QStringLiteral("Denemelerim")},
        {QStringLiteral("/exams/:id"), QStringLiteral("Denemelerim")},
        {QStringLiteral("/pool"), QStringLiteral("Deneme Havuzu")},
        {QStringLiteral("/optics"), QStringLiteral("Optikler")},
        {QStringLiteral("/statistics"), QStringLiteral("İstatistikler")},
        {QStringLiteral("/reports"), QStringLiteral("Raporlar")},
        {QStringLiteral("/reports/students/:id"), QStringLiteral("Raporlar")},
    };
    return titles;
}

} // namespace

// Order matters: splash, login and blocked are tested before matched(), any unmatched route gets
// NotFoundPage before the three dedicated shell pages are compared, and every other pattern falls
// through to a PlaceholderPage titled from shellTitles.
QWidget *createPage(AppContext &ctx, const RouteMatch &match)
{
    const QString &p = match.pattern;
    if (p == QLatin1String("/splash"))
        return new SplashPage;
    if (p == QLatin1String("/login"))
        return new LoginPage(ctx);
    if (p == QLatin1String("/blocked"))
        return new BlockedPage(ctx);
    if (!match.matched())
        return new NotFoundPage(ctx);
    if (p == QLatin1String("/students"))
        return new StudentsPage(ctx);
    if (p == QLatin1String("/sections"))
        return new SectionsPage(ctx);
    if (p == QLatin1String("/grades"))
        return new GradesPage(ctx);
    return new PlaceholderPage(shellTitles().value(p));
}

TarvoApp::TarvoApp(AppContext &ctx, QWidget *parent)
    : QWidget(parent), m_ctx(ctx), m_scope(new I18nScope(this)), m_qtTranslator(new QTranslator(this))
{
    setObjectName(QStringLiteral("tarvoApp"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    AppearanceController &appearance = ctx.appearance();
    // Read the desktop's preference before the panel's own palette hides it.
    appearance.setSystemDark(detectSystemDark());
    // Theme and language are applied once here because the signals connected below fire only on
    // later changes.
    applyAppearance();
    applyLanguage();
    connect(&appearance, &AppearanceController::brightnessChanged, this, [this] { applyAppearance(); });
    // changed also fires for theme-only changes; applyLanguage tolerates this by skipping the
    // translator reload when the language is unchanged.
    connect(&appearance, &AppearanceController::changed, this, [this] { applyLanguage(); });

    Router &router = ctx.router();
    connect(&router, &Router::changed, this, [this](const RouteMatch &match) { showRoute(match); });
    showRoute(router.current());
}

TarvoApp::~TarvoApp()
{
    // The translator must leave the application's list before its QObject parent deletes it.
    QCoreApplication::removeTranslator(m_qtTranslator);
}

void TarvoApp::applyAppearance()
{
    applyTheme(buildTheme(m_ctx.appearance().brightness()));
}

void TarvoApp::applyLanguage()
{
    // Only two locales are used: en_US when the appearance is English, tr_TR otherwise. Child
    // widgets without their own locale inherit this one.
    const bool english = m_ctx.appearance().value().english();
    const QLocale locale = english ? QLocale(QLocale::English, QLocale::UnitedStates)
                                   : QLocale(QLocale::Turkish, QLocale::Turkey);
    setLocale(locale);
    // The toolkit's own texts (context menus of text fields, standard buttons) in the same language.
    const bool already = m_qtTranslator->language() == (english ? QStringLiteral("en") : QStringLiteral("tr"));
    if (!already) {
        // The translator is removed before load() replaces its contents; if loading from the Qt
        // translations directory fails it stays uninstalled.
        QCoreApplication::removeTranslator(m_qtTranslator);
        if (m_qtTranslator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(m_qtTranslator);
    }
    m_scope->setI18n(I18n(english));
}

void TarvoApp::changeEvent(QEvent *event)
{
    // setSystemDark ignores unchanged values, and off Windows detectSystemDark repeats its first
    // answer.
    if (event->type() == QEvent::ThemeChange)
        m_ctx.appearance().setSystemDark(detectSystemDark());
    QWidget::changeEvent(event);
}

void TarvoApp::showRoute(const RouteMatch &match)
{
    // The same location keeps its page and its state.
    if (m_page && match.location == m_pageLocation)
        return;
    // Comparison is by location, not pattern, so two locations sharing /exams/:id each get a fresh
    // page.
    m_pageLocation = match.location;
    QWidget *page = createPage(m_ctx, match);
    page->setProperty("routeLocation", match.location);
    // Unmatched routes count as shell routes, so the not-found page appears inside the shell
    // frame.
    const bool inShell = match.frame == RouteFrame::shell || !match.matched();
    if (inShell) {
        // The shell is built only on the first shell route after start or after a stand-alone
        // page; its navigate signal feeds Router::go.
        if (!m_shell) {
            m_shell = new AppShell(m_ctx);
            Router *router = &m_ctx.router();
            connect(m_shell, &AppShell::navigate, router, [router](const QString &path) { router->go(path); });
            m_stack->addWidget(m_shell);
        }
        m_shell->setCurrentPath(match.path);
        m_shell->setPage(page);
        m_stack->setCurrentWidget(m_shell);
        // A stand-alone page before this one goes; the shell replaces its own pages.
        if (m_page && !m_pageInShell) {
            m_page->hide();
            // hide removes the old page from view now, while deleteLater postpones destruction
            // until control returns to the event loop.
            m_page->deleteLater();
        }
    } else {
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
        // The previous page goes whether it was stand-alone or in the shell; m_page is a QPointer,
        // so it is already null if the page was deleted elsewhere.
        if (m_page) {
            m_page->hide();
            m_page->deleteLater();
        }
        if (m_shell) {
            m_shell->hide();
            m_shell->deleteLater();
            // clear() is needed because a QPointer nulls only at actual destruction, which
            // deleteLater postpones; without it a shell route arriving first would reuse the
            // doomed shell.
            m_shell.clear();
        }
    }
    m_page = page;
    // Decides on the next call whether the outgoing page is deleted here or left to the shell.
    m_pageInShell = inShell;
}

} // namespace tarvo
