/*
 * Shows the grade levels that have at least one student, with their counts, in a table under a
 * titled PageScaffold. The body host holds one view at a time (error, loading or table), chosen by
 * the grades provider's state each time render() runs. m_bodyKind remembers which view is shown,
 * so the loading view and the table are not rebuilt on every render. The table widget is kept and
 * only given new data.
 */
#include "features/grades/grades_page.h"

#include "core/catalog.h"
#include "core/context.h"
#include "core/i18n.h"
#include "core/shell.h"
#include "core/table.h"
#include "core/widgets.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tarvo {

GradesPage::GradesPage(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_grades(std::make_unique<Follow>())
{
    setObjectName(QStringLiteral("gradesPage"));
    m_bodyHost = new QWidget;
    auto *hostLayout = new QVBoxLayout(m_bodyHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new PageScaffold(t(QStringLiteral("Sınıflar")), {}, m_bodyHost, nullptr, nullptr, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    // Hands the grades provider and a render callback to the Follow object; render() then runs
    // once directly, so the page is filled without waiting for a callback.
    m_grades->to(ctx.catalogs().gradesProvider(), this, [this] { render(); });
    render();
}

GradesPage::~GradesPage() = default;

void GradesPage::changeEvent(QEvent *event)
{
    // Only the title is translated again; the column headers and empty text are set on the next
    // render.
    if (event->type() == QEvent::LanguageChange)
        m_scaffold->setTitle(t(QStringLiteral("Sınıflar")));
    QWidget::changeEvent(event);
}

void GradesPage::render()
{
    auto show = [this](QWidget *view, const QString &kind) {
        // The old view is removed with deleteLater, so m_bodyView, a QPointer, becomes null once
        // it is gone.
        if (m_bodyView)
            m_bodyView->deleteLater();
        m_bodyView = view;
        m_bodyKind = kind;
        m_bodyHost->layout()->addWidget(view);
    };
    auto &grades = m_ctx.catalogs().gradesProvider();
    // The error view is rebuilt on every render while the provider has failed; its retry
    // invalidates the provider.
    if (grades.state() == AsyncValueBase::State::failed) {
        show(new ErrorView(grades.errorText(), [this] { m_ctx.catalogs().gradesProvider().invalidate(); }),
             QStringLiteral("error"));
        return;
    }
    if (grades.isPending()) {
        if (m_bodyKind != QLatin1String("loading"))
            show(new Loading, QStringLiteral("loading"));
        return;
    }
    if (m_bodyKind != QLatin1String("table")) {
        auto *table = new AppTable;
        table->setObjectName(QStringLiteral("gradesTable"));
        show(table, QStringLiteral("table"));
    }
    // Only grade levels that have students are listed.
    QList<Grade> rows;
    // For example, levels with 0, 12 and 0 students give a single row, the one with 12.
    for (const Grade &g : *grades.value()) {
        if (g.studentCount > 0)
            rows.append(g);
    }
    TableData<Grade> data;
    data.columns = {
        Col<Grade>::text(QStringLiteral("Sınıf"), [](const Grade &g) { return g.name; }, true),
        Col<Grade>::text(QStringLiteral("Mevcut"),
                                      [](const Grade &g) { return QString::number(g.studentCount); }),
    };
    data.rows = rows;
    data.fixedLeft = 0;
    data.minWidth = 500;
    data.rowHeight = 52;
    data.emptyText = QStringLiteral("Kayıt bulunamadı.");
    // The cast succeeds here because the branch above ensures the shown view is the AppTable.
    qobject_cast<AppTable *>(m_bodyView.data())->setTable(std::move(data));
}

} // namespace tarvo
