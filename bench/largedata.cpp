/*
 * Builds, caches and hands out a large generated SQLite database for the benchmarks, and computes
 * a store's stock balance over it with one statement. largeDatabase checks the spec, names the
 * file after the spec's cache key and the current schema's fingerprint, and returns an existing
 * file at once; otherwise, under a lock file, it creates a delivered database under a ".part"
 * name, fills it with generate and renames it into place. generate writes the whole dataset in one
 * transaction: calendar, departments, suppliers, goods, opening balances, then vouchers in date
 * order through BatchInsert, then indexes, closings and seals. The same seed always gives the same
 * rows, because one SplitMix64 generator feeds every random choice in a fixed order.
 */
#include "largedata.h"

#include "core/onhand/periodclosings.h"
#include "core/stock/ledgercheck.h"

#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QVector>
#include <cmath>
#include <stdexcept>

namespace tv::bench {

namespace {

// Bump when the generated rows change, so old cache files are not reused.
constexpr int kGeneratorVersion = 4;
// The database key for createDelivered, for every open of the generated file and for the in-memory
// schema copy; largeDatabaseKey hands it to callers so they can open the file.
constexpr const char* kKey = "906";

// Rounds to cents with std::round, e.g. 3 × 4.567 = 13.701 → 1370.1 → 1370 → 13.70.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// SplitMix64: small, fast and the same on every machine.
struct Rng {
    // The whole generator state: each next() adds a fixed step to it, so one seed always yields
    // one sequence.
    quint64 s;
    quint64 next() {
        quint64 z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Reduces next() modulo the width of the range, e.g. between(50, 50000) is 50 plus next() %
    // 49951; needs hi ≥ lo.
    int between(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); }  // inclusive
    // chance(0) is never true and chance(100) always is, since next() % 100 lies in 0..99.
    bool chance(int percent) { return int(next() % 100) < percent; }
};

// Rows written as multi-row INSERTs of up to `perStatement` rows: one prepare per batch instead of per row,
// and every value still a bound parameter.
class BatchInsert {
public:
    // Builds the "INSERT ... VALUES " head and one "(?,?,…)" tuple, and fits as many rows per
    // statement as keep the parameters at 900 or fewer, e.g. 14 columns → 64 rows (896
    // parameters), 9 columns → 100 rows.
    BatchInsert(Connection& conn, const QString& table, const QStringList& columns)
        : m_conn(conn), m_columns(columns.size()) {
        m_head = QStringLiteral("INSERT INTO %1(%2) VALUES ").arg(table, columns.join(','));
        QStringList marks;
        for (int i = 0; i < m_columns; ++i) marks << QStringLiteral("?");
        m_tuple = '(' + marks.join(',') + ')';
        m_perStatement = qMax(1, 900 / m_columns);
        m_values.reserve(m_perStatement * m_columns);
    }
    // Does not flush: rows added after the last flush are dropped unless flush is called, which
    // every use below does.
    ~BatchInsert() = default;

