/*
 * Keeps qmjc, the per-period, per-store, per-goods totals of the signed ckv lines (count and
 * amount times vals), for the calendar's closed periods (kjrl bj=1). closedPeriods lists those
 * periods by end date, each with a flag saying whether closings are stored. update first drops the
 * closings of reopened periods, then computes the latest period's closings from the last stored
 * closing plus the later lines, and keeps only that period's. baseBefore finds the starting point
 * for a stock balance. differences recomputes closings from every line and compares them with what
 * is stored.
 */
#include "core/periodclosings.h"

#include "store/connection.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace tv {

namespace {

// Every signed line of a store that a closing holds, as (ckcode, headcode, count, amount); a line without
// a store counts in no store's balance, a line without a goods code under the empty code.
const QString kLines = QStringLiteral(
    "SELECT ckcode, COALESCE(headcode, '') AS headcode, count * vals AS count, amount * vals AS amount FROM ckv "
    "WHERE ckcode IS NOT NULL");

// stored is true when qmjc holds at least one row for the period. end is parsed from jsrc as ISO
// text and is invalid when jsrc is not in that form.
struct ClosedPeriod {
    int year, ye;
    QDate end;
    bool stored;
};

// Ordered by jsrc, so last() is the period that ends latest.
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
    // This runs before closedPeriods so that the stored flags reflect the rows that remain.
    conn.exec(QStringLiteral("DELETE FROM qmjc WHERE NOT EXISTS (SELECT 1 FROM kjrl WHERE kjrl.year=qmjc.year AND "
                             "kjrl.ye=qmjc.ye AND kjrl.bj=1)"));
    const QVector<ClosedPeriod> closed = closedPeriods(conn);
    // Only the latest period is computed. When its closings are already stored, nothing is
    // inserted.
    if (!closed.isEmpty() && !closed.last().stored) {
        const ClosedPeriod& last = closed.last();
        // From the latest closed period that still has its closings, or else from every line.
        const ClosedPeriod* before = nullptr;
        // closed is in end order, so before ends up at the latest stored period. That period is
        // earlier than last, because last is not stored.
        for (const ClosedPeriod& p : closed)
            if (p.stored) before = &p;
        const QString head = QStringLiteral(
            "INSERT INTO qmjc(year, ye, ckcode, headcode, count, amount) SELECT CAST(? AS INTEGER), "
            "CAST(? AS INTEGER), ckcode, headcode, sum(count), sum(amount) FROM (");
        const QString tail = QStringLiteral(") t GROUP BY ckcode, headcode");
        // Sums the lines dated after before's end up to last's end, together with before's stored
        // rows, per store and goods. For example, 10 stored units plus later lines of +5 and −3
        // give 12.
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
    // The deletions and the insert commit together.
    tx.commit();
}

// Only periods ending strictly before date qualify, so a date equal to a period's end starts from
// the period before it. An unparsable jsrc gives nullopt rather than a base without an end.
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

QVector<PeriodClosings::Difference> PeriodClosings::differences(Connection& conn) {
    QVector<Difference> out;
    // A read snapshot, so the recomputation and the stored rows see the same data.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    // The last closed period's, and any other period's that are stored (none should be).
    QVector<ClosedPeriod> checked;
    const QVector<ClosedPeriod> closed = closedPeriods(conn);
    // The latest closed period is always checked. If it has no stored rows, every recomputed pair
    // shows up as a difference with stored figures of 0.
    for (int i = 0; i < closed.size(); ++i)
        if (closed[i].stored || i == closed.size() - 1) checked << closed[i];
    for (const ClosedPeriod& p : checked) {
        // Recomputed from every line up to the period's end, beside what is stored.
        QHash<QPair<QString, QString>, Difference> rows;
        const RecordSet computed = conn.query(
            QStringLiteral("SELECT ckcode, headcode, sum(count), sum(amount) FROM (") + kLines +
                QStringLiteral(" AND rc<=?) t GROUP BY ckcode, headcode"),
            {p.end});
        for (int r = 0; r < computed.rowCount(); ++r) {
            // Keyed by (store, goods). A pair present on only one side keeps the Difference
            // default of 0 on the other side.
            Difference& d = rows[{computed.value(r, 0).toString(), computed.value(r, 1).toString()}];
            d.count = computed.number(r, 2);
            d.amount = computed.number(r, 3);
        }
        const RecordSet stored = conn.query(
            QStringLiteral("SELECT ckcode, headcode, count, amount FROM qmjc WHERE year=? AND ye=?"), {p.year, p.ye});
        for (int r = 0; r < stored.rowCount(); ++r) {
            Difference& d = rows[{stored.value(r, 0).toString(), stored.value(r, 1).toString()}];
            d.storedCount = stored.number(r, 2);
            d.storedAmount = stored.number(r, 3);
        }
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            Difference d = it.value();
            // The tolerances are half a unit in the 4th decimal for quantity and half a cent for
            // amount. For example, a stored amount of 12.00 against 12.004 recomputed counts as
            // equal.
            if (std::fabs(d.count - d.storedCount) < 0.00005 && std::fabs(d.amount - d.storedAmount) < 0.005) continue;
            d.year = p.year;
            d.ye = p.ye;
            d.store = it.key().first;
            d.goods = it.key().second;
            out.append(d);
        }
    }
    snapshot.commit();
    // QHash iteration order is unspecified, so the result is sorted by period, store and goods to
    // make it repeatable.
    std::sort(out.begin(), out.end(), [](const Difference& a, const Difference& b) {
        return std::tie(a.year, a.ye, a.store, a.goods) < std::tie(b.year, b.ye, b.store, b.goods);
    });
    return out;
}

}  // namespace tv
