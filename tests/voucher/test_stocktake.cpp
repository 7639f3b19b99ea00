// Stocktaking without a window: the count's lines and book, the movements during the count, completion into
// a loss and a gain voucher, voiding, the refusals, and the ledger check's verification of completed counts.
#include "voucherfixture.h"

#include "core/stock/ledgercheck.h"
#include "core/stock/stockbalance.h"
#include "core/stock/stocktake.h"
#include "core/reports/voucherquery.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

namespace {

// Each test builds its own Fixture, so the stock-ins in its constructor are in place before any
// count starts, and any stock a test adds comes on top of them.
struct Fixture : VoucherDb {
    // 一号仓库 0201 holds 10 复印纸 at 25 and 4 信纸 at 2.5; 二号仓库 0202 holds 20 复印纸.
    Fixture() {
        // One stock-in voucher with two lines for store 0201: 10 at 25 makes an amount of 250, and
        // 4 at 2.5 makes 10. These are the book quantities and amounts the counts below start
        // from.
        stockIn({line("0101001", "0201", 10, 25, 250), line("0101002", "0201", 4, 2.5, 10)});
        // A second voucher gives 0202 its stock, so a transfer out of 0202 always has something to
        // move.
        stockIn({line("0101001", "0202", 20, 25, 500)});
    }
    // Each call saves one new stock-in voucher. A failed QVERIFY returns from this helper only,
    // but the failure is still recorded against the test that is running.
    void stockIn(const QList<VoucherLine>& lines) {
        VoucherStore vs(db.session(), VoucherKind::stockIn());
        VoucherHeader h = header("0101", "0101");
        QVERIFY(vs.save(h, lines, Mode::New).ok());
    }
    // The line carries no store of its own; the header's from and to stores decide where it moves.
    // The price is fixed at 25 and the amount is n * 25, which only fits 复印纸. A refused save
    // prints the refusal text.
    void transfer(const QString& from, const QString& to, const QString& goods, double n) {
        VoucherStore vs(db.session(), VoucherKind::transfer());
        VoucherHeader h = header(from, to);
        const auto r = vs.save(h, {line(goods, QString(), n, 25, n * 25)}, Mode::New);
        QVERIFY2(r.ok(), r.refusal ? qPrintable(r.refusal->refusal.text) : "");
    }
    // What the stock balance shows a store holding on the count's day, unposted vouchers counted.
    double balance(const QString& store, const QString& goods) {
        // This reads the store's whole balance for today and then picks out the one goods row.
        const StockBalance::Result r = StockBalance::compute(conn(), store, db.session().today(), true, true);
        for (int i = 0; i < r.rows.rowCount(); ++i)
            if (r.rows.value(i, QStringLiteral("headcode")).toString() == goods)
                return r.rows.value(i, QStringLiteral("结存数量")).toDouble();
        // If the goods item has no row, it reads as 0. That is how a store that does not hold the
        // item (or no longer holds it) shows up in the checks.
        return 0;
    }
    // A refusal is only printed; the id is returned all the same. Callers check it with QVERIFY(id
    // > 0) or by comparing ids.
    qint64 startCount(const QString& store = QStringLiteral("0201")) {
        const Stocktake::Started s = Stocktake(db.session()).start(store, db.session().today());
        if (s.refusal) qWarning() << s.refusal->text;
        return s.id;
    }
};

// The pointer points into s.lines, so the sheet must outlive it. It is null when the goods item is
// not on the sheet, and the tests dereference it without checking, since they expect the line to
// be there.
const Stocktake::Line* lineOf(const Stocktake::Sheet& s, const QString& goods) {
    for (const Stocktake::Line& l : s.lines)
        if (l.headcode == goods) return &l;
    return nullptr;
}

}  // namespace

class TestStocktake : public QObject {
    Q_OBJECT
private slots:
    void startListsWhatTheStoreHoldsAtItsPrice();
    void completionMakesLossAndGainVouchers();
    void balanceAfterCompletionEqualsTheCount_data();
    void balanceAfterCompletionEqualsTheCount();
    void entriesAndTheirRefusals();
    void voidLeavesNothingBehind();
    void completionRefusedInAClosedPeriodWritesNothing();
    void gainVoucherIsAReceiptInQueryAndBalance();
    void ledgerCheckFindsAVoucherThatNoLongerMatches();
};