    void add(const QVariantList& row) {
        // The width check comes before appending, so m_values always holds whole rows.
        if (row.size() != m_columns) throw std::logic_error("large data: row of the wrong width");
        m_values += row;
        if (++m_rows == m_perStatement) flush();
    }
    void flush() {
        if (m_rows == 0) return;
        // The SQL text is rebuilt only when the row count differs from the last built one, so full
        // batches reuse it and only the final, shorter batch builds a new text.
        if (m_rows != m_cachedRows) {
            QStringList tuples;
            for (int i = 0; i < m_rows; ++i) tuples << m_tuple;
            m_sql = m_head + tuples.join(',');
            m_cachedRows = m_rows;
        }
        m_conn.exec(m_sql, m_values);
        m_values.clear();
        m_rows = 0;
    }

private:
    Connection& m_conn;
    int m_columns;
    int m_perStatement;
    int m_rows = 0;
    // Starts at -1 so the first flush always builds the text.
    int m_cachedRows = -1;
    QString m_head, m_tuple, m_sql;
    QVariantList m_values;
};

// Codes of `n` final-level entries under parents of two characters, up to 99 per parent, parents from `first`.
QStringList childCodes(int n, int& nextParent, QStringList* parents) {
    // nextParent is advanced by reference, so successive calls keep numbering parents where the
    // last call stopped; e.g. n = 150 from 1 gives parents "01", "02", codes "0101"–"0199" and
    // "0201"–"0251", and leaves nextParent at 3. A null parents list is allowed, and n ≤ 0 gives
    // no codes.
    QStringList codes;
    for (int done = 0; done < n;) {
        const QString parent = QStringLiteral("%1").arg(nextParent++, 2, 10, QLatin1Char('0'));
        if (parents) *parents << parent;
        for (int c = 1; c <= 99 && done < n; ++c, ++done)
            codes << parent + QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
    }
    return codes;
}

// Codes lines use that the dictionaries do not hold (data typed before a dictionary entry was removed).
const QString kUnknownDepartment = QStringLiteral("9901");
const QString kUnknownGoods = QStringLiteral("9901001");

struct DeptLayout {
    LargeDataDepartments finals;
    QStringList purchasingParents, storeParents, usingParents, salesmenParents;
};

DeptLayout layoutDepartments(const LargeDataSpec& spec) {
    // At least four departments; e.g. 200 gives 4 purchasing, 4 salesmen, 20 stores and 172 using,
    // and one shared parent counter places them under parents 01, 02, 03–04 and 05, so the four
    // kinds never share a code.
    const int n = qMax(4, spec.departments);
    const int purchasing = qMax(1, n / 50);
    const int salesmen = qMax(1, n / 50);
    const int stores = qMax(2, n / 10);
    const int usingDepts = n - purchasing - salesmen - stores;
    DeptLayout l;
    int parent = 1;
    l.finals.purchasing = childCodes(purchasing, parent, &l.purchasingParents);
    l.finals.stores = childCodes(stores, parent, &l.storeParents);
    l.finals.using_ = childCodes(qMax(1, usingDepts), parent, &l.usingParents);
    l.finals.salesmen = childCodes(salesmen, parent, &l.salesmenParents);
    l.finals.unknown = kUnknownDepartment;
    l.finals.unknownGoods = kUnknownGoods;
    return l;
}

// The schema as this build creates it; a cache file made with another schema is not reused.
QString schemaFingerprint() {
    // Creates the schema in memory, hashes the type, name and SQL of every sqlite_master row,
    // separated by a 0x1F byte, and keeps the first ten hex digits, so any table or index change
    // gives a new cache file name.
    auto conn = Connection::open(QStringLiteral(":memory:"), QString::fromLatin1(kKey), Connection::OpenMode::Create);
    schema::create(*conn);
    const RecordSet rs = conn->query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (int r = 0; r < rs.rowCount(); ++r)
        for (int c = 0; c < rs.columnCount(); ++c) h.addData(rs.value(r, c).toString().toUtf8() + '\x1f');
    return QString::fromLatin1(h.result().toHex().left(10));
}

QString cacheDir() {
    const QString env = qEnvironmentVariable("TALLYVANE_BENCH_DIR");
    return env.isEmpty() ? QStringLiteral("/tmp/tallyvane-bench") : env;
}

// One calendar row: the month stays as the ye column's text, and closed comes from its bj flag.
struct Period {
    QDate first, last;
    int year;
    QString month;
    bool closed;
};

void generate(Connection& db, const LargeDataSpec& spec) {
    // Each row depends on every earlier draw, so reordering or adding a draw changes all later
    // rows; kGeneratorVersion must change with it.
    Rng rnd{spec.seed};
    const QString sys = QStringLiteral("system");
    const DeptLayout dl = layoutDepartments(spec);

    // Every write below, the index drops and rebuilds included, belongs to this one transaction,
    // committed only after the seals.
    Transaction tx(db);

    // Secondary indexes are dropped while the rows go in and built again at the end: one sort per index
    // instead of a million random inserts into each.
    const RecordSet idx = db.query(QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL AND tbl_name IN "
        "('code','ckv','spye','spzd','bmzd','wlzd')"));
    // idx is read before the drops, and its SQL texts rebuild the same indexes after the rows are
    // in.
    for (int r = 0; r < idx.rowCount(); ++r) db.execScript("DROP INDEX " + idx.value(r, 0).toString());

