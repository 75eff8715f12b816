/*
 * Draws tabular data with Qt widgets: small value-type cells of several kinds, a table model over
 * a shared TableState, and a table widget that shows a grid, a list of cards on narrow windows, or
 * an empty message. A page builds a TableState whose columns turn a row number into a Cell.
 * TableModel holds that state, and the grid views, header and delegate paint each Cell through
 * paintCell, sending presses to the cell's onClick or to the state's onTap. A TableGeometry holds
 * each column's content width and the hovered row, and is shared by reference between both grid
 * views, their headers and delegates. relayout must fill it before the rows are painted, so
 * setState is followed by render, which picks the stack page and sizes the columns. The same file
 * also holds the pager, the filter bar with its flow layout, the filter drop-down, the debounced
 * search field and a standalone status chip, all reusing the cell painters.
 */
#include "core/table.h"

#include "core/i18n.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace tarvo {

// Each tone maps to a foreground and background pair taken from the Look; neutral leaves the
// switch and gets the muted text on the subtle background.
ToneColors toneColors(const Look &look, Tone tone)
{
    switch (tone) {
    case Tone::info:
        return {look.info, look.infoBg};
    case Tone::success:
        return {look.success, look.successBg};
    case Tone::warning:
        return {look.warning, look.warningBg};
    case Tone::danger:
        return {look.danger, look.dangerBg};
    case Tone::neutral:
        break;
    }
    return {look.muted, look.subtle};
}

// ---- Cells --------------------------------------------------------------------------------------

Cell Cell::plain(QString text, bool bold)
{
    Cell c;
    c.text = std::move(text);
    c.bold = bold;
    return c;
}

// Builds on plain, so only sub differs; paintCell draws sub in a smaller muted font under the
// title instead of wrapping the title onto two lines.
Cell Cell::twoLine(QString title, QString sub, bool bold)
{
    Cell c = plain(std::move(title), bold);
    c.sub = std::move(sub);
    return c;
}

// When solid is set, paintChip ignores the tone's colours and paints white text on the accent
// colour.
Cell Cell::chip(QString label, Tone tone, QIcon icon, bool solid)
{
    Cell c;
    c.kind = Kind::chip;
    c.text = std::move(label);
    c.tone = tone;
    c.icon = std::move(icon);
    c.solid = solid;
    return c;
}

// Drawn as a bordered box with the label, an optional icon and a chevron at the right; its
// pressable area comes from buttonSize.
Cell Cell::button(QString label, Click onClick, QIcon icon)
{
    Cell c;
    c.kind = Kind::button;
    c.text = std::move(label);
    c.onClick = std::move(onClick);
    c.icon = std::move(icon);
    return c;
}

// atRightEnd pins the 34-pixel square against the right edge of the content area instead of the
// left.
Cell Cell::iconButton(QIcon icon, QString tooltip, Click onClick, bool atRightEnd)
{
    Cell c;
    c.kind = Kind::iconButton;
    c.atRightEnd = atRightEnd;
    c.icon = std::move(icon);
    c.tooltip = std::move(tooltip);
    c.onClick = std::move(onClick);
    return c;
}

Cell Cell::copy(std::optional<QString> value, Click onCopy)
{
    // A missing or empty value becomes a plain dash with no onClick and no copy button, so there
    // is nothing to copy.
    if (!value || value->isEmpty())
        return plain(QStringLiteral("—"));
    Cell c;
    c.kind = Kind::copy;
    c.text = *value;
    c.tooltip = QStringLiteral("Kopyala");
    c.onClick = std::move(onCopy);
    return c;
}

// Column geometry shared by the table's views, header and delegate.
struct TableGeometry {
    // Filled by AppTable::relayout; contentRect falls back to the full section width for a column
    // with no entry.
    QList<int> content; // content width of each column
    // -1 means no row is hovered; GridView::setHover writes it and CellDelegate reads it to tint
    // the row and light buttons.
    int hoverRow = -1;
};

// The text is captured before value is moved into Cell::copy, so the lambda keeps its own copy;
// app is captured by reference and must outlive every cell built here.
Cell copyCell(AppContext &app, std::optional<QString> value)
{
    const QString text = value.value_or(QString());
    return Cell::copy(std::move(value), [&app, text](QWidget *anchor, const QRect &) { copyText(app, anchor, text); });
}

