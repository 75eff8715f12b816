/*
 * Tests the student form dialog and validTckn. The form is fed in steps. setTerms picks a term and
 * emits sectionsWanted for it, setGrades fills the grade levels, and setSections supplies a term's
 * sections, which are filtered by the chosen grade level. validate reports problems through
 * "<name>Error" labels, and body builds the JSON the server gets. In edit mode the form saves
 * itself with a PATCH: it stays open after a refusal and finishes with Accepted on success.
 */
#include "core/context.h"
#include "features/students/student_form.h"
#include "loopback_server.h"
#include "test_env.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tarvo;

namespace {

QList<FormChoice> terms(bool withCurrent = true)
{
    // The third member marks the current term.
    return {{"t1", "2024-2025", false, {}}, {"t2", "2025-2026", withCurrent, {}}};
}

QList<FormChoice> grades()
{
    return {{"g8", "8. Sınıf", false, {}}, {"g9", "9. Sınıf", false, {}}};
}

QList<FormChoice> sections()
{
    // Each section carries its grade level id as the last member, which the grade filter checks
    // below depend on.
    return {{"s1", "8-A", false, "g8"}, {"s2", "8-B", false, "g8"}, {"s3", "9-A", false, "g9"}};
}

QJsonObject existing()
{
    return {{"id", "42"},          {"firstName", "Işıl"},      {"lastName", "İnce"},
            {"termId", "t1"},      {"gradeLevelId", "g8"},     {"sectionId", "s2"},
            {"tckn", "12345678950"}, {"studentNo", "77"},      {"phone", QJsonValue::Null},
            {"loginPhone", "5321234567"}, {"parentName", "Ayla İnce"}, {"parentPhone", "5330000000"}};
}

template <typename T> T *field(QWidget *form, const char *name)
{
    auto *w = form->findChild<T *>(QString::fromLatin1(name));
    // QVERIFY's early return cannot be used in a function returning a pointer, so a missing field
    // aborts the run instead.
    if (!w)
        qFatal("no field %s", name);
    return w;
}

QString errorOf(QWidget *form, const char *name)
{
    auto *label = form->findChild<QLabel *>(QString::fromLatin1(name) + QStringLiteral("Error"));
    return label && !label->isHidden() ? label->text() : QString();
}

void choose(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    // A missing text fails the test but returns only from this helper, not from the calling test.
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, so it is emitted by hand to look like a
    // user's choice.
    Q_EMIT combo->activated(index);
}

} // namespace

class TestStudentForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { test::prepareTestEnvironment(); }

    void tckn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Rows cover exactly eleven digits, digits only, no leading zero, and both check digits.
        // An empty text is invalid.
        QTest::newRow("first nine 1..9") << "12345678950" << true;
        QTest::newRow("another valid") << "10000000146" << true;
        QTest::newRow("negative left side") << "19191919190" << true;
        QTest::newRow("leading zero") << "02345678950" << false;
        QTest::newRow("ten digits") << "1234567895" << false;
        QTest::newRow("twelve digits") << "123456789500" << false;
        QTest::newRow("wrong tenth digit") << "12345678940" << false;
        QTest::newRow("wrong eleventh digit") << "12345678951" << false;
        QTest::newRow("letters") << "1234567895a" << false;
        QTest::newRow("empty") << "" << false;
    }
    void tckn()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(validTckn(text), valid);
    }

    // Digits only, with a limit, also for pasted text; no validation while typing.
    void digitsOnly()
    {
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), QStringLiteral("http://127.0.0.1:9"));
        StudentForm form(ctx, std::nullopt);
        auto *phone = field<QLineEdit>(&form, "phone");
        QTest::keyClicks(phone, "5a3b2-1");
        // Non-digits are dropped as they are typed, so "5a3b2-1" keeps 5, 3, 2 and 1.
        QCOMPARE(phone->text(), QStringLiteral("5321"));
        phone->clear();
        phone->insert(QStringLiteral("0532 123 45 67")); // what a paste does
        // Spaces are dropped and input stops at ten digits, so the final 7 of the eleven pasted
        // digits is lost.
        QCOMPARE(phone->text(), QStringLiteral("0532123456"));
        auto *tckn = field<QLineEdit>(&form, "tckn");
        tckn->insert(QStringLiteral("123456789501234"));
        // The tckn limit is eleven, so four of the fifteen pasted digits are cut.
        QCOMPARE(tckn->text(), QStringLiteral("12345678950"));
        auto *no = field<QLineEdit>(&form, "studentNo");
        QTest::keyClicks(no, "12345678901234");
        // studentNo stops at twelve digits.
        QCOMPARE(no->text(), QStringLiteral("123456789012"));
        // Typing into a full field changes nothing, wherever the cursor is.
        phone->setCursorPosition(0);
        QTest::keyClicks(phone, "9");
        QCOMPARE(phone->text(), QStringLiteral("0532123456"));
        phone->setCursorPosition(4);
        phone->insert(QStringLiteral("77"));
        QCOMPARE(phone->text(), QStringLiteral("0532123456"));
        // The filter only blocks input and never reports an error.
        QCOMPARE(errorOf(&form, "phone"), QString());

        // A stored value is shown as it is; the rules are for what the user types.
        QJsonObject stored = existing();
        stored.insert("studentNo", "A-1234567890123");
        StudentForm edit(ctx, stored);
        QCOMPARE(field<QLineEdit>(&edit, "studentNo")->text(), QStringLiteral("A-1234567890123"));
    }

    void createBodyAndRules()
    {
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), QStringLiteral("http://127.0.0.1:9"));
        StudentForm form(ctx, std::nullopt);
        // The spy is attached before setTerms because setTerms emits the request for the running
        // term's sections.
        QSignalSpy wanted(&form, &StudentForm::sectionsWanted);
        form.setTerms(terms());
        form.setGrades(grades());
        QCOMPARE(form.windowTitle(), QStringLiteral("Yeni öğrenci"));
        // A new student starts in the running term, whose sections are asked for.
        QCOMPARE(form.termId(), std::optional<QString>("t2"));
        QCOMPARE(field<QComboBox>(&form, "termId")->currentText(), QStringLiteral("2025-2026"));
        QCOMPARE(wanted.size(), 1);
        QCOMPARE(wanted.at(0).at(0).toString(), QStringLiteral("t2"));
        form.setSections("t2", sections());

        // Without a grade level only "— Şubesiz —" is offered.
        auto *section = field<QComboBox>(&form, "sectionId");
        QCOMPARE(section->count(), 1);
        QCOMPARE(section->itemText(0), QStringLiteral("— Şubesiz —"));

        // The running term is already chosen, so only the empty name and grade level fail.
        QVERIFY(!form.validate());
        QCOMPARE(errorOf(&form, "firstName"), QStringLiteral("Gerekli"));
        QCOMPARE(errorOf(&form, "gradeLevelId"), QStringLiteral("Gerekli"));
        QCOMPARE(errorOf(&form, "termId"), QString());

        field<QLineEdit>(&form, "firstName")->setText("  ılgın ");
        field<QLineEdit>(&form, "lastName")->setText("Çınar");
        choose(field<QComboBox>(&form, "gradeLevelId"), "8. Sınıf");
        // Choosing grade 8 offers its two sections after the no-section item, while 9-A stays
        // hidden.
        QCOMPARE(section->count(), 3); // Şubesiz, 8-A, 8-B
        choose(section, "8-B");
        QCOMPARE(form.sectionId(), std::optional<QString>("s2"));
        // A new grade level drops the chosen section.
        choose(field<QComboBox>(&form, "gradeLevelId"), "9. Sınıf");
        QCOMPARE(section->currentText(), QStringLiteral("— Şubesiz —"));
        QCOMPARE(form.sectionId(), std::nullopt);

        field<QLineEdit>(&form, "tckn")->setText("12345678940");
        field<QLineEdit>(&form, "loginPhone")->setText("4321234567");
        field<QLineEdit>(&form, "parentPhone")->setText("532123456");
        // A tckn with a wrong check digit, a loginPhone starting with 4 and a nine-digit
        // parentPhone all fail, while the now-filled name passes.
        QVERIFY(!form.validate());
        QCOMPARE(errorOf(&form, "tckn"), QStringLiteral("Geçersiz TCKN"));
        QCOMPARE(errorOf(&form, "loginPhone"), QStringLiteral("5XXXXXXXXX biçiminde"));
        QCOMPARE(errorOf(&form, "parentPhone"), QStringLiteral("5XXXXXXXXX biçiminde"));
        QCOMPARE(errorOf(&form, "firstName"), QString());

        field<QLineEdit>(&form, "tckn")->clear();
        field<QLineEdit>(&form, "loginPhone")->setText("5321234567");
        field<QLineEdit>(&form, "parentPhone")->clear();
        // Emptied optional fields pass, and loginPhone passes as 5 followed by nine digits.
        QVERIFY(form.validate());
        // body trims the names, sends every member, and uses null for empty fields and for no
        // section.
        const QJsonObject expected{{"firstName", "ılgın"},      {"lastName", "Çınar"},
                                   {"termId", "t2"},            {"gradeLevelId", "g9"},
                                   {"sectionId", QJsonValue::Null}, {"tckn", QJsonValue::Null},
                                   {"studentNo", QJsonValue::Null}, {"phone", QJsonValue::Null},
                                   {"loginPhone", "5321234567"}, {"parentName", QJsonValue::Null},
                                   {"parentPhone", QJsonValue::Null}};
        QCOMPARE(form.body(), expected);
    }

    void noCurrentTerm()
    {
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), QStringLiteral("http://127.0.0.1:9"));
        StudentForm form(ctx, std::nullopt);
        form.setTerms(terms(false));
        // Without a flagged term none is chosen, and the empty term then fails validation.
        QCOMPARE(form.termId(), std::nullopt);
        QVERIFY(!form.validate());
        QCOMPARE(errorOf(&form, "termId"), QStringLiteral("Gerekli"));
    }

    // Edit mode: the record's values, a PATCH with all eleven members, "Kaydet" disabled while the
    // server thinks, and after a refusal the dialog stays open with what was typed.
    void editSave()
    {
        test::LoopbackServer server;
        int calls = 0;
        server.on("PATCH", "/students/42", [&calls](const test::RecordedRequest &) {
            // The first PATCH is refused with 409 and a message and the second succeeds. Both are
            // delayed 150 ms so the saving state can be seen.
            auto response = ++calls == 1
                                ? test::ScriptedResponse::message(409, "Bu öğrenci numarası bu dönemde başka bir öğrenciye ait.")
                                : test::ScriptedResponse::json(QJsonObject{{"id", "42"}});
            response.delayMs = 150;
            return response;
        });
        Platform::Fakes fakes;
        AppContext ctx(Platform::fakes(&fakes), server.baseUrl());
        QWidget page;
        page.resize(900, 700);
        page.show();
        // Parented to page because the success toast is expected on page once the form has closed.
        auto *form = new StudentForm(ctx, existing(), &page);
        form->setTerms(terms());
        form->setGrades(grades());
        QCOMPARE(form->windowTitle(), QStringLiteral("Öğrenciyi düzenle"));
        // An edited record keeps its own term even though t2 is flagged current.
        QCOMPARE(form->termId(), std::optional<QString>("t1")); // its own term, not the running one
        auto *section = field<QComboBox>(form, "sectionId");
        // The sections are not known yet: "— Şubesiz —" shows, but the stored section stays.
        QCOMPARE(section->currentText(), QStringLiteral("— Şubesiz —"));
        QCOMPARE(form->sectionId(), std::optional<QString>("s2"));
        form->setSections("t1", sections());
        QCOMPARE(section->currentText(), QStringLiteral("8-B"));
        QCOMPARE(field<QLineEdit>(form, "firstName")->text(), QStringLiteral("Işıl"));
        QCOMPARE(field<QLineEdit>(form, "phone")->text(), QString());

        field<QLineEdit>(form, "parentName")->clear();
        field<QLineEdit>(form, "studentNo")->setText("78");
        // open shows the dialog without blocking, so the test can keep driving it.
        form->open();
        auto *save = field<QPushButton>(form, "saveButton");
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(form->saving());
        // saving turns true as soon as Save is clicked, and Save stays disabled until the answer
        // arrives.
        QVERIFY(!save->isEnabled());
        // Escape or the window's close button cannot drop a running save.
        form->reject();
        QVERIFY(form->isVisible());
        QVERIFY(!field<QPushButton>(form, "cancelButton")->isEnabled());
        QTRY_VERIFY(!form->saving());
        QVERIFY(save->isEnabled());
        QVERIFY(form->isVisible());
        // The refusal did not close the dialog, and the earlier reject was ignored, so result is
        // still the default Rejected.
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(field<QLineEdit>(form, "studentNo")->text(), QStringLiteral("78"));
        // The refusal message appears as a toast inside the form itself.
        auto *toastLabel = form->findChild<QLabel *>("toast");
        QVERIFY(toastLabel);
        QCOMPARE(toastLabel->text(), QStringLiteral("Bu öğrenci numarası bu dönemde başka bir öğrenciye ait."));

        const QList<test::RecordedRequest> sent = server.requests("PATCH", "/students/42");
        QCOMPARE(sent.size(), 1);
        const QJsonObject body = sent.first().json().toObject();
        // All eleven members are sent even when unchanged. Cleared fields go as null, and the
        // stored section s2 is kept.
        QCOMPARE(body.size(), 11);
        QCOMPARE(body.value("parentName"), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("phone"), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("sectionId"), QJsonValue("s2"));
        QCOMPARE(body.value("studentNo"), QJsonValue("78"));
        QCOMPARE(body.value("termId"), QJsonValue("t1"));

        QSignalSpy finished(form, &QDialog::finished);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 1);
        // The second attempt succeeds, and the dialog finishes with Accepted after one PATCH more.
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(server.count("PATCH", "/students/42"), 2);
        auto *done = page.findChild<QLabel *>("toast");
        QVERIFY(done);
        QCOMPARE(done->text(), QStringLiteral("Öğrenci güncellendi"));
    }
};

QTEST_MAIN(TestStudentForm)
#include "tst_student_form.moc"
