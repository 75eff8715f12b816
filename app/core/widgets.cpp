/*
 * Shared building blocks for the panel's pages. Colours come from lookOf, which mixes a widget's
 * palette roles with the semantic AppColors, and every painted part here reads it at paint or
 * build time. NarrowWatch reports crossings of the width breakpoint by filtering events on a view
 * and its current top-level window. Toasts, confirmation dialogs and clipboard copies report to
 * the user; confirm and openDialog are coroutines that suspend until a dialog finishes or is
 * destroyed. FutureViewBase holds a loading spinner, an ErrorView or the real content in one
 * stacked layout, deleting whichever view it replaces.
 */
#include "core/widgets.h"

#include "core/context.h"
#include "core/i18n.h"
#include "core/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <array>
#include <cmath>
#include <coroutine>
#include <memory>

namespace tarvo {

// ---- Width breakpoint ------------------------------------------------------------------------

bool isNarrow(const QWidget *view)
{
    // A null view is never narrow; the measure is the top-level window's width, not the view's
    // own.
    return view && view->window()->width() < kNarrowWidth;
}

// Parented to the view, so the watcher is deleted together with it.
NarrowWatch::NarrowWatch(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    m_view->installEventFilter(this);
    hookWindow();
    // The starting state is recorded here without emitting changed, so listeners hear only of
    // later crossings.
    m_narrow = isNarrow(m_view);
}

// Keeps the resize filter on whatever window the view currently sits in, moving it when the view
// is reparented.
void NarrowWatch::hookWindow()
{
    QWidget *window = m_view->window();
    if (window == m_window)
        return;
    // When the view is its own window the filter was installed on it in the constructor, so it
    // must not be removed here.
    if (m_window && m_window != m_view)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window != m_view)
        m_window->installEventFilter(this);
}

bool NarrowWatch::eventFilter(QObject *watched, QEvent *event)
{
    // Reparenting or showing the view may give it a new window; resizes matter only when they come
    // from the window being watched.
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        if (watched == m_view) {
            hookWindow();
            update();
        }
        break;
    case QEvent::Resize:
        if (watched == m_window)
            update();
        break;
    default:
        break;
    }
    // Events are only observed and always passed on.
    return QObject::eventFilter(watched, event);
}

void NarrowWatch::update()
{
    const bool narrow = isNarrow(m_view);
    // Emits only when the breakpoint is crossed, not on every resize.
    if (narrow == m_narrow)
        return;
    m_narrow = narrow;
    Q_EMIT changed(narrow);
}

// ---- Colours and glyphs -----------------------------------------------------------------------

Look lookOf(const QWidget *view)
{
    // Base colours come from the palette roles that makePalette fills; the semantic colours come
    // from colors(), which picks light or dark from the same palette.
    const QPalette palette = view ? view->palette() : QApplication::palette();
    Look l;
    l.text = palette.color(QPalette::Text);
    l.card = palette.color(QPalette::Base);
    l.background = palette.color(QPalette::Window);
    l.accent = palette.color(QPalette::Highlight);
    l.onAccent = palette.color(QPalette::HighlightedText);
    const AppColors &c = colors(view);
    l.border = c.border;
    l.muted = c.muted;
    l.subtle = c.subtle;
    l.selected = c.selected;
    l.success = c.success;
    l.successBg = c.successBg;
    l.info = c.info;
    l.infoBg = c.infoBg;
    l.warning = c.warning;
    l.warningBg = c.warningBg;
    l.danger = c.danger;
    l.dangerBg = c.dangerBg;
    return l;
}

QString elide(const QFontMetrics &metrics, const QString &text, int width)
{
    // Text that fits is returned as is; otherwise it is cut on the right with an ellipsis.
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, Qt::ElideRight, width);
}

