/*
 * Provides the modal add/edit student dialog and the digit rules its fields use. showStudentForm
 * builds a StudentForm and fills its term, grade and section drop-downs from the app catalogs. It
 * refills them whenever a followed list changes or the form asks for a term's sections. The form
 * keeps the chosen ids apart from the combo boxes and rebuilds the combos from them in render and
 * renderSections. On save it validates, builds a JSON body and posts or patches it, staying open
 * on failure and accepting on success.
 */
#include "features/students/student_form.h"

#include "core/api.h"
#include "core/catalog.h"
#include "core/context.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/theme.h"
#include "core/widgets.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>


namespace tarvo {

// Checks an 11-digit number with no leading zero against two check digits. The tenth digit is
// (7·sum of digits 1,3,5,7,9 − sum of digits 2,4,6,8) mod 10, and the eleventh is the sum of the
// first ten mod 10.
bool validTckn(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[1-9][0-9]{10}$"));
    if (!shape.match(text).hasMatch())
        return false;
    int d[11];
    for (int k = 0; k < 11; ++k)
        d[k] = text.at(k).unicode() - '0';
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    // The difference can be negative: with odd 1 and even 36 it is −29, and C++ gives −29 % 10 =
    // −9. Adding 10 and reducing again yields 1.
    const int tenth = ((odd * 7 - even) % 10 + 10) % 10;
    int sum = 0;
    for (int k = 0; k < 10; ++k)
        sum += d[k];
    return d[9] == tenth && d[10] == sum % 10;
}

bool validMobile(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^5[0-9]{9}$"));
    return shape.match(text).hasMatch();
}

DigitsValidator::DigitsValidator(int max, QObject *parent)
    : QValidator(parent)
    , m_max(max)
{
}

// Strips every non-digit and counts the digits left before the cursor to find its new place. It
// always answers Acceptable, so the edit never refuses input and only ever sees the cleaned text.
QValidator::State DigitsValidator::validate(QString &input, int &pos) const
{
    QString digits;
    int newPos = 0;
    for (int k = 0; k < input.size(); ++k) {
        const QChar c = input.at(k);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += c;
            if (k < pos)
                ++newPos;
        }
    }
    // A full field takes no more: what was just typed or pasted (before the cursor) is dropped,
    // never the digits that were already there.
    if (const int excess = int(digits.size()) - m_max; excess > 0) {
        // Example with max 10: a full field with the cursor after 3 digits gets "99" pasted. That
        // makes 12 digits with newPos 5 and excess 2, so from is 3. The two pasted digits are
        // removed and the cursor returns to 3.
        const int from = std::max(0, newPos - excess);
        digits.remove(from, excess);
        newPos = from;
    }
    input = digits;
    pos = std::min(newPos, int(digits.size()));
    return Acceptable;
}

