// The students screens against the real tarvo-server with a temporary demo database.
#include "await.h"
#include "core/api.h"
#include "core/context.h"
#include "core/session.h"
#include "core/shell.h"
#include "core/table.h"
#include "excel/xlsx.h"
#include "features/students/students_page.h"
#include "server_process.h"
#include "test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace tarvo;

namespace {

// Returns the first visible top-level widget with this object name. If that widget is not a T, the
// result is nullptr even when a later widget would match.
template <typename T = QWidget> T *topLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return qobject_cast<T *>(w);
    }
    return nullptr;
}

// A signed-in AppContext that uses fake platform services. fakes is declared before ctx, so it is
// built first and destroyed after the context that points to it.
struct Panel {
    Platform::Fakes fakes;
    std::unique_ptr<AppContext> ctx;

    Panel(const QString &baseUrl, const QString &email, const QString &password)
    {
        ctx = std::make_unique<AppContext>(Platform::fakes(&fakes), baseUrl);
        // Blocks until the login finishes, so a Panel is signed in once it is constructed.
        test::await(ctx->session().login(email, password));
    }

    // The first student on the first page of a search, or an empty object when nothing matches.
    QJsonObject find(const QString &q)
    {
        const Query query{{QStringLiteral("q"), q}};
        return Paged::fromJson(test::await(ctx->api().get(QStringLiteral("/students"), query))).items.value(0);
    }
    // The server's total across all pages, used to confirm that imports and deletes took effect.
    int total(const QString &q)
    {
        const Query query{{QStringLiteral("q"), q}};
        return Paged::fromJson(test::await(ctx->api().get(QStringLiteral("/students"), query))).total;
    }
};

AppTable *tableOf(QWidget &page)
{
    return page.findChild<AppTable *>("studentsTable");
}

void choose(QComboBox *combo, const QString &text)
{
    // A missing entry fails the test and names the text that was looked for.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt reserves for user choices. Emitting it
    // runs whatever the form ties to a user's pick.
    Q_EMIT combo->activated(index);
}

QString lastToast(QWidget &page)
{
    // An empty string until a toast exists, so QTRY_COMPARE can keep polling it.
    auto *label = page.findChild<QLabel *>("toast");
    return label ? label->text() : QString();
}

} // namespace

// One server process serves every slot, so records created by one slot stay in the database seen
// by later slots.
class TestStudentsE2E : public QObject {
    Q_OBJECT

    test::ServerProcess m_server;

private Q_SLOTS:
    void initTestCase()
    {
        test::prepareTestEnvironment();
        // If the server cannot start, the whole test case is aborted with the server's own error
        // text.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    }

    void cleanup()
    {
        // Rejects every dialog still open, so the next slot starts without leftover forms.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
        }
    }