// Draws a line icon inside rect using coordinates given as fractions of the shorter side s,
// measured from the centre.
void paintGlyph(QPainter &p, const QRectF &rect, Glyph glyph, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(rect.width(), rect.height());
    const QPointF c = rect.center();
    // Stroke width scales with size but never drops below 1.3: s = 16 gives 1.6, s = 10 gives 1.3.
    QPen pen(color, qMax<qreal>(1.3, s / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // pt(0.25, -0.1) with s = 16 lands 4 px right of and 1.6 px above the centre.
    auto pt = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    auto poly = [&](std::initializer_list<QPointF> points) {
        QPainterPath path;
        bool first = true;
        for (const QPointF &q : points) {
            if (first)
                path.moveTo(q);
            else
                path.lineTo(q);
            first = false;
        }
        p.drawPath(path);
    };
    // Each case draws open strokes only; error and info are the only ones that fill a shape.
    switch (glyph) {
    case Glyph::chevronDown:
        poly({pt(-0.25, -0.1), pt(0, 0.15), pt(0.25, -0.1)});
        break;
    case Glyph::chevronLeft:
        poly({pt(0.1, -0.25), pt(-0.15, 0), pt(0.1, 0.25)});
        break;
    case Glyph::chevronRight:
        poly({pt(-0.1, -0.25), pt(0.15, 0), pt(-0.1, 0.25)});
        break;
    case Glyph::chevronUpDown:
        poly({pt(-0.2, -0.08), pt(0, -0.28), pt(0.2, -0.08)});
        poly({pt(-0.2, 0.08), pt(0, 0.28), pt(0.2, 0.08)});
        break;
    case Glyph::arrowUp:
        p.drawLine(pt(0, 0.3), pt(0, -0.3));
        poly({pt(-0.22, -0.08), pt(0, -0.3), pt(0.22, -0.08)});
        break;
    case Glyph::arrowDown:
        p.drawLine(pt(0, -0.3), pt(0, 0.3));
        poly({pt(-0.22, 0.08), pt(0, 0.3), pt(0.22, 0.08)});
        break;
    case Glyph::arrowUpDown:
        p.drawLine(pt(-0.14, 0.3), pt(-0.14, -0.3));
        poly({pt(-0.3, -0.14), pt(-0.14, -0.3), pt(0.02, -0.14)});
        p.drawLine(pt(0.14, -0.3), pt(0.14, 0.3));
        poly({pt(-0.02, 0.14), pt(0.14, 0.3), pt(0.3, 0.14)});
        break;
    case Glyph::search:
        p.drawEllipse(pt(-0.07, -0.07), 0.23 * s, 0.23 * s);
        p.drawLine(pt(0.1, 0.1), pt(0.32, 0.32));
        break;
    case Glyph::copy:
        p.drawRoundedRect(QRectF(pt(-0.12, -0.12), pt(0.32, 0.34)), 0.06 * s, 0.06 * s);
        poly({pt(-0.22, 0.2), pt(-0.32, 0.2), pt(-0.32, -0.32), pt(0.2, -0.32), pt(0.2, -0.22)});
        break;
    case Glyph::check:
        poly({pt(-0.28, 0.02), pt(-0.08, 0.22), pt(0.3, -0.2)});
        break;
    case Glyph::error:
    case Glyph::info: {
        p.drawEllipse(c, 0.4 * s, 0.4 * s);
        const bool error = glyph == Glyph::error;
        // Error puts the bar on top and the dot below; info is the same drawing flipped, with the
        // dot above.
        p.drawLine(pt(0, error ? -0.2 : -0.02), pt(0, error ? 0.04 : 0.2));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Dot radius follows the stroke width, so the dot keeps its weight next to the bar at any
        // size.
        p.drawEllipse(pt(0, error ? 0.18 : -0.17), pen.widthF() * 0.65, pen.widthF() * 0.65);
        break;
    }
    }
    // The save at the start and this restore leave the caller's pen, brush and hints as they were.
    p.restore();
}

QIcon paintedIcon(int size, const std::function<void(QPainter &)> &paint)
{
    // Without an application object the icon is drawn at ratio 1.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels but keeps a logical size of size: 16 at ratio 2 gives
    // 32×32 pixels shown as 16×16.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    painter.end();
    return QIcon(pixmap);
}

QIcon glyphIcon(Glyph glyph, const QColor &color, int size)
{
    // The lambda captures by reference; that is enough because paintedIcon calls it before
    // returning.
    return paintedIcon(size, [&](QPainter &painter) { paintGlyph(painter, QRectF(0, 0, size, size), glyph, color); });
}

// ---- Toasts -----------------------------------------------------------------------------------

namespace {

// Upper bound on toast width in pixels; narrower windows get less, see place().
constexpr int kToastWidth = 420;

// The floating message at the bottom of a window; it follows the window's size.
class Toast : public QLabel {
public:
    // The toast is a direct child of the window, which is what toast() relies on to find and
    // replace it.
    Toast(QWidget *window, const QString &text, bool error)
        : QLabel(text, window)
    {
        setObjectName(QStringLiteral("toast"));
        setProperty("error", error);
        setWordWrap(true);
        setMargin(14);
        setAttribute(Qt::WA_StyledBackground);
        const Look look = lookOf(window);
        // Text darker than mid-grey means a light theme, which gets a fixed dark box with white
        // text; a dark theme gets the card colour with theme text. Errors always use the danger
        // colour.
        const QColor bg = error ? look.danger : (look.text.lightness() < 128 ? QColor(0x32, 0x32, 0x30) : look.card);
        const QColor fg = error ? QColor(Qt::white) : (look.text.lightness() < 128 ? QColor(Qt::white) : look.text);
        setStyleSheet(QStringLiteral("QLabel#toast { background: %1; color: %2; border-radius: 10px; }")
                          .arg(bg.name(), fg.name()));
        // Watching the window keeps the toast placed while the window is resized.
        window->installEventFilter(this);
        place();
        show();
        raise();
        // The toast deletes itself after 3 s, or 5 s for errors, unless it is clicked or replaced
        // first.
        QTimer::singleShot(error ? 5000 : 3000, this, &QObject::deleteLater);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only resizes of the parent window move the toast.
        if (watched == parent() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }
    // Any click dismisses it at once.
    void mousePressEvent(QMouseEvent *) override { deleteLater(); }

private:
    void place()
    {
        QWidget *window = parentWidget();
        // Example: a 300 px window gives width 276 and x = 12; wide windows get 420 centred, 24 px
        // above the bottom edge.
        const int width = qMin(kToastWidth, window->width() - 24);
        // Word wrap is on, so the height follows the chosen width.
        const int height = heightForWidth(width);
        setGeometry((window->width() - width) / 2, window->height() - height - 24, width, height);
    }
};

} // namespace

void toast(QWidget *view, const QString &text, bool error)
{
    // A null view shows nothing.
    if (!view)
        return;
    QWidget *window = view->window();
    // Toasts do not queue: the new one replaces the one on screen at once.
    for (QLabel *old : window->findChildren<QLabel *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly))
        delete old;
    new Toast(window, text, error);
}

// Turns a caught exception into user text, falling back to a fixed message when what() is empty.
QString failureText(const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? unknownFailureText() : text;
}

QString unknownFailureText()
{
    return QStringLiteral("Beklenmeyen bir hata oluştu.");
}

// ---- Confirmation -------------------------------------------------------------------------------

namespace {

// Waits for a dialog's end. Not qCoro(signal): that one waits for ever when the dialog is destroyed
// without finishing, and its queued resumption is dropped when the dialog is deleted right after.
struct DialogEnd {
    // Not owned; it may be destroyed while the awaiting coroutine is suspended.
    QDialog *dialog;
    // Shared with the connection lambdas so the result outlives this awaiter object until
    // await_resume reads it.
    std::shared_ptr<int> result;
    // Always suspends, so the dialog must already be open when this is awaited.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // Both connections share one array so that whichever fires first cuts both, and the
        // coroutine resumes exactly once.
        auto links = std::make_shared<std::array<QMetaObject::Connection, 2>>();
        auto end = [links, handle, result = result](int code) {
            QObject::disconnect((*links)[0]);
            QObject::disconnect((*links)[1]);
            *result = code;
            // From the event loop, not from inside the dialog's own signal.
            QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
        };
        (*links)[0] = QObject::connect(dialog, &QDialog::finished, qApp, end);
        (*links)[1] = QObject::connect(dialog, &QObject::destroyed, qApp, [end] { end(QDialog::Rejected); });
    }
    // Holds the finished() code, or Rejected when the dialog was destroyed.
    int await_resume() const noexcept { return *result; }
};

} // namespace

// A null dialog finishes at once as rejected.
QCoro::Task<int> openDialog(QDialog *dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    // The result starts as Rejected and is overwritten when finished() arrives.
    DialogEnd end{dialog, std::make_shared<int>(QDialog::Rejected)};
    // open() returns at once; the dialog runs in the normal event loop while the coroutine waits.
    dialog->open();
    co_return co_await end;
}

// Arguments are taken by value so they live in the coroutine frame across the suspension. If the
// view is deleted while the dialog is open, the dialog goes with it, the await yields Rejected and
// the answer is false.
QCoro::Task<bool> confirm(QWidget *view, QString message, QString title, bool danger, QString ok)
{
    // A child of the view: it goes away with the page that asked.
    QPointer<QDialog> dialog = new QDialog(view);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(title);
    dialog->setModal(true);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(dialogHeading(title, dialog));
    auto *text = new QLabel(message, dialog);
    text->setObjectName(QStringLiteral("confirmMessage"));
    text->setWordWrap(true);
    text->setMaximumWidth(420);
    // Short messages stay on one line at their own width; anything wider than 420 px wraps at 420.
    text->setMinimumWidth(qMin(420, text->fontMetrics().horizontalAdvance(message)));
    layout->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto *cancel = new QPushButton(t(QStringLiteral("İptal")), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *accept = new QPushButton(ok, dialog);
    accept->setObjectName(QStringLiteral("confirmOk"));
    // Default, so Enter accepts; cancel is only reached by click or Escape.
    accept->setDefault(true);
    accept->setMinimumHeight(40);
    cancel->setMinimumHeight(40);
    setButtonKind(accept, ButtonKind::filled);
    accept->setProperty("danger", danger);
    if (danger)
        accept->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }")
                                  .arg(lookOf(dialog).danger.name()));
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog.data(), &QDialog::accept);

    const int result = co_await openDialog(dialog.data());
    // The guard covers the case where the view, and with it the dialog, was deleted during the
    // wait.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

