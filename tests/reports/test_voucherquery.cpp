// The voucher query without windows: conditions per kind, the transfer departments, the loss department,
// signed transfer quantities, totals from SQL, the data's edge cases, and refused filters.
#include "reportdata.h"
#include "core/reports/voucherquery.h"
#include "core/reports/vouchersummary.h"
#include "fixtures/pgtestdb.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;
using Kind = VoucherQuery::Kind;
using Posting = VoucherQuery::Posting;
using Filter = VoucherQuery::Filter;

Q_DECLARE_METATYPE(tv::VoucherQuery::Filter)

namespace {

Filter with(Kind kind, const std::function<void(Filter&)>& set = {}) {
    Filter f;
    f.kind = kind;
    if (set) set(f);
    return f;
}

// "dj_id:count" of each row, in order.
QStringList rowsOf(const RecordSet& rs, Kind kind) {
    const int countCol = kind == Kind::StockIn ? 7 : kind == Kind::Loss ? 6 : 5;
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out << rs.value(r, 1).toString() + ':' + QString::number(rs.value(r, countCol).toDouble());
    return out;
}

// The whole result as a reader gives it, `step` rows a range (each range continuing by key from the one
// before), without the key columns.
RecordSet readAll(Connection& conn, const Filter& f, int step) {
    VoucherQuery::Reader reader(conn, f);
    const QStringList names = VoucherQuery::columns(f.kind);
    QVector<QVariant> cells;
    for (qint64 first = 0; first < reader.rowCount(); first += step) {
        const RecordSet part = reader.rows(first, step);
        for (int r = 0; r < part.rowCount(); ++r)
            for (int c = 0; c < names.size(); ++c) cells << part.value(r, c);
    }
    return RecordSet(names, cells);
}

// The whole result as an export reads it: in one pass, about `step` rows a read, each read as long as its
// span of dates brings.
RecordSet readOnePass(Connection& conn, const Filter& f, int step) {
    VoucherQuery::Reader reader(conn, f);
    reader.readInOnePass();
    const QStringList names = VoucherQuery::columns(f.kind);
    QVector<QVariant> cells;
    for (qint64 first = 0; first < reader.rowCount();) {
        const RecordSet part = reader.rows(first, step);
        if (part.rowCount() == 0) break;
        for (int r = 0; r < part.rowCount(); ++r)
            for (int c = 0; c < names.size(); ++c) cells << part.value(r, c);
        first += part.rowCount();
    }
    return RecordSet(names, cells);
}

void compareRows(const RecordSet& got, const RecordSet& expected) {
    QCOMPARE(got.columns(), expected.columns());
    QCOMPARE(got.rowCount(), expected.rowCount());
    for (int r = 0; r < expected.rowCount(); ++r) QCOMPARE(got.row(r), expected.row(r));
}

}  // namespace

class TestVoucherQuery : public QObject {
    Q_OBJECT
private slots:
    void conditions_data();
    void conditions();
    void resultColumns();
    void totals_data();
    void totals();
    void edgeCases();
    void sameOnTheServer();
    void refusals_data();
    void refusals();
};

