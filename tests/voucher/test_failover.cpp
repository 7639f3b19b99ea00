// A primary with a synchronous standby, four operators saving vouchers, the primary lost at once and the
// standby promoted: every voucher an operator was told is saved is on the new primary, no number is
// stored twice, and the operators' next saves go to the new primary through the same list of hosts.
#include "fixtures/pgtestdb.h"
#include "voucherfixture.h"
#include "store/serverlink.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

using namespace tv;
using namespace tv::test;

namespace {

constexpr int kClients = 4;
const QDateTime kNow(QDate(2026, 12, 13), QTime(9, 0));

// What one operator was told: the numbers saved, the saves whose outcome stayed unknown, and refusals.
struct Told {
    QList<int> saved;
    int savedAfterPromotion = 0;
    int unknown = 0;
    QStringList errors;
};

int run(const QString& script, const QStringList& args) { return QProcess::execute(script, args); }

// A primary and a streaming standby (application name standby1) on sockets of their own, removed at the
// end; the tests' server list (TALLYVANE_PGTEST) names both, the primary first.
struct ServerPair {
    QString script = qEnvironmentVariable("TALLYVANE_PGCLUSTER");
    QString primary, standby, pport, sport;
    bool up = false;

    explicit ServerPair(const QString& tag) {
        const qint64 pid = QCoreApplication::applicationPid();
        primary = QStringLiteral("/tmp/tallyvane-%1p-%2").arg(tag).arg(pid);
        standby = QStringLiteral("/tmp/tallyvane-%1s-%2").arg(tag).arg(pid);
        const int offset = int(qHash(tag) % 1000);
        pport = QString::number(41000 + (pid + offset) % 9000);
        sport = QString::number(50000 + (pid + offset) % 9000);
        up = run(script, {"start", primary, pport}) == 0 &&
             run(script, {"standby", standby, sport, primary, pport, "standby1"}) == 0;
        qputenv("TALLYVANE_PGTEST", QStringLiteral("host=%1,%2 port=%3,%4 user=postgres dbname=postgres")
                                        .arg(primary, standby, pport, sport)
                                        .toUtf8());
        qputenv("TALLYVANE_TEST_ENGINE", "postgresql");
    }
    ~ServerPair() {
        run(script, {"stop", standby});
        run(script, {"stop", primary});
    }
    QString only(const QString& dir, const QString& port) const {
        return QStringLiteral("host=%1 port=%2 user=postgres dbname=postgres").arg(dir, port);
    }
};

}  // namespace

