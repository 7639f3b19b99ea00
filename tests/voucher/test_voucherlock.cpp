// Posted vouchers locked, the stock check of issuing vouchers, and the voucher history, on the rules
// without a window.
#include "voucherfixture.h"

#include "core/admin/initialisation.h"
#include "core/stock/openingbalances.h"
#include "core/vouchers/postinglock.h"
#include "core/onhand/stockcheck.h"
#include "core/records/usedmarks.h"
#include "core/records/voucherhistory.h"
#include "exchange/importer.h"
#include "exchange/sheetreader.h"
#include "store/databasebuilder.h"
#include "store/dberror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <thread>

using namespace tv;
using namespace tv::test;
using namespace tv::exchange;
using Mode = VoucherStore::SaveMode;

namespace {

// Test fixture built on the voucher database, with helpers for the stock rule, opening stock, the
// history table and a stored stock-in voucher.
struct Fixture : VoucherDb {
    // The rule is kept as the valuenr of the single stcs row whose sm is 负库存. The tests set it to
    // 允许, 提示 or 禁止, or delete the row to leave it unset.
    void setStockRule(const QString& value) {
        conn().exec("UPDATE stcs SET valuenr=? WHERE sm=?", {value, QStringLiteral("负库存")});
    }
    // 5 packs of 复印纸 in 一号仓库 (0201) at the start.
    void openingStock() {
        // The three numbers are count, price and amount (5 × 25 = 125). addLine yields nothing on
        // success, so the QVERIFY fails on any refusal.
        QVERIFY(!OpeningBalances(conn()).addLine("0101001", "0201", {5, 25, 125}));
    }
    // Rows come back in id order, which is the order the changes were written, so index 0 is
    // always the earliest change.
    RecordSet history() {
        return conn().query("SELECT czyname, changed_at, action, bj, year, month, dj_id, rc, before_json, after_json "
                            "FROM voucher_history ORDER BY id");
    }
    // A stock-in voucher of two lines, stored.
    VoucherHeader storedStockIn(VoucherStore& store) {
        // Goods 0101001 go into store 0201 (2 × 25 = 50) and 0101002 into 0202 (4 × 2.5 = 10). The
        // voucher total is 60, which the history summaries later show.
        VoucherHeader h = newHeader(db.session(), "0101", "0101");
        const auto r = store.save(h, {line("0101001", "0201", 2, 25, 50), line("0101002", "0202", 4, 2.5, 10)},
                                  Mode::New);
        // QVERIFY cannot be used in a function that returns a value, because its failure path is a
        // bare return. A failed setup save therefore aborts the run here.
        if (!r.ok()) qFatal("stock-in not saved");
        return h;
    }
};

// Parses a JSON text column. A null value or text that is not a JSON object gives an empty object,
// so later lookups give null values rather than crashing.
QJsonObject json(const QVariant& v) { return QJsonDocument::fromJson(v.toString().toUtf8()).object(); }
// Returns the "lines" array of a history snapshot. It is empty when the value is null, which is
// how the tests read a missing before or after state.
QJsonArray linesOf(const QVariant& v) { return json(v).value("lines").toArray(); }

}  // namespace

// Each test slot builds its own Fixture, so no database state is carried between tests. Each slot
// with a _data partner runs once per row added there.
class TestVoucherLock : public QObject {
    Q_OBJECT
private slots:
    void everyChangeLeavesOneHistoryRow();
    void failedSavesLeaveNoHistory();
    void postedVoucherIsLocked();
    void postingNeedsItsRight();
    void stockRule_data();
    void stockRule();
    void stockChangedSinceTheQuestionRefuses();
    void everyLoweringWriteRunsTheStockRule_data();
    void everyLoweringWriteRunsTheStockRule();
    void transferAndReturnIssueFromTheirStores();
    void editingWithoutIssuingMoreAsksNothing();
    void twoIssuesOfOneStockAtOnce_data();
    void twoIssuesOfOneStockAtOnce();
    void newVoucherHistoryIsTheStoredVoucher_data();
    void newVoucherHistoryIsTheStoredVoucher();
    void initialisationKeepsHistory();
    void olderDatabaseIsBroughtUpToDate();
};

