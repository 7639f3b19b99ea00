#pragma once
#include "core/reports/vouchersummary.h"
#include "printing/reportdesign.h"

#include <QString>

namespace tv {

// The summary report of a kind: rows per department and goods item, the totals of quantity and amount.
report::ReportDesign summaryReportDesign(VoucherQuery::Kind kind, const SummaryReportTexts& texts);

}  // namespace tv
