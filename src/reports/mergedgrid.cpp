/*
 * Paints result grids so that equal neighbouring cells of chosen columns read as one block, and
 * keeps a grid's first columns in view while it scrolls sideways. MergedCellDelegate decides for
 * each painted cell, by comparing display text with the row above under a MergeRule, whether to
 * drop the text, the alternate stripe and the bottom rule, and it draws every grid line itself.
 * FrozenColumns lays a second QTableView over the grid's left edge that shares the grid's model,
 * selection model and delegate, copies its widths and row heights, and mirrors its vertical scroll
 * value both ways. refresh copies the grid's settings, through setCount and again after a model
 * reset or inserted columns, and placeOverlay sizes the overlay to the visible frozen columns.
 */
#include "reports/mergedgrid.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace tv {

namespace {
// Cells are compared by their display text, so cells that hold different data but show the same
// text count as equal.
QString textAt(const QAbstractItemModel* m, int row, int column) {
    return m->index(row, column).data(Qt::DisplayRole).toString();
}
}  // namespace

// As the delegate of every column, paint also draws the grid lines of columns without a rule,
// which would otherwise have none once the view's grid is off.
MergedCellDelegate::MergedCellDelegate(QTableView* view) : QStyledItemDelegate(view) {
    view->setShowGrid(false);
    view->setItemDelegate(this);
    // The first visible row of a block shows its text: scrolling moves that row.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view->viewport(),
            qOverload<>(&QWidget::update));
}

void MergedCellDelegate::setRules(const QList<MergeRule>& rules) { m_rules = rules; }

// Linear search in which the first rule naming the column wins. The pointer points into m_rules
// and lasts until setRules replaces the list.
const MergeRule* MergedCellDelegate::ruleOf(int column) const {
    for (const MergeRule& r : m_rules)
        if (r.column == column) return &r;
    return nullptr;
}

// Row 0 never merges. A cell merges only when its own text and the text of each key column equal
// the row above. With the rule {column 1, keys {0}}, the rows (date A, number 5) and (date B,
// number 5) stay apart because column 0 differs.
bool MergedCellDelegate::mergesWithAbove(const QModelIndex& index) const {
    if (!index.isValid() || index.row() == 0) return false;
    const MergeRule* rule = ruleOf(index.column());
    if (!rule) return false;
    const QAbstractItemModel* m = index.model();
    const int row = index.row();
    if (textAt(m, row, rule->column) != textAt(m, row - 1, rule->column)) return false;
    for (int k : rule->keys)
        if (textAt(m, row, k) != textAt(m, row - 1, k)) return false;
    return true;
}

void MergedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const bool merging = ruleOf(index.column()) != nullptr;
    const bool withAbove = merging && mergesWithAbove(index);
    // withBelow asks the next row whether it merges upwards, so the last cell of a block is the
    // one whose lower neighbour does not merge. On the last row, below is invalid and the bottom
    // rule is drawn.
    const QModelIndex below = index.sibling(index.row() + 1, index.column());
    const bool withBelow = merging && below.isValid() && mergesWithAbove(below);
    // Selected cells keep the style's selection highlight; any other cell of a merging column is
    // filled with the base colour so that stripes do not split a block.
    if (merging && !(option.state & QStyle::State_Selected)) {
        // One background for the block: the view has painted the alternate row colour already.
        o.features &= ~QStyleOptionViewItem::Alternate;
        painter->fillRect(option.rect, option.palette.base());
    }
    if (withAbove) {
        const auto* view = qobject_cast<const QTableView*>(option.widget);
        // rowAt(0) is the row at the viewport's top edge, and only that row keeps its text. When
        // the widget is not a QTableView, every merging cell after the first row of its block
        // loses its text.
        const bool firstVisible = view && view->rowAt(0) == index.row();
        if (!firstVisible) o.text.clear();
    }
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);

    // The grid: a rule on the right of every cell, below it unless the block goes on.
    painter->save();
    // The style returns the grid colour as an int holding a QRgb. Both lines lie inside the cell's
    // own rect, at its right and bottom edges.
    const int gridHint = style->styleHint(QStyle::SH_Table_GridLineColor, &option, w);
    painter->setPen(QColor::fromRgba(static_cast<QRgb>(gridHint)));
    const QRect r = option.rect;
    painter->drawLine(r.topRight(), r.bottomRight());
    if (!withBelow) painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

// ------------------------------------------------------------------------------------------------

