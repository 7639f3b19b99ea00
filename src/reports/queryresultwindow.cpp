#include "reports/queryresultwindow.h"

#include "core/numberformat.h"
#include "core/session.h"
#include "printing/queryprint.h"
#include "printing/reportoutput.h"
#include "reports/mergedgrid.h"
#include "reports/resulttext.h"
#include "widgets/recordsetmodel.h"
#include "exchange/filterwords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace tv {

using Kind = VoucherQuery::Kind;

namespace {

struct ColumnSpec {
    const char* title;
    int twips;  // 0 = as the grid likes, -1 = hidden
    bool number;
};

QList<ColumnSpec> columnsOf(Kind kind) {
    switch (kind) {
    case Kind::Loss:
        return {{" 日  期", 1000, false}, {"单据号", 600, false},     {"  手工号", 600, false}, {"  商品名称", 1200, false},
                {"部   门", 1000, false}, {"部  门", -1, false},     {"数  量  ", 0, true},    {"单  价  ", 0, true},
                {"金  额  ", 0, true},    {"制   单", 800, false},   {"复  核", 800, false},   {"记  账", 800, false}};
    case Kind::Transfer:
        return {{" 日  期", 850, false},  {"单据号", 600, false},   {"  商品名称", 1200, false}, {"部  门", 1000, false},
                {"手工号", 1000, false},  {"数  量  ", 0, true},    {"单  价  ", 0, true},       {"金  额  ", 0, true},
                {"制   单", 800, false},  {"复  核", 800, false},   {"记  账", 800, false}};
    case Kind::StockIn: break;
    }
    return {{" 日 期", 1000, false},  {"单据号", 600, false},    {"  手工号", 600, false}, {"  商品名称", 1200, false},
            {"供应商", 800, false},   {"部  门", 1000, false},   {"采购部门", 1000, false}, {"数  量   ", 0, true},
            {"单  价   ", 0, true},   {"金   额  ", 0, true},    {"制   单", 800, false},  {"复  核", 800, false},
            {"记  账", 800, false}};
}

}  // namespace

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
    auto reader = std::make_shared<VoucherQuery::Reader>(session().db_conn(), filter, filter.kind != Kind::StockIn);
    m_reader = reader;
    m_rows = int(reader->rowCount());
    m_sums = reader->totals();
    m_filter = filter;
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
    QList<ModelColumn> cols;
    QList<int> hidden;
    const QList<ColumnSpec> spec = columnsOf(kind);
    for (int i = 0; i < spec.size(); ++i) {
        ModelColumn c;
        c.title = QString::fromUtf8(spec[i].title);
        c.width = spec[i].twips > 0 ? spec[i].twips / 12 : 0;
        // The date column shows a whole date in the program's font, however narrow its design width.
        if (i == 0) c.width = std::max(c.width, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("2026-12-31")) + 16);
        c.align = spec[i].number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
        c.mask = spec[i].number ? QStringLiteral("0.00") : QString();
        // Positional: the result has the same column name twice for loss (the goods name).
        c.text = [i, mask = c.mask](const RecordSet& rs, int row) {
            const QVariant v = rs.value(row, i);
            if (v.isNull()) return QString();
            return mask.isEmpty() ? v.toString() : report::formatValue(v, mask);
        };
        cols << c;
        if (spec[i].twips < 0) hidden << i;
    }
    // Equal neighbouring cells show as one: the date, then the number within a date, then every other
    // text within one voucher (same date and number); figures never.
    QList<MergeRule> rules;
    for (int i = 0; i < spec.size(); ++i)
        if (!spec[i].number) rules << MergeRule{i, i == 0 ? QList<int>{} : i == 1 ? QList<int>{0} : QList<int>{0, 1}};
    showColumns(kindTitle(kind), cols, hidden, rules, kind == Kind::Transfer ? 3 : 4);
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

// Titled as the query window the result comes from.
QString QueryResultWindow::exportTitle() const { return QStringLiteral("单据查询"); }

QStringList QueryResultWindow::exportFilters() const { return exchange::queryFilterWords(session().db_conn(), m_filter); }

ExportView QueryResultWindow::exportView() const {
    using exchange::CellKind;
    ExportView v;
    v.grid = m_grid;
    v.kinds = {{0, CellKind::Date}, {1, CellKind::Code}, {2, CellKind::Code}};
    if (m_filter.kind == Kind::Transfer) v.kinds = {{0, CellKind::Date}, {1, CellKind::Code}, {4, CellKind::Code}};
    // The rows stream to the file a range at a time, read again in the listed order and not held.
    // A reader of its own over the lines the grid counted, continuing by key from range to range.
    if (m_reader) {
        auto reader = std::make_shared<VoucherQuery::Reader>(*m_reader);
        v.rows = [reader](int first, int count) { return reader->rows(first, count); };
    }
    // The totals the window shows below the grid (loss and transfer), under their columns.
    if (m_filter.kind != Kind::StockIn) {
        const int count = m_filter.kind == Kind::Loss ? 6 : 5;
        v.totals = {{0, QStringLiteral("合计")}, {count, roundedTotal(m_sums.count)}, {count + 2, roundedTotal(m_sums.amount)}};
    }
    return v;
}

}  // namespace tv
