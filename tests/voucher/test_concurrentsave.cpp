// Saves beside another operator's: a number taken meanwhile, a conflict the server resolves by failing
// one side, a connection that breaks before or during COMMIT.
#include "voucherfixture.h"

#include <QtTest>
#include <functional>
#include <thread>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

namespace {

using Fixture = VoucherDb;

// Runs ours on a thread of its own while the other session holds a transaction in which theirs wrote;
// they commit after 300 ms, then ours is waited for. What ours threw is thrown here.
void againstTheirCommit(Session& other, const std::function<void(Connection&)>& theirs,
                        const std::function<void()>& ours) {
    std::optional<Transaction> held(std::in_place, other.db_conn());
    theirs(other.db_conn());
    std::exception_ptr failed;
    std::thread thread([&] {
        try {
            ours();
        } catch (...) {
            failed = std::current_exception();
        }
    });
    QTest::qWait(300);
    held->commit();
    held.reset();
    thread.join();
    if (failed) std::rethrow_exception(failed);
}

VoucherHeader transferHeader(Session& s) {
    VoucherHeader h = newHeader(s, "0301", "0201");
    return h;
}

QList<VoucherLine> twoLines() {
    return {line("0101001", "", 1, 25, 25), line("0101002", "", 2, 2.5, 5)};
}

}  // namespace

