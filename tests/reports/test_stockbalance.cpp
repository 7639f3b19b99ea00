// Department stock balance and voucher summary without windows: an independent computation over generated
// rows, the period start rules, the transfer pair, the zero filter and the scratch table.
#include "largedata.h"
#include "fixtures/pgtestdb.h"
#include "core/records/usedmarks.h"
#include "fixtures/testdb.h"
#include "core/terms/codestructure.h"
#include "core/onhand/periodclosings.h"
#include "core/stock/stockbalance.h"
#include "core/onhand/stockonhand.h"
#include "core/reports/vouchersummary.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/databasecopy.h"
#include "store/schema.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <map>

using namespace tv;

namespace {

// The generated data set: a few departments, goods with opening balances, two years of vouchers of all
// four kinds, posted and unposted, the older periods closed.
bench::LargeDataSpec smallSpec() {
    bench::LargeDataSpec s;
    s.goods = 40;
    s.departments = 10;
    s.suppliers = 4;
    s.vouchers = 1500;
    s.linesPerVoucher = 4;
    s.years = 2;
    s.openMonths = 4;
    s.openingPercent = 60;
    s.seed = 7;
    return s;
}

struct Figures {
    std::array<double, 8> v{};
};

// Plain C++ over the stored rows: no SQL beyond reading them.
class Oracle {
public:
    explicit Oracle(Connection& conn) {
        const RecordSet heads = conn.query("SELECT year, month, dj_id, bj, keep_acc FROM code");
        std::map<QString, bool> posted;
        for (int r = 0; r < heads.rowCount(); ++r)
            posted[key(heads, r)] = !heads.value(r, 4).isNull();
        const RecordSet lines =
            conn.query("SELECT year, month, dj_id, bj, headcode, ckcode, rc, vals, count, amount, price FROM ckv");
        for (int r = 0; r < lines.rowCount(); ++r) {
            const auto it = posted.find(key(lines, r));
            m_lines.push_back({lines.value(r, 4).toString(), lines.value(r, 5).toString(),
                               QDate::fromString(lines.value(r, 6).toString(), Qt::ISODate), lines.value(r, 3).toString(),
                               lines.value(r, 7).toInt(), lines.value(r, 8).toDouble(), lines.value(r, 9).toDouble(),
                               it != posted.end(), it != posted.end() && it->second, lines.value(r, 10).toDouble()});
        }
        const RecordSet open = conn.query("SELECT headcode, ckcode, month, count, amount FROM spye");
        for (int r = 0; r < open.rowCount(); ++r)
            if (open.value(r, 2).toString().trimmed() == QStringLiteral("期初"))
                m_opening.push_back({open.value(r, 0).toString(), open.value(r, 1).toString(),
                                     open.value(r, 3).toDouble(), open.value(r, 4).toDouble()});
        const RecordSet within = conn.query(
            "SELECT count(*) FROM ckv a, ckv b WHERE a.bj='5' AND b.bj='5' AND a.vals=1 AND b.vals=-1 AND "
            "b.pair_id=a.id AND a.ckcode=b.ckcode");
        m_withinOneStore = within.value(0, 0).toInt();
        const RecordSet goods = conn.query("SELECT headcode, name FROM spzd");
        for (int r = 0; r < goods.rowCount(); ++r) {
            m_goods.insert(goods.value(r, 0).toString());
            m_goodsName[goods.value(r, 0).toString()] = goods.value(r, 1).toString();
        }
        const RecordSet depts = conn.query("SELECT bmcode, name FROM bmzd");
        for (int r = 0; r < depts.rowCount(); ++r) m_deptName[depts.value(r, 0).toString()] = depts.value(r, 1).toString();
    }