// The extra stock-in raises 0201's 复印纸 to 15 with an amount of 250 + 135 = 385, so the book price
// is 385 / 15, about 25.67.
void TestStocktake::startListsWhatTheStoreHoldsAtItsPrice() {
    Fixture f;
    // A store that holds 10 at an average of 26: 5 at 25 and 5 at 27 (the other stock-in).
    f.stockIn({line("0101001", "0201", 5, 27, 135)});
    Stocktake st(f.db.session());
    const qint64 id = f.startCount();
    QVERIFY(id > 0);
    const Stocktake::Sheet s = st.load(id);
    // The first count in the database gets number 1. The count started later in 0202 gets 2, so
    // numbering runs across stores.
    QCOMPARE(s.header.number, 1);
    QCOMPARE(s.header.state, Stocktake::State::Counting);
    QCOMPARE(s.header.startedBy, QStringLiteral("system"));
    QCOMPARE(s.lines.size(), 2);  // 扫帚 is held by no store: not listed
    const Stocktake::Line* paper = lineOf(s, "0101001");
    QVERIFY(paper);
    QCOMPARE(paper->bookCount, 15.0);
    QCOMPARE(paper->bookAmount, 385.0);
    QVERIFY(qAbs(paper->price - 385.0 / 15) < 1e-9);
    QVERIFY(!paper->counted);
    QVERIFY(!paper->diff);
    // A category lists its own goods only.
    const Stocktake::Started other = st.start("0202", f.db.session().today(), "02");
    QVERIFY(!other.refusal);
    QCOMPARE(st.load(other.id).lines.size(), 0);
    QCOMPARE(st.load(other.id).header.number, 2);
}

void TestStocktake::completionMakesLossAndGainVouchers() {
    Fixture f;
    Stocktake st(f.db.session());
    const qint64 id = f.startCount();
    // 8 counted against a book of 10 is a loss of 2 at 25 = 50. 6 against 4 is a gain of 2 at 2.5
    // = 5. 扫帚 found once is a gain of 1 at 8. The total difference is -50 + 5 + 8 = -37.
    QVERIFY(!st.enterCount(id, "0101001", 8));    // 2 short
    QVERIFY(!st.enterCount(id, "0101002", 6));    // 2 over
    QVERIFY(!st.enterCount(id, "0201", 1));       // found, not listed: added with a book of 0 at its unit price
    QVERIFY(!st.setCounter(id, QStringLiteral("张三、李四")));
    const Stocktake::Completed c = st.complete(id);
    QVERIFY(!c.refusal);
    QVERIFY(c.loss && c.gain);

    // Joining on bj, dj_id, year and month ties each loss line (bj '6') to its voucher header, so
    // the header's abs can be checked as well.
    const RecordSet loss = f.rows("SELECT ckv.headcode, ckv.ckcode, ckv.count, ckv.price, ckv.amount, ckv.abs, ckv.vals, "
                                  "code.abs, code.mark_c FROM ckv INNER JOIN code ON code.bj=ckv.bj AND code.dj_id=ckv.dj_id "
                                  "AND code.year=ckv.year AND code.month=ckv.month WHERE ckv.bj='6'");
    QCOMPARE(loss.rowCount(), 1);
    QCOMPARE(loss.value(0, 0).toString(), QStringLiteral("0101001"));
    QCOMPARE(loss.value(0, 1).toString(), QStringLiteral("0201"));
    QCOMPARE(loss.value(0, 2).toDouble(), 2.0);
    QCOMPARE(loss.value(0, 4).toDouble(), 50.0);
    QCOMPARE(loss.value(0, 5).toString(), QStringLiteral("盘亏"));
    // vals is -1 on the loss voucher and 1 on the gain voucher.
    QCOMPARE(loss.value(0, 6).toInt(), -1);
    QCOMPARE(loss.value(0, 7).toString(), QStringLiteral("盘点单 1"));
    // Ordered by headcode, 0101002 sorts before 0201, so row 0 is 信纸 and row 1 is 扫帚.
    const RecordSet gain = f.rows("SELECT headcode, count, price, amount, abs, vals, ckcode FROM ckv WHERE bj='7' ORDER BY headcode");
    QCOMPARE(gain.rowCount(), 2);
    QCOMPARE(gain.value(0, 0).toString(), QStringLiteral("0101002"));
    QCOMPARE(gain.value(0, 1).toDouble(), 2.0);
    QCOMPARE(gain.value(0, 3).toDouble(), 5.0);
    QCOMPARE(gain.value(0, 4).toString(), QStringLiteral("盘盈"));
    QCOMPARE(gain.value(0, 5).toInt(), 1);
    QCOMPARE(gain.value(1, 0).toString(), QStringLiteral("0201"));
    QCOMPARE(gain.value(1, 2).toDouble(), 8.0);  // 扫帚's unit price
    // Both vouchers were numbered in the period and written to the history under the count's name.
    QCOMPARE(f.count("SELECT count(*) FROM voucher_history WHERE action='新增' AND bj IN ('6','7') AND after_json LIKE ?",
                     {QStringLiteral("%盘点单 1%")}),
             2);
    QVERIFY(c.loss->dj_id != c.gain->dj_id);

    const Stocktake::Sheet s = st.load(id);
    QCOMPARE(s.header.state, Stocktake::State::Completed);
    QCOMPARE(s.header.counter, QStringLiteral("张三、李四"));
    QCOMPARE(s.header.completedBy, QStringLiteral("system"));
    QCOMPARE(s.header.loss->dj_id, c.loss->dj_id);
    QCOMPARE(s.lines.size(), 3);
    QCOMPARE(*lineOf(s, "0101001")->diff, -2.0);
    QCOMPARE(lineOf(s, "0101001")->diffAmount, -50.0);
    QCOMPARE(s.totalDiffAmount(), -37.0);
    QVERIFY(lineOf(s, "0201")->added);
    // Read-only now.
    QVERIFY(st.enterCount(id, "0101001", 9));
    QVERIFY(st.voidCount(id));
    // After completion the balance equals each count exactly: 8, 6 and 1.
    QCOMPARE(f.balance("0201", "0101001"), 8.0);
    QCOMPARE(f.balance("0201", "0101002"), 6.0);
    QCOMPARE(f.balance("0201", "0201"), 1.0);
}