void TestVoucherQuery::conditions_data() {
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("stock-in, nothing filled: with the return") << with(Kind::StockIn)
                                                               << QStringList{"1:10", "1:30", "2:10"};
    QTest::newRow("first date only") << with(Kind::StockIn, [](Filter& f) { f.dateFrom = "2026-12-3"; })
                                     << QStringList{"2:10"};
    QTest::newRow("last date only") << with(Kind::StockIn, [](Filter& f) { f.dateTo = "2026-12-02"; })
                                    << QStringList{"1:10", "1:30"};
    QTest::newRow("posted") << with(Kind::StockIn, [](Filter& f) { f.posting = Posting::Posted; })
                            << QStringList{"1:10", "1:30"};
    QTest::newRow("not posted") << with(Kind::StockIn, [](Filter& f) { f.posting = Posting::Unposted; })
                                << QStringList{"2:10"};
    QTest::newRow("supplier") << with(Kind::StockIn, [](Filter& f) { f.supplier = "0102"; }) << QStringList{"2:10"};
    QTest::newRow("purchasing department") << with(Kind::StockIn, [](Filter& f) { f.purchasing = "0101"; })
                                           << QStringList{"1:10", "1:30"};
    QTest::newRow("the other purchasing department")
        << with(Kind::StockIn, [](Filter& f) { f.purchasing = "0102"; }) << QStringList{"2:10"};
    QTest::newRow("store") << with(Kind::StockIn, [](Filter& f) { f.store = "0202"; }) << QStringList{"1:30"};
    QTest::newRow("hand number") << with(Kind::StockIn, [](Filter& f) { f.handNumber = "502"; })
                                 << QStringList{"2:10"};
    QTest::newRow("goods code") << with(Kind::StockIn, [](Filter& f) { f.goods = "0101002"; })
                                << QStringList{"1:30"};
    QTest::newRow("voucher numbers") << with(Kind::StockIn, [](Filter& f) { f.numberFrom = "2"; f.numberTo = "2"; })
                                     << QStringList{"2:10"};
    QTest::newRow("price range") << with(Kind::StockIn, [](Filter& f) { f.priceFrom = "3"; f.priceTo = "4.00"; })
                                 << QStringList{"1:30"};
    QTest::newRow("a quote is a value") << with(Kind::StockIn, [](Filter& f) { f.goods = "0101001' OR '1'='1"; })
                                        << QStringList{};
    QTest::newRow("loss") << with(Kind::Loss) << QStringList{"3:2", "4:1"};
    QTest::newRow("loss of one using department")
        << with(Kind::Loss, [](Filter& f) { f.deptIn = "0302"; }) << QStringList{"4:1"};
    QTest::newRow("loss ignores the supplier") << with(Kind::Loss, [](Filter& f) { f.supplier = "0101"; })
                                               << QStringList{"3:2", "4:1"};
    QTest::newRow("transfer: signed quantities") << with(Kind::Transfer)
                                                 << QStringList{"5:5", "5:-5", "6:3", "6:-3"};
    QTest::newRow("transfer into one department") << with(Kind::Transfer, [](Filter& f) { f.deptIn = "0301"; })
                                                  << QStringList{"5:5"};
    QTest::newRow("transfer out of one department") << with(Kind::Transfer, [](Filter& f) { f.deptOut = "0201"; })
                                                    << QStringList{"5:-5"};
    QTest::newRow("transfer from the one to the other")
        << with(Kind::Transfer, [](Filter& f) { f.deptIn = "0301"; f.deptOut = "0201"; })
        << QStringList{"5:5", "5:-5"};
    QTest::newRow("no transfer between these two")
        << with(Kind::Transfer, [](Filter& f) { f.deptIn = "0302"; f.deptOut = "0201"; }) << QStringList{};
    QTest::newRow("transfer ignores the store") << with(Kind::Transfer, [](Filter& f) { f.store = "0201"; })
                                                << QStringList{"5:5", "5:-5", "6:3", "6:-3"};
}

void TestVoucherQuery::conditions() {
    QFETCH(Filter, filter);
    QFETCH(QStringList, rows);
    TestDb db;
    addReportData(db.conn());
    QVERIFY(!VoucherQuery::check(filter));
    QCOMPARE(rowsOf(VoucherQuery::run(db.conn(), filter), filter.kind), rows);
    // The first rows alone are the start of the same result.
    QCOMPARE(rowsOf(VoucherQuery::run(db.conn(), filter, 1), filter.kind), rows.mid(0, 1));
    QCOMPARE(VoucherQuery::totals(db.conn(), filter).rows, rows.size());
    // The result window's way, the count and then ranges of rows each continuing by key from the last,
    // gives the same cells; so does a range read by its position.
    const RecordSet full = VoucherQuery::run(db.conn(), filter);
    for (int step : {1, 2, 256}) {
        compareRows(readAll(db.conn(), filter, step), full);
        compareRows(readOnePass(db.conn(), filter, step), full);
    }
    VoucherQuery::Reader reader(db.conn(), filter);
    QCOMPARE(reader.rowCount(), qint64(rows.size()));
    QCOMPARE(rowsOf(reader.rows(1, 2), filter.kind), rows.mid(1, 2));
}

