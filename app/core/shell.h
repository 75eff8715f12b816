#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QVariantAnimation;

// The frame of every signed-in page: sidebar (or drawer), institution switcher, user menu and the
// page header that every page draws with PageScaffold.
namespace tarvo {

class AppContext;
class SessionController;
struct SessionState;

// Whether the permanent sidebar is shown on wide windows. Lives as long as the application and
// starts shown on every start (not persisted).
class SidebarOpen : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool value() const { return m_open; }
    void toggle();

Q_SIGNALS:
    void changed(bool open);

private:
    bool m_open = true;
};

// The permanent sidebar from this window width on, the drawer below.
inline constexpr int kSidebarWidth = 1000;

// Line icons of the shell, painted in any colour so they follow the theme.
enum class ShellIcon {
    people, building, layers, assignment, barChart, document, panel, moreHorizontal, chevronDown,
    chevronRight, chevronUpDown, check, search, account, gear, newspaper, help, signOut
};
QIcon shellIcon(ShellIcon icon, const QColor &color, int size = 18);

// The role shown under the institution name (not localised).
QString roleLabel(const QString &role);

// One entry of the navigation list; a group has no route and has children.
struct NavEntry {
    QString label; // Turkish, localised when shown
    std::optional<ShellIcon> icon;
    QString route;
    QList<NavEntry> children;
};
const QList<NavEntry> &navEntries();

// A leaf is active on its own route and on every path below it ("/exams/7" for "/exams").
bool navActive(const QString &route, const QString &path);

// ---- Institution switcher and user button --------------------------------------------------

// A clickable row of a pop-up (switcher rows, user menu entries): optional icon, label, optional
// check mark; `selected` rows carry the selected colour.
class MenuRow : public QAbstractButton {
    Q_OBJECT
public:
    MenuRow(const QString &text, std::optional<ShellIcon> icon, int height, QWidget *parent = nullptr);
    void setSelectedRow(bool selected);
    bool isSelectedRow() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<ShellIcon> m_icon;
    int m_height;
    bool m_selected = false;
    bool m_hover = false;
};

// A pop-up panel in the menu look; closes on a click outside. Up and Down move between the rows,
// Return chooses the focused one.
class PopupPanel : public QFrame {
    Q_OBJECT
public:
    explicit PopupPanel(QWidget *parent);

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The membership pop-up: a search field, the caption "Kurumlar" and one row per matching membership.
class InstitutionPopup : public PopupPanel {
    Q_OBJECT
public:
    InstitutionPopup(const SessionState &state, QWidget *parent);
    QLineEdit *searchField() const { return m_search; }

Q_SIGNALS:
    void chosen(const QString &id);

private:
    void filter();

    struct Entry {
        QString id;
        QString name;
    };
    QList<Entry> m_entries;
    std::optional<QString> m_selectedId;
    QLineEdit *m_search;
    QVBoxLayout *m_rows;
};

// The face at the top of the sidebar: badge, institution name and role; opens the pop-up.
class InstitutionSwitcher : public QAbstractButton {
    Q_OBJECT
public:
    explicit InstitutionSwitcher(AppContext &ctx, QWidget *parent = nullptr);
    void setState(const SessionState &state);
    QString displayName() const { return m_name; }
    QString badgeText() const;
    QString roleText() const { return m_role; }
    InstitutionPopup *popup() const { return m_popup; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // After a switch to another institution, while the switcher is still shown.
    void switched();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void open();
    void choose(const QString &id);

    AppContext &m_ctx;
    QString m_name;
    QString m_role;
    QPointer<InstitutionPopup> m_popup;
    bool m_hover = false;
};

// The user menu: header with avatar, name and e-mail, then profile, settings, bulletin, FAQ, sign-out.
class UserMenu : public PopupPanel {
    Q_OBJECT
public:
    UserMenu(const SessionState &state, QWidget *parent);

Q_SIGNALS:
    void chosen(const QString &value);

private:
    MenuRow *mi(const QString &value, ShellIcon icon, const QString &label);
};

// The face at the bottom of the sidebar: avatar, full name and a chevron; opens the user menu.
class UserButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit UserButton(AppContext &ctx, QWidget *parent = nullptr);
    void setState(const SessionState &state);
    UserMenu *menu() const { return m_menu; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void open();
    void choose(const QString &value);

    AppContext &m_ctx;
    QString m_initials;
    QString m_fullName;
    QPointer<UserMenu> m_menu;
    bool m_hover = false;
};

// ---- Sidebar ----------------------------------------------------------------------------------

// One entry of the navigation list, painted: icon, label, chevron for a group, the child line.
class NavItem : public QAbstractButton {
    Q_OBJECT
public:
    NavItem(const NavEntry &entry, bool child, QWidget *parent = nullptr);
    const NavEntry &entry() const { return m_entry; }
    bool isGroup() const { return !m_entry.children.isEmpty(); }
    bool isChild() const { return m_child; }
    // Active (leaf on its route) or highlighted (collapsed group holding the current page).
    void setHighlighted(bool highlighted, bool active, bool animate);
    bool isHighlighted() const { return m_highlighted; }
    void setExpanded(bool expanded);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor targetBackground() const;
    void animateBackground(bool animate);

