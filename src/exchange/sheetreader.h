#pragma once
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
// Passes the rows of a sheet to a sink; false (error: one line for the operator) when they cannot be read.
using RowSource = std::function<bool(const RowSink& sink, QString* error)>;

// The rows of a file read as they come: a sheet of any size holds one row in memory at a time, and each
// pass reads the file again. info (when given) gets the workbook's sheet names and the sheet read.
bool scanSheet(const QString& file, const RowSink& sink, QString* error, const QString& sheet = {}, SheetRows* info = nullptr);
// The file's rows read on a second thread while the sink takes them on the caller's (a few hundred rows
// ahead at most, so that memory stays flat).
RowSource fileRows(const QString& file, const QString& sheet = {});
// Any source read so.
RowSource readAhead(RowSource source);
// Rows already in memory (they must outlive the source).
RowSource memoryRows(const SheetRows& rows);
// The sheet names and the first `count` rows of a file (the headings are among them).
bool readSheetHead(const QString& file, SheetRows* out, QString* error, const QString& sheet = {}, int count = 20);

// Reads the first sheet of an .xlsx file, or the sheet of that name. Knows the package (a zip of XML
// parts) as Excel, LibreOffice and other writers make it: shared and inline strings, numbers, dates by
// their number format, booleans and formula results. error: one line for the operator.
bool readXlsx(const QString& file, SheetRows* out, QString* error, const QString& sheet = {});

// Reads a CSV file: UTF-8 with or without a byte-order mark, UTF-16 with its mark (a spreadsheet's
// "Unicode text"), GB18030 when the bytes are not UTF-8;
// fields separated by comma, semicolon or tab (whichever the first line uses most outside quotes);
// quoted fields may hold separators, doubled quotes and line breaks.
bool readCsv(const QString& file, SheetRows* out, QString* error);
// The same on bytes already read.
SheetRows parseCsv(const QByteArray& bytes);

// The line for the operator when reading a file failed otherwise than the reader says (memory ran out):
// what is wrong with the file, in words.
QString unreadableText(const QString& file);

// Either of the two by the file's extension.
bool readSheet(const QString& file, SheetRows* out, QString* error, const QString& sheet = {});

// The text of an Excel date serial: yyyy-MM-dd, with hh:mm:ss when it has a time. date1904: the workbook
// counts its days from 1904-01-01 (workbookPr date1904), not from 1900.
QString excelDateText(double serial, bool date1904 = false);

// Spreadsheet strings escape characters XML cannot hold as _xHHHH_ (_x000D_ a carriage return, _x005F_
// the underscore of a literal "_x...._"): the text with them decoded.
QString decodeEscapes(const QString& text);


}  // namespace tv::exchange
