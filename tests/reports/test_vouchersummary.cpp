// The voucher summary without windows: weighted price, netting, signs per kind, filters, leftovers.
#include "reportdata.h"
#include "core/reports/vouchersummary.h"
#include "store/schema.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;
using Kind = VoucherQuery::Kind;
using Filter = VoucherQuery::Filter;

namespace {

Filter of(Kind kind) {
    Filter f;
    f.kind = kind;
    return f;
}

// "department|goods|count|price|amount" per row, numbers to two decimals.
QStringList rowsOf(const VoucherSummary::Result& r) {
    QStringList out;
    for (int i = 0; i < r.rows.rowCount(); ++i)
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(r.rows.value(i, "bm_name").toString(), r.rows.value(i, "name").toString())
                   .arg(r.rows.value(i, "count").toDouble(), 0, 'f', 2)
                   .arg(r.rows.value(i, "price").toDouble(), 0, 'f', 2)
                   .arg(r.rows.value(i, "amount").toDouble(), 0, 'f', 2);
    return out;
}

}  // namespace

class TestVoucherSummary : public QObject {
    Q_OBJECT
private slots:
    void weightedPriceAndNetting();
    void kindsAndSigns();
    void filters();
    void leftoverScratchRowsDoNotCount();
    void edgeCasesOfTheData();
};

void TestVoucherSummary::weightedPriceAndNetting() {
    TestDb db;
    addReportData(db.conn());
    Connection& c = db.conn();
    // 10 at 2.00 and 30 at 4.00 of the paper into 总仓库: 40, 140.00, price 3.50 (not the plain 3.00).
    addReportVoucher(c, "1", 10, "2026-11-02", true, "0101", "0101",
                     {{"0101001", "0202", 1, 10, 2}, {"0101001", "0202", 1, 30, 4}});
    // 10 in and the same 10 returned: nets to 0 with the plain average price.
    addReportVoucher(c, "1", 11, "2026-11-03", true, "0101", "0101", {{"0101002", "0201", 1, 10, 2.5}});
    addReportVoucher(c, "2", 12, "2026-11-04", true, "0101", "0101", {{"0101002", "0201", -1, 10, 2.5}});
    Filter f = of(Kind::StockIn);
    f.dateTo = "2026-11-30";
    const auto r = VoucherSummary::compute(c, f);
    QCOMPARE(rowsOf(r), QStringList({QStringLiteral("总仓库|中性笔|0.00|2.50|0.00"),
                                     QStringLiteral("分库|A4复印纸|40.00|3.50|140.00")}));
    QVERIFY(r.any);
    QCOMPARE(r.count, 40.0);
    QCOMPARE(r.amount, 140.0);
}

void TestVoucherSummary::kindsAndSigns() {
    TestDb db;
    addReportData(db.conn());
    Connection& c = db.conn();
    auto r = VoucherSummary::compute(c, of(Kind::StockIn));
    QCOMPARE(rowsOf(r), QStringList({QStringLiteral("总仓库|A4复印纸|0.00|2.00|0.00"),
                                     QStringLiteral("分库|中性笔|30.00|4.00|120.00")}));
    r = VoucherSummary::compute(c, of(Kind::Loss));
    QCOMPARE(rowsOf(r), QStringList({QStringLiteral("教务处|A4复印纸|-2.00|2.00|-4.00"),
                                     QStringLiteral("财务室|中性笔|-1.00|4.00|-4.00")}));
    QCOMPARE(r.count, -3.0);
    // Each department of a transfer with its own sign; one that sends and receives the same item nets.
    addReportVoucher(c, "5", 7, "2026-12-10", true, QVariant(), QVariant(),
                     {{"0101001", "0201", 1, 2, 2}, {"0101001", "0301", -1, 2, 2}});
    r = VoucherSummary::compute(c, of(Kind::Transfer));
    QCOMPARE(rowsOf(r), QStringList({QStringLiteral("总仓库|A4复印纸|-3.00|2.00|-6.00"),
                                     QStringLiteral("分库|中性笔|-3.00|4.00|-12.00"),
                                     QStringLiteral("教务处|A4复印纸|3.00|2.00|6.00"),
                                     QStringLiteral("财务室|中性笔|3.00|4.00|12.00")}));
    QCOMPARE(r.count, 0.0);
    // Nothing found: no rows, nothing to total.
    Filter none = of(Kind::Loss);
    none.dateFrom = "2027-1-1";
    r = VoucherSummary::compute(c, none);
    QVERIFY(!r.any);
    QCOMPARE(r.rows.rowCount(), 0);
}

