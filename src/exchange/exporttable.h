#pragma once
#include "core/terms/message.h"
#include "core/terms/reporttable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tv {
class Session;
}

namespace tv::exchange {

// How a column's shown text goes into a spreadsheet cell.
enum class CellKind {
    Text,    // as shown
    Code,    // as shown, always text: 0101001 keeps its zeros
    Number,  // a number (the shown text without digit grouping); the column's decimals give its format
    Date     // yyyy-MM-dd as a date; other text as shown
};

struct ExportColumn {
    QString title;
    CellKind kind = CellKind::Text;
    int decimals = 2;     // Number: places shown; -1: as many as the number has
    double width = 10;    // in characters, as the grid shows it
};

// One table as a window shows it, ready to be written: a title block, the heading row, the rows (as
// shown texts, read one at a time so that a large result is never held twice) and the totals row.
struct ExportTable {
    QString title;          // the window's title: the first line of the title block and the sheet's name
    QStringList headLines;  // company, the filters in words, operator and time of export
    QList<ExportColumn> columns;
    int rows = 0;
    std::function<QString(int row, int column)> cell;
    QStringList totals;     // the totals row by column (empty: none)
};

// The title block's lines under the title: the company, the filters in words, the operator and the time
// of export (the session's clock).
QStringList titleBlock(Session& session, const QStringList& filters);

// A list or result as its window shows it, every column of it (also the codes the window shows only by
// name), under its title block: what both the window's 数据导出 and `--export` write.
ExportTable exportTable(const ReportTable& table, Session& session);

enum class Format { Xlsx, Csv, Unknown };
enum class Encoding { Utf8, Gb18030 };

// The format a file's extension asks for (.xlsx, .csv; case ignored).
Format formatOf(const QString& file);

struct WriteOptions {
    Encoding encoding = Encoding::Utf8;  // CSV only; UTF-8 starts with a byte-order mark
    // Called every few hundred rows with the rows written and the rows in all; false cancels.
    std::function<bool(int done, int total)> progress;
};

// How a write that did not fail ended: the file is there, or the operator cancelled it.
enum class WriteOutcome { Written, Cancelled };

// Writes the table to the file in the format of its extension. The file is written under a temporary
// name beside it and renamed at the end: a cancelled or failed export leaves no file and an earlier file
// of the name as it was. A file that cannot be written is refused with one line for the operator.
Refusable<WriteOutcome> writeTable(const ExportTable& table, const QString& file, const WriteOptions& options);

// The number a shown figure stands for ("1,234.50" -> 1234.5, digits grouped by threes); ok is false for
// text that is none.
double shownNumber(const QString& text, bool* ok);
// The text of a shown figure as a plain number ("1,234.50" -> "1234.50"); text that is no figure as it is.
QString plainFigure(const QString& shown);

// A CSV cell's text: text that a spreadsheet program would take for a formula (it begins with =, +, -,
// @, a tab or a carriage return, after any ' ) is written with a ' before it; the import takes one off
// again, so that every text comes back as it was.
QString guardCsvText(const QString& text);
QString unguardCsvText(const QString& text);

}  // namespace tv::exchange