    // Calendar: the delivered one covers two years back; older years of a longer spec are added.
    const int firstYear = spec.today.year() - qMax(1, spec.years) + 1;
    for (int y = firstYear; y < spec.today.year() - 2; ++y)
        for (int m = 1; m <= 12; ++m) {
            const QDate f(y, m, 1);
            db.exec(QStringLiteral("INSERT INTO kjrl(year, ye, ksrc, jsrc, bj) VALUES (?,?,?,?,0)"),
                    {y, m, f, f.addMonths(1).addDays(-1)});
        }
    // E.g. today 2026-12-13 with openMonths = 3 gives 2026-09-01: periods ending before it are
    // closed, September to December stay open.
    const QDate closedBefore = QDate(spec.today.year(), spec.today.month(), 1).addMonths(-spec.openMonths);
    db.exec(QStringLiteral("UPDATE kjrl SET bj=1 WHERE jsrc<?"), {closedBefore});
    QVector<Period> periods;
    {
        // Ordered by start so the voucher loop can walk the periods forward only.
        const RecordSet k = db.query(QStringLiteral("SELECT ksrc, jsrc, year, ye, bj FROM kjrl ORDER BY ksrc"));
        for (int r = 0; r < k.rowCount(); ++r)
            periods.push_back({QDate::fromString(k.value(r, 0).toString(), Qt::ISODate),
                               QDate::fromString(k.value(r, 1).toString(), Qt::ISODate), k.value(r, 2).toInt(),
                               k.value(r, 3).toString(), k.value(r, 4).toInt() != 0});
    }

    // Departments.
    {
        BatchInsert ins(db, QStringLiteral("bmzd"),
                        {"bmcode", "name", "cg", "bmsm", "fzr", "dh", "point_h", "zzbj", "used_tag"});
        struct Cat {
            const QStringList* parents;
            const QStringList* finals;
            int cg;
            const char* sm;
            const char* name;
        };
        // Parents get point_h 1 and zzbj 0, finals 2 and 1; the finals are the codes the vouchers
        // use.
        const Cat cats[] = {{&dl.purchasingParents, &dl.finals.purchasing, 1, "采购", "采购组"},
                            {&dl.storeParents, &dl.finals.stores, 2, "仓库", "仓库"},
                            {&dl.usingParents, &dl.finals.using_, 3, "营业部门", "使用部门"},
                            {&dl.salesmenParents, &dl.finals.salesmen, 5, "业务员", "业务员"}};
        for (const Cat& c : cats) {
            const QString sm = QString::fromUtf8(c.sm), name = QString::fromUtf8(c.name);
            for (const QString& p : *c.parents)
                ins.add({p, name + p, c.cg, sm, QStringLiteral("P%1").arg(p), QVariant(), 1, 0, 1});
            for (const QString& f : *c.finals)
                ins.add({f, name + f, c.cg, sm, QStringLiteral("D%1").arg(f), QStringLiteral("D%1").arg(f), 2, 1, 1});
        }
        ins.flush();
    }

    // Suppliers.
    QStringList suppliers;
    {
        // Suppliers are numbered from parent 01 again; they live in their own table, so their
        // codes may equal department codes.
        int parent = 1;
        QStringList parents;
        suppliers = childCodes(qMax(1, spec.suppliers), parent, &parents);
        BatchInsert ins(db, QStringLiteral("wlzd"),
                        {"wlcode", "name", "lsr", "dh", "cz", "dz", "point_h", "zzbj", "used_tag"});
        for (const QString& p : parents)
            ins.add({p, QStringLiteral("供应商%1").arg(p), QStringLiteral("01"), QStringLiteral("G%1").arg(p),
                     QVariant(), QVariant(), 1, 0, 1});
        for (const QString& s : suppliers)
            ins.add({s, QStringLiteral("供应商%1有限公司").arg(s), QStringLiteral("01"), QStringLiteral("G%1").arg(s),
                     QStringLiteral("0571-8800 %1").arg(s), QStringLiteral("青石县工业园区%1号").arg(s), 2, 1, 1});
        ins.flush();
    }

