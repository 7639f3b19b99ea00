/*
 * Decides what a barcode scanned into a voucher's goods cell does, using the 扫码累加 parameter stored
 * in stcs, the next quantity of a rescanned line, and whether a text has the form of a scanned
 * code.
 */
#include "core/vouchers/scanentry.h"

#include "core/terms/barcode.h"
#include "core/terms/fieldcheck.h"
#include "core/vouchers/voucherlookup.h"
#include "store/connection.h"

namespace tv {

const QString ScanEntry::kParameter = QStringLiteral("扫码累加");
const QString ScanEntry::kDescription = QStringLiteral("扫描上一行的商品时：是 数量加一，否 另起一行");

// Only 否 after trimming starts a new line, so an empty or misspelt value adds.
bool ScanEntry::addsToLineAbove(const QString& value) { return value.trimmed() != QStringLiteral("否"); }

bool ScanEntry::addsToLineAbove(Connection& db) {
    const RecordSet rs = db.query(QStringLiteral("SELECT valuenr FROM stcs WHERE sm=? AND lx='st' ORDER BY id"), {kParameter});
    // With no row the parameter counts as 是, and with several rows the one of highest id decides.
    return rs.isEmpty() || addsToLineAbove(rs.value(rs.rowCount() - 1, 0).toString());
}

QString ScanEntry::valueRefusal(const QString& value) {
    const QString v = value.trimmed();
    if (v == QStringLiteral("是") || v == QStringLiteral("否")) return {};
    return kParameter + QStringLiteral("参数只能是 是 或 否！");
}

QString ScanEntry::oneMore(const QString& count) {
    if (count.trimmed().isEmpty()) return QStringLiteral("1");
    // A count "3" yields generalNumber(4); a count that does not parse yields an empty text.
    const auto n = parseNumber(count);
    if (!n) return {};
    return generalNumber(*n + 1);
}

bool ScanEntry::looksScanned(const QString& text) {
    const QString t = Barcode::normalised(text);
    switch (Barcode::kindOf(t)) {
    case BarcodeKind::Ean13:
    case BarcodeKind::Ean8:
    // Other barcode kinds, or a failed check digit, do not count as scanned.
    case BarcodeKind::UpcA: return Barcode::checkDigitHolds(t);
    default: return false;
    }
}

}  // namespace tv