void TestVoucherQuery::resultColumns() {
    TestDb db;
    addReportData(db.conn());
    RecordSet rs = VoucherQuery::run(db.conn(), with(Kind::StockIn));
    // The shown columns, then what each line adds to the totals, then the codes of what is named.
    QCOMPARE(rs.columnCount(), 19);
    QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("2026-12-02"));
    QCOMPARE(rs.value(0, 2).toInt(), 501);
    QCOMPARE(rs.value(0, 3).toString(), QStringLiteral("A4复印纸"));
    QCOMPARE(rs.value(0, 4).toString(), QStringLiteral("文达办公"));
    QCOMPARE(rs.value(0, 5).toString(), QStringLiteral("总仓库"));
    QCOMPARE(rs.value(0, 6).toString(), QStringLiteral("采购一组"));
    QCOMPARE(rs.value(0, 12).toString(), QStringLiteral("system"));
    QVERIFY(rs.value(2, 12).isNull());
    QCOMPARE(rs.value(2, 6).toString(), QStringLiteral("采购二组"));
    QCOMPARE(rs.columns().mid(15), VoucherQuery::codeColumns(Kind::StockIn));
    QCOMPARE(db.conn().scalar("SELECT name FROM spzd WHERE headcode=?", {rs.value(0, "headcode")}).toString(),
             QStringLiteral("A4复印纸"));
    QCOMPARE(db.conn().scalar("SELECT name FROM wlzd WHERE wlcode=?", {rs.value(0, "wlcode")}).toString(),
             QStringLiteral("文达办公"));
    QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE bmcode=?", {rs.value(0, "ckcode")}).toString(),
             QStringLiteral("总仓库"));
    QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE bmcode=?", {rs.value(2, "bmcode")}).toString(),
             QStringLiteral("采购二组"));
    rs = VoucherQuery::run(db.conn(), with(Kind::Loss));
    QCOMPARE(rs.columnCount(), 16);
    QCOMPARE(db.conn().scalar("SELECT name FROM bmzd WHERE bmcode=?", {rs.value(0, "ckcode")}).toString(),
             QStringLiteral("教务处"));
    QCOMPARE(rs.value(0, 4).toString(), QStringLiteral("教务处"));
    QCOMPARE(rs.value(0, 5).toString(), QStringLiteral("A4复印纸"));
    rs = VoucherQuery::run(db.conn(), with(Kind::Transfer));
    QCOMPARE(rs.columnCount(), 15);
    QCOMPARE(rs.value(1, 3).toString(), QStringLiteral("总仓库"));
    QCOMPARE(rs.value(1, 7).toDouble(), 10.0);  // the amount stays unsigned
}

// The query's statements, its keys and rows by key, and the summary give the same on the server.
void TestVoucherQuery::sameOnTheServer() {
    TV_REQUIRE_PG();
    TestDb file;
    test::PgTestDb server;
    addReportData(file.conn());
    addReportData(server.conn());
    auto texts = [](const RecordSet& rs) {
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r)
            for (int c = 0; c < rs.columnCount(); ++c) {
                const QVariant v = rs.value(r, c);
                out << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 4) : v.toString());
            }
        return out;
    };
    const QList<Filter> filters{
        with(Kind::StockIn), with(Kind::StockIn, [](Filter& f) { f.posting = Posting::Posted; f.dateFrom = "2026-12-1"; }),
        with(Kind::Loss, [](Filter& f) { f.deptIn = "0302"; }), with(Kind::Transfer),
        with(Kind::Transfer, [](Filter& f) { f.deptIn = "0301"; f.deptOut = "0201"; })};
    for (const Filter& f : filters) {
        const QStringList expected = texts(VoucherQuery::run(file.conn(), f));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(texts(VoucherQuery::run(server.conn(), f)), expected);
        QCOMPARE(texts(readAll(server.conn(), f, 1)), expected);
        const auto onFile = VoucherQuery::totals(file.conn(), f), onServer = VoucherQuery::totals(server.conn(), f);
        QCOMPARE(onServer.rows, onFile.rows);
        QCOMPARE(onServer.count, onFile.count);
        QCOMPARE(onServer.amount, onFile.amount);
        QCOMPARE(texts(VoucherSummary::compute(server.conn(), f).rows), texts(VoucherSummary::compute(file.conn(), f).rows));
    }
}

