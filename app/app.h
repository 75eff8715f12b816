#pragma once

#include "core/router.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QTranslator;

namespace tarvo {

class AppContext;
class I18nScope;

// The frame around every signed-in page; it stays while the pages change inside it.
class ShellFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows `page` as the content, taking ownership; the previous page is deleted.
    virtual void setPage(QWidget *page) = 0;
};

// Builds the page of a route: a stand-alone page, or the content of the shell.
QWidget *createPage(AppContext &ctx, const RouteMatch &match);
ShellFrame *createShell(AppContext &ctx);

// The root component: joins router, theme, look-and-language choice and localisation.
class TarvoApp : public QWidget {
    Q_OBJECT
public:
    explicit TarvoApp(AppContext &ctx, QWidget *parent = nullptr);
    ~TarvoApp() override;

    QWidget *currentPage() const { return m_page; }
    ShellFrame *shell() const { return m_shell; }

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
    QPointer<ShellFrame> m_shell;
    QPointer<QWidget> m_page;
    QString m_pageLocation;
};

} // namespace tarvo
