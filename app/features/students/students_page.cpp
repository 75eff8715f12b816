/*
 * Shows the students as a searchable, filterable, paged table, with row actions (edit, progress
 * report, delete) and Excel export, template download and import. The constructor builds the
 * filter bar and a FutureView body. load() turns the search text, grade, term and page into a
 * query and hands the fetch task to the body, which calls buildList with the result. buildList
 * keeps that page in m_shown so renderTable can rebuild the rows after a role or width change
 * without fetching again. Export, template download and import share the m_busy flag and the
 * m_spin animation. Every coroutine keeps a QPointer to the page and checks it after each await,
 * because the page can be destroyed while it waits.
 */
#include "features/students/students_page.h"

#include "core/api.h"
#include "core/catalog.h"
#include "core/context.h"
#include "core/download/download.h"
#include "core/format.h"
#include "core/i18n.h"
#include "core/router.h"
#include "core/session.h"
#include "core/shell.h"
#include "core/table.h"
#include "core/theme.h"
#include "core/widgets.h"
#include "features/students/feature_icons.h"
#include "features/students/student_form.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


namespace tarvo {

// Turkish upper-casing: a dotted 'i' is turned into 'İ' (U+0130) before toUpper, which would
// otherwise give a plain 'I', and a dotless 'ı' (U+0131) is mapped to 'I' explicitly. For example,
// "ali ışık" becomes "alİ IşIk" after the two replacements and "ALİ IŞIK" after toUpper.
QString TrUpper::toLocaleUpperCaseTr(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('i'), QChar(0x0130));
    out.replace(QChar(0x0131), QLatin1Char('I'));
    return out.toUpper();
}

