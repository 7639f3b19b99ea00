#pragma once
#include "core/stock/ledgercheck.h"
#include "widgets/exportsource.h"
#include "widgets/resultframe.h"

class QLabel;
class QTableView;

namespace tv {

class RecordSetModel;
namespace report {
class ReportDesign;
}

// 账务检查 Form_zwjc: runs the ledger check when it opens and by Find, lists each finding with its voucher
// (kind, number, date, period) or entry; a double-click on a voucher's finding opens that voucher in its
// window (for an operator with that window's right).
class LedgerCheckWindow : public ResultFrame, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "账务检查"
    static const QString kName;     // "Form_zwjc"

    explicit LedgerCheckWindow(Session& session, QWidget* parent = nullptr);

    void check();
    const QList<LedgerFinding>& findings() const { return m_findings; }
    // Opens the voucher of the finding in row `row`; false when it names none or cannot be opened.
    bool openVoucher(int row);
    report::ReportDesign reportDesign() const;

    QTableView* grid() const { return m_grid; }
    QLabel* summary() const { return m_summary; }

    QString exportTitle() const override { return kCaption; }
    ExportView exportView() const override;

protected:
    void find() override { check(); }
    void print(int how) override;

private:
    QTableView* m_grid;
    RecordSetModel* m_model;
    QLabel* m_summary;
    QList<LedgerFinding> m_findings;
    RecordSet m_rows;
};

}  // namespace tv