    // Goods: categories of 20 groups of up to 100 items (2+2+3).
    static const char* stems[] = {"复印纸", "中性笔", "文件夹", "洗手液", "卷纸",   "拖把", "硒鼓",
                                  "U盘",    "鼠标",   "手套",   "灯泡",   "电池",   "胶带", "订书钉"};
    static const char* units[] = {"包", "支", "个", "瓶", "提", "把", "盒", "双", "节", "卷"};
    struct Goods {
        QString code, unit;
        double price;
    };
    QVector<Goods> goods;
    goods.reserve(spec.goods);
    {
        BatchInsert ins(db, QStringLiteral("spzd"),
                        {"headcode", "name", "spjm", "spdw", "sp_max", "sp_mix", "spgg", "spcd", "spbzqx", "spsj",
                         "spdj", "bm_name", "point_h", "zzbj", "used_tag"});
        // A goods code is category (2) + group (2) + item (3); e.g. i = 2345 gives category 2,
        // group (2345 / 100) % 20 + 1 = 4, item 46, so "0204046". The category row is written at
        // every multiple of 2000 and the group row at every multiple of 100, each ahead of its
        // first item.
        const int perGroup = 100, groupsPerCat = 20;
        for (int i = 0; i < spec.goods; ++i) {
            const int cat = i / (perGroup * groupsPerCat) + 1;
            const int grp = (i / perGroup) % groupsPerCat + 1;
            const int item = i % perGroup + 1;
            const QString catCode = QStringLiteral("%1").arg(cat, 2, 10, QLatin1Char('0'));
            const QString grpCode = catCode + QStringLiteral("%1").arg(grp, 2, 10, QLatin1Char('0'));
            if (i % (perGroup * groupsPerCat) == 0)
                ins.add({catCode, QStringLiteral("类别%1").arg(catCode), QStringLiteral("LB%1").arg(catCode), QVariant(),
                         QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                         1, 0, 1});
            if (i % perGroup == 0)
                ins.add({grpCode, QStringLiteral("小类%1").arg(grpCode), QStringLiteral("XL%1").arg(grpCode), QVariant(),
                         QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                         2, 0, 1});
            const QString code = grpCode + QStringLiteral("%1").arg(item, 3, 10, QLatin1Char('0'));
            const QString unit = QString::fromUtf8(units[i % 10]);
            // Cost price 5.00 to 500.00 drawn in cents; the spsj column gets 1.2 times it,
            // rounded.
            const double price = rnd.between(50, 50000) / 100.0;
            goods.push_back({code, unit, price});
            ins.add({code, QString::fromUtf8(stems[i % 14]) + QString::number(i + 1), QStringLiteral("SP%1").arg(i + 1),
                     unit, 500.0, 10.0, QStringLiteral("规格%1").arg(i % 7 + 1), QStringLiteral("国产"), 720.0,
                     round2(price * 1.2), price, dl.finals.stores.first(), 3, 1, 1});
        }
        ins.flush();
    }

    // Opening balances: every goods item in the busiest store, a share of them in the others.
    {
        BatchInsert ins(db, QStringLiteral("spye"), {"headcode", "ckcode", "month", "bj", "count", "price", "amount"});
        // The first store holds every item; each other store holds an item with openingPercent
        // chance, drawn before its count.
        for (int s = 0; s < dl.finals.stores.size(); ++s)
            for (const Goods& g : goods) {
                if (s > 0 && !rnd.chance(spec.openingPercent)) continue;
                const int count = rnd.between(1, 100);
                ins.add({g.code, dl.finals.stores[s], QStringLiteral("期初"), QStringLiteral("0"), count, g.price,
                         round2(count * g.price)});
            }
        ins.flush();
    }

