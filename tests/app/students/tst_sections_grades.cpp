/*
 * Page tests for sections and grades, each run against a PageFixture's scripted server. A test
 * scripts the routes, shows the page, and waits with QTRY_ for the table to fill. It then acts
 * through the table model's tap and cell callbacks or the dialog widgets and checks the requests
 * the server recorded. cleanup rejects any dialog left open so the next case starts without one.
 * SectionDialog is also tested on its own, without a server.
 */
#include "core/shell.h"
#include "core/table.h"
#include "features/grades/grades_page.h"
#include "features/sections/sections_page.h"
#include "page_fixture.h"
#include "test_env.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tarvo;
using test::PageFixture;
using test::topLevel;

namespace {

// One section in term t2 and grade g8 with 23 students. The count shows up in the delete question.
QJsonObject section8A()
{
    return {{"id", "s1"},       {"name", "8-A"},          {"termId", "t2"},      {"termName", "2025-2026"},
            {"gradeLevelId", "g8"}, {"gradeName", "8. Sınıf"}, {"studentCount", 23}};
}

// Null until the page has loaded, which is why callers check it before use.
AppTable *sectionsTable(QWidget &page)
{
    return page.findChild<AppTable *>("sectionsTable");
}

QString errorOf(QWidget *dialog, const char *field)
{
    // Returns the text only while the "<field>Error" label is visible, so an empty string means no
    // error.
    auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(field) + "Error");
    return label && !label->isHidden() ? label->text() : QString();
}

} // namespace

