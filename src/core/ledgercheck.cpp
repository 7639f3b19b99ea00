#include "core/ledgercheck.h"

#include "core/codestructure.h"
#include "core/dictionarykind.h"
#include "core/periodclosings.h"
#include "core/session.h"
#include "core/stockbalance.h"
#include "core/voucherkind.h"
#include "store/connection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tv {

namespace {

QString figure(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    const double r = std::round(v * f) / f;
    return QString::number(r == 0 ? 0.0 : r, 'f', decimals);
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

private:
    void lineCodes(const QString& column, const QString& table, const QString& key, const QString& noun);
    Session& m_s;
    Connection& m_db;
    QDate m_date;
};

// Closing quantity and amount per department and goods code.
struct Closing {
    double q = 0, a = 0;
};
using Closings = std::unordered_map<std::string, Closing>;

std::string closingKey(QByteArrayView dept, QByteArrayView goods) {
    std::string k(dept.data(), size_t(dept.size()));
    k.push_back('\x1f');
    k.append(goods.data(), size_t(goods.size()));
    return k;
}

// The stock balance's closing figures of every department at once, by the stock balance's own method:
// three plain reads (opening rows; every line before the period; the period's lines of a voucher header,
// posted or not, a loss written off whatever its sign) summed in the program.
Closings programClosings(Connection& db, const QDate& start, const QDate& date) {
    Closings out;
    auto add = [&out](const RecordSet& rs, int r, double q, double a) {
        Closing& c = out[closingKey(rs.utf8(r, 0), rs.utf8(r, 1))];
        c.q += q;
        c.a += a;
    };
    {
        const RecordSet rs = db.query(QStringLiteral(
            "SELECT ckcode, headcode, count, amount FROM spye WHERE trim(month)='期初' AND ckcode IS NOT NULL"));
        for (int r = 0; r < rs.rowCount(); ++r) add(rs, r, rs.number(r, 2), rs.number(r, 3));
    }
    {
        const RecordSet rs = db.query(
            QStringLiteral("SELECT ckcode, headcode, count * vals, amount * vals FROM ckv WHERE ckcode IS NOT NULL AND rc<?"),
            {start});
        for (int r = 0; r < rs.rowCount(); ++r) add(rs, r, rs.number(r, 2), rs.number(r, 3));
    }
    {
        const RecordSet rs = db.query(
            QStringLiteral("SELECT ckv.ckcode, ckv.headcode, ckv.bj, ckv.count, ckv.amount, ckv.vals FROM ckv INNER JOIN "
                           "code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND "
                           "code.bj=ckv.bj WHERE ckv.ckcode IS NOT NULL AND ckv.rc>=? AND ckv.rc<=?"),
            {start, date});
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QByteArrayView bj = rs.utf8(r, 2);
            const double sign = bj.size() == 1 && bj[0] == '6' ? -1.0 : rs.number(r, 5);
            add(rs, r, rs.number(r, 3) * sign, rs.number(r, 4) * sign);
        }
    }
    return out;
}

// The same figures by other means: one grouped statement per part, summed by the database.
Closings statementClosings(Connection& db, const QDate& start, const QDate& date) {
    Closings out;
    auto read = [&](const QString& sql, const QVariantList& params) {
        const RecordSet rs = db.query(sql, params);
        for (int r = 0; r < rs.rowCount(); ++r) {
            Closing& c = out[closingKey(rs.utf8(r, 0), rs.utf8(r, 1))];
            c.q += rs.number(r, 2);
            c.a += rs.number(r, 3);
        }
    };
    read(QStringLiteral("SELECT ckcode, headcode, sum(count), sum(amount) FROM spye WHERE trim(month)='期初' "
                        "AND ckcode IS NOT NULL GROUP BY ckcode, headcode"),
         {});
    read(QStringLiteral("SELECT ckcode, headcode, sum(count * vals), sum(amount * vals) FROM ckv WHERE ckcode IS NOT NULL "
                        "AND rc<? GROUP BY ckcode, headcode"),
         {start});
    read(QStringLiteral("SELECT l.ckcode, l.headcode, sum(CASE WHEN l.bj='6' THEN -l.count ELSE l.count * l.vals END), "
                        "sum(CASE WHEN l.bj='6' THEN -l.amount ELSE l.amount * l.vals END) FROM ckv l WHERE "
                        "l.ckcode IS NOT NULL AND l.rc>=? AND l.rc<=? AND EXISTS (SELECT 1 FROM code h WHERE "
                        "h.dj_id=l.dj_id AND h.year=l.year AND h.month=l.month AND h.bj=l.bj) GROUP BY l.ckcode, l.headcode"),
         {start, date});
    return out;
}