// ---- Clipboard ----------------------------------------------------------------------------------

QCoro::Task<> copyText(AppContext &app, QWidget *view, QString text)
{
    // Nothing is awaited here, so the copy and the toast happen before the caller's call returns.
    QPointer<QWidget> alive(view);
    app.clipboard().setText(text);
    if (alive)
        toast(alive, QStringLiteral("Kopyalandı"));
    co_return;
}

// Shows a value with a copy button; a missing or empty value shows a dash and no button.
CopyValue::CopyValue(AppContext &app, const std::optional<QString> &value, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("copyValue"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed); // as narrow as its content
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!value || value->isEmpty()) {
        layout->addWidget(new QLabel(QStringLiteral("—"), this));
        return;
    }
    auto *text = new QLabel(this);
    text->setObjectName(QStringLiteral("copyText"));
    // The label is cut to 320 px and the full value goes into the tooltip.
    text->setText(elide(text->fontMetrics(), *value, 320));
    text->setToolTip(*value);
    layout->addWidget(text);
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("copyButton"));
    button->setIcon(glyphIcon(Glyph::copy, lookOf(this).muted, 16));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QStringLiteral("Kopyala"));
    button->setFixedSize(26, 26);
    button->setCursor(Qt::PointingHandCursor);
    // The value is copied into the lambda; app is held by reference and must outlive this widget.
    // The returned task is not kept.
    connect(button, &QToolButton::clicked, this, [&app, this, v = *value] { copyText(app, this, v); });
    layout->addWidget(button);
}

