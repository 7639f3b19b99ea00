#pragma once
#include "core/stock/stocktake.h"
#include "printing/reportdesign.h"
#include "store/recordset.h"

namespace tv {

// The print of a count. While counting: the count sheet, one ruled row per goods item with an empty box to
// write the counted quantity in (and a box for remarks); blind, or with the book quantities. A completed
// count: the book, the movements counted in, the counted quantity, the difference, its price and amount,
// the totals, who counted, who started it and who completed it.
report::ReportDesign stocktakeDesign(const Stocktake::Sheet& sheet, bool withBook);
// The rows the design reads (serial number, codes, names, the figures as texts; empty when not counted).
RecordSet stocktakeRows(const Stocktake::Sheet& sheet, bool withBook);

}  // namespace tv