    // Vouchers in date order; numbers per period shared by all kinds.
    BatchInsert heads(db, QStringLiteral("code"),
                      {"id", "dj_id", "voucher_n", "wlcode", "bmcode", "bj", "rc", "mark_c", "\"check\"", "keep_acc",
                       "year", "month"});
    BatchInsert lines(db, QStringLiteral("ckv"),
                      {"id", "dj_id", "rc", "year", "month", "headcode", "ckcode", "spdw", "count", "price", "amount",
                       "bj", "vals", "pair_id"});
    const QStringList& stores = dl.finals.stores;
    // One pick in ten goes straight to the first store, the rest are uniform over all stores, so
    // the first store is the busiest.
    auto pickStore = [&]() { return rnd.chance(10) ? stores.first() : stores[rnd.between(0, stores.size() - 1)]; };
    const QDate start(firstYear, 1, 1);
    // Days from 1 January of firstYear through today, both included.
    const qint64 span = start.daysTo(spec.today) + 1;
    int periodIdx = 0;
    int number = 0;
    QString numberPeriod;
    qint64 lineId = 0;
    // The vouchers spread evenly over the days: with at least as many vouchers as days, every day (so
    // the first and the last day of every period and of every range) has lines.
    for (int v = 0; v < spec.vouchers; ++v) {
        // Integer spreading with 64-bit arithmetic so v × span cannot overflow; e.g. span 1078 and
        // 1,000,000 vouchers give about 928 vouchers a day, so days never decrease.
        const QDate day = start.addDays(qint64(v) * span / qMax(1, spec.vouchers));
        while (periodIdx < periods.size() && periods[periodIdx].last < day) ++periodIdx;
        if (periodIdx >= periods.size() || periods[periodIdx].first > day)
            throw std::runtime_error("the calendar does not cover the generated dates");
        const Period& p = periods[periodIdx];
        const QString key = QString::number(p.year) + '/' + p.month;
        // The number restarts at 1 with each new year/month key, whatever the kind.
        if (key != numberPeriod) {
            numberPeriod = key;
            number = 0;
        }
        ++number;
        const int roll = rnd.between(0, 9);
        // Rolls 0–3 give kind 1 (40 %), 4 kind 2 (10 %), 5–7 kind 5 (30 %), 8–9 kind 6 (20 %).
        const char* kind = roll < 4 ? "1" : roll == 4 ? "2" : roll < 8 ? "5" : "6";
        const QString bj = QString::fromLatin1(kind);
        // Always posted in a closed period, otherwise two times in three; the poster fills both
        // check and keep_acc, and bareStockBalance counts a period's movements only where keep_acc
        // is set.
        const bool posted = p.closed || rnd.between(0, 2) != 0;
        const QVariant poster = posted ? QVariant(sys) : QVariant();
        QVariant wlcode, bmcode;
        if (bj == "1" || bj == "2") {
            wlcode = suppliers[rnd.between(0, suppliers.size() - 1)];
            bmcode = dl.finals.purchasing[rnd.between(0, dl.finals.purchasing.size() - 1)];
        }
        QString lossDept, fromStore, toDept;
        if (bj == "6") {
            lossDept = rnd.chance(50) ? pickStore() : dl.finals.using_[rnd.between(0, dl.finals.using_.size() - 1)];
            // Now and then a department the dictionary no longer holds.
            if (rnd.chance(2)) lossDept = kUnknownDepartment;
            bmcode = lossDept;
        } else if (bj == "5") {
            fromStore = pickStore();
            toDept = rnd.chance(25) ? stores[rnd.between(0, stores.size() - 1)]
                                    : dl.finals.using_[rnd.between(0, dl.finals.using_.size() - 1)];
            // A transfer within one store happens too (one in twenty); otherwise another department.
            if (rnd.chance(5)) toDept = fromStore;
            else if (toDept == fromStore) toDept = dl.finals.using_.first();
        }
        // One voucher in a hundred has lost its header: its lines are no voucher's and count nowhere.
        if (!rnd.chance(1))
            heads.add({v + 1, number, 100000 + v, wlcode, bmcode, bj, day, sys, poster, poster, p.year, p.month});

        // A transfer has half the lines, each written as two rows, so with 10 lines per voucher it
        // gives 5 pairs, 10 rows.
        const int rows = bj == "5" ? qMax(1, spec.linesPerVoucher / 2) : spec.linesPerVoucher;
        for (int l = 0; l < rows; ++l) {
            Goods g = goods[rnd.between(0, goods.size() - 1)];
            // Now and then a goods code the dictionary no longer holds.
            if (rnd.chance(1)) g.code = kUnknownGoods;
            const int count = bj == "1" ? rnd.between(1, 50) : bj == "6" ? rnd.between(1, 3) : rnd.between(1, 10);
            const double price = rnd.chance(20) ? round2(g.price * rnd.between(90, 110) / 100.0) : g.price;
            const double amount = round2(count * price);
            if (bj == "5") {
                // The arriving (+1) row is the one the window shows; its partner (-1) leaves the other store.
                const qint64 shown = ++lineId;
                lines.add({shown, number, day, p.year, p.month, g.code, toDept, g.unit, count, price, amount, bj, 1,
                           QVariant()});
                lines.add({++lineId, number, day, p.year, p.month, g.code, fromStore, g.unit, count, price, amount, bj,
                           -1, shown});
            } else {
                // Stock-in rows carry vals +1, returns and losses -1.
                const QString dept = bj == "6" ? lossDept : pickStore();
                lines.add({++lineId, number, day, p.year, p.month, g.code, dept, g.unit, count, price, amount, bj,
                           bj == "1" ? 1 : -1, QVariant()});
            }
        }
    }
    // Both batches are flushed before the indexes are rebuilt and the closings read the rows.
    heads.flush();
    lines.flush();