void TestStocktake::balanceAfterCompletionEqualsTheCount_data() {
    QTest::addColumn<QString>("when");     // when the transfer into the store was saved
    QTest::addColumn<double>("counted");
    QTest::addColumn<double>("balance");   // what the store holds after completion
    QTest::addColumn<bool>("countedIn");
    QTest::addColumn<int>("lossLines");
    // The counter saw the 3 that arrived: 13 on the shelf, no difference.
    QTest::newRow("transfer before counting, all there") << "before" << 13.0 << 13.0 << true << 0;
    // The same book of 13 against a count of 12 makes one loss line of 1.
    QTest::newRow("transfer before counting, one short") << "before" << 12.0 << 12.0 << true << 1;
    // The counter saw the shelf before the 3 arrived: the count's 10 stays right, the 3 come on top.
    QTest::newRow("transfer after counting") << "after" << 10.0 << 13.0 << false << 0;
    // No movement: 9 against 10 is one loss line, and the balance is 9.
    QTest::newRow("no transfer, one short") << "none" << 9.0 << 9.0 << true << 1;
}

void TestStocktake::balanceAfterCompletionEqualsTheCount() {
    QFETCH(QString, when);
    QFETCH(double, counted);
    QFETCH(double, balance);
    QFETCH(bool, countedIn);
    QFETCH(int, lossLines);
    Fixture f;
    Stocktake st(f.db.session());
    const qint64 id = f.startCount();
    // Where the transfer sits relative to this entry decides countedIn. Only a movement saved
    // before the entry adds to the line's moved quantity.
    if (when == QLatin1String("before")) f.transfer("0202", "0201", "0101001", 3);
    QVERIFY(!st.enterCount(id, "0101001", counted));
    if (when == QLatin1String("after")) f.transfer("0202", "0201", "0101001", 3);
    // 信纸 is counted equal to its book of 4, so it never adds a line to the loss or gain voucher.
    QVERIFY(!st.enterCount(id, "0101002", 4));

    const Stocktake::Sheet s = st.load(id);
    QCOMPARE(s.movements.size(), when == QLatin1String("none") ? 0 : 1);
    if (!s.movements.isEmpty()) {
        QCOMPARE(s.movements[0].count, 3.0);
        QCOMPARE(s.movements[0].kindName, QStringLiteral("商品调拨单"));
        QCOMPARE(s.movements[0].countedIn, countedIn);
        QCOMPARE(lineOf(s, "0101001")->moved, countedIn ? 3.0 : 0.0);
    }
    const Stocktake::Completed c = st.complete(id);
    QVERIFY(!c.refusal);
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE bj='6'"), lossLines);
    // Every row counts at or below its book, so no row makes a gain voucher.
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE bj='7'"), 0);
    QCOMPARE(f.balance("0201", "0101001"), balance);
    QCOMPARE(f.balance("0201", "0101002"), 4.0);
    // The count keeps what it took: the movement stays listed as it was counted.
    QCOMPARE(st.load(id).movements.size(), s.movements.size());
}