namespace {

// Used both as the header's fixed height and, in relayout, to estimate how tall the rows' viewport
// is.
constexpr int kHeaderHeight = 48;
// Side of the square copy button that follows a copy cell's text.
constexpr int kCopyButton = 26;
// Side of the square hit box of an icon button cell.
constexpr int kIconButton = 34;

// Takes the font by value and returns the changed copy, so the caller's font is never altered.
QFont sizedFont(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QFont cellFont(const QFont &base, bool bold)
{
    return sizedFont(base, 14, bold ? QFont::DemiBold : QFont::Normal);
}

QFont chipFont(const QFont &base)
{
    return sizedFont(base, 12, QFont::DemiBold);
}

// Width is 8 pixels padding on each side plus the text, plus 13 for an icon and 4 for its gap; for
// example 40-pixel text with an icon gives 16 + 40 + 17 = 73. Height is the font height plus 6.
QSize chipSize(const Cell &cell, const QFont &base)
{
    const QFontMetrics fm(chipFont(base));
    int width = 16 + fm.horizontalAdvance(cell.text);
    if (!cell.icon.isNull())
        width += 13 + 4;
    return {width, fm.height() + 6};
}

// Width is 10 left padding, the text, a 6-pixel gap, the 14-pixel chevron and 10 right padding,
// plus 16 + 6 when there is an icon; 50-pixel text without icon gives 90. The height is always 32.
QSize buttonSize(const Cell &cell, const QFont &base)
{
    const QFontMetrics fm(sizedFont(base, 13, QFont::DemiBold));
    int width = 10 + fm.horizontalAdvance(cell.text) + 6 + 14 + 10;
    if (!cell.icon.isNull())
        width += 16 + 6;
    return {width, 32};
}

// Text on at most two lines; the second is cut with an ellipsis. Returns the height used.
int layoutTwoLines(const QString &text, const QFont &font, int width, QString *first, QString *second)
{
    const QFontMetrics fm(font);
    // Fast path: text that fits in one line is returned whole, with an empty second line and a
    // single line height.
    if (fm.horizontalAdvance(text) <= width) {
        *first = text;
        second->clear();
        return fm.height();
    }
    // QTextLayout finds where the first line of the given width breaks; only that one line is laid
    // out.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    layout.endLayout();
    // At least one character is cut so the split always moves forward even when the layout reports
    // an empty first line.
    const int cut = line.textLength() > 0 ? line.textLength() : 1;
    *first = text.left(cut).trimmed();
    *second = elide(fm, text.mid(cut).trimmed(), width);
    // If the trimmed first part is empty, the text is shown on one elided line and only one line
    // height is returned.
    if (first->isEmpty()) { // one long word: cut the first line too
        *first = elide(fm, text, width);
        second->clear();
        return fm.height();
    }
    return 2 * fm.lineSpacing();
}

// The chip sits at the left of the area, centred vertically, and is narrowed to the area's width
// when its natural size is wider; the label is elided to what is left.
void paintChip(QPainter &p, const QRect &area, const Cell &cell, const Look &look, const QFont &base)
{
    const QSize size = chipSize(cell, base);
    QRect box(area.left(), area.center().y() - size.height() / 2, qMin(size.width(), area.width()), size.height());
    const ToneColors colors = toneColors(look, cell.tone);
    const QColor fg = cell.solid ? QColor(Qt::white) : colors.foreground;
    p.setRenderHint(QPainter::Antialiasing);
    // Only non-solid success chips get an outline, the success colour at 35 percent opacity; every
    // other chip is drawn without a pen.
    if (cell.tone == Tone::success && !cell.solid) {
        QColor edge = look.success;
        edge.setAlphaF(0.35f);
        p.setPen(QPen(edge, 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(cell.solid ? look.accent : colors.background);
    // The half-pixel inset puts a 1-pixel pen on whole pixels inside the box.
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    int x = box.left() + 8;
    if (!cell.icon.isNull()) {
        const QRect iconRect(x, box.center().y() - 6, 13, 13);
        cell.icon.paint(&p, iconRect);
        x += 13 + 4;
    }
    p.setFont(chipFont(base));
    p.setPen(fg);
    // QRect::right is left + width - 1, hence the + 1 when turning the right edge minus 8 pixels
    // padding into a width.
    const QRect textRect(x, box.top(), box.right() - 8 - x + 1, box.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               elide(QFontMetrics(p.font()), cell.text, textRect.width()));
}

// Where the pressable part of a cell lies inside its content area (empty when there is none).
QRect hitArea(const Cell &cell, const QRect &area, const QFont &base)
{
    // Text and chip cells fall through to an empty rectangle, whose contains() is always false, so
    // callers treat them as not pressable.
    switch (cell.kind) {
    case Cell::Kind::button: {
        const QSize size = buttonSize(cell, base);
        return QRect(area.left(), area.center().y() - size.height() / 2, qMin(size.width(), area.width()),
                     size.height());
    }
    case Cell::Kind::iconButton:
        // With atRightEnd, qMax keeps the box from starting left of the area when the area is
        // narrower than 34 pixels.
        return QRect(cell.atRightEnd ? qMax(area.left(), area.right() + 1 - kIconButton) : area.left(),
                     area.center().y() - kIconButton / 2, kIconButton, kIconButton);
    case Cell::Kind::copy: {
        const QFontMetrics fm(cellFont(base, false));
        // The text is cut so the 4-pixel gap and the 26-pixel button still fit: with a 200-pixel
        // area and 300-pixel text, textWidth is 170 and the button spans from 174 to 199.
        const int textWidth = qMin(fm.horizontalAdvance(cell.text), qMax(0, area.width() - kCopyButton - 4));
        return QRect(area.left() + textWidth + 4, area.center().y() - kCopyButton / 2, kCopyButton, kCopyButton);
    }
    case Cell::Kind::text:
    case Cell::Kind::chip:
        break;
    }
    return {};
}

// save and restore keep this painter's font, pen and render hints from leaking into the caller's
// painter. hot shows the hover highlight of a button; titleFont, when given, replaces the text
// font for card titles.
void paintCell(QPainter &p, const QRect &area, const Cell &cell, const Look &look, const QFont &base,
               bool hot, const QFont *titleFont = nullptr)
{
    p.save();
    switch (cell.kind) {
    case Cell::Kind::text: {
        const QFont font = titleFont ? *titleFont : cellFont(base, cell.bold);
        const QFontMetrics fm(font);
        p.setPen(look.text);
        p.setFont(font);
        if (!cell.sub.isEmpty()) {
            const QFont subFont = sizedFont(base, 12);
            const QFontMetrics sfm(subFont);
            // Title, a 2-pixel gap and the sub line form one block centred in the area, nudged 1
            // pixel down.
            const int total = fm.height() + 2 + sfm.height();
            const int top = area.center().y() - total / 2 + 1;
            p.drawText(QRect(area.left(), top, area.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       elide(fm, cell.text, area.width()));
            p.setFont(subFont);
            p.setPen(look.muted);
            p.drawText(QRect(area.left(), top + fm.height() + 2, area.width(), sfm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, elide(sfm, cell.sub, area.width()));
            break;
        }
        QString first, second;
        const int height = layoutTwoLines(cell.text, font, area.width(), &first, &second);
        // A single line gets the same 1-pixel nudge down; two lines are centred as laid out.
        const int top = area.center().y() - height / 2 + (height == fm.height() ? 1 : 0);
        p.drawText(QRect(area.left(), top, area.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty())
            p.drawText(QRect(area.left(), top + fm.lineSpacing(), area.width(), fm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, second);
        break;
    }
    case Cell::Kind::chip:
        paintChip(p, area, cell, look, base);
        break;
    case Cell::Kind::button: {
        // The box is the same rectangle used for pressing, so what is drawn and what reacts to
        // clicks match.
        const QRect box = hitArea(cell, area, base);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(look.border, 1));
        p.setBrush(hot ? look.subtle : look.card);
        p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        int x = box.left() + 10;
        if (!cell.icon.isNull()) {
            cell.icon.paint(&p, QRect(x, box.center().y() - 8, 16, 16));
            x += 16 + 6;
        }
        p.setFont(sizedFont(base, 13, QFont::DemiBold));
        p.setPen(look.text);
        // The text stops before the 6-pixel gap, 14-pixel chevron and 10-pixel right padding, the
        // same numbers buttonSize adds.
        const QRect textRect(x, box.top(), box.left() + box.width() - 10 - 14 - 6 - x, box.height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   elide(QFontMetrics(p.font()), cell.text, textRect.width()));
        paintGlyph(p, QRectF(box.right() - 10 - 14, box.center().y() - 7, 14, 14), Glyph::chevronDown, look.muted);
        break;
    }
    case Cell::Kind::iconButton: {
        const QRect box = hitArea(cell, area, base);
        if (hot) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(look.subtle);
            p.drawRoundedRect(box, 8, 8);
        }
        // The 7-pixel inset leaves a 20-pixel icon inside the 34-pixel box.
        cell.icon.paint(&p, box.adjusted(7, 7, -7, -7));
        break;
    }
    case Cell::Kind::copy: {
        const QFont font = cellFont(base, cell.bold);
        const QRect button = hitArea(cell, area, base);
        p.setFont(font);
        p.setPen(look.text);
        // The text ends 4 pixels before the copy button, whose position hitArea already derived
        // from the clipped text width.
        const int textWidth = button.left() - 4 - area.left();
        p.drawText(QRect(area.left(), area.top(), textWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   elide(QFontMetrics(font), cell.text, textWidth));
        if (hot) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(look.subtle);
            p.drawRoundedRect(button, 6, 6);
        }
        paintGlyph(p, QRectF(button.center().x() - 7.5, button.center().y() - 7.5, 16, 16), Glyph::copy,
                   look.muted);
        break;
    }
    }
    p.restore();
}

// Room a cell needs outside a table (cards).
QSize naturalSize(const Cell &cell, const QFont &base, int maxTextWidth, const QFont *titleFont)
{
    switch (cell.kind) {
    case Cell::Kind::text: {
        const QFont font = titleFont ? *titleFont : cellFont(base, cell.bold);
        const QFontMetrics fm(font);
        if (!cell.sub.isEmpty()) {
            const QFontMetrics sfm(sizedFont(base, 12));
            const int width = qMax(fm.horizontalAdvance(cell.text), sfm.horizontalAdvance(cell.sub));
            return {qMin(width + 1, maxTextWidth), fm.height() + 2 + sfm.height()};
        }
        const int width = qMin(fm.horizontalAdvance(cell.text) + 1, maxTextWidth);
        QString first, second;
        // The two-line layout is run at the capped width, so long text reports the height of two
        // lines; qMax keeps the width above zero for empty text.
        return {qMax(width, 1), layoutTwoLines(cell.text, font, width, &first, &second)};
    }
    case Cell::Kind::chip:
        return chipSize(cell, base);
    case Cell::Kind::button:
        return buttonSize(cell, base);
    case Cell::Kind::iconButton:
        return {kIconButton, kIconButton};
    case Cell::Kind::copy: {
        const QFontMetrics fm(cellFont(base, cell.bold));
        // Text capped to maxTextWidth, then the 4-pixel gap and the copy button, at the button's
        // height.
        return {qMin(fm.horizontalAdvance(cell.text), maxTextWidth) + 4 + kCopyButton, kCopyButton};
    }
    }
    return {};
}

// The last column gets 24 pixels on its right, matching the first column's 24 on its left; the
// others get 8.
int rightPadding(int column, int count)
{
    return column == count - 1 ? 24 : 8;
}

// Content starts after the left padding; its width comes from the geometry rather than the
// section, so content can be narrower than its column.
QRect contentRect(const QRect &section, int column, const TableGeometry &geometry)
{
    const int width = geometry.content.value(column, section.width());
    return QRect(section.left() + tablelayout::leftPadding(column), section.top(), qMax(0, width), section.height());
}

// Paints every body cell; m_geometry refers to the TableGeometry owned by AppTable, which must
// outlive this delegate.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(const TableGeometry &geometry, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_geometry(geometry)
    {
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view's model is always a TableModel here, so the cast is not checked.
        const auto *model = static_cast<const TableModel *>(index.model());
        const QWidget *view = option.widget;
        const Look look = lookOf(view);
        const bool tappable = bool(model->state().onTap);
        const bool hoverRow = index.row() == m_geometry.hoverRow;
        // Rows are tinted on hover only when the state has an onTap; a 1-pixel border line is then
        // drawn along the bottom of each row.
        p->fillRect(option.rect, tappable && hoverRow ? look.subtle : look.card);
        p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), look.border);
        const Cell cell = model->cellAt(index.row(), index.column());
        const QRect area = contentRect(option.rect, index.column(), m_geometry);
        bool hot = false;
        // Only cells in the hovered row check whether the cursor is over their pressable part.
        if (hoverRow && view) {
            const QPoint cursor = view->mapFromGlobal(QCursor::pos());
            hot = hitArea(cell, area, option.font).contains(cursor);
        }
        paintCell(*p, area, cell, look, option.font, hot);
    }

    // Row heights and column widths come from the headers set by AppTable, so this fixed hint is
    // not used for layout.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {160, 56}; }

private:
    const TableGeometry &m_geometry;
};

class TableHeader : public QHeaderView {
public:
    TableHeader(const TableGeometry &geometry, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
        , m_geometry(geometry)
    {
        // Clicks on sections emit sectionClicked, which AppTable turns into onSort; widths are
        // fixed because relayout sets them.
        setSectionsClickable(true);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setStretchLastSection(false);
        setMinimumSectionSize(8);
        setFixedHeight(kHeaderHeight);
        setMouseTracking(true);
    }

    // A column is sortable only when the state has onSort and the column has a non-empty sortKey.
    bool sortable(int section) const
    {
        const auto *m = static_cast<const TableModel *>(model());
        return m && m->state().onSort && section < m->state().columns.size() &&
               !m->state().columns.at(section).sortKey.isEmpty();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The whole viewport is filled first so the space beyond the last section matches the card
        // colour; the borders are drawn after the sections so they stay on top.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), lookOf(this).card);
        p.end();
        QHeaderView::paintEvent(event);
        QPainter lines(viewport());
        const Look look = lookOf(this);
        lines.fillRect(QRect(0, 0, viewport()->width(), 1), look.border);
        lines.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1), look.border);
    }

    void paintSection(QPainter *p, const QRect &rect, int section) const override
    {
        const auto *m = static_cast<const TableModel *>(model());
        if (!m || section >= m->state().columns.size())
            return;
        const Look look = lookOf(this);
        const TableColumn &column = m->state().columns.at(section);
        p->save();
        p->fillRect(rect, look.card);
        const QRect area = contentRect(rect, section, m_geometry);
        const QFont font = sizedFont(this->font(), 14, QFont::DemiBold);
        const QFontMetrics fm(font);
        p->setFont(font);
        p->setPen(look.text);
        if (sortable(section)) {
            // The label leaves room for a 6-pixel gap and the 15-pixel sort glyph right after it.
            const int textWidth = qMin(fm.horizontalAdvance(column.label), qMax(0, area.width() - 6 - 15));
            p->drawText(QRect(area.left(), area.top(), textWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        elide(fm, column.label, textWidth));
            const bool current = column.sortKey == m->state().sortKey;
            // Columns other than the current sort key show a neutral up-down arrow in the muted
            // colour; the current one shows up for ascending or down for descending in the accent
            // colour.
            const Glyph glyph = !current ? Glyph::arrowUpDown : m->state().sortAsc ? Glyph::arrowUp : Glyph::arrowDown;
            paintGlyph(*p, QRectF(area.left() + textWidth + 6, area.center().y() - 7.5, 15, 15), glyph,
                       current ? look.accent : look.muted);
        } else {
            p->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, elide(fm, column.label, area.width()));
        }
        p->restore();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int section = logicalIndexAt(event->position().toPoint());
        // A pointing hand appears only over sortable sections.
        viewport()->setCursor(section >= 0 && sortable(section) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QHeaderView::mouseMoveEvent(event);
    }

private:
    const TableGeometry &m_geometry;
};

// A QTableView that acts on presses itself: a cell's button, else the row's tap.
class GridView : public QTableView {
public:
    // Both the header and delegate receive the same geometry, which this view also writes through
    // setHover.
    GridView(TableGeometry &geometry, QWidget *parent)
        : QTableView(parent)
        , m_geometry(geometry)
    {
        setHorizontalHeader(new TableHeader(geometry, this));
        setItemDelegate(new CellDelegate(geometry, this));
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setShowGrid(false);
        setWordWrap(false);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setMouseTracking(true);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setMinimumSectionSize(8);
        setCornerButtonEnabled(false);
        viewport()->setAutoFillBackground(true);
    }

    const TableModel *tableModel() const { return static_cast<const TableModel *>(model()); }

    // Called with the new row, or -1, each time the hovered row changes.
    std::function<void(int)> hoverChanged;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base handler is not called, so QTableView does no press handling of its own; only a
        // left press records its row, any other button records -1.
        m_pressedRow = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        const int pressed = m_pressedRow;
        m_pressedRow = -1;
        // A release on a different row from the press, such as after dragging, does nothing;
        // m_pressedRow is cleared first so each press gives at most one action.
        if (event->button() != Qt::LeftButton || !index.isValid() || index.row() != pressed)
            return;
        const Cell cell = tableModel()->cellAt(index.row(), index.column());
        const QRect area = contentRect(visualRect(index), index.column(), m_geometry);
        const QRect hit = hitArea(cell, area, font());
        // A cell's own button takes the press before the row's onTap.
        if (cell.onClick && hit.contains(pos)) {
            cell.onClick(viewport(), hit);
            return;
        }
        const auto onTap = tableModel()->state().onTap; // the page may replace the state while it runs
        if (onTap)
            onTap(index.row());
    }

    // The double click is swallowed; its trailing release finds m_pressedRow already back at -1
    // from the first release, so a double click acts only once.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = indexAt(pos);
        bool pointer = false;
        if (index.isValid()) {
            const Cell cell = tableModel()->cellAt(index.row(), index.column());
            const QRect area = contentRect(visualRect(index), index.column(), m_geometry);
            // The hand cursor covers the whole row when rows are tappable, otherwise only a cell's
            // pressable part.
            pointer = bool(tableModel()->state().onTap) || (cell.onClick && hitArea(cell, area, font()).contains(pos));
        }
        viewport()->setCursor(pointer ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setHover(index.isValid() ? index.row() : -1);
        viewport()->update(); // button highlights follow the cursor
    }

    void leaveEvent(QEvent *event) override
    {
        setHover(-1);
        QTableView::leaveEvent(event);
    }

private:
    // Listeners are told only when the row actually changes.
    void setHover(int row)
    {
        if (row == m_geometry.hoverRow)
            return;
        m_geometry.hoverRow = row;
        if (hoverChanged)
            hoverChanged(row);
    }

    TableGeometry &m_geometry;
    int m_pressedRow = -1;
};

} // namespace

// ---- Column arithmetic --------------------------------------------------------------------------

namespace tablelayout {

// Free columns count as kFreeWidth. 48 is the first column's 24-pixel left padding plus the last
// column's 24-pixel right padding, 16 is the 8 + 8 between each pair of columns, and the final 24
// is the room relayout keeps off the last free column; columns of 100 and 200 give 300 + 48 + 16 +
// 24 = 388.
int effectiveMinWidth(const QList<std::optional<int>> &widths, int minWidth)
{
    int sum = 0;
    for (const auto &w : widths)
        sum += w.value_or(kFreeWidth);
    const int columns = int(widths.size());
    const int natural = sum + 48 + 16 * qMax(0, columns - 1) + 24;
    return qMax(minWidth, natural);
}

int leftPadding(int column)
{
    return column == 0 ? 24 : 8;
}

QList<int> sectionWidths(const QList<std::optional<int>> &widths, int minWidth, int available)
{
    // An empty column list yields an empty list, which also keeps the later access to the last
    // section in range.
    const int count = int(widths.size());
    QList<int> sections;
    if (count == 0)
        return sections;
    const int total = qMax(available, effectiveMinWidth(widths, minWidth));
    int fixed = 0;
    int free = 0;
    for (const auto &w : widths) {
        fixed += w.value_or(0);
        free += w ? 0 : 1;
    }
    const int padding = 48 + 16 * (count - 1);
    // Example with widths {100, free, free} and 600 available, when 600 is at least the minimum:
    // padding is 80, remaining is 600 - 80 - 24 - 100 = 396, and each free column gets a share of
    // 198.
    const int remaining = qMax(0, total - padding - 24 - fixed);
    const int share = free > 0 ? remaining / free : 0;
    int lastFree = -1;
    for (int c = 0; c < count; ++c) {
        // Each section is its content width plus its paddings; in the example this gives 132, 214
        // and 230.
        sections.append(widths[c].value_or(share) + leftPadding(c) + rightPadding(c, count));
        if (!widths[c])
            lastFree = c;
    }
    // The rounding remainder of the division goes to the last free column, so with 397 remaining
    // and two free columns it gets 199.
    if (lastFree >= 0)
        sections[lastFree] += remaining - share * free;
    int sum = 0;
    for (int s : sections)
        sum += s;
    // In the example the sections add up to 576, so the last one grows by 24 to 254 and the total
    // is exactly 600.
    sections[count - 1] += total - sum; // the spare room (and, without free columns, the rest)
    return sections;
}

} // namespace tablelayout

// ---- Model --------------------------------------------------------------------------------------

TableModel::TableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_state(std::make_shared<TableState>())
{
}

// A model reset makes the views ask again for row and column counts and every cell.
void TableModel::setState(std::shared_ptr<const TableState> state)
{
    beginResetModel();
    m_state = std::move(state);
    endResetModel();
}

Cell TableModel::cellAt(int row, int column) const
{
    // Out-of-range positions give a default Cell instead of calling a column's cell function.
    if (row < 0 || row >= m_state->rowCount || column < 0 || column >= m_state->columns.size())
        return {};
    return m_state->columns.at(column).cell(row);
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_state->rowCount;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_state->columns.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The delegate paints cells itself; this text, with sub on a second line, serves display and
    // accessibility queries.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const Cell cell = cellAt(index.row(), index.column());
        return cell.sub.isEmpty() ? cell.text : cell.text + QLatin1Char('\n') + cell.sub;
    }
    if (role == Qt::ToolTipRole) {
        const Cell cell = cellAt(index.row(), index.column());
        // Only cells with a tooltip answer; all others fall through to an empty variant.
        if (!cell.tooltip.isEmpty())
            return cell.tooltip;
    }
    return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_state->columns.size())
        return m_state->columns.at(section).label;
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    // Cells are enabled but never selectable or editable.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// ---- AppTable -----------------------------------------------------------------------------------

AppTable::AppTable(QWidget *parent)
    : QWidget(parent)
    , m_model(new TableModel(this))
    , m_stack(new QStackedLayout(this))
    , m_geometry(std::make_unique<TableGeometry>())
{
    // Both grid views keep a reference to this geometry; AppTable owns it through m_geometry for
    // as long as the views exist.
    TableGeometry *geometry = m_geometry.get();
    setObjectName(QStringLiteral("appTable"));

    auto *main = new GridView(*geometry, this);
    main->setObjectName(QStringLiteral("tableView"));
    main->setModel(m_model);
    m_view = main;

    // The frozen view is a child of the main view and lies over its leftmost columns, sharing the
    // model and geometry so rows match.
    auto *frozen = new GridView(*geometry, main);
    frozen->setObjectName(QStringLiteral("frozenView"));
    frozen->setModel(m_model);
    frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->hide();
    m_frozen = frozen;
    // Stacking the main viewport under the frozen view keeps the frozen columns painted on top.
    main->viewport()->stackUnder(frozen);
    // The two vertical scroll bars follow each other; setting a slider to its current value emits
    // nothing, so the pair does not loop.
    connect(main->verticalScrollBar(), &QScrollBar::valueChanged, frozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(frozen->verticalScrollBar(), &QScrollBar::valueChanged, main->verticalScrollBar(), &QScrollBar::setValue);
    // Both views share one hover row, so both repaint whenever it changes.
    auto repaintBoth = [main, frozen](int) {
        main->viewport()->update();
        frozen->viewport()->update();
    };
    main->hoverChanged = repaintBoth;
    frozen->hoverChanged = repaintBoth;
    // Lets eventFilter resize the frozen overlay when the main view is resized.
    main->installEventFilter(this);
    // The frozen columns cover the viewport's height, which a sideways scroll bar changes.
    connect(main->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (!m_frozen->isHidden())
            placeFrozen();
    });
    // Reacts to header clicks in both the main and the frozen view, since a frozen column's header
    // lies over the main one.
    for (QTableView *view : {m_view, m_frozen})
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            // Copies: the page usually rebuilds the table (and drops this state) from inside onSort.
            const std::shared_ptr<const TableState> state = m_model->statePtr();
            if (state->onSort && section < state->columns.size() && !state->columns.at(section).sortKey.isEmpty())
                state->onSort(state->columns.at(section).sortKey);
        });

    // Holds the card list shown on narrow windows; buildCards replaces its widget.
    m_cards = new QScrollArea(this);
    m_cards->setObjectName(QStringLiteral("cardArea"));
    m_cards->setWidgetResizable(true);
    m_cards->setFrameShape(QFrame::NoFrame);
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(24, 32, 24, 32);

    // The stack shows exactly one of the grid, the cards and the empty message.
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_cards);
    m_stack->addWidget(m_empty);

    m_narrow = new NarrowWatch(this);
    // When NarrowWatch reports a change, render runs again and may switch between the grid and the
    // cards.
    connect(m_narrow, &NarrowWatch::changed, this, [this] { render(); });
    // The initial state has no rows, so the empty message is shown until setState is called.
    render();
}

