#pragma once
#include "exchange/exporttable.h"
#include "store/recordset.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTableView;

namespace tv {

class Session;

// What a window exports: its grid (the model, the columns in the order shown without the hidden ones,
// their widths), how its columns go into cells, and its totals row.
struct ExportView {
    const QTableView* grid = nullptr;
    // By model column; a column not named here is a Number when the model formats it with a mask
    // (two decimals for "0.00"), else Text. A Number column without a mask
    // shows as many decimals as each figure has.
    QMap<int, exchange::CellKind> kinds;
    // The window's totals row by model column; empty: none.
    QMap<int, QString> totals;
    // Columns written before the grid's own that the grid leaves out (the goods code of a list that shows
    // names only, so that the file is read back by code), each with its text by row.
    struct Extra {
        exchange::ExportColumn column;
        std::function<QString(int row)> text;
    };
    QList<Extra> leading;
    // Columns written after the grid's own: the fields of a dictionary its list does not show, so that the
    // file carries every field the import reads.
    QList<Extra> trailing;
    // A result the grid reads by pages (its model has a paged source) streams instead: `rows` reads rows
    // first .. first + count - 1 in the grid's order, with the columns of the model's pages, and the export
    // keeps only the range it is writing: memory stays flat however many rows there are. Empty: the cells
    // come from the model.
    std::function<RecordSet(int first, int count)> rows;
};

// A list or result window that can be exported (数据导出, Ctrl+E, and `--export` on the command line).
class ExportSource {
public:
    virtual ~ExportSource() = default;
    // The window's title: the first line of the title block and the sheet's name.
    virtual QString exportTitle() const = 0;
    // The filters the rows were chosen by, in words ("入库单", "2026-12-01 至 2026-12-31", "供应商：…").
    virtual QStringList exportFilters() const { return {}; }
    // A window that shows a list or result of core exports that table, every column of it (title,
    // filters and view are then not asked for); nullopt: the grid as exportView() describes it.
    virtual std::optional<ReportTable> exportReport() const { return std::nullopt; }
    virtual ExportView exportView() const { return {}; }
};

// The table of a window as it shows it, preceded by the title block: title, company, the filters in words,
// the operator and the time of export (the session's clock).
exchange::ExportTable exportTableOf(const ExportSource& source, Session& session);

}  // namespace tv