// Walks one voucher through create, edit, post, unpost, line delete and delete. It checks that
// each step adds exactly one history row, with the right before and after snapshots.
void TestVoucherLock::everyChangeLeavesOneHistoryRow() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.storedStockIn(store);
    RecordSet rs = f.history();
    QCOMPARE(rs.rowCount(), 1);
    QCOMPARE(rs.value(0, "action").toString(), QStringLiteral("新增"));
    QCOMPARE(rs.value(0, "czyname").toString(), QStringLiteral("system"));
    QCOMPARE(rs.value(0, "changed_at").toString(), QStringLiteral("2026-12-13 09:00:00"));
    QCOMPARE(rs.value(0, "bj").toString(), QStringLiteral("1"));
    QCOMPARE(rs.value(0, "year").toInt(), 2026);
    QCOMPARE(rs.value(0, "month").toString(), QStringLiteral("12"));
    QCOMPARE(rs.value(0, "dj_id").toInt(), 1);
    QCOMPARE(rs.value(0, "rc").toString(), QStringLiteral("2026-12-13"));
    // A new voucher has no prior state, so before_json is NULL rather than an empty object.
    QVERIFY(rs.value(0, "before_json").isNull());
    QCOMPARE(linesOf(rs.value(0, "after_json")).size(), 2);
    QCOMPARE(json(rs.value(0, "after_json")).value("header").toObject().value("wlcode").toString(), QStringLiteral("0101"));

    // An edit of a count: one row, the count before and after.
    QList<VoucherLine> lines = store.loadLines(h).lines;
    // The first line goes from 2 to 3 at 25 each, so its amount becomes 75. The voucher total
    // rises from 60 to 75 + 10 = 85.
    lines[0].count = 3;
    lines[0].amount = 75;
    QVERIFY(store.save(h, lines, Mode::Edit).ok());
    rs = f.history();
    QCOMPARE(rs.rowCount(), 2);
    QCOMPARE(rs.value(1, "action").toString(), QStringLiteral("修改"));
    QCOMPARE(linesOf(rs.value(1, "before_json")).at(0).toObject().value("count").toDouble(), 2.0);
    QCOMPARE(linesOf(rs.value(1, "after_json")).at(0).toObject().value("count").toDouble(), 3.0);
    QCOMPARE(linesOf(rs.value(1, "after_json")).at(0).toObject().value("amount").toDouble(), 75.0);

    // Posting and unposting: keep_acc before and after.
    QVERIFY(!PostingLock::post(f.db.session(), VoucherKind::stockIn(), h.codeId));
    QVERIFY(!PostingLock::unpost(f.db.session(), VoucherKind::stockIn(), h.codeId));
    rs = f.history();
    QCOMPARE(rs.rowCount(), 4);
    QCOMPARE(rs.value(2, "action").toString(), QStringLiteral("记账"));
    QVERIFY(json(rs.value(2, "before_json")).value("header").toObject().value("keep_acc").isNull());
    QCOMPARE(json(rs.value(2, "after_json")).value("header").toObject().value("keep_acc").toString(), QStringLiteral("system"));
    QCOMPARE(rs.value(3, "action").toString(), QStringLiteral("取消记账"));
    QVERIFY(json(rs.value(3, "after_json")).value("header").toObject().value("keep_acc").isNull());

    // A line delete, then the voucher's delete.
    const auto second = store.loadLines(h).lines.at(1).id;
    QCOMPARE(store.deleteLine(h, second).outcome, VoucherStore::DeleteOutcome::LineDeleted);
    QVERIFY(!store.deleteVoucher(h));
    rs = f.history();
    QCOMPARE(rs.rowCount(), 6);
    QCOMPARE(rs.value(4, "action").toString(), QStringLiteral("删除行"));
    QCOMPARE(linesOf(rs.value(4, "before_json")).size(), 2);
    QCOMPARE(linesOf(rs.value(4, "after_json")).size(), 1);
    QCOMPARE(linesOf(rs.value(4, "after_json")).at(0).toObject().value("headcode").toString(), QStringLiteral("0101001"));
    QCOMPARE(rs.value(5, "action").toString(), QStringLiteral("删除"));
    QCOMPARE(linesOf(rs.value(5, "before_json")).size(), 1);
    QVERIFY(rs.value(5, "after_json").isNull());
    // The delete row keeps the voucher's number after the voucher is gone, so the filter on dj_id
    // = 1 below still finds all six rows.
    QCOMPARE(rs.value(5, "dj_id").toInt(), 1);

    // The list's filters.
    VoucherHistory::Filter filter;
    // The filter covers kind 1, voucher 1 and a single day, the day on which every change above
    // was written.
    filter.bj = "1";
    filter.dj_id = 1;
    filter.from = filter.to = QDate(2026, 12, 13);
    // list is called again, rather than reusing this result, so that its row values can be read.
    QCOMPARE(VoucherHistory::list(f.conn(), filter).rowCount(), 6);
    const RecordSet listed = VoucherHistory::list(f.conn(), filter);
    QCOMPARE(listed.value(0, "kind_name").toString(), QStringLiteral("入库单"));
    // The change in words, newest first.
    QStringList summaries;
    // The summaries come newest first. Delete: 1 line, 75. Line delete: 2→1 lines, 85→75. Unpost,
    // then post. Edit: 60→85. New: 2 lines, 60.
    for (int r = 0; r < listed.rowCount(); ++r) summaries << listed.value(r, "summary").toString();
    QCOMPARE(summaries, QStringList({"行数 1；金额 75.00", "行数 2→1；金额 85.00→75.00", "记账 system→",
                                     "记账 →system", "金额 60.00→85.00", "行数 2；金额 60.00"}));
    // Moving the end of the range one day before the changes leaves no rows, which shows the to
    // date bounds the list.
    filter.to = QDate(2026, 12, 12);
    QCOMPARE(VoucherHistory::list(f.conn(), filter).rowCount(), 0);
    filter = {};
    // Every change was made by the operator "system", so filtering by another operator name finds
    // nothing.
    filter.operatorName = "张三";
    QCOMPARE(VoucherHistory::list(f.conn(), filter).rowCount(), 0);
}

