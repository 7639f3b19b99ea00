#include "core/ledgercheck.h"

#include "core/codestructure.h"
#include "core/dictionarykind.h"
#include "core/openingbalances.h"
#include "core/periodclosings.h"
#include "core/session.h"
#include "core/stockonhand.h"
#include "core/stockcheck.h"
#include "core/voucherkind.h"
#include "store/connection.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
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
LedgerFinding voucherFinding(const QString& check, const QString& text, const RecordSet& rs, int r, int first,
                             qint64 codeId = 0) {
    LedgerFinding f;
    f.check = check;
    f.text = text;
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

LedgerFinding entryFinding(const QString& check, const QString& entry, const QString& text) {
    LedgerFinding f;
    f.check = check;
    f.entry = entry;
    f.text = text;
    return f;
}

class Checker {
public:
    Checker(Session& s, const QDate& date) : m_s(s), m_db(s.db_conn()), m_date(date) {}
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

private:
    void lineCodes(const QString& column, const QString& table, const QString& key, const QString& noun);
    Session& m_s;
    Connection& m_db;
    QDate m_date;
};

// The signed figures of a period line as the stock balance sums them: a loss written off whatever its
// sign, every other line with its direction.
const QString kPeriodCount = QStringLiteral("CASE WHEN l.bj='6' THEN -l.count ELSE l.count * l.vals END");
const QString kPeriodAmount = QStringLiteral("CASE WHEN l.bj='6' THEN -l.amount ELSE l.amount * l.vals END");

// The headers that share their period and number with another (year, month, dj_id, bj, n): the numbers
// found on code_period_number alone, the kinds read for those only.
const QString kDuplicates = QStringLiteral(
    "SELECT c.year, c.month, c.dj_id, c.bj, count(*) AS n, min(c.rc) AS rc, min(c.id) AS id FROM (SELECT year, month, "
    "dj_id FROM code GROUP BY year, month, dj_id HAVING count(*) > 1) s INNER JOIN code c ON c.year=s.year AND "
    "c.month=s.month AND c.dj_id=s.dj_id GROUP BY c.year, c.month, c.dj_id, c.bj HAVING count(*) > 1");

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
            .arg(kPeriodCount, kPeriodAmount, kDuplicates),
        {start, date});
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
        findings << entryFinding(QStringLiteral("结存"), QStringLiteral("仓库 %1 商品 %2").arg(store.toString(), goods.toString()),
                                 QStringLiteral("%1结存：收发结存为 数量 %2 金额 %3，重新计算为 数量 %4 金额 %5")
                                     .arg(date.toString(Qt::ISODate), figure(q + dq, 4), figure(a + da, 2), figure(q, 4),
                                          figure(a, 2)));
    }
}

// The closings kept for the last closed period (qmjc; and any other period's, which should not be kept)
// against every line of a store up to the period's end (PeriodClosings::differences).
void Checker::storedClosings() {
    for (const PeriodClosings::Difference& d : PeriodClosings::differences(m_db))
        findings << entryFinding(QStringLiteral("期末结存"),
                                 QStringLiteral("%1年第%2期 仓库 %3 商品 %4").arg(d.year).arg(d.ye).arg(d.store, d.goods),
                                 QStringLiteral("保存的期末结存为 数量 %1 金额 %2，重新计算为 数量 %3 金额 %4")
                                     .arg(figure(d.storedCount, 4), figure(d.storedAmount, 2), figure(d.count, 4),
                                          figure(d.amount, 2)));
}

void Checker::headersAndLines() {
    // Both from ckv_voucher_kind: the lines of a header by period, number and kind; the vouchers of the
    // lines grouped in that order.
    const RecordSet empty = m_db.query(QStringLiteral(
        "SELECT h.id, h.dj_id, h.year, h.month, h.bj, h.rc FROM code h WHERE NOT EXISTS (SELECT 1 FROM ckv l "
        "WHERE l.year=h.year AND l.month=h.month AND l.dj_id=h.dj_id AND l.bj=h.bj) "
        "ORDER BY h.year, h.month, h.dj_id"));
    for (int r = 0; r < empty.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("单据"), QStringLiteral("单据没有分录"), empty, r, 1,
                                   empty.value(r, 0).toLongLong());
    const RecordSet orphans = m_db.query(QStringLiteral(
        "SELECT v.dj_id, v.year, v.month, v.bj, v.rc, v.n FROM (SELECT dj_id, year, month, bj, min(rc) AS rc, count(*) AS n "
        "FROM ckv GROUP BY year, month, dj_id, bj) v WHERE NOT EXISTS (SELECT 1 FROM code h WHERE h.year=v.year AND "
        "h.month=v.month AND h.dj_id=v.dj_id AND h.bj=v.bj) ORDER BY v.year, v.month, v.dj_id"));
    for (int r = 0; r < orphans.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("单据"),
                                   QStringLiteral("%1 行分录没有单据表头").arg(orphans.value(r, 5).toLongLong()), orphans,
                                   r, 0);
}