FrozenColumns::FrozenColumns(QTableView* grid)
    : QObject(grid), m_grid(grid), m_viewport(grid->viewport()), m_overlay(new QTableView(grid)) {
    m_overlay->setObjectName(grid->objectName() + QStringLiteral("_fixed"));
    m_overlay->setFocusPolicy(Qt::NoFocus);
    m_overlay->verticalHeader()->hide();
    // The overlay's widths follow the grid through sectionResized, so they cannot be dragged on
    // the overlay itself.
    m_overlay->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_overlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_overlay->setVerticalScrollMode(grid->verticalScrollMode());
    m_overlay->setFrameShape(QFrame::NoFrame);
    // A darker rule on its right edge says where the fixed columns end.
    m_overlay->setStyleSheet(QStringLiteral("QTableView { border: none; border-right: 2px solid #8a8a8a; }"));
    m_overlay->hide();
    // The grid then slides under the overlay by pixels rather than by whole columns.
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->installEventFilter(this);
    m_viewport->installEventFilter(this);

    // The two connections mirror each other. setValue with an unchanged value emits nothing, so
    // each change makes only one round.
    connect(m_overlay->verticalScrollBar(), &QScrollBar::valueChanged, grid->verticalScrollBar(), &QScrollBar::setValue);
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, m_overlay->verticalScrollBar(), &QScrollBar::setValue);
    // Its first visible row shows the text of a merged block too (see MergedCellDelegate).
    connect(m_overlay->verticalScrollBar(), &QScrollBar::valueChanged, m_overlay->viewport(),
            qOverload<>(&QWidget::update));
    // Only the widths of frozen columns are copied, but any resize re-places the overlay.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < m_count) m_overlay->setColumnWidth(column, size);
        placeOverlay();
    });
    connect(grid->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { m_overlay->setRowHeight(row, size); });
}

// A negative count becomes 0, which hides the overlay in placeOverlay.
void FrozenColumns::setCount(int count) {
    m_count = std::max(0, count);
    refresh();
}

void FrozenColumns::refresh() {
    if (m_overlay->model() != m_grid->model()) {
        m_overlay->setModel(m_grid->model());
        // Queued, so refresh runs from the event loop after the signal has returned. The
        // connections are made only when the overlay's model differs from the grid's.
        connect(m_grid->model(), &QAbstractItemModel::modelReset, this, &FrozenColumns::refresh, Qt::QueuedConnection);
        connect(m_grid->model(), &QAbstractItemModel::columnsInserted, this, &FrozenColumns::refresh,
                Qt::QueuedConnection);
    }
    // With a shared selection model, a selection in either view shows in both. The overlay's own
    // selection model, made by setModel, is deleted later unless it is the grid's.
    if (m_overlay->selectionModel() != m_grid->selectionModel()) {
        QItemSelectionModel* own = m_overlay->selectionModel();
        m_overlay->setSelectionModel(m_grid->selectionModel());
        if (own && own != m_grid->selectionModel()) own->deleteLater();
    }
    m_overlay->setItemDelegate(m_grid->itemDelegate());
    m_overlay->setShowGrid(m_grid->showGrid());
    m_overlay->setAlternatingRowColors(m_grid->alternatingRowColors());
    m_overlay->setSelectionBehavior(m_grid->selectionBehavior());
    m_overlay->setSelectionMode(m_grid->selectionMode());
    m_overlay->setEditTriggers(m_grid->editTriggers());
    m_overlay->verticalHeader()->setDefaultSectionSize(m_grid->verticalHeader()->defaultSectionSize());
    const int columns = m_grid->model() ? m_grid->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        // Columns from m_count on are hidden, and so is any column the grid hides. A count of 2
        // with column 1 hidden in the grid leaves only column 0.
        m_overlay->setColumnHidden(c, c >= m_count || m_grid->isColumnHidden(c));
        if (c < m_count) m_overlay->setColumnWidth(c, m_grid->columnWidth(c));
    }
    m_overlay->verticalScrollBar()->setValue(m_grid->verticalScrollBar()->value());
    placeOverlay();
}

void FrozenColumns::placeOverlay() {
    int width = 0;
    for (int c = 0; c < m_count && m_grid->model() && c < m_grid->model()->columnCount(); ++c)
        if (!m_grid->isColumnHidden(c)) width += m_grid->columnWidth(c);
    // The width is 0 with a count of 0, with no model, or when every frozen column is hidden.
    if (width <= 0) {
        m_overlay->hide();
        return;
    }
    const int frame = m_grid->frameWidth();
    const int left = frame + (m_grid->verticalHeader()->isVisible() ? m_grid->verticalHeader()->width() : 0);
    const int header = m_grid->horizontalHeader()->isVisible() ? m_grid->horizontalHeader()->height() : 0;
    m_overlay->horizontalHeader()->setFixedHeight(header);
    m_overlay->horizontalHeader()->setVisible(header > 0);
    // The extra 2 pixels hold the 2px right border from the style sheet. The height spans the
    // header and the viewport, so the overlay also covers the grid's header.
    m_overlay->setGeometry(left, frame, width + 2, m_grid->viewport()->height() + header);
    m_overlay->show();
    m_overlay->raise();
}

// A resize or show of the grid or its viewport re-places the overlay. The event is passed on,
// never consumed.
bool FrozenColumns::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_grid || watched == m_viewport) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeOverlay();
    return QObject::eventFilter(watched, event);
}

}  // namespace tv