    // The summary of a kind: per "department code|goods code", {quantity, price, amount}; every group of
    // voucher lines, whether or not its codes are in the dictionaries.
    std::map<QString, std::array<double, 3>> summary(const QStringList& kinds, int posting, const QDate& from,
                                                     const QDate& to) const {
        struct Acc {
            double count = 0, amount = 0, prices = 0;
            int n = 0;
        };
        std::map<std::pair<QString, QString>, Acc> acc;
        for (const Line& l : m_lines) {
            if (!l.hasHeader || !kinds.contains(l.kind) || l.date < from || l.date > to) continue;
            if ((posting == 1 && !l.posted) || (posting == 2 && l.posted)) continue;
            Acc& a = acc[{l.dept, l.goods}];
            a.count += l.count * l.vals;
            a.amount += l.amount * l.vals;
            a.prices += l.price;
            ++a.n;
        }
        std::map<QString, std::array<double, 3>> out;
        for (const auto& [k, a] : acc) {
            const double price = std::fabs(a.count) >= 0.00005 ? a.amount / a.count : a.prices / a.n;
            out[k.first + '|' + k.second] = {a.count, price, a.amount};
        }
        return out;
    }
    // A dictionary name; empty for a code the dictionary does not hold.
    QString deptName(const QString& code) const { return m_deptName.count(code) ? m_deptName.at(code) : QString(); }
    QString goodsName(const QString& code) const { return m_goodsName.count(code) ? m_goodsName.at(code) : QString(); }

    // What the data holds beside the usual vouchers: lines of a voucher whose header is gone, transfers
    // within one store, lines of codes missing from the dictionaries, lines on a day.
    int headerlessLines() const {
        return int(std::count_if(m_lines.begin(), m_lines.end(), [](const Line& l) { return !l.hasHeader; }));
    }
    int transferLinesWithinOneStore() const { return m_withinOneStore; }
    int linesOfUnknownCodes() const {
        return int(std::count_if(m_lines.begin(), m_lines.end(), [this](const Line& l) {
            return !m_goods.contains(l.goods) || !m_deptName.count(l.dept);
        }));
    }
    int linesOn(const QDate& day) const {
        return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const Line& l) { return l.hasHeader && l.date == day; }));
    }

    // Per goods item of the department: the eight figures.
    std::map<QString, Figures> balance(const QString& dept, const QDate& start, const QDate& date,
                                       bool includeUnposted) const {
        std::map<QString, Figures> out;
        for (const Opening& o : m_opening)
            if (o.dept == dept) {
                out[o.goods].v[0] += o.count;
                out[o.goods].v[1] += o.amount;
            }
        for (const Line& l : m_lines) {
            if (l.dept != dept || l.date > date) continue;
            Figures& f = out[l.goods];
            if (l.date < start) {
                f.v[0] += l.count * l.vals;
                f.v[1] += l.amount * l.vals;
                continue;
            }
            // A period line is a voucher's line: with its header, posted unless unposted ones are asked for.
            if (!l.hasHeader || (!includeUnposted && !l.posted)) continue;
            if (l.kind == "6") {
                f.v[4] += l.count;
                f.v[5] += l.amount;
            } else {
                f.v[2] += l.count * l.vals;
                f.v[3] += l.amount * l.vals;
            }
        }
        for (auto& [g, f] : out) {
            f.v[6] = f.v[0] + f.v[2] - f.v[4];
            f.v[7] = f.v[1] + f.v[3] - f.v[5];
        }
        return out;
    }
    bool hasGoods(const QString& code) const { return m_goods.contains(code); }

private:
    static QString key(const RecordSet& rs, int r) {
        return rs.value(r, 0).toString() + '/' + rs.value(r, 1).toString() + '/' + rs.value(r, 2).toString() + '/' +
               rs.value(r, 3).toString();
    }
    struct Line {
        QString goods, dept;
        QDate date;
        QString kind;
        int vals;
        double count, amount;
        bool hasHeader, posted;
        double price;
    };
    struct Opening {
        QString goods, dept;
        double count, amount;
    };
    std::vector<Line> m_lines;
    std::vector<Opening> m_opening;
    QSet<QString> m_goods;
    std::map<QString, QString> m_goodsName, m_deptName;
    int m_withinOneStore = 0;
};

bool near(double a, double b) { return std::fabs(a - b) < 0.005; }

