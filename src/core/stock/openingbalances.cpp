/*
 * Manages the opening balances kept in spye under month 期初: which store and goods codes may carry
 * a line, the guard that stops every write while a period is closed, the totals kept in qcjc at
 * the first closing and the comparison of the current lines with them. OpeningCodes reads the
 * store and goods dictionaries into code-to-flag maps, either every entry or only the two codes of
 * one line. Each write of OpeningBalances opens a transaction and calls refuseChange before it
 * reads or writes a line, then applies the stock rule, writes and marks the codes used before it
 * commits. keepClosingTotals and changesSinceClosing both run kTotals, so what is kept and what it
 * is compared with are summed the same way.
 */
#include "core/stock/openingbalances.h"

#include "core/onhand/stockcheck.h"

#include "core/terms/dictionarykind.h"
#include "core/terms/fieldcheck.h"
#include "core/terms/numberformat.h"
#include "core/records/usedmarks.h"
#include "store/connection.h"

#include <QHash>
#include <QPair>
#include <algorithm>
#include <cmath>

namespace tv {

namespace {

// The month value of every opening line; the statements compare it with trim(month), so a stored
// value padded with spaces still matches.
const QString kOpening = QStringLiteral("期初");

// The quantity and amount of the opening lines per store and goods item, and under the empty codes those
// of every line (also of a line without a store or goods code): what the first closing keeps and what
// the ledger check compares with it. Parameters: the opening month, twice.
const QString kTotals = QStringLiteral(
    "SELECT ckcode, headcode, sum(coalesce(count, 0)), sum(coalesce(amount, 0)) FROM spye WHERE trim(month)=? AND "
    "ckcode<>'' AND headcode<>'' GROUP BY ckcode, headcode UNION ALL SELECT '', '', coalesce(sum(count), 0), "
    "coalesce(sum(amount), 0) FROM spye WHERE trim(month)=?");

// A period counts as closed when its calendar row has bj=1, the same test changeRefusal uses to
// name one.
bool anyClosed(Connection& conn) { return conn.scalar(QStringLiteral("SELECT count(*) FROM kjrl WHERE bj=1")).toInt() > 0; }

}  // namespace

// Reads each dictionary in one query: with all set, every row and no parameter; otherwise a WHERE
// on the single code, so each map holds only rows of that code. The CASE gives 1 or 0, so a row
// where the condition is NULL counts as not holding.
OpeningCodes OpeningCodes::read(Connection& conn, const QString& store, const QString& goods, bool all) {
    OpeningCodes c;
    const RecordSet s = conn.query(QStringLiteral("SELECT bmcode, CASE WHEN %1 THEN 1 ELSE 0 END FROM bmzd%2")
                                       .arg(DictionaryKind::holdsStockCondition(),
                                            all ? QString() : QStringLiteral(" WHERE bmcode=?")),
                                   all ? QVariantList{} : QVariantList{store});
    c.m_stores.reserve(s.rowCount());
    // QHash::insert replaces an existing key, so if a code came back on several rows the last
    // row's flag would be the one kept.
    for (int r = 0; r < s.rowCount(); ++r) c.m_stores.insert(s.value(r, 0).toString(), s.number(r, 1) != 0);
    const RecordSet g = conn.query(QStringLiteral("SELECT headcode, CASE WHEN zzbj=1 THEN 1 ELSE 0 END FROM spzd%1")
                                       .arg(all ? QString() : QStringLiteral(" WHERE headcode=?")),
                                   all ? QVariantList{} : QVariantList{goods});
    c.m_goods.reserve(g.rowCount());
    for (int r = 0; r < g.rowCount(); ++r) c.m_goods.insert(g.value(r, 0).toString(), g.number(r, 1) != 0);
    return c;
}

OpeningCodes OpeningCodes::load(Connection& conn) { return read(conn, {}, {}, true); }

OpeningCodes OpeningCodes::load(Connection& conn, const QString& store, const QString& goods) {
    return read(conn, store, goods, false);
}

// Absent from the map gives Missing and present with a false flag gives NotHolding; only a true
// flag passes.
OpeningCodes::Fault OpeningCodes::fault(const QHash<QString, bool>& entries, const QString& code) {
    const auto at = entries.constFind(code);
    if (at == entries.cend()) return Fault::Missing;
    return *at ? Fault::None : Fault::NotHolding;
}

// The goods code is tested first, so when both codes are wrong the refusal names the goods field;
// Missing and NotHolding give the same message.
std::optional<Refusal> OpeningCodes::refusal(const QString& goods, const QString& store) const {
    if (this->goods(goods) != Fault::None)
        return Refusal{QStringLiteral("商品编码输入错误！"), MsgIcon::Exclamation, OpeningField::Goods};
    if (this->store(store) != Fault::None)
        return Refusal{QStringLiteral("部门编码输入错误！"), MsgIcon::Exclamation, OpeningField::Store};
    return std::nullopt;
}

// Closed periods are ordered by ksrc, then year and ye, and the first is named, so the message
// shows the earliest closed period; with none closed it returns nothing.
std::optional<Refusal> OpeningBalances::changeRefusal(Connection& conn) {
    const RecordSet rs = conn.query(QStringLiteral("SELECT year, ye FROM kjrl WHERE bj=1 ORDER BY ksrc, year, ye LIMIT 1"));
    if (rs.isEmpty()) return std::nullopt;
    return Refusal{QStringLiteral("已有结账的会计期间（%1年%2月），期初数据不能修改！").arg(rs.value(0, 0).toInt()).arg(rs.value(0, 1).toInt()),
                   MsgIcon::Critical, kNoField};
}

// The UPDATE changes no value; it writes the calendar's first row inside the caller's transaction
// before changeRefusal reads the calendar, so the check and the write that follows are ordered
// against a closing that updates the same row.
std::optional<Refusal> OpeningBalances::refuseChange(Connection& conn) {
    // A closing closes the first period and every later one up to its own: it always updates this row.
    conn.exec(QStringLiteral("UPDATE kjrl SET bj=bj WHERE jsrc=(SELECT min(jsrc) FROM kjrl)"));
    return changeRefusal(conn);
}

// Three cases: no period closed empties qcjc; a period closed but no whole-total row (empty store
// and goods) rebuilds qcjc from kTotals; a period closed with that row present leaves qcjc alone,
// so later closings keep the first closing's figures. That empty-code row marks that totals were
// kept.
void OpeningBalances::keepClosingTotals(Connection& conn) {
    Transaction tx(conn);
    if (!anyClosed(conn)) {
        conn.exec(QStringLiteral("DELETE FROM qcjc"));
    } else if (conn.scalar(QStringLiteral("SELECT count(*) FROM qcjc WHERE ckcode='' AND headcode=''")).toInt() == 0) {
        // The first closing (or the first opening of a database closed before the totals were kept).
        conn.exec(QStringLiteral("DELETE FROM qcjc"));
        // The two kOpening parameters feed the two halves of the UNION ALL: the per-pair sums and
        // the whole total.
        conn.exec(QStringLiteral("INSERT INTO qcjc(ckcode, headcode, count, amount) ") + kTotals, {kOpening, kOpening});
    }
    tx.commit();
}

// Kept and current figures meet in one hash keyed by (store, goods); a pair found on one side only
// keeps zeros on the other, so a pair whose lines were all deleted shows count 0 against its kept
// figures, and a new pair shows kept 0.
QVector<OpeningBalances::TotalChange> OpeningBalances::changesSinceClosing(Connection& conn) {
    QVector<TotalChange> out;
    if (!anyClosed(conn)) return out;
    const RecordSet kept = conn.query(QStringLiteral("SELECT ckcode, headcode, count, amount FROM qcjc"));
    QHash<QPair<QString, QString>, TotalChange> rows;
    // Set only when the kept rows include the empty-code total that keepClosingTotals writes
    // together with the pairs.
    bool whole = false;
    for (int r = 0; r < kept.rowCount(); ++r) {
        TotalChange& t = rows[{kept.value(r, 0).toString(), kept.value(r, 1).toString()}];
        t.keptCount = kept.number(r, 2);
        t.keptAmount = kept.number(r, 3);
        whole = whole || (kept.value(r, 0).toString().isEmpty() && kept.value(r, 1).toString().isEmpty());
    }
    if (!whole) return out;  // closed before the totals were kept: nothing to compare with
    const RecordSet now = conn.query(kTotals, {kOpening, kOpening});
    for (int r = 0; r < now.rowCount(); ++r) {
        TotalChange& t = rows[{now.value(r, 0).toString(), now.value(r, 1).toString()}];
        t.count = now.number(r, 2);
        t.amount = now.number(r, 3);
    }
    std::optional<TotalChange> total;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        TotalChange t = it.value();
        // Differences below half a unit in the fourth quantity place and below half a cent are
        // ignored: kept 10 and 50.00 against now 10 and 50.004 is skipped, against 10 and 49.99 it
        // is reported.
        if (std::fabs(t.count - t.keptCount) < 0.00005 && std::fabs(t.amount - t.keptAmount) < 0.005) continue;
        t.store = it.key().first;
        t.goods = it.key().second;
        // The whole total is held apart from the pairs, so it is reported beside them never, and
        // alone only by the rule below.
        if (t.store.isEmpty() && t.goods.isEmpty()) total = t;
        else out << t;
    }
    // The total differs alone when only lines without a store or goods code changed.
    if (out.isEmpty() && total) out << *total;
    // QHash order is arbitrary, so the result is sorted by store code, then goods code.
    std::sort(out.begin(), out.end(), [](const TotalChange& a, const TotalChange& b) {
        return std::pair(a.store, a.goods) < std::pair(b.store, b.goods);
    });
    return out;
}