// Neither a database error partway through the lines nor a refusal by the checks may leave a
// history row or a voucher header behind.
void TestVoucherLock::failedSavesLeaveNoHistory() {
    Fixture f;
    // An engine failure on the second line, and a refusal of the checks.
    refuseRows(f.conn(), "INSERT", "ckv", "NEW.headcode='0101002'", "boom");
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.header({}, "0101");
    QVERIFY_THROWS_EXCEPTION(DbError, store.save(h, {line("0101001", "0201", 1, 25, 25),
                                                     line("0101002", "0201", 1, 2.5, 2.5)},
                                                 Mode::New));
    // A line without a count is refused by the checks before anything is written. The save returns
    // a refusal instead of throwing.
    QVERIFY(!store.save(h, {line("0101001", "0201", std::nullopt, 25, 25)}, Mode::New).ok());
    // Zero rows in both tables shows that the header written before the failing second line was
    // rolled back as well.
    QCOMPARE(f.count("SELECT count(*) FROM voucher_history"), 0);
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
}

// Once posted, a voucher refuses every kind of change with the same text, whatever path the change
// takes, until it is unposted.
void TestVoucherLock::postedVoucherIsLocked() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.storedStockIn(store);
    QVERIFY(!PostingLock::post(f.db.session(), VoucherKind::stockIn(), h.codeId));
    QCOMPARE(f.conn().scalar("SELECT keep_acc FROM code").toString(), QStringLiteral("system"));
    const QString locked = QStringLiteral("本单据已记账，不能修改！");

    // Edit (also a save of the lines only), line delete and voucher delete: refused, nothing changes.
    const QString stored = VoucherHistory::snapshot(f.conn(), {"1", 2026, "12", 1});
    QList<VoucherLine> lines = store.loadLines(h).lines;
    lines[0].count = 9;
    // Browse mode, a save of the lines alone, is refused like Edit.
    for (Mode m : {Mode::Edit, Mode::Browse}) {
        const auto r = store.save(h, lines, m);
        QVERIFY(!r.ok());
        QCOMPARE(r.refusal->refusal.text, locked);
    }
    // The refused line delete reports Refused as its outcome and carries the refusal text.
    const auto del = store.deleteLine(h, lines.at(0).id);
    QCOMPARE(del.outcome, VoucherStore::DeleteOutcome::Refused);
    QCOMPARE(del.refusal->text, locked);
    QCOMPARE(store.deleteVoucher(h)->text, locked);
    // Found by number and period too (a header without its row id).
    VoucherHeader byNumber = h;
    byNumber.codeId = 0;
    QCOMPARE(store.deleteVoucher(byNumber)->text, locked);
    // Refused changes write no history rows, so only the create and post rows exist.
    QCOMPARE(VoucherHistory::snapshot(f.conn(), {"1", 2026, "12", 1}), stored);
    QCOMPARE(f.count("SELECT count(*) FROM voucher_history"), 2);  // 新增, 记账

    // Posting twice is refused; the operator log has the posting.
    QCOMPARE(PostingLock::post(f.db.session(), VoucherKind::stockIn(), h.codeId)->text, QStringLiteral("本单据已记账！"));
    // The operator log records the posting under the kind, period and number, with a time set.
    QCOMPARE(f.count("SELECT count(*) FROM czyrz WHERE czyname='system' AND czyxm=? AND last_time IS NOT NULL",
                     {QStringLiteral("记账 入库单 2026年12期 1号")}),
             1);

    // Taken off, the voucher can be edited again; a save never writes the poster box.
    QVERIFY(!PostingLock::unpost(f.db.session(), VoucherKind::stockIn(), h.codeId));
    QCOMPARE(f.count("SELECT count(*) FROM czyrz WHERE czyxm=?", {QStringLiteral("取消记账 入库单 2026年12期 1号")}), 1);
    // Unposting a voucher that is not posted is refused, just as a second post is.
    QCOMPARE(PostingLock::unpost(f.db.session(), VoucherKind::stockIn(), h.codeId)->text, QStringLiteral("本单据未记账！"));
    // The poster name on the header is ignored by save. keep_acc stays NULL while the edited count
    // of 9 is stored.
    h.poster = "李四";
    QVERIFY(store.save(h, lines, Mode::Edit).ok());
    QCOMPARE(f.conn().scalar("SELECT count FROM ckv WHERE id=?", {*lines.at(0).id}).toDouble(), 9.0);
    QVERIFY(f.conn().scalar("SELECT keep_acc FROM code").isNull());
}

// Posting and unposting each need their own right in czy for the operator, and a closed period
// refuses unposting as well.
void TestVoucherLock::postingNeedsItsRight() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    VoucherHeader h = f.storedStockIn(store);
    // Both rights are taken from system, so each call below is refused on the right alone.
    f.conn().exec("DELETE FROM czy WHERE name='system' AND nr IN (?, ?)", {QStringLiteral("记账"), QStringLiteral("取消记账")});
    QCOMPARE(PostingLock::post(f.db.session(), VoucherKind::stockIn(), h.codeId)->text,
             QStringLiteral("操作员 system 没有“记账”的权限！"));
    // keep_acc is set directly so the voucher counts as posted and unpost gets as far as the
    // rights check.
    f.conn().exec("UPDATE code SET keep_acc='王敏'");
    QCOMPARE(PostingLock::unpost(f.db.session(), VoucherKind::stockIn(), h.codeId)->text,
             QStringLiteral("操作员 system 没有“取消记账”的权限！"));
    QCOMPARE(f.conn().scalar("SELECT keep_acc FROM code").toString(), QStringLiteral("王敏"));
    // Refused posts and unposts write no history, so only the create row exists.
    QCOMPARE(f.count("SELECT count(*) FROM voucher_history"), 1);
    // A closed period refuses posting like any change.
    f.conn().exec("INSERT INTO czy(name, nr) VALUES ('system', ?)", {QStringLiteral("取消记账")});
    closePeriodsThrough(f.conn(), QDate(2026, 12, 31));
    QCOMPARE(PostingLock::unpost(f.db.session(), VoucherKind::stockIn(), h.codeId)->text, QStringLiteral("2026-12-13已结账！"));
}

