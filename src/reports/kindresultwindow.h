#pragma once
#include "widgets/resultframe.h"

class QLabel;
class QTableView;
class QVBoxLayout;

namespace tv {

class FrozenColumns;
class MergedCellDelegate;
class RecordSetModel;
struct MergeRule;
struct ModelColumn;

// The part the query result and the summary result share: the large title of the voucher kind
// ("LabeDjmc"), centred beside the picture, and one read-only grid ("FlGrid") with merged cells and
// columns kept in view.
class KindResultWindow : public ResultFrame {
    Q_OBJECT
public:
    using ResultFrame::ResultFrame;

    QTableView* grid() const { return m_grid; }
    RecordSetModel* model() const { return m_model; }
    MergedCellDelegate* merging() const { return m_merge; }
    FrozenColumns* fixedColumns() const { return m_fixed; }
    QString titleText() const;

protected:
    // Builds the frame with the title in titleStyle and the grid; returns the body layout, the grid in it,
    // for the window's totals below it. Called from the window's own constructor (the frame sees what the
    // window is, e.g. an ExportSource).
    QVBoxLayout* buildKindFrame(const QString& titleStyle);
    // The kind's title and the grid's columns (those of the positions in hidden not shown), merge rules
    // and the number of columns kept in view.
    void showColumns(const QString& title, const QList<ModelColumn>& columns, const QList<int>& hidden,
                     const QList<MergeRule>& rules, int frozen);

    QLabel* m_title = nullptr;
    QTableView* m_grid = nullptr;
    RecordSetModel* m_model = nullptr;
    MergedCellDelegate* m_merge = nullptr;
    FrozenColumns* m_fixed = nullptr;
};

}  // namespace tv