// The generated data set on the engine the tests run on: the file itself, or its checked copy in a fresh
// database on the test server.
struct LargeDb {
    QTemporaryDir work;
    std::unique_ptr<Connection> file;
    std::unique_ptr<test::PgTestDb> server;
    Connection* conn = nullptr;
    explicit LargeDb(const bench::LargeDataSpec& spec) {
        file = Connection::open(bench::largeDatabaseCopy(work.path(), spec), bench::largeDatabaseKey());
        conn = file.get();
        if (!test::onServer()) return;
        server = std::make_unique<test::PgTestDb>(false);
        DatabaseCopy::run(*file, server->conn());
        conn = &server->conn();
    }
};

// A delivered database with two stores, one goods item and a clock-free calendar.
struct SmallDb {
    test::TestDb db{QDateTime(QDate(2026, 12, 13), QTime(10, 0))};
    Connection* conn = &db.conn();
    SmallDb() {
        conn->exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('0201','总仓库',2,1),('0202','分库',2,1),"
                   "('02','仓库',2,0),('0301','教务处',3,1),('0101','采购一组',1,1)");
        conn->exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES ('0101001','A4复印纸','包',1),"
                   "('0101002','中性笔','支',1)");
        test::settleDictionaries(*conn);
    }
    void voucher(const QString& bj, int number, const QString& date, bool posted,
                 const QList<std::tuple<QString, QString, int, double, double>>& lines) {
        const QDate d = QDate::fromString(date, Qt::ISODate);
        conn->exec("INSERT INTO code(dj_id, bj, rc, mark_c, keep_acc, year, month) VALUES (?,?,?,?,?,?,?)",
                   {number, bj, date, "system", posted ? QVariant("system") : QVariant(), d.year(),
                    QString::number(d.month())});
        for (const auto& [goods, dept, vals, count, price] : lines)
            conn->exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                       {number, date, d.year(), QString::number(d.month()), goods, dept, count, price, count * price,
                        bj, vals});
        UsedMarks::markVoucher(*conn, {bj, d.year(), QString::number(d.month()), number});  // as a save marks them
    }
};

}  // namespace

class TestStockBalance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void agreesWithIndependentComputation();
    void summaryAgreesWithIndependentComputation();
    void periodStart_data();
    void periodStart();
    void januaryCountsThePreviousYear();
    void transferMovesStockFromOneDepartmentToTheOther();
    void periodLinesCountWithTheirHeaderOnly();
    void zeroFilterLooksAtTheRoundedClosingAmount();
    void closingsFollowTheCalendar();
    void scratchTableIsEmptyAfterwardsAlsoAfterAFailure();
    void departmentsAndTheirLookup();

private:
    QTemporaryDir m_cache;
};

void TestStockBalance::initTestCase() {
    QVERIFY(m_cache.isValid());
    qputenv("TALLYVANE_BENCH_DIR", m_cache.path().toUtf8());
}

