/*
 * Builds label data from spzd rows: labelOf copies the five columns of kColumns, in order, into a
 * GoodsLabel. ofGoods checks each code and expands it through ofCategory, while ofVoucherLines
 * gives one label or one per unit for each line and names the line's store. stores lists the
 * departments that hold stock.
 */
#include "core/dictionaries/goodslabels.h"

#include "core/terms/dictionarykind.h"
#include "store/connection.h"

#include <cmath>

namespace tv {

namespace {

// labelOf reads these columns by position 0 to 4; the trailing space lets a WHERE clause be
// appended.
const char* kColumns = "SELECT headcode, name, spdw, spgg, sptm FROM spzd ";

GoodsLabel labelOf(const RecordSet& rs, int r) {
    GoodsLabel l;
    l.headcode = rs.value(r, 0).toString();
    l.name = rs.value(r, 1).toString();
    l.unit = rs.value(r, 2).toString();
    l.spec = rs.value(r, 3).toString();
    l.barcode = rs.value(r, 4).toString();
    return l;
}

}  // namespace

QList<GoodsLabel> GoodsLabels::ofCategory(Connection& db, const QString& code) {
    QList<GoodsLabel> out;
    if (code.isEmpty()) return out;
    // The prefix match with zzbj=1 returns a final-level item itself, or every final-level item
    // below a category.
    const RecordSet rs = db.query(QString::fromLatin1(kColumns) +
                                      QStringLiteral("WHERE zzbj=1 AND substr(headcode,1,?)=? ORDER BY headcode"),
                                  {code.size(), code});
    for (int r = 0; r < rs.rowCount(); ++r) out << labelOf(rs, r);
    return out;
}

QList<GoodsLabel> GoodsLabels::ofGoods(Connection& db, const QStringList& codes, QStringList* unknown) {
    QList<GoodsLabel> out;
    for (const QString& raw : codes) {
        const QString code = raw.trimmed();
        // Blank codes are dropped without going to unknown.
        if (code.isEmpty()) continue;
        const RecordSet one = db.query(QString::fromLatin1(kColumns) + QStringLiteral("WHERE headcode=?"), {code});
        // Only a code with no entry is reported; an entry with no final-level items at or below it
        // gives no labels and no report.
        if (one.isEmpty()) {
            if (unknown) *unknown << code;
            continue;
        }
        out << ofCategory(db, code);
    }
    return out;
}

QList<GoodsLabel> GoodsLabels::ofVoucherLines(Connection& db, const QList<VoucherLine>& lines, bool perUnit) {
    QList<GoodsLabel> out;
    for (const VoucherLine& line : lines) {
        if (line.headcode.isEmpty()) continue;
        const RecordSet rs = db.query(QString::fromLatin1(kColumns) + QStringLiteral("WHERE headcode=?"), {line.headcode});
        if (rs.isEmpty()) continue;
        GoodsLabel l = labelOf(rs, 0);
        l.store = line.deptName;
        // With no department name on the line, the store name is looked up in bmzd by the line's
        // ckcode.
        if (l.store.isEmpty() && !line.ckcode.isEmpty())
            l.store = db.scalar(QStringLiteral("SELECT name FROM bmzd WHERE bmcode=?"), {line.ckcode}).toString();
        int copies = 1;
        // The small subtraction keeps floating noise from adding a copy: 3.0000000001 gives 3
        // copies, while 2.3 gives 3; the count is capped at kMaxLabels.
        if (perUnit && line.count && *line.count > 0) copies = int(std::min<double>(std::ceil(*line.count - 1e-9), kMaxLabels));
        // The cap applies to the whole result, so later lines may get fewer copies or none.
        for (int i = 0; i < copies && out.size() < kMaxLabels; ++i) out << l;
    }
    return out;
}

QList<QPair<QString, QString>> GoodsLabels::stores(Connection& db) {
    QList<QPair<QString, QString>> out;
    const RecordSet rs =
        db.query(QStringLiteral("SELECT bmcode, name FROM bmzd WHERE %1 ORDER BY bmcode").arg(DictionaryKind::holdsStockCondition()));
    for (int r = 0; r < rs.rowCount(); ++r) out.append({rs.value(r, 0).toString(), rs.value(r, 1).toString()});
    return out;
}

}  // namespace tv
