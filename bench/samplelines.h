#pragma once
// The voucher lines the save benchmarks store: one goods item after the other, quantities 1, 2, 3...
#include "core/vouchers/voucherstore.h"

#include <QList>
#include <QString>

namespace tv::bench {

// goods: items with code, unit and price; every line goes to the store given.
template <class GoodsList>
QList<VoucherLine> sampleLines(const GoodsList& goods, const QString& store, int count) {
    QList<VoucherLine> grid;
    for (int l = 0; l < count; ++l) {
        const auto& g = goods[l % goods.size()];
        VoucherLine line;
        line.headcode = g.code;
        line.goodsName = QStringLiteral("x");
        line.ckcode = store;
        line.deptName = QStringLiteral("y");
        line.spdw = g.unit;
        line.count = l + 1;
        line.price = g.price;
        line.amount = (l + 1) * g.price;
        grid << line;
    }
    return grid;
}

}  // namespace tv::bench