void TestStockBalance::agreesWithIndependentComputation() {
    const bench::LargeDataSpec spec = smallSpec();
    LargeDb large(spec);
    Connection* conn = large.conn;
    // A month without a period: its dates fall outside every period.
    conn->exec("DELETE FROM kjrl WHERE year=2026 AND ye=7");
    const Oracle oracle(*conn);

    const QList<QDate> dates{QDate(2026, 1, 20), QDate(2026, 3, 31), QDate(2026, 7, 15), QDate(2026, 11, 2),
                             QDate(2025, 2, 1)};
    const bench::LargeDataDepartments depts = bench::largeDataDepartments(spec);
    QStringList all = depts.stores + depts.using_;
    all << depts.unknown;
    // The data holds the cases a storekeeper's data may hold, not only the usual vouchers.
    QVERIFY(oracle.headerlessLines() > 0);
    QVERIFY(oracle.transferLinesWithinOneStore() > 0);
    QVERIFY(oracle.linesOfUnknownCodes() > 0);
    for (const QDate& date : dates) QVERIFY2(oracle.linesOn(date) > 0, qPrintable(date.toString(Qt::ISODate)));
    for (const QDate& date : dates) {
        const QDate first(date.year(), date.month(), 1);
        if (date.month() != 7) QVERIFY2(oracle.linesOn(first) > 0, qPrintable(first.toString(Qt::ISODate)));
    }
    int compared = 0, withMovement = 0;
    auto compareAll = [&] {
    for (const QString& dept : all)
        for (const QDate& date : dates)
            for (bool unposted : {false, true}) {
                const QDate start = date.month() == 7 && date.year() == 2026 ? QDate(2026, 1, 1)
                                                                             : QDate(date.year(), date.month(), 1);
                QCOMPARE(StockOnHand::periodStart(*conn, date), start);
                const auto expected = oracle.balance(dept, start, date, unposted);
                const auto full = StockBalance::compute(*conn, dept, date, unposted, true);
                const auto shown = StockBalance::compute(*conn, dept, date, unposted, false);
                QCOMPARE(full.any, !expected.empty());
                std::array<double, 8> totals{};
                int rows = 0, nonZero = 0;
                for (const auto& [goods, f] : expected) {
                    for (int i = 0; i < 8; ++i) totals[size_t(i)] += f.v[size_t(i)];
                    ++rows;  // also a goods code the dictionary does not hold: listed with an empty name
                    if (std::fabs(std::round(f.v[7] * 100)) > 0) ++nonZero;
                    const int r = full.rows.indexOf("headcode", goods);
                    QVERIFY2(r >= 0, qPrintable(dept + ' ' + goods));
                    QCOMPARE(full.rows.value(r, "name").toString(), oracle.goodsName(goods));
                    for (int i = 0; i < 8; ++i)
                        QVERIFY2(near(full.rows.value(r, 3 + i).toDouble(), f.v[size_t(i)]),
                                 qPrintable(QStringLiteral("%1 %2 %3 %4: %5 != %6")
                                                .arg(dept, goods, date.toString(Qt::ISODate))
                                                .arg(i)
                                                .arg(full.rows.value(r, 3 + i).toDouble())
                                                .arg(f.v[size_t(i)])));
                    if (f.v[2] != 0 || f.v[4] != 0) ++withMovement;
                }
                QCOMPARE(full.rows.rowCount(), rows);
                QCOMPARE(shown.rows.rowCount(), nonZero);
                for (int i = 0; i < 8; ++i) {
                    QVERIFY(near(full.totals[size_t(i)], totals[size_t(i)]));
                    QVERIFY(near(shown.totals[size_t(i)], totals[size_t(i)]));
                }
                ++compared;
            }
    };
    // From every line since the beginning (no closings stored), then from the closings of the closed
    // periods (up to June 2026: July's period is gone) and the lines after them.
    conn->exec("DELETE FROM qmjc");
    compareAll();
    if (QTest::currentTestFailed()) return;
    PeriodClosings::update(*conn);
    QVERIFY(conn->scalar("SELECT count(*) FROM qmjc WHERE year=2026 AND ye=6").toInt() > 0);
    QCOMPARE(PeriodClosings::baseBefore(*conn, QDate(2026, 11, 1))->end, QDate(2026, 6, 30));
    compareAll();
    QCOMPARE(compared, all.size() * dates.size() * 2 * 2);
    QVERIFY2(withMovement > 200, "the data set moves too little to prove anything");
}

