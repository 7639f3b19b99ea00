#pragma once
#include "core/reports/vouchersummary.h"
#include "printing/reportdesign.h"
#include "printing/summaryprint.h"
#include "reports/kindresultwindow.h"
#include "widgets/exportsource.h"

#include <array>

class QLabel;
class QLineEdit;
class QTableView;

namespace tv {

// The summary result Form_hzjg ("单据汇总"): rows per department and goods item, the totals, the report.
class SummaryResultWindow : public KindResultWindow, public ExportSource {
    Q_OBJECT
public:
    explicit SummaryResultWindow(Session& session, QWidget* parent = nullptr);

    // 数据导出: the summary's table (VoucherSummary::table).
    QString exportTitle() const override { return QStringLiteral("单据汇总"); }
    std::optional<ReportTable> exportReport() const override;

    // A new summary: rows, totals (left as they are when there is no row) and what the report prints.
    void setResult(VoucherQuery::Kind kind, VoucherSummary::Result result, const SummaryReportTexts& texts);
    void print_set(int printlx);
    report::ReportDesign reportDesign() const;
    const RecordSet& reportData() const { return m_result.rows; }

    QLineEdit* totalBox(int i) const { return m_txthj[size_t(i)]; }

protected:
    void activated() override;
    void print(int how) override { print_set(how); }

private:
    void layoutGrid();

    VoucherQuery::Kind m_kind = VoucherQuery::Kind::StockIn;
    VoucherSummary::Result m_result;
    SummaryReportTexts m_texts;
    ReportTable m_table;
    std::array<QLineEdit*, 2> m_txthj{};
};

}  // namespace tv
