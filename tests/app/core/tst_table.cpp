/*
 * Tests for the table widgets: the pager's page numbering and buttons, the column-width
 * arithmetic, AppTable's sideways scrolling, frozen first column, empty text, narrow card layout,
 * sorting and taps, the model under QAbstractItemModelTester, FilterSelect and SearchField's
 * debounce. The anonymous-namespace helpers feed every AppTable test. people() makes rows,
 * sixFreeColumns() wraps them in a six-column table, and Window shows a widget at a chosen size.
 * Tests share no state: each builds and shows its own widgets, so their order does not matter.
 */
#include "core/i18n.h"
#include "core/table.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tarvo;

namespace {

// Row type for the tables; cells read its fields through the column lambdas.
struct Person {
    QString name;
    QString grade;
};

// Builds count rows; for i = 5 the row is "Öğrenci 5" in grade 5 + 5 % 4 = 6, "6. Sınıf", so
// grades cycle 5 to 8.
QList<Person> people(int count)
{
    QList<Person> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("Öğrenci %1").arg(i), QStringLiteral("%1. Sınıf").arg(5 + i % 4)});
    return rows;
}

// A shown window holding one view, so the window width drives the narrow layout.
struct Window {
    QWidget window;
    // Zero margins give the view the whole window width, so the exact breakpoints checked below
    // (1112/1111, 720/719) hold for the view itself.
    explicit Window(QWidget *view, int width = 1280, int height = 600)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(width, height);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Every column lacks a fixed width and shows the name. minWidth 500 is below the computed minimum
// of six free columns, so 1112 is the width the scrolling test expects.
TableData<Person> sixFreeColumns(QList<Person> rows)
{
    TableData<Person> data;
    for (int c = 0; c < 6; ++c)
        data.columns.append(Col<Person>::text(QStringLiteral("Kolon %1").arg(c), [](const Person &p) { return p.name; }));
    data.rows = std::move(rows);
    data.minWidth = 500;
    data.rowHeight = 40;
    return data;
}

} // namespace

class TestTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    // Each row expects pages 1 to 3, the current page with its neighbours and the last page, with
    // 0 where pages are skipped. In "7 of 20" pages 4 to 5 and 9 to 19 are skipped, giving two
    // gaps. In "5 of 20" the range 4 to 6 touches 3, so no gap is put before 4.
    void pagerNumbers_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("items"); // 0 is a gap mark
        QTest::newRow("7 of 20") << 7 << 20 << QList<int>{1, 2, 3, 0, 6, 7, 8, 0, 20};
        QTest::newRow("2 of 20") << 2 << 20 << QList<int>{1, 2, 3, 0, 20};
        QTest::newRow("19 of 20") << 19 << 20 << QList<int>{1, 2, 3, 0, 18, 19, 20};
        QTest::newRow("5 of 20, no gap before 4") << 5 << 20 << QList<int>{1, 2, 3, 4, 5, 6, 0, 20};
        QTest::newRow("2 pages") << 1 << 2 << QList<int>{1, 2};
        QTest::newRow("1 page") << 1 << 1 << QList<int>{1};
    }
    void pagerNumbers()
    {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QList<int>, items);
        QCOMPARE(pagerItems(page, pages), items);
    }

    void pagerWidget()
    {
        QList<int> asked;
        auto *pager = new Pager;
        // As pages do: the choice comes back as the pager's new state at once.
        std::function<void(int)> onPage = [&](int p) {
            asked.append(p);
            pager->setPages(p, 20, onPage);
        };
        pager->setPages(7, 20, onPage);
        Window w(pager);
        // Page 7 of 20 has two skipped ranges, matching the "7 of 20" row of pagerItems.
        QCOMPARE(pager->findChildren<QLabel *>(QStringLiteral("pageGap")).size(), 2);
        auto *current = pager->findChild<QPushButton *>(QStringLiteral("page_7"));
        QVERIFY(current && current->property("current").toBool());
        // Clicking the current page reports nothing: asked ends up holding only the clicks on 20
        // and on prev.
        QTest::mouseClick(current, Qt::LeftButton);
        QTest::mouseClick(pager->findChild<QPushButton *>(QStringLiteral("page_20")), Qt::LeftButton);
        QTest::mouseClick(pager->findChild<QToolButton *>(QStringLiteral("pagePrev")), Qt::LeftButton);
        QCOMPARE(asked, (QList<int>{20, 19}));

        // On the first of two pages only the next chevron is usable and no gap is needed.
        pager->setPages(1, 2, [&](int p) { asked.append(p); });
        QVERIFY(!pager->findChild<QToolButton *>(QStringLiteral("pagePrev"))->isEnabled());
        QVERIFY(pager->findChild<QToolButton *>(QStringLiteral("pageNext"))->isEnabled());
        QCOMPARE(pager->findChildren<QLabel *>(QStringLiteral("pageGap")).size(), 0);

        // With a single page the pager holds no buttons at all, so an empty callback is never
        // needed.
        pager->setPages(1, 1, {});
        QVERIFY(pager->findChildren<QAbstractButton *>().isEmpty());

        // Narrow: chevrons around "page / pages".
        pager->setPages(3, 9, {});
        // Below the breakpoint the numbered buttons give way to a "page / pages" label. QTRY waits
        // because the switch follows the resize.
        w.window.resize(700, 600);
        QTRY_VERIFY(pager->findChild<QLabel *>(QStringLiteral("pageLabel")));
        QCOMPARE(pager->findChild<QLabel *>(QStringLiteral("pageLabel"))->text(), QStringLiteral("3 / 9"));
        QVERIFY(!pager->findChild<QPushButton *>(QStringLiteral("page_1")));
    }

    void minimumWidth()
    {
        const QList<std::optional<int>> six(6, std::nullopt);
        // The computed minimum wins over a smaller given one, while a larger given minimum (1400)
        // is returned as is.
        QCOMPARE(tablelayout::effectiveMinWidth(six, 500), 1112);
        QCOMPARE(tablelayout::effectiveMinWidth(six, 1400), 1400);
        QCOMPARE(tablelayout::effectiveMinWidth({220, 130, std::nullopt}, 0), 220 + 130 + 160 + 48 + 32 + 24);

        // Fixed widths stay exact; the others share what is left equally.
        const QList<int> sections = tablelayout::sectionWidths({100, std::nullopt, std::nullopt}, 0, 1000);
        int sum = 0;
        for (int s : sections)
            sum += s;
        QCOMPARE(sum, 1000);
        // With 1000 px, free = (1000 - 204) / 2 = 398, so the sections are 132, 414 and 454, which
        // add back up to exactly 1000.
        QCOMPARE(sections[0], 100 + 24 + 8);
        const int free = (1000 - 100 - 48 - 32 - 24) / 2;
        QCOMPARE(sections[1], free + 16);
        QCOMPARE(sections[2], free + 8 + 24 + 24);
    }

    void sidewaysScrollingStartsBelowTheMinimum()
    {
        auto *table = new AppTable;
        table->setTable(sixFreeColumns(people(3)));
        Window w(table, 1112, 400);
        // At exactly the minimum width nothing scrolls; one pixel less gives a scroll range of 1,
        // and at 900 px the range is 1112 - 900 = 212.
        QTRY_COMPARE(table->tableView()->horizontalScrollBar()->maximum(), 0);
        w.window.resize(1111, 400);
        QTRY_COMPARE(table->tableView()->horizontalScrollBar()->maximum(), 1);
        w.window.resize(900, 400);
        QTRY_COMPARE(table->tableView()->horizontalScrollBar()->maximum(), 1112 - 900);
    }

    void frozenColumnOnlyWithRows()
    {
        auto *table = new AppTable;
        TableData<Person> data = sixFreeColumns({});
        data.fixedLeft = 1;
        table->setTable(data);
        Window w(table, 900, 400);
        // With no rows only the localised empty label shows, and the frozen column is hidden even
        // though fixedLeft is 1.
        QVERIFY(table->emptyLabel()->isVisible());
        QCOMPARE(table->emptyLabel()->text(), QStringLiteral("Kayıt bulunamadı."));
        QVERIFY(!table->frozenView()->isVisible());

        data.rows = people(5);
        table->setTable(data);
        QVERIFY(table->tableView()->isVisible());
        QVERIFY(table->frozenView()->isVisible());
        // The frozen view is exactly as wide as column 0 and hides the others, so it overlays just
        // the first column.
        QCOMPARE(table->frozenView()->width(), table->tableView()->columnWidth(0));
        QVERIFY(table->frozenView()->isColumnHidden(1));

        // The frozen column stays while the rest scrolls sideways.
        table->tableView()->horizontalScrollBar()->setValue(150);
        QCOMPARE(table->frozenView()->horizontalScrollBar()->value(), 0);
        QCOMPARE(table->frozenView()->x(), 0);

        // Rows given before the window is shown: the frozen column still covers the whole height.
        auto *early = new AppTable;
        early->setTable(data);
        Window w2(early, 900, 500);
        QTableView *view = early->tableView();
        QTRY_COMPARE(early->frozenView()->height(), view->viewport()->height() + view->horizontalHeader()->height());
        QVERIFY(early->frozenView()->height() > 300);
    }

    void emptyTextIsLocalised()
    {
        I18nScope scope;
        auto *table = new AppTable;
        table->setTable(sixFreeColumns({}));
        Window w(table);
        // Switching the language updates the already-built empty label; QTRY allows the text to
        // change asynchronously.
        scope.setI18n(I18n(true));
        QTRY_COMPARE(table->emptyLabel()->text(), QStringLiteral("No records found."));
        scope.setI18n(I18n(false));
        QTRY_COMPARE(table->emptyLabel()->text(), QStringLiteral("Kayıt bulunamadı."));
    }

    void narrowBreakpoint()
    {
        auto *table = new AppTable;
        TableData<Person> data = sixFreeColumns(people(4));
        // Column 2 is kept out of the cards, so each card shows the title plus four of the
        // remaining five columns.
        data.columns[2].inCards = false;
        QList<QString> tapped;
        data.onTap = [&](const Person &p) { tapped.append(p.name); };
        table->setTable(data);
        Window w(table, 720, 600);
        QVERIFY(!isNarrow(table));
        QVERIFY(table->tableView()->isVisible());

        // The breakpoint lies between 720 (table) and 719 (cards).
        w.window.resize(719, 600);
        QTRY_VERIFY(table->cardArea()->isVisible());
        QVERIFY(isNarrow(table));
        const QList<QFrame *> cards = table->cardArea()->widget()->findChildren<QFrame *>(QStringLiteral("card"));
        QCOMPARE(cards.size(), 4);
        // Title plus the five other columns, one of which stays out of the cards.
        QCOMPARE(cards[0]->findChildren<CellView *>().size(), 1 + 4);
        // Clicking inside the third card runs onTap with that card's row, "Öğrenci 2".
        QTest::mouseClick(cards[2], Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(tapped, QList<QString>{QStringLiteral("Öğrenci 2")});

        w.window.resize(720, 600);
        QTRY_VERIFY(table->tableView()->isVisible());
    }

    void sortHeadersAndTaps()
    {
        auto *table = new AppTable;
        QStringList sorted;
        QStringList tapped;
        QStringList pressed;
        TableData<Person> data;
        data.columns = {
            Col<Person>::text(QStringLiteral("Ad"), [](const Person &p) { return p.name; }, true, QStringLiteral("name"), 200),
            Col<Person>::text(QStringLiteral("Sınıf"), [](const Person &p) { return p.grade; }, false, {}, 150),
            Col<Person>(QStringLiteral("İşlemler"),
                        [&](const Person &p) {
                            // p is captured by value so each row's button reports its own person;
                            // pressed is captured by reference.
                            return Cell::button(QStringLiteral("İşlemler"),
                                                [&pressed, p](QWidget *, const QRect &) { pressed.append(p.name); });
                        },
                        150, {}, false),
        };
        data.rows = people(3);
        // As the results tab does: the same key flips the direction, and the table is rebuilt at once.
        data.onSort = [&](const QString &key) {
            sorted.append(key);
            data.sortAsc = key == data.sortKey ? !data.sortAsc : true;
            data.sortKey = key;
            table->setTable(data);
        };
        data.onTap = [&](const Person &p) { tapped.append(p.name); };
        data.rowHeight = 50;
        table->setTable(data);
        Window w(table, 900, 400);
        QTableView *view = table->tableView();
        QHeaderView *header = view->horizontalHeader();
        // Aims 40 px into a section, not at its true centre; both sortable sections are wider than
        // that.
        auto sectionCentre = [&](int c) { return QPoint(header->sectionViewportPosition(c) + 40, header->height() / 2); };
        // The first click on "name" sets ascending because the key is new; the second click on the
        // same key flips it to descending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(0));
        QCOMPARE(table->model()->state().sortKey, QStringLiteral("name"));
        QVERIFY(table->model()->state().sortAsc);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(0));
        QVERIFY(!table->model()->state().sortAsc);
        // Clicking the "Sınıf" header does not call onSort, so sorted records only the two clicks
        // on "name".
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(1)); // not sortable
        QCOMPARE(sorted, (QStringList{QStringLiteral("name"), QStringLiteral("name")}));

        // A click in a plain cell of row 1 runs the row tap for that row.
        const QRect row1 = view->visualRect(table->model()->index(1, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row1.center());
        QCOMPARE(tapped, QStringList{QStringLiteral("Öğrenci 1")});
        // The action button of row 2 takes the press; the row's tap does not run.
        const QRect buttonCell = view->visualRect(table->model()->index(2, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(buttonCell.left() + 20, buttonCell.center().y()));
        QCOMPARE(pressed, QStringList{QStringLiteral("Öğrenci 2")});
        QCOMPARE(tapped.size(), 1);
    }

    void modelPassesTheTester()
    {
        AppTable table;
        // The tester is attached before any data, so it checks each reset: empty, 50 rows, then a
        // different column set.
        QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setTable(sixFreeColumns({}));
        table.setTable(sixFreeColumns(people(50)));
        TableData<Person> two;
        two.columns = {Col<Person>(QStringLiteral("Ad"), [](const Person &p) { return Cell::twoLine(p.name, p.grade); }),
                       Col<Person>(QStringLiteral("Durum"), [](const Person &) { return Cell::chip("Hazır", Tone::success); })};
        two.rows = people(7);
        table.setTable(two);
        QCOMPARE(table.model()->rowCount(), 7);
        // A two-line cell's display data is its two lines joined by a newline.
        QCOMPARE(table.model()->data(table.model()->index(0, 0)).toString(), QStringLiteral("Öğrenci 0\n5. Sınıf"));
        QCOMPARE(table.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Durum"));
    }

    void filterSelect()
    {
        QList<QVariant> changes;
        const QList<FilterOption> options = {{1, QStringLiteral("5. Sınıf")}, {2, QStringLiteral("6. Sınıf")}};
        // Value 99 matches neither option; this select's menu lists only the two options, with no
        // "all" line.
        auto *select = new FilterSelect(99, QStringLiteral("Tüm Sınıflar"), options,
                                        [&](const QVariant &v) { changes.append(v); }, 160, false);
        Window w(select);
        // A value that matches no option shows the all-label, even without an "all" entry.
        QCOMPARE(select->shownText(), QStringLiteral("Tüm Sınıflar"));
        QWidget *menu = select->openMenu();
        QCOMPARE(menu->findChildren<QWidget *>(QStringLiteral("filterOption")).size(), 2);
        menu->close(); // dismissed: nothing reported
        QVERIFY(changes.isEmpty());

        // Setting a value from outside updates the shown text without calling the change callback.
        select->setValue(2);
        QCOMPARE(select->shownText(), QStringLiteral("6. Sınıf"));

        auto *withAll = new FilterSelect(2, QStringLiteral("Tüm Sınıflar"), options,
                                         [&](const QVariant &v) { changes.append(v); });
        Window w2(withAll);
        menu = withAll->openMenu();
        QList<QWidget *> lines = menu->findChildren<QWidget *>(QStringLiteral("filterOption"));
        QCOMPARE(lines.size(), 3);
        // The default select puts the all-label first; with value 2 the "6. Sınıf" line, the
        // third, is the one marked selected.
        QCOMPARE(lines[0]->accessibleName(), QStringLiteral("Tüm Sınıflar"));
        QVERIFY(!lines[0]->property("selected").toBool());
        QVERIFY(lines[2]->property("selected").toBool());
        // Picking "5. Sınıf" reports its value 1, and picking the all line then reports an invalid
        // QVariant.
        QTest::mouseClick(lines[1], Qt::LeftButton);
        menu = withAll->openMenu();
        lines = menu->findChildren<QWidget *>(QStringLiteral("filterOption"));
        QTest::mouseClick(lines[0], Qt::LeftButton);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[0], QVariant(1));
        QVERIFY(!changes[1].isValid()); // "all" means no filter
        // It keeps no selection of its own.
        QCOMPARE(withAll->shownText(), QStringLiteral("6. Sınıf"));
    }

    void searchDebounce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reported");
        QTest::newRow("three letters") << QStringLiteral("abc") << QStringLiteral("abc");
        // Blanks around the typed text are trimmed before it is reported.
        QTest::newRow("blanks around") << QStringLiteral("  abc ") << QStringLiteral("abc");
    }
    void searchDebounce()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reported);
        QStringList calls;
        auto *field = new SearchField(QStringLiteral("Ara"), [&](const QString &text) { calls.append(text); });
        Window w(field);
        QSignalSpy spy(field, &SearchField::searched);
        QTest::keyClicks(field, typed);
        // Waits up to 2 s for the first report, then one debounce period more to prove the
        // keystrokes produced exactly one call.
        QVERIFY(spy.wait(2000));
        QTest::qWait(SearchField::kDebounceMs + 100); // nothing more arrives
        QCOMPARE(calls, QStringList{reported});
    }

    void searchFieldGoneCancelsPendingCall()
    {
        QStringList calls;
        auto *field = new SearchField(QStringLiteral("Ara"), [&](const QString &text) { calls.append(text); });
        {
            // The layout reparents the field into this window, so leaving the block destroys the
            // field while its debounce is still pending.
            Window w(field);
            QTest::keyClicks(field, QStringLiteral("abc"));
        }
        // Waits past the debounce period; the destroyed field must not run its callback.
        QTest::qWait(SearchField::kDebounceMs + 150);
        QVERIFY(calls.isEmpty());
    }
};

QTEST_MAIN(TestTable)
#include "tst_table.moc"
