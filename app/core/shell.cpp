/*
 * Builds the application frame around the current page: a sidebar holding an institution switcher,
 * a navigation list and a user button, and a page header with a title, a wrapping action row and
 * an overflow menu. On wide windows the sidebar sits inline beside the page. On narrow windows it
 * slides in as a drawer. Icons are stroked on a 24-unit grid by paintIcon and turned into 1x and
 * 2x pixmaps by shellIcon. Sidebar widgets read the SessionController state when built and then
 * follow its changed() signal. User choices come back either as navigate() signals, which AppShell
 * passes on, or as session calls run in detached coroutines.
 */
#include "core/shell.h"

#include "core/context.h"
#include "core/i18n.h"
#include "core/session.h"
#include "core/theme.h"
#include "core/widgets.h"
#include "features/settings/bulletin_dialog.h"
#include "features/settings/settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QCoro/QCoroTask>

#include <cmath>

namespace tarvo {

namespace {

// ---- Drawing helpers ----------------------------------------------------------------------------

// Sizes are given in logical pixels; Qt fonts want points.
QFont fontPx(QFont font, qreal px, QFont::Weight weight)
{
    // 0.75 is 72/96, the number of points per pixel at 96 logical pixels per inch; a 14 px size
    // becomes a 10.5 pt font.
    font.setPointSizeF(px * 0.75);
    font.setWeight(weight);
    return font;
}

// Read from the widget's palette on every call, so painted text follows palette and theme changes.
QColor textColor(const QWidget *w) { return w->palette().color(QPalette::WindowText); }

QColor transparentOf(QColor c)
{
    // Only the alpha drops and the RGB stays. An animation that fades from this colour to the
    // opaque one interpolates only opacity, instead of passing through dark tones as it would when
    // starting from transparent black.
    c.setAlpha(0);
    return c;
}

void paintIcon(QPainter &p, const QRectF &r, ShellIcon icon, const QColor &color)
{
    // save/restore bracket the transform, pen and brush changes, so the caller's painter comes
    // back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    // Every icon is authored in a 24x24 box and the painter is scaled to fit r. For an 18 px rect
    // the scale is 0.75, so the 1.8-unit stroke is drawn 1.35 px wide.
    const qreal scale = r.width() / 24.0;
    p.scale(scale, scale);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Draws an open polyline; closed outlines repeat their first point at the end.
    auto poly = [&p](std::initializer_list<QPointF> pts) { p.drawPolyline(QList<QPointF>(pts)); };
    // No default case: an enumerator without a case here draws nothing.
    switch (icon) {
    case ShellIcon::people: {
        p.drawEllipse(QPointF(9, 8), 3.3, 3.3);
        QPainterPath body;
        body.moveTo(2.8, 19.5);
        body.cubicTo(2.8, 15.6, 5.6, 13.6, 9, 13.6);
        body.cubicTo(12.4, 13.6, 15.2, 15.6, 15.2, 19.5);
        p.drawPath(body);
        QPainterPath second;
        second.moveTo(15.2, 4.9);
        second.cubicTo(17.4, 5.2, 18.6, 6.8, 18.6, 8.4);
        second.cubicTo(18.6, 10.0, 17.4, 11.5, 15.6, 11.8);
        p.drawPath(second);
        QPainterPath secondBody;
        secondBody.moveTo(17.4, 14.0);
        secondBody.cubicTo(19.6, 14.6, 21.2, 16.4, 21.2, 19.5);
        p.drawPath(secondBody);
        break;
    }
    case ShellIcon::building:
        poly({{3, 9.5}, {12, 4}, {21, 9.5}, {3, 9.5}});
        for (qreal x : {6.0, 10.0, 14.0, 18.0})
            p.drawLine(QPointF(x, 12), QPointF(x, 17));
        p.drawLine(QPointF(3, 20), QPointF(21, 20));
        break;
    case ShellIcon::layers:
        poly({{12, 3.5}, {21, 8}, {12, 12.5}, {3, 8}, {12, 3.5}});
        poly({{3, 12}, {12, 16.5}, {21, 12}});
        poly({{3, 16}, {12, 20.5}, {21, 16}});
        break;
    case ShellIcon::assignment:
        p.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        p.drawRoundedRect(QRectF(9, 3, 6, 4), 1.2, 1.2);
        p.drawLine(QPointF(8.5, 11), QPointF(15.5, 11));
        p.drawLine(QPointF(8.5, 14.5), QPointF(15.5, 14.5));
        p.drawLine(QPointF(8.5, 18), QPointF(12.5, 18));
        break;
    case ShellIcon::barChart:
        p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
        // The bars switch to a 3-unit flat-capped pen so their bottoms end square at 19.5, one
        // unit above the 20.5 axis line drawn with the thin pen.
        pen.setWidthF(3);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(QPointF(6.5, 19.5), QPointF(6.5, 12));
        p.drawLine(QPointF(12, 19.5), QPointF(12, 5));
        p.drawLine(QPointF(17.5, 19.5), QPointF(17.5, 9));
        break;
    case ShellIcon::document:
        poly({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}, {6, 3}});
        poly({{14, 3}, {14, 8}, {19, 8}});
        p.drawLine(QPointF(9, 12), QPointF(16, 12));
        p.drawLine(QPointF(9, 15), QPointF(16, 15));
        p.drawLine(QPointF(9, 18), QPointF(13, 18));
        break;
    case ShellIcon::panel:
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
        break;
    case ShellIcon::moreHorizontal:
        // The three dots are filled discs, so the pen is dropped and the brush takes the colour.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal x : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(x, 12), 1.9, 1.9);
        break;
    case ShellIcon::chevronDown:
        poly({{7, 9.5}, {12, 14.5}, {17, 9.5}});
        break;
    case ShellIcon::chevronRight:
        poly({{9.5, 7}, {14.5, 12}, {9.5, 17}});
        break;
    case ShellIcon::chevronUpDown:
        poly({{8, 9.5}, {12, 5.5}, {16, 9.5}});
        poly({{8, 14.5}, {12, 18.5}, {16, 14.5}});
        break;
    case ShellIcon::check:
        pen.setWidthF(2.2);
        p.setPen(pen);
        poly({{5, 12.5}, {10, 17}, {19, 7.5}});
        break;
    case ShellIcon::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case ShellIcon::account: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 10), 3, 3);
        QPainterPath shoulders;
        shoulders.moveTo(6.3, 18.4);
        shoulders.cubicTo(7.6, 16.3, 9.6, 15.2, 12, 15.2);
        shoulders.cubicTo(14.4, 15.2, 16.4, 16.3, 17.7, 18.4);
        p.drawPath(shoulders);
        break;
    }
    case ShellIcon::gear: {
        p.drawEllipse(QPointF(12, 12), 3, 3);
        p.drawEllipse(QPointF(12, 12), 6.4, 6.4);
        pen.setWidthF(2.8);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // Eight teeth 45 degrees apart (k·π/4), each a radial stroke from radius 6.6 to 9.2, just
        // outside the 6.4 ring.
        for (int k = 0; k < 8; ++k) {
            const qreal a = k * M_PI / 4;
            p.drawLine(QPointF(12 + 6.6 * std::cos(a), 12 + 6.6 * std::sin(a)),
                       QPointF(12 + 9.2 * std::cos(a), 12 + 9.2 * std::sin(a)));
        }
        break;
    }
    case ShellIcon::newspaper:
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
        p.drawRect(QRectF(6.5, 8.5, 4.5, 4));
        p.drawLine(QPointF(13.5, 9), QPointF(17.5, 9));
        p.drawLine(QPointF(13.5, 12), QPointF(17.5, 12));
        p.drawLine(QPointF(6.5, 15.5), QPointF(17.5, 15.5));
        break;
    case ShellIcon::help: {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath mark;
        mark.moveTo(9.4, 9.6);
        mark.cubicTo(9.4, 7.2, 14.6, 7.2, 14.6, 9.8);
        mark.cubicTo(14.6, 11.6, 12, 11.9, 12, 13.9);
        p.drawPath(mark);
        // The dot of the question mark is filled, not stroked.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 16.9), 1.15, 1.15);
        break;
    }
    case ShellIcon::signOut:
        poly({{10, 4}, {5, 4}, {5, 20}, {10, 20}});
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        poly({{16, 8}, {20, 12}, {16, 16}});
        break;
    }
    p.restore();
}