namespace {

// An optional text shown as "—" when absent or empty.
QString orDash(const QJsonObject &o, const QString &key)
{
    const QString text = s(o, key);
    return text.isEmpty() ? dash() : text;
}

// The filter selects are built with an invalid QVariant as the value of their "all" entry, so that
// entry yields nullopt and clears the filter; any other value yields its id as text.
std::optional<QString> fromFilter(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The Api pointer and the query are taken by value, so the coroutine keeps its own copies across
// the await instead of referring into the page.
QCoro::Task<Paged> fetchStudents(Api *api, Query query)
{
    const QString path = QStringLiteral("/students");
    const QJsonValue answer = co_await api->get(path, query);
    co_return Paged::fromJson(answer);
}

// An unset filter goes into the query as JSON null rather than as an empty string.
QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

StudentsPage::StudentsPage(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_gradesWatch(std::make_unique<Follow>())
    , m_termsWatch(std::make_unique<Follow>())
    , m_narrow(new NarrowWatch(this))
{
    setObjectName(QStringLiteral("studentsPage"));

    // The timer must exist before renderActions runs, because renderActions ends in setBusy, which
    // starts or stops it.
    m_spin = new QTimer(this);
    m_spin->setInterval(60);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // The icon advances 30 degrees every 60 ms, so one full turn takes 12 ticks, or 720 ms.
        m_spinAngle = (m_spinAngle + 30) % 360;
        if (m_export)
            m_export->setIcon(spinnerIcon(lookOf(this).muted, m_spinAngle));
    });

    // Each text the search field reports goes to setSearch, which resets to page 1 and reloads.
    m_search = new SearchField(QStringLiteral("Öğrenci adı ile ara"), [this](const QString &text) { setSearch(text); });
    m_search->setObjectName(QStringLiteral("studentSearch"));
    // QVariant() is the value of the "Tüm Sınıflar" entry; fromFilter maps it back to no grade
    // filter.
    m_gradeFilter = new FilterSelect(QVariant(), QStringLiteral("Tüm Sınıflar"), {},
                                     [this](const QVariant &v) { setGradeLevel(fromFilter(v)); });
    m_gradeFilter->setObjectName(QStringLiteral("gradeFilter"));
    m_termFilter = new FilterSelect(QVariant(), QStringLiteral("Tüm Dönemler"), {},
                                    [this](const QVariant &v) { setTerm(fromFilter(v)); });
    m_termFilter->setObjectName(QStringLiteral("termFilter"));
    auto *filters = new FilterBar(m_search, {m_gradeFilter, m_termFilter});

    // The first callback renders a successful page through buildList; the second re-runs load().
    m_body = new FutureView<Paged>([this](const Paged &paged) { return buildList(paged); }, [this] { load(); });
    m_body->setObjectName(QStringLiteral("studentsBody"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(filters);
    column->addWidget(m_body, 1);

    // The scaffold starts without actions; renderActions fills them in according to the role.
    m_scaffold = new PageScaffold(t(QStringLiteral("Öğrenciler")), {}, content, nullptr, nullptr, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // While a catalog loads or has failed, its filter simply has no options.
    m_gradesWatch->to(ctx.catalogs().gradesProvider(), this, [this] { renderFilters(); });
    m_termsWatch->to(ctx.catalogs().termsProvider(), this, [this] { renderFilters(); });
    // A role change adds or removes the manager-only buttons and switches whether narrow cards can
    // be tapped to edit.
    connect(&ctx.canManage(), &CanManageValue::changed, this, [this] {
        renderActions();
        renderTable();
    });
    // Crossing the narrow width rebuilds the table, because the tap-to-edit handler is set only on
    // narrow windows.
    connect(m_narrow, &NarrowWatch::changed, this, [this] { renderTable(); });
    // Another institution: its own lists, from the start.
    connect(&ctx.institutionId(), &InstitutionIdValue::changed, this, [this] {
        m_q.clear();
        // Quietly: the reload below already covers the emptied search.
        const bool was = m_search->blockSignals(true);
        m_search->clear();
        m_search->blockSignals(was);
        // The filters are reset before renderFilters so that both selects show their "all" entry.
        m_gradeLevelId.reset();
        m_termId.reset();
        m_page = 1;
        renderFilters();
        load();
    });

    renderActions();
    renderFilters();
    load();
}

StudentsPage::~StudentsPage() = default;

// On a language change the translated title and button labels are refreshed; the base handler
// still runs.
void StudentsPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        renderTexts();
    QWidget::changeEvent(event);
}

// Only the strings that go through t() are refreshed here: the page title and the labels of the
// export and create buttons.
void StudentsPage::renderTexts()
{
    m_scaffold->setTitle(t(QStringLiteral("Öğrenciler")));
    if (m_export)
        m_export->setText(t(QStringLiteral("Excel İndir")));
    if (m_create)
        m_create->setText(t(QStringLiteral("Yeni Kayıt Oluştur")));
}

// m_excelMenu and m_create are cleared first, so that for a non-manager they stay null and
// renderTexts and setBusy skip them.
void StudentsPage::renderActions()
{
    // The actions are rebuilt for the role: the frame counts them to decide on the overflow menu.
    const bool manage = m_ctx.canManage().value();
    const Look look = lookOf(this);
    QList<QWidget *> actions;
    m_excelMenu = nullptr;
    m_create = nullptr;
    if (manage) {
        auto *excel = new QToolButton;
        excel->setObjectName(QStringLiteral("excelMenu"));
        excel->setIcon(featureIcon(FeatureIcon::upload, look.text));
        excel->setToolTip(QStringLiteral("Excel"));
        excel->setPopupMode(QToolButton::InstantPopup);
        excel->setFixedSize(40, 40);
        excel->setIconSize(QSize(20, 20));
        // Hides the drop-down arrow, so the 40×40 button shows only its icon.
        excel->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        auto *menu = new QMenu(excel);
        menu->setObjectName(QStringLiteral("excelActions"));
        QAction *import = menu->addAction(QStringLiteral("Excel'den içe aktar"));
        import->setData(QStringLiteral("import"));
        QAction *templ = menu->addAction(QStringLiteral("Örnek şablonu indir"));
        templ->setData(QStringLiteral("template"));
        connect(import, &QAction::triggered, this, [this] { importExcel(); });
        connect(templ, &QAction::triggered, this, [this] { downloadTemplate(); });
        excel->setMenu(menu);
        m_excelMenu = excel;
        actions << excel;
    }
    // The export button is built for every role. It gets no icon here: setBusy at the end gives it
    // the download icon, or leaves the spinner running.
    auto *exportButton = new QPushButton;
    exportButton->setObjectName(QStringLiteral("exportButton"));
    setButtonKind(exportButton, ButtonKind::outlined);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportExcel(); });
    m_export = exportButton;
    actions << exportButton;
    if (manage) {
        auto *create = new QPushButton;
        create->setObjectName(QStringLiteral("createButton"));
        setButtonKind(create, ButtonKind::filled);
        create->setIcon(featureIcon(FeatureIcon::plus, look.onAccent));
        connect(create, &QPushButton::clicked, this, [this] { edit(std::nullopt); });
        m_create = create;
        actions << create;
    }
    m_scaffold->setActions(actions);
    // The new buttons get their labels, and the current busy state is re-applied, so a rebuild
    // during an export keeps them disabled and spinning.
    renderTexts();
    setBusy(m_busy);
}

// The options come from the grade and term catalogs. The selected value is set again after each
// setOptions so the current filter stays shown once the option list is replaced.
void StudentsPage::renderFilters()
{
    QList<FilterOption> grades;
    for (const Grade &g : valueOr(m_ctx.catalogs().gradesProvider()))
        grades.append({g.id, g.name});
    m_gradeFilter->setOptions(grades);
    m_gradeFilter->setValue(m_gradeLevelId ? QVariant(*m_gradeLevelId) : QVariant());
    QList<FilterOption> terms;
    for (const Term &term : valueOr(m_ctx.catalogs().termsProvider()))
        terms.append({term.id, term.name});
    m_termFilter->setOptions(terms);
    m_termFilter->setValue(m_termId ? QVariant(*m_termId) : QVariant());
}

// Holds only the filters; the Excel export sends this query, with no page or page size.
Query StudentsPage::filterQuery() const
{
    return Query{{QStringLiteral("q"), m_q},
                 {QStringLiteral("gradeLevelId"), orNull(m_gradeLevelId)},
                 {QStringLiteral("termId"), orNull(m_termId)}};
}

Query StudentsPage::listQuery() const
{
    Query query = filterQuery();
    // For example, page 3 adds page=3 and pageSize=kPageSize to the filter query.
    query.insert(QStringLiteral("page"), m_page);
    query.insert(QStringLiteral("pageSize"), kPageSize);
    return query;
}

// Each call hands a new fetch task to the body, which renders whatever that task returns.
void StudentsPage::load()
{
    Api *api = &m_ctx.api();
    const Query query = listQuery();
    m_body->setFuture(fetchStudents(api, query));
}

void StudentsPage::setSearch(const QString &q)
{
    m_q = q;
    // Back to page 1, so a narrower result is not asked for a page past its end.
    m_page = 1;
    load();
}

void StudentsPage::setGradeLevel(const std::optional<QString> &id)
{
    m_gradeLevelId = id;
    m_gradeFilter->setValue(id ? QVariant(*id) : QVariant());
    m_page = 1;
    load();
}

void StudentsPage::setTerm(const std::optional<QString> &id)
{
    m_termId = id;
    m_termFilter->setValue(id ? QVariant(*id) : QVariant());
    m_page = 1;
    load();
}

void StudentsPage::setPage(int page)
{
    m_page = page;
    load();
}

// Keeps the page in m_shown for later renderTable calls. Each result gets a new table and a pager
// built from its page number and page count; a pager click calls setPage, which reloads.
QWidget *StudentsPage::buildList(const Paged &paged)
{
    m_shown = paged;
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table = new AppTable(box);
    m_table->setObjectName(QStringLiteral("studentsTable"));
    layout->addWidget(m_table, 1);
    auto *pager = new Pager(paged.page, paged.pages(), [this](int page) { setPage(page); }, box);
    pager->setObjectName(QStringLiteral("studentsPager"));
    layout->addWidget(pager);
    renderTable();
    return box;
}

void StudentsPage::renderTable()
{
    // Nothing to render before the first result has arrived.
    if (!m_table || !m_shown)
        return;
    const bool manage = m_ctx.canManage().value();
    // The copy cell captures the context by pointer instead of capturing the page.
    AppContext *ctx = &m_ctx;
    TableData<QJsonObject> data;
    data.columns = {
        Col<QJsonObject>::text(QStringLiteral("Öğrenci"),
                               [](const QJsonObject &o) { return TrUpper::toLocaleUpperCaseTr(s(o, "fullName")); },
                               true, {}, 220),
        Col<QJsonObject>{QStringLiteral("İşlemler"),
                         [this](const QJsonObject &o) {
                             return Cell::button(QStringLiteral("İşlemler"),
                                                 [this, o](QWidget *anchor, const QRect &area) {
                                                     openRowMenu(o, anchor, area);
                                                 });
                         },
                         130, {}, false},
        Col<QJsonObject>::text(QStringLiteral("TCKN"), [](const QJsonObject &o) { return orDash(o, "tckn"); }, false,
                               {}, 130),
        Col<QJsonObject>::text(QStringLiteral("Sınıf"), [](const QJsonObject &o) { return s(o, "gradeName"); }, false,
                               {}, 90),
        Col<QJsonObject>::text(QStringLiteral("Şube"), [](const QJsonObject &o) { return orDash(o, "sectionName"); },
                               false, {}, 110),
        Col<QJsonObject>::text(QStringLiteral("Öğr. No"), [](const QJsonObject &o) { return orDash(o, "studentNo"); },
                               false, {}, 80),
        Col<QJsonObject>{QStringLiteral("Giriş Bilgisi"),
                         [ctx](const QJsonObject &o) {
                             const QString phone = s(o, "loginPhone");
                             // An empty loginPhone is passed to copyCell as nullopt instead of as
                             // empty text.
                             return copyCell(*ctx, phone.isEmpty() ? std::nullopt : std::optional<QString>(phone));
                         },
                         160, {}, true},
        Col<QJsonObject>{QStringLiteral("Akademik Yıl"),
                         [](const QJsonObject &o) { return Cell::chip(s(o, "termName"), Tone::neutral); }, 130, {},
                         true},
        Col<QJsonObject>::text(QStringLiteral("Veli"), [](const QJsonObject &o) { return orDash(o, "parentName"); },
                               false, {}, 180),
    };
    data.rows = m_shown->items;
    // Managers edit by tapping a card on narrow windows; wide rows are not clickable.
    if (manage && m_narrow->narrow())
        data.onTap = [this](const QJsonObject &o) { edit(o); };
    // The first column, the student name, stays pinned while the other columns scroll.
    data.fixedLeft = 1;
    data.minWidth = 1400;
    data.rowHeight = 64;
    data.emptyText = QStringLiteral("Kayıt bulunamadı.");
    m_table->setTable(std::move(data));
}

// Builds a context menu that deletes itself when closed. Edit and delete appear only for managers;
// the progress report appears for everyone.
void StudentsPage::openRowMenu(const QJsonObject &student, QWidget *anchor, const QRect &area)
{
    const bool manage = m_ctx.canManage().value();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowActions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor ink = lookOf(this).text;
    if (manage) {
        QAction *a = menu->addAction(featureIcon(FeatureIcon::pencil, ink, 16), QStringLiteral("Düzenle"));
        a->setData(QStringLiteral("edit"));
        connect(a, &QAction::triggered, this, [this, student] { edit(student); });
    }
    QAction *progress = menu->addAction(featureIcon(FeatureIcon::trend, ink, 16), QStringLiteral("Gelişim raporu"));
    progress->setData(QStringLiteral("progress"));
    const QString id = s(student, "id");
    Router *router = &m_ctx.router();
    // The router is the connection context, and the id is a copy, so the handler does not depend
    // on the page or the row object.
    connect(progress, &QAction::triggered, router, [router, id] { router->go(QStringLiteral("/reports/students/") + id); });
    if (manage) {
        QAction *a = menu->addAction(featureIcon(FeatureIcon::bin, ink, 16), QStringLiteral("Sil"));
        a->setData(QStringLiteral("delete"));
        connect(a, &QAction::triggered, this, [this, student] { remove(student); });
    }
    // The menu opens at the bottom-left corner of the clicked cell, mapped to screen coordinates.
    menu->popup(anchor->mapToGlobal(area.bottomLeft()));
}

// Opens the form for an existing student, or for a new one when nullopt is passed. A nullopt or
// false result means nothing was saved, and nothing is refreshed.
QCoro::Task<> StudentsPage::edit(std::optional<QJsonObject> student)
{
    QPointer<StudentsPage> self(this);
    // The catalogs outlive the page: they are brought up to date even when the page has gone.
    Catalogs &catalogs = m_ctx.catalogs();
    const std::optional<bool> saved = co_await showStudentForm(m_ctx, this, std::move(student));
    if (!saved.value_or(false))
        co_return;
    // The per-grade counts change with every student.
    catalogs.gradesProvider().invalidate();
    if (self)
        load();
}

// Asks for confirmation first; the delete request is sent only if the page still exists and the
// answer was yes.
QCoro::Task<> StudentsPage::remove(QJsonObject student)
{
    QPointer<StudentsPage> self(this);
    const bool yes = co_await confirm(
        this, s(student, "fullName") + QStringLiteral(" ve tüm sınav sonuçları silinecek. Bu işlem geri alınamaz."),
        QStringLiteral("Öğrenciyi sil"), true, QStringLiteral("Sil"));
    if (!self || !yes)
        co_return;
    // The Api pointer, catalogs and id are copied into locals before the next await, so later
    // steps need no page members.
    Api *api = &m_ctx.api();
    Catalogs &catalogs = m_ctx.catalogs();
    const QString id = s(student, "id");
    // Named, not a temporary: GCC 12 destroys a closure passed as a prvalue to a coroutine twice.
    auto erase = [api, id] { return api->del(QStringLiteral("/students/") + id); };
    co_await run(this, erase, QStringLiteral("Öğrenci silindi"));
    catalogs.gradesProvider().invalidate();
    if (self)
        load();
}

// While busy, the timer rewrites the export icon on every tick; setting busy to false stops it and
// restores the download icon.
void StudentsPage::setBusy(bool busy)
{
    // A running export, template download or import shows a turning icon and cannot be started twice.
    m_busy = busy;
    if (m_excelMenu)
        m_excelMenu->setEnabled(!busy);
    if (m_export) {
        m_export->setEnabled(!busy);
        if (!busy)
            m_export->setIcon(featureIcon(FeatureIcon::download, lookOf(this).text));
    }
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
}

QCoro::Task<> StudentsPage::exportExcel()
{
    // A second start is ignored while any Excel job runs; the busy flag is cleared afterwards only
    // if the page still exists.
    if (m_busy)
        co_return;
    QPointer<StudentsPage> self(this);
    setBusy(true);
    co_await downloadFrom(m_ctx, this, QStringLiteral("/students/export.xlsx"), QStringLiteral("Ogrenciler.xlsx"),
                          filterQuery());
    if (self)
        setBusy(false);
}

QCoro::Task<> StudentsPage::downloadTemplate()
{
    // Same guard and busy handling as the export, with no filter query.
    if (m_busy)
        co_return;
    QPointer<StudentsPage> self(this);
    setBusy(true);
    co_await downloadFrom(m_ctx, this, QStringLiteral("/students/import-template.xlsx"), QStringLiteral("sablon.xlsx"));
    if (self)
        setBusy(false);
}

// Steps in order: find the current term, let the user pick an .xlsx file, upload it with termId in
// the query, show the result, then refresh the grade counts and the list. The page is checked
// after each await.
QCoro::Task<> StudentsPage::importExcel()
{
    if (m_busy)
        co_return;
    QPointer<StudentsPage> self(this);
    setBusy(true);
    // Students are always imported into the current term.
    std::optional<Term> term;
    try {
        // A nullopt term means there is no current term; the import then ends quietly at the check
        // below.
        term = co_await m_ctx.catalogs().currentTermProvider().get();
    } catch (const std::exception &e) {
        // Without the terms there is nowhere to import to; say why instead of doing nothing.
        if (self) {
            toast(this, failureText(e), true);
            setBusy(false);
        }
        co_return;
    }
    if (!self)
        co_return;
    std::optional<PickedFile> file;
    const QString title = QStringLiteral("Excel'den içe aktar");
    const QStringList extensions{QStringLiteral("xlsx")};
    try {
        // A failing file dialog is reported, but the flow goes on; the missing file then ends it
        // below and clears the busy state.
        file = co_await m_ctx.fileDialogs().openFile(this, title, extensions);
    } catch (const std::exception &e) {
        if (self)
            toast(this, failureText(e), true);
    }
    if (!self)
        co_return;
    if (!file || !term) {
        setBusy(false);
        co_return;
    }
    Api *api = &m_ctx.api();
    const QString termId = term->id;
    // The picked file is moved into a local, and the upload closure captures its own copy, along
    // with the query and the Api pointer.
    PickedFile picked = std::move(*file);
    const Query query{{QStringLiteral("termId"), termId}};
    auto upload = [api, query, picked] {
        return api->upload(QStringLiteral("/students/import"), picked.bytes, picked.name, {}, query);
    };
    Catalogs &catalogs = m_ctx.catalogs();
    // A nullopt result means the upload did not succeed; a value is the server's import report.
    const std::optional<QJsonValue> result = co_await run(this, upload);
    if (!self) {
        // Students were added all the same: the counts elsewhere are out of date.
        if (result)
            catalogs.gradesProvider().invalidate();
        co_return;
    }
    // The busy state is cleared before the report dialog opens, so the buttons are usable again
    // while it shows.
    setBusy(false);
    if (!result)
        co_return;
    // The list is reloaded only after the report dialog has been closed.
    co_await showImportResult(*result);
    catalogs.gradesProvider().invalidate();
    if (self)
        load();
}

// Reads "created" and an "errors" array of {row, message} objects from the report. The error list
// is shown only when there are errors, in a scroll area up to 240 px high.
QCoro::Task<> StudentsPage::showImportResult(QJsonValue result)
{
    const QJsonObject answer = result.toObject();
    // A child of the page: it goes away with it.
    QPointer<QDialog> dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("importResult"));
    dialog->setWindowTitle(QStringLiteral("Excel içe aktarma"));
    dialog->setModal(true);
    dialog->setFixedWidth(460);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    layout->addWidget(dialogHeading(QStringLiteral("Excel içe aktarma"), dialog));

