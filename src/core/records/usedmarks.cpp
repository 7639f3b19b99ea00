/*
 * Builds and runs UPDATEs that set used_tag to 1 on supplier, department and goods entries that
 * are still 0. ofVoucher finds the entries through subqueries over one voucher's code and ckv
 * rows. mark takes a list of codes for one dictionary table and limits the update with condition.
 */
#include "core/records/usedmarks.h"

#include "core/terms/dictionarykind.h"

namespace tv::UsedMarks {

namespace {

// The order dj_id, year, month, bj matches the placeholders of every statement in ofVoucher.
QVariantList keyValues(const VoucherHistory::Key& k) { return {k.dj_id, k.year, k.month, k.bj}; }

const DictionaryKind* kindOfTable(const QString& table) {
    for (const DictionaryKind* k : DictionaryKind::all())
        if (k->table == table) return k;
    return nullptr;
}

}  // namespace

QList<Statement> ofVoucher(const VoucherHistory::Key& k) {
    static const QString goods = QStringLiteral(
        "UPDATE spzd SET used_tag=1 WHERE used_tag=0 AND headcode IN (SELECT headcode FROM ckv WHERE dj_id=? AND "
        "year=? AND month=? AND bj=?)");
    static const QString depts = QStringLiteral(
        "UPDATE bmzd SET used_tag=1 WHERE used_tag=0 AND (bmcode IN (SELECT ckcode FROM ckv WHERE dj_id=? AND "
        "year=? AND month=? AND bj=?) OR bmcode IN (SELECT bmcode FROM code WHERE dj_id=? AND year=? AND month=? "
        "AND bj=?))");
    static const QString suppliers = QStringLiteral(
        "UPDATE wlzd SET used_tag=1 WHERE used_tag=0 AND wlcode IN (SELECT wlcode FROM code WHERE dj_id=? AND "
        "year=? AND month=? AND bj=?)");
    const QVariantList v = keyValues(k);
    // The department statement has two subqueries, each taking the four key values, so it gets the
    // list twice (8 values).
    return {{goods, v}, {depts, QVariantList(v) << v}, {suppliers, v}};
}

void markVoucher(Connection& db, const VoucherHistory::Key& voucher) {
    for (const Statement& s : ofVoucher(voucher)) db.exec(s.sql, s.params);
}

// zzbj=0 covers non-leaf entries, which are marked whatever the kind's use condition says.
QString condition(const DictionaryKind& kind) { return QStringLiteral("zzbj=0 OR %1").arg(kind.useCondition); }

void mark(Connection& db, const QString& table, const QStringList& codes) {
    const DictionaryKind* kind = kindOfTable(table);
    // A table name that matches no DictionaryKind, or an empty code list, does nothing.
    if (!kind || codes.isEmpty()) return;
    // In pieces: the file takes at most 999 values a statement.
    constexpr int kPiece = 500;
    // For example, 1200 codes run as three statements of 500, 500 and 200 codes.
    for (int from = 0; from < codes.size(); from += kPiece) {
        const QStringList piece = codes.mid(from, kPiece);
        QVariantList values;
        for (const QString& c : piece) values << c;
        // The table and code column in the SQL text come from the matched DictionaryKind. The
        // codes are bound as values.
        db.exec(QStringLiteral("UPDATE %1 SET used_tag=1 WHERE used_tag=0 AND %2 IN (%3) AND (%4)")
                    .arg(kind->table, kind->codeColumn,
                         QStringList(QList<QString>(piece.size(), QStringLiteral("?"))).join(','), condition(*kind)),
                values);
    }
}

}  // namespace tv::UsedMarks