class TestFailover : public QObject {
    Q_OBJECT
private slots:
    void acknowledgedVouchersSurviveAFailover() {
        if (qEnvironmentVariable("TALLYVANE_PGCLUSTER").isEmpty() || pgServer().isEmpty())
            QSKIP("no cluster script or test server");
        ServerPair pair("f");
        QVERIFY(pair.up);
        const QString &script = pair.script, &primary = pair.primary, &standby = pair.standby, &pport = pair.pport,
                      &sport = pair.sport;
        {
            auto admin = PgConnection::open(pair.only(primary, pport));
            admin->execScript("ALTER SYSTEM SET synchronous_standby_names = 'standby1'");
            admin->scalar("SELECT pg_reload_conf()");
            QTRY_VERIFY_WITH_TIMEOUT(admin->scalar("SELECT count(*) FROM pg_stat_replication WHERE sync_state='sync'")
                                             .toInt() == 1,
                                     20000);
        }
        // The operators' location names both hosts (ServerPair); the program writes to whichever accepts writes.
        TestDb db(kNow);
        addVoucherMasterData(db.session());
        // 关于 tells where the saves go and that a standby confirms them.
        QCOMPARE(server::describe(*server::stateOf(db.conn())),
                 QStringLiteral("服务器 本机:%1（主服务器，保存写在这里）；同步备用服务器 standby1，在线 1 台：每次保存都等它确认")
                     .arg(pport));
        std::vector<std::unique_ptr<Session>> sessions;
        for (int c = 0; c < kClients; ++c) sessions.push_back(db.otherSession());
        std::atomic<bool> stop{false}, promoted{false};
        std::vector<Told> told(kClients);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back([&, c] {
                Session& s = *sessions[size_t(c)];
                Told& t = told[size_t(c)];
                VoucherStore stockIn(s, VoucherKind::stockIn());
                while (!stop) {
                    try {
                        VoucherHeader h = newHeader(s, "0101", "0101");
                        h.handNumber = c;
                        const VoucherStore::SaveResult r =
                            stockIn.save(h, {line("0101001", "0201", 2, 25, 50)}, VoucherStore::SaveMode::New);
                        if (!r.ok()) {
                            t.errors << (r.refusal ? r.refusal->refusal.text : QStringLiteral("refused"));
                            return;
                        }
                        t.saved << r.dj_id;
                        if (promoted) ++t.savedAfterPromotion;
                    } catch (const DbError& e) {
                        // The server went away: the operator is told, and saves again once connected.
                        if (e.kind() != DbError::Kind::ConnectionLost) {
                            t.errors << e.message();
                            return;
                        }
                        if (e.maybeStored()) ++t.unknown;
                        QThread::msleep(100);
                    }
                }
            });
        QThread::msleep(1500);
        QCOMPARE(run(script, {"halt", primary, "immediate"}), 0);
        QCOMPARE(run(script, {"promote", standby}), 0);
        promoted = true;
        QThread::msleep(2000);
        stop = true;
        for (auto& t : threads) t.join();

        auto now = PgConnection::open(db.conninfo());
        QCOMPARE(now->serverAddress(), QStringLiteral("本机:%1").arg(sport));
        QCOMPARE(server::describe(*server::stateOf(*now)),
                 QStringLiteral("服务器 本机:%1（主服务器，保存写在这里）；没有同步备用服务器：这台服务器损坏时，最近的保存只在它的磁盘上")
                     .arg(sport));
        int acknowledged = 0;
        for (int c = 0; c < kClients; ++c) {
            const Told& t = told[size_t(c)];
            QVERIFY2(t.errors.isEmpty(), qPrintable(t.errors.join('\n')));
            QVERIFY2(t.savedAfterPromotion > 0, "an operator could not save on the new primary");
            for (int number : t.saved)
                QCOMPARE(now->scalar("SELECT count(*) FROM code WHERE dj_id=? AND voucher_n=?", {number, c}).toInt(), 1);
            acknowledged += int(t.saved.size());
        }
        // Every number once; what is stored beyond the acknowledged saves is at most the unknown ones.
        QCOMPARE(now->scalar("SELECT count(*) FROM (SELECT dj_id FROM code GROUP BY year, month, dj_id "
                             "HAVING count(*) > 1) d")
                     .toInt(),
                 0);
        int unknown = 0;
        for (const Told& t : told) unknown += t.unknown;
        const int stored = now->scalar("SELECT count(*) FROM code").toInt();
        QVERIFY2(stored >= acknowledged && stored <= acknowledged + unknown,
                 qPrintable(QStringLiteral("%1 stored, %2 acknowledged, %3 unknown").arg(stored).arg(acknowledged).arg(unknown)));
        int afterPromotion = 0;
        for (const Told& t : told) afterPromotion += t.savedAfterPromotion;
        qInfo("%d vouchers acknowledged (%d after the promotion), %d unknown, %d stored", acknowledged, afterPromotion,
              unknown, stored);
        // The session that saw nothing of it meanwhile is told once, then works on the new primary.
        try {
            db.conn().scalar("SELECT 1");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::ConnectionLost);
        }
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM code").toInt(), stored);
    }

    // 报表服务器: the reports' connection goes to the standby, sees the saves once replayed, and says how old
    // its data is while the standby lags.
    void reportsReadOnTheStandby() {
        if (qEnvironmentVariable("TALLYVANE_PGCLUSTER").isEmpty() || pgServer().isEmpty())
            QSKIP("no cluster script or test server");
        ServerPair pair("r");
        QVERIFY(pair.up);
        const QString &standby = pair.standby, &pport = pair.pport, &sport = pair.sport;

        TestDb db(kNow);
        addVoucherMasterData(db.session());
        Session& s = db.session();
        s.setReportConnection(Connection::openReportServer(db.conninfo()));
        auto& reports = dynamic_cast<PgConnection&>(s.reportConn());
        QCOMPARE(reports.serverAddress(), QStringLiteral("本机:%1").arg(sport));
        QCOMPARE(dynamic_cast<PgConnection&>(s.db_conn()).serverAddress(), QStringLiteral("本机:%1").arg(pport));

        VoucherStore stockIn(s, VoucherKind::stockIn());
        auto save = [&] {
            VoucherHeader h = newHeader(s, "0101", "0101");
            const auto r = stockIn.save(h, {line("0101001", "0201", 2, 25, 50)}, VoucherStore::SaveMode::New);
            QVERIFY(r.ok());
        };
        save();
        QTRY_COMPARE_WITH_TIMEOUT(reports.scalar("SELECT count(*) FROM code").toInt(), 1, 10000);
        QCOMPARE(s.reportNote(), QString());

        // The standby stops replaying: a save made meanwhile is not in the reports, and they say so.
        auto standbyAdmin =
            PgConnection::openForReports(pair.only(standby, sport));
        standbyAdmin->scalar("SELECT pg_wal_replay_pause()");
        save();
        QTest::qWait(6500);
        QCOMPARE(reports.scalar("SELECT count(*) FROM code").toInt(), 1);
        QVERIFY2(s.reportNote().startsWith("报表数据来自备用服务器，只到 "), qPrintable(s.reportNote()));
        standbyAdmin->scalar("SELECT pg_wal_replay_resume()");
        QTRY_COMPARE_WITH_TIMEOUT(reports.scalar("SELECT count(*) FROM code").toInt(), 2, 10000);
        QCOMPARE(s.reportNote(), QString());
    }
};

QTEST_GUILESS_MAIN(TestFailover)
#include "test_failover.moc"
