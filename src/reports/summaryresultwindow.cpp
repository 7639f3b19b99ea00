#include "reports/summaryresultwindow.h"

#include "core/session.h"
#include "printing/reportoutput.h"
#include "printing/summaryprint.h"
#include "reports/mergedgrid.h"
#include "reports/resulttext.h"
#include "widgets/recordsetmodel.h"
#include "exchange/filterwords.h"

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
    // No row: no totals, also none of an earlier summary shown in this window.
    m_txthj[0]->setText(m_result.any ? roundedTotal(m_result.count, QStringLiteral("0.00")) : QString());
    m_txthj[1]->setText(m_result.any ? roundedTotal(m_result.amount, QStringLiteral("0.00")) : QString());
    m_model->setRecordSet(m_result.rows);
    layoutGrid();
}

void SummaryResultWindow::activated() { layoutGrid(); }

void SummaryResultWindow::layoutGrid() {
    struct Col {
        const char* field;
        const char* title;
        int twips;
    };
    static const Col stockIn[] = {{"name", "     商品名称", 2000}, {"bm_name", "    所属仓库", 1600},
                                  {"count", "数  量    ", 1300},   {"price", "单  价    ", 1300},
                                  {"amount", "金  额     ", 1300}};
    static const Col loss[] = {{"name", "    商品名称", 2000}, {"bm_name", "    所属仓库", 1600},
                               {"count", "数  量   ", 1300},   {"price", "单  价   ", 1300},
                               {"amount", "金  额    ", 1300}};
    static const Col transfer[] = {{"name", "    商品名称", 2000}, {"bm_name", "    所属仓库", 1300},
                                   {"count", "数  量    ", 1300},  {"price", "单  价    ", 1300},
                                   {"amount", "金  额    ", 1300}};
    const Col* cols = m_kind == Kind::Loss ? loss : m_kind == Kind::Transfer ? transfer : stockIn;
    QList<ModelColumn> mc;
    for (int i = 0; i < 5; ++i) {
        const bool number = i >= 2;
        mc << ModelColumn{QString::fromLatin1(cols[i].field), QString::fromUtf8(cols[i].title),
                          number ? QStringLiteral("0.00") : QString(),
                          number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter,
                          cols[i].twips / 12, {}};
    }
    // Rows come by department and goods: a department's rows show one department cell; a goods name
    // merges only within its department.
    showColumns(kindTitle(m_kind), mc, {}, {MergeRule{1, {}}, MergeRule{0, {1}}}, 2);
}

report::ReportDesign SummaryResultWindow::reportDesign() const { return summaryReportDesign(m_kind, m_texts); }

void SummaryResultWindow::print_set(int printlx) {
    guard([&] { report::ReportOutput::run(reportDesign(), m_result.rows, report::PrintStamp::of(session()), printlx, this); });
}

QString SummaryResultWindow::exportTitle() const { return QStringLiteral("单据汇总"); }

QStringList SummaryResultWindow::exportFilters() const {
    QStringList w{exchange::kindName(m_kind)};
    if (!m_texts.dateFrom.isEmpty() || !m_texts.dateTo.isEmpty())
        w << QStringLiteral("%1 至 %2").arg(m_texts.dateFrom, m_texts.dateTo).trimmed();
    if (!m_texts.value1.isEmpty()) w << m_texts.caption1.simplified().remove(QLatin1Char(' ')) + QStringLiteral("：") + m_texts.value1;
    if (!m_texts.value2.isEmpty()) w << m_texts.caption2.simplified().remove(QLatin1Char(' ')) + QStringLiteral("：") + m_texts.value2;
    return w;
}

ExportView SummaryResultWindow::exportView() const {
    ExportView v;
    v.grid = m_grid;
    if (m_result.any) v.totals = {{0, QStringLiteral("合计")}, {2, m_txthj[0]->text()}, {4, m_txthj[1]->text()}};
    return v;
}

}  // namespace tv
