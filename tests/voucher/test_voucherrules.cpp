// The voucher rules without any widget: save, numbering and look-ups run under a plain core application and
// hand their refusals back instead of showing them.
#include "core/voucherlookup.h"
#include "voucherfixture.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

class TestVoucherRules : public QObject {
    Q_OBJECT
private slots:
    void runsWithoutGui();
    void partialRowIsRefusedWithItsLine();
    void closedPeriodAndFutureDatesAreRefusedAtSave();
    void newVoucherTakesItsDatesPeriod();
    void lookUps();
};

void TestVoucherRules::runsWithoutGui() {
    QVERIFY(QCoreApplication::instance());
    QVERIFY(!QCoreApplication::instance()->inherits("QGuiApplication"));
}

void TestVoucherRules::partialRowIsRefusedWithItsLine() {
    TestDb db;
    addVoucherMasterData(db.session());
    VoucherStore store(db.session(), VoucherKind::stockIn());
    VoucherHeader h = newHeader(db.session());
    h.pos[3] = "0101";
    const auto res = store.save(
        h, {line("0101001", "0201", "1", "25", "25"), line("0101002", "", "2", "2.5", "5")}, Mode::New);
    QVERIFY(!res.ok);
    QVERIFY(res.refusal);
    QCOMPARE(res.refusal->refusal.text, QStringLiteral("第 2 行数据不完整，请补全或清空该行后再保存！"));
    QCOMPARE(res.refusal->refusal.field, QStringLiteral("flRunWay"));
    QCOMPARE(res.refusal->line, 1);
    QCOMPARE(res.refusal->column, 3);  // the missing department code
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM code").toInt(), 0);
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv").toInt(), 0);
}

void TestVoucherRules::closedPeriodAndFutureDatesAreRefusedAtSave() {
    TestDb db;  // today 2026-12-13
    addVoucherMasterData(db.session());
    db.conn().exec("UPDATE kjrl SET bj=1 WHERE jsrc<=?", {QStringLiteral("2026-10-31")});
    VoucherStore store(db.session(), VoucherKind::loss());
    struct Case {
        const char* date;
        const char* message;
    };
    const Case cases[] = {{"2026-10-15", "2026-10-15已结账！"}, {"2026-10-31", "2026-10-31已结账！"},
                          {"2099-1-1", "2099-01-01大于现日期！"}, {"2026-12-14", "2026-12-14大于现日期！"}};
    for (const Case& c : cases) {
        VoucherHeader h = newHeader(db.session());
        h.pos[3] = "0202";
        h.pos[5] = QString::fromUtf8(c.date);
        const auto res = store.save(h, {line("0101001", "", "1", "25", "25")}, Mode::New);
        QVERIFY2(!res.ok, c.date);
        QCOMPARE(res.refusal->refusal.text, QString::fromUtf8(c.message));
        QCOMPARE(res.refusal->refusal.icon, MsgIcon::Critical);
        QCOMPARE(res.refusal->refusal.field, QStringLiteral("Txtspzd_5"));
    }
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM code").toInt(), 0);

    // The date check of the date box gives the same refusal.
    const DateCheck dc = checkVoucherDate(db.conn(), "2026-10-15", db.session().today());
    QVERIFY(!dc.passed);
    QCOMPARE(dc.refusal->text, QStringLiteral("2026-10-15已结账！"));

    // The first open day is accepted; so is an edit of it that keeps the date.
    VoucherHeader h = newHeader(db.session());
    h.pos[3] = "0202";
    h.pos[5] = "2026-11-1";
    QVERIFY(store.save(h, {line("0101001", "", "1", "25", "25")}, Mode::New).ok);
    // Once its period is closed, the voucher can no longer be changed.
    db.conn().exec("UPDATE kjrl SET bj=1 WHERE jsrc<=?", {QStringLiteral("2026-11-30")});
    const auto again = store.save(h, store.loadLines(h).lines, Mode::Edit);
    QVERIFY(!again.ok);
    QCOMPARE(again.refusal->refusal.text, QStringLiteral("2026-11-01已结账！"));
}

void TestVoucherRules::newVoucherTakesItsDatesPeriod() {
    TestDb db;
    addVoucherMasterData(db.session());
    VoucherStore store(db.session(), VoucherKind::loss());
    // Drawn at New for 2026/12; the date typed belongs to 2026/11, whose next number is 1.
    VoucherHeader dec = newHeader(db.session());
    dec.pos[3] = "0202";
    QVERIFY(store.save(dec, {line("0101001", "", "1", "25", "25")}, Mode::New).ok);
    VoucherHeader h = newHeader(db.session());
    QCOMPARE(h.number(), QStringLiteral("2"));
    h.pos[3] = "0202";
    h.pos[5] = "2026-11-20";
    const auto res = store.save(h, {line("0101001", "", "1", "25", "25")}, Mode::New);
    QVERIFY(res.ok);
    QCOMPARE(res.dj_id, 1);
    QCOMPARE(h.month(), QStringLiteral("11"));
    QCOMPARE(db.conn().scalar("SELECT month FROM code WHERE id=?", {res.codeId}).toString(), QStringLiteral("11"));
    QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv WHERE month='11' AND dj_id=1").toInt(), 1);
    // Numbering of the date's own period.
    Period p;
    QCOMPARE(maxDj_id(db.conn(), QDate(2026, 11, 5), &p), 2);
    QCOMPARE(p.month, QStringLiteral("11"));
    // An edit may not move the voucher out of its period.
    h.pos[5] = "2026-12-01";
    const auto moved = store.save(h, store.loadLines(h).lines, Mode::Edit);
    QVERIFY(!moved.ok);
    QCOMPARE(moved.refusal->refusal.text, QStringLiteral("2026-12-01不在本单据的会计期间内！"));
}

void TestVoucherRules::lookUps() {
    TestDb db;
    addVoucherMasterData(db.session());
    const GoodsLookup g = lookupGoods(db.conn(), "fyz");
    QCOMPARE(int(g.found), int(GoodsLookup::Found::ShortCode));
    QCOMPARE(g.headcode, QStringLiteral("0101001"));
    QCOMPARE(g.unit, QStringLiteral("包"));
    QCOMPARE(int(lookupGoods(db.conn(), "nothing").found), int(GoodsLookup::Found::None));
    const auto dept = findByShortCodeOrCode(db.session().rs_lybm, "bmcode", "bgs");
    QVERIFY(dept);
    QCOMPARE(dept->code, QStringLiteral("0301"));
    VoucherStore store(db.session(), VoucherKind::stockIn());
    QCOMPARE(store.lookupName(VoucherKind::Lookup::Suppliers, "0101"), QStringLiteral("供应商甲"));
    QCOMPARE(store.lookupName(VoucherKind::Lookup::UsingDepts, "9999"), QString());
}

QTEST_GUILESS_MAIN(TestVoucherRules)
#include "test_voucherrules.moc"