// Rounded selection and hover backgrounds of rows.
void paintRowBackground(QPainter &p, const QRectF &r, const QColor &c)
{
    // A fully transparent colour draws nothing. A mid-fade colour with any alpha above zero is
    // still painted.
    if (c.alpha() == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The 8 px corner radius is shared by menu rows, nav items and the switcher's hover
    // background.
    p.drawRoundedRect(r, 8, 8);
    p.restore();
}

// The first character of a name (a whole surrogate pair when there is one).
QString firstCharacter(const QString &text)
{
    // An empty name gives an empty string; the switcher never passes one, since it substitutes "?"
    // first.
    if (text.isEmpty())
        return {};
    // A leading high surrogate is kept with the unit after it, so a character outside the Basic
    // Multilingual Plane is not cut in half.
    if (text.size() > 1 && text.at(0).isHighSurrogate())
        return text.left(2);
    return text.left(1);
}

// Places a pop-up at `pos`, kept inside the screen that holds it.
void placePopup(QWidget *popup, QPoint pos)
{
    // Sizes the popup to its content first, so the width and height used for clamping are current.
    popup->adjustSize();
    // screenAt returns null when pos lies on no screen; the position is then used unclamped.
    if (QScreen *screen = QGuiApplication::screenAt(pos)) {
        const QRect area = screen->availableGeometry();
        // Clamps into [left, right − width]. The qMax keeps the upper bound at least the lower one
        // when the popup is wider than the screen, so qBound stays valid. For example, with area
        // 0..1919, a 300 px popup and x 1800, x becomes 1619.
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - popup->width())));
        pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() - popup->height())));
    }
    popup->move(pos);
}

// A label that cuts its one line with an ellipsis instead of growing the layout.
class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QWidget *parent = nullptr) : QWidget(parent)
    {
        // The Ignored horizontal policy lets the layout squeeze the label below its text width;
        // paintEvent then elides.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setText(const QString &text)
    {
        // An unchanged text returns early and skips the geometry update and repaint.
        if (text == m_text)
            return;
        m_text = text;
        // Clears any tooltip when the text changes.
        setToolTip({});
        // sizeHint depends on the text, so the layout has to ask again.
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The hint is the full unelided width, which the layout may shrink because of the Ignored
        // policy.
        return {fm.horizontalAdvance(m_text), fm.height()};
    }
    // The minimum width is zero, so the title can shrink to nothing; the height is always one
    // line.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(textColor(this));
        p.setFont(font());
        // Elided on every paint against the current width, so resizing needs no extra bookkeeping.
        const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }

private:
    QString m_text;
};

// A row of controls that wraps onto further lines when it runs out of width.
class FlowRow : public QLayout {
public:
    // Zero margins make arrange start at the rect's own edges.
    FlowRow(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing) { setContentsMargins(0, 0, 0, 0); }
    ~FlowRow() override
    {
        // Deletes the layout items only. The widgets they wrap belong to the parent widget.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return m_items.size(); }
    // QList::value returns nullptr for an index out of range, as QLayout expects from itemAt.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        // Returns null past the end, which also ends the destructor's loop.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    // The row never asks for extra space in either direction.
    Qt::Orientations expandingDirections() const override { return {}; }
    // Height depends on width because the items wrap, so the parent layout must call
    // heightForWidth.
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange that measures without moving anything.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        // Runs arrange for real with the final rect.
        arrange(rect, true);
    }
    // The preferred size puts every visible item on one line: widths plus spacing, and the tallest
    // height.
    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const QSize s = item->sizeHint();
            w += (w ? m_spacing : 0) + s.width();
            h = qMax(h, s.height());
        }
        return {w, h};
    }
    // The minimum is the largest single item, since at worst each item gets a line of its own.
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem *item : m_items)
            if (!item->isEmpty())
                s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    // First splits the visible items into lines, then places each line right-aligned. It returns
    // the total height either way.
    int arrange(const QRect &rect, bool apply) const
    {
        // Right-aligned lines, like the action row of a page header.
        QList<QList<QLayoutItem *>> lines(1);
        int lineWidth = 0;
        for (QLayoutItem *item : m_items) {
            if (item->isEmpty())
                continue;
            const int w = item->sizeHint().width();
            // Starts a new line only when the current one already holds an item. An item wider
            // than the rect still takes a line alone instead of leaving an empty one. With width
            // 200, spacing 8 and items of 120 and 90, 120 + 8 + 90 = 218 > 200, so 90 starts line
            // two.
            if (!lines.last().isEmpty() && lineWidth + m_spacing + w > rect.width()) {
                lines.append(QList<QLayoutItem *>());
                lineWidth = 0;
            }
            // Spacing is added only between items, not before the first item of a line.
            lineWidth += (lines.last().isEmpty() ? 0 : m_spacing) + w;
            lines.last().append(item);
        }
        int y = rect.y();
        for (const auto &line : lines) {
            int lineHeight = 0, width = 0;
            for (QLayoutItem *item : line) {
                lineHeight = qMax(lineHeight, item->sizeHint().height());
                width += (width ? m_spacing : 0) + item->sizeHint().width();
            }
            // Lines are right-aligned. A line wider than the rect is clamped by qMax to start at
            // the left edge instead of a negative offset.
            int x = rect.x() + qMax(0, rect.width() - width);
            for (QLayoutItem *item : line) {
                const QSize s = item->sizeHint();
                if (apply)
                    item->setGeometry(QRect(QPoint(x, y + (lineHeight - s.height()) / 2), s));
                x += s.width() + m_spacing;
            }
            // Spacing is added after every line, including the last, and the return subtracts it
            // once.
            y += lineHeight + m_spacing;
        }
        return qMax(0, y - rect.y() - m_spacing);
    }

    QList<QLayoutItem *> m_items;
    int m_spacing;
};