    void ownerCreatesEditsDeletes()
    {
        Panel owner(m_server.baseUrl(), test::ServerProcess::kOwner, m_server.password());
        StudentsPage page(*owner.ctx);
        page.resize(1280, 720);
        page.show();
        // The first page is full at 25 rows. The longer timeout allows for a real server.
        QTRY_VERIFY_WITH_TIMEOUT(tableOf(page) && tableOf(page)->model()->rowCount() == 25, 10000);

        // Create through the form: the running term is proposed, the grade level and a section chosen.
        page.edit(std::nullopt);
        QDialog *form = nullptr;
        QTRY_VERIFY((form = topLevel<QDialog>("studentForm")));
        QTRY_VERIFY(form->findChild<QComboBox *>("termId")->currentIndex() >= 0);
        form->findChild<QLineEdit *>("firstName")->setText(QStringLiteral("Işıl"));
        form->findChild<QLineEdit *>("lastName")->setText(QStringLiteral("Deneme Öğrencisi"));
        QTRY_VERIFY(form->findChild<QComboBox *>("gradeLevelId")->count() > 0);
        choose(form->findChild<QComboBox *>("gradeLevelId"), QStringLiteral("8. Sınıf"));
        auto *section = form->findChild<QComboBox *>("sectionId");
        // Waits for more than one section entry before choosing 8-A.
        QTRY_VERIFY(section->count() > 1);
        choose(section, QStringLiteral("8-A"));
        form->findChild<QLineEdit *>("tckn")->setText(QStringLiteral("12345678950"));
        form->findChild<QLineEdit *>("loginPhone")->setText(QStringLiteral("5321112233"));
        QTest::mouseClick(form->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 10000);
        QTRY_COMPARE(lastToast(page), QStringLiteral("Öğrenci eklendi"));

        // The search uses lower case against "Deneme Öğrencisi", and the new student must still be
        // found.
        QJsonObject created = owner.find(QStringLiteral("deneme öğrencisi"));
        QCOMPARE(s(created, "sectionName"), QStringLiteral("8-A"));
        QCOMPARE(s(created, "tckn"), QStringLiteral("12345678950"));

        // The same identity number again is refused; the dialog stays open with what was typed.
        page.edit(std::nullopt);
        QTRY_VERIFY((form = topLevel<QDialog>("studentForm")));
        QTRY_VERIFY(form->findChild<QComboBox *>("gradeLevelId")->count() > 0);
        form->findChild<QLineEdit *>("firstName")->setText(QStringLiteral("Aynı"));
        form->findChild<QLineEdit *>("lastName")->setText(QStringLiteral("Kimlik"));
        choose(form->findChild<QComboBox *>("gradeLevelId"), QStringLiteral("8. Sınıf"));
        form->findChild<QLineEdit *>("tckn")->setText(QStringLiteral("12345678950"));
        QTest::mouseClick(form->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
        QLabel *refusal = nullptr;
        // On refusal, the toast is shown inside the form rather than on the page.
        QTRY_VERIFY_WITH_TIMEOUT((refusal = form->findChild<QLabel *>("toast")), 10000);
        QCOMPARE(refusal->text(), QStringLiteral("Bu TCKN ile bu dönemde kayıtlı bir öğrenci zaten var."));
        QVERIFY(form->isVisible());
        QCOMPARE(form->findChild<QLineEdit *>("firstName")->text(), QStringLiteral("Aynı"));
        form->reject();

        // Edit: emptying the parent's phone and naming a parent.
        page.edit(created);
        QTRY_VERIFY((form = topLevel<QDialog>("studentForm")));
        QCOMPARE(form->findChild<QLineEdit *>("loginPhone")->text(), QStringLiteral("5321112233"));
        form->findChild<QLineEdit *>("parentName")->setText(QStringLiteral("Ayla Deneme"));
        form->findChild<QLineEdit *>("loginPhone")->clear();
        QTest::mouseClick(form->findChild<QPushButton *>("saveButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 10000);
        QTRY_COMPARE(lastToast(page), QStringLiteral("Öğrenci güncellendi"));
        const QJsonObject edited = owner.find(QStringLiteral("deneme öğrencisi"));
        QCOMPARE(s(edited, "parentName"), QStringLiteral("Ayla Deneme"));
        // The cleared field removes the phone, while the section that was not touched stays 8-A.
        QCOMPARE(sn(edited, "loginPhone"), std::nullopt);
        QCOMPARE(s(edited, "sectionName"), QStringLiteral("8-A"));

        // Delete after the confirmation.
        page.remove(edited);
        QDialog *ask = nullptr;
        QTRY_VERIFY((ask = topLevel<QDialog>("confirmDialog")));
        QTest::mouseClick(ask->findChild<QPushButton *>("confirmOk"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(lastToast(page), QStringLiteral("Öğrenci silindi"), 10000);
        // After the delete, no student matches the search.
        QCOMPARE(owner.total(QStringLiteral("deneme öğrencisi")), 0);
    }

    void ownerImportsAndExports()
    {
        Panel owner(m_server.baseUrl(), test::ServerProcess::kOwner, m_server.password());
        StudentsPage page(*owner.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(tableOf(page) && tableOf(page)->model()->rowCount() > 0, 10000);

        // A header plus three rows. The third row's grade "27" is expected to be refused. With the
        // header as row 1, that row is row 4, which matches the error checked below.
        const QByteArray workbook = server::writeWorkbook(
            {server::SheetPart{QStringLiteral("Öğrenciler"),
                               {QStringLiteral("Ad"), QStringLiteral("Soyad"), QStringLiteral("Sınıf"),
                                QStringLiteral("Şube"), QStringLiteral("Veli Telefonu")},
                               {{QStringLiteral("İthal"), QStringLiteral("Birinci"), QStringLiteral("9"),
                                 QStringLiteral("9-B"), QStringLiteral("5334445566")},
                                {QStringLiteral("İthal"), QStringLiteral("İkinci"), QStringLiteral("10. Sınıf"),
                                 QString(), QString()},
                                {QStringLiteral("İthal"), QStringLiteral("Hatalı"), QStringLiteral("27"), QString(),
                                 QString()}},
                               {}}});
        QVERIFY(!workbook.isEmpty());
        // The fake file dialog returns this workbook when importExcel asks for a file.
        owner.fakes.fileDialogs->next = PickedFile{QStringLiteral("aktarım.xlsx"), workbook};
        page.importExcel();
        QDialog *result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((result = topLevel<QDialog>("importResult")), 10000);
        QCOMPARE(result->findChild<QLabel *>("importCreated")->text(), QStringLiteral("2 öğrenci eklendi."));
        QCOMPARE(result->findChild<QLabel *>("importErrorCount")->text(), QStringLiteral("1 satır eklenemedi:"));
        const QList<QLabel *> lines = result->findChildren<QLabel *>("importError");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first()->text().startsWith(QStringLiteral("Satır 4: ")), qPrintable(lines.first()->text()));
        QTest::mouseClick(result->findChild<QPushButton *>("importOk"), Qt::LeftButton);
        // Only the two accepted rows were created; the "ithal" search also finds the "İthal"
        // names.
        QCOMPARE(owner.total(QStringLiteral("ithal")), 2);
        QCOMPARE(s(owner.find(QStringLiteral("ithal birinci")), "sectionName"), QStringLiteral("9-B"));

        // The export holds every student that matches the search, read back from the saved file.
        page.findChild<QLineEdit *>("studentSearch")->setText(QStringLiteral("ithal"));
        QTRY_COMPARE(page.q(), QStringLiteral("ithal"));
        QTRY_VERIFY(tableOf(page) && tableOf(page)->model()->rowCount() == 2);
        page.exportExcel();
        // Export marks the page busy until its toast reports the saved path.
        QVERIFY(page.busy());
        QTRY_VERIFY_WITH_TIMEOUT(lastToast(page).startsWith(QStringLiteral("Kaydedildi: ")), 10000);
        QVERIFY(!page.busy());
        // The saved file's path is the toast text after the "Kaydedildi: " prefix.
        const QString path = lastToast(page).mid(QStringLiteral("Kaydedildi: ").size());
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const auto rows = server::readFirstSheet(file.readAll(), 1000);
        QVERIFY(rows.has_value());
        QCOMPARE(rows->size(), 3); // header and two students
        QCOMPARE(rows->at(0).cells.value(0), QStringLiteral("Ad"));
        QStringList surnames{rows->at(1).cells.value(1), rows->at(2).cells.value(1)};
        // Sorted because the test does not rely on the export's row order.
        surnames.sort();
        QCOMPARE(surnames, (QStringList{QStringLiteral("Birinci"), QStringLiteral("İkinci")}));
        // Deletes the exported file so nothing is left behind.
        file.remove();
    }

    void teacherOnlyReads()
    {
        Panel teacher(m_server.baseUrl(), test::ServerProcess::kTeacher, m_server.password());
        StudentsPage page(*teacher.ctx);
        page.resize(1280, 720);
        page.show();
        QTRY_VERIFY_WITH_TIMEOUT(tableOf(page) && tableOf(page)->model()->rowCount() == 25, 10000);
        // A teacher gets only the export action, as in the widget test.
        const QList<QWidget *> actions = page.findChild<PageScaffold *>()->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first()->objectName(), QStringLiteral("exportButton"));
        tableOf(page)->model()->cellAt(0, 1).onClick(tableOf(page)->tableView()->viewport(), QRect(10, 10, 100, 30));
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = topLevel<QMenu>("rowActions")));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Gelişim raporu"));
        menu->close();

        // The server refuses a change even if one were sent.
        const QString id = s(teacher.find(QString()), "id");
        QVERIFY(!id.isEmpty());
        try {
            // The delete is sent directly through the API, bypassing the hidden menu entry. It
            // must throw ApiException with status 403, and QFAIL catches the case where it does
            // not.
            test::await(teacher.ctx->api().del(QStringLiteral("/students/") + id));
            QFAIL("the server let a teacher delete a student");
        } catch (const ApiException &e) {
            QCOMPARE(e.status(), 403);
        }
        // The list still returns students after the refused delete.
        QVERIFY(!teacher.find(QString()).isEmpty());
    }
};

QTEST_MAIN(TestStudentsE2E)
#include "tst_students_e2e.moc"