// Every department x goods closing of the stock balance's method against the grouped statements, on the
// given date or the last line's date when later.
void Checker::balances() {
    QDate date = m_date;
    const QDate last = QDate::fromString(m_db.scalar(QStringLiteral("SELECT max(rc) FROM ckv")).toString(), Qt::ISODate);
    if (last.isValid() && last > date) date = last;
    const QDate start = StockBalance::periodStart(m_db, date);
    const Closings program = programClosings(m_db, start, date);
    const Closings statement = statementClosings(m_db, start, date);
    std::map<std::string, std::pair<Closing, Closing>> differ;
    for (const auto& [k, p] : program) {
        const auto it = statement.find(k);
        const Closing s = it == statement.end() ? Closing{} : it->second;
        if (!sameQuantity(p.q, s.q) || !sameAmount(p.a, s.a)) differ[k] = {p, s};
    }
    for (const auto& [k, s] : statement)
        if (!program.count(k) && (!sameQuantity(s.q, 0) || !sameAmount(s.a, 0))) differ[k] = {Closing{}, s};
    for (const auto& [k, f] : differ) {
        const size_t sep = k.find('\x1f');
        const QString dept = QString::fromUtf8(k.data(), qsizetype(sep));
        const QString goods = QString::fromUtf8(k.data() + sep + 1, qsizetype(k.size() - sep - 1));
        findings << entryFinding(QStringLiteral("结存"), QStringLiteral("仓库 %1 商品 %2").arg(dept, goods),
                                 QStringLiteral("%1结存：收发结存为 数量 %2 金额 %3，重新计算为 数量 %4 金额 %5")
                                     .arg(date.toString(Qt::ISODate), figure(f.first.q, 4), figure(f.first.a, 2),
                                          figure(f.second.q, 4), figure(f.second.a, 2)));
    }
}

// The closings kept for the last closed period (qmjc) against the same figures summed from the lines.
void Checker::storedClosings() {
    for (const PeriodClosings::Difference& d : PeriodClosings::differences(m_db))
        findings << entryFinding(QStringLiteral("期末结存"),
                                 QStringLiteral("%1年第%2期 仓库 %3 商品 %4").arg(d.year).arg(d.ye).arg(d.store, d.goods),
                                 QStringLiteral("保存的期末结存为 数量 %1 金额 %2，重新计算为 数量 %3 金额 %4")
                                     .arg(figure(d.storedCount, 4), figure(d.storedAmount, 2), figure(d.count, 4),
                                          figure(d.amount, 2)));
}

void Checker::headersAndLines() {
    // The lines of a header are found by number and period (ckv_voucher); the kind is compared as text
    // so that the kind's index, which would scan every line of the kind for each header, is not chosen.
    const RecordSet empty = m_db.query(QStringLiteral(
        "SELECT h.id, h.dj_id, h.year, h.month, h.bj, h.rc FROM code h WHERE NOT EXISTS (SELECT 1 FROM ckv l "
        "WHERE l.dj_id=h.dj_id AND l.year=h.year AND l.month=h.month AND l.bj || ''=h.bj) "
        "ORDER BY h.year, h.month, h.dj_id"));
    for (int r = 0; r < empty.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("单据"), QStringLiteral("单据没有分录"), empty, r, 1,
                                   empty.value(r, 0).toLongLong());
    const RecordSet orphans = m_db.query(QStringLiteral(
        "SELECT l.dj_id, l.year, l.month, l.bj, min(l.rc), count(*) FROM ckv l WHERE NOT EXISTS (SELECT 1 FROM "
        "code h WHERE h.dj_id=l.dj_id AND h.year=l.year AND h.month=l.month AND h.bj=l.bj) "
        "GROUP BY l.dj_id, l.year, l.month, l.bj ORDER BY l.year, l.month, l.dj_id"));
    for (int r = 0; r < orphans.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("单据"),
                                   QStringLiteral("%1 行分录没有单据表头").arg(orphans.value(r, 5).toLongLong()), orphans,
                                   r, 0);
}