// Lines of one goods item are kept together and ordered among themselves by id.
RecordSet OpeningBalances::lines(const QString& ckcode) {
    return m_conn.query(QStringLiteral("SELECT id, headcode, name, ckcode, count, price, amount FROM spyeview "
                                       "WHERE ckcode=? ORDER BY headcode, id"),
                        {ckcode});
}

RecordSet OpeningBalances::line(qint64 id) {
    return m_conn.query(
        QStringLiteral("SELECT id, headcode, name, ckcode, count, price, amount FROM spyeview WHERE id=?"), {id});
}

// A read-only connection only reads. Otherwise the insert runs only while refuseChange gives
// nothing; its parameters are the month and store for the new rows, then store and month for the
// NOT EXISTS, then the store for the EXISTS, which leaves a code that fails holdsStockCondition
// with no new lines.
RecordSet OpeningBalances::loadDepartment(const QString& ckcode) {
    if (m_conn.isReadOnly()) return lines(ckcode);
    Transaction tx(m_conn);
    // Goods items added to the dictionary after the department got its lines get theirs now; a code
    // that is no store gets none; once a period is closed the lines stay as they are.
    if (!refuseChange(m_conn))
        m_conn.exec(QStringLiteral("INSERT INTO spye(headcode, bj, month, ckcode) "
                                   "SELECT spzd.headcode, '0', ?, ? FROM spzd WHERE spzd.zzbj=1 AND NOT EXISTS "
                                   "(SELECT 1 FROM spye WHERE spye.headcode=spzd.headcode AND spye.ckcode=? "
                                   "AND trim(spye.month)=?) AND EXISTS (SELECT 1 FROM bmzd WHERE bmzd.bmcode=? AND %1)")
                        .arg(DictionaryKind::holdsStockCondition()),
                    {kOpening, ckcode, ckcode, kOpening, ckcode});
    // Read before the commit, inside the same transaction, so the result includes the lines just
    // added.
    RecordSet rs = lines(ckcode);
    tx.commit();
    return rs;
}

