/*
 * Lists school sections for a chosen term and, for users who may manage, lets them create, edit
 * and delete sections. SectionDialog is the modal form: a name, a term (create only) and a grade,
 * each checked as required before the dialog accepts. On the page, render() picks a term and fills
 * the term filter, renderBody() follows the sections provider for that term and swaps the body
 * view, and renderTable() fills the table. The edit() and remove() coroutines load lists or ask
 * for confirmation, send the request through run(), and then invalidate the sections catalog.
 */
#include "features/sections/sections_page.h"

#include "core/api.h"
#include "core/catalog.h"
#include "core/context.h"
#include "core/i18n.h"
#include "core/json.h"
#include "core/session.h"
#include "core/shell.h"
#include "core/table.h"
#include "core/theme.h"
#include "core/widgets.h"
#include "features/students/feature_icons.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace tarvo {

namespace {

// Each item shows the choice's name and stores its id; the item whose id equals value becomes
// current, the last one if ids repeat.
QComboBox *choiceCombo(const QList<SectionDialog::Choice> &choices, const std::optional<QString> &value)
{
    auto *combo = makeComboBox();
    int current = -1;
    for (const SectionDialog::Choice &c : choices) {
        combo->addItem(c.name, c.id);
        if (value && c.id == *value)
            current = combo->count() - 1;
    }
    // With no match the index stays -1, so nothing is selected and validate() reports the field
    // until the user picks an item.
    combo->setCurrentIndex(current);
    return combo;
}

} // namespace