// One row per setting of the negative-stock rule: whether the store asks a question first, and
// what a save without an answer returns.
void TestVoucherLock::stockRule_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("refusal");  // of a save without the operator's answer
    QTest::newRow("允许") << "允许" << false << "";
    QTest::newRow("提示") << "提示" << true << "复印纸 在 一号仓库 的结存将为 -3，库存已被其他单据改变，请重新保存！";
    QTest::newRow("禁止") << "禁止" << false << "复印纸 在 一号仓库 的结存将为 -3，不能保存！";
    // With the rule row deleted, the store behaves exactly as under 提示.
    QTest::newRow("未设") << "" << true << "复印纸 在 一号仓库 的结存将为 -3，库存已被其他单据改变，请重新保存！";
}

// A loss of 8 against an opening 5 would leave 5 − 8 = −3. Under 提示 or no rule, a save without an
// accepted answer is refused; 允许 saves; 禁止 refuses outright.
void TestVoucherLock::stockRule() {
    QFETCH(QString, rule);
    QFETCH(bool, asks);
    QFETCH(QString, refusal);
    Fixture f;
    f.openingStock();
    // The empty rule column stands for the rule row being removed, not for an empty value.
    if (rule.isEmpty()) f.conn().exec("DELETE FROM stcs WHERE sm=?", {QStringLiteral("负库存")});
    else f.setStockRule(rule);
    VoucherStore store(f.db.session(), VoucherKind::loss());
    VoucherHeader h = f.header({}, "0201");
    // The line gives no store, so the loss takes its store from the header's 0201, the store the
    // question names.
    const QList<VoucherLine> grid{line("0101001", "", 8, 25, 200)};
    // stockShortfalls only reports. It writes nothing, so the save below still sees the opening
    // stock alone.
    const auto shortfalls = store.stockShortfalls(h, grid, Mode::New);
    QCOMPARE(shortfalls.size(), asks ? 1 : 0);
    if (asks) QCOMPARE(shortfalls.at(0).question(), QStringLiteral("复印纸 在 一号仓库 的结存将为 -3，是否继续保存？"));
    // save takes the header by reference. The refused attempt therefore uses a copy, and h stays
    // as it was for the save after the answer.
    VoucherHeader tried = h;
    const auto r = store.save(tried, grid, Mode::New);
    QCOMPARE(r.ok(), refusal.isEmpty());
    if (!refusal.isEmpty()) {
        QCOMPARE(r.refusal->refusal.text, refusal);
        // A refused save leaves no voucher lines and no history row.
        QCOMPARE(f.count("SELECT count(*) FROM ckv"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM voucher_history"), 0);
    }
    if (asks) {
        // The operator said yes: saved.
        store.acceptShortfalls(shortfalls);
        QVERIFY(store.save(h, grid, Mode::New).ok());
        QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE bj='6'"), 1);
    }
}

// An accepted answer covers only the shortfall that was asked about. If stock drops further before
// the save, the save is refused.
void TestVoucherLock::stockChangedSinceTheQuestionRefuses() {
    Fixture f;
    f.openingStock();
    f.setStockRule("提示");
    VoucherStore store(f.db.session(), VoucherKind::loss());
    VoucherHeader h = f.header({}, "0201");
    const QList<VoucherLine> grid{line("0101001", "", 8, 25, 200)};
    // The operator accepts a balance of −3.
    store.acceptShortfalls(store.stockShortfalls(h, grid, Mode::New));
    // Another operator issues one more pack meanwhile: the store would now hold -4.
    auto other = f.db.connect();
    other->exec("INSERT INTO code(dj_id, year, month, rc, bmcode, bj, mark_c) VALUES (90, 2026, '12', '2026-12-13', '0301', '6', 'x')");
    other->exec("INSERT INTO ckv(dj_id, year, month, rc, headcode, ckcode, count, price, amount, bj, vals) "
                "VALUES (90, 2026, '12', '2026-12-13', '0101001', '0201', 1, 25, 25, '6', -1)");
    // The other connection also records voucher 90 through UsedMarks.
    UsedMarks::markVoucher(*other, {"6", 2026, "12", 90});
    const auto r = store.save(h, grid, Mode::New);
    QVERIFY(!r.ok());
    // 5 − 1 − 8 = −4 differs from the −3 that was accepted, so the save is refused with the text
    // asking to save again.
    QCOMPARE(r.refusal->refusal.text, QStringLiteral("复印纸 在 一号仓库 的结存将为 -4，库存已被其他单据改变，请重新保存！"));
    // The refused save wrote no header; only the other operator's voucher 90 exists.
    QCOMPARE(f.count("SELECT count(*) FROM code WHERE dj_id<>90"), 0);
}

// Shows which store each kind draws from: a transfer from its from-store, a return from each
// line's store, and a stock-in only when its quantity is negative.
void TestVoucherLock::transferAndReturnIssueFromTheirStores() {
    Fixture f;
    f.openingStock();
    f.setStockRule("禁止");
    // A transfer out of 0201 into 0202: 0201 is the store that runs short, not 0202.
    VoucherStore transfer(f.db.session(), VoucherKind::transfer());
    VoucherHeader t = f.header("0201", "0202");
    // Moving all 5 packs out of 0201 leaves 0, which 禁止 allows. The next transfer of 1 then takes
    // 0201 to −1.
    QVERIFY(transfer.save(t, {line("0101001", "", 5, 25, 125)}, Mode::New).ok());
    VoucherHeader t2 = f.header("0201", "0202");
    QCOMPARE(transfer.save(t2, {line("0101001", "", 1, 25, 25)}, Mode::New).refusal->refusal.text,
             QStringLiteral("复印纸 在 一号仓库 的结存将为 -1，不能保存！"));
    // A return from 0202 (which now holds 5) of 6 packs, from 0201 of one: the lines' own stores.
    VoucherStore returns(f.db.session(), VoucherKind::returns());
    VoucherHeader r = f.header("0101", "0101");
    // 0202 now holds the 5 moved in, so returning 6 from it would leave −1.
    QCOMPARE(returns.save(r, {line("0101001", "0202", 6, 25, 150)}, Mode::New).refusal->refusal.text,
             QStringLiteral("复印纸 在 二号仓库 的结存将为 -1，不能保存！"));
    // Returning exactly the 5 held leaves 0 and is saved.
    QVERIFY(returns.save(r, {line("0101001", "0202", 5, 25, 125)}, Mode::New).ok());
    // A stock-in that takes goods out (a negative quantity) is asked about like an issue; one that brings
    // goods in asks nothing.
    f.setStockRule("提示");
    VoucherStore stockIn(f.db.session(), VoucherKind::stockIn());
    VoucherHeader s = f.header({}, "0101");
    // A stock-in line of −50 against 0201, which is now empty, would leave −50, so it is asked
    // about like an issue.
    const auto asked = stockIn.stockShortfalls(s, {line("0101001", "0201", -50, 25, -1250)}, Mode::New);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).question(), QStringLiteral("复印纸 在 一号仓库 的结存将为 -50，是否继续保存？"));
    // A positive stock-in only adds stock, so no question is raised.
    QVERIFY(stockIn.stockShortfalls(s, {line("0101001", "0201", 50, 25, 1250)}, Mode::New).isEmpty());
}

