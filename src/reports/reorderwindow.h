#pragma once
#include "core/stock/reorderlist.h"
#include "widgets/exportsource.h"
#include "widgets/resultframe.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

namespace tv {

class RecordSetModel;

// 采购建议 Form_cgjy: per store the goods items at or below their minimum stock today, with what to order,
// the average monthly use, the last supplier and price and the estimated amount (ReorderList). The store
// (or every store), the months of the average and the posting switch; computed when the window opens, by
// Find and after a change of the stock. Print and preview the list, 数据导出 (Ctrl+E) it; 生成入库单 opens
// a new stock-in voucher with a line per selected row (every row when none is selected).
class ReorderWindow : public ResultFrame, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "采购建议"
    static const QString kName;     // "Form_cgjy"

    explicit ReorderWindow(Session& session, QWidget* parent = nullptr);

    // Toolbar "Find": checks the filters and computes the list again.
    void compute();
    // 生成入库单: the stock-in voucher window in new-voucher mode with the chosen rows as its lines.
    void makeStockIn();

    const QList<ReorderList::Row>& rows() const { return m_rows; }
    const ReportTable& table() const { return m_table; }

    QComboBox* storeBox() const { return m_store; }
    QSpinBox* monthsBox() const { return m_months; }
    QCheckBox* unpostedBox() const { return m_unposted; }
    QPushButton* stockInButton() const { return m_stockIn; }
    QTableView* grid() const { return m_grid; }
    QLabel* totalLabel() const { return m_total; }

    QString exportTitle() const override { return kCaption; }
    std::optional<ReportTable> exportReport() const override { return m_table; }

protected:
    void find() override { compute(); }
    void print(int how) override;

private:
    ReorderList::Filter filter() const;
    void showList(const ReorderList::Filter& filter);

    QComboBox* m_store;
    QSpinBox* m_months;
    QCheckBox* m_unposted;
    QPushButton* m_stockIn;
    QTableView* m_grid;
    RecordSetModel* m_model;
    QLabel* m_total;
    QList<ReorderList::Row> m_rows;
    ReportTable m_table;
    std::optional<ReorderList::Filter> m_shown;  // what the list shows was computed with
    bool m_refreshDue = false;
};

}  // namespace tv