    NavEntry m_entry;
    bool m_child;
    bool m_highlighted = false;
    bool m_active = false;
    bool m_expanded = true;
    bool m_hover = false;
    QColor m_background;
    QVariantAnimation *m_animation;
};

// The navigation column: switcher, the navigation list, the user button.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(AppContext &ctx, bool inDrawer, QWidget *parent = nullptr);

    bool inDrawer() const { return m_inDrawer; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setCurrentPath(const QString &path);
    QString currentPath() const { return m_path; }
    InstitutionSwitcher *switcher() const { return m_switcher; }
    UserButton *userButton() const { return m_user; }
    QList<NavItem *> items() const { return m_items; }

Q_SIGNALS:
    // A leaf was chosen, or the institution was switched ("/students").
    void navigate(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void refresh(bool animate);

    AppContext &m_ctx;
    bool m_inDrawer;
    bool m_expanded = true;
    QString m_path;
    InstitutionSwitcher *m_switcher;
    UserButton *m_user;
    QVBoxLayout *m_list;
    QList<NavItem *> m_items;
};

// ---- Frame --------------------------------------------------------------------------------------

class Drawer;

// The frame around the routed page: a permanent 256-px sidebar from 1000 px on, a slide-in drawer
// below. Follows the router's location and the sidebar flag.
class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(AppContext &ctx, QWidget *parent = nullptr);
    ~AppShell() override;

    // Shows `page`, taking ownership; the previous page is deleted.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    bool isWide() const;
    Sidebar *sidebar() const { return m_sidebar; } // the permanent one, null when not shown
    Sidebar *drawerSidebar() const;
    bool drawerOpen() const;
    void openDrawer();
    void closeDrawer();

    // The page header's sidebar button: toggles the sidebar on wide windows, else opens the drawer.
    void sidebarButton();

    // The path the sidebar marks and the way it navigates; wired to the router by the application.
    void setCurrentPath(const QString &path);
    QString currentPath() const { return m_path; }

Q_SIGNALS:
    void navigate(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutFrame();

    AppContext &m_ctx;
    QString m_path;
    QHBoxLayout *m_row;
    QPointer<Sidebar> m_sidebar;
    QPointer<QWidget> m_divider;
    QWidget *m_pageArea;
    QVBoxLayout *m_pageLayout;
    QPointer<QWidget> m_page;
    Drawer *m_drawer;
    std::optional<bool> m_wide;
};

// ---- Page frame --------------------------------------------------------------------------------

// The frame every page draws: a 64-px header with the sidebar button, a separator, the optional
// leading button, the title and the actions; then the optional bottom strip and the body.
class PageScaffold : public QWidget {
    Q_OBJECT
public:
    PageScaffold(const QString &title, const QList<QWidget *> &actions, QWidget *body,
                 QWidget *bottom = nullptr, QWidget *leading = nullptr, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Replaces the actions; the old ones are deleted.
    void setActions(const QList<QWidget *> &actions);
    QList<QWidget *> actions() const { return m_actions; }
    QWidget *body() const { return m_body; }
    bool actionsInMenu() const { return m_overflow; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hookWindow();
    void updateActions();
    void openOverflow();

    QWidget *m_titleWidget;
    QAbstractButton *m_sidebarButton;
    QWidget *m_actionsRow;
    QAbstractButton *m_overflowButton;
    QWidget *m_body;
    QList<QWidget *> m_actions;
    QPointer<QWidget> m_window;
    QPointer<PopupPanel> m_overflowMenu;
    bool m_overflow = false;
};

} // namespace tarvo