// Under 禁止 every write that lowers a store's quantity is refused when the store would go below zero, at
// the write's date or at any later date: not only issues.
void TestVoucherLock::everyLoweringWriteRunsTheStockRule_data() {
    // One row per kind of write, each with the refusal text and the worked balance it must report.
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("stock-in edited down") << "edit-in" << "复印纸 在 一号仓库 的结存将为 -3，不能保存！";
    QTest::newRow("stock-in line deleted") << "delete-line" << "复印纸 在 一号仓库 的结存将为 -4，不能保存！";
    QTest::newRow("stock-in deleted") << "delete-voucher" << "复印纸 在 一号仓库 的结存将为 -4，不能保存！";
    QTest::newRow("transfer's store changed") << "transfer-store" << "复印纸 在 二号仓库 的结存将为 -3，不能保存！";
    QTest::newRow("transfer's goods changed") << "transfer-goods" << "信纸 在 一号仓库 的结存将为 -2，不能保存！";
    QTest::newRow("tiny loss from a short store") << "tiny" << "复印纸 在 一号仓库 的结存将为 -1，不能保存！";
    QTest::newRow("back-dated issue") << "back-dated" << "复印纸 在 一号仓库 的结存将为 -3，不能保存！";
    QTest::newRow("opening lowered by an import") << "import-opening" << "复印纸 在 一号仓库 的结存将为 -3，不能保存！";
}

