/*
 * Builds the exchange table of a window: either the core's report table when the source supplies
 * one, or a table that mirrors the grid, with leading extra columns, the grid's visible columns in
 * the order shown, and trailing extra columns. Grid cells come from one of three readers chosen
 * here: a streaming reader that fetches kExportRange rows at a time through view.rows,
 * RecordSetModel's cellText, or plain model data. Column kinds and decimals follow the model's
 * masks unless the view names a kind, and widths follow the grid's column widths.
 */
#include "widgets/exportsource.h"
#include "core/session/session.h"
#include "widgets/recordsetmodel.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <memory>

namespace tv {

namespace {

// Rows read at a time by an export that streams.
constexpr int kExportRange = 1024;

// Counts characters after the last dot: "0.00" gives 2, "#,##0" gives 0, and "0." gives 0.
int decimalsOf(const QString& mask) {
    const int dot = int(mask.lastIndexOf(QLatin1Char('.')));
    return dot < 0 ? 0 : int(mask.size()) - dot - 1;
}

}  // namespace

exchange::ExportTable exportTableOf(const ExportSource& source, Session& session) {
    using exchange::CellKind;
    if (std::optional<ReportTable> report = source.exportReport()) return exchange::exportTable(*report, session);
    const ExportView view = source.exportView();
    exchange::ExportTable t;
    t.title = source.exportTitle();
    t.headLines = exchange::titleBlock(session, source.exportFilters());
    // Without a grid or model the table holds only the title block: no columns and no rows.
    if (!view.grid || !view.grid->model()) return t;

    const QAbstractItemModel* model = view.grid->model();
    const auto* rsModel = qobject_cast<const RecordSetModel*>(model);
    const QHeaderView* header = view.grid->horizontalHeader();
    QList<int> shown;  // model columns in the order shown
    // Walks visual positions so columns come out in the order the operator arranged them; hidden
    // columns are skipped.
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical >= 0 && !view.grid->isColumnHidden(logical)) shown << logical;
    }
    // At least 1 so the width division below never divides by zero.
    const double charWidth = std::max(1, view.grid->fontMetrics().averageCharWidth());
    for (const ExportView::Extra& e : view.leading) t.columns << e.column;
    for (int m : shown) {
        exchange::ExportColumn c;
        c.title = model->headerData(m, Qt::Horizontal).toString().trimmed();
        const QString mask = rsModel && m < rsModel->columns().size() ? rsModel->columns().at(m).mask : QString();
        if (view.kinds.contains(m)) {
            c.kind = view.kinds.value(m);
        } else {
            c.kind = mask.isEmpty() ? CellKind::Text : CellKind::Number;
        }
        // A figure the grid shows without a mask keeps as many decimals as it has.
        c.decimals = mask.isEmpty() ? -1 : decimalsOf(mask);
        // Width in characters is the larger of twice the title length plus 2 and the grid's pixel
        // width over the average character width: a 4-character title in a 200-pixel column at 8
        // pixels a character gives max(10, 25) = 25.
        c.width = std::max(double(c.title.size()) * 2 + 2, view.grid->columnWidth(m) / charWidth);
        t.columns << c;
    }
    for (const ExportView::Extra& e : view.trailing) t.columns << e.column;
    const qsizetype lead = view.leading.size();
    const QList<ExportView::Extra> leading = view.leading;
    // Columns past the grid's own: the trailing ones.
    const qsizetype trail = lead + shown.size();
    const QList<ExportView::Extra> trailing = view.trailing;
    if (rsModel && view.rows) {
        // A range of rows at a time, read when the writer reaches it and let go after it.
        struct Range {
            int first = -1;
            RecordSet rows;
        };
        // Shared so that every copy of the cell function uses the one cached range.
        auto range = std::make_shared<Range>();
        t.rows = rsModel->totalRows();
        t.cell = [rsModel, shown, leading, lead, trailing, trail, range, read = view.rows, total = t.rows](int row, int column) {
            if (column < lead) return leading.at(column).text(row);
            if (column >= trail) return trailing.at(column - trail).text(row);
            // Example with kExportRange 1024: row 2500 gives first = 2500 - 452 = 2048 and reads
            // up to 1024 rows from there, so rows 2048 to 3071 are then served from the cache; a
            // row outside it triggers a new read.
            if (range->first < 0 || row < range->first || row >= range->first + kExportRange) {
                range->first = row - row % kExportRange;
                // The old range is released before the next read, so two ranges are never held at
                // once.
                range->rows = RecordSet();
                range->rows = read(range->first, std::min(kExportRange, total - range->first));
            }
            const int at = row - range->first;
            // A read that returned fewer rows than asked gives empty text for the rows past its
            // end.
            return at < range->rows.rowCount() ? rsModel->textOf(range->rows, at, shown.at(column - lead)) : QString();
        };
    } else if (rsModel) {
        t.rows = rsModel->totalRows();
        t.cell = [rsModel, shown, leading, lead, trailing, trail](int row, int column) {
            return column < lead      ? leading.at(column).text(row)
                   : column >= trail ? trailing.at(column - trail).text(row)
                                     : rsModel->cellText(row, shown.at(column - lead));
        };
    } else {
        t.rows = model->rowCount();
        t.cell = [model, shown, leading, lead, trailing, trail](int row, int column) {
            return column < lead      ? leading.at(column).text(row)
                   : column >= trail ? trailing.at(column - trail).text(row)
                                     : model->data(model->index(row, shown.at(column - lead))).toString();
        };
    }
    if (!view.totals.isEmpty()) {
        // The totals row lines up with the columns: empty under leading extras, the window's total
        // or empty under each grid column, empty under trailing extras.
        t.totals = QStringList(lead, QString());
        for (int m : shown) t.totals << view.totals.value(m);
        for (qsizetype i = 0; i < trailing.size(); ++i) t.totals << QString();
    }
    return t;
}

}  // namespace tv
