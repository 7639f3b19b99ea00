/*
 * Checks whether saving a voucher's planned moves would leave a store with a goods item below
 * zero, under the mode the 负库存 parameter sets. refuse is the entry point inside a save's
 * transaction: it reads the mode, takes the pair locks on a PostgreSQL connection, then calls
 * shortfalls. On PostgreSQL shortfalls runs one server query, elsewhere per-pair queries; both
 * give the same figures, in the order pairs first appear in planned. An accepted shortfall stays
 * accepted only while its rounded quantity is unchanged, so stock moved by another save refuses
 * again.
 */
#include "core/stockcheck.h"

#include "core/serverarrays.h"
#include "store/connection.h"

#include <QHash>
#include <QPair>
#include <cmath>

namespace tv {

const QString StockCheck::kParameter = QStringLiteral("负库存");

namespace {

using Pair = QPair<QString, QString>;  // store, goods

// Four decimal places: the precision at which quantities are compared and shown.
double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// Quantity text without trailing zeros or point: 3 gives "3" and -2.5 gives "-2.5". A tiny
// negative that rounds to zero gives "0", not "-0".
QString figure(double v) {
    QString s = QString::number(round4(v), 'f', 4);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

}  // namespace

// The first stcs row of the parameter decides, trimmed. No row, or any value other than 允许 or 禁止,
// means Ask.
StockCheck::Mode StockCheck::mode(Connection& db) {
    const QString v =
        db.scalar(QStringLiteral("SELECT valuenr FROM stcs WHERE sm=? AND lx=? ORDER BY id"), {kParameter, QStringLiteral("st")})
            .toString()
            .trimmed();
    if (v == QStringLiteral("允许")) return Mode::Allow;
    if (v == QStringLiteral("禁止")) return Mode::Refuse;
    return Mode::Ask;
}

// Falls back to the code where a name is empty.
QString StockCheck::Shortfall::question() const {
    return QStringLiteral("%1 在 %2 的结存将为 %3，是否继续保存？")
        .arg(goodsName.isEmpty() ? goods : goodsName, storeName.isEmpty() ? store : storeName, figure(quantity));
}

// Names are not compared. Quantities are compared rounded, so an accepted shortfall matches the
// re-check only while the store would hold the same amount.
bool StockCheck::Shortfall::operator==(const Shortfall& o) const {
    return store == o.store && goods == o.goods && round4(quantity) == round4(o.quantity);
}

namespace {

// The shortfalls on a server, in one request: the same computation as the file's below.
QList<StockCheck::Shortfall> serverShortfalls(Connection& db, const VoucherHistory::Key& k,
                                              const QList<StockCheck::Move>& planned) {
    QStringList stores, goods;
    QList<std::optional<double>> counts;
    for (const StockCheck::Move& m : planned) {
        stores << m.store;
        goods << m.goods;
        counts << m.count;
    }
    // WITH ORDINALITY keeps each move's position, and min(ord) per pair orders the result by the
    // pair's first appearance, as the loop below does. change is the planned amount minus the
    // stored one; will adds the opening balance and every stored line, the voucher's own included.
    const RecordSet rs = db.queryPrepared(
        QStringLiteral(
            "WITH mv AS (SELECT store, goods, sum(n) AS after, min(ord) AS ord FROM unnest(?::text[], ?::text[], "
            "?::float8[]) WITH ORDINALITY AS m(store, goods, n, ord) GROUP BY store, goods), "
            "ch AS (SELECT mv.store, mv.goods, mv.ord, mv.after - coalesce((SELECT sum(count * vals) FROM ckv WHERE "
            "bj = ?::text AND dj_id = ?::integer AND year = ?::integer AND month = ?::text AND ckcode = mv.store AND "
            "headcode = mv.goods), 0) AS change FROM mv), "
            "w AS (SELECT ch.store, ch.goods, ch.ord, round((coalesce((SELECT sum(count) FROM spye WHERE ckcode = "
            "ch.store AND headcode = ch.goods AND trim(month) = ?::text), 0) + coalesce((SELECT sum(count * vals) FROM "
            "ckv WHERE ckcode = ch.store AND headcode = ch.goods), 0) + ch.change)::numeric, 4) AS will FROM ch "
            "WHERE round(ch.change::numeric, 4) < 0) "
            "SELECT w.store, w.goods, w.will::float8, (SELECT trim(name) FROM bmzd WHERE bmcode = w.store), "
            "(SELECT trim(name) FROM spzd WHERE headcode = w.goods) FROM w WHERE w.will < 0 ORDER BY w.ord"),
        {textArray(stores), textArray(goods), figureArray(counts), k.bj, k.dj_id, k.year, k.month,
         QStringLiteral("期初")});
    QList<StockCheck::Shortfall> out;
    // A code missing from bmzd or spzd leaves its name empty; the query already trims names.
    for (int r = 0; r < rs.rowCount(); ++r) {
        StockCheck::Shortfall s;
        s.store = rs.value(r, 0).toString();
        s.goods = rs.value(r, 1).toString();
        s.quantity = rs.value(r, 2).toDouble();
        s.storeName = rs.value(r, 3).toString();
        s.goodsName = rs.value(r, 4).toString();
        out << s;
    }
    return out;
}

}  // namespace

QList<StockCheck::Shortfall> StockCheck::shortfalls(Connection& db, const VoucherHistory::Key& k,
                                                    const QList<Move>& planned) {
    // An empty plan returns no shortfall without reading anything.
    if (planned.isEmpty()) return {};
    if (db.dialect() == Dialect::PostgreSQL) return serverShortfalls(db, k, planned);
    // What the voucher moves per store and goods item, as stored and as planned.
    QHash<Pair, double> before, after;
    // Pairs in their order of first appearance in planned, which the output follows.
    QList<Pair> order;
    const RecordSet stored = db.query(QStringLiteral("SELECT ckcode, headcode, count * vals FROM ckv "
                                                     "WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                                      {k.bj, k.dj_id, k.year, k.month});
    for (int r = 0; r < stored.rowCount(); ++r)
        before[{stored.value(r, 0).toString(), stored.value(r, 1).toString()}] += stored.value(r, 2).toDouble();
    for (const Move& m : planned) {
        const Pair p{m.store, m.goods};
        if (!after.contains(p)) order << p;
        after[p] += m.count;
    }
    QList<Shortfall> out;
    // For example, stored lines take 3 of G out of S and planned takes 5, so change is -2. S holds
    // 1 counting the stored -3, so it would hold -1 and -1 is reported.
    for (const Pair& p : std::as_const(order)) {
        const double change = after.value(p) - before.value(p);
        // A pair the voucher takes no more out of than before is skipped, even if it is already
        // short.
        if (round4(change) >= 0) continue;
        const double now =
            db.scalar(QStringLiteral("SELECT coalesce(sum(count), 0) FROM spye WHERE ckcode=? AND headcode=? AND "
                                     "trim(month)=?"),
                      {p.first, p.second, QStringLiteral("期初")})
                .toDouble() +
            db.scalar(QStringLiteral("SELECT coalesce(sum(count * vals), 0) FROM ckv WHERE ckcode=? AND headcode=?"),
                      {p.first, p.second})
                .toDouble();
        const double will = round4(now + change);
        if (will >= 0) continue;
        Shortfall s;
        s.store = p.first;
        s.goods = p.second;
        s.quantity = will;
        // Trimmed here to match the server query's trim(name).
        s.storeName = db.scalar(QStringLiteral("SELECT name FROM bmzd WHERE bmcode=?"), {p.first}).toString().trimmed();
        s.goodsName = db.scalar(QStringLiteral("SELECT name FROM spzd WHERE headcode=?"), {p.second}).toString().trimmed();
        out << s;
    }
    return out;
}

std::optional<Refusal> StockCheck::refuse(Connection& db, const VoucherHistory::Key& stored, const QList<Move>& planned,
                                          const QList<Shortfall>& accepted) {
    // Under 允许 returns at once, taking no locks and reading no stock.
    const Mode m = mode(db);
    if (m == Mode::Allow) return std::nullopt;
    lockPairs(db, planned);
    for (const Shortfall& s : shortfalls(db, stored, planned))
        if (m == Mode::Refuse || !accepted.contains(s)) return refusalOf(s, m);
    return std::nullopt;
}

Refusal StockCheck::refusalOf(const Shortfall& s, Mode m) {
    QString text = s.question();
    // Cuts the question's closing words so the text ends at the quantity, then the mode's own
    // ending follows.
    text.chop(QStringLiteral("是否继续保存？").size());
    if (m == Mode::Refuse) return Refusal{text + QStringLiteral("不能保存！"), MsgIcon::Critical, kNoField};
    return Refusal{text + QStringLiteral("库存已被其他单据改变，请重新保存！"), MsgIcon::Exclamation, kNoField};
}

// DISTINCT drops repeated pairs, ORDER BY k takes the locks in key order, and count() folds them
// into one value for the select list. Two pairs with the same 64-bit hash share one lock.
QString StockCheck::pairLocks(const QString& storesParam, const QString& goodsParam) {
    // Codes are letters and digits: '/' keeps store and goods apart in the lock's key.
    return QStringLiteral("(SELECT count(pg_advisory_xact_lock(k)) FROM (SELECT DISTINCT hashtextextended(s || '/' || g, 0) "
                          "AS k FROM unnest(%1::text[], %2::text[]) AS p(s, g) ORDER BY k) AS locks)")
        .arg(storesParam, goodsParam);
}

// Two arrays of equal length, matched position by position, as pairLocks' unnest reads them.
QVariantList StockCheck::pairArrays(const QList<Move>& planned) {
    QStringList stores, goods;
    for (const Move& m : planned) {
        stores << m.store;
        goods << m.goods;
    }
    return {textArray(stores), textArray(goods)};
}

void StockCheck::lockPairs(Connection& db, const QList<Move>& planned) {
    if (planned.isEmpty() || db.dialect() != Dialect::PostgreSQL) return;
    // The count the statement returns is not read; the call only takes the locks.
    db.queryPrepared(QStringLiteral("SELECT ") + pairLocks(QStringLiteral("?"), QStringLiteral("?")), pairArrays(planned));
}

}  // namespace tv