// A 1-pixel line in the border colour.
class Line : public QWidget {
public:
    // Fixed in one dimension only; the other follows the layout.
    Line(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    // The border colour is read on every paint, so the line follows theme changes.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colors(this).border); }
};

// Round avatar with initials on the subtle colour.
void paintAvatar(QPainter &p, const QPointF &centre, const QString &initials, const QWidget *w)
{
    // A 30 px circle in the subtle colour with 11 px demibold initials in the muted colour,
    // centred on the given point.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors(w).subtle);
    p.drawEllipse(centre, 15, 15);
    p.setPen(colors(w).muted);
    p.setFont(fontPx(w->font(), 11, QFont::DemiBold));
    p.drawText(QRectF(centre.x() - 15, centre.y() - 15, 30, 30), Qt::AlignCenter, initials);
    p.restore();
}

class Avatar : public QWidget {
public:
    // The fixed 30x30 size matches paintAvatar's diameter when centred at (15, 15).
    Avatar(const QString &initials, QWidget *parent) : QWidget(parent), m_initials(initials) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintAvatar(p, QPointF(15, 15), m_initials, this);
    }

private:
    QString m_initials;
};

} // namespace

// ---- Free functions -------------------------------------------------------------------------------

void SidebarOpen::toggle()
{
    // Flips and emits on every call; AppShell rebuilds its frame in response.
    m_open = !m_open;
    Q_EMIT changed(m_open);
}

// Draws at device pixel ratios 1 and 2, so QIcon can pick a sharp pixmap on high-DPI screens. Each
// pixmap is cleared to transparent first.
QIcon shellIcon(ShellIcon icon, const QColor &color, int size)
{
    QIcon result;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintIcon(p, QRectF(0, 0, size, size), icon, color);
        // The painter is ended before the pixmap is added, so the drawing is complete.
        p.end();
        result.addPixmap(pm);
    }
    return result;
}

// OWNER and ADMIN share one label. Any other role gives an empty string, which the switcher treats
// as no role line.
QString roleLabel(const QString &role)
{
    if (role == QLatin1String("OWNER") || role == QLatin1String("ADMIN"))
        return QStringLiteral("Kurum sahibi");
    if (role == QLatin1String("TEACHER"))
        return QStringLiteral("Öğretmen");
    return {};
}

const QList<NavEntry> &navEntries()
{
    // Built once on first call. The group entry has an empty route and carries the children.
    // Children have no icon.
    static const QList<NavEntry> entries = {
        {QStringLiteral("Öğrenciler"), ShellIcon::people, QStringLiteral("/students"), {}},
        {QStringLiteral("Şubeler"), ShellIcon::building, QStringLiteral("/sections"), {}},
        {QStringLiteral("Sınıflar"), ShellIcon::layers, QStringLiteral("/grades"), {}},
        {QStringLiteral("Ölçme & Değerlendirme"), ShellIcon::assignment, QString(),
         {
             {QStringLiteral("Denemelerim"), std::nullopt, QStringLiteral("/exams"), {}},
             {QStringLiteral("Deneme Havuzu"), std::nullopt, QStringLiteral("/pool"), {}},
             {QStringLiteral("Optikler"), std::nullopt, QStringLiteral("/optics"), {}},
         }},
        {QStringLiteral("İstatistikler"), ShellIcon::barChart, QStringLiteral("/statistics"), {}},
        {QStringLiteral("Raporlar"), ShellIcon::document, QStringLiteral("/reports"), {}},
    };
    return entries;
}

// Matches the route itself or a path below it: "/exams" matches "/exams" and "/exams/42" but not
// "/examsx". An empty route, as on the group, never matches.
bool navActive(const QString &route, const QString &path)
{
    if (route.isEmpty())
        return false;
    return path == route || path.startsWith(route + QLatin1Char('/'));
}

// ---- MenuRow and PopupPanel -----------------------------------------------------------------------

MenuRow::MenuRow(const QString &text, std::optional<ShellIcon> icon, int height, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_height(height)
{
    setText(text);
    // StrongFocus lets PopupPanel's arrow keys move between rows and draws the focus background.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuRow::setSelectedRow(bool selected)
{
    m_selected = selected;
    update();
}

QSize MenuRow::sizeHint() const
{
    // Widths are 12 padding, 18 icon + 12 gap when there is an icon, the text, 12 padding, and 18
    // check + 8 gap when selected. An icon row with 100 px of text gives 154.
    const int iconWidth = m_icon ? 18 + 12 : 0;
    return {12 + iconWidth + fontMetrics().horizontalAdvance(text()) + 12 + (m_selected ? 26 : 0), m_height};
}

void MenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const AppColors &c = colors(this);
    // Background priority: pressed, then selected, then hover or focus, then transparent.
    QColor bg = m_selected ? c.selected : (m_hover || hasFocus()) ? c.subtle : transparentOf(c.subtle);
    if (isDown())
        bg = c.selected;
    paintRowBackground(p, rect(), bg);
    int x = 12;
    const QColor fg = textColor(this);
    if (m_icon) {
        paintIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), *m_icon, fg);
        x += 18 + 12;
    }
    // The right edge is reserved for the check mark before the text width is computed.
    int right = width() - 12;
    if (m_selected) {
        paintIcon(p, QRectF(right - 18, (height() - 18) / 2.0, 18, 18), ShellIcon::check, fg);
        right -= 18 + 8;
    }
    p.setPen(fg);
    p.setFont(font());
    // qMax keeps the text rect non-negative on very narrow rows.
    const QRect textRect(x, 0, qMax(0, right - x), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void MenuRow::enterEvent(QEnterEvent *event)
{
    // The hover flag feeds paintEvent's background choice.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// As a Qt::Popup it closes on a click outside. WA_DeleteOnClose then deletes it, so each opening
// builds a fresh panel.
PopupPanel::PopupPanel(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void PopupPanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        // Up and Down move focus through the children in tab order, which walks the rows.
        focusNextChild();
        return;
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks the focused button. Other focus widgets, such as the search field, fall
        // through to QFrame.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget())) {
            button->click();
            return;
        }
        break;
    default:
        break;
    }
    QFrame::keyPressEvent(event);
}

void PopupPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(colors(this).border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Emitted from hideEvent, so closed() fires however the panel goes away: a row click, an outside
// click or close().
void PopupPanel::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

// ---- Institution switcher ---------------------------------------------------------------------------

InstitutionPopup::InstitutionPopup(const SessionState &state, QWidget *parent) : PopupPanel(parent)
{
    // Memberships are copied once here. A popup that is already open does not follow later session
    // changes.
    setObjectName(QStringLiteral("institutionPopup"));
    if (state.me) {
        for (const InstitutionRef &ref : state.me->institutions())
            m_entries.append({ref.id, ref.name});
    }
    m_selectedId = state.institutionId;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("switcherSearch"));
    m_search->setPlaceholderText(QStringLiteral("Pano ara..."));
    m_search->addAction(shellIcon(ShellIcon::search, colors(this).muted, 18), QLineEdit::LeadingPosition);
    layout->addWidget(m_search);
    layout->addSpacing(10);
    auto *caption = new QLabel(QStringLiteral("Kurumlar"), this);
    caption->setObjectName(QStringLiteral("switcherCaption"));
    setTextRole(caption, TextRole::smallMuted);
    caption->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(caption);
    layout->addSpacing(4);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(2);
    layout->addLayout(m_rows);
    // Every keystroke rebuilds the row list.
    connect(m_search, &QLineEdit::textChanged, this, [this] { filter(); });
    // Fills the rows before the popup is shown.
    filter();
    // Focusing the popup focuses the search field.
    setFocusProxy(m_search);
}