void TestVoucherSummary::filters() {
    TestDb db;
    addReportData(db.conn());
    Connection& c = db.conn();
    Filter f = of(Kind::StockIn);
    f.supplier = "0101";
    QCOMPARE(rowsOf(VoucherSummary::compute(c, f)), QStringList({QStringLiteral("总仓库|A4复印纸|10.00|2.00|20.00"),
                                                                  QStringLiteral("分库|中性笔|30.00|4.00|120.00")}));
    f = of(Kind::StockIn);
    f.posting = VoucherQuery::Posting::Unposted;
    QCOMPARE(rowsOf(VoucherSummary::compute(c, f)), QStringList{QStringLiteral("总仓库|A4复印纸|-10.00|2.00|-20.00")});
    f = of(Kind::Loss);
    f.deptIn = "0302";
    QCOMPARE(rowsOf(VoucherSummary::compute(c, f)), QStringList{QStringLiteral("财务室|中性笔|-1.00|4.00|-4.00")});
    f = of(Kind::Transfer);
    f.deptIn = "0301";
    f.deptOut = "0201";
    QCOMPARE(rowsOf(VoucherSummary::compute(c, f)), QStringList({QStringLiteral("总仓库|A4复印纸|-5.00|2.00|-10.00"),
                                                                  QStringLiteral("教务处|A4复印纸|5.00|2.00|10.00")}));
    // Filters the summary does not know change nothing.
    f = of(Kind::StockIn);
    f.goods = "0101002";
    f.priceFrom = "100";
    QCOMPARE(VoucherSummary::compute(c, f).rows.rowCount(), 2);
}

void TestVoucherSummary::leftoverScratchRowsDoNotCount() {
    TestDb db;
    db.expectLedgerFindings();  // a table is taken away to make the computation fail
    addReportData(db.conn());
    Connection& c = db.conn();
    // Rows a failed run of an earlier version left in hz are not added.
    schema::ensureScratchTables(c);
    c.exec("INSERT INTO hz(ckcode, headcode, count, price, amount) VALUES ('0301','0101001',100,1,100)");
    const auto r = VoucherSummary::compute(c, of(Kind::Loss));
    QCOMPARE(r.count, -3.0);
    QCOMPARE(r.amount, -8.0);
    c.exec("ALTER TABLE bmzd RENAME TO bmzd_gone");
    QVERIFY_THROWS_EXCEPTION(DbError, VoucherSummary::compute(c, of(Kind::Loss)));
}

// Codes missing from the dictionaries are listed with their code and an empty name, so the totals are
// the sums of the rows; lines without a header count nowhere; both ends of the range count.
void TestVoucherSummary::edgeCasesOfTheData() {
    TestDb db;
    db.expectLedgerFindings();  // the edge cases: lines without header, codes no dictionary holds
    addReportData(db.conn());
    addReportEdgeCases(db.conn());
    Connection& c = db.conn();
    Filter f = of(Kind::StockIn);
    f.dateFrom = "2026-12-01";
    f.dateTo = "2026-12-13";
    auto r = VoucherSummary::compute(c, f);
    QCOMPARE(rowsOf(r), QStringList({QStringLiteral("总仓库|A4复印纸|2.00|2.00|4.00"), QStringLiteral("总仓库||2.00|5.00|10.00"),
                                     QStringLiteral("分库|中性笔|30.00|4.00|120.00"), QStringLiteral("|A4复印纸|3.00|2.00|6.00")}));
    QCOMPARE(r.rows.value(1, "headcode").toString(), QStringLiteral("0109999"));
    QCOMPARE(r.rows.value(3, "ckcode").toString(), QStringLiteral("0299"));
    QCOMPARE(r.count, 37.0);
    QCOMPARE(r.amount, 140.0);
    // The transfer within 总仓库 nets to nothing there; the headerless pair is not counted.
    r = VoucherSummary::compute(c, of(Kind::Transfer));
    QCOMPARE(rowsOf(r), QStringList({QStringLiteral("总仓库|A4复印纸|-5.00|2.00|-10.00"),
                                     QStringLiteral("总仓库|中性笔|0.00|4.00|0.00"),
                                     QStringLiteral("分库|中性笔|-3.00|4.00|-12.00"),
                                     QStringLiteral("教务处|A4复印纸|5.00|2.00|10.00"),
                                     QStringLiteral("财务室|中性笔|3.00|4.00|12.00")}));
    QCOMPARE(VoucherSummary::compute(c, of(Kind::Loss)).count, -3.0);
}

QTEST_GUILESS_MAIN(TestVoucherSummary)
#include "test_vouchersummary.moc"