// Every +1 row of a transfer has exactly one -1 partner (linked by pair_id, or an unlinked one of the same
// voucher with the same goods, quantity and amount) and every -1 row is some +1 row's partner.
void Checker::transfers() {
    const RecordSet rs = m_db.query(QStringLiteral(
        "SELECT id, dj_id, year, month, bj, rc, headcode, count, amount, vals, pair_id FROM ckv WHERE bj='5' ORDER BY id"));
    enum { Id, Number, Year, Month, Bj, Rc, Goods, Count, Amount, Vals, Pair };
    auto same = [&rs](int a, int b) {
        return rs.utf8(a, Goods) == rs.utf8(b, Goods) && sameQuantity(rs.number(a, Count), rs.number(b, Count)) &&
               sameAmount(rs.number(a, Amount), rs.number(b, Amount));
    };
    auto voucherKey = [&rs](int r) {
        return QString::number(rs.value(r, Year).toLongLong()) + '/' + rs.value(r, Month).toString() + '/' +
               QString::number(rs.value(r, Number).toLongLong());
    };
    std::unordered_map<qint64, int> plusRow;
    std::unordered_map<qint64, std::vector<int>> linked;
    std::map<QString, std::vector<int>> unlinked;  // by voucher
    std::vector<bool> matched(size_t(rs.rowCount()), false);
    for (int r = 0; r < rs.rowCount(); ++r) {
        const qint64 vals = qint64(rs.number(r, Vals));
        if (vals == 1) {
            plusRow.emplace(rs.value(r, Id).toLongLong(), r);
        } else if (vals == -1) {
            if (rs.value(r, Pair).isNull()) unlinked[voucherKey(r)].push_back(r);
            else linked[rs.value(r, Pair).toLongLong()].push_back(r);
        } else {
            findings << voucherFinding(QStringLiteral("调拨"), QStringLiteral("调拨分录的方向 vals 为 %1").arg(vals), rs, r,
                                       Number);
            matched[size_t(r)] = true;
        }
    }
    for (int r = 0; r < rs.rowCount(); ++r) {
        if (qint64(rs.number(r, Vals)) != 1) continue;
        const QString goods = rs.value(r, Goods).toString();
        const auto it = linked.find(rs.value(r, Id).toLongLong());
        if (it != linked.end()) {
            for (int p : it->second) matched[size_t(p)] = true;
            if (it->second.size() > 1)
                findings << voucherFinding(QStringLiteral("调拨"),
                                           QStringLiteral("商品 %1 的调入分录有 %2 个调出分录").arg(goods).arg(it->second.size()),
                                           rs, r, Number);
            else if (!same(r, it->second.front()))
                findings << voucherFinding(QStringLiteral("调拨"),
                                           QStringLiteral("商品 %1 的调入分录与调出分录的商品、数量或金额不同").arg(goods), rs,
                                           r, Number);
            continue;
        }
        bool found = false;
        for (int p : unlinked[voucherKey(r)])
            if (!matched[size_t(p)] && same(r, p)) {
                matched[size_t(p)] = found = true;
                break;
            }
        if (!found)
            findings << voucherFinding(QStringLiteral("调拨"), QStringLiteral("商品 %1 的调入分录没有调出分录").arg(goods), rs,
                                       r, Number);
    }
    for (int r = 0; r < rs.rowCount(); ++r)
        if (qint64(rs.number(r, Vals)) == -1 && !matched[size_t(r)])
            findings << voucherFinding(QStringLiteral("调拨"),
                                       QStringLiteral("商品 %1 的调出分录没有调入分录").arg(rs.value(r, Goods).toString()),
                                       rs, r, Number);
}

void Checker::numbers() {
    const RecordSet rs = m_db.query(QStringLiteral(
        "SELECT dj_id, year, month, bj, min(rc), count(*), min(id) FROM code GROUP BY year, month, bj, dj_id "
        "HAVING count(*)>1 ORDER BY year, month, dj_id"));
    for (int r = 0; r < rs.rowCount(); ++r)
        findings << voucherFinding(QStringLiteral("单号"),
                                   QStringLiteral("同一期间有 %1 张单据使用这个单号").arg(rs.value(r, 5).toLongLong()), rs, r, 0,
                                   rs.value(r, 6).toLongLong());
}

struct Entry {
    int level = 0;
    bool final = false;
};

std::unordered_map<QString, Entry> readEntries(Connection& db, const QString& table, const QString& key) {
    std::unordered_map<QString, Entry> out;
    const RecordSet rs = db.query(QStringLiteral("SELECT %1, point_h, zzbj FROM %2").arg(key, table));
    for (int r = 0; r < rs.rowCount(); ++r)
        out[rs.value(r, 0).toString()] = {int(rs.number(r, 1)), rs.number(r, 2) != 0};
    return out;
}

// The codes of one column of the lines that are missing from their dictionary or not final-level, each
// named with the vouchers that use it.
void Checker::lineCodes(const QString& column, const QString& table, const QString& key, const QString& noun) {
    const auto entries = readEntries(m_db, table, key);
    const RecordSet used = m_db.query(QStringLiteral("SELECT DISTINCT %1 FROM ckv").arg(column));
    for (int u = 0; u < used.rowCount(); ++u) {
        const QVariant code = used.value(u, 0);
        QString problem;
        const auto it = code.isNull() ? entries.end() : entries.find(code.toString());
        if (code.isNull() || code.toString().isEmpty()) problem = QStringLiteral("分录没有%1编码").arg(noun);
        else if (it == entries.end()) problem = QStringLiteral("%1编码 %2 不在%1目录中").arg(noun, code.toString());
        else if (!it->second.final) problem = QStringLiteral("%1编码 %2 不是末级编码").arg(noun, code.toString());
        else continue;
        const QString where = code.isNull() ? QStringLiteral("%1 IS NULL").arg(column) : QStringLiteral("%1=?").arg(column);
        const RecordSet vouchers = m_db.query(
            QStringLiteral("SELECT dj_id, year, month, bj, min(rc) FROM ckv WHERE ") + where +
                QStringLiteral(" GROUP BY dj_id, year, month, bj ORDER BY year, month, dj_id"),
            code.isNull() ? QVariantList{} : QVariantList{code});
        for (int r = 0; r < vouchers.rowCount(); ++r)
            findings << voucherFinding(QStringLiteral("编码"), problem, vouchers, r, 0);
    }
}