void TestStockBalance::summaryAgreesWithIndependentComputation() {
    LargeDb large(smallSpec());
    Connection* conn = large.conn;
    const Oracle oracle(*conn);
    struct Case {
        VoucherQuery::Kind kind;
        QStringList kinds;
    };
    const Case cases[] = {{VoucherQuery::Kind::StockIn, {"1", "2"}},
                          {VoucherQuery::Kind::Loss, {"6"}},
                          {VoucherQuery::Kind::Transfer, {"5"}}};
    // The whole data set (its first day to today) and a span of months.
    const QList<QPair<QDate, QDate>> ranges{{QDate(2025, 1, 1), QDate(2026, 12, 13)},
                                            {QDate(2026, 3, 1), QDate(2026, 9, 30)}};
    for (const Case& c : cases)
        for (int posting = 0; posting < 3; ++posting)
            for (const auto& range : ranges) {
                VoucherQuery::Filter f;
                f.kind = c.kind;
                f.posting = VoucherQuery::Posting(posting);
                f.dateFrom = range.first.toString(Qt::ISODate);
                f.dateTo = range.second.toString(Qt::ISODate);
                const auto expected = oracle.summary(c.kinds, posting, range.first, range.second);
                const auto r = VoucherSummary::compute(*conn, f);
                QCOMPARE(r.rows.rowCount(), int(expected.size()));
                QVERIFY(r.rows.rowCount() > 20);
                double count = 0, amount = 0;
                // Lines on both ends of the range.
                QVERIFY(oracle.linesOn(range.first) > 0 && oracle.linesOn(range.second) > 0);
                for (int i = 0; i < r.rows.rowCount(); ++i) {
                    const QString dept = r.rows.value(i, "ckcode").toString(), goods = r.rows.value(i, "headcode").toString();
                    const QString key = dept + '|' + goods;
                    const auto it = expected.find(key);
                    QVERIFY2(it != expected.end(), qPrintable(key));
                    QCOMPARE(r.rows.value(i, "bm_name").toString(), oracle.deptName(dept));
                    QCOMPARE(r.rows.value(i, "name").toString(), oracle.goodsName(goods));
                    QVERIFY2(near(r.rows.value(i, "count").toDouble(), it->second[0]), qPrintable(key));
                    QVERIFY2(std::fabs(r.rows.value(i, "price").toDouble() - it->second[1]) < 1e-6, qPrintable(key));
                    QVERIFY2(near(r.rows.value(i, "amount").toDouble(), it->second[2]), qPrintable(key));
                    count += it->second[0];
                    amount += it->second[2];
                }
                QVERIFY(near(r.count, count));
                QVERIFY(near(r.amount, amount));
            }
}

void TestStockBalance::periodStart_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("start");
    QTest::newRow("in a period") << QDate(2026, 3, 15) << QDate(2026, 3, 1);
    QTest::newRow("first day") << QDate(2026, 3, 1) << QDate(2026, 3, 1);
    QTest::newRow("last day") << QDate(2026, 3, 31) << QDate(2026, 3, 1);
    // No period in 2021: the start of that year, not of today's year (which would lie after the date).
    QTest::newRow("earlier year without periods") << QDate(2021, 6, 30) << QDate(2021, 1, 1);
    QTest::newRow("later year without periods") << QDate(2031, 2, 3) << QDate(2031, 1, 1);
}

void TestStockBalance::periodStart() {
    QFETCH(QDate, date);
    QFETCH(QDate, start);
    SmallDb db;
    QCOMPARE(StockOnHand::periodStart(*db.conn, date), start);
}

void TestStockBalance::januaryCountsThePreviousYear() {
    SmallDb db;
    db.conn->exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) "
                  "VALUES ('0101001','0201','期初','0',10,2,20)");
    db.voucher("1", 1, "2025-11-05", true, {{"0101001", "0201", 1, 30, 2.5}});
    db.voucher("6", 1, "2025-12-20", false, {{"0101001", "0201", -1, 4, 2.5}});  // unposted: still in the opening
    db.voucher("1", 1, "2026-01-10", true, {{"0101001", "0201", 1, 5, 3}});
    db.voucher("1", 2, "2026-01-11", false, {{"0101001", "0201", 1, 100, 3}});  // unposted, in the period

    auto r = StockBalance::compute(*db.conn, "0201", QDate(2026, 1, 20), false, false);
    QCOMPARE(r.periodStart, QDate(2026, 1, 1));
    QCOMPARE(r.rows.rowCount(), 1);
    const QList<double> posted{36, 85, 5, 15, 0, 0, 41, 100};
    for (int i = 0; i < 8; ++i) QVERIFY2(near(r.rows.value(0, 3 + i).toDouble(), posted[i]), qPrintable(QString::number(i)));
    QCOMPARE(r.rows.value(0, "name").toString(), QStringLiteral("A4复印纸"));

    r = StockBalance::compute(*db.conn, "0201", QDate(2026, 1, 20), true, false);
    QVERIFY(near(r.rows.value(0, "入库数量").toDouble(), 105));
    QVERIFY(near(r.rows.value(0, "结存金额").toDouble(), 400));
    // February: January's lines are earlier lines now, posted or not.
    r = StockBalance::compute(*db.conn, "0201", QDate(2026, 2, 1), false, false);
    QVERIFY(near(r.rows.value(0, "上期数量").toDouble(), 141));
    QVERIFY(near(r.totals[6], 141));
}