    auto *line = new QLabel(jsonText(answer.value(QStringLiteral("created"))) + QStringLiteral(" öğrenci eklendi."),
                            dialog);
    line->setObjectName(QStringLiteral("importCreated"));
    layout->addWidget(line);

    const QJsonArray errors = answer.value(QStringLiteral("errors")).toArray();
    if (!errors.isEmpty()) {
        layout->addSpacing(8);
        auto *count = new QLabel(QString::number(errors.size()) + QStringLiteral(" satır eklenemedi:"), dialog);
        count->setObjectName(QStringLiteral("importErrorCount"));
        QFont bold = count->font();
        bold.setWeight(QFont::DemiBold);
        count->setFont(bold);
        layout->addWidget(count);
        auto *scroll = new QScrollArea(dialog);
        scroll->setObjectName(QStringLiteral("importErrors"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(240);
        auto *list = new QWidget(scroll);
        auto *lines = new QVBoxLayout(list);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        for (const QJsonValue &e : errors) {
            const QJsonObject err = e.toObject();
            const QJsonValue row = err.value(QStringLiteral("row"));
            // A non-numeric row is shown as 0. For example, {row: 4, message: "…"} becomes "Satır
            // 4: …".
            const qint64 number = row.isDouble() ? qint64(row.toDouble()) : 0;
            auto *text = new QLabel(QStringLiteral("Satır ") + QString::number(number) + QStringLiteral(": ")
                                        + jsonText(err.value(QStringLiteral("message"))),
                                    list);
            text->setObjectName(QStringLiteral("importError"));
            text->setWordWrap(true);
            lines->addWidget(text);
        }
        lines->addStretch(1);
        scroll->setWidget(list);
        layout->addWidget(scroll);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("Tamam"), dialog);
    ok->setObjectName(QStringLiteral("importOk"));
    setButtonKind(ok, ButtonKind::filled);
    ok->setMinimumHeight(40);
    ok->setDefault(true);
    buttons->addWidget(ok);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, dialog.data(), &QDialog::accept);

    // The dialog can be destroyed together with the page during the await, so it is scheduled for
    // deletion only if the QPointer still holds it.
    co_await openDialog(dialog.data());
    if (dialog)
        dialog->deleteLater();
}

} // namespace tarvo