// Every +1 row of a transfer has exactly one -1 partner (linked by pair_id, or an unlinked one of the same
// voucher with the same goods, quantity and amount) and every -1 row is some +1 row's partner. Three
// statements: the rows of another direction; the +1 rows whose linked partners are not exactly one of the
// same figures; the -1 rows linked to no +1 row (or not linked). Only the last two's rows are paired in
// the program.
void Checker::transfers() {
    const QString columns =
        QStringLiteral("%1.id, %1.dj_id, %1.year, %1.month, %1.bj, %1.rc, %1.headcode, %1.count, %1.amount, ");
    enum { Id, Number, Year, Month, Bj, Rc, Goods, Count, Amount, Header, Extra };
    auto found = [&](const QString& text, const RecordSet& rs, int r) {
        return voucherFinding(QStringLiteral("调拨"), text, rs, r, Number, rs.value(r, Header).toLongLong());
    };
    const RecordSet other = m_db.query(QStringLiteral("SELECT %1, t.vals FROM ckv t WHERE t.bj='5' AND t.vals<>1 AND "
                                                      "t.vals<>-1 ORDER BY t.id")
                                           .arg(columns.arg(QStringLiteral("t")) + headerOf(QStringLiteral("t"))));
    for (int r = 0; r < other.rowCount(); ++r)
        findings << found(QStringLiteral("调拨分录的方向 vals 为 %1").arg(qint64(other.number(r, Extra))), other, r);
    const QString samePartner = QStringLiteral(
        "CASE WHEN (m.headcode=p.headcode OR (m.headcode IS NULL AND p.headcode IS NULL)) AND "
        "abs(m.count-p.count)<0.00005 AND abs(m.amount-p.amount)<0.005 THEN 1 ELSE 0 END");
    // Partners linked to each +1 row and whether they have its goods, quantity and amount, in one look-up
    // per row on ckv_pair: twice their number, plus 1 when every one of them is alike. A right pair gives 3;
    // only the other rows are read.
    const RecordSet plus = m_db.query(
        QStringLiteral("SELECT x.* FROM (SELECT %1, (SELECT 2 * count(*) + coalesce(min(%2), 0) FROM ckv m WHERE "
                       "m.pair_id=p.id AND m.bj='5' AND m.vals=-1) AS partners FROM ckv p WHERE p.bj='5' AND p.vals=1) x "
                       "WHERE x.partners<>3 ORDER BY x.id")
            .arg(columns.arg(QStringLiteral("p")) + headerOf(QStringLiteral("p")) + QStringLiteral(" AS header"), samePartner));
    const RecordSet minus = m_db.query(
        QStringLiteral("SELECT %1, m.pair_id FROM ckv m WHERE m.bj='5' AND m.vals=-1 AND (m.pair_id IS NULL OR NOT EXISTS "
                       "(SELECT 1 FROM ckv p WHERE p.id=m.pair_id AND p.bj='5' AND p.vals=1)) ORDER BY m.id")
            .arg(columns.arg(QStringLiteral("m")) + headerOf(QStringLiteral("m"))));
    auto same = [&](int a, int b) {
        return plus.utf8(a, Goods) == minus.utf8(b, Goods) && sameQuantity(plus.number(a, Count), minus.number(b, Count)) &&
               sameAmount(plus.number(a, Amount), minus.number(b, Amount));
    };
    auto voucherKey = [](const RecordSet& rs, int r) {
        return QString::number(rs.value(r, Year).toLongLong()) + '/' + rs.value(r, Month).toString() + '/' +
               QString::number(rs.value(r, Number).toLongLong());
    };
    std::map<QString, std::vector<int>> unlinked;  // by voucher
    for (int r = 0; r < minus.rowCount(); ++r)
        if (minus.value(r, Extra).isNull()) unlinked[voucherKey(minus, r)].push_back(r);
    std::vector<bool> matched(size_t(minus.rowCount()), false);
    for (int r = 0; r < plus.rowCount(); ++r) {
        const QString goods = plus.value(r, Goods).toString();
        const qint64 partners = qint64(plus.number(r, Extra)) / 2;
        if (partners > 1) {
            findings << found(QStringLiteral("商品 %1 的调入分录有 %2 个调出分录").arg(goods).arg(partners), plus, r);
            continue;
        }
        if (partners == 1) {
            findings << found(QStringLiteral("商品 %1 的调入分录与调出分录的商品、数量或金额不同").arg(goods), plus, r);
            continue;
        }
        bool paired = false;
        for (int p : unlinked[voucherKey(plus, r)])
            if (!matched[size_t(p)] && same(r, p)) {
                matched[size_t(p)] = paired = true;
                break;
            }
        if (!paired) findings << found(QStringLiteral("商品 %1 的调入分录没有调出分录").arg(goods), plus, r);
    }
    for (int r = 0; r < minus.rowCount(); ++r)
        if (!matched[size_t(r)])
            findings << found(QStringLiteral("商品 %1 的调出分录没有调入分录").arg(minus.value(r, Goods).toString()), minus, r);
}