void InstitutionPopup::filter()
{
    // Removes the old rows and their layout items before rebuilding. Deleting a row also drops its
    // connections.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Plain lower-casing on both sides, the same in every locale.
    const QString needle = m_search->text().toLower();
    // Rows keep the order of the membership list.
    for (const Entry &entry : std::as_const(m_entries)) {
        if (!entry.name.toLower().contains(needle))
            continue;
        auto *row = new MenuRow(entry.name, std::nullopt, 38, this);
        row->setObjectName(QStringLiteral("switcherRow"));
        row->setProperty("institutionId", entry.id);
        // Marks the row of the session's selected institution with a check.
        row->setSelectedRow(m_selectedId && *m_selectedId == entry.id);
        const QString id = entry.id;
        // The id is captured by value. close() only schedules deletion, so emitting chosen
        // afterwards still runs on a live popup.
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            close();
            Q_EMIT chosen(id);
        });
        m_rows->addWidget(row);
        row->show();
    }
    // While hidden no resize is needed, because placePopup calls adjustSize before showing.
    if (isVisible())
        adjustSize();
}

InstitutionSwitcher::InstitutionSwitcher(AppContext &ctx, QWidget *parent) : QAbstractButton(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("institutionSwitcher"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click opens a new popup.
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
    // Takes the current state at construction; later updates arrive through Sidebar's connection
    // to changed().
    setState(ctx.session().state());
}

void InstitutionSwitcher::setState(const SessionState &state)
{
    const auto institution = state.institution();
    // Without a membership the name is an em dash and there is no role line.
    m_name = institution ? institution->name : QStringLiteral("—");
    m_role = institution ? roleLabel(institution->role) : QString();
    setAccessibleName(m_name);
    update();
}

QString InstitutionSwitcher::badgeText() const
{
    // The badge shows the name's first character, or "?" for an empty name.
    return m_name.isEmpty() ? QStringLiteral("?") : firstCharacter(m_name);
}

QSize InstitutionSwitcher::sizeHint() const { return {200, 50}; }

void InstitutionSwitcher::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = colors(this);
    if (m_hover || isDown() || hasFocus())
        paintRowBackground(p, rect(), isDown() ? c.selected : c.subtle);

    // A 34 px square badge 8 px from the left edge, centred vertically.
    const QRectF badge(8, (height() - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(accentColor());
    p.drawRoundedRect(badge, 8, 8);
    p.setPen(Qt::white);
    p.setFont(fontPx(font(), 15, QFont::Bold));
    p.drawText(badge, Qt::AlignCenter, badgeText());

    const int x = 8 + 34 + 10;
    // Leaves 8 px of padding, the 18 px chevron and a 6 px gap on the right.
    const int right = width() - 8 - 18 - 6;
    const int textWidth = qMax(0, right - x);
    const QFont nameFont = fontPx(font(), 14, QFont::DemiBold);
    const QFont roleFont = fontPx(font(), 12, QFont::Normal);
    const QFontMetrics nameMetrics(nameFont), roleMetrics(roleFont);
    // Name and role are centred together. With height 50, a 19 px name line and a 16 px role line,
    // drawing starts at y 7; without a role it starts at 15.
    const int total = nameMetrics.height() + (m_role.isEmpty() ? 0 : roleMetrics.height());
    int y = (height() - total) / 2;
    p.setFont(nameFont);
    p.setPen(textColor(this));
    p.drawText(QRect(x, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(m_name, Qt::ElideRight, textWidth));
    y += nameMetrics.height();
    if (!m_role.isEmpty()) {
        p.setFont(roleFont);
        p.setPen(c.muted);
        p.drawText(QRect(x, y, textWidth, roleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   roleMetrics.elidedText(m_role, Qt::ElideRight, textWidth));
    }
    paintIcon(p, QRectF(width() - 8 - 18, (height() - 18) / 2.0, 18, 18), ShellIcon::chevronUpDown, c.muted);
}

void InstitutionSwitcher::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InstitutionSwitcher::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void InstitutionSwitcher::open()
{
    // Only one popup exists at a time; an older one is closed first.
    if (m_popup)
        m_popup->close();
    auto *popup = new InstitutionPopup(m_ctx.session().state(), this);
    m_popup = popup;
    // The popup takes the switcher's own width.
    popup->setFixedWidth(width());
    connect(popup, &InstitutionPopup::chosen, this, [this](const QString &id) { choose(id); });
    // Anchored 4 px below the switcher's bottom-left corner, then clamped to the screen.
    placePopup(popup, mapToGlobal(QPoint(0, height() + 4)));
    popup->show();
    // Focuses the search field so typing filters at once.
    popup->searchField()->setFocus();
}

void InstitutionSwitcher::choose(const QString &id)
{
    // Choosing the institution that is already selected does nothing.
    const auto &current = m_ctx.session().state().institutionId;
    if (current && *current == id)
        return;
    // The coroutine gets its values as parameters rather than lambda captures. The captures would
    // die with the temporary lambda while the coroutine is suspended. The QPointer turns to null
    // if the switcher is destroyed meanwhile.
    QPointer<InstitutionSwitcher> self(this);
    SessionController *session = &m_ctx.session();
    // The returned task is not kept; the coroutine finishes on its own.
    [](QPointer<InstitutionSwitcher> self, SessionController *session, QString id) -> QCoro::Task<> {
        try {
            co_await session->switchInstitution(id);
        } catch (const std::exception &e) {
            // The choice could not be stored; the session stays where it was.
            if (self)
                toast(self, failureText(e), true);
            co_return;
        }
        // switched() is emitted only while the switcher is still shown; Sidebar turns it into
        // navigation to the students page.
        if (self && self->isVisible())
            Q_EMIT self->switched();
    }(self, session, id);
}

// ---- User button ---------------------------------------------------------------------------------------

UserMenu::UserMenu(const SessionState &state, QWidget *parent) : PopupPanel(parent)
{
    setObjectName(QStringLiteral("userMenu"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("userMenuHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 10, 10, 10);
    headerRow->setSpacing(12);
    // Without a signed-in user, the avatar, name and email are left empty.
    headerRow->addWidget(new Avatar(state.me ? state.me->initials() : QString(), header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new QLabel(state.me ? state.me->fullName() : QString(), header);
    name->setObjectName(QStringLiteral("userMenuName"));
    name->setFont(fontPx(font(), 14, QFont::DemiBold));
    auto *email = new QLabel(state.me ? state.me->email() : QString(), header);
    email->setObjectName(QStringLiteral("userMenuEmail"));
    setTextRole(email, TextRole::smallMuted);
    texts->addWidget(name);
    texts->addWidget(email);
    headerRow->addLayout(texts, 1);
    layout->addWidget(header);

    // Each divider is 4 px of space, a horizontal line, and 4 px of space.
    auto divider = [this, layout] {
        layout->addSpacing(4);
        layout->addWidget(new Line(Qt::Horizontal, this));
        layout->addSpacing(4);
    };
    divider();
    // The first argument is the key UserButton::choose matches on; the visible label goes through
    // t().
    layout->addWidget(mi(QStringLiteral("profile"), ShellIcon::account, QStringLiteral("Profil")));
    layout->addWidget(mi(QStringLiteral("settings"), ShellIcon::gear, QStringLiteral("Ayarlar")));
    divider();
    layout->addWidget(mi(QStringLiteral("bulletin"), ShellIcon::newspaper, QStringLiteral("Aylık Bülten")));
    layout->addWidget(mi(QStringLiteral("faq"), ShellIcon::help, QStringLiteral("Sıkça Sorulan Sorular")));
    divider();
    layout->addWidget(mi(QStringLiteral("logout"), ShellIcon::signOut, QStringLiteral("Çıkış Yap")));
}

// Each row closes the menu and then emits its key. The object name is "menu_" followed by the key.
MenuRow *UserMenu::mi(const QString &value, ShellIcon icon, const QString &label)
{
    // The 40 px row height is taller than the switcher's 38 px rows.
    auto *row = new MenuRow(t(label), icon, 40, this);
    row->setObjectName(QStringLiteral("menu_") + value);
    connect(row, &QAbstractButton::clicked, this, [this, value] {
        close();
        Q_EMIT chosen(value);
    });
    return row;
}

UserButton::UserButton(AppContext &ctx, QWidget *parent) : QAbstractButton(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("userButton"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
    setState(ctx.session().state());
}

void UserButton::setState(const SessionState &state)
{
    // Without a signed-in user the button shows an empty avatar and name.
    m_initials = state.me ? state.me->initials() : QString();
    m_fullName = state.me ? state.me->fullName() : QString();
    setAccessibleName(m_fullName);
    update();
}

QSize UserButton::sizeHint() const { return {200, 48}; }

void UserButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = colors(this);
    // Inset by half a pixel so the 1 px border falls on pixel centres and is not clipped at the
    // edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(c.border);
    // Fill priority: pressed, then hover or focus, then the palette's Base colour.
    p.setBrush(isDown() ? c.selected : (m_hover || hasFocus()) ? c.subtle : palette().color(QPalette::Base));
    p.drawRoundedRect(box, 10, 10);
    // The avatar centre is 24 px from the left: 9 px of padding plus the 15 px radius.
    paintAvatar(p, QPointF(9 + 15, height() / 2.0), m_initials, this);
    const int x = 9 + 30 + 10;
    // Reserves 9 px of padding, the 18 px chevron and a 6 px gap on the right for the name.
    const int right = width() - 9 - 18 - 6;
    p.setPen(textColor(this));
    const QFont nameFont = fontPx(font(), 14, QFont::DemiBold);
    p.setFont(nameFont);
    p.drawText(QRect(x, 0, qMax(0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(m_fullName, Qt::ElideRight, qMax(0, right - x)));
    paintIcon(p, QRectF(width() - 9 - 18, (height() - 18) / 2.0, 18, 18), ShellIcon::chevronUpDown, c.muted);
}

void UserButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void UserButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void UserButton::open()
{
    if (m_menu)
        m_menu->close();
    auto *menu = new UserMenu(m_ctx.session().state(), this);
    m_menu = menu;
    // The menu is at least 240 px wide, or as wide as the button if that is wider.
    menu->setMinimumWidth(qMax(240, width()));
    connect(menu, &UserMenu::chosen, this, [this](const QString &value) { choose(value); });
    // Rises over the face so that it stays above the bottom of the sidebar.
    placePopup(menu, mapToGlobal(QPoint(0, -270)));
    menu->show();
    // Focuses the menu so the arrow keys and Enter work at once.
    menu->setFocus();
}

void UserButton::choose(const QString &value)
{
    // Dialogs get the top-level window as parent. Profile and settings open the settings dialog
    // with 0 and 1, an unknown key does nothing, and logout starts a detached coroutine whose task
    // is not kept.
    QWidget *parent = window();
    if (value == QLatin1String("profile"))
        showSettingsDialog(m_ctx, parent, 0);
    else if (value == QLatin1String("settings"))
        showSettingsDialog(m_ctx, parent, 1);
    else if (value == QLatin1String("bulletin"))
        showBulletinDialog(m_ctx, parent);
    else if (value == QLatin1String("faq"))
        showFaqDialog(m_ctx, parent);
    else if (value == QLatin1String("logout"))
        [](SessionController *session) -> QCoro::Task<> { co_await session->logout(); }(&m_ctx.session());
}

// ---- Navigation list ----------------------------------------------------------------------------------

NavItem::NavItem(const NavEntry &entry, bool child, QWidget *parent)
    : QAbstractButton(parent), m_entry(entry), m_child(child), m_animation(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Children are 34 px tall and top-level items 38 px; sizeHint reports the same height.
    setFixedHeight(child ? 34 : 38);
    setText(t(entry.label));
    setAccessibleName(text());
    // Background changes fade over 200 ms.
    m_animation->setDuration(200);
    // Each animation frame stores the interpolated colour and repaints.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_background = v.value<QColor>();
        update();
    });
    // The first background is set directly, with no fade.
    m_background = targetBackground();
}

QSize NavItem::sizeHint() const { return {180, m_child ? 34 : 38}; }

// Background priority: highlighted, then hovered, then transparent.
QColor NavItem::targetBackground() const
{
    const AppColors &c = colors(this);
    if (m_highlighted)
        return c.selected;
    if (m_hover)
        return c.subtle;
    return transparentOf(c.subtle);
}

void NavItem::animateBackground(bool animate)
{
    const QColor target = targetBackground();
    // Stops any running fade. A new fade starts from the colour shown now, so a reversal mid-fade
    // carries on from there.
    m_animation->stop();
    // Hidden items and non-animated changes jump straight to the target.
    if (!animate || !isVisible()) {
        m_background = target;
        update();
        return;
    }
    m_animation->setStartValue(m_background);
    m_animation->setEndValue(target);
    m_animation->start();
}

void NavItem::setHighlighted(bool highlighted, bool active, bool animate)
{
    // active controls the text weight and highlighted the background; they can differ, as on the
    // group.
    const bool weightChanged = active != m_active;
    m_active = active;
    if (highlighted != m_highlighted) {
        m_highlighted = highlighted;
        // The highlight is also exposed as a dynamic property.
        setProperty("highlighted", highlighted);
        animateBackground(animate);
    } else if (weightChanged) {
        // A weight-only change repaints without touching the background.
        update();
    }
}

void NavItem::setExpanded(bool expanded)
{
    m_expanded = expanded;
    update();
}

void NavItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = colors(this);
    QRectF box = rect();
    // Child items draw a 1 px guide line at x 26, and their background starts 6 px to its right.
    if (m_child) {
        p.fillRect(QRectF(26, 0, 1, height()), c.border);
        box.setLeft(26 + 6);
    }
    paintRowBackground(p, box, m_background);

    const QColor fg = textColor(this);
    // Text and icon start 10 px into the background box.
    int x = int(box.left()) + 10;
    // Children never draw an icon, even if their entry has one.
    if (!m_child && m_entry.icon) {
        paintIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), *m_entry.icon, fg);
        x += 18 + 12;
    }
    int right = width() - 10;
    // A group shows a down chevron when expanded and a right chevron when collapsed.
    if (isGroup()) {
        paintIcon(p, QRectF(right - 18, (height() - 18) / 2.0, 18, 18),
                  m_expanded ? ShellIcon::chevronDown : ShellIcon::chevronRight, c.muted);
        right -= 18 + 6;
    }
    // Active items use demibold and the rest medium, at 14.5 px.
    const QFont f = fontPx(font(), 14.5, m_active ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(fg);
    const int w = qMax(0, right - x);
    p.drawText(QRect(x, 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, w));
}

void NavItem::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    animateBackground(true);
    QAbstractButton::enterEvent(event);
}

void NavItem::leaveEvent(QEvent *event)
{
    m_hover = false;
    animateBackground(true);
    QAbstractButton::leaveEvent(event);
}

void NavItem::changeEvent(QEvent *event)
{
    // A language change re-translates the label. A palette change snaps the background to the new
    // palette's colours without fading.
    if (event->type() == QEvent::LanguageChange) {
        setText(t(m_entry.label));
        setAccessibleName(text());
    } else if (event->type() == QEvent::PaletteChange) {
        animateBackground(false);
    }
    QAbstractButton::changeEvent(event);
}

Sidebar::Sidebar(AppContext &ctx, bool inDrawer, QWidget *parent) : QWidget(parent), m_ctx(ctx), m_inDrawer(inDrawer)
{
    setObjectName(inDrawer ? QStringLiteral("drawerSidebar") : QStringLiteral("sidebar"));
    auto *layout = new QVBoxLayout(this);
    // The margins leave 10 px around the switcher, list and user button.
    layout->setContentsMargins(10, 12, 10, 10);
    layout->setSpacing(0);

    m_switcher = new InstitutionSwitcher(ctx, this);
    layout->addWidget(m_switcher);
    layout->addSpacing(14);

    // The nav list sits in a scroll area with resizable content, so long lists scroll vertically;
    // horizontal scrolling is off.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("navScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listWidget = new QWidget(scroll);
    m_list = new QVBoxLayout(listWidget);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);
    scroll->setWidget(listWidget);
    layout->addWidget(scroll, 1);
    layout->addSpacing(8);

    m_user = new UserButton(ctx, this);
    layout->addWidget(m_user);

    // Items are built and first refreshed before any session connection exists.
    rebuild();

    // The inline sidebar and a drawer sidebar each hold their own connection and update
    // independently.
    connect(&ctx.session(), &SessionController::changed, this, [this](const SessionState &state) {
        m_switcher->setState(state);
        m_user->setState(state);
    });
    // After a successful institution switch, navigation goes to the students page.
    connect(m_switcher, &InstitutionSwitcher::switched, this, [this] { Q_EMIT navigate(QStringLiteral("/students")); });
}

void Sidebar::rebuild()
{
    QWidget *listWidget = m_list->parentWidget();
    // Each entry adds a top-level item followed directly by its children in one flat list; refresh
    // shows or hides the children. Object names are "nav" plus the route, or "navGroup" for an
    // entry without a route.
    for (const NavEntry &entry : navEntries()) {
        auto *item = new NavItem(entry, false, listWidget);
        item->setObjectName(entry.route.isEmpty() ? QStringLiteral("navGroup") : QStringLiteral("nav") + entry.route);
        m_items.append(item);
        m_list->addWidget(item);
        // Clicking a group toggles expansion instead of navigating.
        connect(item, &QAbstractButton::clicked, this, [this, item] {
            if (item->isGroup())
                setExpanded(!m_expanded);
            else
                Q_EMIT navigate(item->entry().route);
        });
        for (const NavEntry &childEntry : entry.children) {
            auto *child = new NavItem(childEntry, true, listWidget);
            child->setObjectName(QStringLiteral("nav") + childEntry.route);
            m_items.append(child);
            m_list->addWidget(child);
            connect(child, &QAbstractButton::clicked, this, [this, child] { Q_EMIT navigate(child->entry().route); });
        }
    }
    // The trailing stretch keeps the items packed at the top.
    m_list->addStretch(1);
    // The first refresh sets highlights without animation.
    refresh(false);
}

void Sidebar::setExpanded(bool expanded)
{
    // An unchanged value returns early, so no refresh and no animation.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh(true);
}

void Sidebar::setCurrentPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    refresh(true);
}

// Child items are visible only while expanded. A group is highlighted only when collapsed and the
// path starts with one of its children's routes. With "/pool/3" collapsed, the group is marked;
// expanded, the pool child is marked through navActive instead. Groups never become active, so
// they stay medium weight.
void Sidebar::refresh(bool animate)
{
    for (NavItem *item : std::as_const(m_items)) {
        if (item->isChild()) {
            item->setVisible(m_expanded);
        }
        if (item->isGroup()) {
            item->setExpanded(m_expanded);
            bool holdsPage = false;
            for (const NavEntry &child : item->entry().children)
                holdsPage = holdsPage || m_path.startsWith(child.route);
            item->setHighlighted(!m_expanded && holdsPage, false, animate);
        } else {
            const bool active = navActive(item->entry().route, m_path);
            item->setHighlighted(active, active, animate);
        }
    }
}

void Sidebar::paintEvent(QPaintEvent *)
{
    // Fills the whole sidebar with its own background colour behind the items.
    QPainter(this).fillRect(rect(), colors(this).sidebar);
}

// ---- Frame ---------------------------------------------------------------------------------------------

// The slide-in drawer of narrow windows: a dimmed scrim over the frame and a 280-px sidebar.
class Drawer : public QWidget {
public:
    // A child of the shell that covers it when shown; it starts hidden.
    explicit Drawer(AppShell *shell) : QWidget(shell), m_slide(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("drawer"));
        hide();
        m_slide->setDuration(220);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        // Progress from 0 to 1 drives both the panel's x position and the scrim's alpha.
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toReal();
            placePanel();
            update();
        });
        // When a closing slide ends, the drawer hides and schedules the sidebar for deletion. The
        // end of an opening slide changes nothing.
        connect(m_slide, &QVariantAnimation::finished, this, [this] {
            if (!m_open) {
                hide();
                if (m_sidebar)
                    m_sidebar->deleteLater();
            }
        });
    }

    bool isOpen() const { return m_open; }
    // Returns null during a closing slide, so AppShell stops sending path updates to a panel on
    // its way out.
    Sidebar *sidebar() const { return m_open ? m_sidebar.data() : nullptr; }

    void open(Sidebar *sidebar)
    {
        // A previous sidebar, for example one still sliding out, is scheduled for deletion.
        if (m_sidebar)
            m_sidebar->deleteLater();
        m_sidebar = sidebar;
        // Reparenting makes the drawer own the sidebar.
        sidebar->setParent(this);
        sidebar->setFixedWidth(280);
        m_open = true;
        // Covers the whole shell, so the scrim catches clicks over the page.
        setGeometry(parentWidget()->rect());
        show();
        // Raised above the page area and the inline layout.
        raise();
        sidebar->show();
        animateTo(1.0);
        // Keyboard focus moves into the sidebar. Unhandled keys such as Escape pass up through the
        // drawer to AppShell::keyPressEvent.
        sidebar->setFocus();
    }

    void close(bool animate = true)
    {
        // Closing an already closed drawer does nothing.
        if (!m_open)
            return;
        m_open = false;
        // Slides out only when visible; otherwise it hides and discards the sidebar at once.
        if (animate && isVisible()) {
            animateTo(0.0);
        } else {
            m_slide->stop();
            m_progress = 0;
            hide();
            if (m_sidebar)
                m_sidebar->deleteLater();
        }
    }

    // Called after the shell resizes, so the scrim keeps covering it and the panel keeps full
    // height.
    void follow() { setGeometry(parentWidget()->rect()); placePanel(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The scrim's alpha grows to 110 of 255; at progress 0.5 it is 55.
        p.fillRect(rect(), QColor(0, 0, 0, int(110 * m_progress)));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press outside the panel closes the drawer. Presses that bubble up from inside the
        // panel fail the contains test and are ignored.
        if (m_sidebar && !m_sidebar->geometry().contains(event->position().toPoint()))
            close();
    }

private:
    // Each slide starts from the current progress, so reversing mid-slide carries on from where it
    // is.
    void animateTo(qreal end)
    {
        m_slide->stop();
        m_slide->setStartValue(m_progress);
        m_slide->setEndValue(end);
        m_slide->start();
    }
    void placePanel()
    {
        // The panel's x runs from −280 at progress 0 to 0 at progress 1; at 0.5 it sits at −140.
        if (m_sidebar)
            m_sidebar->setGeometry(int(-280 * (1.0 - m_progress)), 0, 280, height());
    }

    QVariantAnimation *m_slide;
    QPointer<Sidebar> m_sidebar;
    qreal m_progress = 0;
    bool m_open = false;
};

AppShell::AppShell(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("appShell"));
    // The row holds an optional sidebar and divider, then the page area, which takes all remaining
    // width.
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageLayout = new QVBoxLayout(m_pageArea);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_pageArea, 1);
    m_drawer = new Drawer(this);
    // Resetting m_wide makes layoutFrame re-evaluate even though the wide/narrow state has not
    // changed.
    connect(&ctx.sidebarOpen(), &SidebarOpen::changed, this, [this] {
        m_wide.reset();
        layoutFrame();
    });
    layoutFrame();
}

