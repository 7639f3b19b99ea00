#include "reports/summaryresultwindow.h"

#include "core/session/session.h"
#include "printing/reportoutput.h"
#include "printing/summaryprint.h"
#include "reports/mergedgrid.h"
#include "core/reports/resulttext.h"
#include "widgets/recordsetmodel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

using Kind = VoucherQuery::Kind;

SummaryResultWindow::SummaryResultWindow(Session& session, QWidget* parent)
    // Not in the operator log: the summary dialog (same caption) holds the entry of this piece of work.
    : KindResultWindow(session, QStringLiteral("Form_hzjg"), QStringLiteral("单据汇总"), parent, Logging::NotLogged) {
    QVBoxLayout* body = buildKindFrame(QStringLiteral("font-size:26px; font-weight:bold; color:#1b3f6e;"));
    auto* totals = new QHBoxLayout;
    totals->addStretch();
    const QString captions[] = {QStringLiteral("数  量"), QStringLiteral("金  额")};
    for (int i = 0; i < 2; ++i) {
        m_txthj[size_t(i)] = new QLineEdit(this);
        m_txthj[size_t(i)]->setObjectName(QStringLiteral("Txthj_%1").arg(i));
        m_txthj[size_t(i)]->setReadOnly(true);
        m_txthj[size_t(i)]->setAlignment(Qt::AlignRight);
        m_txthj[size_t(i)]->setMaximumWidth(150);
        totals->addWidget(new QLabel(captions[i], this));
        totals->addWidget(m_txthj[size_t(i)]);
    }
    body->addLayout(totals);
    resize(900, 560);
}

void SummaryResultWindow::setResult(Kind kind, VoucherSummary::Result result, const SummaryReportTexts& texts) {
    m_kind = kind;
    m_result = std::move(result);
    m_texts = texts;
    m_table = VoucherSummary::table(kind, m_result, texts);
    // No row: no totals, also none of an earlier summary shown in this window.
    m_txthj[0]->setText(m_result.any ? roundedTotal(m_result.count, QStringLiteral("0.00")) : QString());
    m_txthj[1]->setText(m_result.any ? roundedTotal(m_result.amount, QStringLiteral("0.00")) : QString());
    m_model->setRecordSet(m_result.rows);
    layoutGrid();
}

void SummaryResultWindow::activated() { layoutGrid(); }

void SummaryResultWindow::layoutGrid() {
    // Rows come by department and goods: a department's rows show one department cell; a goods name
    // merges only within its department.
    showColumns(kindTitle(m_kind), modelColumns(m_table), {}, {MergeRule{1, {}}, MergeRule{0, {1}}}, 2);
}

report::ReportDesign SummaryResultWindow::reportDesign() const { return summaryReportDesign(m_kind, m_texts); }

void SummaryResultWindow::print_set(int printlx) {
    guard([&] { report::ReportOutput::run(reportDesign(), m_result.rows, report::PrintStamp::of(session()), printlx, this); });
}

std::optional<ReportTable> SummaryResultWindow::exportReport() const { return m_table; }

}  // namespace tv