// Starts from 5 packs in on the 11th and 4 written off on the 12th, leaving 1 in 0201. Each case
// then tries a write that takes some store below zero at some date.
void TestVoucherLock::everyLoweringWriteRunsTheStockRule() {
    QFETCH(QString, write);
    QFETCH(QString, refusal);
    Fixture f;
    f.setStockRule("禁止");
    Session& s = f.db.session();
    // All three stores share one session.
    VoucherStore in(s, VoucherKind::stockIn()), loss(s, VoucherKind::loss()), transfer(s, VoucherKind::transfer());
    // 5 packs into 一号仓库 on the 11th, 4 written off there on the 12th.
    VoucherHeader h = f.header("0101", "0101");
    h.date = QDate(2026, 12, 11);
    QVERIFY(in.save(h, {line("0101001", "0201", 5, 25, 125), line("0101002", "0201", 1, 2.5, 2.5)}, Mode::New).ok());
    VoucherHeader l = f.header({}, "0201");
    l.date = QDate(2026, 12, 12);
    const auto issue = [&](VoucherStore& store, VoucherHeader& header, const QList<VoucherLine>& lines) {
        const auto r = store.save(header, lines, Mode::New);
        if (!r.ok()) qFatal("not saved");
    };
    // Voucher line rows present before the case runs. Setup saves inside the case may add more, so
    // the final check uses >=.
    const int before = f.count("SELECT count(*) FROM ckv");
    std::optional<Refusal> refused;
    // With the loss of 4 saved: editing the 5 down to 1 gives 1 − 4 = −3, and removing the 5 by a
    // line or voucher delete gives 0 − 4 = −4.
    if (write == "edit-in" || write == "delete-line" || write == "delete-voucher") {
        issue(loss, l, {line("0101001", "", 4, 25, 100)});
        QList<VoucherLine> lines = in.loadLines(h).lines;
        if (write == "edit-in") {
            lines[0].count = 1;
            lines[0].amount = 25;
            const auto r = in.save(h, lines, Mode::Edit);
            if (r.refusal) refused = r.refusal->refusal;
        } else if (write == "delete-line") {
            refused = in.deleteLine(h, lines[0].id).refusal;
        } else {
            refused = in.deleteVoucher(h);
        }
    } else if (write.startsWith("transfer")) {
        // 3 moved on to 二号仓库 on the 12th and written off there on the 13th.
        VoucherHeader t = f.header("0201", "0202");
        t.date = QDate(2026, 12, 12);
        issue(transfer, t, {line("0101001", "", 3, 25, 75)});
        VoucherHeader l2 = f.header({}, "0202");
        issue(loss, l2, {line("0101001", "", 3, 25, 75)});
        QList<VoucherLine> lines = transfer.loadLines(t).lines;
        // A transfer's header holds from-store then to-store. Changing the to-store to 0201 takes
        // the 3 away from 0202, whose loss of 3 then leaves −3.
        if (write == "transfer-store") t.dept = "0201";
        else lines[0].headcode = "0101002";
        const auto r = transfer.save(t, lines, Mode::Edit);
        if (r.refusal) refused = r.refusal->refusal;
    } else if (write == "tiny") {
        // The store is short already: written off under 允许, which the ledger check then reports.
        f.db.expectLedgerFindings();
        f.setStockRule("允许");
        // 5 in minus 6 out leaves −1 under 允许. expectLedgerFindings tells the fixture that this
        // short store is expected.
        issue(loss, l, {line("0101001", "", 6, 25, 150)});
        f.setStockRule("禁止");
        VoucherHeader l2 = f.header({}, "0201");
        // Even a loss of 0.00004 is refused once the store is already below zero. The reported
        // balance rounds to −1.
        const auto r = loss.save(l2, {line("0101001", "", 0.00004, 25, 0.001)}, Mode::New);
        if (r.refusal) refused = r.refusal->refusal;
    } else if (write == "import-opening") {
        // 5 at the start and 5 in leave 1 after 9 are written off; the import lowers the 5 to 1.
        f.openingStock();
        // With the opening 5, the stock-in 5 and this loss of 9, the store holds 1. The import
        // would set the opening to 1, giving 1 + 5 − 9 = −3.
        issue(loss, l, {line("0101001", "", 9, 25, 225)});
        SheetRows sheet;
        sheet.rows = {{"仓库编码", "商品编码", "数量", "单价"}, {"0201", "0101001", "1", "25"}};
        ImportOptions update;
        update.update = true;
        Importer importer(s, importKind("opening"), update);
        const ImportPlan plan = importer.check(sheet, mapHeadings(importKind("opening"), sheet));
        QCOMPARE(plan.count(Fate::Change), 1);
        refused = importer.write(plan, false);
        // The refused import leaves the opening row at 5 in spye.
        QCOMPARE(f.count("SELECT count(*) FROM spye WHERE ckcode='0201' AND headcode='0101001' AND count=5"), 1);
    } else {
        // 5 out on the 13th leaves 0 at the end; 3 more dated the 10th would be -3 from the 10th to the 11th.
        VoucherHeader l2 = f.header({}, "0201");
        issue(loss, l2, {line("0101001", "", 5, 25, 125)});
        VoucherHeader in2 = f.header("0101", "0101");
        issue(in, in2, {line("0101001", "0201", 3, 25, 75)});
        VoucherHeader back = f.header({}, "0201");
        back.date = QDate(2026, 12, 10);
        // The end balance would be 0, so only a check at every date from the 10th on can find the
        // −3.
        const auto r = loss.save(back, {line("0101001", "", 3, 25, 75)}, Mode::New);
        if (r.refusal) refused = r.refusal->refusal;
    }
    QVERIFY2(refused, qPrintable(write));
    QCOMPARE(refused->text, refusal);
    // Nothing changed by the refused write.
    QVERIFY(f.count("SELECT count(*) FROM ckv") >= before);
    // The original stock-in line of 5 in 0201 is still stored unchanged.
    QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE headcode='0101001' AND ckcode='0201' AND count=5 AND bj='1'"), 1);
    const QString check = "SELECT count(*) FROM voucher_history WHERE action IN ('修改', '删除', '删除行')";
    // No edit or delete history row exists, which shows each refused write left no trace.
    QCOMPARE(f.count(check), 0);
}