// Both texts go through parseNumber; a product that overflows, such as 1e200 × 1e200, is not
// finite and gives nullopt rather than a text.
std::optional<QString> OpeningBalances::amountText(const QString& count, const QString& price) {
    const auto c = parseNumber(count);
    const auto p = parseNumber(price);
    if (!c || !p) return std::nullopt;
    const double amount = *c * *p;
    if (!std::isfinite(amount)) return std::nullopt;
    // Money to the cent, without trailing zeros: 3 × 2.5 gives "7.5".
    return report::formatNumber(amount, QStringLiteral("0.##"));
}

// Walks count, price and amount in that order and stops at the first fault: blank after trimming,
// then not a number, then checkFigure's range test. With a bad count and an empty price, the count
// is named. Each Box refers to the caller's string, which lives for the whole call.
std::variant<OpeningValues, Refusal> OpeningBalances::checkValues(const QString& count, const QString& price,
                                                                  const QString& amount) {
    struct Box {
        const QString& text;
        const char* caption;
        int field;
    };
    const Box boxes[] = {{count, "数量", OpeningField::Count},
                         {price, "单价", OpeningField::Price},
                         {amount, "金额", OpeningField::Amount}};
    double values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QString caption = QString::fromUtf8(boxes[i].caption);
        const int field = boxes[i].field;
        if (boxes[i].text.trimmed().isEmpty())
            return Refusal{caption + QStringLiteral("不能为空！"), MsgIcon::Exclamation, field};
        const auto v = parseNumber(boxes[i].text);
        if (!v) return Refusal{caption + QStringLiteral("必须是数字！"), MsgIcon::Exclamation, field};
        if (auto r = checkFigure(*v, caption, field)) return *r;
        values[i] = *v;
    }
    return OpeningValues{values[0], values[1], values[2]};
}