namespace {

// First entry of the section list; it carries no item data, so picking it clears the section id.
const QString kNone = QStringLiteral("— Şubesiz —");

// Optional text fields are sent trimmed, or as JSON null when nothing but blanks was entered.
QJsonValue textOrNull(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QJsonValue idOrNull(const std::optional<QString> &id)
{
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

} // namespace

// The form is in edit mode exactly when a student object is passed; a new student starts from an
// empty object.
StudentForm::StudentForm(AppContext &ctx, std::optional<QJsonObject> student, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_student(student.value_or(QJsonObject()))
    , m_edit(student.has_value())
{
    setObjectName(QStringLiteral("studentForm"));
    setModal(true);
    const QString title = m_edit ? QStringLiteral("Öğrenciyi düzenle") : QStringLiteral("Yeni öğrenci");
    setWindowTitle(title);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(16);

    QLabel *heading = dialogHeading(title, this);
    heading->setObjectName(QStringLiteral("formTitle"));
    outer->addWidget(heading);

    // The fields scroll when the window is too low for them.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *fields = new QWidget(scroll);
    fields->setObjectName(QStringLiteral("formFields"));
    m_grid = new QGridLayout(fields);
    m_grid->setContentsMargins(0, 0, 4, 0);
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(12);
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 1);
    scroll->setWidget(fields);
    outer->addWidget(scroll, 1);

    const QJsonObject &st = m_student;
    m_first = addText(QStringLiteral("firstName"), QStringLiteral("Ad *"), 0, 0);
    m_last = addText(QStringLiteral("lastName"), QStringLiteral("Soyad *"), 0, 1);
    m_term = addCombo(QStringLiteral("termId"), QStringLiteral("Dönem *"), 1, 0);
    m_grade = addCombo(QStringLiteral("gradeLevelId"), QStringLiteral("Sınıf *"), 1, 1);
    m_section = addCombo(QStringLiteral("sectionId"), QStringLiteral("Şube"), 2, 0);
    m_no = addText(QStringLiteral("studentNo"), QStringLiteral("Öğrenci No"), 2, 1, 12);
    m_tckn = addText(QStringLiteral("tckn"), QStringLiteral("T.C. Kimlik No"), 3, 0, 11);
    m_loginPhone = addText(QStringLiteral("loginPhone"), QStringLiteral("Giriş bilgisi (telefon)"), 3, 1, 10);
    m_phone = addText(QStringLiteral("phone"), QStringLiteral("Öğrenci telefonu"), 4, 0, 10);
    m_parent = addText(QStringLiteral("parentName"), QStringLiteral("Veli adı soyadı"), 5, 0);
    m_parentPhone = addText(QStringLiteral("parentPhone"), QStringLiteral("Veli telefonu"), 5, 1, 10);
    m_grid->setRowStretch(6, 1);

    // Stored values are shown as they are: the digit rules apply to what the user types, and a
    // field left alone must not be changed behind the user's back.
    auto initial = [](QLineEdit *edit, const QString &text) {
        const QValidator *rule = edit->validator();
        edit->setValidator(nullptr);
        edit->setText(text);
        edit->setValidator(rule);
    };
    m_first->setText(s(st, QStringLiteral("firstName")));
    m_last->setText(s(st, QStringLiteral("lastName")));
    initial(m_tckn, s(st, QStringLiteral("tckn")));
    initial(m_no, s(st, QStringLiteral("studentNo")));
    initial(m_phone, s(st, QStringLiteral("phone")));
    initial(m_loginPhone, s(st, QStringLiteral("loginPhone")));
    m_parent->setText(s(st, QStringLiteral("parentName")));
    initial(m_parentPhone, s(st, QStringLiteral("parentPhone")));
    m_termId = sn(st, QStringLiteral("termId"));
    m_gradeId = sn(st, QStringLiteral("gradeLevelId"));
    m_sectionId = sn(st, QStringLiteral("sectionId"));

    m_saveButton = addCancelSaveRow(this, outer);

    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });

    // The user's picks; rebuilding the lists sets the current index too, which is not a pick.
    connect(m_term, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // A section belongs to one term and one grade, so changing either drops the section pick.
        m_termId = m_term->itemData(index).toString();
        m_sectionId.reset();
        render();
        // render only asks for sections when it chose a default term itself, so a user's pick asks
        // here.
        Q_EMIT sectionsWanted(*m_termId);
    });
    connect(m_grade, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        m_gradeId = m_grade->itemData(index).toString();
        m_sectionId.reset();
        render();
    });
    connect(m_section, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_section->itemData(index);
        // The "none" entry has no data, which gives an invalid variant and so no section.
        m_sectionId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
    });

    setFixedWidth(560);
    fitHeight();
    render();
}

// Only ever grows the dialog. Example: a 900 px screen leaves 820 available, and fields hinting
// 500 px want 660. The dialog becomes 660 px tall unless it is already taller, and never less than
// 320 px.
void StudentForm::fitHeight()
{
    // Tall enough for every field (and its message) when the screen allows it; the fields scroll otherwise.
    const QScreen *screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen()
                                                                       : QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() - 80 : 700;
    // Activating the grid first makes the size hint include error labels that were just shown.
    m_grid->activate();
    const int wanted = m_grid->parentWidget()->sizeHint().height() + 160;
    resize(width(), std::max(height(), std::min(wanted, std::max(320, available))));
}