void TestStocktake::entriesAndTheirRefusals() {
    Fixture f;
    Stocktake st(f.db.session());
    const qint64 id = f.startCount();
    // One count in progress per store; none dated after today; a store must hold stock.
    auto again = st.start("0201", f.db.session().today());
    QVERIFY(again.refusal);
    QCOMPARE(again.refusal->field, int(Stocktake::StoreField));
    // 0202 has no open count, so the refusal here comes from the date being tomorrow.
    QVERIFY(st.start("0202", f.db.session().today().addDays(1)).refusal);
    QCOMPARE(st.start("0101", f.db.session().today()).refusal->text, QStringLiteral("仓库错误，请重新输入！"));
    QCOMPARE(st.openCountOf("0201"), id);

    // Refusals name the field at fault: a negative quantity gives QuantityField, an unknown code
    // gives GoodsField.
    QCOMPARE(st.enterCount(id, "0101001", -1)->field, int(Stocktake::QuantityField));
    QCOMPARE(st.enterCount(id, "9999", 1)->field, int(Stocktake::GoodsField));
    QVERIFY(st.enterCount(id, "0101", 1));  // a category is no goods item
    // Scans add one each; typing replaces; clearing makes the line not counted.
    QVERIFY(!st.enterCount(id, "0101001", 1, true));
    QVERIFY(!st.enterCount(id, "0101001", 1, true));
    QCOMPARE(*lineOf(st.load(id), "0101001")->counted, 2.0);
    QVERIFY(!st.enterCount(id, "0101001", 7));
    QCOMPARE(*lineOf(st.load(id), "0101001")->counted, 7.0);
    QCOMPARE(*lineOf(st.load(id), "0101001")->diff, -3.0);
    QVERIFY(!st.clearCount(id, "0101001"));
    QVERIFY(!lineOf(st.load(id), "0101001")->counted);
    // A line left without a count makes no difference.
    QVERIFY(!st.enterCount(id, "0101002", 3));
    QVERIFY(!st.complete(id).refusal);
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE bj='6'"), 1);
    QCOMPARE(f.balance("0201", "0101001"), 10.0);
}