void TestStockBalance::transferMovesStockFromOneDepartmentToTheOther() {
    SmallDb db;
    db.conn->exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) "
                  "VALUES ('0101001','0201','期初','0',20,2,40)");
    // From A (0201, the -1 row: goods leave) to B (0202, the +1 row: goods arrive).
    db.voucher("5", 1, "2026-03-10", true, {{"0101001", "0202", 1, 5, 2}, {"0101001", "0201", -1, 5, 2}});
    const auto a = StockBalance::compute(*db.conn, "0201", QDate(2026, 3, 31), false, false);
    const auto b = StockBalance::compute(*db.conn, "0202", QDate(2026, 3, 31), false, false);
    QVERIFY(near(a.rows.value(0, "入库数量").toDouble(), -5));
    QVERIFY(near(a.rows.value(0, "结存数量").toDouble(), 15));
    QVERIFY(near(a.rows.value(0, "结存金额").toDouble(), 30));
    QVERIFY(near(b.rows.value(0, "上期数量").toDouble(), 0));
    QVERIFY(near(b.rows.value(0, "结存数量").toDouble(), 5));
    QVERIFY(near(b.rows.value(0, "结存金额").toDouble(), 10));
}

// Both switch states read the period's lines with their voucher header, so they differ by the posting
// state only; a goods code missing from the dictionary is listed (empty name) as the totals count it.
void TestStockBalance::periodLinesCountWithTheirHeaderOnly() {
    SmallDb db;
    db.db.expectLedgerFindings();  // lines without a header and a goods code no dictionary holds
    db.voucher("1", 1, "2026-03-02", true, {{"0101001", "0201", 1, 10, 2}});
    db.voucher("1", 2, "2026-03-03", false, {{"0101001", "0201", 1, 1, 2}});
    db.voucher("1", 3, "2026-03-04", true, {{"0109999", "0201", 1, 4, 1}});
    // A line whose header is gone, and the period's first and last day (the balance date).
    db.conn->exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                  "VALUES (9,'2026-03-05',2026,'3','0101001','0201',100,1,100,'1',1)");
    db.voucher("6", 4, "2026-03-01", true, {{"0101001", "0201", -1, 2, 2}});
    db.voucher("1", 5, "2026-03-31", true, {{"0101001", "0201", 1, 3, 2}});
    db.voucher("1", 6, "2026-04-01", true, {{"0101001", "0201", 1, 50, 2}});
    for (bool unposted : {false, true}) {
        const auto r = StockBalance::compute(*db.conn, "0201", QDate(2026, 3, 31), unposted, true);
        QCOMPARE(r.rows.rowCount(), 2);
        QCOMPARE(r.rows.value(0, "headcode").toString(), QStringLiteral("0101001"));
        QVERIFY2(near(r.rows.value(0, "入库数量").toDouble(), unposted ? 14 : 13), qPrintable(QString::number(unposted)));
        QVERIFY(near(r.rows.value(0, "出库数量").toDouble(), 2));
        QCOMPARE(r.rows.value(1, "headcode").toString(), QStringLiteral("0109999"));
        QVERIFY(r.rows.value(1, "name").toString().isEmpty());
        QVERIFY(near(r.rows.value(1, "结存金额").toDouble(), 4));
        double closing = 0;
        for (int i = 0; i < r.rows.rowCount(); ++i) closing += r.rows.value(i, "结存金额").toDouble();
        QVERIFY(near(r.totals[7], closing));
    }
}

