#include "core/stock/ledgercheck.h"

#include "core/terms/codestructure.h"
#include "core/terms/dictionarykind.h"
#include "core/stock/openingbalances.h"
#include "core/onhand/periodclosings.h"
#include "core/session/session.h"
#include "core/onhand/stockonhand.h"
#include "core/onhand/stockcheck.h"
#include "core/terms/voucherkind.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QDateTime>

#include <QHash>
#include <QSet>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tv {

namespace {

QString figure(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    const double r = std::round(v * f) / f;
    return QString::number(r == 0 ? 0.0 : r, 'f', decimals);
}

// A quantity below zero as the stock rule sees it: to four decimals, or, when that shows nothing, with
// the decimals that make it below zero.
QString shortfall(double v) {
    if (std::fabs(v) >= 0.00005) return figure(v, 4);
    QString text = QString::number(v, 'f', 8);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    return text;
}

bool sameQuantity(double a, double b) { return std::fabs(a - b) < 0.00005; }
bool sameAmount(double a, double b) { return std::fabs(a - b) < 0.005; }

// The voucher a finding names, from a row holding dj_id, year, month, bj, rc (and the header id).
LedgerFinding voucherFinding(const QString& check, const QString& text, const QString& advice, const RecordSet& rs, int r,
                             int first, qint64 codeId = 0) {
    LedgerFinding f;
    f.check = check;
    f.text = text;
    f.advice = advice;
    f.number = rs.value(r, first).toLongLong();
    f.year = rs.value(r, first + 1).toInt();
    f.month = rs.value(r, first + 2).toString();
    f.bj = rs.value(r, first + 3).toString();
    f.date = rs.value(r, first + 4).toString();
    f.codeId = codeId;
    return f;
}

// The header row of the voucher of a row aliased `alias` (its period, number and kind): the id the window
// opens, null when the voucher has none.
QString headerOf(const QString& alias) {
    return QStringLiteral("(SELECT min(h.id) FROM code h WHERE h.year=%1.year AND h.month=%1.month AND h.dj_id=%1.dj_id "
                          "AND h.bj=%1.bj)")
        .arg(alias);
}

LedgerFinding entryFinding(const QString& check, const QString& entry, const QString& text, const QString& advice) {
    LedgerFinding f;
    f.check = check;
    f.entry = entry;
    f.text = text;
    f.advice = advice;
    return f;
}

// The dictionaries by table: what a storekeeper calls an entry of it and the window that keeps it.
QString nounOf(const QString& table) {
    if (table == QLatin1String("wlzd")) return QStringLiteral("供应商");
    if (table == QLatin1String("bmzd")) return QStringLiteral("部门");
    return QStringLiteral("商品");
}
QString windowOf(const QString& table) { return nounOf(table) + QStringLiteral("设置"); }

// A voucher's key as the headers and the lines carry it (period, number, kind), in the order the findings
// are listed: year, month, number, kind (texts in byte order); a key with a Null part matches no other.
// Its texts are views into the record set it was read from.
struct VoucherKey {
    qint64 year = 0;
    QByteArrayView month;
    qint64 number = 0;
    QByteArrayView bj;
    bool null = false;