QLineEdit *StudentForm::addText(const QString &name, const QString &label, int row, int column, int digits)
{
    auto *edit = new QLineEdit;
    if (digits > 0) {
        // The validator is parented to the edit, so it is freed with it.
        edit->setValidator(new DigitsValidator(digits, edit));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    m_grid->addWidget(formField(name, label, edit, m_grid->parentWidget()), row, column, Qt::AlignTop);
    return edit;
}

QComboBox *StudentForm::addCombo(const QString &name, const QString &label, int row, int column)
{
    auto *combo = makeComboBox();
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    m_grid->addWidget(formField(name, label, combo, m_grid->parentWidget()), row, column, Qt::AlignTop);
    return combo;
}

void StudentForm::setTerms(QList<FormChoice> terms)
{
    m_terms = std::move(terms);
    render();
}

void StudentForm::setGrades(QList<FormChoice> grades)
{
    m_grades = std::move(grades);
    render();
}

// Section lists for a term that is no longer chosen are dropped. m_sectionsTerm records which term
// the stored list belongs to.
void StudentForm::setSections(const QString &termId, QList<FormChoice> sections)
{
    if (termId != m_termId.value_or(QString()))
        return;
    m_sectionsTerm = termId;
    m_sections = std::move(sections);
    renderSections();
}

// Rebuilds the term and grade combos from the stored ids and picks the current term when none is
// set. It asks for sections only when it has just chosen that default, because a term picked by
// the user is asked for in the activated handler.
void StudentForm::render()
{
    const bool hadTerm = m_termId.has_value();
    // A new student starts in the running term.
    if (!m_termId) {
        for (const FormChoice &t : m_terms) {
            if (t.isCurrent) {
                m_termId = t.id;
                break;
            }
        }
    }

    auto fill = [](QComboBox *combo, const QList<FormChoice> &choices, const std::optional<QString> &value) {
        combo->clear();
        int current = -1;
        for (const FormChoice &c : choices) {
            combo->addItem(c.name, c.id);
            if (value && c.id == *value)
                current = combo->count() - 1;
        }
        // An id missing from the list leaves index -1, so the combo shows nothing while the id
        // itself is kept.
        combo->setCurrentIndex(current);
    };
    fill(m_term, m_terms, m_termId);
    fill(m_grade, m_grades, m_gradeId);
    renderSections();

    if (!hadTerm && m_termId)
        Q_EMIT sectionsWanted(*m_termId);
}

// Always offers "none" first. Real sections are added only when a grade and term are chosen and
// the stored list is for that term. Only the chosen grade's sections are shown, and the pick falls
// back to "none" when it is not among them.
void StudentForm::renderSections()
{
    m_section->clear();
    m_section->addItem(kNone);
    int current = 0;
    if (m_gradeId && m_termId && m_sectionsTerm == *m_termId) {
        for (const FormChoice &c : m_sections) {
            if (c.gradeLevelId != *m_gradeId)
                continue;
            m_section->addItem(c.name, c.id);
            if (m_sectionId && c.id == *m_sectionId)
                current = m_section->count() - 1;
        }
    }
    m_section->setCurrentIndex(current);
}

// Looks up the field and its "<name>Error" label by object name; a missing one is skipped, and an
// empty message hides the label.
void StudentForm::setError(const QString &name, const QString &message)
{
    auto *label = findChild<QLabel *>(name + QStringLiteral("Error"));
    auto *field = findChild<QWidget *>(name);
    if (label) {
        label->setText(message);
        label->setVisible(!message.isEmpty());
    }
    if (field)
        setFieldError(field, !message.isEmpty());
}

// Runs every rule even after one fails, so all messages show at once. The TC number and the phone
// numbers may be left empty, but if filled they must pass their checks.
bool StudentForm::validate()
{
    const QString required = QStringLiteral("Gerekli");
    const QString phone = QStringLiteral("5XXXXXXXXX biçiminde");
    bool ok = true;
    auto rule = [&](const QString &name, bool holds, const QString &message) {
        setError(name, holds ? QString() : message);
        ok = ok && holds;
    };
    rule(QStringLiteral("firstName"), !m_first->text().trimmed().isEmpty(), required);
    rule(QStringLiteral("lastName"), !m_last->text().trimmed().isEmpty(), required);
    rule(QStringLiteral("termId"), m_termId.has_value(), required);
    rule(QStringLiteral("gradeLevelId"), m_gradeId.has_value(), required);
    rule(QStringLiteral("tckn"), m_tckn->text().isEmpty() || validTckn(m_tckn->text()),
         QStringLiteral("Geçersiz TCKN"));
    for (QLineEdit *field : {m_loginPhone, m_phone, m_parentPhone})
        rule(field->objectName(), field->text().isEmpty() || validMobile(field->text()), phone);
    // Shown messages make the fields taller, so the dialog grows to fit them.
    fitHeight();
    return ok;
}

// Ids that are not chosen go out as null; validate has already required term and grade.
QJsonObject StudentForm::body() const
{
    QJsonObject body;
    body.insert(QStringLiteral("firstName"), m_first->text().trimmed());
    body.insert(QStringLiteral("lastName"), m_last->text().trimmed());
    body.insert(QStringLiteral("termId"), idOrNull(m_termId));
    body.insert(QStringLiteral("gradeLevelId"), idOrNull(m_gradeId));
    body.insert(QStringLiteral("sectionId"), idOrNull(m_sectionId));
    body.insert(QStringLiteral("tckn"), textOrNull(m_tckn->text()));
    body.insert(QStringLiteral("studentNo"), textOrNull(m_no->text()));
    body.insert(QStringLiteral("phone"), textOrNull(m_phone->text()));
    body.insert(QStringLiteral("loginPhone"), textOrNull(m_loginPhone->text()));
    body.insert(QStringLiteral("parentName"), textOrNull(m_parent->text()));
    body.insert(QStringLiteral("parentPhone"), textOrNull(m_parentPhone->text()));
    return body;
}

// Repeated calls with the same state do nothing. While saving, both buttons are disabled and
// reject() is ignored.
void StudentForm::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    m_saveButton->setEnabled(!saving);
    if (auto *cancel = findChild<QPushButton *>(QStringLiteral("cancelButton")))
        cancel->setEnabled(!saving);
    Q_EMIT savingChanged(saving);
}

