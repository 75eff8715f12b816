#pragma once

#include "core/widgets.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTableView;
class QTimer;
class QHBoxLayout;
class QBoxLayout;

// The list parts every page is built from: table (or cards on narrow windows), pager, filters, chips.
namespace tarvo {

struct TableGeometry;

// Semantic colour of a chip or a figure.
enum class Tone { info, success, warning, danger, neutral };

struct ToneColors {
    QColor foreground;
    QColor background;
};
ToneColors toneColors(const Look &look, Tone tone);

// What one table cell shows. Cells are painted, never widgets, so a long table costs no widget per row.
struct Cell {
    enum class Kind { text, chip, button, iconButton, copy };
    // Called with the widget that shows the cell and the pressed area in its coordinates
    // (to place a menu under it).
    using Click = std::function<void(QWidget *anchor, const QRect &area)>;

    Kind kind = Kind::text;
    QString text; // the text, a chip's or button's label, the value to copy
    QString sub;  // muted second line under the text
    bool bold = false;
    Tone tone = Tone::neutral;
    bool solid = false;
    QIcon icon;
    QString tooltip;
    Click onClick;
    bool atRightEnd = false; // an icon button at the right end of its cell instead of the left

    // Text on at most two lines, cut with an ellipsis.
    static Cell plain(QString text, bool bold = false);
    // A title line over a muted sub line.
    static Cell twoLine(QString title, QString sub, bool bold = false);
    static Cell chip(QString label, Tone tone, QIcon icon = {}, bool solid = false);
    // A small bordered box with a label and a down chevron (a row's action menu).
    static Cell button(QString label, Click onClick, QIcon icon = {});
    static Cell iconButton(QIcon icon, QString tooltip, Click onClick, bool atRightEnd = false);
    // The value with a copy button; "—" and no button without a value.
    static Cell copy(std::optional<QString> value, Click onCopy);
};

// A Cell::copy whose button copies through the clipboard with the "Kopyalandı" toast.
Cell copyCell(AppContext &app, std::optional<QString> value);

// One column of an AppTable over rows of type T.
template <typename T>
struct Col {
    QString label;
    std::function<Cell(const T &)> cell;
    std::optional<int> width; // fixed width; columns without one share the rest
    QString sortKey;          // sortable header when set (and the table has onSort)
    bool inCards = true;      // shown in the narrow card layout (the first column always is)

    Col(QString label, std::function<Cell(const T &)> cell, std::optional<int> width = std::nullopt,
        QString sortKey = {}, bool inCards = true)
        : label(std::move(label))
        , cell(std::move(cell))
        , width(width)
        , sortKey(std::move(sortKey))
        , inCards(inCards)
    {
    }

    static Col text(QString label, std::function<QString(const T &)> text, bool bold = false,
                    QString sortKey = {}, std::optional<int> width = std::nullopt)
    {
        return Col(std::move(label),
                   [text = std::move(text), bold](const T &row) { return Cell::plain(text(row), bold); }, width,
                   std::move(sortKey), true);
    }
};

// Everything an AppTable shows; the page rebuilds it with new rows, sort key or direction.
template <typename T>
struct TableData {
    QList<Col<T>> columns;
    QList<T> rows;
    std::function<void(const T &)> onTap;
    QString sortKey;
    bool sortAsc = true;
    std::function<void(const QString &)> onSort;
    int fixedLeft = 0;
    int minWidth = 0;
    QString emptyText = QStringLiteral("Kayıt bulunamadı.");
    int rowHeight = 56;
};

// The row type erased: what the model and the views work with.
struct TableColumn {
    QString label;
    std::function<Cell(int row)> cell;
    std::optional<int> width;
    QString sortKey;
    bool inCards = true;
};

struct TableState {
    QList<TableColumn> columns;
    int rowCount = 0;
    std::function<void(int row)> onTap;
    QString sortKey;
    bool sortAsc = true;
    std::function<void(const QString &)> onSort;
    int fixedLeft = 0;
    int minWidth = 0;
    QString emptyText;
    int rowHeight = 56;
};

// Horizontal room around the cells: 24 before the first and after the last, 16 between columns,
// and 24 to spare.
namespace tablelayout {
inline constexpr int kFreeWidth = 160;
// The width below which the table scrolls sideways instead of shrinking.
int effectiveMinWidth(const QList<std::optional<int>> &widths, int minWidth);
// Section widths (cell padding included) filling `available`, or the effective minimum when wider.
QList<int> sectionWidths(const QList<std::optional<int>> &widths, int minWidth, int available);
// Left padding of column `column` of `count`.
int leftPadding(int column);
} // namespace tablelayout

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(QObject *parent = nullptr);

    void setState(std::shared_ptr<const TableState> state);
    const TableState &state() const { return *m_state; }
    std::shared_ptr<const TableState> statePtr() const { return m_state; }
    Cell cellAt(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    std::shared_ptr<const TableState> m_state;
};

// The list of one page: a table with a fixed header, frozen leading columns and sideways scrolling on
// wide windows; cards on narrow ones; the empty text without rows. It never reorders rows itself.
class AppTable : public QWidget {
    Q_OBJECT
public:
    explicit AppTable(QWidget *parent = nullptr);
    ~AppTable() override;

