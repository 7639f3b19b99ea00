/*
 * Finds which goods item holds a barcode in spzd and gives in-store EAN-13 barcodes to items that
 * have none. giveInStore works in one transaction: it checks that the code is an entry, then
 * selects the final-level items at or below it that have no barcode. It numbers them from the
 * serial after highestInStoreSerial and asks holder to skip any barcode already taken. The static
 * overload runs this on the session's connection and writes an operator-log entry only when
 * something was given.
 */
#include "core/dictionaries/goodsbarcodes.h"

#include "core/session/oplog.h"
#include "core/session/session.h"
#include "core/terms/barcode.h"
#include "store/connection.h"

namespace tv {

QString GoodsBarcodes::holder(const QString& barcode, const QString& ownCode) {
    // An empty barcode returns empty without a query, so an empty barcode never counts as a clash.
    if (barcode.isEmpty()) return {};
    return m_conn.scalar(QStringLiteral("SELECT headcode FROM spzd WHERE sptm=? AND headcode<>?"), {barcode, ownCode})
        .toString();
}

qint64 GoodsBarcodes::highestInStoreSerial() {
    // In text order the highest 13-character code of the prefix comes first; one that is no in-store
    // EAN-13 (letters, a wrong check digit) is passed over.
    const RecordSet rs = m_conn.query(
        QStringLiteral("SELECT sptm FROM spzd WHERE sptm LIKE '20%' AND length(sptm)=13 ORDER BY sptm DESC"));
    // Rows come in descending text order, so the first one Barcode::inStoreSerial accepts (a
    // result of 0 or more) is the highest; with none the result is 0, and the first serial given
    // is 1.
    for (int r = 0; r < rs.rowCount(); ++r)
        if (const qint64 s = Barcode::inStoreSerial(rs.value(r, 0).toString()); s >= 0) return s;
    return 0;
}

std::optional<Refusal> GoodsBarcodes::giveInStore(const QString& code, QList<GivenBarcode>* given) {
    // Cleared first, so after a refusal the list is empty.
    given->clear();
    Transaction tx(m_conn);
    // The early return leaves the transaction uncommitted.
    if (code.isEmpty() || m_conn.scalar(QStringLiteral("SELECT count(*) FROM spzd WHERE headcode=?"), {code}).toInt() == 0)
        return Refusal{QStringLiteral("商品编码错误"), MsgIcon::Exclamation, kNoField};
    // The item itself, or the goods items (final-level entries) whose code starts with the category's.
    const RecordSet items = m_conn.query(
        QStringLiteral("SELECT headcode FROM spzd WHERE zzbj=1 AND (sptm IS NULL OR sptm='') AND "
                       "substr(headcode,1,?)=? ORDER BY headcode"),
        {code.size(), code});
    qint64 serial = highestInStoreSerial();
    for (int r = 0; r < items.rowCount(); ++r) {
        QString barcode;
        // The serial is counted on before each try, and the loop goes on while any item already
        // holds the code.
        do barcode = Barcode::inStoreEan13(++serial);
        while (!holder(barcode).isEmpty());
        const QString headcode = items.value(r, 0).toString();
        m_conn.exec(QStringLiteral("UPDATE spzd SET sptm=? WHERE headcode=?"), {barcode, headcode});
        given->append({headcode, barcode});
    }
    tx.commit();
    return std::nullopt;
}

std::optional<Refusal> GoodsBarcodes::giveInStore(Session& session, const QString& code, QList<GivenBarcode>* given) {
    auto refused = GoodsBarcodes(session.db_conn()).giveInStore(code, given);
    // No log entry is written for a refusal, nor when every item already had a barcode.
    if (!refused && !given->isEmpty())
        log_action(session, QStringLiteral("生成条码 %1（%2 个商品）").arg(code).arg(given->size()));
    return refused;
}

}  // namespace tv