// Escape and the window's close button both come here, so the dialog cannot be dismissed while a
// request is running.
void StudentForm::reject()
{
    if (!m_saving)
        QDialog::reject();
}

// Everything the request needs is copied before the await, since the dialog or its parent may be
// gone when it returns. An empty result leaves the dialog open and enabled; success toasts on the
// parent and accepts.
QCoro::Task<> StudentForm::save()
{
    if (m_saving || !validate())
        co_return;
    setSaving(true);
    QPointer<StudentForm> self(this);
    QPointer<QWidget> owner(parentWidget());
    const QJsonObject payload = body();
    Api &api = m_ctx.api();
    const bool edit = m_edit;
    const QString id = s(m_student, QStringLiteral("id"));
    // A refusal is shown in the dialog, which stays open with everything typed; the success text
    // goes to the page, since the dialog closes at once.
    const QString path = edit ? QStringLiteral("/students/") + id : QStringLiteral("/students");
    // Edit mode patches the student's own path, a new student is posted to the collection.
    auto send = [&api, edit, path, payload] { return edit ? api.patch(path, payload) : api.post(path, payload); };
    const std::optional<QJsonValue> result = co_await run(this, send);
    if (!self)
        co_return;
    setSaving(false);
    if (!result)
        co_return;
    if (owner)
        toast(owner, edit ? QStringLiteral("Öğrenci güncellendi") : QStringLiteral("Öğrenci eklendi"));
    accept();
}

namespace {

// What an open form follows of the catalogs; lives as long as the form.
struct CatalogWatch : QObject {
    using QObject::QObject;
    Follow terms;
    Follow grades;
    Follow sections;
    // Kept so the section follow can be re-pointed with the same callback each time the chosen
    // term changes.
    std::function<void()> onChange;
};

} // namespace

// Yields true when the student was saved, and no value when the dialog was cancelled or closed.
QCoro::Task<std::optional<bool>> showStudentForm(AppContext &ctx, QWidget *parent, std::optional<QJsonObject> student)
{
    QPointer<StudentForm> form = new StudentForm(ctx, std::move(student), parent);
    // The drop-downs follow the catalogs while the dialog is open; a list that is loading or has
    // failed is empty.
    Catalogs &catalogs = ctx.catalogs();
    // Parented to the form, so its follows end when the form is deleted.
    auto *watch = new CatalogWatch(form);
    auto fromCatalogs = [form, watch, &catalogs] {
        QList<FormChoice> terms;
        for (const Term &t : valueOr(catalogs.termsProvider()))
            terms.append({t.id, t.name, t.isCurrent, {}});
        QList<FormChoice> grades;
        for (const Grade &g : valueOr(catalogs.gradesProvider()))
            grades.append({g.id, g.name, false, {}});
        form->setTerms(terms);
        form->setGrades(grades);
        // Sections belong to a term: without one chosen there are none to offer.
        const std::optional<QString> term = form->termId();
        QList<FormChoice> sections;
        if (term && !term->isEmpty()) {
            auto &provider = catalogs.sectionsProvider(term);
            // Re-points the section follow at the chosen term's provider, so only that term's
            // changes refill the list.
            watch->sections.to(provider, form, watch->onChange);
            for (const QJsonObject &o : valueOr(provider))
                sections.append({s(o, QStringLiteral("id")), s(o, QStringLiteral("name")), false,
                                 s(o, QStringLiteral("gradeLevelId"))});
        } else {
            watch->sections.stop();
        }
        // With no term an empty list is passed, which setSections keeps only if the form still has
        // no term.
        form->setSections(term.value_or(QString()), sections);
    };
    watch->onChange = fromCatalogs;
    watch->terms.to(catalogs.termsProvider(), form, fromCatalogs);
    watch->grades.to(catalogs.gradesProvider(), form, fromCatalogs);
    // Queued so the refill runs after render or the activated handler returns, not inside it. This
    // also stops a sectionsWanted emitted from render during fromCatalogs from calling back into
    // fromCatalogs.
    QObject::connect(form, &StudentForm::sectionsWanted, form, fromCatalogs, Qt::QueuedConnection);
    fromCatalogs();

    // The form may be destroyed while the dialog is open, which is why it is held by a QPointer.
    const int result = co_await openDialog(form.data());
    if (form)
        form->deleteLater();
    if (result == QDialog::Accepted)
        co_return true;
    co_return std::nullopt;
}

} // namespace tarvo