AppTable::~AppTable() = default;

void AppTable::setState(std::shared_ptr<const TableState> state)
{
    m_model->setState(std::move(state));
    // Cards are built lazily: they are rebuilt only when render next shows them.
    m_cardsStale = true;
    render();
}

int AppTable::effectiveMinWidth() const
{
    QList<std::optional<int>> widths;
    for (const TableColumn &c : m_model->state().columns)
        widths.append(c.width);
    // The same minimum used by sectionWidths, built from this state's column widths.
    return tablelayout::effectiveMinWidth(widths, m_model->state().minWidth);
}

void AppTable::render()
{
    const TableState &state = m_model->state();
    // The empty text and its colour are set on every render, which keeps them current after
    // language or palette changes.
    m_empty->setText(t(state.emptyText));
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(lookOf(this).muted.name()));
    // No rows beats narrow, which beats the grid; the frozen overlay is hidden whenever the grid
    // is not shown.
    if (state.rowCount == 0) {
        m_frozen->hide();
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (m_narrow->narrow()) {
        m_frozen->hide();
        if (m_cardsStale)
            buildCards();
        m_stack->setCurrentWidget(m_cards);
        return;
    }
    // Both views get the same row height; the frozen view hides every column from fixedLeft on,
    // while the main view keeps all of them under the overlay.
    for (QTableView *view : {m_view, m_frozen}) {
        view->verticalHeader()->setDefaultSectionSize(state.rowHeight);
        for (int c = 0; c < state.columns.size(); ++c)
            view->setColumnHidden(c, view == m_frozen && c >= state.fixedLeft);
    }
    m_stack->setCurrentWidget(m_view);
    // relayout must run before placeFrozen, which sums the column widths relayout has just set.
    relayout();
    const bool frozen = state.fixedLeft > 0 && state.rowCount > 0;
    m_frozen->setVisible(frozen);
    if (frozen)
        placeFrozen();
}

