#pragma once
#include "printing/reportdesign.h"

#include <QString>
#include <array>

namespace tv {

// The department balance report Report_sfjc: department and date in the header, one line per goods item
// of the data (columns name and the eight figures), the totals of the window under their columns.
report::ReportDesign stockBalanceReportDesign(const QString& department, const QString& date,
                                              const std::array<QString, 8>& totals);

}  // namespace tv
