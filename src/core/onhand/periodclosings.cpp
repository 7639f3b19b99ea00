#include "core/onhand/periodclosings.h"

#include "store/connection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tv {

namespace {

// Every signed line of a store that a closing holds, as (ckcode, headcode, count, amount); a line without
// a store counts in no store's balance, a line without a goods code under the empty code.
const QString kLines = QStringLiteral(
    "SELECT ckcode, COALESCE(headcode, '') AS headcode, count * vals AS count, amount * vals AS amount FROM ckv "
    "WHERE ckcode IS NOT NULL");

struct ClosedPeriod {
    int year, ye;
    QDate end;
    bool stored;
};

QVector<ClosedPeriod> closedPeriods(Connection& conn) {
    const RecordSet rs = conn.query(QStringLiteral(
        "SELECT year, ye, jsrc, CASE WHEN EXISTS (SELECT 1 FROM qmjc WHERE qmjc.year=kjrl.year AND qmjc.ye=kjrl.ye) "
        "THEN 1 ELSE 0 END FROM kjrl WHERE bj=1 ORDER BY jsrc"));
    QVector<ClosedPeriod> out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out.append({rs.value(r, 0).toInt(), rs.value(r, 1).toInt(),
                    QDate::fromString(rs.value(r, 2).toString(), Qt::ISODate), rs.value(r, 3).toInt() != 0});
    return out;
}

}  // namespace

void PeriodClosings::update(Connection& conn) {
    Transaction tx(conn);
    conn.exec(QStringLiteral("DELETE FROM qmjc WHERE NOT EXISTS (SELECT 1 FROM kjrl WHERE kjrl.year=qmjc.year AND "
                             "kjrl.ye=qmjc.ye AND kjrl.bj=1)"));
    const QVector<ClosedPeriod> closed = closedPeriods(conn);
    if (!closed.isEmpty() && !closed.last().stored) {
        const ClosedPeriod& last = closed.last();
        // From the latest closed period that still has its closings, or else from every line.
        const ClosedPeriod* before = nullptr;
        for (const ClosedPeriod& p : closed)
            if (p.stored) before = &p;
        const QString head = QStringLiteral(
            "INSERT INTO qmjc(year, ye, ckcode, headcode, count, amount) SELECT CAST(? AS INTEGER), "
            "CAST(? AS INTEGER), ckcode, headcode, sum(count), sum(amount) FROM (");
        const QString tail = QStringLiteral(") t GROUP BY ckcode, headcode");
        if (before)
            conn.exec(head + kLines + QStringLiteral(" AND rc>? AND rc<=? UNION ALL SELECT ckcode, headcode, count, "
                                                     "amount FROM qmjc WHERE year=? AND ye=?") + tail,
                      {last.year, last.ye, before->end, last.end, before->year, before->ye});
        else
            conn.exec(head + kLines + QStringLiteral(" AND rc<=?") + tail, {last.year, last.ye, last.end});
    }
    // Only the last closed period's are kept: each period's would hold every store's every goods item again.
    if (!closed.isEmpty())
        conn.exec(QStringLiteral("DELETE FROM qmjc WHERE year<>? OR ye<>?"), {closed.last().year, closed.last().ye});
    tx.commit();
}

std::optional<PeriodClosings::Base> PeriodClosings::baseBefore(Connection& conn, const QDate& date) {
    const RecordSet rs = conn.query(
        QStringLiteral("SELECT year, ye, jsrc FROM kjrl WHERE bj=1 AND jsrc<? AND EXISTS (SELECT 1 FROM qmjc WHERE "
                       "qmjc.year=kjrl.year AND qmjc.ye=kjrl.ye) ORDER BY jsrc DESC LIMIT 1"),
        {date});
    if (rs.isEmpty()) return std::nullopt;
    Base b;
    b.year = rs.value(0, 0).toInt();
    b.ye = rs.value(0, 1).toInt();
    b.end = QDate::fromString(rs.value(0, 2).toString(), Qt::ISODate);
    if (!b.end.isValid()) return std::nullopt;
    return b;
}