void Checker::numbers() {
    const RecordSet rs = m_db.query(QStringLiteral("SELECT d.dj_id, d.year, d.month, d.bj, d.rc, d.n, d.id FROM (") +
                                    kDuplicates + QStringLiteral(") d ORDER BY d.year, d.month, d.dj_id"));
    for (int r = 0; r < rs.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("单号"),
                                   QStringLiteral("同一期间有 %1 张单据使用这个单号").arg(rs.value(r, 5).toLongLong()), rs, r, 0,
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
        QString problem;
        if (code.isNull() || code.toString().isEmpty()) problem = QStringLiteral("分录没有%1编码").arg(noun);
        else if (bad.number(u, 1) == 0) problem = QStringLiteral("%1编码 %2 不在%1目录中").arg(noun, code.toString());
        else problem = QStringLiteral("%1编码 %2 不是末级编码").arg(noun, code.toString());
        const QString where = code.isNull() ? QStringLiteral("%1 IS NULL").arg(column) : QStringLiteral("%1=?").arg(column);
        const RecordSet vouchers = m_db.query(
            QStringLiteral("SELECT v.dj_id, v.year, v.month, v.bj, v.rc, %1 FROM (SELECT dj_id, year, month, bj, min(rc) "
                           "AS rc FROM ckv WHERE %2 GROUP BY dj_id, year, month, bj) v ORDER BY v.year, v.month, v.dj_id")
                .arg(headerOf(QStringLiteral("v")), where),
            code.isNull() ? QVariantList{} : QVariantList{code});
        for (int r = 0; r < vouchers.rowCount(); ++r)
            findings << voucherFinding(QStringLiteral("编码"), problem, vouchers, r, 0, vouchers.value(r, 5).toLongLong());
    }
}

void Checker::codes() {
    lineCodes(QStringLiteral("headcode"), QStringLiteral("spzd"), QStringLiteral("headcode"), QStringLiteral("商品"));
    lineCodes(QStringLiteral("ckcode"), QStringLiteral("bmzd"), QStringLiteral("bmcode"), QStringLiteral("部门"));
    // The opening rows whose store or goods code is none, missing from its dictionary or not final-level:
    // 0 no code, 1 missing, 2 not final, 3 right.
    const RecordSet rs = m_db.query(QStringLiteral(
        "SELECT t.ckcode, t.headcode, t.store, t.goods FROM (SELECT s.ckcode, s.headcode, CASE WHEN coalesce(s.ckcode,'')='' "
        "THEN 0 WHEN b.bmcode IS NULL THEN 1 WHEN coalesce(b.zzbj,0)=0 THEN 2 ELSE 3 END AS store, CASE WHEN "
        "coalesce(s.headcode,'')='' THEN 0 WHEN g.headcode IS NULL THEN 1 WHEN coalesce(g.zzbj,0)=0 THEN 2 ELSE 3 END AS "
        "goods FROM spye s LEFT JOIN bmzd b ON b.bmcode=s.ckcode LEFT JOIN spzd g ON g.headcode=s.headcode) t WHERE "
        "t.store<3 OR t.goods<3 ORDER BY t.ckcode, t.headcode"));
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString store = rs.value(r, 0).toString(), item = rs.value(r, 1).toString();
        const QString entry = QStringLiteral("期初余额 仓库 %1 商品 %2").arg(store, item);
        for (const auto& [code, state, noun] : {std::tuple{store, int(rs.number(r, 2)), QStringLiteral("部门")},
                                                std::tuple{item, int(rs.number(r, 3)), QStringLiteral("商品")}}) {
            if (state == 0) findings << entryFinding(QStringLiteral("编码"), entry, QStringLiteral("没有%1编码").arg(noun));
            else if (state == 1)
                findings << entryFinding(QStringLiteral("编码"), entry, QStringLiteral("%1编码 %2 不在%1目录中").arg(noun, code));
            else if (state == 2)
                findings << entryFinding(QStringLiteral("编码"), entry, QStringLiteral("%1编码 %2 不是末级编码").arg(noun, code));
        }
    }
}