// Under 禁止, an edit that issues no more than the voucher already did is allowed, even though the
// store is already below zero.
void TestVoucherLock::editingWithoutIssuingMoreAsksNothing() {
    Fixture f;
    f.db.expectLedgerFindings();  // the store goes below zero under 允许, then 禁止 is set
    f.setStockRule("允许");
    VoucherStore store(f.db.session(), VoucherKind::loss());
    VoucherHeader h = f.header({}, "0201");
    QVERIFY(store.save(h, {line("0101001", "", 2, 25, 50)}, Mode::New).ok());  // the store is at -2 now
    f.setStockRule("禁止");
    QList<VoucherLine> lines = store.loadLines(h).lines;
    // Only the line's text changes. The quantity stays 2 and the balance stays −2.
    lines[0].abs = "破损";
    QVERIFY(store.save(h, lines, Mode::Edit).ok());  // the same quantity: allowed
    lines[0].count = 1;
    lines[0].amount = 25;
    // Issuing 1 instead of 2 raises the balance to −1, so it is allowed.
    QVERIFY(store.save(h, lines, Mode::Edit).ok());  // less: allowed
    lines[0].count = 3;
    lines[0].amount = 75;
    // Issuing 3 would lower the store to −3, below the −2 it already had, so it is refused.
    QCOMPARE(store.save(h, lines, Mode::Edit).refusal->refusal.text, QStringLiteral("复印纸 在 一号仓库 的结存将为 -3，不能保存！"));
}

// Each row runs the concurrency test once with the first operator saving a new loss and once with
// it editing a stored loss.
void TestVoucherLock::twoIssuesOfOneStockAtOnce_data() {
    QTest::addColumn<bool>("edit");  // the first operator edits a stored loss instead of saving a new one
    QTest::addColumn<QString>("refusal");
    QTest::newRow("new voucher") << false << "复印纸 在 一号仓库 的结存将为 -1，不能保存！";
    QTest::newRow("edit") << true << "复印纸 在 一号仓库 的结存将为 -2，不能保存！";
}

