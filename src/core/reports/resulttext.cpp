/*
 * Holds text that result windows write the same way. kindTitle maps a query kind to its spaced
 * title, StockIn and any other value giving 入 库 单. roundedTotal rounds a total to cents and
 * formats it through report::formatNumber.
 */
#include "core/reports/resulttext.h"

#include "core/terms/numberformat.h"

#include <cmath>

namespace tv {

QString kindTitle(VoucherQuery::Kind kind) {
    switch (kind) {
    case VoucherQuery::Kind::Loss: return QStringLiteral("报 损 单");
    case VoucherQuery::Kind::Transfer: return QStringLiteral("调 拔 单");
    case VoucherQuery::Kind::StockIn: break;
    }
    return QStringLiteral("入 库 单");
}

QString roundedTotal(double value, const QString& mask) {
    const double r = std::round(value * 100.0) / 100.0;
    // r == 0 is also true for -0.0, so a total such as -0.004, which rounds to -0.0, is written as
    // plain zero.
    return report::formatNumber(r == 0 ? 0.0 : r, mask);
}

}  // namespace tv