    // From the columns dj_id, year, month, bj starting at `first`; `nullFlag`: a column that is 1 when
    // one of them is Null (-1: they are looked at).
    static VoucherKey of(const RecordSet& rs, int r, int first, int nullFlag = -1) {
        VoucherKey k;
        if (nullFlag >= 0)
            k.null = rs.number(r, nullFlag) != 0;
        else
            for (int c = first; c < first + 4; ++c) k.null = k.null || rs.value(r, c).isNull();
        k.number = qint64(rs.number(r, first));
        k.year = qint64(rs.number(r, first + 1));
        k.month = rs.utf8(r, first + 2);
        k.bj = rs.utf8(r, first + 3);
        return k;
    }
    int compare(const VoucherKey& o) const {
        if (null != o.null) return null ? -1 : 1;
        if (year != o.year) return year < o.year ? -1 : 1;
        if (int c = month.compare(o.month); c != 0) return c;
        if (number != o.number) return number < o.number ? -1 : 1;
        return bj.compare(o.bj);
    }
    bool operator<(const VoucherKey& o) const { return compare(o) < 0; }
    bool matches(const VoucherKey& o) const { return !null && !o.null && compare(o) == 0; }
};

// The SQL of the flag VoucherKey::of reads: 1 when a part of the key is Null.
const QString kKeyNull = QStringLiteral(
    "CASE WHEN dj_id IS NULL OR year IS NULL OR month IS NULL OR bj IS NULL THEN 1 ELSE 0 END");

// The rows of a read with their voucher keys, sorted by key.
std::vector<std::pair<VoucherKey, int>> keyed(const RecordSet& rs, int first, int nullFlag) {
    std::vector<std::pair<VoucherKey, int>> out;
    out.reserve(size_t(rs.rowCount()));
    bool sorted = true;
    for (int r = 0; r < rs.rowCount(); ++r) {
        out.emplace_back(VoucherKey::of(rs, r, first, nullFlag), r);
        sorted = sorted && (r == 0 || !(out[size_t(r)].first < out[size_t(r) - 1].first));
    }
    if (!sorted) std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// The lines and headers a run looks at: all of them; those dated after the last sealed day (and those
// without a date), the closed periods' having been checked when they were closed; or those of periods
// being sealed, dated after `from` (empty: from the first) up to `to`.
struct Scope {
    enum class Kind { All, After, Range } kind = Kind::All;
    QString from, to;

    // The condition on the date of the row aliased `alias` and its parameters.
    QString dated(const QString& alias) const {
        switch (kind) {
        case Kind::All: return QStringLiteral("1=1");
        case Kind::After: return QStringLiteral("(%1.rc>? OR %1.rc IS NULL)").arg(alias);
        case Kind::Range:
            return from.isEmpty() ? QStringLiteral("%1.rc<=?").arg(alias) : QStringLiteral("(%1.rc>? AND %1.rc<=?)").arg(alias);
        }
        return {};
    }
    QVariantList params() const {
        switch (kind) {
        case Kind::All: return {};
        case Kind::After: return {from};
        case Kind::Range: return from.isEmpty() ? QVariantList{to} : QVariantList{from, to};
        }
        return {};
    }
    // The lines in scope with `columns` as a table to select from, found on ckv_kind_order by kind and date
    // (the kinds found one after another); its parameters are params().
    QString lines(const QString& columns) const {
        if (kind == Kind::All) return QStringLiteral("(SELECT %1 FROM ckv)").arg(columns);
        const QString kinds = QStringLiteral(
            "WITH RECURSIVE k(bj) AS (SELECT min(bj) FROM ckv UNION ALL SELECT (SELECT min(bj) FROM ckv WHERE bj>k.bj) "
            "FROM k WHERE k.bj IS NOT NULL) ");
        if (kind == Kind::After)
            return QStringLiteral("(%1SELECT %2 FROM ckv WHERE bj IN (SELECT bj FROM k) AND rc>? UNION ALL SELECT %2 FROM "
                                  "ckv WHERE bj IN (SELECT bj FROM k) AND rc IS NULL)")
                .arg(kinds, columns);
        return QStringLiteral("(%1SELECT %2 FROM ckv WHERE bj IN (SELECT bj FROM k) AND %3)")
            .arg(kinds, columns, from.isEmpty() ? QStringLiteral("rc<=?") : QStringLiteral("rc>? AND rc<=?"));
    }
    bool all() const { return kind == Kind::All; }
};

// The headers that share their period and number with another (year, month, dj_id, bj, n): the numbers
// found on code_period_number alone, the kinds read for those only.
const QString kDuplicates = QStringLiteral(
    "SELECT c.year, c.month, c.dj_id, c.bj, count(*) AS n, min(c.rc) AS rc, min(c.id) AS id FROM (SELECT year, month, "
    "dj_id FROM code GROUP BY year, month, dj_id HAVING count(*) > 1) s INNER JOIN code c ON c.year=s.year AND "
    "c.month=s.month AND c.dj_id=s.dj_id GROUP BY c.year, c.month, c.dj_id, c.bj HAVING count(*) > 1");

class Checker {
public:
    Checker(Connection& db, Session* s, const QDate& date, Scope scope = {})
        : m_s(s), m_db(db), m_date(date), m_scope(std::move(scope)) {}
    QList<LedgerFinding> findings;

    void balances();
    void storedClosings();
    void headersAndLines();
    void transfers();
    void numbers();
    void codes();
    void dictionaries();
    void calendar();
    void closedPeriodChanges();
    void openingChanges();
    void saveTokens();
    void negativeStock();
    void stocktakes();

    // The headers (id, dj_id, year, month, bj, rc), read once for the checks that need them, and their
    // rows sorted by voucher key.
    struct Headers {
        RecordSet rows;
        std::vector<std::pair<VoucherKey, int>> byKey;
    };

private:
    const Headers& headers();
    // The header row of the voucher of row r (dj_id, year, month, bj from column `first`): the id the
    // window opens, 0 when the voucher has none.
    qint64 headerId(const RecordSet& rs, int r, int first);
    void lineCodes(const QString& column, const QString& table, const QString& key, const QString& noun);
    // A code with its name from its dictionary ("0201 总仓库"); the code alone when the dictionary lacks it.
    QString named(const QString& table, const QString& code);
    // "仓库 0201 总仓库，商品 0101001 打印纸"
    QString storeAndGoods(const QString& store, const QString& goods) {
        return QStringLiteral("仓库 %1，商品 %2").arg(named(QStringLiteral("bmzd"), store), named(QStringLiteral("spzd"), goods));
    }
    // The headers with the same period and number as another (year, month, dj_id, bj, n, rc, id): in scope,
    // those of the headers in scope (counted with every header of their number); its parameters lead.
    QString duplicates() const;
    QHash<QString, QString> m_names;
    std::optional<Headers> m_headers;
    Session* m_s;
    Connection& m_db;
    QDate m_date;
    Scope m_scope;
};

QString Checker::duplicates() const {
    if (m_scope.all()) return kDuplicates;
    // The numbers of the headers in scope found on code_date (a compound, so that the file's planner keeps
    // it apart from the join).
    const QString keys = m_scope.kind == Scope::Kind::After
                             ? QStringLiteral("SELECT year, month, dj_id FROM code h WHERE h.rc>? UNION SELECT year, month, "
                                              "dj_id FROM code h WHERE h.rc IS NULL")
                             : QStringLiteral("SELECT year, month, dj_id FROM code h WHERE %1 GROUP BY year, month, dj_id")
                                   .arg(m_scope.dated(QStringLiteral("h")));
    return QStringLiteral(
               "SELECT c.year, c.month, c.dj_id, c.bj, count(*) AS n, min(c.rc) AS rc, min(c.id) AS id FROM (%1) s INNER "
               "JOIN code c ON c.year=s.year AND c.month=s.month AND c.dj_id=s.dj_id GROUP BY c.year, c.month, c.dj_id, "
               "c.bj HAVING count(*) > 1")
        .arg(keys);
}

QString Checker::named(const QString& table, const QString& code) {
    if (code.isEmpty()) return QStringLiteral("（无编码）");
    const QString key = table + QLatin1Char('\n') + code;
    auto it = m_names.constFind(key);
    if (it == m_names.constEnd()) {
        const QString column = table == QLatin1String("wlzd")   ? QStringLiteral("wlcode")
                               : table == QLatin1String("bmzd") ? QStringLiteral("bmcode")
                                                                : QStringLiteral("headcode");
        it = m_names.insert(key, m_db.scalar(QStringLiteral("SELECT name FROM %1 WHERE %2=?").arg(table, column), {code}).toString());
    }
    return it.value().isEmpty() ? code : code + QLatin1Char(' ') + it.value();
}

// The signed figures of a period line as the stock balance sums them: a loss written off whatever its
// sign, every other line with its direction.
const QString kPeriodCount = QStringLiteral("CASE WHEN l.bj='6' THEN -l.count ELSE l.count * l.vals END");
const QString kPeriodAmount = QStringLiteral("CASE WHEN l.bj='6' THEN -l.amount ELSE l.amount * l.vals END");

// The stock balance's closings (opening rows, every line before the period, the period's lines of a
// voucher header, counted once per header they join) against a recomputation (the same opening rows and
// earlier lines, the period's lines counted once when their voucher has a header). The two take the
// opening rows and the earlier lines alike, so they differ exactly by the period lines of vouchers that
// have several headers, once more per further header: one grouped statement over those vouchers' lines
// finds the store x goods pairs that differ, and their closings are then summed both ways for the finding.
void Checker::balances() {
    QDate date = m_date;
    // The last line's date: the latest of each kind's, the kinds found one after another on ckv_kind_order.
    const QDate last = QDate::fromString(
        m_db.scalar(QStringLiteral("WITH RECURSIVE k(bj) AS (SELECT min(bj) FROM ckv UNION ALL SELECT (SELECT min(bj) "
                                   "FROM ckv WHERE bj>k.bj) FROM k WHERE k.bj IS NOT NULL) SELECT max((SELECT max(rc) "
                                   "FROM ckv WHERE bj=k.bj)) FROM k"))
            .toString(),
        Qt::ISODate);
    if (last.isValid() && last > date) date = last;
    const QDate start = StockOnHand::periodStart(m_db, date);
    const RecordSet differ = m_db.query(
        QStringLiteral("SELECT l.ckcode, l.headcode, sum((%1) * (d.n - 1)), sum((%2) * (d.n - 1)) FROM (%3) d "
                       "INNER JOIN ckv l ON l.year=d.year AND l.month=d.month AND l.dj_id=d.dj_id AND l.bj=d.bj WHERE "
                       "l.ckcode IS NOT NULL AND l.rc>=? AND l.rc<=? GROUP BY l.ckcode, l.headcode ORDER BY l.ckcode, "
                       "l.headcode")
            .arg(kPeriodCount, kPeriodAmount, duplicates()),
        m_scope.params() + QVariantList{start, date});
    for (int r = 0; r < differ.rowCount(); ++r) {
        const double dq = differ.number(r, 2), da = differ.number(r, 3);
        if (sameQuantity(dq, 0) && sameAmount(da, 0)) continue;
        const QVariant store = differ.value(r, 0), goods = differ.value(r, 1);
        const QString sameGoods = goods.isNull() ? QStringLiteral("headcode IS NULL") : QStringLiteral("headcode=?");
        const QVariantList key = goods.isNull() ? QVariantList{store} : QVariantList{store, goods};
        const RecordSet closing = m_db.query(
            QStringLiteral("SELECT sum(q), sum(a) FROM (SELECT count AS q, amount AS a FROM spye WHERE "
                           "trim(month)='期初' AND ckcode=? AND %1 UNION ALL SELECT count * vals, amount * vals FROM ckv "
                           "WHERE ckcode=? AND %1 AND rc<? UNION ALL SELECT %2, %3 FROM ckv l WHERE l.ckcode=? AND l.%1 "
                           "AND l.rc>=? AND l.rc<=? AND EXISTS (SELECT 1 FROM code h WHERE h.year=l.year AND "
                           "h.month=l.month AND h.dj_id=l.dj_id AND h.bj=l.bj)) t")
                .arg(sameGoods, kPeriodCount, kPeriodAmount),
            key + key + QVariantList{start} + key + QVariantList{start, date});
        const double q = closing.number(0, 0), a = closing.number(0, 1);
        findings << entryFinding(QStringLiteral("结存"), storeAndGoods(store.toString(), goods.toString()),
                                 QStringLiteral("部门结存表 %1 的结存是 数量 %2 金额 %3，按期初数据和单据重新计算应为 数量 %4 "
                                                "金额 %5 [收发结存]")
                                     .arg(date.toString(Qt::ISODate), figure(q + dq, 4), figure(a + da, 2), figure(q, 4),
                                          figure(a, 2)),
                                 QStringLiteral("有单据号重复的单据（见“单号”一项）：删去重复录入的那张单据，结存就会恢复"));
    }
}

// The closings kept for the last closed period (qmjc; and any other period's, which should not be kept)
// against every line of a store up to the period's end (PeriodClosings::differences).
void Checker::storedClosings() {
    for (const PeriodClosings::Difference& d : PeriodClosings::differences(m_db))
        findings << entryFinding(QStringLiteral("期末结存"),
                                 QStringLiteral("%1年第%2期 %3").arg(d.year).arg(d.ye).arg(storeAndGoods(d.store, d.goods)),
                                 QStringLiteral("结账时保存的期末结存是 数量 %1 金额 %2，按这一期末以前的单据重新计算为 数量 %3 "
                                                "金额 %4 [qmjc]")
                                     .arg(figure(d.storedCount, 4), figure(d.storedAmount, 2), figure(d.count, 4),
                                          figure(d.amount, 2)),
                                 QStringLiteral("在 初始设置 的会计日历里对这一期反结账，再重新结账"));
}

const Checker::Headers& Checker::headers() {
    if (!m_headers) {
        m_headers.emplace();
        m_headers->rows = m_db.query(QStringLiteral("SELECT id, dj_id, year, month, bj, rc, %1 FROM code c WHERE %2")
                                         .arg(kKeyNull, m_scope.dated(QStringLiteral("c"))),
                                     m_scope.params());
        m_headers->byKey = keyed(m_headers->rows, 1, 6);
    }
    return *m_headers;
}

qint64 Checker::headerId(const RecordSet& rs, int r, int first) {
    const Headers& h = headers();
    const VoucherKey key = VoucherKey::of(rs, r, first);
    auto it = std::lower_bound(h.byKey.begin(), h.byKey.end(), key, [](const auto& e, const VoucherKey& k) { return e.first < k; });
    qint64 id = 0;
    for (; it != h.byKey.end() && it->first.matches(key); ++it) {
        const qint64 candidate = h.rows.value(it->second, 0).toLongLong();
        if (id == 0 || candidate < id) id = candidate;
    }
    // A header outside the scope, by its key.
    if (id == 0 && !m_scope.all() && !key.null)
        id = m_db.scalar(QStringLiteral("SELECT min(id) FROM code WHERE dj_id=? AND year=? AND month=? AND bj=?"),
                         {rs.value(r, first), rs.value(r, first + 1), rs.value(r, first + 2), rs.value(r, first + 3)})
                 .toLongLong();
    return id;
}

// Every header has lines and every line a header: the vouchers of the lines (grouped in the order of
// ckv_voucher_kind, one row a voucher) beside the headers, both sorted by key and merged once.
void Checker::headersAndLines() {
    const Headers& h = headers();
    const RecordSet lines =
        m_scope.all()
            ? m_db.query(QStringLiteral("SELECT dj_id, year, month, bj, min(rc), count(*), %1 FROM ckv GROUP BY year, "
                                        "month, dj_id, bj")
                             .arg(kKeyNull))
            : m_db.query(QStringLiteral("SELECT dj_id, year, month, bj, min(rc), count(*), %1 FROM %2 l GROUP BY year, "
                                        "month, dj_id, bj")
                             .arg(kKeyNull, m_scope.lines(QStringLiteral("dj_id, year, month, bj, rc"))),
                         m_scope.params());
    const std::vector<std::pair<VoucherKey, int>> vouchers = keyed(lines, 0, 6);
    std::vector<bool> headed(vouchers.size(), false);
    size_t v = 0;
    for (const auto& [key, r] : h.byKey) {
        while (v < vouchers.size() && vouchers[v].first < key) ++v;
        bool has = false;
        for (size_t w = v; w < vouchers.size() && vouchers[w].first.matches(key); ++w) headed[w] = has = true;
        // Lines outside the scope, by the key.
        if (!has && !m_scope.all() && !key.null)
            has = m_db.scalar(QStringLiteral("SELECT 1 FROM ckv WHERE year=? AND month=? AND dj_id=? AND bj=? LIMIT 1"),
                              {h.rows.value(r, 2), h.rows.value(r, 3), h.rows.value(r, 1), h.rows.value(r, 4)})
                      .isValid();
        if (!has)
            findings << voucherFinding(QStringLiteral("单据"), QStringLiteral("单据只有表头，没有商品行 [code 没有 ckv]"),
                                       QStringLiteral("打开这张单据补上商品行，或把它删除"), h.rows, r, 1,
                                       h.rows.value(r, 0).toLongLong());
    }
    for (size_t w = 0; w < vouchers.size(); ++w) {
        if (headed[w]) continue;
        const int r = vouchers[w].second;
        if (!m_scope.all() && headerId(lines, r, 0) != 0) continue;  // its header is outside the scope
        findings << voucherFinding(QStringLiteral("单据"),
                                   QStringLiteral("有 %1 个商品行找不到它们的单据表头，单据窗口里看不到它们，却计入结存 "
                                                  "[ckv 没有 code]")
                                       .arg(qint64(lines.number(r, 5))),
                                   QStringLiteral("从备份中恢复这张单据，或请技术人员删除这些行"), lines, r, 0);
    }
}

// Every +1 row of a transfer has exactly one -1 partner (linked by pair_id, or an unlinked one of the same
// voucher with the same goods, quantity and amount) and every -1 row is some +1 row's partner. The
// transfer rows are read once from ckv_transfer (only they are in it) and paired here by their ids; the
// vouchers of the rows are read (from ckv_kind_order) only when some row is not paired so.
void Checker::transfers() {
    enum { Id, Vals, Pair, NoGoods, Goods, Count, Amount, InScope };
    // In a scope: its transfer rows and the partners they link to or that link to them, found by id and on
    // ckv_pair (those outside it named in no finding; bj is only compared there, not searched).
    QString rows = QStringLiteral("ckv WHERE bj='5'");
    QVariantList rowParams;
    if (!m_scope.all()) {
        rows = QStringLiteral(
                   "(WITH s(id, pair_id) AS (%1) SELECT c.*, 1 AS in_scope "
                   "FROM ckv c WHERE c.id IN (SELECT id FROM s) UNION ALL SELECT c.*, 0 FROM ckv c WHERE c.id IN (SELECT "
                   "pair_id FROM s) AND c.bj||''='5' AND c.id NOT IN (SELECT id FROM s) UNION ALL SELECT c.*, 0 FROM ckv c "
                   "WHERE c.pair_id IN (SELECT id FROM s) AND c.bj||''='5' AND c.id NOT IN (SELECT id FROM s) AND c.id NOT "
                   "IN (SELECT pair_id FROM s WHERE pair_id IS NOT NULL)) t")
                   .arg(m_scope.kind == Scope::Kind::After
                            ? QStringLiteral("SELECT id, pair_id FROM ckv WHERE bj='5' AND rc>? UNION ALL SELECT id, "
                                             "pair_id FROM ckv WHERE bj='5' AND rc IS NULL")
                            : QStringLiteral("SELECT id, pair_id FROM ckv c WHERE bj='5' AND %1").arg(m_scope.dated(QStringLiteral("c"))));
        rowParams = m_scope.params();
    }
    const RecordSet rs = m_db.query(
        QStringLiteral("SELECT id, vals, pair_id, CASE WHEN headcode IS NULL THEN 1 ELSE 0 END, headcode, count, amount, %1 "
                       "FROM %2")
            .arg(m_scope.all() ? QStringLiteral("1") : QStringLiteral("in_scope"), rows),
        rowParams);
    auto id = [&](int r) { return qint64(rs.number(r, Id)); };
    auto goodsOf = [&](int r) { return named(QStringLiteral("spzd"), rs.value(r, Goods).toString()); };
    auto byId = [&](std::vector<int>& rows) { std::sort(rows.begin(), rows.end(), [&](int a, int b) { return id(a) < id(b); }); };
    // The +1 rows by id; each -1 row finds its +1 row among them.
    std::vector<std::pair<qint64, int>> plus;
    std::vector<int> minus, other;
    for (int r = 0; r < rs.rowCount(); ++r) {
        if (rs.value(r, Vals).isNull()) continue;
        const double vals = rs.number(r, Vals);
        if (vals == 1)
            plus.emplace_back(id(r), r);
        else if (vals == -1)
            minus.push_back(r);
        else
            other.push_back(r);
    }
    std::sort(plus.begin(), plus.end());
    // A linked partner is alike when it has the goods (both without one counts), quantity and amount.
    auto alike = [&](int p, int m) {
        const bool goods = rs.number(p, NoGoods) != 0 ? rs.number(m, NoGoods) != 0
                                                      : rs.number(m, NoGoods) == 0 && rs.utf8(p, Goods) == rs.utf8(m, Goods);
        for (int c : {Count, Amount})
            if (rs.value(p, c).isNull() || rs.value(m, c).isNull()) return false;
        return goods && sameQuantity(rs.number(p, Count), rs.number(m, Count)) &&
               sameAmount(rs.number(p, Amount), rs.number(m, Amount));
    };
    std::vector<int> partners(plus.size(), 0);  // by the +1 row's place in `plus`
    std::vector<char> allAlike(plus.size(), 1);
    std::vector<int> loose;  // -1 rows linked to no +1 row (or not linked), then in id order
    for (int m : minus) {
        const qint64 pair = rs.value(m, Pair).isNull() ? 0 : qint64(rs.number(m, Pair));
        const auto p = std::lower_bound(plus.begin(), plus.end(), std::pair<qint64, int>(pair, -1));
        if (rs.value(m, Pair).isNull() || p == plus.end() || p->first != pair) {
            loose.push_back(m);
            continue;
        }
        const size_t at = size_t(p - plus.begin());
        ++partners[at];
        allAlike[at] = allAlike[at] && alike(p->second, m);
    }
    std::vector<int> unpaired;  // +1 rows without exactly one alike partner, in id order
    for (size_t at = 0; at < plus.size(); ++at)
        if (partners[at] != 1 || !allAlike[at]) unpaired.push_back(plus[at].second);
    if (other.empty() && unpaired.empty() && loose.empty()) return;
    byId(other);
    byId(loose);

    // The vouchers of the rows, for the findings and for pairing the unlinked rows.
    const RecordSet vouchers =
        m_db.query(QStringLiteral("SELECT id, dj_id, year, month, bj, rc FROM %1").arg(rows), rowParams);
    std::unordered_map<qint64, int> voucherRow;
    voucherRow.reserve(size_t(vouchers.rowCount()));
    for (int v = 0; v < vouchers.rowCount(); ++v) voucherRow.emplace(qint64(vouchers.number(v, 0)), v);
    const QString redo = QStringLiteral("打开这张调拨单，删除这一行后重新输入");
    // A finding on a row outside the scope was made when its period was checked.
    QList<LedgerFinding> outside;
    auto found = [&](const QString& text, int r) {
        const int v = voucherRow.at(id(r));
        (rs.number(r, InScope) != 0 ? findings : outside)
            << voucherFinding(QStringLiteral("调拨"), text, redo, vouchers, v, 1, headerId(vouchers, v, 1));
    };
    for (int r : other)
        found(QStringLiteral("商品 %1 的一行既不是调入也不是调出 [ckv.vals = %2]").arg(goodsOf(r)).arg(qint64(rs.number(r, Vals))), r);
    // Unlinked -1 rows (stored before the partners were linked) pair by goods, quantity and amount within
    // their voucher.
    auto voucherOf = [&](int r) {
        const int v = voucherRow.at(id(r));
        return QString::number(qint64(vouchers.number(v, 2))) + '/' + vouchers.value(v, 3).toString() + '/' +
               QString::number(qint64(vouchers.number(v, 1)));
    };
    std::map<QString, std::vector<int>> unlinked;
    for (int m : loose)
        if (rs.value(m, Pair).isNull()) unlinked[voucherOf(m)].push_back(m);
    std::unordered_map<int, bool> matched;
    for (int p : unpaired) {
        const int partnersOf = partners[size_t(std::lower_bound(plus.begin(), plus.end(), std::pair<qint64, int>(id(p), -1)) - plus.begin())];
        const QString goods = goodsOf(p);
        if (partnersOf > 1) {
            found(QStringLiteral("商品 %1 调入一次，却调出了 %2 次 [ckv.pair_id]").arg(goods).arg(partnersOf), p);
            continue;
        }
        if (partnersOf == 1) {
            found(QStringLiteral("商品 %1 调入和调出的商品、数量或金额不一致 [ckv.pair_id]").arg(goods), p);
            continue;
        }
        bool paired = false;
        for (int m : unlinked[voucherOf(p)])
            if (!matched[m] && rs.utf8(p, Goods) == rs.utf8(m, Goods) && sameQuantity(rs.number(p, Count), rs.number(m, Count)) &&
                sameAmount(rs.number(p, Amount), rs.number(m, Amount))) {
                matched[m] = paired = true;
                break;
            }
        if (!paired) found(QStringLiteral("商品 %1 调入了，却没有从调出部门调出 [ckv.vals = 1]").arg(goods), p);
    }
    for (int m : loose)
        if (!matched[m]) found(QStringLiteral("商品 %1 调出了，却没有调入到调入部门 [ckv.vals = -1]").arg(goodsOf(m)), m);
}

void Checker::numbers() {
    const RecordSet rs = m_db.query(QStringLiteral("SELECT d.dj_id, d.year, d.month, d.bj, d.rc, d.n, d.id FROM (") +
                                        duplicates() + QStringLiteral(") d ORDER BY d.year, d.month, d.dj_id"),
                                    m_scope.params());
    for (int r = 0; r < rs.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("单号"),
                                   QStringLiteral("同一期间有 %1 张这种单据用了这个单据号 [code.dj_id]").arg(rs.value(r, 5).toLongLong()),
                                   QStringLiteral("核对是否重复录入：删去多余的一张，要保留的那张删除后重新输入，会得到新的单据号"),
                                   rs, r, 0,
                                   rs.value(r, 6).toLongLong());
}

// The codes of one column of the lines that are missing from their dictionary or not final-level, each
// named with the vouchers that use it.
void Checker::lineCodes(const QString& column, const QString& table, const QString& key, const QString& noun) {
    // The codes the lines use, one after another on the column's index (a few thousand look-ups rather than
    // a read of every line), those missing from the dictionary or not final-level kept; the lines without
    // a code first.
    const RecordSet bad = m_db.query(
        QStringLiteral("WITH RECURSIVE u(code) AS (SELECT min(%1) FROM ckv UNION ALL SELECT (SELECT min(%1) FROM ckv "
                       "WHERE %1>u.code) FROM u WHERE u.code IS NOT NULL) SELECT u.code, CASE WHEN d.%3 IS NULL THEN 0 "
                       "ELSE 1 END FROM u LEFT JOIN %2 d ON d.%3=u.code WHERE u.code IS NOT NULL AND (d.%3 IS NULL OR "
                       "coalesce(d.zzbj,0)=0 OR u.code='') ORDER BY u.code")
            .arg(column, table, key));
    const bool none = m_db.scalar(QStringLiteral("SELECT 1 FROM ckv WHERE %1 IS NULL LIMIT 1").arg(column)).isValid();
    for (int u = none ? -1 : 0; u < bad.rowCount(); ++u) {
        const QVariant code = u < 0 ? QVariant() : bad.value(u, 0);
        QString problem, advice;
        if (code.isNull() || code.toString().isEmpty()) {
            problem = QStringLiteral("单据里有一行没有%1 [ckv.%2 为空]").arg(noun, column);
            advice = QStringLiteral("打开这张单据，给这一行填上%1").arg(noun);
        } else if (bad.number(u, 1) == 0) {
            problem = QStringLiteral("单据用的%1编码 %2 在 %3 里没有 [%4]").arg(noun, code.toString(), windowOf(table), table);
            advice = QStringLiteral("在 %1 里补上这个编码，或打开这张单据改用别的%2").arg(windowOf(table), noun);
        } else {
            problem = QStringLiteral("单据用的%1 %2 下面还有下级编码，不是末级编码 [%3.zzbj]").arg(noun, named(table, code.toString()), table);
            advice = QStringLiteral("打开这张单据，改用它的一个下级编码");
        }
        const QString where = code.isNull() ? QStringLiteral("%1 IS NULL").arg(column) : QStringLiteral("%1=?").arg(column);
        const RecordSet vouchers = m_db.query(
            QStringLiteral("SELECT v.dj_id, v.year, v.month, v.bj, v.rc FROM (SELECT dj_id, year, month, bj, min(rc) AS rc "
                           "FROM ckv l WHERE %1 AND %2 GROUP BY dj_id, year, month, bj) v ORDER BY v.year, v.month, v.dj_id")
                .arg(where, m_scope.dated(QStringLiteral("l"))),
            (code.isNull() ? QVariantList{} : QVariantList{code}) + m_scope.params());
        for (int r = 0; r < vouchers.rowCount(); ++r)
            findings << voucherFinding(QStringLiteral("编码"), problem, advice, vouchers, r, 0, headerId(vouchers, r, 0));
    }
}

void Checker::codes() {
    lineCodes(QStringLiteral("headcode"), QStringLiteral("spzd"), QStringLiteral("headcode"), QStringLiteral("商品"));
    lineCodes(QStringLiteral("ckcode"), QStringLiteral("bmzd"), QStringLiteral("bmcode"), QStringLiteral("部门"));
    if (m_scope.kind == Scope::Kind::Range) return;  // the opening rows belong to no period
    // The opening rows whose store or goods code is none, missing from its dictionary or not final-level:
    // 0 no code, 1 missing, 2 not final, 3 right. Looked for row by row only when one of the codes the rows
    // use (each once, from spye_store and spye_goods) is such.
    const QVariant wrong = m_db.scalar(QStringLiteral(
        "SELECT 1 FROM (SELECT ckcode AS code FROM spye GROUP BY ckcode) s LEFT JOIN bmzd b ON b.bmcode=s.code WHERE "
        "coalesce(s.code,'')='' OR b.bmcode IS NULL OR coalesce(b.zzbj,0)=0 UNION ALL SELECT 1 FROM (SELECT headcode AS "
        "code FROM spye GROUP BY headcode) s LEFT JOIN spzd g ON g.headcode=s.code WHERE coalesce(s.code,'')='' OR "
        "g.headcode IS NULL OR coalesce(g.zzbj,0)=0"));
    if (wrong.isNull()) return;
    const RecordSet rs = m_db.query(QStringLiteral(
        "SELECT t.ckcode, t.headcode, t.store, t.goods FROM (SELECT s.ckcode, s.headcode, CASE WHEN coalesce(s.ckcode,'')='' "
        "THEN 0 WHEN b.bmcode IS NULL THEN 1 WHEN coalesce(b.zzbj,0)=0 THEN 2 ELSE 3 END AS store, CASE WHEN "
        "coalesce(s.headcode,'')='' THEN 0 WHEN g.headcode IS NULL THEN 1 WHEN coalesce(g.zzbj,0)=0 THEN 2 ELSE 3 END AS "
        "goods FROM spye s LEFT JOIN bmzd b ON b.bmcode=s.ckcode LEFT JOIN spzd g ON g.headcode=s.headcode) t WHERE "
        "t.store<3 OR t.goods<3 ORDER BY t.ckcode, t.headcode"));
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString store = rs.value(r, 0).toString(), item = rs.value(r, 1).toString();
        const QString entry = QStringLiteral("期初数据 ") + storeAndGoods(store, item);
        const QString fix = QStringLiteral("在 期初数据录入 里改正或删除这一行");
        for (const auto& [code, state, table] : {std::tuple{store, int(rs.number(r, 2)), QStringLiteral("bmzd")},
                                                 std::tuple{item, int(rs.number(r, 3)), QStringLiteral("spzd")}}) {
            const QString noun = table == QLatin1String("bmzd") ? QStringLiteral("仓库") : QStringLiteral("商品");
            if (state == 0)
                findings << entryFinding(QStringLiteral("编码"), entry, QStringLiteral("期初数据的一行没有%1 [spye]").arg(noun), fix);
            else if (state == 1)
                findings << entryFinding(QStringLiteral("编码"), entry,
                                         QStringLiteral("%1编码 %2 在 %3 里没有 [%4]").arg(noun, code, windowOf(table), table), fix);
            else if (state == 2)
                findings << entryFinding(QStringLiteral("编码"), entry,
                                         QStringLiteral("%1 %2 下面还有下级编码，不是末级编码 [%3.zzbj]").arg(noun, named(table, code), table),
                                         fix);
        }
    }
}

// point_h and zzbj follow from the codes and the code structure; used_tag is set on every entry that is a
// parent or is in use.
void Checker::dictionaries() {
    for (const DictionaryKind* kind : DictionaryKind::all()) {
        const QVector<int>& structure = m_s->structureOf(kind->structure);
        const CodeLevels levels(structure);
        const QString t = kind->table, k = kind->codeColumn;
        const RecordSet rs = m_db.query(QStringLiteral("SELECT %1, point_h, zzbj, used_tag FROM %2").arg(k, t));
        std::vector<std::pair<QByteArray, int>> codes;
        for (int r = 0; r < rs.rowCount(); ++r) codes.emplace_back(rs.utf8(r, 0).toByteArray(), r);
        std::sort(codes.begin(), codes.end());
        QStringList unmarked;
        for (size_t i = 0; i < codes.size(); ++i) {
            const auto& [code, r] = codes[i];
            // Named only for a finding: a name is a read of its own.
            const auto entry = [&, &code = code] { return QStringLiteral("%1 %2").arg(nounOf(t), named(t, QString::fromUtf8(code))); };
            if (levels.count() > 0) {
                const int level = levels.levelOfLength(int(QString::fromUtf8(code).size()));
                if (level == 0)
                    findings << entryFinding(QStringLiteral("级别"), entry(),
                                             QStringLiteral("编码的长度不符合 初始设置 里的编码结构 [%1.%2]").arg(t, k),
                                             QStringLiteral("在 初始设置 里核对编码结构；编码错了就在 %1 里删去它，按正确的长度重新建立")
                                                 .arg(windowOf(t)));
                else if (rs.value(r, 1).isNull() || int(rs.number(r, 1)) != level)
                    findings << entryFinding(QStringLiteral("级别"), entry(),
                                             QStringLiteral("按编码结构是第 %2 级编码，记录的却是第 %1 级 [%3.point_h]")
                                                 .arg(rs.value(r, 1).isNull() ? QStringLiteral("空") : rs.value(r, 1).toString())
                                                 .arg(level)
                                                 .arg(t),
                                             QStringLiteral("请技术人员改正这个级别记录；没用过的编码也可以在 %1 里删去后重新建立")
                                                 .arg(windowOf(t)));
            }
            // In byte order the entry after a code starts with it exactly when some code starts with it.
            const bool parent = i + 1 < codes.size() && codes[i + 1].first.startsWith(code);
            if ((rs.number(r, 2) != 0) == parent)
                findings << entryFinding(QStringLiteral("级别"), entry(),
                                         (parent ? QStringLiteral("已有下级编码，却记为末级编码，单据还能用它 [%1.zzbj = 1，应为 0]")
                                                 : QStringLiteral("没有下级编码，却记为非末级编码，单据不能用它 [%1.zzbj = 0，应为 1]"))
                                             .arg(t),
                                         QStringLiteral("请技术人员改正这个末级标志"));
            if (parent && rs.number(r, 3) == 0) unmarked << QString::fromUtf8(code);
        }
        const RecordSet used = m_db.query(
            QStringLiteral("SELECT %1 FROM %2 WHERE used_tag=0 AND (%3)").arg(k, t, kind->useCondition));
        for (int r = 0; r < used.rowCount(); ++r) unmarked << used.value(r, 0).toString();
        unmarked.removeDuplicates();
        std::sort(unmarked.begin(), unmarked.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        for (const QString& code : std::as_const(unmarked))
            findings << entryFinding(QStringLiteral("使用标志"), QStringLiteral("%1 %2").arg(nounOf(t), named(t, code)),
                                     QStringLiteral("已有下级编码或已在单据、期初数据里用过，却没有记为“已使用”，因此还能被删除或改码 "
                                                    "[%1.used_tag = 0]")
                                         .arg(t),
                                     QStringLiteral("打开 %1 窗口（打开时会重新标记已使用的编码），再做一次账务检查").arg(windowOf(t)));
    }
}

// A voucher change recorded in a closed period after the period was closed (the closing in force: the
// first 结账 covering the period after the last 反结账 covering it). A period closed before closings were
// recorded has no time to compare with and is not looked at.
void Checker::closedPeriodChanges() {
    struct Span {
        QString start, end;
    };
    QHash<QString, Span> spans;  // "year/ye" -> first and last day
    QStringList closed;
    const RecordSet cal = m_db.query(QStringLiteral("SELECT year, ye, ksrc, jsrc, bj FROM kjrl"));
    for (int r = 0; r < cal.rowCount(); ++r) {
        const QString key = cal.value(r, 0).toString() + QLatin1Char('/') + cal.value(r, 1).toString();
        spans.insert(key, Span{cal.value(r, 2).toString().left(10), cal.value(r, 3).toString().left(10)});
        if (cal.value(r, 4).toInt() == 1) closed << key;
    }
    const RecordSet marks = m_db.query(QStringLiteral(
        "SELECT id, action, year, month, changed_at FROM voucher_history WHERE action IN ('结账','反结账') ORDER BY id"));
    for (const QString& key : std::as_const(closed)) {
        const Span period = spans.value(key);
        qint64 closedBy = 0;
        QString closedAt;
        for (int r = 0; r < marks.rowCount(); ++r) {
            const Span other = spans.value(marks.value(r, 2).toString() + QLatin1Char('/') + marks.value(r, 3).toString());
            if (other.end.isEmpty()) continue;
            if (marks.value(r, 1).toString() == QStringLiteral("反结账")) {
                if (period.start >= other.start) closedBy = 0;
            } else if (closedBy == 0 && period.end <= other.end) {
                closedBy = marks.value(r, 0).toLongLong();
                closedAt = marks.value(r, 4).toString();
            }
        }
        if (closedBy == 0) continue;
        const QStringList yearYe = key.split(QLatin1Char('/'));
        const RecordSet later = m_db.query(
            QStringLiteral("SELECT v.dj_id, v.year, v.month, v.bj, v.rc, v.action, v.changed_at, v.czyname, %1 FROM "
                           "voucher_history v WHERE v.id > ? AND v.bj IS NOT NULL AND v.year = ? AND v.month = ? ORDER BY v.id")
                .arg(headerOf(QStringLiteral("v"))),
            {closedBy, yearYe.value(0).toInt(), yearYe.value(1)});
        for (int r = 0; r < later.rowCount(); ++r)
            findings << voucherFinding(QStringLiteral("结账后修改"),
                                       QStringLiteral("这一期已于 %1 结账，之后 %2 %3又%4了这张单据 [voucher_history]")
                                           .arg(closedAt, later.value(r, 6).toString(), later.value(r, 7).toString(),
                                                later.value(r, 5).toString()),
                                       QStringLiteral("在 单据修改记录 里核对这次改动；需要改动已结账的期间时，先反结账，改完再结账"),
                                       later, r, 0, later.value(r, 8).toLongLong());
    }
}

// Opening lines changed after the first closing: their totals per store and goods item against those
// kept when it was made.
void Checker::openingChanges() {
    for (const OpeningBalances::TotalChange& t : OpeningBalances::changesSinceClosing(m_db)) {
        const QString entry = t.store.isEmpty() && t.goods.isEmpty()
                                  ? QStringLiteral("期初数据 合计")
                                  : QStringLiteral("期初数据 ") + storeAndGoods(t.store, t.goods);
        findings << entryFinding(QStringLiteral("期初"), entry,
                                 QStringLiteral("结账以后期初数据被改了：结账时是 数量 %1 金额 %2，现在是 数量 %3 金额 %4 [spye / qcjc]")
                                     .arg(figure(t.keptCount, 4), figure(t.keptAmount, 2), figure(t.count, 4),
                                          figure(t.amount, 2)),
                                 QStringLiteral("在 期初数据录入 里改回结账时的数；确要改期初，先把各期反结账，改完再结账"));
    }
}

// A save token names one voucher: a save whose outcome is unknown is looked up by it (code_save_token
// keeps it so; a database without the index may hold two).
void Checker::saveTokens() {
    const RecordSet rs = m_db.query(QStringLiteral(
        "SELECT c.dj_id, c.year, c.month, c.bj, c.rc, c.id, c.save_token, d.n FROM code c INNER JOIN (SELECT save_token, "
        "count(*) AS n FROM code WHERE save_token IS NOT NULL GROUP BY save_token HAVING count(*) > 1) d ON "
        "d.save_token=c.save_token ORDER BY c.save_token, c.year, c.month, c.dj_id"));
    for (int r = 0; r < rs.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("保存标识"),
                                   QStringLiteral("%2 张单据是同一次保存写下的，可能重复录入了 [code.save_token %1]")
                                       .arg(rs.value(r, 6).toString())
                                       .arg(rs.value(r, 7).toLongLong()),
                                   QStringLiteral("核对这几张单据，删去重复的那张"), rs, r, 0, rs.value(r, 5).toLongLong());
}

// Under 负库存 = 禁止 no store holds less than nothing of a goods item at the end of any day: its opening
// balance and every line, posted or not, signed by vals, in date order (the store and goods item's lines
// by day from ckv_store_goods, in that order).
void Checker::negativeStock() {
    if (StockCheck::mode(m_db) != StockCheck::Mode::Refuse) return;
    QHash<QPair<QString, QString>, double> opening;
    const RecordSet o = m_db.query(QStringLiteral(
        "SELECT ckcode, headcode, sum(count) FROM spye WHERE trim(month)='期初' AND ckcode IS NOT NULL AND headcode IS NOT "
        "NULL GROUP BY ckcode, headcode"));
    for (int r = 0; r < o.rowCount(); ++r) opening.insert({o.value(r, 0).toString(), o.value(r, 1).toString()}, o.number(r, 2));
    if (!m_scope.all()) {
        // The quantities before the scope: the last closed period's closings (on its last day; a range ends
        // with it, so its own lines are taken off).
        const RecordSet kept = m_db.query(QStringLiteral(
            "SELECT ckcode, headcode, count FROM qmjc WHERE headcode<>'' AND year*100+ye=(SELECT max(year*100+ye) FROM qmjc)"));
        for (int r = 0; r < kept.rowCount(); ++r) opening[{kept.value(r, 0).toString(), kept.value(r, 1).toString()}] += kept.number(r, 2);
        if (m_scope.kind == Scope::Kind::Range) {
            const RecordSet range = m_db.query(
                QStringLiteral("SELECT ckcode, headcode, sum(count * vals) FROM %1 l WHERE ckcode IS NOT NULL AND headcode IS "
                               "NOT NULL GROUP BY ckcode, headcode")
                    .arg(m_scope.lines(QStringLiteral("ckcode, headcode, count, vals"))),
                m_scope.params());
            for (int r = 0; r < range.rowCount(); ++r)
                opening[{range.value(r, 0).toString(), range.value(r, 1).toString()}] -= range.number(r, 2);
        }
    }
    const RecordSet days = m_db.query(
        QStringLiteral("SELECT ckcode, headcode, rc, sum(count * vals) FROM %1 l WHERE ckcode IS NOT NULL AND headcode IS NOT "
                       "NULL GROUP BY ckcode, headcode, rc ORDER BY ckcode, headcode, rc")
            .arg(m_scope.all() ? QStringLiteral("ckv") : m_scope.lines(QStringLiteral("ckcode, headcode, rc, count, vals"))),
        m_scope.params());
    double balance = 0;
    for (int r = 0; r < days.rowCount(); ++r) {
        const bool next = r == 0 || days.utf8(r, 0) != days.utf8(r - 1, 0) || days.utf8(r, 1) != days.utf8(r - 1, 1);
        const QString store = days.value(r, 0).toString(), goods = days.value(r, 1).toString();
        if (next) balance = opening.value({store, goods});
        balance += days.number(r, 3);
        if (!StockOnHand::belowZero(balance)) continue;
        findings << entryFinding(QStringLiteral("负库存"), storeAndGoods(store, goods),
                                 QStringLiteral("%1 日终结存数量是 %2，系统参数却规定 负库存：禁止")
                                     .arg(days.value(r, 2).toString().left(10), shortfall(balance)),
                                 QStringLiteral("补录漏记的入库单或期初数据，或改正这一天以前多记的出库、报损、调出"));
        findings.last().date = days.value(r, 2).toString().left(10);
    }
}

// Every completed stocktake's vouchers are there and carry its differences: its loss voucher the goods it
// counted short, its gain voucher those it counted over, each of the count's store, quantity for quantity;
// a count with differences of one side has that voucher.
void Checker::stocktakes() {
    const RecordSet counts = m_db.query(QStringLiteral(
        "SELECT id, number, ckcode, rc, loss_year, loss_month, loss_dj_id, gain_year, gain_month, gain_dj_id FROM stocktake "
        "WHERE state=1 ORDER BY number"));
    for (int r = 0; r < counts.rowCount(); ++r) {
        const qint64 id = counts.value(r, 0).toLongLong();
        const QString entry = QStringLiteral("盘点单 %1").arg(counts.value(r, 1).toString());
        const QString store = counts.value(r, 2).toString();
        const RecordSet diffs = m_db.query(
            QStringLiteral("SELECT headcode, diff FROM stocktake_line WHERE stocktake_id=? AND diff IS NOT NULL AND diff<>0"),
            {id});
        const struct {
            const VoucherKind& kind;
            int at;
            double sign;
        } sides[] = {{VoucherKind::loss(), 4, -1.0}, {VoucherKind::gain(), 7, 1.0}};
        for (const auto& side : sides) {
            QHash<QString, double> expected;
            for (int d = 0; d < diffs.rowCount(); ++d)
                if (diffs.number(d, 1) * side.sign > 0) expected[diffs.value(d, 0).toString()] += side.sign * diffs.number(d, 1);
            const bool linked = !counts.value(r, side.at + 2).isNull();
            if (!linked) {
                if (!expected.isEmpty())
                    findings << entryFinding(QStringLiteral("盘点"), entry,
                                             QStringLiteral("盘点有%1的商品，却没有记下它的%2 [stocktake]")
                                                 .arg(side.sign < 0 ? QStringLiteral("盘亏") : QStringLiteral("盘盈"),
                                                      side.kind.caption),
                                             QStringLiteral("按盘点单的差异补录%1").arg(side.kind.caption));
                continue;
            }
            const QVariantList key{side.kind.bj, counts.value(r, side.at), counts.value(r, side.at + 1),
                                   counts.value(r, side.at + 2)};
            const QVariant header = m_db.scalar(
                QStringLiteral("SELECT id FROM code WHERE bj=? AND year=? AND month=? AND dj_id=?"), key);
            const RecordSet lines = m_db.query(
                QStringLiteral("SELECT headcode, ckcode, sum(count) FROM ckv WHERE bj=? AND year=? AND month=? AND dj_id=? "
                               "GROUP BY headcode, ckcode"),
                key);
            LedgerFinding f;
            f.check = QStringLiteral("盘点");
            f.entry = entry;
            f.bj = side.kind.bj;
            f.year = key.at(1).toInt();
            f.month = key.at(2).toString();
            f.number = key.at(3).toLongLong();
            f.date = counts.value(r, 3).toString();
            f.codeId = header.toLongLong();
            if (header.isNull() || lines.isEmpty()) {
                f.text = QStringLiteral("%1 记下的%2已不存在 [stocktake / code]").arg(entry, side.kind.caption);
                f.advice = QStringLiteral("按盘点单的差异补录%1").arg(side.kind.caption);
                findings << f;
                continue;
            }
            QHash<QString, double> actual;
            bool otherStore = false;
            for (int l = 0; l < lines.rowCount(); ++l) {
                otherStore = otherStore || lines.value(l, 1).toString() != store;
                actual[lines.value(l, 0).toString()] += lines.number(l, 2);
            }
            QStringList goods = expected.keys() + actual.keys();
            goods.removeDuplicates();
            goods.sort();
            // A quantity to four decimals without the zeros after them.
            const auto qty = [](double v) {
                QString t = figure(v, 4);
                while (t.endsWith(QLatin1Char('0'))) t.chop(1);
                if (t.endsWith(QLatin1Char('.'))) t.chop(1);
                return t;
            };
            QStringList wrong;
            for (const QString& g : std::as_const(goods))
                if (!sameQuantity(expected.value(g), actual.value(g)))
                    wrong << QStringLiteral("商品 %1：差异 %2，单据 %3")
                                 .arg(named(QStringLiteral("spzd"), g), qty(expected.value(g)), qty(actual.value(g)));
            if (otherStore) wrong << QStringLiteral("单据的仓库不是盘点的仓库");
            if (wrong.isEmpty()) continue;
            f.text = QStringLiteral("%1 的%2与盘点差异不符：%3 [stocktake_line / ckv]")
                         .arg(entry, side.kind.caption, wrong.join(QStringLiteral("；")));
            f.advice = QStringLiteral("把%1改回盘点单的差异").arg(side.kind.caption);
            findings << f;
        }
    }
}

const QString kCalendarFix = QStringLiteral("在 初始设置 的会计日历页改正这一期的起止日期");

void Checker::calendar() {
    const RecordSet rs = m_db.query(QStringLiteral("SELECT year, ye, ksrc, jsrc FROM kjrl ORDER BY ksrc, jsrc, year, ye"));
    QDate previousEnd;
    QString previous;
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString entry = QStringLiteral("会计日历 %1年第%2期").arg(rs.value(r, 0).toString(), rs.value(r, 1).toString());
        const QDate from = QDate::fromString(rs.value(r, 2).toString(), Qt::ISODate);
        const QDate to = QDate::fromString(rs.value(r, 3).toString(), Qt::ISODate);
        if (!from.isValid() || !to.isValid() || to < from) {
            findings << entryFinding(QStringLiteral("日历"), entry,
                                     QStringLiteral("起止日期 %1 至 %2 不成立 [kjrl]").arg(rs.value(r, 2).toString(), rs.value(r, 3).toString()),
                                     kCalendarFix);
            continue;
        }
        if (previousEnd.isValid()) {
            if (from > previousEnd.addDays(1))
                findings << entryFinding(QStringLiteral("日历"), entry,
                                         QStringLiteral("与%1之间缺少 %2 至 %3，这几天的单据不属于任何一期 [kjrl]")
                                             .arg(previous, previousEnd.addDays(1).toString(Qt::ISODate),
                                                  from.addDays(-1).toString(Qt::ISODate)),
                                         kCalendarFix);
            else if (from <= previousEnd)
                findings << entryFinding(QStringLiteral("日历"), entry,
                                         QStringLiteral("与%1重叠：%2 至 %3 同时属于两期 [kjrl]")
                                             .arg(previous, from.toString(Qt::ISODate),
                                                  std::min(previousEnd, to).toString(Qt::ISODate)),
                                         kCalendarFix);
        }
        if (!previousEnd.isValid() || to > previousEnd) {
            previousEnd = to;
            previous = entry.mid(5);
        }
    }
}

}  // namespace

