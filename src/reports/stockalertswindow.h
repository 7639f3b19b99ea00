#pragma once
#include "store/recordset.h"
#include "widgets/exportsource.h"
#include "widgets/resultframe.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace tv {

class RecordSetModel;
namespace report {
class ReportDesign;
}

// 库存预警 Form_kcyj: per store the goods items whose closing quantity on the date (today when opened) is
// below their minimum or above their maximum stock, with the quantity, the limit and the gap. Computed
// when the window opens and by Find.
class StockAlertsWindow : public ResultFrame, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "库存预警"
    static const QString kName;     // "Form_kcyj"

    explicit StockAlertsWindow(Session& session, QWidget* parent = nullptr);

    // Toolbar "Find": checks the date and computes the alerts again.
    void compute();
    // The shown list again, for the date and switch it was computed with (after a change of the stock).
    void refresh();
    const RecordSet& alerts() const { return m_rows; }
    report::ReportDesign reportDesign() const;

    QLineEdit* dateBox() const { return m_date; }
    QCheckBox* unpostedBox() const { return m_unposted; }
    QTableView* grid() const { return m_grid; }
    QLabel* countLabel() const { return m_count; }

    // 数据导出: the table of the alerts shown (StockAlerts::table).
    QString exportTitle() const override { return kCaption; }
    std::optional<ReportTable> exportReport() const override;

protected:
    void find() override { compute(); }
    void print(int how) override;

private:
    QLineEdit* m_date;
    QCheckBox* m_unposted;
    QTableView* m_grid;
    RecordSetModel* m_model;
    QLabel* m_count;
    RecordSet m_rows;
    ReportTable m_table;
    QString m_lastDate;
    bool m_lastUnposted = true;
    bool m_refreshDue = false;
    void showAlerts(const QDate& date, bool unposted);
};

}  // namespace tv