// Closing a period writes its closings in place of the earlier period's, reopening it writes those of the
// period before; the balance is the same either way, an opening balance entered after the closing counts, and
// a stored closing that the lines do not give is reported.
void TestStockBalance::closingsFollowTheCalendar() {
    SmallDb db;
    // An opening line written past the program after the closing: the stock balance still counts it.
    db.db.expectLedgerFindings();
    Connection& c = *db.conn;
    c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES ('0101001','0201','期初','0',20,2,40)");
    db.voucher("1", 1, "2026-01-10", true, {{"0101001", "0201", 1, 10, 2}});
    db.voucher("6", 2, "2026-02-05", false, {{"0101001", "0201", -1, 2, 2}});
    db.voucher("5", 3, "2026-02-28", true, {{"0101002", "0202", 1, 4, 1.5}, {"0101002", "0201", -1, 4, 1.5}});
    db.voucher("1", 4, "2026-03-02", true, {{"0101001", "0201", 1, 1, 2}});
    auto period = [&](int ye) {
        const RecordSet k = c.query("SELECT ksrc, jsrc FROM kjrl WHERE year=2026 AND ye=?", {ye});
        Period p;
        p.year = 2026;
        p.ye = ye;
        p.ksrc = QDate::fromString(k.value(0, 0).toString(), Qt::ISODate);
        p.jsrc = QDate::fromString(k.value(0, 1).toString(), Qt::ISODate);
        p.stored = true;
        return p;
    };
    auto figures = [&](const QString& store, const QDate& date) {
        QStringList out;
        const auto r = StockBalance::compute(c, store, date, true, true);
        for (int row = 0; row < r.rows.rowCount(); ++row)
            for (int col = 0; col < r.rows.columnCount(); ++col) out << r.rows.value(row, col).toString();
        return out;
    };
    auto closings = [&] {
        QStringList out;
        const RecordSet rs = c.query("SELECT year, ye, ckcode, headcode, count, amount FROM qmjc ORDER BY year, ye, ckcode, headcode");
        for (int r = 0; r < rs.rowCount(); ++r)
            out << QStringLiteral("%1/%2 %3 %4: %5 %6").arg(rs.value(r, 0).toInt()).arg(rs.value(r, 1).toInt())
                       .arg(rs.value(r, 2).toString(), rs.value(r, 3).toString())
                       .arg(rs.value(r, 4).toDouble()).arg(rs.value(r, 5).toDouble());
        return out;
    };
    const QDate date(2026, 3, 15);
    const QStringList before201 = figures("0201", date), before202 = figures("0202", date);
    QVERIFY(!before201.isEmpty());

    AccountingCalendar::setClosed(c, period(1), true);
    QCOMPARE(closings(), QStringList({"2026/1 0201 0101001: 10 20"}));
    // February's from January's and February's lines.
    AccountingCalendar::setClosed(c, period(2), true);
    // The lines up to the last closed period's end, every kind and posting state; no opening balance.
    QCOMPARE(closings(), QStringList({"2026/2 0201 0101001: 8 16", "2026/2 0201 0101002: -4 -6", "2026/2 0202 0101002: 4 6"}));
    QCOMPARE(PeriodClosings::baseBefore(c, QDate(2026, 3, 1))->end, QDate(2026, 2, 28));
    QCOMPARE(figures("0201", date), before201);
    QCOMPARE(figures("0202", date), before202);
    c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES ('0101002','0202','期初','0',5,1,5)");
    QCOMPARE(figures("0202", date).mid(3, 2), QStringList({"9", "11"}));
    QVERIFY(PeriodClosings::differences(c).isEmpty());

    // A closing the lines do not give, and one missing, are reported with both figures.
    c.exec("UPDATE qmjc SET amount=17 WHERE ye=2 AND ckcode='0201' AND headcode='0101001'");
    c.exec("DELETE FROM qmjc WHERE ye=2 AND ckcode='0202'");
    const QVector<PeriodClosings::Difference> found = PeriodClosings::differences(c);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0], (PeriodClosings::Difference{2026, 2, "0201", "0101001", 8, 17, 8, 16}));
    QCOMPARE(found[1], (PeriodClosings::Difference{2026, 2, "0202", "0101002", 0, 0, 4, 6}));

    // Reopening February puts January's closings in place of its; the balance reads them and the lines after.
    AccountingCalendar::setClosed(c, period(2), false);
    QCOMPARE(closings(), QStringList({"2026/1 0201 0101001: 10 20"}));
    QCOMPARE(figures("0201", date), before201);
    QVERIFY(PeriodClosings::differences(c).isEmpty());
}