QString LedgerFinding::kindName() const {
    const VoucherKind* k = bj.isEmpty() ? nullptr : VoucherKind::byBj(bj);
    return k ? k->caption : bj;
}

QString LedgerFinding::line() const {
    QString who = entry;
    if (number != 0 || !bj.isEmpty())
        who = QStringLiteral("%1 %2年%3期 第%4号 %5").arg(kindName()).arg(year).arg(month).arg(number).arg(date);
    return advice.isEmpty() ? QStringLiteral("[%1] %2：%3").arg(check, who, text)
                            : QStringLiteral("[%1] %2：%3。处理：%4").arg(check, who, text, advice);
}

namespace {

// The steps every run takes, in this order, each adding its findings; a further check is one more step here.
constexpr void (Checker::*kSteps[])() = {
    &Checker::balances,      &Checker::storedClosings,      &Checker::headersAndLines, &Checker::transfers,
    &Checker::numbers,       &Checker::codes,               &Checker::dictionaries,    &Checker::calendar,
    &Checker::closedPeriodChanges, &Checker::openingChanges, &Checker::saveTokens,      &Checker::negativeStock,
    &Checker::stocktakes};
// The steps that look at the lines and headers of a period: those run for the periods sealed at their
// closing, their findings kept with the seal.
constexpr void (Checker::*kPeriodSteps[])() = {&Checker::headersAndLines, &Checker::transfers, &Checker::numbers,
                                               &Checker::codes, &Checker::negativeStock};

struct SealPeriod {
    int year = 0;
    QString month, ksrc, jsrc;
};

// The closed periods in date order.
QList<SealPeriod> closedPeriods(Connection& db) {
    const RecordSet rs = db.query(QStringLiteral("SELECT year, ye, ksrc, jsrc FROM kjrl WHERE bj=1 ORDER BY jsrc"));
    QList<SealPeriod> out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out.append({rs.value(r, 0).toInt(), rs.value(r, 1).toString(), rs.value(r, 2).toString().left(10),
                    rs.value(r, 3).toString().left(10)});
    return out;
}

// The seals in date order.
QList<SealPeriod> seals(Connection& db) {
    const RecordSet rs = db.query(QStringLiteral("SELECT year, month, ksrc, jsrc FROM ledger_seal ORDER BY jsrc"));
    QList<SealPeriod> out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out.append({rs.value(r, 0).toInt(), rs.value(r, 1).toString(), rs.value(r, 2).toString(), rs.value(r, 3).toString()});
    return out;
}

bool samePeriod(const SealPeriod& a, const SealPeriod& b) {
    return a.year == b.year && a.month == b.month && a.ksrc == b.ksrc && a.jsrc == b.jsrc;
}

// How many seals are in force: the seals that are, in date order, the first closed periods as they stand
// (a seal of a period reopened, changed in the calendar or after a closed period without one is none).
int sealsInForce(const QList<SealPeriod>& closed, const QList<SealPeriod>& sealed) {
    int n = 0;
    while (n < closed.size() && n < sealed.size() && samePeriod(closed[n], sealed[n])) ++n;
    return n;
}

// The row count and sums of the closings kept for a period.
struct ClosingSums {
    qint64 rows = 0;
    double count = 0, amount = 0;
};
ClosingSums closingSums(Connection& db, int year, const QString& month) {
    const RecordSet rs = db.query(QStringLiteral("SELECT count(*), sum(count), sum(amount) FROM qmjc WHERE year=? AND ye=?"),
                                  {year, month.toInt()});
    return {qint64(rs.number(0, 0)), rs.number(0, 1), rs.number(0, 2)};
}
bool near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::max(std::fabs(a), std::fabs(b))); }