AppShell::~AppShell() = default;

void AppShell::setPage(QWidget *page)
{
    // Setting the same page again does nothing. The old page hides at once and is deleted only
    // after the current event, so a page that replaces itself from its own slot is not destroyed
    // under that slot.
    if (m_page == page)
        return;
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    if (page) {
        m_pageLayout->addWidget(page);
        page->show();
    }
}

// Uses the top-level window's width, not the shell's, compared with kSidebarWidth.
bool AppShell::isWide() const { return window()->width() >= kSidebarWidth; }

Sidebar *AppShell::drawerSidebar() const { return m_drawer->sidebar(); }

bool AppShell::drawerOpen() const { return m_drawer->isOpen(); }

void AppShell::openDrawer()
{
    // The drawer opens only on narrow windows, and only once.
    if (isWide() || m_drawer->isOpen())
        return;
    // Each opening builds a fresh sidebar at the current path. Navigating from it closes the
    // drawer before passing the path on.
    auto *sidebar = new Sidebar(m_ctx, true);
    sidebar->setCurrentPath(m_path);
    connect(sidebar, &Sidebar::navigate, this, [this](const QString &path) {
        closeDrawer();
        Q_EMIT navigate(path);
    });
    m_drawer->open(sidebar);
}

void AppShell::closeDrawer() { m_drawer->close(); }

