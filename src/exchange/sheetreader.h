#pragma once
#include "core/terms/message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tv::exchange {

// What a file may ask of the reader, in one place: a file beyond them is refused with a message about
// the file, never read on (a few kilobytes can unpack to gigabytes, a cell reference can name a column
// millions of letters away).
struct ReadLimits {
    static constexpr int kMaxColumns = 16384;        // A..XFD, the columns a sheet has
    static constexpr int kMaxRows = 1048576;         // the rows a sheet has
    // Characters a row's imported cells hold together; no cell is read longer (no entry comes near it).
    static constexpr qsizetype kMaxCellText = 16000;
    // Bytes one token of a part may take (a cell's text with its character references, a tag).
    static constexpr qsizetype kMaxTokenBytes = kMaxCellText * 8;
    static constexpr qint64 kMaxWholePart = qint64(64) << 20;     // a part read whole: workbook, relationships, styles
    static constexpr qint64 kMaxStreamedPart = qint64(4) << 30;   // a sheet, read as it comes
    static constexpr qint64 kMaxSharedStrings = qint64(1) << 30;  // shared strings, kept as they are read
    // Unpacked bytes for each packed byte, for parts beyond kRatioFrom: XML of real sheets packs 5 to
    // 50 times, a bomb about a thousand.
    static constexpr qint64 kMaxRatio = 250;
    static constexpr qint64 kRatioFrom = qint64(4) << 20;
    static constexpr int kMaxParts = 100000;         // entries of the package
};

// The cells of one sheet as texts, row by row, as a spreadsheet shows them to someone typing them in:
// text as it is, numbers without a format ("8.5", "0901001" only when stored as text), dates as
// yyyy-MM-dd (with hh:mm:ss when they hold a time), booleans as TRUE/FALSE. Empty rows in the middle
// stay (as empty lists) so that a row's index + 1 is the row number the spreadsheet shows.
struct SheetRows {
    QList<QStringList> rows;
    QStringList sheets;  // the workbook's sheet names (a CSV file: none)
    QString sheet;       // the sheet read
    qsizetype expectedRows = 0;  // the rows the file says it holds, to make room for them (0: unknown)
};

// Takes the rows of a sheet one at a time: index is the 0-based row (the spreadsheet's row number - 1),
// cells the row's texts with trailing empty cells left out. Rows without any text are not passed. Returns
// false to stop reading.
using RowSink = std::function<bool(int index, const QStringList& cells)>;
// Passes the rows of a sheet to a sink; the refusal (one line for the operator) when they cannot be read
// through. A sink that stops the reading is no refusal.
using RowSource = std::function<std::optional<Refusal>(const RowSink& sink)>;

// The rows of an .xlsx or .csv file (by its extension), read as they come: a sheet of any size holds one
// row in memory at a time, and each pass reads the file again; .xlsx: the first sheet, or the one of that
// name. Read on a second thread while the sink takes them on the caller's (a few hundred rows ahead at
// most, so that memory stays flat). A file refused as it is read passes rows up to the fault, then fails
// with one line for the operator.
RowSource fileRows(const QString& file, const QString& sheet = {});
// Any source read so.
RowSource readAhead(RowSource source);
// Rows already in memory (they must outlive the source).
RowSource memoryRows(const SheetRows& rows);
// The sheet names, the sheet read and the first `count` rows of a file (the headings are among them), as
// the preview shows them (count 0: the names alone). The refusal says why the file cannot be read.
Refusable<SheetRows> readSheetHead(const QString& file, const QString& sheet = {}, int count = 20);

// The line for the operator when reading a file failed otherwise than the reader says (memory ran out):
// what is wrong with the file, in words.
QString unreadableText(const QString& file);

}  // namespace tv::exchange