const QString kReseal = QStringLiteral("在 初始设置 的会计日历里对这一期反结账，核对后重新结账");

// Whether a seal lacks the header count of a kind of voucher (a database sealed before they were kept).
bool headerCountsMissing(Connection& db) {
    if (!db.tableExists(QStringLiteral("ledger_seal_count"))) return false;
    const RecordSet rs = db.query(QStringLiteral("SELECT (SELECT count(*) FROM ledger_seal), (SELECT count(*) FROM "
                                                 "ledger_seal_count c INNER JOIN ledger_seal s ON s.year=c.year AND "
                                                 "s.month=c.month)"));
    return rs.value(0, 1).toLongLong() < rs.value(0, 0).toLongLong() * VoucherKind::all().size();
}

// Counts the headers of every kind dated in the days of the seals from `first` on (each after the previous
// seal's last day) into ledger_seal_count, where a seal has no count of that kind yet.
void countHeaders(Connection& conn, const QList<SealPeriod>& sealed, int first) {
    for (int i = first; i < sealed.size(); ++i) {
        const QString dated = i > 0 ? QStringLiteral("rc>? AND rc<=?") : QStringLiteral("rc<=?");
        const QVariantList days = i > 0 ? QVariantList{sealed[i - 1].jsrc, sealed[i].jsrc} : QVariantList{sealed[i].jsrc};
        for (const VoucherKind* kind : VoucherKind::all())
            conn.exec(QStringLiteral("INSERT INTO ledger_seal_count(year, month, bj, headers) SELECT ?, ?, ?, (SELECT count(*) "
                                     "FROM code WHERE bj=? AND %1) WHERE NOT EXISTS (SELECT 1 FROM ledger_seal_count WHERE "
                                     "year=? AND month=? AND bj=?)")
                          .arg(dated),
                      QVariantList{sealed[i].year, sealed[i].month, kind->bj, kind->bj} + days +
                          QVariantList{sealed[i].year, sealed[i].month, kind->bj});
    }
}

}  // namespace