// The same order as checkValues, for values that are numbers already; the first refusal found is
// returned.
std::optional<Refusal> OpeningBalances::checkFigures(const OpeningValues& v) {
    if (auto r = checkFigure(v.count, QStringLiteral("数量"), OpeningField::Count)) return r;
    if (auto r = checkFigure(v.price, QStringLiteral("单价"), OpeningField::Price)) return r;
    return checkFigure(v.amount, QStringLiteral("金额"), OpeningField::Amount);
}

std::optional<Refusal> OpeningBalances::refuseStock(qint64 id, const QString& headcode, const QString& ckcode,
                                                    double count) {
    // 负库存 = 禁止: an opening balance lowered below what the store issued since is refused as an issue
    // would be (the stock rule over the whole history; the other opening lines of the pair stay).
    if (StockCheck::mode(m_conn) != StockCheck::Mode::Refuse) return std::nullopt;
    const double others = m_conn.scalar(QStringLiteral("SELECT coalesce(sum(count), 0) FROM spye WHERE headcode=? AND "
                                                       "ckcode=? AND trim(month)=? AND id<>?"),
                                        {headcode, ckcode, kOpening, id})
                              .toDouble();
    StockCheck::Replaced replaced;
    replaced.opening = true;
    return StockCheck::refuse(m_conn, replaced, {StockCheck::Move{ckcode, headcode, others + count, QDate()}}, {});
}