void TestVoucherQuery::totals_data() {
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<double>("count");
    QTest::addColumn<double>("amount");
    // Stock-in 10 + 30 and the return of 10 (listed as a positive line): the net.
    QTest::newRow("stock-in: a return subtracts") << with(Kind::StockIn) << qint64(3) << 30.0 << 120.0;
    QTest::newRow("loss") << with(Kind::Loss) << qint64(2) << 3.0 << 8.0;
    QTest::newRow("nothing found") << with(Kind::Loss, [](Filter& f) { f.dateFrom = "2027-1-1"; }) << qint64(0) << 0.0
                                   << 0.0;
    // 5 at 2 and 3 at 4 moved, each listed for both of its departments: counted once.
    QTest::newRow("transfers, both rows listed") << with(Kind::Transfer) << qint64(4) << 8.0 << 22.0;
    QTest::newRow("transfer from the one to the other")
        << with(Kind::Transfer, [](Filter& f) { f.deptIn = "0301"; f.deptOut = "0201"; }) << qint64(2) << 5.0 << 10.0;
    QTest::newRow("transfer into one department")
        << with(Kind::Transfer, [](Filter& f) { f.deptIn = "0301"; }) << qint64(1) << 5.0 << 10.0;
    // Only the leaving row is listed: it is the transfer's one line here.
    QTest::newRow("transfer out of one department")
        << with(Kind::Transfer, [](Filter& f) { f.deptOut = "0201"; }) << qint64(1) << 5.0 << 10.0;
}

// The sums the result window and its report show, and the per-line figures the report adds up, say the
// same: what the listed lines add.
void TestVoucherQuery::totals() {
    QFETCH(Filter, filter);
    QFETCH(qint64, rows);
    QFETCH(double, count);
    QFETCH(double, amount);
    TestDb db;
    addReportData(db.conn());
    const auto t = VoucherQuery::totals(db.conn(), filter);
    QCOMPARE(t.rows, rows);
    QCOMPARE(t.count, count);
    QCOMPARE(t.amount, amount);
    const RecordSet listed = readAll(db.conn(), filter, 2);
    double c = 0, a = 0;
    for (int r = 0; r < listed.rowCount(); ++r) {
        c += listed.value(r, "total_count").toDouble();
        a += listed.value(r, "total_amount").toDouble();
    }
    QCOMPARE(c, count);
    QCOMPARE(a, amount);
}

