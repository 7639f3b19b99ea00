#include "reports/summaryresultwindow.h"

#include "core/numberformat.h"
#include "core/session.h"
#include "printing/reportoutput.h"
#include "reports/mergedgrid.h"
#include "exchange/filterwords.h"
#include "widgets/exportaction.h"
#include "widgets/picture.h"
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
#include <cmath>

namespace tv {

using Kind = VoucherQuery::Kind;

namespace {

QString kindTitle(Kind kind) {
    switch (kind) {
    case Kind::Loss: return QStringLiteral("报 损 单");
    case Kind::Transfer: return QStringLiteral("调 拔 单");
    case Kind::StockIn: break;
    }
    return QStringLiteral("入 库 单");
}

// Two decimals, no grouping, never "-0.00".
QString twoDecimals(double v) {
    const double r = std::round(v * 100.0) / 100.0;
    return report::formatNumber(r == 0 ? 0.0 : r, QStringLiteral("0.00"));
}

}  // namespace

SummaryResultWindow::SummaryResultWindow(Session& session, QWidget* parent)
    // Not in the operator log: the summary dialog (same caption) holds the entry of this piece of work.
    : ReportChildWindow(session, QStringLiteral("Form_hzjg"), QStringLiteral("单据汇总"), parent,
                        Logging::NotLogged) {
    QToolBar* toolbar = makeToolbar(this, false);
    wireToolbar(toolbar, [this](int how) { print_set(how); });
    ExportAction::create(this, this, toolbar);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Picture::load(QStringLiteral("book.wmf"), QSize(48, 48)));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("LabeDjmc"));
    m_title->setStyleSheet(QStringLiteral("font-size:26px; font-weight:bold; color:#1b3f6e;"));
    m_model = new RecordSetModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("FlGrid"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    m_merge = new MergedCellDelegate(m_grid);
    m_fixed = new FrozenColumns(m_grid);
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
    auto* head = new QHBoxLayout;
    head->addWidget(image);
    head->addStretch();
    head->addWidget(m_title);
    head->addStretch();
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 10);
    body->addLayout(head);
    body->addWidget(m_grid, 1);
    body->addLayout(totals);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(toolbar);
    lay->addLayout(body, 1);
    resize(900, 560);
}

void SummaryResultWindow::showEvent(QShowEvent* e) {
    ReportChildWindow::showEvent(e);
    if (m_maximised) return;
    m_maximised = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
}

void SummaryResultWindow::setResult(Kind kind, VoucherSummary::Result result, const SummaryReportTexts& texts) {
    m_kind = kind;
    m_result = std::move(result);
    m_texts = texts;
    // No row: no totals, also none of an earlier summary shown in this window.
    m_txthj[0]->setText(m_result.any ? twoDecimals(m_result.count) : QString());
    m_txthj[1]->setText(m_result.any ? twoDecimals(m_result.amount) : QString());
    m_model->setRecordSet(m_result.rows);
    layoutGrid();
}

void SummaryResultWindow::activated() { layoutGrid(); }

void SummaryResultWindow::layoutGrid() {
    m_title->setText(kindTitle(m_kind));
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
    m_model->setColumns(mc);
    m_model->applyWidths(m_grid);
    // Rows come by department and goods: a department's rows show one department cell; a goods name
    // merges only within its department.
    m_merge->setRules({MergeRule{1, {}}, MergeRule{0, {1}}});
    m_fixed->setCount(2);
    m_grid->viewport()->update();
}

QString SummaryResultWindow::titleText() const { return m_title->text(); }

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

report::ReportDesign SummaryResultWindow::reportDesign() const { return summaryReportDesign(m_kind, m_texts); }

void SummaryResultWindow::print_set(int printlx) {
    guard([&] { report::ReportOutput::run(reportDesign(), m_result.rows, report::PrintStamp::of(session()), printlx, this); });
}

report::ReportDesign summaryReportDesign(Kind kind, const SummaryReportTexts& t) {
    report::ReportDesign d;
    d.title = kind == Kind::Loss       ? QStringLiteral("报 损 单 汇 总")
              : kind == Kind::Transfer ? QStringLiteral("调 拔 单 汇 总")
                                       : QStringLiteral("入 库 单 汇 总");
    const int width = d.bodyWidth();
    const auto left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    report::ReportSection& ph = d.pageHeader();
    ph.height = 1500;
    ph.addLabel(QStringLiteral("lblTitle"), d.title, 0, 0, width, 520, Qt::AlignCenter).setPointSize(18).setBold();
    ph.addLabel(QStringLiteral("lblApp"), QStringLiteral("Quillmere"), width - 2200, 0, 2200, 520, right);
    // A caption only with its value.
    const bool show1 = !t.value1.isEmpty(), show2 = !t.value2.isEmpty();
    ph.addLabel(QStringLiteral("lblCaption1"), show1 ? t.caption1 : QString(), 0, 620, 1000, 320, left);
    ph.addLabel(QStringLiteral("lblValue1"), show1 ? t.value1 : QString(), 1000, 620, 2000, 320, left);
    ph.addLabel(QStringLiteral("lblCaption2"), show2 ? t.caption2 : QString(), 3100, 620, 1000, 320, left);
    ph.addLabel(QStringLiteral("lblValue2"), show2 ? t.value2 : QString(), 4100, 620, 2000, 320, left);
    ph.addLabel(QStringLiteral("lblDateFrom"), t.dateFrom, width - 3500, 620, 1500, 320, right);
    ph.addLabel(QStringLiteral("lblTo"), QStringLiteral("至"), width - 2000, 620, 400, 320, Qt::AlignCenter);
    ph.addLabel(QStringLiteral("lblDateTo"), t.dateTo, width - 1600, 620, 1600, 320, right);
    ph.addLine(QStringLiteral("headRule1"), 0, 980, width, 980);
    struct Col {
        const char* name;
        const char* caption;
        const char* field;
        int w;
    };
    const Col cols[] = {{"Name", "商品名称", "name", 2900},    {"Dept", "所属仓库", "bm_name", 2100},
                        {"Count", "数    量", "count", 1500}, {"Price", "单  价", "price", 1500},
                        {"Amount", "金   额", "amount", 0}};
    report::ReportSection& dt = d.detail();
    dt.height = 330;
    dt.addLine(QStringLiteral("rowRule"), 0, 330, width, 330);
    report::ReportSection& rf = d.reportFooter();
    rf.height = 400;
    rf.addLabel(QStringLiteral("lblTotal"), QStringLiteral("合   计:"), 0, 0, 1500, 380, left).setBold();
    int x = 0;
    for (const Col& c : cols) {
        const int w = c.w > 0 ? c.w : width - x;
        const bool number = x >= 5000;
        ph.addLabel(QStringLiteral("lbl") + QString::fromLatin1(c.name), QString::fromUtf8(c.caption), x, 1020, w, 400,
                    Qt::AlignCenter)
            .setBold();
        dt.addField(QStringLiteral("txt") + QString::fromLatin1(c.name), QString::fromLatin1(c.field), x + 40, 0,
                    w - 80, 330, number ? QStringLiteral("0.00") : QString(), number ? right : left);
        if (QLatin1String(c.name) == QLatin1String("Count") || QLatin1String(c.name) == QLatin1String("Amount"))
            rf.addSum(QStringLiteral("sum") + QString::fromLatin1(c.name), QString::fromLatin1(c.field), x + 40, 0,
                      w - 80, 380, QStringLiteral("0.00"), right);
        x += w;
    }
    ph.addLine(QStringLiteral("headRule2"), 0, 1440, width, 1440);
    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
