#pragma once
#include "core/reports/voucherquery.h"
#include "printing/reportdesign.h"

namespace tv {

// The query report Report_csrc of a kind.
report::ReportDesign queryReportDesign(VoucherQuery::Kind kind);

}  // namespace tv
