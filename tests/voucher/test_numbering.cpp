// Voucher numbers per accounting period and the checks of the voucher date.
#include "voucherfixture.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;

// Checks that voucher numbers are drawn per accounting period across voucher kinds, and how the
// voucher date is checked against closed periods and today.
class TestNumbering : public QObject {
    Q_OBJECT
private slots:
    void numbersAreSharedByKindsAndCountedPerPeriod();
    void dateOutsideCalendarGivesOne();
    void voucherKeepsThePeriodDrawnAtNew();
    void dateChecks_data();
    void dateChecks();
    void noClosedPeriodSkipsTheCheck();
    void unreadableCalendarInsideATransactionLeavesItUsable();
};

// maxDj_id answers the next free number of the period that holds the date and fills the optional
// with that period. Here one stock-in voucher takes 1, so a return voucher takes 2, and any
// December date then answers 3.
void TestNumbering::numbersAreSharedByKindsAndCountedPerPeriod() {
    TestDb db(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    RecordingPrompter prompter;
    addVoucherMasterData(db.session());

    std::optional<Period> p;
    QCOMPARE(maxDj_id(db.conn(), QDate(2026, 12, 13), &p), 1);
    QVERIFY(p);
    QCOMPARE(p->year, 2026);
    QCOMPARE(p->month(), QStringLiteral("12"));

    VoucherStore stockIn(db.session(), VoucherKind::stockIn());
    VoucherHeader h = newHeader(db.session(), {}, "0101");
    QVERIFY(stockIn.save(h, {line("0101001", "0201", 2, 25, 50)}, VoucherStore::SaveMode::New).ok());
    QCOMPARE(h.number, 1);

    // A return voucher of the same period draws the next number of the period, not its own count.
    QCOMPARE(maxDj_id(db.conn(), QDate(2026, 12, 13)), 2);
    VoucherStore returns(db.session(), VoucherKind::returns());
    VoucherHeader r = newHeader(db.session());
    QVERIFY(returns.save(r, {line("0101001", "0201", 1, 25, 25)}, VoucherStore::SaveMode::New).ok());
    QCOMPARE(r.number, 2);
    // The first of December gives the same answer as the thirteenth, so the count is kept per
    // period, not per day.
    QCOMPARE(maxDj_id(db.conn(), QDate(2026, 12, 1)), 3);

    // Another period starts again at 1; the last day of the period still belongs to it.
    QCOMPARE(maxDj_id(db.conn(), QDate(2027, 1, 1), &p), 1);
    QCOMPARE(p->year, 2027);
    QCOMPARE(p->month(), QStringLiteral("1"));
    QCOMPARE(maxDj_id(db.conn(), QDate(2026, 12, 31), &p), 3);
    QCOMPARE(p->month(), QStringLiteral("12"));
    QVERIFY(prompter.messages.isEmpty());
}

// A date that no calendar period holds still gives number 1, and the optional is reset to empty.
void TestNumbering::dateOutsideCalendarGivesOne() {
    TestDb db;
    // The optional starts filled, so that the check below proves maxDj_id clears it.
    std::optional<Period> p = Period{};
    QCOMPARE(maxDj_id(db.conn(), QDate(1990, 5, 5), &p), 1);
    QVERIFY(!p);
}

// A header begun at 23:50 on the last day of period 11 is saved after midnight. The saved rows
// keep month 11 and the header's date, and December still has no voucher.
void TestNumbering::voucherKeepsThePeriodDrawnAtNew() {
    TestDb db(QDateTime(QDate(2026, 11, 30), QTime(23, 50)));
    RecordingPrompter prompter;
    addVoucherMasterData(db.session());
    VoucherHeader h = newHeader(db.session());  // begun on the last day of period 11
    // The clock moves into period 12 only after the header has drawn its period.
    db.setNow(QDateTime(QDate(2026, 12, 1), QTime(0, 10)));
    h.dept = "0101";
    VoucherStore store(db.session(), VoucherKind::stockIn());
    QVERIFY(store.save(h, {line("0101001", "0201", 1, 25, 25)}, VoucherStore::SaveMode::New).ok());
    QCOMPARE(db.conn().scalar("SELECT month FROM code").toString(), QStringLiteral("11"));
    QCOMPARE(db.conn().scalar("SELECT month FROM ckv").toString(), QStringLiteral("11"));
    QCOMPARE(db.conn().scalar("SELECT rc FROM code").toString(), QStringLiteral("2026-11-30"));
    QCOMPARE(maxDj_id(db.conn(), db.session().today()), 1);
}

// Periods ending on or before 2004-03-31 are closed, and today is 2004-04-15. A closed day or a
// day after today fails with a message. Other dates pass, rewritten to zero-padded ISO form, e.g.
// "2004/4/2" becomes "2004-04-02".
void TestNumbering::dateChecks_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("last closed day") << "2004-03-31" << false << "2004-03-31" << "2004-03-31已结账！";
    QTest::newRow("older closed day") << "2003-12-01" << false << "2003-12-01" << "2003-12-01已结账！";
    QTest::newRow("first open day, rewritten") << "2004-4-1" << true << "2004-04-01" << "";
    QTest::newRow("slashes rewritten") << "2004/4/2" << true << "2004-04-02" << "";
    QTest::newRow("today") << "2004-04-15" << true << "2004-04-15" << "";
    QTest::newRow("tomorrow") << "2004-4-16" << false << "2004-04-16" << "2004-04-16大于现日期！";
    // Text that does not parse as a date, or names no real day, passes unchanged.
    QTest::newRow("not a date") << "abc" << true << "abc" << "";
    QTest::newRow("impossible date") << "2004-02-30" << true << "2004-02-30" << "";
}