namespace {

// Store and goods code of row i of a against row j of b, in byte order.
int compareCodes(const RecordSet& a, int i, const RecordSet& b, int j) {
    for (int c = 0; c < 2; ++c) {
        const QByteArrayView x = a.utf8(i, c), y = b.utf8(j, c);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The rows of a read keyed by its first two columns (store, goods code) in byte order: as they come when
// they come so, sorted otherwise.
std::vector<int> inCodeOrder(const RecordSet& rs) {
    std::vector<int> order(size_t(rs.rowCount()));
    bool sorted = true;
    for (int r = 0; r < rs.rowCount(); ++r) {
        order[size_t(r)] = r;
        if (r > 0 && compareCodes(rs, r - 1, rs, r) > 0) sorted = false;
    }
    if (!sorted)
        std::stable_sort(order.begin(), order.end(), [&rs](int x, int y) { return compareCodes(rs, x, rs, y) < 0; });
    return order;
}

}  // namespace

QVector<PeriodClosings::Difference> PeriodClosings::differences(Connection& conn) {
    QVector<Difference> out;
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    // The last closed period's, and any other period's that are stored (none should be).
    QVector<ClosedPeriod> checked;
    const QVector<ClosedPeriod> closed = closedPeriods(conn);
    for (int i = 0; i < closed.size(); ++i)
        if (closed[i].stored || i == closed.size() - 1) checked << closed[i];
    for (const ClosedPeriod& p : checked) {
        // Every line up to the period's end summed per store and goods item, in code order from
        // ckv_store_goods, beside the kept rows: compared in one pass in that order.
        const RecordSet lines = conn.query(
            QStringLiteral("SELECT ckcode, headcode, sum(count * vals), sum(amount * vals) FROM ckv WHERE ckcode IS NOT NULL "
                           "AND headcode IS NOT NULL AND rc<=? GROUP BY ckcode, headcode ORDER BY ckcode, headcode"),
            {p.end});
        // Lines without a goods code count under the empty code (as the closings are written).
        const RecordSet noGoods = conn.query(
            QStringLiteral("SELECT ckcode, sum(count * vals), sum(amount * vals) FROM ckv WHERE ckcode IS NOT NULL AND "
                           "headcode IS NULL AND rc<=? GROUP BY ckcode"),
            {p.end});
        std::map<std::string, std::pair<double, double>> noGoodsOf;
        for (int r = 0; r < noGoods.rowCount(); ++r) {
            const QByteArrayView v = noGoods.utf8(r, 0);
            noGoodsOf[std::string(v.data(), size_t(v.size()))] = {noGoods.number(r, 1), noGoods.number(r, 2)};
        }
        // The kept rows as stored (written in code order; put in it here when they are not).
        const RecordSet stored =
            conn.query(QStringLiteral("SELECT ckcode, headcode, count, amount FROM qmjc WHERE year=? AND ye=?"), {p.year, p.ye});
        const std::vector<int> linesOrder = inCodeOrder(lines), storedOrder = inCodeOrder(stored);
        auto compare = [&](QByteArrayView store, QByteArrayView goods, double q, double a, double sq, double sa) {
            if (goods.isEmpty()) {
                const auto it = noGoodsOf.find(std::string(store.data(), size_t(store.size())));
                if (it != noGoodsOf.end()) {
                    q += it->second.first;
                    a += it->second.second;
                    noGoodsOf.erase(it);
                }
            }
            // The quantity to 4 decimals, the amount to the cent.
            if (std::fabs(q - sq) < 0.00005 && std::fabs(a - sa) < 0.005) return;
            out.append(Difference{p.year, p.ye, QString::fromUtf8(store), QString::fromUtf8(goods), sq, sa, q, a});
        };
        // Both in code order (bytes on the file, byte-order collation on the server): one merge.
        size_t a = 0, b = 0;
        while (a < linesOrder.size() || b < storedOrder.size()) {
            const int i = a < linesOrder.size() ? linesOrder[a] : -1, j = b < storedOrder.size() ? storedOrder[b] : -1;
            const int order = i < 0 ? 1 : j < 0 ? -1 : compareCodes(lines, i, stored, j);
            if (order < 0) {
                compare(lines.utf8(i, 0), lines.utf8(i, 1), lines.number(i, 2), lines.number(i, 3), 0, 0);
                ++a;
            } else if (order > 0) {
                compare(stored.utf8(j, 0), stored.utf8(j, 1), 0, 0, stored.number(j, 2), stored.number(j, 3));
                ++b;
            } else {
                compare(lines.utf8(i, 0), lines.utf8(i, 1), lines.number(i, 2), lines.number(i, 3), stored.number(j, 2),
                        stored.number(j, 3));
                ++a;
                ++b;
            }
        }
        for (const auto& [store, f] : noGoodsOf)
            compare(QByteArrayView(store.data(), qsizetype(store.size())), {}, f.first, f.second, 0, 0);
    }
    snapshot.commit();
    std::stable_sort(out.begin(), out.end(), [](const Difference& a, const Difference& b) {
        return std::tie(a.year, a.ye) < std::tie(b.year, b.ye);
    });
    return out;
}

}  // namespace tv