void TestStocktake::voidLeavesNothingBehind() {
    Fixture f;
    Stocktake st(f.db.session());
    const qint64 id = f.startCount();
    QVERIFY(!st.enterCount(id, "0101001", 1));
    // Voiding deletes the count's lines, but the header stays and can still be loaded with state
    // Voided.
    QVERIFY(!st.voidCount(id));
    QCOMPARE(st.load(id).header.state, Stocktake::State::Voided);
    QCOMPARE(f.count("SELECT count(*) FROM stocktake_line"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM code WHERE bj IN ('6','7')"), 0);
    QVERIFY(st.complete(id).refusal);
    QCOMPARE(f.balance("0201", "0101001"), 10.0);
    // The store may be counted again.
    QVERIFY(f.startCount() > id);
}

void TestStocktake::completionRefusedInAClosedPeriodWritesNothing() {
    Fixture f;
    Stocktake st(f.db.session());
    // The count is dated the last day that the closed periods will cover.
    const Stocktake::Started s = st.start("0201", QDate(2026, 11, 30));
    QVERIFY(!s.refusal);
    QVERIFY(!st.enterCount(s.id, "0101001", 5));
    QVERIFY(!st.enterCount(s.id, "0101002", 9));
    // The periods are closed only after counting, so start and entry succeed, and only completion
    // meets the closed period.
    closePeriodsThrough(f.conn(), QDate(2026, 11, 30));
    const Stocktake::Completed c = st.complete(s.id);
    QVERIFY(c.refusal);
    QVERIFY2(c.refusal->text.contains(QStringLiteral("已结账")), qPrintable(c.refusal->text));
    QCOMPARE(f.count("SELECT count(*) FROM code WHERE bj IN ('6','7')"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM voucher_history WHERE bj IN ('6','7')"), 0);
    // The refusal rolls everything back: no voucher header, no history row, and the count is still
    // open.
    QCOMPARE(st.load(s.id).header.state, Stocktake::State::Counting);
}

void TestStocktake::gainVoucherIsAReceiptInQueryAndBalance() {
    Fixture f;
    Stocktake st(f.db.session());
    const qint64 id = f.startCount();
    // 10 against a book of 4 makes a gain of 6 at 2.5 = 15, so receipts read 4 + 6 = 10 and an
    // amount of 10 + 15 = 25.
    QVERIFY(!st.enterCount(id, "0101002", 10));  // 6 over at 2.5
    QVERIFY(!st.complete(id).refusal);
    // The last flag differs from the Fixture's balance call. These figures hold with it set to
    // false.
    const StockBalance::Result r = StockBalance::compute(f.conn(), "0201", f.db.session().today(), true, false);
    bool found = false;
    for (int i = 0; i < r.rows.rowCount(); ++i)
        if (r.rows.value(i, QStringLiteral("headcode")).toString() == QLatin1String("0101002")) {
            found = true;
            QCOMPARE(r.rows.value(i, QStringLiteral("入库数量")).toDouble(), 10.0);  // 4 stock-in + 6 gain
            QCOMPARE(r.rows.value(i, QStringLiteral("入库金额")).toDouble(), 25.0);
        }
    QVERIFY(found);
    VoucherQuery::Filter q;
    q.kind = VoucherQuery::Kind::StockIn;
    q.goods = QStringLiteral("0101002");
    const ReportTable t = VoucherQuery::table(f.conn(), q);
    // The goods item shows up twice under stock-in: once in the fixture's stock-in and once in the
    // gain voucher.
    QCOMPARE(t.rowCount(), 2);
}

void TestStocktake::ledgerCheckFindsAVoucherThatNoLongerMatches() {
    Fixture f;
    // This is called before anything is written. The empty findings after completion show that a
    // freshly completed count passes the ledger check.
    f.db.expectLedgerFindings();
    Stocktake st(f.db.session());
    const qint64 id = f.startCount();
    // 7 against 10 makes a loss of 3 at 25 = 75, and 5 against 4 makes a gain of 1.
    QVERIFY(!st.enterCount(id, "0101001", 7));
    QVERIFY(!st.enterCount(id, "0101002", 5));
    QVERIFY(!st.complete(id).refusal);
    QCOMPARE(f.db.ledgerFindings(), QString());
    // The loss voucher edited afterwards, the gain voucher gone.
    f.conn().exec("UPDATE ckv SET count=1, amount=25 WHERE bj='6'");
    // Both the gain lines and their voucher header are removed, so the check reports the voucher
    // as no longer there.
    f.conn().exec("DELETE FROM ckv WHERE bj='7'");
    f.conn().exec("DELETE FROM code WHERE bj='7'");
    QStringList found;
    for (const LedgerFinding& x : LedgerCheck::run(f.db.session(), f.db.session().today()))
        if (x.check == QStringLiteral("盘点")) found << x.text;
    QCOMPARE(found.size(), 2);
    QVERIFY2(found.join('\n').contains(QStringLiteral("差异 3，单据 1")), qPrintable(found.join('\n')));
    QVERIFY2(found.join('\n').contains(QStringLiteral("已不存在")), qPrintable(found.join('\n')));
}

// The tests call the core classes directly, so they run without any windows.
QTEST_GUILESS_MAIN(TestStocktake)
#include "test_stocktake.moc"
