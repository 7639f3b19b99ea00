#pragma once
// The cells of an .xlsx workbook's sheet, read as a spreadsheet shows them.
#include "exchange/sheetreader.h"

namespace tv::exchange {

// The rows of an .xlsx file's sheet (the first, or the one of that name) to a sink; info (when given) gets
// the workbook's sheet names, the sheet read and the rows it says it holds. Knows the package as Excel,
// LibreOffice and other writers make it: shared and inline strings, numbers, dates by their number
// format, booleans and formula results. Throws FileRefused for a file beyond the limits or damaged.
// The refusal: the file is no workbook, has no such sheet, or its sheet is broken.
std::optional<Refusal> scanXlsx(const QString& file, const RowSink& sink, const QString& sheet, SheetRows* info);

}  // namespace tv::exchange
