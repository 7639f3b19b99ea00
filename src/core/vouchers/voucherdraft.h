#pragma once
#include "core/vouchers/voucherline.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace tv {

// A new voucher that another window hands to a voucher window to start with (采购建议's 生成入库单): the
// party of its header (for a stock-in the supplier; empty: for the operator to choose) and its lines. The
// operator checks and saves it like any new voucher.
struct VoucherDraft {
    QString party;
    QList<VoucherLine> lines;
};

}  // namespace tv

Q_DECLARE_METATYPE(tv::VoucherDraft)
