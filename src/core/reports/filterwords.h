#pragma once
#include "core/reports/voucherquery.h"

#include <QStringList>

namespace tv {

class Connection;

// The name of a department (bmzd), supplier (wlzd) or goods item (spzd) by its code; the code itself
// when no entry has it, empty for an empty code.
QString departmentName(Connection& conn, const QString& code);
QString supplierName(Connection& conn, const QString& code);
QString goodsName(Connection& conn, const QString& code);

// The voucher name of a kind: 入库单, 报损单, 调拨单.
QString kindName(VoucherQuery::Kind kind);

// The filled filters of a voucher query in words, for the title block of an export or a print:
// "入库单", "2026-12-01 至 2026-12-31", "供应商：华北供应商", ...
QStringList queryFilterWords(Connection& conn, const VoucherQuery::Filter& filter);

}  // namespace tv
