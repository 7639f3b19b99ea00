#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tv::exchange {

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

// Reads a CSV file: UTF-8 with or without a byte-order mark, GB18030 when the bytes are not UTF-8;
// fields separated by comma, semicolon or tab (whichever the first line uses most outside quotes);
// quoted fields may hold separators, doubled quotes and line breaks.
bool readCsv(const QString& file, SheetRows* out, QString* error);
// The same on bytes already read.
SheetRows parseCsv(const QByteArray& bytes);

// Either of the two by the file's extension.
bool readSheet(const QString& file, SheetRows* out, QString* error, const QString& sheet = {});

// The text of an Excel date serial (1900 date system): yyyy-MM-dd, with hh:mm:ss when it has a time.
QString excelDateText(double serial);

}  // namespace tv::exchange