SectionDialog::SectionDialog(bool editMode, QList<Choice> terms, QList<Choice> grades, QString name,
                             std::optional<QString> termId, std::optional<QString> gradeId, QWidget *parent)
    : QDialog(parent)
    , m_edit(editMode)
    , m_termId(std::move(termId))
    , m_gradeId(std::move(gradeId))
{
    setObjectName(QStringLiteral("sectionDialog"));
    setModal(true);
    const QString title = editMode ? QStringLiteral("Şubeyi düzenle") : QStringLiteral("Şube oluştur");
    setWindowTitle(title);
    setFixedWidth(420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(dialogHeading(title, this));

    m_name = new QLineEdit(name);
    layout->addWidget(formField(QStringLiteral("sectionName"), QStringLiteral("Şube adı (ör. 8-A)"), m_name, this));
    // The term is fixed once a section exists, so the term combo is only built in create mode.
    if (!editMode) {
        m_term = choiceCombo(terms, m_termId);
        layout->addWidget(formField(QStringLiteral("termId"), QStringLiteral("Dönem"), m_term, this));
        // activated fires only on a user's choice, so m_termId is changed only by the user, never
        // by setting the index.
        connect(m_term, &QComboBox::activated, this, [this](int index) {
            m_termId = m_term->itemData(index).toString();
        });
    }
    m_grade = choiceCombo(grades, m_gradeId);
    layout->addWidget(formField(QStringLiteral("gradeLevelId"), QStringLiteral("Sınıf"), m_grade, this));
    connect(m_grade, &QComboBox::activated, this, [this](int index) {
        m_gradeId = m_grade->itemData(index).toString();
    });

    layout->addSpacing(4);
    QPushButton *save = addCancelSaveRow(this, layout);
    // Save accepts only after validate() passes; otherwise the dialog stays open with its fields
    // marked.
    connect(save, &QPushButton::clicked, this, [this] {
        if (validate())
            accept();
    });
    m_name->setFocus();
}

QString SectionDialog::name() const
{
    // Trimmed, so a name of only spaces counts as empty.
    return m_name->text().trimmed();
}

void SectionDialog::setError(const QString &field, bool error)
{
    // Both the message label and the field are looked up by object name; whichever is not found is
    // skipped.
    if (auto *label = findChild<QLabel *>(field + QStringLiteral("Error"))) {
        label->setText(QStringLiteral("Gerekli"));
        label->setVisible(error);
    }
    if (auto *w = findChild<QWidget *>(field))
        setFieldError(w, error);
}

bool SectionDialog::validate()
{
    // All checks run before marking, so every missing field is flagged at once; in edit mode the
    // term always counts as valid.
    const bool nameOk = !name().isEmpty();
    const bool termOk = m_edit || m_termId.has_value();
    const bool gradeOk = m_gradeId.has_value();
    setError(QStringLiteral("sectionName"), !nameOk);
    if (!m_edit)
        setError(QStringLiteral("termId"), !termOk);
    setError(QStringLiteral("gradeLevelId"), !gradeOk);
    return nameOk && termOk && gradeOk;
}

// ---- Page ---------------------------------------------------------------------------------------

SectionsPage::SectionsPage(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_termsWatch(std::make_unique<Follow>())
    , m_sectionsWatch(std::make_unique<Follow>())
{
    setObjectName(QStringLiteral("sectionsPage"));

    m_termFilter = new FilterSelect(QVariant(), QStringLiteral("Tümü"), {},
                                    [this](const QVariant &v) {
                                        // An invalid value, as for the unselected state, leaves
                                        // the current term unchanged.
                                        if (v.isValid())
                                            setTerm(v.toString());
                                    },
                                    160, false);
    m_termFilter->setObjectName(QStringLiteral("termFilter"));
    auto *filters = new FilterBar(nullptr, {m_termFilter});

    m_bodyHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(m_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(filters);
    column->addWidget(m_bodyHost, 1);

    m_scaffold = new PageScaffold(t(QStringLiteral("Şubeler")), {}, content, nullptr, nullptr, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    m_termsWatch->to(ctx.catalogs().termsProvider(), this, [this] { render(); });
    // Clearing m_bodyKind makes renderBody build a fresh table, whose columns and row taps depend
    // on the permission.
    connect(&ctx.canManage(), &CanManageValue::changed, this, [this] {
        renderActions();
        m_bodyKind.clear();
        render();
    });
    connect(&ctx.institutionId(), &InstitutionIdValue::changed, this, [this] {
        // Dropping the term lets render() choose the running term of the new institution's list.
        m_termId.reset();
        render();
    });
    renderActions();
    render();
}

void SectionsPage::renderActions()
{
    // Reset first, so changeEvent never renames a button from an earlier call when the user can no
    // longer manage.
    m_create = nullptr;
    QList<QWidget *> actions;
    if (m_ctx.canManage().value()) {
        auto *create = new QPushButton(t(QStringLiteral("Şube Oluştur")));
        create->setObjectName(QStringLiteral("createButton"));
        setButtonKind(create, ButtonKind::outlined);
        create->setIcon(featureIcon(FeatureIcon::plus, lookOf(this).text));
        connect(create, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
        m_create = create;
        actions << create;
    }
    m_scaffold->setActions(actions);
}

void SectionsPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_scaffold->setTitle(t(QStringLiteral("Şubeler")));
        if (m_create)
            m_create->setText(t(QStringLiteral("Şube Oluştur")));
    }
    QWidget::changeEvent(event);
}

SectionsPage::~SectionsPage() = default;

void SectionsPage::setTerm(const QString &id)
{
    m_termId = id;
    render();
}

void SectionsPage::render()
{
    const QList<Term> terms = valueOr(m_ctx.catalogs().termsProvider());
    // The running term is chosen as soon as the terms are known.
    if (!m_termId) {
        for (const Term &t : terms) {
            if (t.isCurrent) {
                m_termId = t.id;
                break;
            }
        }
    }
    QList<FilterOption> options;
    for (const Term &t : terms)
        options.append({t.id, t.name});
    m_termFilter->setOptions(options);
    // An empty m_termId gives an invalid value, leaving the filter unselected.
    m_termFilter->setValue(m_termId ? QVariant(*m_termId) : QVariant());
    renderBody();
}

void SectionsPage::showBody(QWidget *view)
{
    if (m_bodyView)
        m_bodyView->deleteLater();
    m_bodyView = view;
    m_bodyHost->layout()->addWidget(view);
}

void SectionsPage::renderBody()
{
    // Without a term yet, the sections of every term.
    auto &sections = m_ctx.catalogs().sectionsProvider(m_termId);
    // Re-pointed on every call, because which provider is used depends on m_termId.
    m_sectionsWatch->to(sections, this, [this] { renderBody(); });
    if (sections.state() == AsyncValueBase::State::failed) {
        m_bodyKind = QStringLiteral("error");
        // Retry invalidates all section lists, not just this term's.
        showBody(new ErrorView(sections.errorText(), [this] { m_ctx.catalogs().invalidateSections(); }));
        return;
    }
    if (sections.isPending()) {
        if (m_bodyKind != QLatin1String("loading")) {
            m_bodyKind = QStringLiteral("loading");
            showBody(new Loading);
        }
        return;
    }
    if (m_bodyKind != QLatin1String("table")) {
        m_bodyKind = QStringLiteral("table");
        auto *table = new AppTable;
        table->setObjectName(QStringLiteral("sectionsTable"));
        showBody(table);
    }
    renderTable(*sections.value());
}

void SectionsPage::renderTable(const QList<QJsonObject> &sections)
{
    auto *table = qobject_cast<AppTable *>(m_bodyView.data());
    // Returns if the shown body is not the table.
    if (!table)
        return;
    const bool manage = m_ctx.canManage().value();
    const QIcon bin = featureIcon(FeatureIcon::bin, lookOf(this).danger);
    TableData<QJsonObject> data;
    data.columns = {
        Col<QJsonObject>::text(QStringLiteral("Şube"), [](const QJsonObject &o) { return s(o, "name"); }, true),
        Col<QJsonObject>::text(QStringLiteral("Dönem"), [](const QJsonObject &o) { return s(o, "termName"); }),
        Col<QJsonObject>::text(QStringLiteral("Sınıf"), [](const QJsonObject &o) { return s(o, "gradeName"); }),
        Col<QJsonObject>::text(QStringLiteral("Mevcut"),
                               [](const QJsonObject &o) { return QString::number(i(o, "studentCount")); }),
        Col<QJsonObject>{QString(),
                         [this, manage, bin](const QJsonObject &o) {
                             // Without permission the delete column stays, but its cells are
                             // empty.
                             if (!manage)
                                 return Cell::plain(QString());
                             return Cell::iconButton(bin, QStringLiteral("Sil"),
                                                     [this, o](QWidget *, const QRect &) { remove(o); }, true);
                         },
                         70, {}, false},
    };
    data.rows = sections;
    // Rows open the edit dialog only for users who may manage.
    if (manage)
        data.onTap = [this](const QJsonObject &o) { edit(o); };
    data.fixedLeft = 1;
    data.minWidth = 700;
    data.rowHeight = 64;
    data.emptyText = QStringLiteral("Kayıt bulunamadı.");
    table->setTable(std::move(data));
}

QCoro::Task<> SectionsPage::edit(std::optional<QJsonObject> section)
{
    // Checked after each await, because the page may be destroyed while the coroutine is
    // suspended.
    QPointer<SectionsPage> self(this);
    QList<Term> terms;
    QList<Grade> grades;
    try {
        terms = co_await m_ctx.catalogs().termsProvider().get();
        // Grades are fetched only if the page survived the terms request.
        if (self)
            grades = co_await m_ctx.catalogs().gradesProvider().get();
    } catch (const std::exception &e) {
        // The dialog cannot offer its lists; say why instead of showing empty drop-downs.
        if (self)
            toast(this, failureText(e), true);
        co_return;
    }
    if (!self)
        co_return;

    const bool editMode = section.has_value();
    const QJsonObject sec = section.value_or(QJsonObject());
    // The term comes from the section, else the page's filter, else the running term; for a new
    // section with the filter on term A, the dialog starts on A.
    std::optional<QString> termId = sn(sec, "termId");
    if (!termId)
        termId = m_termId;
    if (!termId) {
        for (const Term &t : terms) {
            if (t.isCurrent) {
                termId = t.id;
                break;
            }
        }
    }
    QList<SectionDialog::Choice> termChoices;
    for (const Term &t : terms)
        termChoices.append({t.id, t.name});
    QList<SectionDialog::Choice> gradeChoices;
    for (const Grade &g : grades)
        gradeChoices.append({g.id, g.name});

    QPointer<SectionDialog> dialog = new SectionDialog(editMode, termChoices, gradeChoices, s(sec, "name"), termId,
                                                       sn(sec, "gradeLevelId"), this);
    // The dialog is a child of the page, so it can be destroyed during the await; the QPointer
    // shows that.
    const int result = co_await openDialog(dialog.data());
    if (!dialog)
        co_return;
    dialog->deleteLater();
    if (!self || result != QDialog::Accepted)
        co_return;
    // Read before control returns to the event loop, since deleteLater only deletes the dialog
    // there.
    const QString name = dialog->name();
    const std::optional<QString> chosenTerm = dialog->termId();
    const std::optional<QString> chosenGrade = dialog->gradeId();

    Api *api = &m_ctx.api();
    const QString id = s(sec, "id");
    // An empty string is sent only if no grade was chosen; validate() blocks accepting in that
    // case.
    QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("gradeLevelId"), chosenGrade.value_or(QString())}};
    // Create sends the term; the PATCH for an existing section leaves it out.
    if (!editMode)
        body.insert(QStringLiteral("termId"), chosenTerm.value_or(QString()));
    // Captures the Api pointer and copies of the id and body, not the page, since it is passed to
    // run() and invoked there.
    auto send = [api, editMode, id, body] {
        return editMode ? api->patch(QStringLiteral("/sections/") + id, body) : api->post(QStringLiteral("/sections"), body);
    };
    // Taken before the await, so the invalidation afterwards does not go through a page that may
    // have been deleted.
    Catalogs &catalogs = m_ctx.catalogs();
    co_await run(this, send, QStringLiteral("Şube kaydedildi"));
    // Whether or not the page is still shown: the student form reads the same lists.
    catalogs.invalidateSections();
}

QCoro::Task<> SectionsPage::remove(QJsonObject section)
{
    QPointer<SectionsPage> self(this);
    // The message names the section and how many students it holds.
    const QString message = QStringLiteral("\"") + s(section, "name") + QStringLiteral("\" şubesi silinecek. Şubedeki ")
                            + QString::number(i(section, "studentCount"))
                            + QStringLiteral(" öğrenci silinmez, şubesiz kalır.");
    const bool yes = co_await confirm(this, message, QStringLiteral("Şubeyi sil"), true, QStringLiteral("Sil"));
    // Nothing is sent if the user declined or the page was destroyed while the question was open.
    if (!self || !yes)
        co_return;
    Api *api = &m_ctx.api();
    const QString id = s(section, "id");
    // Named, not a temporary: GCC 12 destroys a closure passed as a prvalue to a coroutine twice.
    auto erase = [api, id] { return api->del(QStringLiteral("/sections/") + id); };
    Catalogs &catalogs = m_ctx.catalogs();
    co_await run(this, erase, QStringLiteral("Şube silindi"));
    // Runs after run() returns, whether the delete succeeded or not, so every section list is
    // fetched again.
    catalogs.invalidateSections();
}

} // namespace tarvo