// On wide windows the button flips the persistent SidebarOpen flag; on narrow ones it opens the
// drawer.
void AppShell::sidebarButton()
{
    if (isWide())
        m_ctx.sidebarOpen().toggle();
    else
        openDrawer();
}

void AppShell::setCurrentPath(const QString &path)
{
    // The path is stored so that sidebars created later start at it.
    m_path = path;
    if (m_sidebar)
        m_sidebar->setCurrentPath(path);
    if (Sidebar *drawer = m_drawer->sidebar())
        drawer->setCurrentPath(path);
}

void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // layoutFrame returns early unless the wide/narrow decision flipped.
    layoutFrame();
    if (m_drawer->isVisible())
        m_drawer->follow();
}

void AppShell::keyPressEvent(QKeyEvent *event)
{
    // Escape closes an open drawer and is consumed; otherwise it passes on.
    if (event->key() == Qt::Key_Escape && m_drawer->isOpen()) {
        closeDrawer();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppShell::layoutFrame()
{
    const bool wide = isWide();
    // m_wide starts empty, so the first call always lays out. SidebarOpen changes clear it again.
    if (m_wide && *m_wide == wide)
        return;
    m_wide = wide;
    const bool showSidebar = wide && m_ctx.sidebarOpen().value();
    // Turning wide closes the drawer at once, without a slide.
    if (wide)
        m_drawer->close(false);
    // The 256 px sidebar goes in front of the page area at index 0 and its divider at index 1.
    if (showSidebar && !m_sidebar) {
        auto *sidebar = new Sidebar(m_ctx, false, this);
        sidebar->setFixedWidth(256);
        sidebar->setCurrentPath(m_path);
        connect(sidebar, &Sidebar::navigate, this, &AppShell::navigate);
        auto *divider = new Line(Qt::Vertical, this);
        divider->setObjectName(QStringLiteral("sidebarDivider"));
        m_row->insertWidget(0, sidebar);
        m_row->insertWidget(1, divider);
        sidebar->show();
        divider->show();
        m_sidebar = sidebar;
        m_divider = divider;
    } else if (!showSidebar && m_sidebar) {
        // Left out entirely: the next time it is shown it starts afresh, expanded.
        delete m_sidebar;
        delete m_divider;
    }
}

// ---- Page frame -------------------------------------------------------------------------------------

PageScaffold::PageScaffold(const QString &title, const QList<QWidget *> &actions, QWidget *body, QWidget *bottom,
                           QWidget *leading, QWidget *parent)
    : QWidget(parent), m_body(body)
{
    setObjectName(QStringLiteral("pageScaffold"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("pageHeader"));
    // The header is at least 64 px tall.
    header->setMinimumHeight(64);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(0);

    auto *sidebarButton = new QToolButton(header);
    sidebarButton->setObjectName(QStringLiteral("sidebarButton"));
    sidebarButton->setToolTip(QStringLiteral("Menü"));
    sidebarButton->setAccessibleName(QStringLiteral("Menü"));
    sidebarButton->setIconSize(QSize(20, 20));
    sidebarButton->setFixedSize(34, 34);
    // Walks up the ancestors to the first AppShell; without one the click does nothing.
    connect(sidebarButton, &QToolButton::clicked, this, [this] {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *shell = qobject_cast<AppShell *>(w)) {
                shell->sidebarButton();
                return;
            }
        }
    });
    m_sidebarButton = sidebarButton;
    row->addWidget(sidebarButton);
    row->addSpacing(10);
    auto *separator = new Line(Qt::Vertical, header);
    separator->setFixedHeight(18);
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    if (leading) {
        // The leading widget is reparented into the header and sits before the title.
        leading->setParent(header);
        row->addWidget(leading, 0, Qt::AlignVCenter);
        row->addSpacing(6);
    }
    auto *titleLabel = new ElidedLabel(header);
    titleLabel->setObjectName(QStringLiteral("pageTitle"));
    titleLabel->setFont(fontPx(font(), 17, QFont::Medium));
    // The title takes stretch 1, so it absorbs spare width and elides first when space runs short.
    row->addWidget(titleLabel, 1);
    row->addSpacing(8);

    m_actionsRow = new QWidget(header);
    m_actionsRow->setObjectName(QStringLiteral("pageActions"));
    // Constructing the FlowRow with m_actionsRow as parent installs it as that widget's layout,
    // which later code reaches through layout().
    new FlowRow(m_actionsRow, 8);
    row->addWidget(m_actionsRow, 0, Qt::AlignVCenter);

    auto *overflow = new QToolButton(header);
    overflow->setObjectName(QStringLiteral("overflowButton"));
    overflow->setIconSize(QSize(20, 20));
    overflow->setFixedSize(36, 36);
    // Hidden until updateActions decides the actions go into the overflow menu.
    overflow->hide();
    connect(overflow, &QToolButton::clicked, this, [this] { openOverflow(); });
    m_overflowButton = overflow;
    row->addWidget(overflow, 0, Qt::AlignVCenter);

    column->addWidget(header);
    auto *headerLine = new Line(Qt::Horizontal, this);
    headerLine->setObjectName(QStringLiteral("headerLine"));
    column->addWidget(headerLine);
    // With a bottom widget the header line is hidden and the bottom widget sits directly under the
    // header.
    if (bottom) {
        headerLine->hide();
        bottom->setParent(this);
        column->addWidget(bottom);
    }
    if (body) {
        body->setParent(this);
        column->addWidget(body, 1);
    } else {
        // Without a body, a stretch keeps the header at the top.
        column->addStretch(1);
    }

    titleLabel->setText(title);
    m_titleWidget = titleLabel;
    setActions(actions);
    // Icons follow the theme.
    QEvent paletteChange(QEvent::PaletteChange);
    event(&paletteChange);
}

// m_titleWidget is always the ElidedLabel made in the constructor, so the static_cast holds.
void PageScaffold::setTitle(const QString &title) { static_cast<ElidedLabel *>(m_titleWidget)->setText(title); }

QString PageScaffold::title() const { return static_cast<ElidedLabel *>(m_titleWidget)->text(); }

void PageScaffold::setActions(const QList<QWidget *> &actions)
{
    // Closing the menu first runs its closed handler, which moves the old actions back into the
    // header row before they are replaced or deleted.
    if (m_overflowMenu)
        m_overflowMenu->close();
    // Old actions missing from the new list are deleted; ones that appear in both are reused.
    for (QWidget *old : std::as_const(m_actions))
        if (!actions.contains(old))
            delete old;
    m_actions = actions;
    for (QWidget *action : actions) {
        action->setParent(m_actionsRow);
        m_actionsRow->layout()->addWidget(action);
        action->show();
    }
    updateActions();
}

void PageScaffold::updateActions()
{
    // Overflow needs a narrow layout and at least two actions; a single action stays in the header
    // even when narrow.
    const bool narrow = isNarrow(this);
    m_overflow = narrow && m_actions.size() >= 2;
    if (!m_overflow && m_overflowMenu)
        m_overflowMenu->close();
    // The header row hides in overflow mode and when there are no actions.
    m_actionsRow->setVisible(!m_overflow && !m_actions.isEmpty());
    m_overflowButton->setVisible(m_overflow);
}

void PageScaffold::openOverflow()
{
    if (m_overflowMenu)
        m_overflowMenu->close();
    // A fresh panel is built on each opening and deletes itself when closed.
    auto *menu = new PopupPanel(this);
    menu->setObjectName(QStringLiteral("overflowMenu"));
    auto *layout = new QVBoxLayout(menu);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    // The controls themselves move into the menu and keep their own behaviour; they come back
    // to the header row when the menu closes.
    for (QWidget *action : std::as_const(m_actions)) {
        layout->addWidget(action);
        if (auto *button = qobject_cast<QAbstractButton *>(action))
            connect(button, &QAbstractButton::clicked, menu, &QWidget::close, Qt::QueuedConnection);
        // Among labelled buttons a bare icon says little: there it shows its tooltip as a label.
        if (auto *tool = qobject_cast<QToolButton *>(action); tool && tool->text().isEmpty() && !tool->toolTip().isEmpty()) {
            // The header min and max sizes are saved as dynamic properties. Their presence also
            // marks the buttons to restore.
            tool->setProperty("headerMinimum", tool->minimumSize());
            tool->setProperty("headerMaximum", tool->maximumSize());
            tool->setText(tool->toolTip());
            tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // At least a square of its own height, with unlimited width, so the label text fits.
            tool->setMinimumSize(tool->minimumHeight(), tool->minimumHeight());
            tool->setMaximumSize(QWIDGETSIZE_MAX, tool->maximumHeight());
        }
    }
    // On close, each action still in the menu drops its menu connections, gets its icon-only look
    // and sizes back, and returns to the header row.
    connect(menu, &PopupPanel::closed, this, [this, menu] {
        for (QWidget *action : std::as_const(m_actions)) {
            // Actions no longer parented to this menu are left alone.
            if (action->parentWidget() != menu)
                continue;
            if (auto *button = qobject_cast<QAbstractButton *>(action))
                disconnect(button, nullptr, menu, nullptr);
            if (auto *tool = qobject_cast<QToolButton *>(action); tool && tool->property("headerMinimum").isValid()) {
                tool->setText(QString());
                tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
                tool->setMinimumSize(tool->property("headerMinimum").toSize());
                tool->setMaximumSize(tool->property("headerMaximum").toSize());
                tool->setProperty("headerMinimum", QVariant());
                tool->setProperty("headerMaximum", QVariant());
            }
            action->setParent(m_actionsRow);
            m_actionsRow->layout()->addWidget(action);
            action->show();
        }
    });
    m_overflowMenu = menu;
    menu->adjustSize();
    // The anchor is 4 px below the overflow button's bottom-right corner, and the menu's right
    // edge lines up with it.
    const QPoint anchor = m_overflowButton->mapToGlobal(QPoint(m_overflowButton->width(), m_overflowButton->height() + 4));
    placePopup(menu, anchor - QPoint(menu->width(), 0));
    menu->show();
    // Focuses the first action so the arrow keys work at once.
    if (!m_actions.isEmpty())
        m_actions.first()->setFocus();
}

// Watches the top-level window's resizes through an event filter. Re-running after a reparent
// moves the filter to the new window.
void PageScaffold::hookWindow()
{
    QWidget *w = window();
    if (w == m_window)
        return;
    // When the scaffold is its own top-level window no filter is installed; its resizes arrive in
    // event() instead.
    if (m_window && m_window != this)
        m_window->removeEventFilter(this);
    m_window = w;
    if (w != this)
        w->installEventFilter(this);
}

bool PageScaffold::event(QEvent *event)
{
    switch (event->type()) {
    // A reparent or show can change the top-level window, so the filter is re-hooked and the
    // action layout re-evaluated.
    case QEvent::ParentChange:
    case QEvent::Show:
        hookWindow();
        updateActions();
        break;
    case QEvent::Resize:
        // Only a top-level scaffold handles its own resize here; otherwise eventFilter covers the
        // window's resizes.
        if (window() == this)
            updateActions();
        break;
    // Rebuilds both header icons in the new text colour.
    case QEvent::PaletteChange: {
        const QColor fg = textColor(this);
        m_sidebarButton->setIcon(shellIcon(ShellIcon::panel, fg, 20));
        m_overflowButton->setIcon(shellIcon(ShellIcon::moreHorizontal, fg, 20));
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

bool PageScaffold::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts to the window's resizes without consuming any event.
    if (watched == m_window && event->type() == QEvent::Resize)
        updateActions();
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvo
