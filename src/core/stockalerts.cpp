/*
 * Lists, for a date, each store and goods item whose closing quantity lies below the goods'
 * minimum (sp_mix) or above its maximum (sp_max). Every read runs in one read snapshot. The goods
 * with a nonzero limit and the stores the bmzd filter selects are loaded first and indexed by
 * code. Three queries (opening rows, lines before the period, the period's voucher lines) are then
 * summed per store and goods pair in memory. Only pairs past a limit become rows, walked in code
 * order.
 */
#include "core/stockalerts.h"

#include "core/stockbalance.h"
#include "store/connection.h"

#include <cmath>
#include <map>
#include <string>
#include <unordered_map>

namespace tv {

// The result's column names, in the order compute appends each row's nine values.
const QStringList& StockAlerts::columns() {
    static const QStringList c{QStringLiteral("ckcode"),   QStringLiteral("仓库"),     QStringLiteral("headcode"),
                               QStringLiteral("商品名称"), QStringLiteral("单位"),     QStringLiteral("预警"),
                               QStringLiteral("结存数量"), QStringLiteral("储量限额"), QStringLiteral("差额")};
    return c;
}

QString StockAlerts::kBelow() { return QStringLiteral("低于最低储量"); }
QString StockAlerts::kAbove() { return QStringLiteral("高于最高储量"); }

namespace {

// Joins store and goods code with the byte 0x1f so one string keys a pair; compute splits it again
// at the first 0x1f.
std::string key(QByteArrayView store, QByteArrayView goods) {
    std::string k(store.data(), size_t(store.size()));
    k.push_back('\x1f');
    k.append(goods.data(), size_t(goods.size()));
    return k;
}

}  // namespace

RecordSet StockAlerts::compute(Connection& conn, const QDate& date, bool includeUnposted) {
    // One state of the database for every read, as the stock balance.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    const RecordSet goods = conn.query(QStringLiteral(
        "SELECT headcode, name, spdw, sp_mix, sp_max FROM spzd WHERE coalesce(sp_mix,0)<>0 OR coalesce(sp_max,0)<>0"));
    const RecordSet stores = conn.query(QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 AND zzbj=1"));
    RecordSet::Builder out(int(columns().size()));
    // With no limited goods or no store there is nothing to alert; the empty table still carries
    // the columns.
    if (goods.isEmpty() || stores.isEmpty()) {
        snapshot.commit();
        return out.finish(columns());
    }
    // Maps a code to its row index; emplace keeps the first row when a code repeats.
    std::unordered_map<std::string, int> goodsRow, storeRow;
    for (int r = 0; r < goods.rowCount(); ++r) goodsRow.emplace(goods.utf8(r, 0).toByteArray().toStdString(), r);
    for (int r = 0; r < stores.rowCount(); ++r) storeRow.emplace(stores.utf8(r, 0).toByteArray().toStdString(), r);

    // The closing quantity per store and goods item, summed in the program over three plain reads
    // (the stock balance's opening rows, lines before the period, and the period's voucher lines).
    std::unordered_map<std::string, double> qty;
    // Drops pairs outside both maps (a goods item without limits, a store outside the filter), so
    // the later at() lookups always find their rows.
    auto add = [&](QByteArrayView store, QByteArrayView item, double q) {
        if (!storeRow.count(std::string(store.data(), size_t(store.size()))) ||
            !goodsRow.count(std::string(item.data(), size_t(item.size()))))
            return;
        qty[key(store, item)] += q;
    };
    const QString inStores = QStringLiteral(" IN (SELECT bmcode FROM bmzd WHERE cg=2 AND zzbj=1)");
    const QDate start = StockBalance::periodStart(conn, date);
    {
        const RecordSet rs = conn.query(
            QStringLiteral("SELECT ckcode, headcode, count FROM spye WHERE trim(month)='期初' AND ckcode") + inStores);
        // Opening rows count as stored, with no vals sign.
        for (int r = 0; r < rs.rowCount(); ++r) add(rs.utf8(r, 0), rs.utf8(r, 1), rs.number(r, 2));
    }
    {
        // Lines before the period count in any posting state, signed by vals.
        const RecordSet rs = conn.query(
            QStringLiteral("SELECT ckcode, headcode, count * vals FROM ckv WHERE rc<? AND ckcode") + inStores, {start});
        for (int r = 0; r < rs.rowCount(); ++r) add(rs.utf8(r, 0), rs.utf8(r, 1), rs.number(r, 2));
    }
    {
        // A loss line is written off whatever its sign; every other line counts with its sign.
        const RecordSet rs = conn.query(
            QStringLiteral("SELECT ckv.ckcode, ckv.headcode, ckv.bj, ckv.count, ckv.vals FROM ckv INNER JOIN code ON "
                           "code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND "
                           "code.bj=ckv.bj WHERE ckv.rc>=? AND ckv.rc<=? AND ckv.ckcode") +
                inStores + (includeUnposted ? QString() : QStringLiteral(" AND code.keep_acc IS NOT NULL")),
            {start, date});
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QByteArrayView bj = rs.utf8(r, 2);
            const bool loss = bj.size() == 1 && bj[0] == '6';
            // A loss line subtracts its count; any other line adds count times vals. Count 2 on a
            // loss gives -2; count 5 with vals -1 gives -5.
            add(rs.utf8(r, 0), rs.utf8(r, 1), loss ? -rs.number(r, 3) : rs.number(r, 3) * rs.number(r, 4));
        }
    }
    snapshot.commit();

    // Ordered by store code, then goods code (byte order, as both engines order codes).
    std::map<std::string, double> ordered(qty.begin(), qty.end());
    for (const auto& [k, q] : ordered) {
        const size_t sep = k.find('\x1f');
        const int s = storeRow.at(k.substr(0, sep));
        const int g = goodsRow.at(k.substr(sep + 1));
        // Rounded to four places so float residue in the sums does not cross a limit.
        const double quantity = std::round(q * 10000.0) / 10000.0;
        const double low = goods.number(g, 3), high = goods.number(g, 4);
        QString alert;
        double limit = 0, gap = 0;
        // A zero limit means no limit, and the minimum is tested first. With minimum 10 and 7 held
        // the gap is 3; with maximum 50 and 60 held it is 10.
        if (low != 0 && quantity < low) {
            alert = kBelow();
            limit = low;
            gap = low - quantity;
        } else if (high != 0 && quantity > high) {
            alert = kAbove();
            limit = high;
            gap = quantity - high;
        } else {
            continue;
        }
        out.append(stores.value(s, 0));
        out.append(stores.value(s, 1));
        out.append(goods.value(g, 0));
        out.append(goods.value(g, 1));
        out.append(goods.value(g, 2));
        out.append(alert);
        // Writes 0 in place of a -0 the rounding can leave.
        out.appendReal(quantity == 0 ? 0.0 : quantity);
        out.appendReal(limit);
        out.appendReal(std::round(gap * 10000.0) / 10000.0);
    }
    return out.finish(columns());
}

}  // namespace tv