// Computes the column widths for the current view width and stores each column's content width in
// the shared geometry.
void AppTable::relayout()
{
    const TableState &state = m_model->state();
    QList<std::optional<int>> widths;
    for (const TableColumn &c : state.columns)
        widths.append(c.width);
    const int viewHeight = m_view->height() - kHeaderHeight;
    // Guesses whether a vertical scroll bar will appear so its width can be taken off first;
    // qint64 keeps the product from overflowing. For example 30 rows of 56 pixels need 1680, more
    // than a 600-pixel view minus the 48-pixel header.
    const bool verticalBar = qint64(state.rowCount) * state.rowHeight > viewHeight;
    const int bar = verticalBar ? m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view) : 0;
    const QList<int> sections = tablelayout::sectionWidths(widths, state.minWidth, m_view->width() - bar);
    TableGeometry &geometry = *m_geometry;
    geometry.content.clear();
    for (int c = 0; c < sections.size(); ++c) {
        // Fixed columns keep their own width; a free column takes its section minus its paddings,
        // and the last column also loses the 24 pixels of spare room, so the 254-pixel last
        // section of the sectionWidths example gets 198.
        const int content = widths[c] ? *widths[c]
                                       : sections[c] - tablelayout::leftPadding(c) - rightPadding(c, int(sections.size())) -
                                             (c == sections.size() - 1 ? 24 : 0);
        // The content never runs past the section minus the left padding.
        geometry.content.append(qMin(content, sections[c] - tablelayout::leftPadding(c)));
        // Both headers get the same widths so the frozen columns line up with the columns beneath
        // them.
        m_view->horizontalHeader()->resizeSection(c, sections[c]);
        m_frozen->horizontalHeader()->resizeSection(c, sections[c]);
    }
}

