#pragma once
#include "core/stock/stockbalance.h"
#include "widgets/resultframe.h"
#include "widgets/exportsource.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

namespace tv {

class RecordSetModel;
class TwoRowHeader;
class FrozenColumns;
namespace report {
class ReportDesign;
}

// The department stock balance Form_sfjcxs ("收发结存"): department and date, receipts, issues and balance per
// goods item with totals, and the department balance report.
class StockBalanceWindow : public ResultFrame, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "收发结存"

    // 数据导出: the table of the last computation (StockBalance::table), titled as the window's grid (结存账).
    QString exportTitle() const override { return QStringLiteral("结存账"); }
    std::optional<ReportTable> exportReport() const override;

    explicit StockBalanceWindow(Session& session, QWidget* parent = nullptr);

    // Toolbar "Find": checks department and date, computes, fills grid and totals.
    void sfjc();
    // "请先计算结存！": printing before the first computation.
    static QString kComputeFirst();
    // 1 = preview, 2 = print; the last computation (refused before the first one).
    void print_set(int printlx);
    // The report of the last computation (for tests and PDF export).
    report::ReportDesign reportDesign() const;
    const RecordSet& printRecord() const { return m_last.rows; }

    QComboBox* departmentBox() const { return m_cmbcode; }
    QLineEdit* codeBox() const { return m_txtCode; }
    QLineEdit* dateBox() const { return m_date; }
    QTableView* grid() const { return m_grid; }
    RecordSetModel* model() const { return m_model; }
    TwoRowHeader* header() const { return m_header; }
    FrozenColumns* fixedColumns() const { return m_fixed; }
    // The total of a figure, in the order of StockBalance::figureColumns() (Txtdate(2..9) on screen).
    QLineEdit* totalBox(int figure) const { return m_totals[size_t(figure)]; }

protected:
    void activated() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void find() override { sfjc(); }
    void print(int how) override { print_set(how); }

private:
    // Takes the combo's text as a department: true when found (name and code set).
    bool chooseDepartment(bool moveFocus);
    void syncYearMonth();
    void flgrid_set();
    void txtdate_set();

    RecordSet m_ckRecord;
    QComboBox* m_cmbcode;
    QLineEdit* m_txtCode;
    QLineEdit* m_date;
    QLineEdit* m_year;
    QLineEdit* m_month;
    QCheckBox* m_checjz;
    QCheckBox* m_checkCk;
    QTableView* m_grid;
    TwoRowHeader* m_header;
    FrozenColumns* m_fixed;
    RecordSetModel* m_model;
    std::array<QLineEdit*, 8> m_totals{};
    // What the report prints: the last computation with the department and date it was made for.
    StockBalance::Result m_last;
    ReportTable m_table;
    QString m_lastDepartment, m_lastDate;
    bool m_computed = false;
};

// Form_sfjcxs_wait: shows "正在读入帐务信息，请稍候..." while the balance window loads, then the window.
QWidget* openStockBalanceWithWait(Session& session, QWidget* parent);

}  // namespace tv