    for (int r = 0; r < idx.rowCount(); ++r) db.execScript(idx.value(r, 1).toString());
    // The closed periods' closings and the ledger check's seals of them, as closing them in the program
    // writes them.
    PeriodClosings::update(db);
    LedgerCheck::seal(db);
    tx.commit();
}

}  // namespace

// Carries every spec field and the generator version, so changing any of them gives a new file
// name.
QString LargeDataSpec::cacheKey() const {
    return QStringLiteral("g%1-d%2-s%3-v%4x%5-y%6-o%7-p%8-%9-r%10-v%11")
        .arg(goods)
        .arg(departments)
        .arg(suppliers)
        .arg(vouchers)
        .arg(linesPerVoucher)
        .arg(years)
        .arg(openMonths)
        .arg(openingPercent)
        .arg(today.toString(QStringLiteral("yyyyMMdd")))
        .arg(seed)
        .arg(kGeneratorVersion);
}

QString largeDatabaseKey() { return QString::fromLatin1(kKey); }

// The same layout generate writes for this spec, so callers see the codes the file holds.
LargeDataDepartments largeDataDepartments(const LargeDataSpec& spec) { return layoutDepartments(spec).finals; }

QString largeDatabase(const LargeDataSpec& spec) {
    // Zero vouchers is allowed; departments need no check because the layout clamps it.
    if (spec.goods < 1 || spec.vouchers < 0 || spec.linesPerVoucher < 1 || spec.suppliers < 1)
        throw std::runtime_error("large data: the spec needs goods, suppliers and lines");
    const QString dir = cacheDir();
    if (!QDir().mkpath(dir)) throw std::runtime_error("large data: cannot create " + dir.toStdString());
    const QString file = QDir(dir).filePath(QStringLiteral("tallyvane-%1-%2.db").arg(spec.cacheKey(), schemaFingerprint()));
    // A finished file is returned without taking the lock.
    if (QFileInfo::exists(file)) return file;

    // Several benchmark processes may ask at once: one generates, the others wait for its file.
    QLockFile lock(file + QStringLiteral(".lock"));
    // A stale time of 0 keeps a long generation's lock from being broken on age, so waiting
    // processes block in lock() until it is released.
    lock.setStaleLockTime(0);
    if (!lock.lock()) throw std::runtime_error("large data: cannot lock " + file.toStdString());
    // Checked again: another process may have finished the file while this one waited.
    if (QFileInfo::exists(file)) return file;

    const QString part = file + QStringLiteral(".part");
    // The file is built under ".part" and renamed only when complete, so the final name never
    // shows a partial database; a leftover part is removed first.
    QFile::remove(part);
    DatabaseBuilder::createDelivered(part, QString::fromLatin1(kKey), QStringLiteral("system"), spec.today);
    {
        auto conn = Connection::open(part, QString::fromLatin1(kKey));
        // SQLite settings for the build only: a cache of 262144 KiB (negative means KiB) and
        // temporary tables in memory.
        conn->execScript(QStringLiteral("PRAGMA cache_size=-262144; PRAGMA temp_store=MEMORY;"));
        generate(*conn, spec);
    }
    if (!QFile::rename(part, file)) {
        QFile::remove(part);
        throw std::runtime_error("large data: cannot rename into " + file.toStdString());
    }
    return file;
}