// A transfer within one store, lines without a header, codes missing from the dictionaries and lines on
// both ends of the date range.
void TestVoucherQuery::edgeCases() {
    TestDb db;
    db.expectLedgerFindings();  // the edge cases: lines without header, codes no dictionary holds
    addReportData(db.conn());
    addReportEdgeCases(db.conn());
    // The transfer within 总仓库 lists both its rows and counts once; the store's leaving row of voucher 5
    // (its partner arrives elsewhere) counts too. The headerless pair (number 92) is no transfer.
    Filter f = with(Kind::Transfer, [](Filter& f) { f.deptIn = "0201"; });
    QCOMPARE(rowsOf(VoucherQuery::run(db.conn(), f), f.kind), QStringList({"5:-5", "7:4", "7:-4"}));
    auto t = VoucherQuery::totals(db.conn(), f);
    QCOMPARE(t.count, 9.0);
    QCOMPARE(t.amount, 26.0);
    // Both ends of the range are in it, the days beside them are not; the headerless stock-in is not
    // listed; a goods or store code missing from the dictionaries is listed with an empty name.
    f = with(Kind::StockIn, [](Filter& f) { f.dateFrom = "2026-12-01"; f.dateTo = "2026-12-13"; f.store = "0201"; });
    QCOMPARE(rowsOf(VoucherQuery::run(db.conn(), f), f.kind), QStringList({"9:1", "1:10", "2:10", "8:2", "10:1"}));
    f.store.clear();
    const RecordSet rs = VoucherQuery::run(db.conn(), f);
    QCOMPARE(rowsOf(rs, f.kind), QStringList({"9:1", "1:10", "1:30", "2:10", "8:2", "8:3", "10:1"}));
    QVERIFY(rs.value(4, 3).isNull());                                   // goods 0109999
    QCOMPARE(rs.value(4, 5).toString(), QStringLiteral("总仓库"));
    QCOMPARE(rs.value(5, 3).toString(), QStringLiteral("A4复印纸"));
    QVERIFY(rs.value(5, 5).isNull());                                   // store 0299
    t = VoucherQuery::totals(db.conn(), f);
    QCOMPARE(t.rows, qint64(7));
    QCOMPARE(t.count, 37.0);
    QCOMPARE(t.amount, 140.0);
    QCOMPARE(VoucherQuery::totals(db.conn(), with(Kind::Loss)).count, 3.0);  // not the headerless 50

    // Read in one pass, every line comes once and in the result's order, also lines a year apart, one
    // without a date and one whose date is an empty text.
    db.conn().exec("UPDATE ckv SET rc=NULL WHERE bj='1' AND dj_id=11");
    db.conn().exec("UPDATE ckv SET rc='' WHERE bj='1' AND dj_id=10");
    f = with(Kind::StockIn);
    for (int step : {1, 3, 1024}) compareRows(readOnePass(db.conn(), f, step), VoucherQuery::run(db.conn(), f));
    // A line deleted after the count: the pass ends a row early, and the export's last row is empty.
    VoucherQuery::Reader reader(db.conn(), f);
    reader.readInOnePass();
    db.conn().exec("DELETE FROM ckv WHERE bj='1' AND dj_id=9");
    qint64 read = 0;
    for (RecordSet part; read < reader.rowCount() && (part = reader.rows(read, 2)).rowCount() > 0;) read += part.rowCount();
    QCOMPARE(read, reader.rowCount() - 1);
}

void TestVoucherQuery::refusals_data() {
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("field");
    QTest::newRow("first date") << with(Kind::StockIn, [](Filter& f) { f.dateFrom = "2026-02-30"; })
                                << QStringLiteral("日  期 请输入日期！") << int(VoucherQuery::DateFrom);
    QTest::newRow("last date") << with(Kind::Loss, [](Filter& f) { f.dateTo = "#2026-1-1#"; })
                               << QStringLiteral("日  期 请输入日期！") << int(VoucherQuery::DateTo);
    QTest::newRow("hand number") << with(Kind::StockIn, [](Filter& f) { f.handNumber = "1 or 1=1"; })
                                 << QStringLiteral("手工号  请输入数字！") << int(VoucherQuery::HandNumber);
    QTest::newRow("voucher number") << with(Kind::Transfer, [](Filter& f) { f.numberTo = "1.5"; })
                                    << QStringLiteral("单 据 号  请输入数字！") << int(VoucherQuery::NumberTo);
    QTest::newRow("lowest price") << with(Kind::StockIn, [](Filter& f) { f.priceFrom = "abc"; })
                                  << QStringLiteral("单    价  请输入数字！") << int(VoucherQuery::PriceFrom);
    QTest::newRow("highest price") << with(Kind::StockIn, [](Filter& f) { f.priceTo = "inf"; })
                                   << QStringLiteral("单    价  请输入数字！") << int(VoucherQuery::PriceTo);
}

void TestVoucherQuery::refusals() {
    QFETCH(Filter, filter);
    QFETCH(QString, text);
    QFETCH(int, field);
    const auto r = VoucherQuery::check(filter);
    QVERIFY(r);
    QCOMPARE(r->text, text);
    QCOMPARE(r->field, field);
}

QTEST_GUILESS_MAIN(TestVoucherQuery)
#include "test_voucherquery.moc"