// ---- Loading ------------------------------------------------------------------------------------

Loading::Loading(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("loading"));
    // 16 ms per tick and 8 degrees per tick give one full turn in 45 ticks, about 0.72 s.
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void Loading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 26 px square centred in the widget, inset by half of the 2.5 px pen so the stroke stays
    // inside it.
    const QRectF circle(width() / 2.0 - 13 + 1.25, height() / 2.0 - 13 + 1.25, 23.5, 23.5);
    p.setPen(QPen(lookOf(this).accent, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree; a growing m_angle moves the start clockwise,
    // and the 270° span leaves a quarter gap.
    p.drawArc(circle, -m_angle * 16, 270 * 16);
}

void Loading::showEvent(QShowEvent *)
{
    // The timer runs only while the spinner is visible.
    m_timer->start();
}

void Loading::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

// ---- ErrorView -----------------------------------------------------------------------------------

ErrorView::ErrorView(const QString &error, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    // The stretches above and below centre the icon, text and optional button vertically.
    setObjectName(QStringLiteral("errorView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch();
    auto *icon = new QLabel(this);
    icon->setPixmap(glyphIcon(Glyph::error, lookOf(this).danger, 32).pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(8);
    m_text = new QLabel(error, this);
    m_text->setObjectName(QStringLiteral("errorText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_text);
    // Without a retry callback no button is shown.
    if (onRetry) {
        layout->addSpacing(12);
        auto *retry = new QPushButton(QStringLiteral("Tekrar dene"), this);
        retry->setObjectName(QStringLiteral("retry"));
        retry->setMinimumHeight(40);
        setButtonKind(retry, ButtonKind::outlined);
        connect(retry, &QPushButton::clicked, this, [onRetry] { onRetry(); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
}

QString ErrorView::error() const
{
    // Returns the message shown, as given to the constructor.
    return m_text->text();
}

// ---- FutureView -----------------------------------------------------------------------------------

FutureViewBase::FutureViewBase(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_onRetry(std::move(onRetry))
    , m_stack(new QStackedLayout(this))
{
    // Starts in the loading state with a spinner, so there is something to show before any result
    // arrives.
    m_stack->setContentsMargins(0, 0, 0, 0);
    replace(new Loading(this), State::loading);
}

void FutureViewBase::showContent(QWidget *content)
{
    // A null content widget is ignored and the current view stays.
    if (!content)
        return;
    m_content = content;
    replace(content, State::content);
}

void FutureViewBase::showError(const QString &error)
{
    // The error view replaces the content, so the pointer to the deleted content is cleared first.
    m_content = nullptr;
    // Each call builds a fresh ErrorView sharing the stored retry callback.
    replace(new ErrorView(error, m_onRetry, this), State::error);
}

// Shows view in place of the current one and deletes the old view later, so it is not freed during
// an event it may still be handling.
void FutureViewBase::replace(QWidget *view, State state)
{
    QWidget *old = m_shown;
    m_shown = view;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    // Passing the view already shown again leaves it in place instead of deleting it.
    if (old && old != view) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    m_state = state;
    // Emitted on every replacement, even when the state value stays the same.
    Q_EMIT stateChanged();
}

// ---- StatCard and SettingRow -------------------------------------------------------------------------

StatCard::StatCard(const QString &label, const QString &value, const QString &sub, const QString &hint,
                   QWidget *icon, QWidget *parent)
    : QWidget(parent)
{
    // Card background and border are painted in paintEvent, not through the style sheet.
    setObjectName(QStringLiteral("statCard"));
    const Look look = lookOf(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(0);

    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    auto *labelView = new QLabel(label, this);
    QFont semibold = labelView->font();
    semibold.setWeight(QFont::DemiBold);
    labelView->setFont(semibold);
    head->addWidget(labelView);
    // An empty hint means no info icon and no tooltip.
    if (!hint.isEmpty()) {
        head->addSpacing(6);
        auto *hintIcon = new QLabel(this);
        hintIcon->setObjectName(QStringLiteral("hint"));
        hintIcon->setPixmap(glyphIcon(Glyph::info, look.muted, 16).pixmap(16, 16));
        hintIcon->setToolTip(hint);
        head->addWidget(hintIcon);
    }
    head->addStretch();
    if (icon) {
        // The caller's icon widget is taken over by the card.
        icon->setParent(this);
        head->addWidget(icon);
    }
    layout->addLayout(head);

    if (!sub.isEmpty()) {
        layout->addSpacing(4);
        auto *subView = new QLabel(sub, this);
        QFont small = subView->font();
        small.setPixelSize(12);
        subView->setFont(small);
        // The muted colour is read once here, at construction.
        subView->setStyleSheet(QStringLiteral("color: %1;").arg(look.muted.name()));
        layout->addWidget(subView);
    }
    layout->addSpacing(22);
    m_value = new QLabel(value, this);
    m_value->setObjectName(QStringLiteral("statValue"));
    QFont big = m_value->font();
    big.setPixelSize(26);
    big.setBold(true);
    m_value->setFont(big);
    layout->addWidget(m_value);
}

void StatCard::setValue(const QString &value)
{
    m_value->setText(value);
}

void StatCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = lookOf(this);
    p.setPen(QPen(look.border, 1));
    p.setBrush(look.card);
    // The half-pixel inset puts the 1 px border on whole pixels, so it is drawn sharp and fully
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// A settings line: title and subtitle on the left taking all spare width, and an optional trailing
// control centred vertically on the right.
SettingRow::SettingRow(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 14, 0, 15);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleView = new QLabel(title, this);
    QFont medium = titleView->font();
    medium.setWeight(QFont::Medium);
    titleView->setFont(medium);
    titleView->setWordWrap(true);
    texts->addWidget(titleView);
    auto *subtitleView = new QLabel(subtitle, this);
    QFont small = subtitleView->font();
    small.setPixelSize(13);
    subtitleView->setFont(small);
    subtitleView->setWordWrap(true);
    subtitleView->setStyleSheet(QStringLiteral("color: %1;").arg(lookOf(this).muted.name()));
    texts->addWidget(subtitleView);
    layout->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(this);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void SettingRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Draws a 1 px separator along the bottom edge, in the border colour read at paint time.
    p.fillRect(QRect(0, height() - 1, width(), 1), lookOf(this).border);
}

// Wraps field with a caption above and a hidden error label below. Object names are derived from
// name: name for the field, name + "Label" and name + "Error" for the labels, so code can find
// them by name.
QWidget *formField(const QString &name, const QString &label, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(label, box);
    caption->setObjectName(name + QStringLiteral("Label"));
    // Makes a mnemonic in the caption move focus to the field.
    caption->setBuddy(field);
    field->setParent(box);
    field->setObjectName(name);
    auto *error = new QLabel(box);
    error->setObjectName(name + QStringLiteral("Error"));
    setTextRole(error, TextRole::danger);
    error->hide();
    layout->addWidget(caption);
    layout->addWidget(field);
    layout->addWidget(error);
    return box;
}

// A QStyledItemDelegate lets the style sheet's QComboBox QAbstractItemView::item rules shape the
// popup items.
QComboBox *makeComboBox(QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setItemDelegate(new QStyledItemDelegate(combo));
    return combo;
}

// Adds right-aligned cancel and save buttons to layout. Cancel rejects the dialog; save is not
// connected, so the caller must connect the returned button.
QPushButton *addCancelSaveRow(QDialog *dialog, QBoxLayout *layout)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(t(QStringLiteral("İptal")), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonKind(cancel, ButtonKind::text);
    // Keeps focus on cancel from taking over Enter, which stays with the default save button.
    cancel->setAutoDefault(false);
    cancel->setMinimumHeight(40);
    auto *save = new QPushButton(t(QStringLiteral("Kaydet")), dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    setButtonKind(save, ButtonKind::filled);
    save->setDefault(true);
    save->setMinimumHeight(40);
    save->setMinimumWidth(96);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return save;
}

// The heading used by dialogs, confirm included: 20 px demibold text.
QLabel *dialogHeading(const QString &title, QWidget *parent)
{
    auto *heading = new QLabel(title, parent);
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    return heading;
}

} // namespace tarvo
