#pragma once
#include "core/voucherquery.h"
#include "printing/reportdesign.h"

#include <QString>

namespace tv {

// What the summary report prints above its columns: the filter captions and values and the dates.
struct SummaryReportTexts {
    QString caption1, value1, caption2, value2, dateFrom, dateTo;
};

// The summary report of a kind: rows per department and goods item, the totals of quantity and amount.
report::ReportDesign summaryReportDesign(VoucherQuery::Kind kind, const SummaryReportTexts& texts);

}  // namespace tv
