#pragma once
#include "store/recordset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tv {

// What a column's cells are, for the grid's alignment and for the cells of an exported file.
enum class ReportCell {
    Text,    // as shown
    Code,    // a code: always text, 0101001 keeps its zeros
    Number,  // a figure shown with `decimals` places
    Date     // yyyy-MM-dd
};

// One column of a list or result.
struct ReportColumn {
    QString title;  // the heading as the window shows it (the file's heading, trimmed)
    ReportCell cell = ReportCell::Text;
    // Where the column's value is in the rows: by name, or by position when the name is empty (a result
    // may have one name twice).
    QString field;
    int at = -1;
    int decimals = 2;  // Number: places shown; -1: as many as the figure has
    int width = 0;     // on screen, in pixels as designed; 0: as the grid likes
    // False for a code the window shows only by its name (the goods code beside 商品名称): a file
    // carries it, so that two goods of one name are told apart there; the grid does not show it.
    bool shown = true;
};

// A list or result as its window shows it and as its export, its print and the command line read it:
// the title, the filters it was made with in words, the columns, the rows and the totals row. A plain
// value made by the computation in core; the window holds the last one it showed.
struct ReportTable {
    QString title;
    QStringList filters;
    QList<ReportColumn> columns;
    // The rows, or, for a result read in ranges, `pagedRows` rows in all that range(first, count) reads
    // in order (`rows` then empty): the rows from `first` on, `count` of them, or from a reader that reads
    // in one pass as many as it brings at once (none past its last).
    RecordSet rows;
    int pagedRows = 0;
    std::function<RecordSet(int first, int count)> range;
    // The totals row by column (the same length as columns); empty: none.
    QStringList totals;

    int rowCount() const { return range ? pagedRows : rows.rowCount(); }
    // The text column `column` shows for row `row` of `rs` (the rows or one range of them): a figure
    // rounded to its places, nothing for a missing value.
    QString text(const RecordSet& rs, int row, int column) const;
    // The columns the grid shows, by their index in columns.
    QList<int> shownColumns() const;
    // The totals row's text under column (empty when there is none).
    QString total(int column) const { return totals.value(column); }
};

}  // namespace tv