class TestConcurrentSave : public QObject {
    Q_OBJECT
private slots:
    // Another operator stores the number we drew while our save is under way: ours waits for their
    // commit, then takes the next number and says so.
    void numberTakenDuringTheSaveTakesTheNext() {
        Fixture f;
        f.db.expectLedgerFindings();  // the other operator's header alone stands for its voucher
        auto other = f.db.otherSession();
        VoucherStore store(f.db.session(), VoucherKind::transfer());
        VoucherHeader h = transferHeader(f.db.session());
        QCOMPARE(h.number, 1);

        VoucherStore::SaveResult res;
        againstTheirCommit(
            *other,
            [](Connection& c) { c.exec("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2026, '12', '2')"); },
            [&] { res = store.save(h, twoLines(), Mode::New); });

        QVERIFY(res.ok());
        QVERIFY(res.renumbered);
        QCOMPARE(res.dj_id, 2);
        QCOMPARE(res.notice, QStringLiteral("单据号 1 已被其他单据使用，本单据已保存为 2 号！"));
        QCOMPARE(h.number, 2);
        QCOMPARE(f.count("SELECT count(*) FROM code WHERE bj='5' AND dj_id=2"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE bj='5' AND dj_id=2"), 4);
        QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE dj_id=1"), 0);
    }

    // Another operator closes the period while our delete or save waits for their commit: ours sees the
    // closing (the period is checked inside our transaction) and changes nothing.
    void periodClosedMeanwhileRefusesTheWrite_data() {
        QTest::addColumn<QString>("write");
        QTest::newRow("delete of a line") << "line";
        QTest::newRow("delete of the voucher") << "voucher";
        QTest::newRow("save of an edit") << "edit";
    }
    void periodClosedMeanwhileRefusesTheWrite() {
        QFETCH(QString, write);
        Fixture f;
        auto other = f.db.otherSession();
        VoucherStore store(f.db.session(), VoucherKind::transfer());
        VoucherHeader h = transferHeader(f.db.session());
        h.date = QDate(2026, 11, 20);
        QVERIFY(store.save(h, twoLines(), Mode::New).ok());
        const QList<VoucherLine> lines = store.loadLines(h).lines;
        QCOMPARE(f.count("SELECT count(*) FROM ckv"), 4);

        std::optional<Refusal> refusal;
        againstTheirCommit(
            *other, [](Connection& c) { closePeriodsThrough(c, QDate(2026, 11, 30)); },
            [&] {
                if (write == "line") {
                    refusal = store.deleteLine(h, lines[0].id).refusal;
                } else if (write == "voucher") {
                    refusal = store.deleteVoucher(h);
                } else {
                    QList<VoucherLine> changed = lines;
                    changed[0].count = 9;
                    changed[0].amount = 225;
                    VoucherHeader edited = h;
                    const auto res = store.save(edited, changed, Mode::Edit);
                    if (res.refusal) refusal = res.refusal->refusal;
                }
            });

        QVERIFY(refusal);
        QCOMPARE(refusal->text, QStringLiteral("2026-11-20已结账！"));
        QCOMPARE(f.count("SELECT count(*) FROM code"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM ckv"), 4);
        QCOMPARE(f.count("SELECT count(*) FROM ckv WHERE count=9"), 0);
    }

    // The server fails a save as the loser of a conflict: it runs again, at most three times in all,
    // and stores the voucher once or not at all.
    void conflictRunsTheSaveAgain_data() {
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<bool>("saved");
        QTest::newRow("two conflicts") << 2 << true;
        QTest::newRow("three conflicts") << 3 << false;
    }
    void conflictRunsTheSaveAgain() {
        if (!onServer()) QSKIP("the file lets one save write at a time: no conflict to lose");
        QFETCH(int, conflicts);
        QFETCH(bool, saved);
        Fixture f;
        f.conn().execScript(QStringLiteral(
            "CREATE SEQUENCE tries; "
            "CREATE FUNCTION conflict() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF nextval('tries') <= %1 THEN RAISE EXCEPTION 'could not serialize' USING ERRCODE = '40001'; "
            "END IF; RETURN NEW; END $$; "
            "CREATE TRIGGER conflict BEFORE INSERT ON ckv FOR EACH ROW EXECUTE FUNCTION conflict()")
                                .arg(conflicts));
        VoucherStore store(f.db.session(), VoucherKind::transfer());
        VoucherHeader h = transferHeader(f.db.session());
        if (saved) {
            const auto res = store.save(h, twoLines(), Mode::New);
            QVERIFY(res.ok());
            QCOMPARE(res.dj_id, 1);
            QVERIFY(!res.renumbered);
        } else {
            try {
                store.save(h, twoLines(), Mode::New);
                QFAIL("the save reported success");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), DbError::Kind::Retryable);
            }
        }
        QCOMPARE(f.count("SELECT count(*) FROM code"), saved ? 1 : 0);
        QCOMPARE(f.count("SELECT count(*) FROM ckv"), saved ? 4 : 0);
        if (!saved) QCOMPARE(f.count("SELECT last_value FROM tries"), 3);
    }

    // The connection breaks before COMMIT: nothing was stored, the save runs again on the reconnected
    // connection. It breaks during COMMIT: the save asks the server by its token whether it was stored
    // (here not: the commit failed) and runs again only when it was not.
    void lostConnection_data() {
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("before commit") << false;
        QTest::newRow("during commit") << true;
    }
    void lostConnection() {
        if (!onServer()) QSKIP("a file has no connection to lose");
        QFETCH(bool, atCommit);
        Fixture f;
        f.conn().execScript(QStringLiteral(
            "CREATE SEQUENCE tries; "
            "CREATE FUNCTION cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF nextval('tries') = 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); "
            "END IF; RETURN NULL; END $$; ") +
                            (atCommit ? QStringLiteral("CREATE CONSTRAINT TRIGGER cut AFTER INSERT ON code DEFERRABLE "
                                                       "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION cut()")
                                      : QStringLiteral("CREATE TRIGGER cut AFTER INSERT ON code FOR EACH ROW "
                                                       "EXECUTE FUNCTION cut()")));
        VoucherStore store(f.db.session(), VoucherKind::transfer());
        VoucherHeader h = transferHeader(f.db.session());
        if (!atCommit) {
            const auto res = store.save(h, twoLines(), Mode::New);
            QVERIFY(res.ok());
            QCOMPARE(res.dj_id, 1);
            QCOMPARE(f.count("SELECT count(*) FROM code"), 1);
            QCOMPARE(f.count("SELECT count(*) FROM ckv"), 4);
            QCOMPARE(f.count("SELECT last_value FROM tries"), 2);
            return;
        }
        // The commit's answer was lost: the save looks its token up, finds it was not stored, and saves again.
        const auto res = store.save(h, twoLines(), Mode::New);
        QVERIFY(res.ok());
        QCOMPARE(res.dj_id, 1);
        QCOMPARE(f.count("SELECT last_value FROM tries"), 2);
        QCOMPARE(f.count("SELECT count(*) FROM code"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM ckv"), 4);
    }
};

QTEST_GUILESS_MAIN(TestConcurrentSave)
#include "test_concurrentsave.moc"
