// Writes on a server whose answer to the commit is lost (a proxy drops the reply after the server
// committed): every write path stores its work once and says so, never "nothing was saved".
#include "voucherfixture.h"

#include "core/terms/codestructure.h"
#include "core/vouchers/postinglock.h"
#include "store/pgconnection.h"
#include "fixtures/pgdropproxy.h"

#include <QtTest>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

namespace {

// The voucher database with its session's connection going through the proxy.
struct Proxied {
    VoucherDb f;
    std::unique_ptr<PgDropProxy> proxy;
    Proxied() {
        proxy = std::make_unique<PgDropProxy>(f.db.conninfo());
        f.db.session().setConnection(PgConnection::open(proxy->conninfoFor(f.db.conninfo())));
        f.db.session().openLookups();
    }
    // The ledger check at the end reads past the proxy, on a connection the test did not break.
    ~Proxied() { f.db.session().setConnection(PgConnection::open(f.db.conninfo())); }
    // Read on a connection of its own, past the proxy.
    int count(const QString& sql, const QVariantList& params = {}) {
        return f.db.connect()->scalar(sql, params).toInt();
    }
};

QList<VoucherLine> twoLines() { return {line("0101001", "0201", 2, 25, 50), line("0101002", "0201", 4, 2.5, 10)}; }

}  // namespace

class TestLostAnswer : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!onServer()) QSKIP("a file has no connection to lose");
    }

    // A new voucher: the save finds its own commit by its token and reports it saved, once, under the
    // number it drew. Dropped again and again, the next save still finds the one stored copy.
    void newVoucherIsStoredOnce() {
        Proxied p;
        VoucherStore store(p.f.db.session(), VoucherKind::stockIn());
        VoucherHeader h = p.f.header("0101", "0101");
        p.proxy->armDropAfterCommit(1);
        const auto r = store.save(h, twoLines(), Mode::New);
        QCOMPARE(p.proxy->dropsDone(), 1);
        QVERIFY(r.ok());
        QCOMPARE(r.dj_id, 1);
        QVERIFY(r.notice.isEmpty());
        QCOMPARE(p.count("SELECT count(*) FROM code"), 1);
        QCOMPARE(p.count("SELECT count(*) FROM ckv"), 2);
        QCOMPARE(p.count("SELECT count(*) FROM voucher_history"), 1);
        // The next voucher is the next number, not a copy.
        VoucherHeader next = p.f.header("0101", "0101");
        QVERIFY(store.save(next, twoLines(), Mode::New).ok());
        QCOMPARE(p.count("SELECT count(*) FROM code"), 2);
    }

    // When even the look-up cannot tell (here the claim of the token fails), the operator hears that it
    // is unknown, never "nothing was saved"; the next try of the same voucher finds the stored copy
    // instead of storing another.
    void unknownOutcomeIsLookedUpByTheNextTry() {
        Proxied p;
        VoucherStore store(p.f.db.session(), VoucherKind::stockIn());
        VoucherHeader h = p.f.header("0101", "0101");
        p.f.db.connect()->execScript(
            "CREATE FUNCTION no_claim() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF EXISTS (SELECT 1 FROM save_token t WHERE t.token = NEW.token) THEN RAISE EXCEPTION 'look-up broken'; "
            "END IF; RETURN NEW; END $$; "
            "CREATE TRIGGER no_claim BEFORE INSERT ON save_token FOR EACH ROW EXECUTE FUNCTION no_claim()");
        p.proxy->armDropAfterCommit(1);
        try {
            store.save(h, twoLines(), Mode::New);
            QFAIL("an unknown outcome was reported as known");
        } catch (const DbError& e) {
            QVERIFY(e.maybeStored());
            QVERIFY2(e.message().contains("无法确定数据是否已保存"), qPrintable(e.message()));
        }
        QCOMPARE(p.count("SELECT count(*) FROM code"), 1);
        p.f.db.connect()->execScript("DROP TRIGGER no_claim ON save_token");
        VoucherHeader again = p.f.header("0101", "0101");
        const auto r = store.save(again, twoLines(), Mode::New);
        QVERIFY(r.ok());
        QCOMPARE(r.dj_id, 1);
        QCOMPARE(r.notice, QStringLiteral("本单据在连接中断前已经保存为 1 号，没有再保存一次。"));
        QCOMPARE(p.count("SELECT count(*) FROM code"), 1);
        QCOMPARE(p.count("SELECT count(*) FROM ckv"), 2);
    }

    // Edits, deletes, posting and closing: each commit's answer lost once, each done once.
    void otherWritesAreDoneOnce() {
        Proxied p;
        Session& s = p.f.db.session();
        VoucherStore store(s, VoucherKind::stockIn());
        VoucherHeader h = p.f.header("0101", "0101");
        QVERIFY(store.save(h, twoLines(), Mode::New).ok());

        p.proxy->armDropAfterCommit(1);
        QList<VoucherLine> edited = twoLines();
        edited[0].count = 3;
        edited[0].amount = 75;
        const auto e = store.save(h, edited, Mode::Edit);
        QVERIFY(e.ok());
        QCOMPARE(p.count("SELECT count(*) FROM ckv WHERE count=3"), 1);
        QCOMPARE(p.count("SELECT count(*) FROM voucher_history WHERE action=?", {QStringLiteral("修改")}), 1);

        p.proxy->armDropAfterCommit(1);
        QVERIFY(!PostingLock::post(s, VoucherKind::stockIn(), h.codeId));
        QCOMPARE(p.count("SELECT count(*) FROM code WHERE keep_acc IS NOT NULL"), 1);
        QCOMPARE(p.count("SELECT count(*) FROM voucher_history WHERE action=?", {QStringLiteral("记账")}), 1);
        QVERIFY(!PostingLock::unpost(s, VoucherKind::stockIn(), h.codeId));

        p.proxy->armDropAfterCommit(1);
        QVERIFY(!store.deleteVoucher(h));
        QCOMPARE(p.count("SELECT count(*) FROM code"), 0);
        QCOMPARE(p.count("SELECT count(*) FROM voucher_history WHERE action=?", {QStringLiteral("删除")}), 1);

        const RecordSet nov = s.db_conn().query("SELECT year, ye, ksrc, jsrc FROM kjrl WHERE year=2026 AND ye=11");
        QVERIFY(!nov.isEmpty());
        Period period;
        period.year = 2026;
        period.ye = 11;
        period.ksrc = QDate::fromString(nov.value(0, 2).toString().left(10), Qt::ISODate);
        period.jsrc = QDate::fromString(nov.value(0, 3).toString().left(10), Qt::ISODate);
        p.proxy->armDropAfterCommit(1);
        AccountingCalendar::setClosed(s.db_conn(), period, true, "system", s.now());
        QCOMPARE(p.count("SELECT count(*) FROM kjrl WHERE bj=1 AND year=2026 AND ye=11"), 1);
        QCOMPARE(p.count("SELECT count(*) FROM voucher_history WHERE action=?", {QStringLiteral("结账")}), 1);
        QCOMPARE(p.proxy->dropsDone(), 4);
    }
};

QTEST_GUILESS_MAIN(TestLostAnswer)
#include "test_lostanswer.moc"