void Checker::codes() {
    lineCodes(QStringLiteral("headcode"), QStringLiteral("spzd"), QStringLiteral("headcode"), QStringLiteral("商品"));
    lineCodes(QStringLiteral("ckcode"), QStringLiteral("bmzd"), QStringLiteral("bmcode"), QStringLiteral("部门"));
    const auto goods = readEntries(m_db, QStringLiteral("spzd"), QStringLiteral("headcode"));
    const auto departments = readEntries(m_db, QStringLiteral("bmzd"), QStringLiteral("bmcode"));
    const RecordSet rs = m_db.query(QStringLiteral("SELECT id, ckcode, headcode FROM spye ORDER BY ckcode, headcode"));
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString store = rs.value(r, 1).toString(), item = rs.value(r, 2).toString();
        const QString entry = QStringLiteral("期初余额 仓库 %1 商品 %2").arg(store, item);
        for (const auto& [code, dict, noun] :
             {std::tuple{store, &departments, QStringLiteral("部门")}, std::tuple{item, &goods, QStringLiteral("商品")}}) {
            const auto it = dict->find(code);
            if (code.isEmpty()) findings << entryFinding(QStringLiteral("编码"), entry, QStringLiteral("没有%1编码").arg(noun));
            else if (it == dict->end())
                findings << entryFinding(QStringLiteral("编码"), entry, QStringLiteral("%1编码 %2 不在%1目录中").arg(noun, code));
            else if (!it->second.final)
                findings << entryFinding(QStringLiteral("编码"), entry, QStringLiteral("%1编码 %2 不是末级编码").arg(noun, code));
        }
    }
}

// point_h and zzbj follow from the codes and the code structure; used_tag is set on every entry that is a
// parent or is in use.
void Checker::dictionaries() {
    for (const DictionaryKind* kind : DictionaryKind::all()) {
        const QVector<int>& structure = kind->structure == StructureRow::Goods         ? m_s.spkm_struct
                                        : kind->structure == StructureRow::Departments ? m_s.ly_struct
                                                                                       : m_s.gys_struct;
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
            QStringLiteral("SELECT dj_id, year, month, bj, rc, action, changed_at, czyname FROM voucher_history "
                           "WHERE id > ? AND bj IS NOT NULL AND year = ? AND month = ? ORDER BY id"),
            {closedBy, yearYe.value(0).toInt(), yearYe.value(1)});
        for (int r = 0; r < later.rowCount(); ++r)
            findings << voucherFinding(QStringLiteral("结账后修改"),
                                       QStringLiteral("本期 %1 结账后，%2 %3 %4")
                                           .arg(closedAt, later.value(r, 6).toString(), later.value(r, 7).toString(),
                                                later.value(r, 5).toString()),
                                       later, r, 0);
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
    // The header row of each voucher named by its lines, so that the window can open it.
    bool lookUp = false;
    for (const LedgerFinding& f : std::as_const(c.findings)) lookUp = lookUp || (f.codeId == 0 && !f.bj.isEmpty());
    if (lookUp) {
        const RecordSet heads = session.db_conn().query(QStringLiteral("SELECT year, month, dj_id, bj, min(id) FROM code "
                                                                       "GROUP BY year, month, dj_id, bj"));
        QHash<QString, qint64> ids;
        auto key = [](const QVariant& year, const QVariant& month, const QVariant& number, const QVariant& bj) {
            return QStringLiteral("%1/%2/%3/%4").arg(year.toLongLong()).arg(month.toString()).arg(number.toLongLong()).arg(bj.toString());
        };
        for (int r = 0; r < heads.rowCount(); ++r)
            ids.insert(key(heads.value(r, 0), heads.value(r, 1), heads.value(r, 2), heads.value(r, 3)),
                       heads.value(r, 4).toLongLong());
        for (LedgerFinding& f : c.findings)
            if (f.codeId == 0 && !f.bj.isEmpty()) f.codeId = ids.value(key(f.year, f.month, f.number, f.bj));
    }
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
