#pragma once
#include "printing/reportdesign.h"

#include <QString>

namespace tv {

// The list of 单据修改记录: the filters in words under the title, one line per history row (time,
// operator, action, kind, period, number, date and the change in words), page numbers below.
report::ReportDesign voucherHistoryReportDesign(const QString& filters);

}  // namespace tv
