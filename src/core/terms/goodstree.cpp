/*
 * Reads the goods dictionary spzd for the goods tree and for picking one item. Both tree queries
 * feed the same row converter and differ only in the level they filter on. activeGoods looks up
 * one code among the rows whose zzbj is 1.
 */
#include "core/terms/goodstree.h"

#include "store/connection.h"

namespace tv {

namespace {

// Columns are read by name, so the different column orders of the two SELECTs do not matter.
QList<GoodsTreeEntry> entries(const RecordSet& rs) {
    QList<GoodsTreeEntry> out;
    out.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        GoodsTreeEntry e;
        e.headcode = rs.value(r, QStringLiteral("headcode")).toString();
        e.spjm = rs.value(r, QStringLiteral("spjm")).toString();
        e.name = rs.value(r, QStringLiteral("name")).toString();
        const QVariant spgg = rs.value(r, QStringLiteral("spgg"));
        // A Null spgg leaves the name alone. Otherwise the model follows the name after one space.
        if (!spgg.isNull()) e.name += ' ' + spgg.toString();
        e.level = rs.value(r, QStringLiteral("point_h")).toInt();
        // Any nonzero zzbj marks a leaf.
        e.leaf = rs.value(r, QStringLiteral("zzbj")).toInt() != 0;
        out << e;
    }
    return out;
}

}  // namespace

QList<GoodsTreeEntry> goodsTreeTop(Connection& conn) {
    return entries(conn.query(
        QStringLiteral("SELECT spjm, headcode, name, zzbj, spgg, point_h FROM spzd WHERE point_h=? ORDER BY headcode"),
        {1}));
}

QList<GoodsTreeEntry> goodsTreeLower(Connection& conn) {
    return entries(conn.query(
        QStringLiteral("SELECT spjm, headcode, name, spgg, point_h, zzbj FROM spzd WHERE point_h>? ORDER BY headcode"),
        {1}));
}

std::optional<ActiveGoods> activeGoods(Connection& conn, const QString& headcode) {
    const RecordSet rs = conn.query(
        QStringLiteral("SELECT name, headcode, spdj, spdw, zzbj FROM spzd WHERE zzbj=? AND headcode=?"), {1, headcode});
    // No matching row with zzbj 1 covers both a category and an unknown code. If several rows
    // match, the first one is used.
    if (rs.isEmpty()) return std::nullopt;
    return ActiveGoods{rs.value(0, QStringLiteral("name")).toString(), rs.value(0, QStringLiteral("spdw")).toString(),
                       rs.value(0, QStringLiteral("spdj")).toFloat()};
}

}  // namespace tv
