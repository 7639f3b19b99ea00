#pragma once
// What the files of VoucherStore share (voucherstore.cpp: reading, finding, deleting; vouchercheck.cpp:
// the checks of a save; voucherwrite.cpp: the save's writes). Not for other users.
#include "core/vouchers/voucherline.h"
#include "core/terms/voucherfields.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <cmath>
#include <optional>

namespace tv::voucherstore_detail {

inline QString textOf(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

inline QVariant nullIfEmpty(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// A figure of a line as bound: Null for an empty cell.
inline QVariant figureOf(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// The voucher date as stored: yyyy-MM-dd, Null when none.
inline QVariant dateOf(const QDate& d) {
    return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
}

}  // namespace tv::voucherstore_detail
