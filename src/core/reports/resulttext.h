#pragma once
#include "core/reports/voucherquery.h"

#include <QString>

namespace tv {

// What the result tables and their windows write the same way.

// The title over the result of a voucher kind: 入 库 单, 调 拔 单, 报 损 单.
QString kindTitle(VoucherQuery::Kind kind);

// A total as the result windows show it: rounded to cents, never "-0", in a mask of report::formatNumber
// (the general form when empty, "0.00" for two decimals without grouping).
QString roundedTotal(double value, const QString& mask = {});

}  // namespace tv
