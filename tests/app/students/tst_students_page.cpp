/*
 * Drives StudentsPage against the loopback HTTP server of a PageFixture. Each slot builds a fresh
 * fixture, scripts its routes, shows the page and then checks two things: the requests the server
 * recorded, and the widgets it finds by object name. The helpers in the anonymous namespace do
 * four jobs: build fake student records, answer paged GET /students, find the table, and click
 * FilterSelect or QMenu entries. Loading and dialogs arrive through the event loop, so checks on
 * anything that appears later use QTRY_ macros, which poll until they pass or time out. cleanup
 * calls test::rejectOpenDialogs after each slot.
 */
#include "core/router.h"
#include "core/shell.h"
#include "core/table.h"
#include "features/grades/grades_page.h"
#include "features/students/students_page.h"
#include "page_fixture.h"
#include "test_env.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>

using namespace tarvo;
using test::PageFixture;
using test::topLevel;

namespace {

// Builds one record whose id, fullName and lastName carry n, so n = 1 gives id "1" and full name
// "ılgın iğdeli 1". Every record shares term t2 and grade level g8, and sectionId and tckn are
// JSON null.
QJsonObject student(int n)
{
    return {{"id", QString::number(n)},  {"fullName", QStringLiteral("ılgın iğdeli %1").arg(n)},
            {"firstName", "ılgın"},      {"lastName", QStringLiteral("iğdeli %1").arg(n)},
            {"termId", "t2"},            {"termName", "2025-2026"},
            {"gradeLevelId", "g8"},      {"gradeName", "8. Sınıf"},
            {"sectionId", QJsonValue::Null}, {"loginPhone", "5321234567"},
            {"tckn", QJsonValue::Null}};
}

// Answers GET /students with `total` records, 25 a page, echoing the page asked for.
void serveStudents(test::LoopbackServer &server, int total)
{
    server.on("GET", "/students", [total](const test::RecordedRequest &r) {
        // A request without a page parameter is treated as page 1.
        const int page = r.query.value("page", "1").toInt();
        QJsonArray items;
        // Serves records (page-1)*25+1 through min(total, page*25). With total 51, page 2 gives
        // 26..50 and page 3 gives only 51. A page past the end, or total 0, gives an empty items
        // array while still reporting total.
        for (int n = (page - 1) * 25 + 1; n <= std::min(total, page * 25); ++n)
            items.append(student(n));
        return test::ScriptedResponse::json(
            QJsonObject{{"items", items}, {"total", total}, {"page", page}, {"pageSize", 25}});
    });
}

AppTable *tableOf(StudentsPage &page)
{
    // Returns nullptr until the page has built its table, which is why the tests first wait on it
    // with QTRY_VERIFY.
    return page.findChild<AppTable *>("studentsTable");
}

// Picks an entry of a FilterSelect's menu: 0 is "all" when offered.
void pick(FilterSelect *select, int line)
{
    // Entries are taken by position from the layout of the scroll area's content widget, so line
    // follows layout order. A failing QVERIFY here only returns from pick, but the test is already
    // marked failed.
    QWidget *menu = select->openMenu();
    QVERIFY(menu);
    auto *scroll = menu->findChild<QScrollArea *>();
    QWidget *entry = scroll->widget()->layout()->itemAt(line)->widget();
    QTest::mouseClick(entry, Qt::LeftButton);
}

QStringList menuEntries(QMenu *menu)
{
    // Keeps menu order, so a comparison checks both which entries exist and their order.
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text();
    return out;
}

} // namespace

class TestStudentsPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void cleanup() { test::rejectOpenDialogs(); }

    void upperCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::newRow("dotless and dotted") << "ılgın işçi" << "ILGIN İŞÇİ";
        QTest::newRow("already upper") << "IŞIK İNCE" << "IŞIK İNCE";
        QTest::newRow("other letters") << "çağrı öğüt" << "ÇAĞRI ÖĞÜT";
    }
    void upperCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QCOMPARE(TrUpper::toLocaleUpperCaseTr(text), upper);
    }

    // What the list asks for: unset filters and empty texts are left out; every change goes back
    // to page 1.
    void query()
    {
        PageFixture f;
        // 51 records give three pages, with 25, 25 and 1 rows.
        serveStudents(f.server, 51);
        StudentsPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY(tableOf(page));
        QTRY_COMPARE(tableOf(page)->model()->rowCount(), 25);
        auto first = f.server.requests("GET", "/students").last().query;
        // With no filters set, the first request carries only paging.
        QCOMPARE(first, (QMap<QString, QString>{{"page", "1"}, {"pageSize", "25"}}));
        auto *pager = page.findChild<Pager *>("studentsPager");
        QCOMPARE(pager->pages(), 3);
        // Turkish capitals in the first column.
        QCOMPARE(tableOf(page)->model()->cellAt(0, 0).text, QStringLiteral("ILGIN İĞDELİ 1"));

        // Clearing the recorded requests lets each count below start from zero.
        f.server.clearRequests();
        page.setPage(3);
        QTRY_COMPARE(f.server.count("GET", "/students"), 1);
        QCOMPARE(f.server.requests().last().query.value("page"), QStringLiteral("3"));

        f.server.clearRequests();
        auto *search = page.findChild<QLineEdit *>("studentSearch");
        // Types the text with surrounding spaces. The request must carry it trimmed to "ali", and
        // it goes back to page 1 even though page 3 was showing.
        QTest::keyClicks(search, "  ali ");
        QTRY_COMPARE(f.server.count("GET", "/students"), 1);
        QCOMPARE(f.server.requests().last().query,
                 (QMap<QString, QString>{{"q", "ali"}, {"page", "1"}, {"pageSize", "25"}}));

        // The grade filter lists the catalog in its order.
        page.setPage(2);
        // Two requests since the last clear: the search, then this page change.
        QTRY_COMPARE(f.server.count("GET", "/students"), 2);
        auto *grades = page.findChild<FilterSelect *>("gradeFilter");
        // Entry 0 is the "all" choice, so index 1 is the first catalog entry.
        pick(grades, 1); // 8. Sınıf
        QTRY_COMPARE(f.server.count("GET", "/students"), 3);
        QCOMPARE(f.server.requests().last().query,
                 (QMap<QString, QString>{{"q", "ali"}, {"gradeLevelId", "g8"}, {"page", "1"}, {"pageSize", "25"}}));
        pick(page.findChild<FilterSelect *>("termFilter"), 2); // 2025-2026
        QTRY_COMPARE(f.server.count("GET", "/students"), 4);
        // The grade filter from the previous pick stays in place alongside the term.
        QCOMPARE(f.server.requests().last().query.value("termId"), QStringLiteral("t2"));

        // "Tüm Sınıflar" and an emptied search field drop their parameters.
        pick(grades, 0);
        // Choosing "all" again removes gradeLevelId from the next request.
        QTRY_COMPARE(f.server.count("GET", "/students"), 5);
        search->clear();
        QTRY_COMPARE(f.server.count("GET", "/students"), 6);
        // After both changes, only the term filter and the paging remain.
        QCOMPARE(f.server.requests().last().query,
                 (QMap<QString, QString>{{"termId", "t2"}, {"page", "1"}, {"pageSize", "25"}}));
        QCOMPARE(grades->shownText(), QStringLiteral("Tüm Sınıflar"));
    }

    void deleteAsksThenReloads()
    {
        PageFixture f;
        serveStudents(f.server, 2);
        // Scripts a 204 answer for the delete of student 1.
        f.server.on("DELETE", "/students/1", test::ScriptedResponse{204, {}, {}, {}, 0});
        StudentsPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY(tableOf(page) && tableOf(page)->model()->rowCount() == 2);
        // The grades page open beside it shares one fetch of the grade levels.
        GradesPage grades(*f.ctx);
        grades.show();
        AppTable *gradesTable = nullptr;
        QTRY_VERIFY((gradesTable = grades.findChild<AppTable *>("gradesTable")));
        QCOMPARE(gradesTable->model()->rowCount(), 2);
        // Even with both pages showing, the grade levels were requested only once.
        QCOMPARE(f.server.count("GET", "/grades"), 1);

        // "İşlemler" of the first row opens the menu with all three entries for a manager.
        const Cell actions = tableOf(page)->model()->cellAt(0, 1);
        QCOMPARE(actions.text, QStringLiteral("İşlemler"));
        // The action cell opens its menu when given a widget and a rectangle to anchor it to.
        actions.onClick(tableOf(page)->tableView()->viewport(), QRect(10, 10, 100, 30));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = topLevel<QMenu>("rowActions")));
        QCOMPARE(menuEntries(menu), (QStringList{"Düzenle", "Gelişim raporu", "Sil"}));

        // Declining sends nothing.
        menu->actions().at(2)->trigger();
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = topLevel<QDialog>("confirmDialog")));
        QCOMPARE(ask->findChild<QLabel *>("confirmMessage")->text(),
                 QStringLiteral("ılgın iğdeli 1 ve tüm sınav sonuçları silinecek. Bu işlem geri alınamaz."));
        ask->reject();
        // Nothing can be polled to prove that a request is absent, so the test waits a fixed 50 ms
        // before counting.
        QTest::qWait(50);
        QCOMPARE(f.server.count("DELETE", "/students/1"), 0);

        f.server.clearRequests();
        // A new /grades answer with a single row lets the refresh after the delete be told apart
        // from the first load.
        f.server.onJson("GET", "/grades",
                        QJsonArray{QJsonObject{{"id", "g8"}, {"name", "8. Sınıf"}, {"studentCount", 1}}});
        // Calls remove directly with student 1's record instead of going through the menu again.
        page.remove(student(1));
        QTRY_VERIFY((ask = topLevel<QDialog>("confirmDialog")));
        QTest::mouseClick(ask->findChild<QPushButton *>("confirmOk"), Qt::LeftButton);
        // The list reloads after the confirmed delete; the count is 1 because of the clear above.
        QTRY_COMPARE(f.server.count("GET", "/students"), 1);
        QCOMPARE(f.server.count("DELETE", "/students/1"), 1);
        QTRY_COMPARE(f.server.count("GET", "/grades"), 1);
        // The deletion's new counts reach the other page too.
        QTRY_VERIFY((gradesTable = grades.findChild<AppTable *>("gradesTable")) && gradesTable->model()->rowCount() == 1);
        QTRY_VERIFY(page.findChild<QLabel *>("toast"));
        QCOMPARE(page.findChild<QLabel *>("toast")->text(), QStringLiteral("Öğrenci silindi"));
    }

    void importResult()
    {
        PageFixture f;
        // An empty list, so the table shows its empty text.
        serveStudents(f.server, 0);
        // The import answer reports 12 created rows and two errors; the second error has no row
        // number.
        f.server.onJson("POST", "/students/import",
                        QJsonObject{{"created", 12},
                                    {"errors", QJsonArray{QJsonObject{{"row", 4}, {"message", "Sınıf eksik."}},
                                                          QJsonObject{{"message", "Geçersiz TCKN: 1."}}}}});
        StudentsPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY(tableOf(page));
        QCOMPARE(tableOf(page)->emptyLabel()->text(), QStringLiteral("Kayıt bulunamadı."));

        // The fake file dialog hands this name and content back on its next ask.
        f.fakes.fileDialogs->next = PickedFile{QStringLiteral("öğrenciler.xlsx"), QByteArray("PK fake workbook")};
        f.server.clearRequests();
        page.importExcel();
        // importExcel marks the page busy and disables export before the upload finishes.
        QVERIFY(page.busy());
        QVERIFY(!page.findChild<QPushButton *>("exportButton")->isEnabled());
        QDialog *result = nullptr;
        QTRY_VERIFY((result = topLevel<QDialog>("importResult")));
        QVERIFY(!page.busy());
        // The file dialog was asked exactly once, with xlsx as its only filter.
        QCOMPARE(f.fakes.fileDialogs->asked, (QList<QStringList>{{"xlsx"}}));
        const test::RecordedRequest sent = f.server.requests("POST", "/students/import").first();
        // The upload goes to the current term as a query parameter, with the file as the multipart
        // field "file".
        QCOMPARE(sent.query.value("termId"), QStringLiteral("t2")); // the current term
        QCOMPARE(sent.files.value("file").fileName, QStringLiteral("öğrenciler.xlsx"));
        QCOMPARE(sent.files.value("file").content, QByteArray("PK fake workbook"));

        QCOMPARE(result->windowTitle(), QStringLiteral("Excel içe aktarma"));
        QCOMPARE(result->findChild<QLabel *>("importCreated")->text(), QStringLiteral("12 öğrenci eklendi."));
        QCOMPARE(result->findChild<QLabel *>("importErrorCount")->text(), QStringLiteral("2 satır eklenemedi:"));
        QStringList lines;
        for (QLabel *l : result->findChildren<QLabel *>("importError"))
            lines << l->text();
        // An error without a row number is shown as row 0.
        QCOMPARE(lines, (QStringList{"Satır 4: Sınıf eksik.", "Satır 0: Geçersiz TCKN: 1."}));
        // The list is not reloaded while the result dialog is still open.
        QCOMPARE(f.server.count("GET", "/students"), 0);
        QTest::mouseClick(result->findChild<QPushButton *>("importOk"), Qt::LeftButton);
        // Pressing OK reloads both the students and the grade levels.
        QTRY_COMPARE(f.server.count("GET", "/students"), 1);
        QTRY_COMPARE(f.server.count("GET", "/grades"), 1);
    }

    // Without any term the file is asked for and then nothing happens.
    void importWithoutTerm()
    {
        PageFixture f;
        // An empty term list for this fixture.
        f.server.onJson("GET", "/terms", QJsonArray{});
        serveStudents(f.server, 0);
        StudentsPage page(*f.ctx);
        page.show();
        f.fakes.fileDialogs->next = PickedFile{QStringLiteral("a.xlsx"), QByteArray("x")};
        page.importExcel();
        // The file is still asked for once; with no term, the upload is then skipped.
        QTRY_COMPARE(f.fakes.fileDialogs->asked.size(), 1);
        QTRY_VERIFY(!page.busy());
        QCOMPARE(f.server.count("POST", "/students/import"), 0);
    }

    // Terms that cannot be read: the user is told why, and no file is asked for.
    void importWhenTermsFail()
    {
        PageFixture f;
        // Terms fail with status 500. The message carried in the body becomes the toast text.
        f.server.onJson("GET", "/terms", QJsonObject{{"message", "Dönemler okunamadı."}}, 500);
        serveStudents(f.server, 0);
        StudentsPage page(*f.ctx);
        page.show();
        page.importExcel();
        QTRY_VERIFY(page.findChild<QLabel *>("toast"));
        QCOMPARE(page.findChild<QLabel *>("toast")->text(), QStringLiteral("Dönemler okunamadı."));
        QVERIFY(!page.busy());
        // The failure is reported before any file dialog opens.
        QVERIFY(f.fakes.fileDialogs->asked.isEmpty());
    }

    void teacherOnlyReads()
    {
        // The fixture signs in with the TEACHER role.
        PageFixture f(QStringLiteral("TEACHER"));
        serveStudents(f.server, 2);
        StudentsPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY(tableOf(page) && tableOf(page)->model()->rowCount() == 2);
        auto *frame = page.findChild<PageScaffold *>();
        // The only page action a teacher gets is the export button.
        QCOMPARE(frame->actions().size(), 1);
        QCOMPARE(frame->actions().first()->objectName(), QStringLiteral("exportButton"));
        QCOMPARE(page.findChild<QPushButton *>("exportButton")->text(), QStringLiteral("Excel İndir"));

        tableOf(page)->model()->cellAt(0, 1).onClick(tableOf(page)->tableView()->viewport(), QRect(10, 10, 100, 30));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = topLevel<QMenu>("rowActions")));
        QCOMPARE(menuEntries(menu), QStringList{"Gelişim raporu"});
        // For row 0 the report entry navigates to that student's id, 1, and the route is already
        // current when the next line checks it.
        menu->actions().first()->trigger();
        QCOMPARE(f.ctx->router().current().path, QStringLiteral("/reports/students/1"));
        menu->close();

        // On a narrow window a card tap does nothing for a teacher.
        page.resize(600, 720);
        QTRY_VERIFY(tableOf(page)->cardArea()->isVisible());
        QVERIFY(!tableOf(page)->model()->state().onTap);
    }

    void narrowCardOpensForm()
    {
        PageFixture f;
        serveStudents(f.server, 2);
        StudentsPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY(tableOf(page) && tableOf(page)->model()->rowCount() == 2);
        // Wide rows are not clickable.
        QVERIFY(!tableOf(page)->model()->state().onTap);
        page.resize(600, 720);
        QWidget *card = nullptr;
        QTRY_VERIFY((card = tableOf(page)->cardArea()->findChild<QWidget *>("card")) && card->isVisible());
        // At 600 px the first card is clicked inside its bounds, which opens the edit form for
        // student 1.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
        QDialog *form = nullptr;
        QTRY_VERIFY((form = topLevel<QDialog>("studentForm")));
        QCOMPARE(form->windowTitle(), QStringLiteral("Öğrenciyi düzenle"));
        // The form is filled from the tapped row's record.
        QCOMPARE(form->findChild<QLineEdit *>("firstName")->text(), QStringLiteral("ılgın"));
        form->reject();
    }
};

// Creates the application object and runs the slots in declaration order.
QTEST_MAIN(TestStudentsPage)
#include "tst_students_page.moc"