void AppTable::placeFrozen()
{
    // fixedLeft is clamped to the column count before the widths of the leftmost columns are
    // summed.
    const int fixed = qMin<int>(m_model->state().fixedLeft, m_model->columnCount());
    int width = 0;
    for (int c = 0; c < fixed; ++c)
        width += m_view->columnWidth(c);
    // The overlay starts inside the frame and is as tall as the header plus the viewport, so the
    // frozen header also covers the main header.
    m_frozen->setGeometry(m_view->frameWidth(), m_view->frameWidth(), width,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
}

void AppTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the grid depends on the exact width; the cards and the empty message follow through
    // their own layouts.
    if (m_stack->currentWidget() == m_view)
        render();
}

bool AppTable::eventFilter(QObject *watched, QEvent *event)
{
    // isHidden, not isVisible: the window may not be shown yet, and the sizes still have to follow.
    if (watched == m_view && event->type() == QEvent::Resize && !m_frozen->isHidden()) {
        // Column widths depend on the new view size, and the overlay's width depends on those
        // widths, hence this order.
        relayout();
        placeFrozen();
    }
    return QWidget::eventFilter(watched, event);
}

void AppTable::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Cards copy translated labels and colours when they are built, so language, palette and style
    // changes all mark them stale before rendering again.
    if (event->type() == QEvent::LanguageChange) {
        m_cardsStale = true;
        render();
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_cardsStale = true;
        render();
    }
}