// Two operators issue 复印纸 from 一号仓库 (5 packs) at once, 3 packs each, in vouchers of two periods
// (so that the periods' calendar rows do not make them wait for each other). The first one's save is slow
// after its check; the second's check waits for it and sees its lines: refused, the stock stays >= 0.
void TestVoucherLock::twoIssuesOfOneStockAtOnce() {
    // This needs a database server that allows concurrent writers. Otherwise the test is skipped.
    if (!onServer()) QSKIP("the file lets one save write at a time");
    QFETCH(bool, edit);
    QFETCH(QString, refusal);
    Fixture f;
    f.openingStock();
    f.setStockRule("禁止");
    // A second session, so the two saves run on separate connections.
    auto other = f.db.otherSession();
    VoucherStore first(*other, VoucherKind::loss());
    VoucherHeader a = newHeader(*other);
    // The first voucher is put in period 11 and the second uses the default period, so the two
    // saves share no period rows.
    a.date = QDate(2026, 11, 20);
    a.year = 2026;
    a.period = 11;
    a.number = 1;
    a.dept = "0201";
    // The abs of "slow" makes the trigger created below sleep for 1 s on this line's write,
    // holding the first save open after its check.
    QList<VoucherLine> aLines{line("0101001", "", 3, 25, 75, "slow")};
    if (edit) {
        // In the edit case a loss of 1 is stored first (5 − 1 = 4). The edit then raises it to 4,
        // leaving 1.
        QVERIFY(first.save(a, {line("0101001", "", 1, 25, 25)}, Mode::New).ok());
        aLines = first.loadLines(a).lines;
        aLines[0].count = 4;
        aLines[0].amount = 100;
        aLines[0].abs = "slow";
    }
    // The trigger delays only rows whose abs is "slow", so the second operator's line is written
    // at normal speed.
    f.conn().execScript(QStringLiteral(
        "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.abs = 'slow' THEN PERFORM pg_sleep(1); END IF; RETURN NEW; END $$; "
        "CREATE TRIGGER slow BEFORE INSERT OR UPDATE ON ckv FOR EACH ROW EXECUTE FUNCTION slow()"));
    VoucherStore::SaveResult firstResult;
    // An exception escaping a std::thread would call std::terminate. It is captured here and
    // rethrown on the test thread after join.
    std::exception_ptr failed;
    std::thread theirs([&] {
        try {
            firstResult = first.save(a, aLines, edit ? Mode::Edit : Mode::New);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    // The 300 ms wait lets the first save get past its check and into the delayed write before the
    // second save starts.
    QTest::qWait(300);
    VoucherStore second(f.db.session(), VoucherKind::loss());
    VoucherHeader b = newHeader(f.db.session());
    b.dept = "0201";
    // The second save's check must wait for the first and see its lines: 5 − 3 − 3 = −1 for a new
    // voucher, or 5 − 4 − 3 = −2 when editing.
    const auto r = second.save(b, {line("0101001", "", 3, 25, 75)}, Mode::New);
    theirs.join();
    // Rethrown only after join, so the thread has always finished before the test ends.
    if (failed) std::rethrow_exception(failed);
    QVERIFY(firstResult.ok());
    QVERIFY(!r.ok());
    QCOMPARE(r.refusal->refusal.text, refusal);
    // The sum covers voucher lines only; the opening 5 is held in spye. So −3 or −4 is the first
    // operator's issue alone, and the second wrote nothing.
    QCOMPARE(f.conn().scalar("SELECT sum(count * vals) FROM ckv WHERE ckcode='0201' AND headcode='0101001'").toDouble(),
             edit ? -4.0 : -3.0);
}

// Runs the check for a stock-in and for a transfer.
void TestVoucherLock::newVoucherHistoryIsTheStoredVoucher_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("stock-in") << int(VoucherKind::Id::StockIn);
    QTest::newRow("transfer") << int(VoucherKind::Id::Transfer);
}

// The history row of a new voucher holds the voucher as stored, to the text (the server writes it in the
// save's own statement).
void TestVoucherLock::newVoucherHistoryIsTheStoredVoucher() {
    QFETCH(int, kind);
    Fixture f;
    f.setStockRule("允许");
    // Under 允许 neither voucher can be refused for stock, so only the history text is under test.
    const bool transfer = kind == int(VoucherKind::Id::Transfer);
    VoucherStore store(f.db.session(), transfer ? VoucherKind::transfer() : VoucherKind::stockIn());
    VoucherHeader h = newHeader(f.db.session());
    h.handNumber = 77;
    h.checker = "李四";
    h.party = transfer ? "0201" : "0101";
    h.dept = transfer ? "0202" : "0101";
    // The quotes and backslash in the note check that the history JSON escapes text exactly as the
    // snapshot does.
    QList<VoucherLine> lines{line("0101001", "0201", 2, 25.5, 51, "备注 \"引号\" \\ 斜杠"),
                             line("0101002", "0202", 0.125, 3, 0.38)};
    // The unit is cleared on the second line, so an empty field must also come out the same in
    // both texts.
    lines[1].spdw.clear();
    const auto r = store.save(h, lines, Mode::New);
    QVERIFY(r.ok());
    const RecordSet rs = f.history();
    QCOMPARE(rs.rowCount(), 1);
    const QString stored = VoucherHistory::snapshot(f.conn(), {store.kind().bj, 2026, "12", r.dj_id});
    // The comparison is of text, not parsed JSON, so key order, number formatting and escaping
    // must all match.
    QCOMPARE(rs.value(0, "after_json").toString(), stored);
    // The transfer's two entered lines are stored as four line rows, and the history snapshot
    // holds all four.
    QCOMPARE(linesOf(rs.value(0, "after_json")).size(), transfer ? 4 : 2);
    QCOMPARE(rs.value(0, "rc").toString(), QStringLiteral("2026-12-13"));
}

// Initialisation removes the vouchers but keeps the history, adding one row that counts what was
// cleared.
void TestVoucherLock::initialisationKeepsHistory() {
    Fixture f;
    VoucherStore store(f.db.session(), VoucherKind::stockIn());
    f.storedStockIn(store);
    // Removes the voucher stored above (1 voucher, 2 lines).
    Initialisation::run(f.db.session());
    QCOMPARE(f.count("SELECT count(*) FROM code"), 0);
    const RecordSet rs = f.history();
    QCOMPARE(rs.rowCount(), 2);
    QCOMPARE(rs.value(1, "action").toString(), QStringLiteral("初始化"));
    // The 初始化 row's before_json holds counts, not line arrays: 2 lines and 1 voucher.
    QCOMPARE(json(rs.value(1, "before_json")).value("lines").toInt(), 2);
    QCOMPARE(json(rs.value(1, "before_json")).value("vouchers").toInt(), 1);
}

// Removes the history table, the three rights and the stock rule, then checks that bringUpToDate
// restores all of them.
void TestVoucherLock::olderDatabaseIsBroughtUpToDate() {
    Fixture f;
    Connection& c = f.conn();
    // Dropping the table stands in for a database made before the history table existed.
    c.execScript("DROP TABLE voucher_history");
    c.exec("DELETE FROM czy WHERE nr IN (?, ?, ?)", {QStringLiteral("记账"), QStringLiteral("取消记账"), QStringLiteral("单据修改记录")});
    c.exec("DELETE FROM stcs WHERE sm=?", {QStringLiteral("负库存")});
    DatabaseBuilder::bringUpToDate(c);
    // A second run must add no duplicate rights or rule rows; the counts below check this.
    DatabaseBuilder::bringUpToDate(c);  // twice changes nothing more
    QVERIFY(c.tableExists("voucher_history"));
    QCOMPARE(f.count("SELECT count(*) FROM czy WHERE name='system' AND nr IN (?, ?, ?)",
                     {QStringLiteral("记账"), QStringLiteral("取消记账"), QStringLiteral("单据修改记录")}),
             3);
    // A restored rule defaults to 提示, and exactly one rule row exists after both runs.
    QCOMPARE(c.scalar("SELECT valuenr FROM stcs WHERE sm=?", {QStringLiteral("负库存")}).toString(), QStringLiteral("提示"));
    QCOMPARE(f.count("SELECT count(*) FROM stcs WHERE sm=?", {QStringLiteral("负库存")}), 1);
}

QTEST_GUILESS_MAIN(TestVoucherLock)
#include "test_voucherlock.moc"