    template <typename T>
    void setTable(TableData<T> data)
    {
        auto rows = std::make_shared<const QList<T>>(std::move(data.rows));
        auto state = std::make_shared<TableState>();
        for (Col<T> &col : data.columns)
            state->columns.append(TableColumn{col.label,
                                              [rows, cell = std::move(col.cell)](int r) { return cell(rows->at(r)); },
                                              col.width, col.sortKey, col.inCards});
        state->rowCount = int(rows->size());
        if (data.onTap)
            state->onTap = [rows, onTap = std::move(data.onTap)](int r) { onTap(rows->at(r)); };
        state->sortKey = data.sortKey;
        state->sortAsc = data.sortAsc;
        state->onSort = std::move(data.onSort);
        state->fixedLeft = data.fixedLeft;
        state->minWidth = data.minWidth;
        state->emptyText = data.emptyText;
        state->rowHeight = data.rowHeight;
        setState(std::move(state));
    }
    void setState(std::shared_ptr<const TableState> state);

    TableModel *model() const { return m_model; }
    QTableView *tableView() const { return m_view; }
    QTableView *frozenView() const { return m_frozen; } // shown only with fixedLeft and rows
    QScrollArea *cardArea() const { return m_cards; }
    QLabel *emptyLabel() const { return m_empty; }
    int effectiveMinWidth() const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void relayout();
    void placeFrozen();
    void buildCards();

    TableModel *m_model;
    QStackedLayout *m_stack;
    QTableView *m_view;
    QTableView *m_frozen;
    QScrollArea *m_cards;
    QLabel *m_empty;
    NarrowWatch *m_narrow;
    std::unique_ptr<TableGeometry> m_geometry;
    bool m_cardsStale = true;
};

// A painted cell outside the table (cards).
class CellView : public QWidget {
    Q_OBJECT
public:
    explicit CellView(Cell cell, QWidget *parent = nullptr, int maxTextWidth = 280);
    const Cell &cell() const { return m_cell; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Cell m_cell;
    int m_maxTextWidth;
};

// A layout that places its items left to right and wraps them onto further lines.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget *parent, int hSpacing, int vSpacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), true); }
    QSize sizeHint() const override; // everything on one line
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool measureOnly) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing;
    int m_vSpacing;
};

// Page numbers of a pager: 0 stands for one gap mark. Page 7 of 20: 1 2 3 0 6 7 8 0 20.
QList<int> pagerItems(int page, int pages);

// Previous / numbers / next under a table; compact (chevrons and "page / pages") on narrow windows.
class Pager : public QWidget {
    Q_OBJECT
public:
    explicit Pager(QWidget *parent = nullptr);
    Pager(int page, int pages, std::function<void(int)> onPage, QWidget *parent = nullptr);

    void setPages(int page, int pages, std::function<void(int)> onPage);
    int page() const { return m_page; }
    int pages() const { return m_pages; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void render();

    int m_page = 1;
    int m_pages = 1;
    std::function<void(int)> m_onPage;
    NarrowWatch *m_narrow;
    QWidget *m_content = nullptr;
};

// The search view and the filters above a table: one wrapped row when wide, stacked when narrow.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    FilterBar(QWidget *search, QList<QWidget *> filters, QWidget *parent = nullptr);

private:
    void render();

    QPointer<QWidget> m_search;
    QList<QPointer<QWidget>> m_filters;
    NarrowWatch *m_narrow;
    QWidget *m_content = nullptr;
};

struct FilterOption {
    QVariant value;
    QString label;
};

// A drop-down filter. It keeps no selection of its own: it shows the value the page gives it.
// The "all" entry reports an invalid QVariant (no filter).
class FilterSelect : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAll = QStringLiteral("__all__");

    FilterSelect(QVariant value, QString allLabel, QList<FilterOption> options,
                 std::function<void(const QVariant &)> onChanged, int width = 160, bool allowAll = true,
                 QWidget *parent = nullptr);

    void setValue(const QVariant &value);
    void setOptions(QList<FilterOption> options);
    QVariant value() const { return m_value; }
    // The text the closed control shows.
    QString shownText() const;
    // Opens the menu under the control (object name "filterMenu").
    QWidget *openMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void choose(const QVariant &value);

    QVariant m_value;
    QString m_allLabel;
    QList<FilterOption> m_options;
    std::function<void(const QVariant &)> m_onChanged;
    int m_width;
    bool m_allowAll;
    QPointer<QWidget> m_menu;
};

// The search box: reports the trimmed text once, 350 ms after the last change. A pending report is
// dropped when the field goes away.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 350;

    SearchField(QString hint, std::function<void(const QString &)> onChanged, QString initial = {},
                QWidget *parent = nullptr);

Q_SIGNALS:
    void searched(const QString &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    QString m_hint;
    std::function<void(const QString &)> m_onChanged;
    QTimer *m_debounce;
};

// A small coloured label for a status.
class StatusChip : public QWidget {
    Q_OBJECT
public:
    StatusChip(QString label, Tone tone, QIcon icon = {}, bool solid = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Cell m_chip;
};

} // namespace tarvo
