#pragma once
// CSV files read as a spreadsheet reads them.
#include "exchange/sheetreader.h"

namespace tv::exchange {

// The rows of a CSV file to a sink: UTF-8 with or without a byte-order mark, UTF-16 with its mark (a
// spreadsheet's "Unicode text"), GB18030 when the bytes are not UTF-8; fields separated by comma,
// semicolon or tab (whichever the first line uses most outside quotes); quoted fields may hold separators,
// doubled quotes and line breaks. info (when given) gets about how many rows the file holds. Throws
// FileRefused for a cell beyond the limits.
std::optional<Refusal> scanCsv(const QString& file, const RowSink& sink, SheetRows* info);

}  // namespace tv::exchange