class TestSectionsGrades : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void cleanup() { test::rejectOpenDialogs(); }

    // The list follows the running term; without one it is asked for without a term.
    void termFilter()
    {
        {
            // The inner block destroys this fixture and page before the second fixture is built.
            PageFixture f;
            f.server.onJson("GET", "/sections", QJsonArray{section8A()});
            SectionsPage page(*f.ctx);
            page.resize(1280, 720);
            page.show();
            QTRY_VERIFY(sectionsTable(page) && sectionsTable(page)->model()->rowCount() == 1);
            // t2 is the term demoTerms flags as current.
            QCOMPARE(f.server.requests("GET", "/sections").last().query.value("termId"), QStringLiteral("t2"));
            QCOMPARE(page.findChild<FilterSelect *>("termFilter")->shownText(), QStringLiteral("2025-2026"));
            page.setTerm("t1");
            // Choosing another term sends a new request carrying that termId.
            QTRY_COMPARE(f.server.requests("GET", "/sections").last().query.value("termId"), QStringLiteral("t1"));
        }
        PageFixture f;
        // Overrides /terms so that no term is current.
        f.server.onJson("GET", "/terms", test::demoTerms(false));
        SectionsPage page(*f.ctx);
        page.show();
        QTRY_VERIFY(sectionsTable(page));
        QCOMPARE(f.server.requests("GET", "/sections").last().query.contains("termId"), false);
        QCOMPARE(page.findChild<FilterSelect *>("termFilter")->shownText(), QStringLiteral("Tümü"));
        QCOMPARE(sectionsTable(page)->emptyLabel()->text(), QStringLiteral("Kayıt bulunamadı."));
    }

    void dialogRules()
    {
        const QList<SectionDialog::Choice> terms{{"t1", "2024-2025"}, {"t2", "2025-2026"}};
        const QList<SectionDialog::Choice> grades{{"g8", "8. Sınıf"}};
        // Create mode with nothing chosen must flag all three fields as "Gerekli". A name of only
        // spaces counts as empty.
        SectionDialog create(false, terms, grades, QString(), std::nullopt, std::nullopt);
        QCOMPARE(create.windowTitle(), QStringLiteral("Şube oluştur"));
        QVERIFY(create.findChild<QComboBox *>("termId"));
        create.findChild<QLineEdit *>("sectionName")->setText("   ");
        QVERIFY(!create.validate());
        QCOMPARE(errorOf(&create, "sectionName"), QStringLiteral("Gerekli"));
        QCOMPARE(errorOf(&create, "termId"), QStringLiteral("Gerekli"));
        QCOMPARE(errorOf(&create, "gradeLevelId"), QStringLiteral("Gerekli"));

        // Edit mode has no term combo, so the term cannot change, and the prefilled values pass.
        SectionDialog edit(true, terms, grades, "8-A", QString("t2"), QString("g8"));
        QCOMPARE(edit.windowTitle(), QStringLiteral("Şubeyi düzenle"));
        QVERIFY(!edit.findChild<QComboBox *>("termId"));
        QVERIFY(edit.validate());
    }

    // Editing sends the trimmed name and the grade level, never the term.
    void editSendsTrimmedName()
    {
        PageFixture f;
        f.server.onJson("GET", "/sections", QJsonArray{section8A()});
        f.server.onJson("PATCH", "/sections/s1", section8A());
        SectionsPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY(sectionsTable(page) && sectionsTable(page)->model()->rowCount() == 1);
        // A manager taps a row to edit it.
        sectionsTable(page)->model()->state().onTap(0);
        QDialog *dialog = nullptr;
        // The dialog opens as its own window, so it is looked up among the top-level widgets.
        QTRY_VERIFY((dialog = topLevel<QDialog>("sectionDialog")));
        dialog->findChild<QLineEdit *>("sectionName")->setText("  8-C ");
        // Counted before saving so the later check proves the list is fetched again after the
        // PATCH.
        const int before = f.server.count("GET", "/sections");
        QTest::mouseClick(dialog->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
        QTRY_COMPARE(f.server.count("PATCH", "/sections/s1"), 1);
        // Only name and gradeLevelId are sent, and the name has been trimmed.
        QCOMPARE(f.server.requests("PATCH", "/sections/s1").first().json().toObject(),
                 (QJsonObject{{"name", "8-C"}, {"gradeLevelId", "g8"}}));
        QTRY_VERIFY(f.server.count("GET", "/sections") > before);
    }

    // The question names the section; a deletion that ends after the page was left still makes
    // the shared list fetch again.
    void deleteMessage()
    {
        PageFixture f;
        f.server.onJson("GET", "/sections", QJsonArray{section8A()});
        f.server.on("DELETE", "/sections/s1", test::ScriptedResponse{204, {}, {}, {}, 300});
        auto *page = new SectionsPage(*f.ctx);
        page->resize(1280, 720);
        page->show();
        QTRY_VERIFY(sectionsTable(*page) && sectionsTable(*page)->model()->rowCount() == 1);
        // Column 4 is the delete button, identified by its "Sil" tooltip.
        const Cell bin = sectionsTable(*page)->model()->cellAt(0, 4);
        QCOMPARE(bin.tooltip, QStringLiteral("Sil"));
        // Calls the cell's click handler directly with the table and an empty rect.
        bin.onClick(sectionsTable(*page), QRect());
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = topLevel<QDialog>("confirmDialog")));
        QCOMPARE(ask->findChild<QLabel *>("confirmMessage")->text(),
                 QStringLiteral("\"8-A\" şubesi silinecek. Şubedeki 23 öğrenci silinmez, şubesiz kalır."));
        QTest::mouseClick(ask->findChild<QPushButton *>("confirmOk"), Qt::LeftButton);
        QTRY_COMPARE(f.server.count("DELETE", "/sections/s1"), 1);
        delete page;
        QTest::qWait(500); // the answer arrives with nobody on the page

        const int before = f.server.count("GET", "/sections");
        SectionsPage again(*f.ctx);
        again.show();
        // More GET /sections requests than before, with no new action on this page, means the late
        // deletion refreshed the list.
        QTRY_VERIFY(f.server.count("GET", "/sections") > before);
    }

    void teacherSections()
    {
        PageFixture f(QStringLiteral("TEACHER"));
        f.server.onJson("GET", "/sections", QJsonArray{section8A()});
        SectionsPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY(sectionsTable(page) && sectionsTable(page)->model()->rowCount() == 1);
        // A teacher gets no header actions, no row tap and no delete handler, so the list is
        // read-only.
        QVERIFY(page.findChild<PageScaffold *>()->actions().isEmpty());
        QVERIFY(!sectionsTable(page)->model()->state().onTap);
        QVERIFY(!sectionsTable(page)->model()->cellAt(0, 4).onClick);
    }

    void gradesWithStudentsOnly()
    {
        PageFixture f;
        GradesPage page(*f.ctx);
        page.resize(1280, 720);
        page.show();
        AppTable *table = nullptr;
        QTRY_VERIFY((table = page.findChild<AppTable *>("gradesTable")));
        // Of the three levels in demoGrades, the one with no students is dropped, leaving 8 and 10
        // in their original order.
        QCOMPARE(table->model()->rowCount(), 2);
        QCOMPARE(table->model()->cellAt(0, 0).text, QStringLiteral("8. Sınıf"));
        QCOMPARE(table->model()->cellAt(1, 0).text, QStringLiteral("10. Sınıf"));
        QCOMPARE(table->model()->cellAt(1, 1).text, QStringLiteral("1"));

        PageFixture empty;
        // Only a grade with zero students is returned, so the table ends up empty and shows its
        // empty text.
        empty.server.onJson("GET", "/grades", QJsonArray{QJsonObject{{"id", "g9"}, {"name", "9"}, {"studentCount", 0}}});
        GradesPage none(*empty.ctx);
        none.show();
        QTRY_VERIFY((table = none.findChild<AppTable *>("gradesTable")));
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(table->emptyLabel()->text(), QStringLiteral("Kayıt bulunamadı."));
    }
};

QTEST_MAIN(TestSectionsGrades)
#include "tst_sections_grades.moc"