namespace {

// One row on a narrow window: its first column as the title, the other card columns flowing below.
class Card : public QFrame {
public:
    // The tap is bound to this row with a copy of onTap, so the card keeps working after the
    // table's state is replaced.
    Card(const TableState &state, int row, QWidget *parent)
        : QFrame(parent)
        , m_onTap(state.onTap ? [tap = state.onTap, row] { tap(row); } : std::function<void()>())
    {
        setObjectName(QStringLiteral("card"));
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        const Look look = lookOf(parent);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(8);
        const QFont titleFont = sizedFont(font(), 15, QFont::DemiBold);
        // The first column becomes the title; the large maxTextWidth leaves its width effectively
        // uncapped, and column 0 must exist, which buildCards checks.
        auto *title = new CellView(state.columns.at(0).cell(row), this, 10000);
        title->setFont(titleFont);
        // CellView passes its own font as the title font when this property is set.
        title->setProperty("title", true);
        title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(title);
        auto *fields = new QWidget(this);
        auto *flow = new FlowLayout(fields, 18, 8);
        for (int c = 1; c < state.columns.size(); ++c) {
            const TableColumn &column = state.columns.at(c);
            // Columns with inCards unset are left out of the card.
            if (!column.inCards)
                continue;
            auto *field = new QWidget(fields);
            auto *fieldLayout = new QVBoxLayout(field);
            fieldLayout->setContentsMargins(0, 0, 0, 0);
            fieldLayout->setSpacing(2);
            auto *label = new QLabel(column.label, field);
            label->setFont(sizedFont(font(), 11));
            label->setStyleSheet(QStringLiteral("color: %1;").arg(look.muted.name()));
            fieldLayout->addWidget(label);
            fieldLayout->addWidget(new CellView(column.cell(row), field));
            flow->addWidget(field);
        }
        // The fields widget is removed when no column qualifies, so the card holds only its title.
        if (flow->count() > 0)
            layout->addWidget(fields);
        else
            delete fields;
    }

protected:
    // Draws only the rounded background and border; the children paint the content.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Look look = lookOf(this);
        p.setPen(QPen(look.border, 1));
        p.setBrush(look.card);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // CellView ignores releases outside its button, so such releases reach this card and
        // trigger the row's tap.
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

void AppTable::buildCards()
{
    // Cleared first, so the cards count as fresh as soon as they are built.
    m_cardsStale = false;
    const TableState &state = m_model->state();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("cardList"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(12, 4, 12, 24);
    layout->setSpacing(10);
    // With no columns no cards are built, since Card reads column 0.
    if (!state.columns.isEmpty())
        for (int r = 0; r < state.rowCount; ++r)
            layout->addWidget(new Card(state, r, list));
    layout->addStretch();
    // Later: a card's own tap may be what rebuilt the table.
    if (QWidget *old = m_cards->takeWidget()) {
        // Hiding and unparenting take the old list off screen at once, while deleteLater defers
        // the deletion until control returns to the event loop.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_cards->setWidget(list);
}

// ---- CellView -----------------------------------------------------------------------------------

CellView::CellView(Cell cell, QWidget *parent, int maxTextWidth)
    : QWidget(parent)
    , m_cell(std::move(cell))
    , m_maxTextWidth(maxTextWidth)
{
    setObjectName(QStringLiteral("cell"));
    // Mouse tracking is on only for clickable cells, so move events and the hover highlight happen
    // only where there is something to press.
    setMouseTracking(bool(m_cell.onClick));
    if (!m_cell.tooltip.isEmpty())
        setToolTip(m_cell.tooltip);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize CellView::sizeHint() const
{
    const bool title = property("title").toBool();
    const QFont f = font();
    // A title cell measures with its own font; all others use the default cell fonts derived from
    // it.
    return naturalSize(m_cell, QWidget::font(), m_maxTextWidth, title ? &f : nullptr);
}

void CellView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool title = property("title").toBool();
    const QFont f = font();
    // hot comes from the cursor's current position, so each repaint shows the highlight under the
    // mouse.
    const bool hot = m_cell.onClick && hitArea(m_cell, rect(), f).contains(mapFromGlobal(QCursor::pos()));
    paintCell(p, rect(), m_cell, lookOf(this), f, hot, title ? &f : nullptr);
}

void CellView::mouseMoveEvent(QMouseEvent *event)
{
    // Each move updates the cursor and repaints, so the button highlight follows the mouse.
    const bool over = hitArea(m_cell, rect(), font()).contains(event->position().toPoint());
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
    QWidget::mouseMoveEvent(event);
}

void CellView::mouseReleaseEvent(QMouseEvent *event)
{
    const QRect hit = hitArea(m_cell, rect(), font());
    // Only a left release inside the pressable part runs onClick, which gets this widget and the
    // hit box.
    if (m_cell.onClick && event->button() == Qt::LeftButton && hit.contains(event->position().toPoint())) {
        m_cell.onClick(this, hit);
        event->accept();
        return;
    }
    event->ignore(); // the card underneath takes the tap
}

// ---- FlowLayout ---------------------------------------------------------------------------------

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Relies on takeAt returning null past the end to stop, deleting every item the layout still
    // owns.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Out-of-range indexes give null rather than failing.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize FlowLayout::sizeHint() const
{
    // The preferred size puts every visible item on one line with spacing between them; the height
    // is the tallest item's.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ ? m_hSpacing : 0);
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    // The minimum is the widest and tallest single item, since each item can end up on a line of
    // its own.
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, false);
}

int FlowLayout::arrange(const QRect &rect, bool measureOnly) const
{
    // Items are placed left to right and wrapped onto a new line when they would pass the right
    // edge; measureOnly walks the same path without moving anything.
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A line's first item is never wrapped, so an item wider than the area still gets placed
        // and is narrowed to the area's width. With a 300-pixel area, 120-pixel items and 12-pixel
        // spacing, the third item would start at 264 and end past 300, so it wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), QSize(qMin(hint.width(), area.width()), hint.height())));
        x += hint.width() + m_hSpacing;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // The height used, counted from the rectangle's top and including the bottom margin.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

// ---- Pager --------------------------------------------------------------------------------------

QList<int> pagerItems(int page, int pages)
{
    // Returns the page numbers to show, with 0 standing for a gap; page 7 of 10 gives 1, 2, 3, 0,
    // 6, 7, 8, 0, 10.
    QList<int> items;
    bool gap = false;
    for (int i = 1; i <= pages; ++i) {
        // The first three pages, the last page and the current page with one neighbour on each
        // side are always shown; each run of skipped pages becomes one gap.
        if (i <= 3 || i == pages || qAbs(i - page) <= 1) {
            items.append(i);
            gap = false;
        } else if (!gap) {
            items.append(0);
            gap = true;
        }
    }
    return items;
}

Pager::Pager(QWidget *parent)
    : QWidget(parent)
    , m_narrow(new NarrowWatch(this))
{
    setObjectName(QStringLiteral("pager"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // When NarrowWatch reports a change, the pager switches between its compact and full forms.
    connect(m_narrow, &NarrowWatch::changed, this, [this] { render(); });
    render();
}

Pager::Pager(int page, int pages, std::function<void(int)> onPage, QWidget *parent)
    : Pager(parent)
{
    // Delegates to the plain constructor, then sets the pages and rebuilds.
    setPages(page, pages, std::move(onPage));
}

void Pager::setPages(int page, int pages, std::function<void(int)> onPage)
{
    // The callback is stored and then read only when a button is clicked.
    m_page = page;
    m_pages = pages;
    m_onPage = std::move(onPage);
    render();
}

void Pager::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Both button colours and the translated labels are fixed at build time, so these changes
    // rebuild them.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        render();
}

void Pager::render()
{
    // Deleted later: a page button's own click is what usually leads here.
    if (m_content) {
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->setParent(nullptr); // gone from findChild at once
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    // With one page or none, an empty 8-pixel spacer stands in for the pager.
    if (m_pages <= 1) {
        m_content->setFixedHeight(8);
        return;
    }
    const Look look = lookOf(this);
    // The returned slot reads m_onPage at click time, not at build time.
    auto go = [this](int target) {
        return [this, target] {
            if (m_onPage)
                m_onPage(target);
        };
    };
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(4);
    // A disabled chevron is drawn in the muted colour, and its click does nothing since the button
    // is disabled.
    auto chevron = [&](Glyph glyph, const QString &name, bool enabled, int target) {
        auto *button = new QToolButton(m_content);
        button->setObjectName(name);
        button->setIcon(glyphIcon(glyph, enabled ? look.text : look.muted, 18));
        button->setIconSize(QSize(18, 18));
        button->setAutoRaise(true);
        button->setFixedSize(36, 36);
        button->setEnabled(enabled);
        connect(button, &QToolButton::clicked, this, go(target));
        return button;
    };
    // Narrow form: previous, the text current / total, next, centred by stretches on both sides.
    if (m_narrow->narrow()) {
        row->addStretch();
        row->addWidget(chevron(Glyph::chevronLeft, QStringLiteral("pagePrev"), m_page > 1, m_page - 1));
        auto *label = new QLabel(QString::number(m_page) + QStringLiteral(" / ") + QString::number(m_pages), m_content);
        label->setObjectName(QStringLiteral("pageLabel"));
        QFont f = label->font();
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
        row->addSpacing(8);
        row->addWidget(label);
        row->addSpacing(8);
        row->addWidget(chevron(Glyph::chevronRight, QStringLiteral("pageNext"), m_page < m_pages, m_page + 1));
        row->addStretch();
        return;
    }
    auto textButton = [&](const QString &text, Glyph glyph, const QString &name, bool enabled, int target) {
        auto *button = new QToolButton(m_content);
        button->setObjectName(name);
        button->setText(text);
        button->setIcon(glyphIcon(glyph, enabled ? look.accent : look.muted, 16));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setMinimumHeight(36);
        button->setEnabled(enabled);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; padding: 0 10px; }")
                                  .arg((enabled ? look.accent : look.muted).name()));
        connect(button, &QToolButton::clicked, this, go(target));
        return button;
    };
    // Previous is disabled on the first page; next is disabled on the last.
    row->addWidget(textButton(t(QStringLiteral("Önceki")), Glyph::chevronLeft, QStringLiteral("pagePrev"),
                              m_page > 1, m_page - 1));
    row->addStretch();
    for (int item : pagerItems(m_page, m_pages)) {
        // A gap item becomes a fixed-width dots label with no click.
        if (item == 0) {
            auto *gap = new QLabel(QStringLiteral("•••"), m_content);
            gap->setObjectName(QStringLiteral("pageGap"));
            gap->setAlignment(Qt::AlignCenter);
            gap->setFixedWidth(36);
            gap->setStyleSheet(QStringLiteral("color: %1;").arg(look.muted.name()));
            row->addWidget(gap);
            continue;
        }
        auto *button = new QPushButton(QString::number(item), m_content);
        button->setObjectName(QStringLiteral("page_%1").arg(item));
        button->setFixedSize(36, 36);
        const bool current = item == m_page;
        button->setProperty("current", current);
        if (current) {
            // The current page ignores the mouse and takes no focus, so it cannot be pressed.
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setFocusPolicy(Qt::NoFocus);
            button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 10px; "
                                                 "background: %2; color: %3; font-weight: 600; padding: 0; }")
                                      .arg(look.border.name(), look.card.name(), look.text.name()));
        } else {
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; background: "
                                                 "transparent; color: %1; padding: 0; }"
                                                 "QPushButton:hover { background: %2; }")
                                      .arg(look.text.name(), look.subtle.name()));
            connect(button, &QPushButton::clicked, this, go(item));
        }
        row->addWidget(button);
    }
    row->addStretch();
    auto *next = textButton(t(QStringLiteral("Sonraki")), Glyph::chevronRight, QStringLiteral("pageNext"),
                            m_page < m_pages, m_page + 1);
    next->setLayoutDirection(Qt::RightToLeft); // chevron after the label
    row->addWidget(next);
}