void LedgerCheck::seal(Connection& conn) {
    Transaction tx(conn);
    const QList<SealPeriod> closed = closedPeriods(conn);
    const QList<SealPeriod> sealed = seals(conn);
    const int kept = sealsInForce(closed, sealed);
    // The seals no longer in force go, with their findings; so do the logged changes of no seal left.
    for (int i = kept; i < sealed.size(); ++i) {
        conn.exec(QStringLiteral("DELETE FROM ledger_seal_finding WHERE year=? AND month=?"), {sealed[i].year, sealed[i].month});
        conn.exec(QStringLiteral("DELETE FROM ledger_seal WHERE year=? AND month=?"), {sealed[i].year, sealed[i].month});
        conn.exec(QStringLiteral("DELETE FROM ledger_seal_count WHERE year=? AND month=?"), {sealed[i].year, sealed[i].month});
    }
    // The header counts of the seals kept, where a database sealed before they were kept lacks them: the
    // headers as they are now (a write to those days since the seal is logged and keeps the count unused).
    if (kept > 0 && headerCountsMissing(conn)) countHeaders(conn, sealed.mid(0, kept), 0);
    if (kept == 0)
        conn.exec(QStringLiteral("DELETE FROM ledger_seal_change"));
    else if (kept < sealed.size())
        conn.exec(QStringLiteral("DELETE FROM ledger_seal_change WHERE (rc IS NULL OR rc>?) AND NOT EXISTS "
                                 "(SELECT 1 FROM ledger_seal s WHERE s.year=ledger_seal_change.year AND "
                                 "s.month=ledger_seal_change.month)"),
                  {sealed[kept - 1].jsrc});
    if (kept == closed.size()) {
        tx.commit();
        return;
    }
    const QString from = kept > 0 ? closed[kept - 1].jsrc : QString();
    const SealPeriod& last = closed.last();
    const ClosingSums now = closingSums(conn, last.year, last.month);
    Scope scope;
    scope.kind = Scope::Kind::Range;
    scope.from = from;
    scope.to = last.jsrc;
    // The closings are right when the last seal's were and the lines since make up the difference (a
    // difference says they were changed meanwhile: logged as a write to that period); with no sums kept
    // before, when they agree with every line. Only right ones have their sums kept, else every run
    // compares them.
    bool closingsRight = false, chained = false;
    if (kept > 0) {
        const RecordSet before = conn.query(
            QStringLiteral("SELECT closing_count, closing_amount FROM ledger_seal WHERE year=? AND month=? AND closing_rows IS NOT NULL"),
            {closed[kept - 1].year, closed[kept - 1].month});
        if (!before.isEmpty()) {
            chained = true;
            const RecordSet lines = conn.query(
                QStringLiteral("SELECT sum(count * vals), sum(amount * vals) FROM %1 l WHERE ckcode IS NOT NULL")
                    .arg(scope.lines(QStringLiteral("ckcode, count, amount, vals"))),
                scope.params());
            closingsRight = near(before.number(0, 0) + lines.number(0, 0), now.count) &&
                            near(before.number(0, 1) + lines.number(0, 1), now.amount);
            if (!closingsRight)
                conn.exec(QStringLiteral("INSERT INTO ledger_seal_change(tbl, what, year, month) VALUES ('qmjc', 'UPDATE', ?, ?)"),
                          {closed[kept - 1].year, closed[kept - 1].month});
        }
    }
    if (!chained) closingsRight = PeriodClosings::differences(conn).isEmpty();
    Checker c(conn, nullptr, QDate::fromString(last.jsrc, Qt::ISODate), scope);
    for (auto step : kPeriodSteps) (c.*step)();
    // Each finding with the period of its date, else of its voucher, else the last one sealed now.
    const QString at = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QHash<int, int> counts;
    for (const LedgerFinding& f : std::as_const(c.findings)) {
        int p = int(closed.size()) - 1;
        for (int i = kept; i < closed.size(); ++i)
            if ((!f.date.isEmpty() && f.date.left(10) >= closed[i].ksrc && f.date.left(10) <= closed[i].jsrc) ||
                (f.date.isEmpty() && f.year == closed[i].year && f.month == closed[i].month)) {
                p = i;
                break;
            }
        ++counts[p];
        conn.exec(QStringLiteral("INSERT INTO ledger_seal_finding(year, month, item, text, advice, number, v_year, v_month, bj, "
                                 "rc, code_id, entry) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                  {closed[p].year, closed[p].month, f.check, f.text, f.advice, f.number, f.year, f.month, f.bj, f.date,
                   f.codeId, f.entry});
    }
    for (int i = kept; i < closed.size(); ++i) {
        const bool isLast = i == closed.size() - 1 && closingsRight;
        conn.exec(QStringLiteral("INSERT INTO ledger_seal(year, month, ksrc, jsrc, sealed_at, findings, closing_rows, "
                                 "closing_count, closing_amount) VALUES (?,?,?,?,?,?,?,?,?)"),
                  {closed[i].year, closed[i].month, closed[i].ksrc, closed[i].jsrc, at, counts.value(i),
                   isLast ? QVariant(now.rows) : QVariant(), isLast ? QVariant(now.count) : QVariant(),
                   isLast ? QVariant(now.amount) : QVariant()});
    }
    countHeaders(conn, closed, kept);
    tx.commit();
}