QString largeDatabaseCopy(const QString& dir, const LargeDataSpec& spec) {
    const QString src = largeDatabase(spec);
    const QString dst = QDir(dir).filePath(QFileInfo(src).fileName());
    // QFile::copy does not overwrite, so an earlier copy is removed first; the copy is then set to
    // owner read and write.
    QFile::remove(dst);
    if (!QFile::copy(src, dst)) throw std::runtime_error("large data: cannot copy to " + dst.toStdString());
    QFile::setPermissions(dst, QFile::ReadOwner | QFile::WriteOwner);
    return dst;
}

// Returns how many goods rows have a closing amount that is not zero at two decimals; totals, when
// given, receives the eight column sums: opening count and amount, in count and amount, out count
// and amount, closing count and amount.
int bareStockBalance(Connection& conn, const QString& store, const QDate& date, std::array<double, 8>* totals) {
    // The period's start, as the program finds it.
    const QVariant ksrc = conn.scalar(QStringLiteral("SELECT ksrc FROM kjrl WHERE year=? AND ksrc<=? AND jsrc>=? ORDER BY ksrc"),
                                      {date.year(), date, date});
    // Falls back to 1 January of the date's year when no calendar row contains the date.
    QDate start = QDate::fromString(ksrc.toString(), Qt::ISODate);
    if (!start.isValid()) start = QDate(date.year(), 1, 1);
    // One grouped statement with the closing columns and the goods names, in code order.
    const RecordSet r = conn.query(
        "SELECT t.headcode, spzd.name, spzd.spdw, t.a, t.b, t.c, t.d, t.e, t.f, t.a + t.c - t.e, t.b + t.d - t.f FROM ("
        "SELECT headcode, sum(jysl) AS a, sum(jyje) AS b, sum(rksl) AS c, sum(rkje) AS d, sum(cksl) AS e, sum(ckje) AS f FROM ("
        " SELECT headcode, count AS jysl, amount AS jyje, 0 AS rksl, 0 AS rkje, 0 AS cksl, 0 AS ckje"
        " FROM spye WHERE ckcode=? AND trim(month)='期初'"
        " UNION ALL SELECT headcode, count * vals, amount * vals, 0, 0, 0, 0 FROM ckv WHERE ckcode=? AND rc<?"
        " UNION ALL SELECT ckv.headcode, 0, 0, CASE WHEN ckv.bj<>'6' THEN ckv.count * ckv.vals ELSE 0 END,"
        " CASE WHEN ckv.bj<>'6' THEN ckv.amount * ckv.vals ELSE 0 END, CASE WHEN ckv.bj='6' THEN ckv.count"
        " ELSE 0 END, CASE WHEN ckv.bj='6' THEN ckv.amount ELSE 0 END FROM ckv INNER JOIN code ON"
        " code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND code.bj=ckv.bj"
        " WHERE ckv.ckcode=? AND ckv.rc>=? AND ckv.rc<=? AND code.keep_acc IS NOT NULL) u GROUP BY headcode) t"
        " LEFT JOIN spzd ON spzd.headcode=t.headcode ORDER BY t.headcode",
        {store, store, start, store, start, date});
    // The totals over every row, the rows whose closing amount rounds to 0.00 left out.
    std::array<double, 8> sums{};
    int shown = 0;
    for (int i = 0; i < r.rowCount(); ++i) {
        for (int c = 0; c < 8; ++c) sums[size_t(c)] += r.number(i, 3 + c);
        // Totals take every row, but the count skips rows whose closing amount rounds to 0.00,
        // e.g. 0.004 is summed but not counted.
        if (std::fabs(r.number(i, 10)) >= 0.005) ++shown;
    }
    if (totals) *totals = sums;
    return shown;
}

}  // namespace tv::bench