// ---- FilterBar ----------------------------------------------------------------------------------

FilterBar::FilterBar(QWidget *search, QList<QWidget *> filters, QWidget *parent)
    : QWidget(parent)
    , m_search(search)
    , m_narrow(new NarrowWatch(this))
{
    setObjectName(QStringLiteral("filterBar"));
    for (QWidget *f : filters)
        m_filters.append(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_narrow, &NarrowWatch::changed, this, [this] { render(); });
    render();
}

void FilterBar::render()
{
    // Keep the page's own views while the arrangement around them is rebuilt.
    if (m_search)
        m_search->setParent(this);
    // Every surviving view is moved onto the bar itself before the old content is deleted, so
    // deleting it does not take the page's widgets with it.
    for (const auto &f : m_filters)
        if (f)
            f->setParent(this);
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);

    // Narrow form: the search field spans the full width, with the filters in a single
    // sideways-scrolling strip below it.
    if (m_narrow->narrow()) {
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(12, 16, 12, 12);
        column->setSpacing(0);
        if (m_search) {
            m_search->setMaximumWidth(QWIDGETSIZE_MAX);
            column->addWidget(m_search);
        }
        if (!m_filters.isEmpty()) {
            column->addSpacing(8);
            auto *scroll = new QScrollArea(m_content);
            scroll->setObjectName(QStringLiteral("filterScroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            scroll->setWidgetResizable(true);
            auto *strip = new QWidget(scroll);
            auto *row = new QHBoxLayout(strip);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            int height = 0;
            for (const auto &f : m_filters) {
                if (!f)
                    continue;
                f->setParent(strip);
                row->addWidget(f);
                row->addSpacing(8);
                height = qMax(height, f->sizeHint().height());
            }
            row->addStretch();
            scroll->setWidget(strip);
            // The strip's height is the tallest filter plus half the scroll bar's height and 2
            // pixels.
            scroll->setFixedHeight(height + scroll->horizontalScrollBar()->sizeHint().height() / 2 + 2);
            column->addWidget(scroll);
        }
        // Reparenting hides a widget, so each one is shown again afterwards.
        for (const auto &f : m_filters)
            if (f)
                f->show();
        if (m_search)
            m_search->show();
        return;
    }

    // Wide form: the search field, at most 450 pixels wide, on the left, and the filters in a flow
    // layout on the right.
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(24, 16, 24, 12);
    row->setSpacing(12);
    if (m_search) {
        m_search->setMaximumWidth(450);
        m_search->setParent(m_content);
        row->addWidget(m_search, 1);
        m_search->show();
    } else {
        row->addSpacing(0);
    }
    row->addStretch(0);
    if (!m_filters.isEmpty()) {
        auto *wrap = new QWidget(m_content);
        wrap->setObjectName(QStringLiteral("filterWrap"));
        auto *flow = new FlowLayout(wrap, 12, 8);
        for (const auto &f : m_filters) {
            if (!f)
                continue;
            f->setParent(wrap);
            flow->addWidget(f);
            f->show();
        }
        // The wrap can be no wider than all filters on one line, and wraps them onto more lines
        // when it gets less width.
        wrap->setMaximumWidth(flow->sizeHint().width());
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The policy asks the layout for its height at a given width, which changes as the filters
        // wrap.
        policy.setHeightForWidth(true);
        wrap->setSizePolicy(policy);
        row->addWidget(wrap, 0, Qt::AlignRight | Qt::AlignTop);
    }
}

// ---- FilterSelect -------------------------------------------------------------------------------

namespace {

// One menu line: the label filling the width, a check mark at the right when selected.
class CheckLine : public QWidget {
public:
    // One 40-pixel line of the filter menu; WA_Hover makes it repaint on enter and leave, so the
    // underMouse highlight follows the mouse.
    CheckLine(const QString &label, bool selected, std::function<void()> onChoose, QWidget *parent)
        : QWidget(parent)
        , m_label(label)
        , m_selected(selected)
        , m_onChoose(std::move(onChoose))
    {
        setObjectName(QStringLiteral("filterOption"));
        setAccessibleName(label);
        setProperty("selected", selected);
        setFixedHeight(40);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const Look look = lookOf(this);
        if (underMouse())
            p.fillRect(rect(), look.subtle);
        p.setFont(sizedFont(font(), 14, m_selected ? QFont::DemiBold : QFont::Normal));
        p.setPen(look.text);
        // The label leaves 12 pixels on the left, then 8, 16 for the check mark and 12 on the
        // right.
        const QRect text(12, 0, width() - 12 - 16 - 12 - 8, height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   elide(QFontMetrics(p.font()), m_label, text.width()));
        if (m_selected)
            paintGlyph(p, QRectF(width() - 12 - 16, height() / 2.0 - 8, 16, 16), Glyph::check, look.accent);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release counts only when it is a left release still inside the line.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onChoose();
    }

private:
    QString m_label;
    bool m_selected;
    std::function<void()> m_onChoose;
};

} // namespace

// Fixed at the given width and 40 pixels high; an invalid value means the all choice is in effect.
FilterSelect::FilterSelect(QVariant value, QString allLabel, QList<FilterOption> options,
                           std::function<void(const QVariant &)> onChanged, int width, bool allowAll, QWidget *parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_allLabel(std::move(allLabel))
    , m_options(std::move(options))
    , m_onChanged(std::move(onChanged))
    , m_width(width)
    , m_allowAll(allowAll)
{
    setObjectName(QStringLiteral("filterSelect"));
    setFixedSize(m_width, 40);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void FilterSelect::setValue(const QVariant &value)
{
    m_value = value;
    update();
}

void FilterSelect::setOptions(QList<FilterOption> options)
{
    m_options = std::move(options);
    update();
}

QString FilterSelect::shownText() const
{
    // A value that matches no option, or an invalid value, shows the translated all label.
    if (m_value.isValid())
        for (const FilterOption &option : m_options)
            if (option.value == m_value)
                return option.label;
    return t(m_allLabel);
}

QSize FilterSelect::sizeHint() const
{
    return {m_width, 40};
}

void FilterSelect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look look = lookOf(this);
    // The border turns to the accent colour while the widget has focus.
    p.setPen(QPen(hasFocus() ? look.accent : look.border, 1));
    p.setBrush(underMouse() ? look.subtle : look.card);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setFont(sizedFont(font(), 14));
    p.setPen(look.text);
    const QRect text(12, 0, width() - 12 - 12 - 16 - 6, height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               elide(QFontMetrics(p.font()), shownText(), text.width()));
    paintGlyph(p, QRectF(width() - 12 - 16, height() / 2.0 - 8, 16, 16), Glyph::chevronUpDown, look.muted);
}

void FilterSelect::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openMenu();
}

void FilterSelect::keyPressEvent(QKeyEvent *event)
{
    // Space, Return, Enter and Down open the menu; every other key goes to the base handler.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Down)
        openMenu();
    else
        QWidget::keyPressEvent(event);
}

void FilterSelect::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        update();
}