// point_h and zzbj follow from the codes and the code structure; used_tag is set on every entry that is a
// parent or is in use.
void Checker::dictionaries() {
    for (const DictionaryKind* kind : DictionaryKind::all()) {
        const QVector<int>& structure = m_s.structureOf(kind->structure);
        const CodeLevels levels(structure);
        const QString t = kind->table, k = kind->codeColumn;
        const RecordSet rs = m_db.query(QStringLiteral("SELECT %1, point_h, zzbj, used_tag FROM %2").arg(k, t));
        std::vector<std::pair<QByteArray, int>> codes;
        for (int r = 0; r < rs.rowCount(); ++r) codes.emplace_back(rs.utf8(r, 0).toByteArray(), r);
        std::sort(codes.begin(), codes.end());
        QStringList unmarked;
        for (size_t i = 0; i < codes.size(); ++i) {
            const auto& [code, r] = codes[i];
            const QString entry = QStringLiteral("%1 %2").arg(t, QString::fromUtf8(code));
            if (levels.count() > 0) {
                const int level = levels.levelOfLength(int(QString::fromUtf8(code).size()));
                if (level == 0)
                    findings << entryFinding(QStringLiteral("级别"), entry, QStringLiteral("编码长度不合编码结构"));
                else if (rs.value(r, 1).isNull() || int(rs.number(r, 1)) != level)
                    findings << entryFinding(QStringLiteral("级别"), entry,
                                             QStringLiteral("级别 point_h 为 %1，应为 %2")
                                                 .arg(rs.value(r, 1).isNull() ? QStringLiteral("空") : rs.value(r, 1).toString())
                                                 .arg(level));
            }
            // In byte order the entry after a code starts with it exactly when some code starts with it.
            const bool parent = i + 1 < codes.size() && codes[i + 1].first.startsWith(code);
            if ((rs.number(r, 2) != 0) == parent)
                findings << entryFinding(QStringLiteral("级别"), entry,
                                         QStringLiteral("末级标志 zzbj 为 %1，应为 %2").arg(parent ? 1 : 0).arg(parent ? 0 : 1));
            if (parent && rs.number(r, 3) == 0) unmarked << QString::fromUtf8(code);
        }
        const RecordSet used = m_db.query(
            QStringLiteral("SELECT %1 FROM %2 WHERE used_tag=0 AND (%3)").arg(k, t, kind->useCondition));
        for (int r = 0; r < used.rowCount(); ++r) unmarked << used.value(r, 0).toString();
        unmarked.removeDuplicates();
        std::sort(unmarked.begin(), unmarked.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        for (const QString& code : std::as_const(unmarked))
            findings << entryFinding(QStringLiteral("使用标志"), QStringLiteral("%1 %2").arg(t, code),
                                     QStringLiteral("已有下级编码或已被使用，使用标志 used_tag 却为 0"));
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
                                       QStringLiteral("本期 %1 结账后，%2 %3 %4")
                                           .arg(closedAt, later.value(r, 6).toString(), later.value(r, 7).toString(),
                                                later.value(r, 5).toString()),
                                       later, r, 0, later.value(r, 8).toLongLong());
    }
}

