#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVector>

class QTableView;

namespace tv {

// Which columns of a result grid show equal neighbouring cells as one: a column merges a cell with the
// one above when both show the same text and so do the cells of its key columns (a voucher's number
// merges only within one date, its goods only within one voucher). Columns not named never merge.
struct MergeRule {
    int column = -1;
    QList<int> keys;  // other columns that must be equal as well
};

// Paints a result grid with merged cells: a cell that merges with the one above shows no text (except
// in the first visible row, so that a block scrolled half away still says what it is), no rule between
// them and one background. The grid's own lines are drawn here (the view's grid is switched off), so
// that a merged block has no line across it. Reads only the rows the view paints: fast on any size.
class MergedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Installs itself on the view (and switches the view's grid off); the view owns it.
    explicit MergedCellDelegate(QTableView* view);
    void setRules(const QList<MergeRule>& rules);
    // Whether the cell shows as one with the cell above it.
    bool mergesWithAbove(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const MergeRule* ruleOf(int column) const;
    QList<MergeRule> m_rules;
};

// Keeps the first columns of a grid in view while it scrolls sideways: a second view over the same
// model and selection lies over the grid's left edge and scrolls up and down with it.
class FrozenColumns : public QObject {
    Q_OBJECT
public:
    // The overlay is a child of the grid.
    explicit FrozenColumns(QTableView* grid);
    // The number of columns kept in view (0: none).
    void setCount(int count);
    int count() const { return m_count; }
    QTableView* overlay() const { return m_overlay; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void placeOverlay();

    QTableView* m_grid;
    // Kept apart: the filter also sees the events of the grid's own destruction, when the grid is no
    // longer a table view whose viewport() may be asked for.
    QWidget* m_viewport;
    QTableView* m_overlay;
    int m_count = 0;
};

}  // namespace tv
