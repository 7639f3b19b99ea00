#include "exchange/exporttable.h"

#include "core/session/session.h"

#include <algorithm>
#include <memory>

namespace tv::exchange {

namespace {

// Rows read at a time from a result read in ranges.
constexpr int kRange = 1024;

CellKind kindOf(ReportCell cell) {
    switch (cell) {
    case ReportCell::Code: return CellKind::Code;
    case ReportCell::Number: return CellKind::Number;
    case ReportCell::Date: return CellKind::Date;
    case ReportCell::Text: break;
    }
    return CellKind::Text;
}

}  // namespace

QStringList titleBlock(Session& session, const QStringList& filters) {
    QStringList lines;
    if (!session.params.sys_company.trimmed().isEmpty()) lines << session.params.sys_company.trimmed();
    if (!filters.isEmpty()) lines << filters.join(QStringLiteral("  "));
    lines << QStringLiteral("操作员：%1  导出时间：%2")
                 .arg(session.current_operator, session.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return lines;
}

ExportTable exportTable(const ReportTable& table, Session& session) {
    ExportTable t;
    t.title = table.title;
    t.headLines = titleBlock(session, table.filters);
    for (const ReportColumn& c : table.columns) {
        ExportColumn e;
        e.title = c.title.trimmed();
        e.kind = kindOf(c.cell);
        e.decimals = c.cell == ReportCell::Number ? c.decimals : 0;
        // The design's width in pixels at about seven to a character, never narrower than the heading.
        e.width = std::max(double(e.title.size()) * 2 + 2, c.width > 0 ? c.width / 7.0 : 10.0);
        t.columns << e;
    }
    t.rows = table.rowCount();
    auto source = std::make_shared<ReportTable>(table);
    if (table.range) {
        // A range of rows at a time, read when the writer reaches it and let go after it.
        // A read may bring more rows than asked (a reader in one pass returns what it read at once) or none
        // (past the last line of one that reads fewer than were counted): the rows after them are empty.
        struct Range {
            int first = -1;
            int end = -1;
            RecordSet rows;
        };
        auto range = std::make_shared<Range>();
        t.cell = [source, range](int row, int column) {
            if (range->first < 0 || row < range->first || row >= range->end) {
                const int count = std::min(kRange, source->pagedRows - row);
                range->rows = RecordSet();
                range->rows = source->range(row, count);
                range->first = row;
                range->end = range->rows.rowCount() > 0 ? row + range->rows.rowCount() : source->pagedRows;
            }
            const int at = row - range->first;
            return at < range->rows.rowCount() ? source->text(range->rows, at, column) : QString();
        };
    } else {
        t.cell = [source](int row, int column) { return source->text(source->rows, row, column); };
    }
    t.totals = table.totals;
    return t;
}

}  // namespace tv::exchange
