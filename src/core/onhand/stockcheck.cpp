#include "core/onhand/stockcheck.h"

#include "core/terms/serverarrays.h"
#include "core/onhand/stockonhand.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <cmath>

namespace tv {

const QString StockCheck::kParameter = QStringLiteral("负库存");

namespace {

using Pair = QPair<QString, QString>;  // store, goods

// Quantities are compared to this: below it is below zero (a quantity of 0.00004 taken from an empty
// store counts), above it float noise.
constexpr double kEpsilon = StockOnHand::kEpsilon;

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

QString figure(double v) {
    // Four decimals, more when fewer would show a shortfall as 0.
    const int decimals = std::abs(v) > 0 && round4(v) == 0 ? 8 : 4;
    QString s = QString::number(v, 'f', decimals);
    while (s.contains('.') && (s.endsWith('0') || s.endsWith('.'))) s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// A date as the history keys it: an opening move and a line without a date sort before every date.
QString dayKey(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

const QString kPairs = QStringLiteral("(SELECT DISTINCT store, goods FROM stock_pairs)");

}  // namespace

StockCheck::Mode StockCheck::modeOf(const QString& value) {
    const QString v = value.trimmed();
    if (v == QStringLiteral("允许")) return Mode::Allow;
    if (v == QStringLiteral("禁止")) return Mode::Refuse;
    return Mode::Ask;
}

StockCheck::Mode StockCheck::mode(Connection& db) {
    return modeOf(db.scalar(QStringLiteral("SELECT valuenr FROM stcs WHERE sm=? AND lx=? ORDER BY id"),
                            {kParameter, QStringLiteral("st")})
                      .toString());
}

QString StockCheck::Shortfall::question() const {
    return QStringLiteral("%1 在 %2 的结存将为 %3，是否继续保存？")
        .arg(goodsName.isEmpty() ? goods : goodsName, storeName.isEmpty() ? store : storeName, figure(quantity));
}

bool StockCheck::Shortfall::operator==(const Shortfall& o) const {
    return store == o.store && goods == o.goods && std::abs(quantity - o.quantity) < kEpsilon;
}

StockCheck::Rule::Rule(Replaced replaced, QList<Move> planned)
    : m_replaced(std::move(replaced)), m_planned(std::move(planned)) {
    // A write that only adds to stores, replacing nothing, cannot lower a quantity.
    m_needed = m_replaced.opening || m_replaced.voucher.dj_id != 0;
    for (const Move& m : std::as_const(m_planned)) m_needed = m_needed || m.count < -kEpsilon;
}

void StockCheck::Rule::addReads(QList<Statement>& batch, Dialect dialect) {
    if (!m_needed) return;
    m_first = int(batch.size());
    const VoucherHistory::Key& k = m_replaced.voucher;
    const QVariantList key{k.dj_id, k.year, k.month, k.bj};
    // The earliest date the write changes: the history before it is one sum.
    QString since = QStringLiteral("9999-12-31");
    for (const Move& m : std::as_const(m_planned)) since = std::min(since, dayKey(m.date));
    if (m_replaced.opening) since.clear();

    // 0: the parameter.
    batch << Statement{QStringLiteral("SELECT valuenr FROM stcs WHERE sm=? AND lx=? ORDER BY id"),
                       {kParameter, QStringLiteral("st")}};
    // 1: the stores and goods items the write moves, then those of the voucher it replaces.
    QStringList stores, goods;
    for (const Move& m : std::as_const(m_planned)) {
        stores << m.store;
        goods << m.goods;
    }
    if (dialect == Dialect::PostgreSQL) {
        batch << Statement{QStringLiteral("INSERT INTO stock_pairs(store, goods) SELECT * FROM unnest(?::text[], ?::text[])"),
                           {textArray(stores), textArray(goods)}};
    } else {
        // The file makes its scratch tables when first used (a rollback takes a new one away again).
        batch << Statement{QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS stock_pairs(store TEXT, goods TEXT)"), {}};
        // The file takes at most 999 values a statement.
        QVariantList values;
        int rows = 0;
        const auto flush = [&] {
            if (rows == 0) return;
            QStringList tuples(rows, QStringLiteral("(?,?)"));
            batch << Statement{QStringLiteral("INSERT INTO stock_pairs(store, goods) VALUES ") + tuples.join(','), values};
            values.clear();
            rows = 0;
        };
        for (qsizetype i = 0; i < stores.size(); ++i) {
            values << stores.at(i) << goods.at(i);
            if (++rows == 400) flush();
        }
        flush();
    }
    batch << Statement{QStringLiteral("INSERT INTO stock_pairs(store, goods) SELECT ckcode, headcode FROM ckv WHERE "
                                      "dj_id=? AND year=? AND month=? AND bj=?"),
                       key};
    // The locks, in one order (on the file the write holds the database anyway).
    if (dialect == Dialect::PostgreSQL)
        batch << Statement{QStringLiteral("SELECT count(pg_advisory_xact_lock(k)) FROM (SELECT DISTINCT "
                                          "hashtextextended(store || '/' || goods, 0) AS k FROM stock_pairs ORDER BY k) AS l"),
                           {}};
    // The history of each from the write's earliest date on, by date; what came before as one sum (day NULL).
    m_history = int(batch.size());
    batch << Statement{
        QStringLiteral("SELECT p.store, p.goods, CASE WHEN c.rc < ? AND c.rc < coalesce((SELECT min(rc) FROM ckv WHERE "
                       "dj_id=? AND year=? AND month=? AND bj=?), ?) THEN NULL ELSE c.rc END AS day, sum(c.count * c.vals) "
                       "FROM ") +
            kPairs +
            QStringLiteral(" p CROSS JOIN ckv c WHERE c.ckcode = p.store AND c.headcode = p.goods GROUP BY p.store, p.goods, day"),
        QVariantList{since} << key << since};
    // The opening balances.
    batch << Statement{QStringLiteral("SELECT p.store, p.goods, sum(s.count) FROM ") + kPairs +
                           QStringLiteral(" p CROSS JOIN spye s WHERE s.ckcode = p.store AND s.headcode = p.goods AND "
                                          "trim(s.month) = ? GROUP BY p.store, p.goods"),
                       {QStringLiteral("期初")}};
    // The replaced voucher's own lines.
    batch << Statement{QStringLiteral("SELECT ckcode, headcode, rc, count * vals FROM ckv WHERE dj_id=? AND year=? AND "
                                      "month=? AND bj=?"),
                       key};
    batch << Statement{QStringLiteral("DELETE FROM stock_pairs"), {}};
}

StockCheck::Mode StockCheck::Rule::mode(const QList<RecordSet>& results) const {
    if (m_first < 0) return Mode::Allow;
    return modeOf(results.value(m_first).value(0, 0).toString());
}

QList<StockCheck::Shortfall> StockCheck::Rule::shortfalls(const QList<RecordSet>& results) const {
    if (m_first < 0) return {};
    const RecordSet& history = results.at(m_history);
    const RecordSet& opening = results.at(m_history + 1);
    const RecordSet& ownLines = results.at(m_history + 2);

    QList<Pair> order;
    QSet<Pair> seen;
    const auto note = [&](const Pair& p) {
        if (!seen.contains(p)) {
            seen.insert(p);
            order << p;
        }
    };
    // Per pair: the history by day (empty key: before the write's earliest date), the opening, the change.
    QHash<Pair, QMap<QString, double>> ledger, change;
    QHash<Pair, double> base;
    for (const Move& m : std::as_const(m_planned)) {
        const Pair p{m.store, m.goods};
        note(p);
        change[p][dayKey(m.date)] += m.count;
    }
    for (int r = 0; r < ownLines.rowCount(); ++r) {
        const Pair p{ownLines.value(r, 0).toString(), ownLines.value(r, 1).toString()};
        note(p);
        change[p][ownLines.value(r, 2).toString()] -= ownLines.value(r, 3).toDouble();
    }
    if (m_replaced.opening)
        for (int r = 0; r < opening.rowCount(); ++r) {
            // The opening lines of the moved pairs are replaced by the moves.
            const Pair p{opening.value(r, 0).toString(), opening.value(r, 1).toString()};
            if (seen.contains(p)) change[p][QString()] -= opening.value(r, 2).toDouble();
        }
    for (int r = 0; r < opening.rowCount(); ++r)
        base[{opening.value(r, 0).toString(), opening.value(r, 1).toString()}] += opening.value(r, 2).toDouble();
    for (int r = 0; r < history.rowCount(); ++r) {
        const Pair p{history.value(r, 0).toString(), history.value(r, 1).toString()};
        if (history.value(r, 2).isNull()) base[p] += history.value(r, 3).toDouble();
        else ledger[p][history.value(r, 2).toString()] += history.value(r, 3).toDouble();
    }

    QList<Shortfall> out;
    for (const Pair& p : std::as_const(order)) {
        const QMap<QString, double>& delta = change[p];
        bool lowers = false;
        for (double d : delta) lowers = lowers || d < -kEpsilon;
        if (!lowers) continue;
        QMap<QString, double> days = ledger.value(p);
        for (auto it = delta.cbegin(); it != delta.cend(); ++it) days[it.key()] += 0;
        double held = base.value(p), changed = 0;
        std::optional<double> worst;
        for (auto it = days.cbegin(); it != days.cend(); ++it) {
            held += it.value();
            changed += delta.value(it.key());
            const double will = held + changed;
            if (changed < -kEpsilon && StockOnHand::belowZero(will) && (!worst || will < *worst)) worst = will;
        }
        if (!worst) continue;
        Shortfall s;
        s.store = p.first;
        s.goods = p.second;
        s.quantity = *worst;
        out << s;
    }
    return out;
}

void StockCheck::name(Connection& db, QList<Shortfall>& shortfalls) {
    for (Shortfall& s : shortfalls) {
        s.storeName = db.scalar(QStringLiteral("SELECT name FROM bmzd WHERE bmcode=?"), {s.store}).toString().trimmed();
        s.goodsName = db.scalar(QStringLiteral("SELECT name FROM spzd WHERE headcode=?"), {s.goods}).toString().trimmed();
    }
}

QList<StockCheck::Shortfall> StockCheck::shortfalls(Connection& db, const Replaced& replaced, const QList<Move>& planned) {
    Rule rule(replaced, planned);
    if (!rule.needed()) return {};
    QList<Statement> batch;
    rule.addReads(batch, db.dialect());
    // The pairs' scratch table is written: in a transaction of its own when there is none.
    std::optional<Transaction> tx;
    if (!db.inTransaction()) tx.emplace(db);
    QList<Shortfall> out = rule.shortfalls(db.runBatch(batch));
    if (tx) tx->commit();
    name(db, out);
    return out;
}

std::optional<Refusal> StockCheck::refusal(Connection& db, const Rule& rule, const QList<RecordSet>& results,
                                           const QList<Shortfall>& accepted) {
    const Mode m = rule.mode(results);
    if (m == Mode::Allow) return std::nullopt;
    QList<Shortfall> found = rule.shortfalls(results);
    name(db, found);
    for (const Shortfall& s : std::as_const(found))
        if (m == Mode::Refuse || !accepted.contains(s)) return refusalOf(s, m);
    return std::nullopt;
}

std::optional<Refusal> StockCheck::refuse(Connection& db, const Replaced& replaced, const QList<Move>& planned,
                                          const QList<Shortfall>& accepted) {
    Rule rule(replaced, planned);
    if (!rule.needed()) return std::nullopt;
    QList<Statement> batch;
    rule.addReads(batch, db.dialect());
    return refusal(db, rule, db.runBatch(batch), accepted);
}

Refusal StockCheck::refusalOf(const Shortfall& s, Mode m) {
    QString text = s.question();
    text.chop(QStringLiteral("是否继续保存？").size());
    if (m == Mode::Refuse) return Refusal{text + QStringLiteral("不能保存！"), MsgIcon::Critical, kNoField};
    return Refusal{text + QStringLiteral("库存已被其他单据改变，请重新保存！"), MsgIcon::Exclamation, kNoField};
}

}  // namespace tv
