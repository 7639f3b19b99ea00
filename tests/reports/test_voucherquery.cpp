// The voucher query without windows: conditions per kind, the transfer departments, the loss department,
// signed transfer quantities, totals from SQL, and refused filters.
#include "reportdata.h"
#include "core/voucherquery.h"
#include "core/vouchersummary.h"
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

}  // namespace

class TestVoucherQuery : public QObject {
    Q_OBJECT
private slots:
    void conditions_data();
    void conditions();
    void resultColumns();
    void lossTotalsFromSql();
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
                                           << QStringList{"1:10", "1:30", "2:10"};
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
    // The result window's way, the ordered keys and then the rows by key, gives the same cells.
    const RecordSet full = VoucherQuery::run(db.conn(), filter);
    const RecordSet paged = VoucherQuery::rows(db.conn(), filter.kind, VoucherQuery::keys(db.conn(), filter));
    QCOMPARE(paged.columns(), full.columns());
    QCOMPARE(paged.rowCount(), full.rowCount());
    for (int r = 0; r < full.rowCount(); ++r) QCOMPARE(paged.row(r), full.row(r));
}

void TestVoucherQuery::resultColumns() {
    TestDb db;
    addReportData(db.conn());
    RecordSet rs = VoucherQuery::run(db.conn(), with(Kind::StockIn));
    QCOMPARE(rs.columnCount(), 13);
    QCOMPARE(rs.value(0, 0).toString(), QStringLiteral("2026-12-02"));
    QCOMPARE(rs.value(0, 2).toInt(), 501);
    QCOMPARE(rs.value(0, 3).toString(), QStringLiteral("A4复印纸"));
    QCOMPARE(rs.value(0, 4).toString(), QStringLiteral("文达办公"));
    QCOMPARE(rs.value(0, 5).toString(), QStringLiteral("总仓库"));
    QCOMPARE(rs.value(0, 6).toString(), QStringLiteral("采购一组"));
    QCOMPARE(rs.value(0, 12).toString(), QStringLiteral("system"));
    QVERIFY(rs.value(2, 12).isNull());
    rs = VoucherQuery::run(db.conn(), with(Kind::Loss));
    QCOMPARE(rs.columnCount(), 12);
    QCOMPARE(rs.value(0, 4).toString(), QStringLiteral("教务处"));
    QCOMPARE(rs.value(0, 5).toString(), QStringLiteral("A4复印纸"));
    rs = VoucherQuery::run(db.conn(), with(Kind::Transfer));
    QCOMPARE(rs.columnCount(), 11);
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
        QCOMPARE(texts(VoucherQuery::rows(server.conn(), f.kind, VoucherQuery::keys(server.conn(), f))), expected);
        QCOMPARE(texts(VoucherSummary::compute(server.conn(), f).rows), texts(VoucherSummary::compute(file.conn(), f).rows));
    }
}

void TestVoucherQuery::lossTotalsFromSql() {
    TestDb db;
    addReportData(db.conn());
    auto t = VoucherQuery::totals(db.conn(), with(Kind::Loss));
    QCOMPARE(t.count, 3.0);
    QCOMPARE(t.amount, 8.0);
    t = VoucherQuery::totals(db.conn(), with(Kind::Transfer));
    QCOMPARE(t.count, 0.0);  // both sides of each transfer
    t = VoucherQuery::totals(db.conn(), with(Kind::Loss, [](Filter& f) { f.dateFrom = "2027-1-1"; }));
    QCOMPARE(t.rows, 0);
    QCOMPARE(t.count, 0.0);
}

void TestVoucherQuery::refusals_data() {
    QTest::addColumn<Filter>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("first date") << with(Kind::StockIn, [](Filter& f) { f.dateFrom = "2026-02-30"; })
                                << QStringLiteral("日  期 请输入日期！") << "Txtdate_0";
    QTest::newRow("last date") << with(Kind::Loss, [](Filter& f) { f.dateTo = "#2026-1-1#"; })
                               << QStringLiteral("日  期 请输入日期！") << "Txtdate_1";
    QTest::newRow("hand number") << with(Kind::StockIn, [](Filter& f) { f.handNumber = "1 or 1=1"; })
                                 << QStringLiteral("手工号  请输入数字！") << "Txtsgh";
    QTest::newRow("voucher number") << with(Kind::Transfer, [](Filter& f) { f.numberTo = "1.5"; })
                                    << QStringLiteral("单 据 号  请输入数字！") << "Txtdj_1";
    QTest::newRow("lowest price") << with(Kind::StockIn, [](Filter& f) { f.priceFrom = "abc"; })
                                  << QStringLiteral("单    价  请输入数字！") << "Txtdj_2";
    QTest::newRow("highest price") << with(Kind::StockIn, [](Filter& f) { f.priceTo = "inf"; })
                                   << QStringLiteral("单    价  请输入数字！") << "Txtdj_3";
}

void TestVoucherQuery::refusals() {
    QFETCH(Filter, filter);
    QFETCH(QString, text);
    QFETCH(QString, field);
    const auto r = VoucherQuery::check(filter);
    QVERIFY(r);
    QCOMPARE(r->text, text);
    QCOMPARE(r->field, field);
}

QTEST_GUILESS_MAIN(TestVoucherQuery)
#include "test_voucherquery.moc"