namespace {

// What a run knows before its steps: the findings about the seals themselves, the findings kept with them,
// and whether the periods they cover need not be looked at again (from the day after `sealedTo`).
struct SealState {
    QList<LedgerFinding> findings;  // 结账后被改动
    QList<LedgerFinding> kept;      // found when the sealed periods were closed
    bool usable = false;
    bool closingsKept = false;  // the last closed period's closings are as they were written
    QString sealedTo;
};

SealState sealState(Connection& db) {
    SealState st;
    if (!db.tableExists(QStringLiteral("ledger_seal"))) return st;
    const QList<SealPeriod> closed = closedPeriods(db);
    const QList<SealPeriod> sealed = seals(db);
    const int inForce = sealsInForce(closed, sealed);
    QStringList missing = schema::sealTriggerNames(db.dialect());
    const QStringList present = schema::presentSealTriggers(db);
    missing.erase(std::remove_if(missing.begin(), missing.end(), [&](const QString& n) { return present.contains(n); }),
                  missing.end());
    if (!missing.isEmpty() && !sealed.isEmpty()) {
        LedgerFinding f;
        f.check = QStringLiteral("结账后被改动");
        f.entry = QStringLiteral("数据库触发器");
        f.text = QStringLiteral("记录已结账期间改动的触发器不全（缺 %1），结账后的改动可能没有记下来，这次已把各期全部重新检查 "
                                "[ledger_seal]")
                     .arg(missing.join(QStringLiteral("、")));
        f.advice = QStringLiteral("用能写入的方式重新打开数据库（会补建触发器），再做一次账务检查");
        st.findings << f;
    }
    // The logged writes by sealed period and table.
    const RecordSet log = db.query(QStringLiteral("SELECT tbl, what, year, month, rc, row_id FROM ledger_seal_change ORDER BY id"));
    std::map<std::pair<int, QString>, std::map<QString, std::set<qint64>>> byPeriod;  // period, table -> what -> rows
    for (int r = 0; r < log.rowCount(); ++r) {
        const QString rc = log.value(r, 4).toString().left(10);
        int p = -1;
        for (int i = 0; i < inForce && p < 0; ++i)
            if ((log.value(r, 2).toInt() == sealed[i].year && log.value(r, 3).toString() == sealed[i].month && !log.value(r, 2).isNull()) ||
                (!rc.isEmpty() && rc <= sealed[i].jsrc))
                p = i;
        if (p < 0) continue;
        byPeriod[{p, log.value(r, 0).toString()}][log.value(r, 1).toString()].insert(log.value(r, 5).toLongLong());
    }
    const QHash<QString, QString> noun{{QStringLiteral("ckv"), QStringLiteral("商品行")},
                                       {QStringLiteral("code"), QStringLiteral("单据表头")},
                                       {QStringLiteral("qmjc"), QStringLiteral("期末结存")}};
    const QHash<QString, QString> verb{{QStringLiteral("INSERT"), QStringLiteral("新增")},
                                       {QStringLiteral("UPDATE"), QStringLiteral("修改")},
                                       {QStringLiteral("DELETE"), QStringLiteral("删除")}};
    for (const auto& [key, whats] : byPeriod) {
        const SealPeriod& p = sealed[key.first];
        QStringList parts;
        for (const QString& what : {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")})
            if (const auto it = whats.find(what); it != whats.end())
                parts << QStringLiteral("%1 %2 行").arg(verb.value(what)).arg(qint64(it->second.size()));
        LedgerFinding f;
        f.check = QStringLiteral("结账后被改动");
        f.entry = QStringLiteral("%1年第%2期").arg(p.year).arg(p.month);
        f.text = QStringLiteral("这一期结账以后，%1被直接改动过，没有经过单据窗口：%2 [%3 / ledger_seal_change]")
                     .arg(noun.value(key.second, key.second), parts.join(QStringLiteral("，")), key.second);
        f.advice = kReseal;
        st.findings << f;
    }
    st.usable = missing.isEmpty() && byPeriod.empty() && inForce > 0 && inForce == closed.size() &&
                inForce == sealed.size();
    if (!st.usable) return st;
    st.sealedTo = sealed.last().jsrc;
    const RecordSet sums = db.query(
        QStringLiteral("SELECT closing_rows, closing_count, closing_amount FROM ledger_seal WHERE year=? AND month=?"),
        {sealed.last().year, sealed.last().month});
    const ClosingSums now = closingSums(db, sealed.last().year, sealed.last().month);
    const qint64 others = db.scalar(QStringLiteral("SELECT count(*) FROM qmjc WHERE year<>? OR ye<>?"),
                                    {sealed.last().year, sealed.last().month.toInt()})
                              .toLongLong();
    st.closingsKept = !sums.isEmpty() && !sums.value(0, 0).isNull() && others == 0 && sums.value(0, 0).toLongLong() == now.rows &&
                      near(sums.number(0, 1), now.count) && near(sums.number(0, 2), now.amount);
    const RecordSet kept = db.query(QStringLiteral(
        "SELECT item, text, advice, number, v_year, v_month, bj, rc, code_id, entry FROM ledger_seal_finding ORDER BY id"));
    for (int r = 0; r < kept.rowCount(); ++r) {
        LedgerFinding f;
        f.check = kept.value(r, 0).toString();
        f.text = kept.value(r, 1).toString();
        f.advice = kept.value(r, 2).toString();
        f.number = kept.value(r, 3).toLongLong();
        f.year = kept.value(r, 4).toInt();
        f.month = kept.value(r, 5).toString();
        f.bj = kept.value(r, 6).toString();
        f.date = kept.value(r, 7).toString();
        f.codeId = kept.value(r, 8).toLongLong();
        f.entry = kept.value(r, 9).toString();
        st.kept << f;
    }
    return st;
}


}  // namespace

QList<LedgerFinding> LedgerCheck::run(Session& session, const QDate& date) {
    Connection& db = session.reportConn();
    // On the program's own writable connection, closed periods checked by no seal (a database from before
    // the seals, or one whose seals were removed) are checked now and sealed: slow once.
    if (&db == &session.db_conn() && !db.isReadOnly() && db.tableExists(QStringLiteral("ledger_seal"))) {
        const QList<SealPeriod> closed = closedPeriods(db);
        if (sealsInForce(closed, seals(db)) < closed.size() || headerCountsMissing(db)) seal(db);
    }
    // One state of the database for every check.
    Transaction snapshot(db, Transaction::Mode::ReadSnapshot);
    const SealState st = sealState(db);
    Scope scope;
    if (st.usable) {
        scope.kind = Scope::Kind::After;
        scope.from = st.sealedTo;
    }
    Checker c(db, &session, date, scope);
    for (auto step : kSteps) {
        // The kept closings are checked again only when they are not as the closing wrote them.
        if (step == &Checker::storedClosings && st.usable && st.closingsKept) continue;
        (c.*step)();
    }
    snapshot.commit();
    // A finding of the open part already kept (a voucher dated on both sides of the last sealed day) once.
    QList<LedgerFinding> out = st.findings;
    QSet<QString> kept;
    for (const LedgerFinding& f : st.kept) {
        out << f;
        kept.insert(f.line());
    }
    for (const LedgerFinding& f : std::as_const(c.findings))
        if (!kept.contains(f.line())) out << f;
    return out;
}

LedgerCheck::HeaderCount LedgerCheck::headerCount(Connection& conn, const QString& bj) {
    HeaderCount out;
    if (conn.tableExists(QStringLiteral("ledger_seal_count"))) {
        const QString triggers = schema::presentSealTriggerCount(conn.dialect(), QStringLiteral("ledger_seal_code"));
        const QStringList names = schema::sealTriggerNames(conn.dialect());
        const qint64 needed = std::count_if(names.cbegin(), names.cend(),
                                            [](const QString& n) { return n.startsWith(QLatin1String("ledger_seal_code")); });
        const RecordSet rs = conn.query(
            QStringLiteral("SELECT s.n, c.n, c.headers, s.sealed_to, (SELECT count(*) FROM (SELECT 1 FROM ledger_seal_change "
                           "WHERE tbl='code' LIMIT 1) w), l.year, l.month, %1, (SELECT count(*) FROM code WHERE bj=? AND "
                           "rc>s.sealed_to) + (SELECT count(*) FROM code WHERE bj=? AND rc IS NULL) FROM (SELECT count(*) AS "
                           "n, max(jsrc) AS sealed_to FROM ledger_seal) s, (SELECT count(*) AS n, sum(c.headers) AS headers "
                           "FROM ledger_seal_count c INNER JOIN ledger_seal s ON s.year=c.year AND s.month=c.month WHERE "
                           "c.bj=?) c, (SELECT year, month FROM ledger_seal ORDER BY year DESC, length(month) DESC, month "
                           "DESC LIMIT 1) l")
                .arg(triggers),
            {bj, bj, bj});
        // No seal, a seal without its count of the kind, a logged write or a trigger missing: counted whole.
        if (!rs.isEmpty() && rs.value(0, 1).toLongLong() == rs.value(0, 0).toLongLong() && rs.value(0, 4).toLongLong() == 0 &&
            rs.value(0, 7).toLongLong() == needed) {
            out.sealed = true;
            out.count = rs.value(0, 2).toLongLong() + rs.value(0, 8).toLongLong();
            out.sealedTo = rs.value(0, 3).toString();
            out.lastYear = rs.value(0, 5).toInt();
            out.lastMonth = rs.value(0, 6).toString();
            return out;
        }
    }
    out.count = conn.scalar(QStringLiteral("SELECT count(*) FROM code WHERE bj=?"), {bj}).toLongLong();
    return out;
}

RecordSet LedgerCheck::rows(const QList<LedgerFinding>& findings) {
    RecordSet::Builder b(10, findings.size());
    for (const LedgerFinding& f : findings) {
        const bool voucher = f.number != 0 || !f.bj.isEmpty();
        b.append(f.check);
        b.append(voucher ? QVariant(f.kindName()) : QVariant());
        b.append(voucher ? QVariant(f.number) : QVariant());
        b.append(voucher ? QVariant(f.date) : QVariant());
        b.append(voucher ? QVariant(QStringLiteral("%1-%2").arg(f.year).arg(f.month)) : QVariant());
        b.append(voucher ? QVariant() : QVariant(f.entry));
        b.append(f.text);
        b.append(f.advice);
        b.append(voucher ? QVariant(f.bj) : QVariant());
        b.append(f.codeId ? QVariant(f.codeId) : QVariant());
    }
    return b.finish({QStringLiteral("检查项目"), QStringLiteral("单据类型"), QStringLiteral("单据号"), QStringLiteral("日期"),
                     QStringLiteral("期间"), QStringLiteral("对象"), QStringLiteral("说明"), QStringLiteral("处理办法"), QStringLiteral("bj"),
                     QStringLiteral("code_id")});
}

}  // namespace tv