void TestNumbering::dateChecks() {
    QFETCH(QString, typed);
    QFETCH(bool, passed);
    QFETCH(QString, text);
    QFETCH(QString, message);
    TestDb db(QDateTime(QDate(2004, 4, 15), QTime(9, 0)));
    RecordingPrompter prompter;
    // Marks as closed every period that ends by the end of March 2004.
    db.conn().exec("UPDATE kjrl SET bj=1 WHERE jsrc<=?", {QStringLiteral("2004-03-31")});

    const DateCheck c = checkVoucherDate(db.conn(), typed, db.session().today());
    QCOMPARE(c.passed, passed);
    QCOMPARE(c.text, text);
    QCOMPARE(c.message, message);
    QVERIFY(prompter.messages.isEmpty());  // the rule shows nothing itself
    // A refusal exists exactly when the check fails. It carries the same message, a critical icon
    // and the date field of the header.
    QCOMPARE(c.refusal.has_value(), !passed);
    if (!passed) {
        QCOMPARE(c.refusal->text, message);
        QCOMPARE(c.refusal->icon, MsgIcon::Critical);
        QCOMPARE(c.refusal->field, int(HeaderPos::Date));
    }
}

// With no period closed, only the future-date rule applies, so an old date passes and is
// rewritten.
void TestNumbering::noClosedPeriodSkipsTheCheck() {
    TestDb db(QDateTime(QDate(2004, 4, 15), QTime(9, 0)));
    RecordingPrompter prompter;
    const DateCheck c = checkVoucherDate(db.conn(), "2003-1-1", db.session().today());
    QVERIFY(c.passed);
    QCOMPARE(c.text, QStringLiteral("2003-01-01"));
    QVERIFY(prompter.messages.isEmpty());
}

// The numbering reads the calendar inside a save's transaction and answers a failure with "no period";
// the failed read must not spoil the transaction (a server refuses every later statement otherwise).
void TestNumbering::unreadableCalendarInsideATransactionLeavesItUsable() {
    TestDb db(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    db.expectLedgerFindings();  // headers alone stand for the numbers saves took
    Connection& c = db.conn();
    {
        Transaction tx(c);
        c.exec("INSERT INTO code(dj_id, year, month) VALUES (1, 2026, '12')");
        // Renaming the calendar table makes the calendar read fail inside the open transaction.
        c.execScript("ALTER TABLE kjrl RENAME TO kjrl_gone");
        std::optional<Period> p;
        // The failed read answers 1 and no period, although number 1 is already stored for
        // December.
        QCOMPARE(maxDj_id(c, QDate(2026, 12, 13), &p), 1);
        QVERIFY(!p);
        QVERIFY(!periodOf(c, QDate(2026, 12, 13)));
        c.execScript("ALTER TABLE kjrl_gone RENAME TO kjrl");
        // This insert must succeed after the failed read. A spoiled transaction would refuse it,
        // and the commit would fail with it.
        c.exec("INSERT INTO code(dj_id, year, month) VALUES (2, 2026, '12')");
        tx.commit();
    }
    QCOMPARE(c.scalar("SELECT count(*) FROM code").toInt(), 2);
    // Both rows were committed, so December continues at 3.
    QCOMPARE(maxDj_id(c, QDate(2026, 12, 13)), 3);
}

QTEST_GUILESS_MAIN(TestNumbering)
#include "test_numbering.moc"