// The range check runs before the transaction; the stock rule runs only when the line still
// exists. An id with no row updates nothing, reads no codes, marks nothing and still returns no
// refusal.
std::optional<Refusal> OpeningBalances::storeLine(qint64 id, const OpeningValues& v) {
    if (auto r = checkFigures(v)) return r;
    Transaction tx(m_conn);
    if (auto r = refuseChange(m_conn)) return r;
    {
        const RecordSet was = m_conn.query(QStringLiteral("SELECT headcode, ckcode FROM spye WHERE id=?"), {id});
        if (!was.isEmpty())
            if (auto r = refuseStock(id, was.value(0, 0).toString(), was.value(0, 1).toString(), v.count))
                return r;
    }
    m_conn.exec(QStringLiteral("UPDATE spye SET count=?, price=?, amount=? WHERE id=?"), {v.count, v.price, v.amount, id});
    const RecordSet codes = m_conn.query(QStringLiteral("SELECT headcode, ckcode FROM spye WHERE id=?"), {id});
    if (!codes.isEmpty()) markUsed(codes.value(0, 0).toString(), codes.value(0, 1).toString());
    tx.commit();
    return std::nullopt;
}

// The codes are checked for just these two entries, inside the transaction and after refuseChange.
// The new id is written to the pointer only after the commit and only when one was given.
std::optional<Refusal> OpeningBalances::addLine(const QString& headcode, const QString& ckcode, const OpeningValues& v,
                                                qint64* id) {
    if (auto r = checkFigures(v)) return r;
    Transaction tx(m_conn);
    if (auto r = refuseChange(m_conn)) return r;
    if (auto r = OpeningCodes::load(m_conn, ckcode, headcode).refusal(headcode, ckcode)) return r;
    const qint64 newId = m_conn.insert(QStringLiteral("INSERT INTO spye(count, price, amount, headcode, ckcode, month, bj) "
                                                      "VALUES (?, ?, ?, ?, ?, ?, '0')"),
                                       {v.count, v.price, v.amount, headcode, ckcode, kOpening});
    markUsed(headcode, ckcode);
    tx.commit();
    if (id) *id = newId;
    return std::nullopt;
}

void OpeningBalances::markUsed(const QString& headcode, const QString& ckcode) {
    // A balance other than zero makes the goods item and the store used (their use condition).
    UsedMarks::mark(m_conn, QStringLiteral("spzd"), {headcode});
    UsedMarks::mark(m_conn, QStringLiteral("bmzd"), {ckcode});
}

// The stock rule is applied as if the line's count became 0: other lines of 4 and a deleted line
// of 6 test an opening of 4. No range check is needed since no value is stored.
std::optional<Refusal> OpeningBalances::deleteLine(qint64 id) {
    Transaction tx(m_conn);
    if (auto r = refuseChange(m_conn)) return r;
    {
        const RecordSet was = m_conn.query(QStringLiteral("SELECT headcode, ckcode FROM spye WHERE id=?"), {id});
        if (!was.isEmpty())
            if (auto r = refuseStock(id, was.value(0, 0).toString(), was.value(0, 1).toString(), 0)) return r;
    }
    m_conn.exec(QStringLiteral("DELETE FROM spye WHERE id=?"), {id});
    tx.commit();
    return std::nullopt;
}

// The rows are handed over unchanged; the columns map headcode, name, count, price and amount of
// lines() to their printed titles, with only the goods-code column created with its last flag
// false.
ReportTable OpeningBalances::table(const RecordSet& lines, const QString& departmentName) {
    ReportTable t;
    t.title = QStringLiteral("商品期初余额");
    if (!departmentName.isEmpty()) t.filters << QStringLiteral("部门：%1").arg(departmentName);
    t.columns << ReportColumn{QStringLiteral("商品编码"), ReportCell::Code, QStringLiteral("headcode"), -1, 0, 90, false}
              << ReportColumn{QStringLiteral("     商品名称"), ReportCell::Text, QStringLiteral("name"), -1, 0, 240, true}
              << ReportColumn{QStringLiteral("数    量"), ReportCell::Number, QStringLiteral("count"), -1, -1, 120, true}
              << ReportColumn{QStringLiteral("    单   价"), ReportCell::Number, QStringLiteral("price"), -1, -1, 120, true}
              << ReportColumn{QStringLiteral("   金    额"), ReportCell::Number, QStringLiteral("amount"), -1, -1, 0, true};
    t.rows = lines;
    return t;
}

}  // namespace tv
