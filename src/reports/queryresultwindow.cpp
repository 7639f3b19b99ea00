#include "reports/queryresultwindow.h"

#include "core/session/session.h"
#include "printing/queryprint.h"
#include "printing/reportoutput.h"
#include "reports/mergedgrid.h"
#include "core/reports/resulttext.h"
#include "widgets/recordsetmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace tv {

using Kind = VoucherQuery::Kind;

QueryResultWindow::QueryResultWindow(Session& session, QWidget* parent)
    : KindResultWindow(session, QStringLiteral("Form_csjg"), QStringLiteral("查询"), parent) {
    QVBoxLayout* body = buildKindFrame(QStringLiteral(
        "font-size:26px; font-weight:bold; color:#1b3f6e; font-family:'AR PL UKai CN','WenQuanYi Micro Hei';"));
    connect(m_model, &RecordSetModel::pageFailed, this, [this] {
        if (std::exception_ptr e = m_model->takePageError()) guard([e] { std::rethrow_exception(e); });
    });
    auto* totals = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_totals[size_t(i)] = new QLabel(this);
        m_totals[size_t(i)]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        m_totals[size_t(i)]->setMinimumWidth(i % 2 ? 140 : 60);
        totals->addWidget(m_totals[size_t(i)]);
    }
    totals->addStretch();
    body->addLayout(totals);
    resize(1000, 600);
}

void QueryResultWindow::setResult(const VoucherQuery::Filter& filter) {
    // The count (with the sums) first, then the rows the grid shows, a page at a time as it scrolls.
    auto reader = std::make_shared<VoucherQuery::Reader>(session().reportConn(), filter, filter.kind != Kind::StockIn);
    m_reader = reader;
    m_rows = int(reader->rowCount());
    m_sums = reader->totals();
    m_filter = filter;
    m_table = VoucherQuery::table(session().reportConn(), reader);
    showReportNote();
    // A page is read once and held: the grid and the report show the same rows, also of a line deleted
    // since it was read.
    auto held = std::make_shared<QHash<int, RecordSet>>();
    m_page = [reader, held](int first, int count) {
        auto it = held->constFind(first);
        if (it != held->constEnd() && it->rowCount() == count) return *it;
        RecordSet page = reader->rows(first, count);
        held->insert(first, page);
        return page;
    };
    m_model->setPagedSource(VoucherQuery::columns(filter.kind), m_rows, m_page);
    layoutGrid();
}

void QueryResultWindow::activated() { layoutGrid(); }

void QueryResultWindow::layoutGrid() {
    const Kind kind = m_filter.kind;
    QList<ModelColumn> cols = modelColumns(m_table);
    // The date column shows a whole date in the program's font, however narrow its design width.
    if (!cols.isEmpty())
        cols[0].width = std::max(cols[0].width, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31")) + 16);
    // Equal neighbouring cells show as one: the date, then the number within a date, then every other
    // text within one voucher (same date and number); figures never.
    const QList<int> shown = m_table.shownColumns();
    QList<MergeRule> rules;
    for (int i = 0; i < shown.size(); ++i)
        if (m_table.columns.at(shown[i]).cell != ReportCell::Number)
            rules << MergeRule{i, i == 0 ? QList<int>{} : i == 1 ? QList<int>{0} : QList<int>{0, 1}};
    showColumns(kindTitle(kind), cols, {}, rules, kind == Kind::Transfer ? 3 : 4);
    for (QLabel* l : m_totals) l->clear();
    // Loss: its lines; transfer: each transfer once (see VoucherQuery::Totals).
    if (kind != Kind::StockIn) {
        const VoucherQuery::Totals& t = m_sums;
        m_totals[0]->setText(QStringLiteral("数  量"));
        m_totals[1]->setText(roundedTotal(t.count));
        m_totals[2]->setText(QStringLiteral("金   额"));
        m_totals[3]->setText(roundedTotal(t.amount));
    }
}

QStringList QueryResultWindow::totalTexts() const {
    QStringList t;
    for (QLabel* l : m_totals) t << l->text();
    return t;
}

RecordSet QueryResultWindow::reportData() const {
    const QStringList names = VoucherQuery::columns(m_filter.kind);
    if (!m_page) return RecordSet(names, QVector<QVariant>());
    // The pages the grid holds, and those it has not shown yet read now and held for it; a line that was
    // gone before its page was first read has no row to print.
    const int total = m_rows, width = int(names.size());
    QVector<QVariant> cells;
    cells.reserve(qsizetype(total) * width);
    for (int first = 0; first < total; first += RecordSetModel::kBatch) {
        const RecordSet page = m_page(first, std::min(RecordSetModel::kBatch, total - first));
        for (int r = 0; r < page.rowCount(); ++r) {
            if (page.value(r, 1).isNull()) continue;  // dj_id: every line read has one
            for (int c = 0; c < width; ++c) cells << page.value(r, c);
        }
    }
    return RecordSet(names, cells);
}

report::ReportDesign QueryResultWindow::reportDesign() const { return queryReportDesign(m_filter.kind); }

void QueryResultWindow::print_set(int lxbl) {
    guard([&] { report::ReportOutput::run(reportDesign(), reportData(), report::PrintStamp::of(session()), lxbl, this); });
}

// 数据导出: the table of the result, its rows read again in the listed order by spans of dates, in one pass
// by a reader of its own over the lines the grid counted, and not held.
std::optional<ReportTable> QueryResultWindow::exportReport() const {
    ReportTable t = m_table;
    if (m_reader) {
        auto reader = std::make_shared<VoucherQuery::Reader>(*m_reader);
        reader->readInOnePass();
        t.range = [reader](int first, int count) { return reader->rows(first, count); };
    }
    return t;
}

}  // namespace tv
