#pragma once
#include "core/reports/voucherquery.h"
#include "printing/reportdesign.h"
#include "reports/kindresultwindow.h"
#include "widgets/recordsetmodel.h"
#include "widgets/exportsource.h"

#include <array>
#include <memory>

class QLabel;
class QTableView;

namespace tv {

// The query result Form_csjg ("查询"): the grid titled per kind, loss totals, and the query report.
class QueryResultWindow : public KindResultWindow, public ExportSource {
    Q_OBJECT
public:
    explicit QueryResultWindow(Session& session, QWidget* parent = nullptr);

    // 数据导出: the result's table (VoucherQuery::table), titled as the query window the result comes from.
    QString exportTitle() const override { return QStringLiteral("单据查询"); }
    std::optional<ReportTable> exportReport() const override;

    // Binds a new result: the count of its lines at once, the rows a page at a time as the grid shows them.
    void setResult(const VoucherQuery::Filter& filter);
    // 1 = preview, 2 = print.
    void print_set(int lxbl);
    report::ReportDesign reportDesign() const;
    // The rows the grid lists, as it holds them (what was saved since the query is not among them; a
    // line deleted after its row was read still prints as listed).
    RecordSet reportData() const;

    QStringList totalTexts() const;  // Label1..Label4

protected:
    void activated() override;
    void print(int how) override { print_set(how); }

private:
    void layoutGrid();

    VoucherQuery::Filter m_filter;
    ReportTable m_table;  // its rows through m_page
    VoucherQuery::Totals m_sums;  // read with the first rows
    int m_rows = 0;               // the lines listed
    std::shared_ptr<VoucherQuery::Reader> m_reader;  // reads them
    RecordSetModel::PageSource m_page;  // their rows by page, each read once and held
    std::array<QLabel*, 4> m_totals{};
};

}  // namespace tv
