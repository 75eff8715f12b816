#pragma once

#include "core/router.h"
#include "core/shell.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QTranslator;

namespace tarvo {

class AppContext;
class I18nScope;

// Builds the page of a route: a stand-alone page, or the content of the shell.
QWidget *createPage(AppContext &ctx, const RouteMatch &match);

// The root component: joins router, theme, look-and-language choice and localisation.
class TarvoApp : public QWidget {
    Q_OBJECT
public:
    explicit TarvoApp(AppContext &ctx, QWidget *parent = nullptr);
    ~TarvoApp() override;

    QWidget *currentPage() const { return m_page; }
    AppShell *shell() const { return m_shell; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showRoute(const RouteMatch &match);
    void applyAppearance();
    void applyLanguage();

    AppContext &m_ctx;
    QStackedLayout *m_stack;
    I18nScope *m_scope;
    QTranslator *m_qtTranslator;
    QPointer<AppShell> m_shell; // kept while the pages change inside it
    QPointer<QWidget> m_page;
    QString m_pageLocation;
    bool m_pageInShell = false;
};

} // namespace tarvo