// Opening lines changed after the first closing: their totals per store and goods item against those
// kept when it was made.
void Checker::openingChanges() {
    for (const OpeningBalances::TotalChange& t : OpeningBalances::changesSinceClosing(m_db)) {
        const QString entry = t.store.isEmpty() && t.goods.isEmpty()
                                  ? QStringLiteral("期初余额 合计")
                                  : QStringLiteral("期初余额 仓库 %1 商品 %2").arg(t.store, t.goods);
        findings << entryFinding(QStringLiteral("期初"), entry,
                                 QStringLiteral("结账后期初余额被修改：结账时为 数量 %1 金额 %2，现在为 数量 %3 金额 %4")
                                     .arg(figure(t.keptCount, 4), figure(t.keptAmount, 2), figure(t.count, 4),
                                          figure(t.amount, 2)));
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
                                   QStringLiteral("保存标识 %1 被 %2 张单据使用").arg(rs.value(r, 6).toString()).arg(rs.value(r, 7).toLongLong()),
                                   rs, r, 0, rs.value(r, 5).toLongLong());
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
    const RecordSet days = m_db.query(QStringLiteral(
        "SELECT ckcode, headcode, rc, sum(count * vals) FROM ckv WHERE ckcode IS NOT NULL AND headcode IS NOT NULL GROUP BY "
        "ckcode, headcode, rc ORDER BY ckcode, headcode, rc"));
    double balance = 0;
    for (int r = 0; r < days.rowCount(); ++r) {
        const bool next = r == 0 || days.utf8(r, 0) != days.utf8(r - 1, 0) || days.utf8(r, 1) != days.utf8(r - 1, 1);
        const QString store = days.value(r, 0).toString(), goods = days.value(r, 1).toString();
        if (next) balance = opening.value({store, goods});
        balance += days.number(r, 3);
        if (!StockOnHand::belowZero(balance)) continue;
        findings << entryFinding(QStringLiteral("负库存"), QStringLiteral("仓库 %1 商品 %2").arg(store, goods),
                                 QStringLiteral("%1 日终结存数量为 %2（负库存：禁止）")
                                     .arg(days.value(r, 2).toString().left(10), shortfall(balance)));
    }
}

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
                                     QStringLiteral("起止日期 %1 至 %2 不成立").arg(rs.value(r, 2).toString(), rs.value(r, 3).toString()));
            continue;
        }
        if (previousEnd.isValid()) {
            if (from > previousEnd.addDays(1))
                findings << entryFinding(QStringLiteral("日历"), entry,
                                         QStringLiteral("与%1之间缺少 %2 至 %3")
                                             .arg(previous, previousEnd.addDays(1).toString(Qt::ISODate),
                                                  from.addDays(-1).toString(Qt::ISODate)));
            else if (from <= previousEnd)
                findings << entryFinding(QStringLiteral("日历"), entry,
                                         QStringLiteral("与%1重叠：%2 至 %3")
                                             .arg(previous, from.toString(Qt::ISODate),
                                                  std::min(previousEnd, to).toString(Qt::ISODate)));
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
    return QStringLiteral("[%1] %2：%3").arg(check, who, text);
}

QList<LedgerFinding> LedgerCheck::run(Session& session, const QDate& date) {
    Checker c(session, date);
    // One state of the database for every check.
    Transaction snapshot(session.db_conn(), Transaction::Mode::ReadSnapshot);
    c.balances();
    c.storedClosings();
    c.headersAndLines();
    c.transfers();
    c.numbers();
    c.codes();
    c.dictionaries();
    c.calendar();
    c.closedPeriodChanges();
    c.openingChanges();
    c.saveTokens();
    c.negativeStock();
    snapshot.commit();
    return c.findings;
}

RecordSet LedgerCheck::rows(const QList<LedgerFinding>& findings) {
    RecordSet::Builder b(9, findings.size());
    for (const LedgerFinding& f : findings) {
        const bool voucher = f.number != 0 || !f.bj.isEmpty();
        b.append(f.check);
        b.append(voucher ? QVariant(f.kindName()) : QVariant());
        b.append(voucher ? QVariant(f.number) : QVariant());
        b.append(voucher ? QVariant(f.date) : QVariant());
        b.append(voucher ? QVariant(QStringLiteral("%1-%2").arg(f.year).arg(f.month)) : QVariant());
        b.append(voucher ? QVariant() : QVariant(f.entry));
        b.append(f.text);
        b.append(voucher ? QVariant(f.bj) : QVariant());
        b.append(f.codeId ? QVariant(f.codeId) : QVariant());
    }
    return b.finish({QStringLiteral("检查项目"), QStringLiteral("单据类型"), QStringLiteral("单据号"), QStringLiteral("日期"),
                     QStringLiteral("期间"), QStringLiteral("对象"), QStringLiteral("说明"), QStringLiteral("bj"),
                     QStringLiteral("code_id")});
}

}  // namespace tv