void TestStockBalance::zeroFilterLooksAtTheRoundedClosingAmount() {
    SmallDb db;
    // Closing amount 0.004 (rounds to 0.00) with quantity 3; the other item closes at 0 quantity, 0.01 amount.
    db.conn->exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
                  "('0101001','0201','期初','0',3,0.001,0.004),('0101002','0201','期初','0',0,0,0.01)");
    test::settleDictionaries(*db.conn);
    auto r = StockBalance::compute(*db.conn, "0201", QDate(2026, 3, 31), false, false);
    QVERIFY(r.any);
    QCOMPARE(r.rows.rowCount(), 1);
    QCOMPARE(r.rows.value(0, "headcode").toString(), QStringLiteral("0101002"));
    QVERIFY(near(r.totals[6], 3));  // the hidden item still counts in the totals
    r = StockBalance::compute(*db.conn, "0201", QDate(2026, 3, 31), false, true);
    QCOMPARE(r.rows.rowCount(), 2);
    // Nothing at all for the other store.
    r = StockBalance::compute(*db.conn, "0202", QDate(2026, 3, 31), true, true);
    QVERIFY(!r.any);
    QCOMPARE(r.rows.rowCount(), 0);
}

void TestStockBalance::scratchTableIsEmptyAfterwardsAlsoAfterAFailure() {
    SmallDb db;
    db.db.expectLedgerFindings();  // a table is taken away to make the computation fail
    db.conn->exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) "
                  "VALUES ('0101001','0201','期初','0',10,2,20)");
    // Rows left in the old scratch table by an earlier version do not count: the opening counts once.
    schema::ensureScratchTables(*db.conn);
    db.conn->exec("INSERT INTO sfjctemp1(headcode, 上期数量, 上期金额, 入库数量, 入库金额, 出库数量, 出库金额, "
                  "结存数量, 结存金额) VALUES ('0101001',10,20,0,0,0,0,10,20)");
    auto r = StockBalance::compute(*db.conn, "0201", QDate(2026, 3, 31), false, false);
    QVERIFY(near(r.totals[0], 10));
    QCOMPARE(r.rows.rowCount(), 1);
    // A failing read is the caller's error, not a partial result.
    db.conn->exec("ALTER TABLE spzd RENAME TO spzd_gone");
    QVERIFY_THROWS_EXCEPTION(DbError, StockBalance::compute(*db.conn, "0201", QDate(2026, 3, 31), false, false));
}

void TestStockBalance::departmentsAndTheirLookup() {
    SmallDb db;
    const RecordSet d = StockBalance::departments(*db.conn);
    // Final-level stores and using departments only: no purchasing group, no parent entry.
    QStringList codes;
    for (int r = 0; r < d.rowCount(); ++r) codes << d.value(r, "bmcode").toString();
    QCOMPARE(codes, QStringList({"0201", "0202", "0301"}));
    QCOMPARE(StockBalance::findDepartment(d, "0202"), 1);
    QCOMPARE(StockBalance::findDepartment(d, QStringLiteral("教务处")), 2);
    QCOMPARE(StockBalance::findDepartment(d, "0101"), -1);
    QCOMPARE(StockBalance::findDepartment(d, QString()), -1);
}

QTEST_GUILESS_MAIN(TestStockBalance)
#include "test_stockbalance.moc"