QWidget *FilterSelect::openMenu()
{
    // A menu that is still open is closed before a new one is built.
    if (m_menu)
        m_menu->close();
    auto *menu = new QFrame(this, Qt::Popup);
    menu->setObjectName(QStringLiteral("filterMenu"));
    // The popup deletes itself once closed, whether by a choice or by a click outside it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Look look = lookOf(this);
    menu->setStyleSheet(QStringLiteral("QFrame#filterMenu { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(look.card.name(), look.border.name()));
    auto *outer = new QVBoxLayout(menu);
    outer->setContentsMargins(1, 6, 1, 6);
    auto *scroll = new QScrollArea(menu);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // The QPointer lets a choice made after this widget is gone close the menu without calling
    // choose.
    QPointer<FilterSelect> self(this);
    auto chooser = [self, menu](QVariant value) {
        return [self, menu, value] {
            menu->close();
            if (self)
                self->choose(value);
        };
    };
    if (m_allowAll)
        lines->addWidget(new CheckLine(t(m_allLabel), !m_value.isValid(), chooser(QVariant(kAll)), list));
    int widest = 0;
    const QFontMetrics fm(sizedFont(font(), 14, QFont::DemiBold));
    for (const FilterOption &option : m_options) {
        lines->addWidget(new CheckLine(option.label, m_value.isValid() && option.value == m_value,
                                       chooser(option.value), list));
        widest = qMax(widest, fm.horizontalAdvance(option.label));
    }
    scroll->setWidget(list);
    outer->addWidget(scroll);
    const int count = lines->count();
    // At least the field's width, growing to the widest label plus its paddings and border but no
    // more than 360: a 200-pixel label gives 250 when the field is 180 wide.
    const int width = qMax(m_width, qMin(widest + 12 + 16 + 12 + 8 + 2, 360));
    // Each line is 40 pixels, plus 12 of margins and 2 of border, capped at 420; 12 lines would
    // need 494, so the list scrolls.
    const int height = qMin(420, count * 40 + 12 + 2);
    menu->setFixedSize(width, height);
    // Opens 4 pixels below the field, left edges aligned.
    menu->move(mapToGlobal(QPoint(0, this->height() + 4)));
    menu->show();
    m_menu = menu;
    return menu;
}

void FilterSelect::choose(const QVariant &value)
{
    // With no callback set, choosing does nothing.
    if (!m_onChanged)
        return;
    // The all marker is reported as an invalid value; any other value is passed on unchanged.
    if (value.typeId() == QMetaType::QString && value.toString() == kAll)
        m_onChanged(QVariant());
    else
        m_onChanged(value);
}

// ---- SearchField --------------------------------------------------------------------------------

SearchField::SearchField(QString hint, std::function<void(const QString &)> onChanged, QString initial, QWidget *parent)
    : QLineEdit(parent)
    , m_hint(std::move(hint))
    , m_onChanged(std::move(onChanged))
    , m_debounce(new QTimer(this))
{
    setObjectName(QStringLiteral("searchField"));
    setFixedHeight(40);
    setPlaceholderText(t(m_hint));
    addAction(glyphIcon(Glyph::search, lookOf(this).muted, 18), QLineEdit::LeadingPosition);
    // The initial text is set before textChanged is connected, so it does not start the timer or
    // produce a report.
    setText(initial);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    // The timer belongs to the field: when the field goes away, a pending report goes with it.
    connect(m_debounce, &QTimer::timeout, this, [this] {
        // The reported text is trimmed and goes to both the callback and the searched signal.
        const QString text = this->text().trimmed();
        if (m_onChanged)
            m_onChanged(text);
        Q_EMIT searched(text);
    });
    // Every change restarts the single-shot timer, so one report follows only after typing pauses
    // for kDebounceMs.
    connect(this, &QLineEdit::textChanged, m_debounce, qOverload<>(&QTimer::start));
}

void SearchField::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // The placeholder is translated again when the language changes.
    if (event->type() == QEvent::LanguageChange)
        setPlaceholderText(t(m_hint));
}

// ---- StatusChip ---------------------------------------------------------------------------------

StatusChip::StatusChip(QString label, Tone tone, QIcon icon, bool solid, QWidget *parent)
    : QWidget(parent)
    , m_chip(Cell::chip(std::move(label), tone, std::move(icon), solid))
{
    // The chip's label doubles as the accessible name; the fixed size policy keeps it at its
    // natural size.
    setObjectName(QStringLiteral("statusChip"));
    setAccessibleName(m_chip.text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatusChip::sizeHint() const
{
    // The same size a chip cell needs in a table, using this widget's font.
    return chipSize(m_chip, font());
}

void StatusChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Painted with the table's chip painter across the whole widget, so standalone chips match the
    // ones in tables.
    paintChip(p, rect(), m_chip, lookOf(this), font());
}

} // namespace tarvo
