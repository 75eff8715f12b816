/*
 * Widget tests of the application frame: sidebar entries and highlighting, the responsive split
 * between a docked sidebar and a drawer, the page header's action overflow, the institution
 * switcher and its popup, the user menu, and a whole TarvoApp following the router. SignedIn
 * builds an AppContext against a LoopbackServer and blocks until login finishes, so a test starts
 * from a signed-in session with three memberships. showAt sizes and shows a widget and waits until
 * it is exposed, so checks that depend on size see the laid-out geometry. switcherRows collects
 * the popup's visible rows, so filtering can be checked by count.
 */
#include "app.h"
#include "core/context.h"
#include "core/router.h"
#include "core/session.h"
#include "core/shell.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace tarvo;

namespace {

QJsonObject institution(const QString &id, const QString &name, const QString &role)
{
    // Every membership here is active, so only name and role vary.
    return {{"id", id}, {"name", name}, {"role", role}, {"isActive", true}};
}

QJsonObject meJson(const QJsonArray &institutions)
{
    return {{"id", "u1"},          {"email", "ayse@example.com"}, {"firstName", "Ayşe"},
            {"lastName", "Yılmaz"}, {"institutions", institutions}};
}

// The names start with different letters and the roles cover OWNER, ADMIN and TEACHER; i1 comes
// first and is the chosen institution after login.
const QJsonArray threeInstitutions = {institution("i1", "Anka Koleji", "OWNER"),
                                      institution("i2", "Bilge Kurs Merkezi", "ADMIN"),
                                      institution("i3", "Çınar Okulu", "TEACHER")};

// A context signed in against the loopback server as a user of `institutions`.
struct SignedIn {
    test::LoopbackServer server;
    Platform::Fakes fakes;
    std::unique_ptr<AppContext> ctx;

    explicit SignedIn(const QJsonArray &institutions = threeInstitutions)
    {
        server.onJson("POST", "/auth/login", QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}});
        server.onJson("GET", "/auth/me", meJson(institutions));
        ctx = std::make_unique<AppContext>(Platform::fakes(&fakes), server.baseUrl());
        // waitFor runs the event loop until the login task finishes, so the constructor returns
        // with the session signed in.
        QCoro::waitFor(ctx->session().login("ayse@example.com", "secret1"));
    }
};

void showAt(QWidget &w, int width, int height = 700)
{
    w.resize(width, height);
    // Only the first call shows the widget and waits for exposure; later calls just resize a
    // widget that is already visible.
    if (!w.isVisible()) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    // Processing events lets the resize and the layout take effect before the width is compared.
    QCoreApplication::processEvents();
    QCOMPARE(w.width(), width);
}

QList<MenuRow *> switcherRows(InstitutionPopup *popup)
{
    QList<MenuRow *> rows;
    // Rows hidden by the search filter are skipped, so the count matches what the user sees.
    for (MenuRow *row : popup->findChildren<MenuRow *>(QStringLiteral("switcherRow")))
        if (!row->isHidden())
            rows.append(row);
    return rows;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void navigationHighlight_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QStringList>("highlighted");
        // An entry is highlighted for its own path and for paths below it.
        QTest::newRow("route itself") << "/students" << true << QStringList{"nav/students"};
        // Segments are compared whole, so /studentsx highlights nothing.
        QTest::newRow("more letters is another route") << "/studentsx" << true << QStringList{};
        QTest::newRow("below the route") << "/students/12" << true << QStringList{"nav/students"};
        // Detail paths highlight their list entry: /exams/abc lights the exams entry and
        // /reports/students/5 the reports entry.
        QTest::newRow("exam detail") << "/exams/abc" << true << QStringList{"nav/exams"};
        QTest::newRow("student progress") << "/reports/students/5" << true << QStringList{"nav/reports"};
        QTest::newRow("expanded group child") << "/pool" << true << QStringList{"nav/pool"};
        // When the group is collapsed, a child's path highlights the group header instead of the
        // hidden child.
        QTest::newRow("collapsed group") << "/pool" << false << QStringList{"navGroup"};
        QTest::newRow("collapsed, outside group") << "/grades" << false << QStringList{"nav/grades"};
        // A path with no entry, such as /login, leaves every entry unhighlighted.
        QTest::newRow("no entry") << "/login" << true << QStringList{};
    }
    void navigationHighlight()
    {
        QFETCH(QString, path);
        QFETCH(bool, expanded);
        QFETCH(QStringList, highlighted);
        test::LoopbackServer server;
        AppContext ctx(Platform::fakes(), server.baseUrl());
        Sidebar sidebar(ctx, false);
        sidebar.setCurrentPath(path);
        // The group starts expanded, so a single click on its header collapses it.
        if (!expanded)
            QTest::mouseClick(sidebar.findChild<NavItem *>("navGroup"), Qt::LeftButton);
        QCOMPARE(sidebar.expanded(), expanded);
        for (NavItem *item : sidebar.items()) {
            // Child entries are hidden exactly when the group is collapsed.
            if (item->isChild())
                QCOMPARE(item->isHidden(), !expanded);
            // Only visible entries are compared with the highlight list.
            if (!item->isHidden())
                QCOMPARE(item->isHighlighted(), highlighted.contains(item->objectName()));
        }
    }

    void navigationEntries()
    {
        test::LoopbackServer server;
        AppContext ctx(Platform::fakes(), server.baseUrl());
        Sidebar sidebar(ctx, false);
        QStringList names;
        for (NavItem *item : sidebar.items())
            names << item->text();
        // Entries are listed in display order, group children included.
        QCOMPARE(names, (QStringList{"Öğrenciler", "Şubeler", "Sınıflar", "Ölçme & Değerlendirme", "Denemelerim",
                                     "Deneme Havuzu", "Optikler", "İstatistikler", "Raporlar"}));
        QSignalSpy navigate(&sidebar, &Sidebar::navigate);
        // A click emits navigate once with the entry's path.
        QTest::mouseClick(sidebar.findChild<NavItem *>("nav/optics"), Qt::LeftButton);
        QCOMPARE(navigate.count(), 1);
        QCOMPARE(navigate.at(0).at(0).toString(), QStringLiteral("/optics"));
    }

    void frameBreakpoint()
    {
        test::LoopbackServer server;
        AppContext ctx(Platform::fakes(), server.baseUrl());
        AppShell shell(ctx);
        // The scaffold takes a title, an empty action list and a body widget.
        auto *page = new PageScaffold("Öğrenciler", {}, new QWidget);
        shell.setPage(page);
        shell.setCurrentPath("/students");
        // The sidebar toggle is found in the page header.
        auto *button = page->findChild<QAbstractButton *>("sidebarButton");

        // At 1000 pixels the sidebar is docked at 256 wide and the page takes the rest less one
        // pixel.
        showAt(shell, 1000);
        QVERIFY(shell.sidebar());
        QCOMPARE(shell.sidebar()->width(), 256);
        QVERIFY(!shell.sidebar()->inDrawer());
        QCOMPARE(page->width(), 1000 - 256 - 1);
        // On a wide window the button hides and shows the sidebar.
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        // On a wide window hiding removes the docked sidebar, so sidebar() returns null and the
        // page takes the full width.
        QVERIFY(!shell.sidebar());
        QVERIFY(!shell.drawerOpen());
        QCOMPARE(page->width(), 1000);

        // At 999 pixels there is no docked sidebar and the page takes the full width.
        showAt(shell, 999);
        QVERIFY(!shell.sidebar());
        QCOMPARE(page->width(), 999);
        // Below 1000 pixels the same button opens a drawer, whose sidebar is 280 wide.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(shell.drawerOpen());
        QVERIFY(shell.drawerSidebar()->inDrawer());
        QCOMPARE(shell.drawerSidebar()->width(), 280);
        QVERIFY(!ctx.sidebarOpen().value()); // the flag has no effect here

        // Choosing an entry in the drawer closes it and then goes to the page.
        QSignalSpy navigate(&shell, &AppShell::navigate);
        // The check inside the slot shows the drawer is already closed when navigate is emitted.
        connect(&shell, &AppShell::navigate, this, [&] { QVERIFY(!shell.drawerOpen()); });
        QTest::mouseClick(shell.drawerSidebar()->findChild<NavItem *>("nav/sections"), Qt::LeftButton);
        QCOMPARE(navigate.count(), 1);
        QCOMPARE(navigate.at(0).at(0).toString(), QStringLiteral("/sections"));

        // The hidden sidebar stays hidden when the window widens again.
        showAt(shell, 1200);
        QVERIFY(!shell.sidebar());
        // Clicking the button again brings the docked sidebar back.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(shell.sidebar());
        QVERIFY(shell.sidebar()->isVisible());
    }

    void actionsOverflow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("inMenu");
        // At 720 pixels two actions fit in the header.
        QTest::newRow("720, two actions in a row") << 720 << 2 << false;
        // At 719 pixels two actions move into the overflow menu, but a single action stays in the
        // header.
        QTest::newRow("719, two actions in the menu") << 719 << 2 << true;
        QTest::newRow("719, one action shown") << 719 << 1 << false;
        QTest::newRow("719, none") << 719 << 0 << false;
    }
    void actionsOverflow()
    {
        QFETCH(int, width);
        QFETCH(int, actions);
        QFETCH(bool, inMenu);
        QList<QWidget *> controls;
        // clicked holds the index of the last control clicked, -1 until then.
        int clicked = -1;
        for (int k = 0; k < actions; ++k) {
            QAbstractButton *button = nullptr;
            if (k == 0) { // an icon alone, as a menu button is
                auto *tool = new QToolButton;
                tool->setToolTip(QStringLiteral("Excel"));
                tool->setFixedSize(40, 40);
                button = tool;
            } else {
                button = new QPushButton(QStringLiteral("Eylem %1").arg(k));
            }
            button->setObjectName(QStringLiteral("action%1").arg(k));
            // Each button records its own index, so the click later shows which control's handler
            // ran.
            connect(button, &QAbstractButton::clicked, this, [&clicked, k] { clicked = k; });
            controls << button;
        }
        PageScaffold page("Öğrenciler", controls, new QWidget);
        showAt(page, width);
        auto *overflow = page.findChild<QAbstractButton *>("overflowButton");
        // Overflow is all or nothing: every control shows in the header, or none does and the
        // overflow button shows.
        QCOMPARE(page.actionsInMenu(), inMenu);
        QCOMPARE(overflow->isVisible(), inMenu);
        for (QWidget *control : controls)
            QCOMPARE(control->isVisible(), !inMenu);
        if (!inMenu)
            return;

        QTest::mouseClick(overflow, Qt::LeftButton);
        auto *menu = page.findChild<PopupPanel *>("overflowMenu");
        QVERIFY(menu && menu->isVisible());
        // Opening the menu moves the controls into the popup, so their parent is the menu.
        QCOMPARE(controls.last()->parentWidget(), menu);
        // In the menu the bare icon carries its tooltip as a label; back in the header it does not.
        auto *icon = qobject_cast<QToolButton *>(controls.first());
        QCOMPARE(icon->text(), QStringLiteral("Excel"));
        // In the menu the tool button grows past its fixed 40 pixels to fit its label.
        QVERIFY(icon->width() > 40);
        QTest::mouseClick(controls.last(), Qt::LeftButton);
        QCOMPARE(clicked, actions - 1); // the control keeps its own behaviour
        QCoreApplication::processEvents();
        // After the click the menu is either deleted or hidden; both are accepted.
        QVERIFY(!page.findChild<PopupPanel *>("overflowMenu") || !menu->isVisible());
        // The controls return to the header container, the icon loses its label and gets back its
        // 40 by 40 limit.
        QCOMPARE(controls.last()->parentWidget(), page.findChild<QWidget *>("pageActions"));
        QCOMPARE(icon->text(), QString());
        QCOMPARE(icon->maximumSize(), QSize(40, 40));

        // Widening brings the actions back into the header.
        showAt(page, 900);
        QVERIFY(!page.actionsInMenu());
        QVERIFY(controls.first()->isVisible());
    }

    void switcherFace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("roleText");
        // The badge is the first letter of the name.
        QTest::newRow("owner") << "Anka Koleji" << "OWNER" << "A" << "Kurum sahibi";
        // ADMIN shows the same role text as OWNER.
        QTest::newRow("admin shows owner") << "Bilge" << "ADMIN" << "B" << "Kurum sahibi";
        QTest::newRow("teacher") << "Çınar" << "TEACHER" << "Ç" << "Öğretmen";
        // A role with no text, such as STUDENT, shows no role text.
        QTest::newRow("unknown role") << "Deniz" << "STUDENT" << "D" << "";
        QTest::newRow("no role") << "Ege" << "" << "E" << "";
        // An empty name gives "?" as the badge.
        QTest::newRow("empty name") << "" << "OWNER" << "?" << "Kurum sahibi";
    }
    void switcherFace()
    {
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(QString, badge);
        QFETCH(QString, roleText);
        test::LoopbackServer server;
        AppContext ctx(Platform::fakes(), server.baseUrl());
        InstitutionSwitcher switcher(ctx);
        // The state is set directly on the switcher, without going through the session.
        switcher.setState(SessionState::signedIn(Me(meJson({institution("x", name, role)})), QStringLiteral("x")));
        QCOMPARE(switcher.displayName(), name);
        QCOMPARE(switcher.badgeText(), badge);
        QCOMPARE(switcher.roleText(), roleText);
    }

    void switcherWithoutInstitution()
    {
        test::LoopbackServer server;
        AppContext ctx(Platform::fakes(), server.baseUrl());
        InstitutionSwitcher switcher(ctx);
        switcher.setState(SessionState::signedIn(Me(meJson({})), std::nullopt));
        // With no institution the name shows a dash and there is no role text.
        QCOMPARE(switcher.displayName(), QStringLiteral("—"));
        QCOMPARE(switcher.roleText(), QString());
    }

    void switcherFilter()
    {
        SignedIn s;
        Sidebar sidebar(*s.ctx, false);
        showAt(sidebar, 256);
        // Clicking the switcher opens a popup exactly as wide as the switcher.
        QTest::mouseClick(sidebar.switcher(), Qt::LeftButton);
        InstitutionPopup *popup = sidebar.switcher()->popup();
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->width(), sidebar.switcher()->width());
        QCOMPARE(popup->searchField()->placeholderText(), QStringLiteral("Pano ara..."));
        auto *caption = popup->findChild<QLabel *>("switcherCaption");
        QCOMPARE(caption->text(), QStringLiteral("Kurumlar"));

        QList<MenuRow *> rows = switcherRows(popup);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0)->text(), QStringLiteral("Anka Koleji"));
        // The row of the current institution, i1, is marked selected.
        QVERIFY(rows.at(0)->isSelectedRow());
        QVERIFY(!rows.at(1)->isSelectedRow());

        // The filter ignores case: KURS matches "Bilge Kurs Merkezi".
        QTest::keyClicks(popup->searchField(), "KURS");
        QCOMPARE(popup->searchField()->text(), QStringLiteral("KURS"));
        rows = switcherRows(popup);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0)->text(), QStringLiteral("Bilge Kurs Merkezi"));

        // When nothing matches, the caption and the search field stay visible.
        popup->searchField()->setText("yok böyle");
        QVERIFY(switcherRows(popup).isEmpty());
        QVERIFY(caption->isVisible());
        QVERIFY(popup->searchField()->isVisible());

        // Clearing the query brings back all three rows.
        popup->searchField()->clear();
        QCOMPARE(switcherRows(popup).size(), 3);
        popup->close();
    }

    void switcherChoice()
    {
        SignedIn s;
        Sidebar sidebar(*s.ctx, false);
        showAt(sidebar, 256);
        QSignalSpy navigate(&sidebar, &Sidebar::navigate);
        QSignalSpy session(&s.ctx->session(), &SessionController::changed);

        // The selected institution: nothing happens.
        QTest::mouseClick(sidebar.switcher(), Qt::LeftButton);
        // Picking the already selected institution emits neither a session change nor a
        // navigation.
        QTest::mouseClick(switcherRows(sidebar.switcher()->popup()).at(0), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(session.count(), 0);
        QCOMPARE(navigate.count(), 0);

        // Another one: stored, published, then "/students".
        QTest::mouseClick(sidebar.switcher(), Qt::LeftButton);
        QTest::mouseClick(switcherRows(sidebar.switcher()->popup()).at(2), Qt::LeftButton);
        // navigate may come only after the switch finishes asynchronously, so the spy waits if it
        // has not fired yet.
        QVERIFY(navigate.count() == 1 || navigate.wait());
        QCOMPARE(navigate.at(0).at(0).toString(), QStringLiteral("/students"));
        QCOMPARE(s.ctx->session().state().institutionId, std::optional<QString>("i3"));
        // The choice is written to storage under the institution key, and the switcher's face
        // follows the new membership.
        QCOMPARE(s.fakes.secureStorage->values.value("institution"), QStringLiteral("i3"));
        QCOMPARE(sidebar.switcher()->displayName(), QStringLiteral("Çınar Okulu"));
        QCOMPARE(sidebar.switcher()->roleText(), QStringLiteral("Öğretmen"));
    }

    void userMenu()
    {
        SignedIn s;
        Sidebar sidebar(*s.ctx, false);
        showAt(sidebar, 256);
        QTest::mouseClick(sidebar.userButton(), Qt::LeftButton);
        UserMenu *menu = sidebar.userButton()->menu();
        QVERIFY(menu && menu->isVisible());
        // The menu is at least 240 pixels wide and heads its rows with the user's name and email.
        QVERIFY(menu->width() >= 240);
        QCOMPARE(menu->findChild<QLabel *>("userMenuName")->text(), QStringLiteral("Ayşe Yılmaz"));
        QCOMPARE(menu->findChild<QLabel *>("userMenuEmail")->text(), QStringLiteral("ayse@example.com"));
        QStringList labels;
        for (MenuRow *row : menu->findChildren<MenuRow *>())
            labels << row->text();
        QCOMPARE(labels, (QStringList{"Profil", "Ayarlar", "Aylık Bülten", "Sıkça Sorulan Sorular", "Çıkış Yap"}));

        // Settings opens its dialog.
        QTest::mouseClick(menu->findChild<MenuRow *>("menu_settings"), Qt::LeftButton);
        // Choosing a row closes the menu and opens the settings dialog under the sidebar's window.
        QVERIFY(!menu->isVisible());
        QWidget *dialog = sidebar.window()->findChild<QWidget *>("settingsDialog");
        QVERIFY(dialog && dialog->isVisible());
        dialog->close();

        // Sign-out, without a question.
        QTest::mouseClick(sidebar.userButton(), Qt::LeftButton);
        // The spy is made after the click, so the check first looks at the state and waits only if
        // sign-out has not finished yet.
        QTest::mouseClick(sidebar.userButton()->menu()->findChild<MenuRow *>("menu_logout"), Qt::LeftButton);
        QSignalSpy session(&s.ctx->session(), &SessionController::changed);
        QVERIFY(s.ctx->session().state().status == AuthStatus::signedOut || session.wait());
        QVERIFY(s.ctx->session().state().status == AuthStatus::signedOut);
        QVERIFY(!s.ctx->tokens().accessToken());
        QVERIFY(!s.fakes.secureStorage->values.contains("access"));
        // Once signed out, the user button's accessible name is empty.
        QCOMPARE(sidebar.userButton()->accessibleName(), QString());
    }

    // Inside the application: the sidebar follows the router, entries navigate, a switch lands on
    // "/students" and signing out leaves the frame for the login page.
    void inApplication()
    {
        SignedIn s;
        TarvoApp app(*s.ctx);
        showAt(app, 1280);
        // The frame need not exist right after showing, hence QTRY_VERIFY.
        QTRY_VERIFY(app.shell());
        // A QPointer becomes null when the frame is deleted, which the last check waits for.
        QPointer<AppShell> frame = app.shell();
        s.ctx->router().go("/exams/e1?tab=results");
        auto *sidebar = frame->findChild<Sidebar *>("sidebar");
        QVERIFY(sidebar);
        QVERIFY(sidebar->findChild<NavItem *>("nav/exams")->isHighlighted());
        // The current page may be a PageScaffold itself or hold one inside.
        QVERIFY(qobject_cast<PageScaffold *>(app.currentPage()) || app.currentPage()->findChild<PageScaffold *>());

        QTest::mouseClick(sidebar->findChild<NavItem *>("nav/pool"), Qt::LeftButton);
        // A click on an entry moves the router before the click returns.
        QCOMPARE(s.ctx->router().current().location, QStringLiteral("/pool"));
        QVERIFY(sidebar->findChild<NavItem *>("nav/pool")->isHighlighted());

        QTest::mouseClick(sidebar->switcher(), Qt::LeftButton);
        // Row 1 is i2; the switch lands on /students.
        QTest::mouseClick(switcherRows(sidebar->switcher()->popup()).at(1), Qt::LeftButton);
        QTRY_COMPARE(s.ctx->router().current().location, QStringLiteral("/students"));
        QCOMPARE(s.ctx->session().state().institutionId, std::optional<QString>("i2"));

        QTest::mouseClick(sidebar->userButton(), Qt::LeftButton);
        QTest::mouseClick(sidebar->userButton()->menu()->findChild<MenuRow *>("menu_logout"), Qt::LeftButton);
        // Signing out replaces the frame with the login page and deletes the frame.
        QTRY_COMPARE(app.currentPage()->objectName(), QStringLiteral("loginPage"));
        QTRY_VERIFY(!frame);
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
