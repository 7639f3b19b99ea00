#include "fixtures/pgtestdb.h"
#include "store/schema.h"
#include "store/connection.h"
#include "store/serverwait.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

using namespace tv;
using test::PgTestDb;

namespace {

DbError::Kind kindOf(const std::function<void()>& f, QString* state = nullptr) {
    try {
        f();
    } catch (const DbError& e) {
        if (state) *state = e.sqlState();
        return e.kind();
    }
    return DbError::Kind(-1);
}

// A waiter that gives up on the first question, as an operator pressing 取消 would; what it was asked and
// what a call made meanwhile met are kept.
struct GiveUp final : ServerWait {
    PgConnection* nested = nullptr;  // tried during the wait when set
    QStringList asked;
    int overs = 0;
    DbError::Kind nestedKind = DbError::Kind(-1);
    bool waiting(const QString& what, qint64) override {
        asked << what;
        if (nested) nestedKind = kindOf([&] { nested->scalar("SELECT 1"); });
        return false;
    }
    void over() override { ++overs; }
    GiveUp() { install(this); }
    ~GiveUp() override { install(nullptr); }
};

}  // namespace

class TestPgConnection : public QObject {
    Q_OBJECT
private slots:
    void placeholdersOutsideQuotesOnly_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "SELECT * FROM code WHERE year=? AND month=?"
                               << "SELECT * FROM code WHERE year=$1 AND month=$2";
        QTest::newRow("text") << "SELECT '?', ? FROM t WHERE a='it''s ?' AND b=?"
                              << "SELECT '?', $1 FROM t WHERE a='it''s ?' AND b=$2";
        QTest::newRow("quoted name") << "SELECT \"a?b\" FROM t WHERE x=?" << "SELECT \"a?b\" FROM t WHERE x=$1";
        QTest::newRow("comments") << "SELECT ? -- what?\n, ? /* ? */ , ?" << "SELECT $1 -- what?\n, $2 /* ? */ , $3";
        QTest::newRow("chinese") << "SELECT 上期数量 FROM sfjctemp1 WHERE headcode=?"
                                 << "SELECT 上期数量 FROM sfjctemp1 WHERE headcode=$1";
    }
    void placeholdersOutsideQuotesOnly() {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromUtf8(PgConnection::rewritePlaceholders(sql)), expected);
    }

    // A server database that lacks an index or a trigger gets it back; nothing else is created twice.
    void missingIndexIsCreatedOnTheServer() {
        TV_REQUIRE_PG();
        PgTestDb db;
        db.conn().execScript("DROP INDEX code_hand_number; DROP TRIGGER ledger_seal_code ON code");
        QCOMPARE(schema::ensureIndexes(db.conn()), QStringList({"code_hand_number", "ledger_seal_code"}));
        QCOMPARE(schema::presentSealTriggers(db.conn()), schema::sealTriggerNames(Dialect::PostgreSQL));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM pg_indexes WHERE indexname='code_hand_number'").toInt(), 1);
        QCOMPARE(schema::ensureIndexes(db.conn()), QStringList());
    }

    // A server database of the first layout (no save tokens) gets the column, its index and the table.
    void firstLayoutGetsTheSaveTokens() {
        TV_REQUIRE_PG();
        PgTestDb db;
        db.conn().execScript("ALTER TABLE code DROP COLUMN save_token; DROP TABLE save_token");
        QCOMPARE(schema::ensureIndexes(db.conn()), QStringList({"save_token", "code.save_token", "code_save_token"}));
        db.conn().exec("INSERT INTO code(dj_id, year, month, save_token) VALUES (1, 2026, '12', 'a')");
        QVERIFY_THROWS_EXCEPTION(DbError, db.conn().exec("INSERT INTO code(dj_id, year, month, save_token) VALUES (2, 2026, '12', 'a')"));
        QCOMPARE(schema::ensureIndexes(db.conn()), QStringList());
    }

    // A server goods table made before barcodes gets the column and its unique index.
    void goodsOfAnEarlierLayoutGetTheBarcodeColumn() {
        TV_REQUIRE_PG();
        PgTestDb db;
        db.conn().execScript("ALTER TABLE spzd DROP COLUMN sptm");
        db.conn().exec("INSERT INTO spzd(headcode, name, zzbj, point_h) VALUES ('01', 'a', 1, 1), ('02', 'b', 1, 1)");
        QCOMPARE(schema::ensureIndexes(db.conn()), QStringList({"spzd.sptm", "spzd_sptm"}));
        db.conn().exec("UPDATE spzd SET sptm='6901234567892' WHERE headcode='01'");
        QVERIFY_THROWS_EXCEPTION(DbError, db.conn().exec("UPDATE spzd SET sptm='6901234567892' WHERE headcode='02'"));
        QCOMPARE(schema::ensureIndexes(db.conn()), QStringList());
    }

    void deliveredSchemaOnTheServer() {
        TV_REQUIRE_PG();
        PgTestDb db;
        for (const QString& t : schema::requiredTables()) QVERIFY2(db.conn().tableExists(t), qPrintable(t));
        QVERIFY(!db.conn().tableExists("nosuch"));
        // Numbers keep 15 digits, counters are numbered by the server, codes sort byte by byte.
        QCOMPARE(db.conn().scalar("SELECT data_type FROM information_schema.columns WHERE table_name='ckv' AND "
                                  "column_name='amount'").toString(),
                 QString("double precision"));
        QCOMPARE(db.conn().scalar("SELECT datcollate || '/' || pg_encoding_to_char(encoding) FROM pg_database "
                                  "WHERE datname=current_database()").toString(),
                 QString("C/UTF8"));
        const RecordSet cols = db.conn().query("SELECT * FROM code WHERE 1=0");
        QCOMPARE(cols.columns().join(' '),
                 QString("id dj_id voucher_n wlcode bmcode bj rc mark_c check keep_acc abs year month save_token"));
        for (const char* code : {"b1", "A1", "a1", "11", "B1"})
            db.conn().exec("INSERT INTO bmzd(bmcode, name) VALUES (?, ?)", {code, "x"});
        QStringList order;
        const RecordSet rs = db.conn().query("SELECT bmcode FROM bmzd ORDER BY bmcode");
        for (int i = 0; i < rs.rowCount(); ++i) order << rs.value(i, 0).toString();
        QCOMPARE(order.join(' '), QString("11 A1 B1 a1 b1"));
    }

    void valuesRoundTripTyped() {
        TV_REQUIRE_PG();
        PgTestDb db;
        db.conn().exec("INSERT INTO spzd(headcode, name, spdj, sp_max, point_h, spgg) VALUES (?,?,?,?,?,?)",
                       {"001", "O'Brien \"笔\"", 1234567.89, QVariant(), 3, QDate(2026, 3, 5)});
        const RecordSet rs = db.conn().query("SELECT name, spdj, sp_max, point_h, spgg, zzbj FROM spzd");
        QCOMPARE(rs.value(0, "name").toString(), QString("O'Brien \"笔\""));
        QCOMPARE(rs.value(0, "spdj").typeId(), int(QMetaType::Double));
        QCOMPARE(rs.value(0, "spdj").toDouble(), 1234567.89);
        QVERIFY(rs.value(0, "sp_max").isNull());
        QCOMPARE(rs.value(0, "point_h").typeId(), int(QMetaType::LongLong));
        QCOMPARE(rs.value(0, "point_h").toInt(), 3);
        QCOMPARE(rs.value(0, "spgg").toString(), QString("2026-03-05"));
        QCOMPARE(rs.value(0, "zzbj").toInt(), 0);
        // Aggregates of integers are integers, of numbers numbers, of nothing Null.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").typeId(), int(QMetaType::LongLong));
        QCOMPARE(db.conn().scalar("SELECT sum(point_h) FROM spzd").typeId(), int(QMetaType::LongLong));
        QCOMPARE(db.conn().scalar("SELECT sum(spdj) FROM spzd").toDouble(), 1234567.89);
        QVERIFY(db.conn().scalar("SELECT max(sp_max) FROM spzd").isNull());
        QVERIFY(db.conn().scalar("SELECT name FROM spzd WHERE headcode=?", {"nope"}).isNull());
        // A NULL parameter is a NULL, not the text "".
        QCOMPARE(db.conn().exec("UPDATE spzd SET name=? WHERE headcode=?", {QVariant(), "001"}), 1);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd WHERE name IS NULL").toInt(), 1);
    }

    void defaultsAndCounters() {
        TV_REQUIRE_PG();
        PgTestDb db;
        const qint64 a = db.conn().insert("INSERT INTO code(dj_id, year, month) VALUES (?,?,?)", {1, 2026, "12"});
        const qint64 b = db.conn().insert("INSERT INTO code(dj_id, year, month) VALUES (?,?,?)", {2, 2026, "12"});
        QVERIFY(a > 0);
        QCOMPARE(b, a + 1);
        QCOMPARE(db.conn().scalar("SELECT bj FROM code WHERE id=?", {a}).toString(), QString("1"));
        const qint64 op = db.conn().insert("INSERT INTO czyzd(czy_name) VALUES (?)", {"张三"}, "czy_no");
        QCOMPARE(db.conn().scalar("SELECT czy_name FROM czyzd WHERE czy_no=?", {op}).toString(), QString("张三"));
        const qint64 tag = db.conn().insert("INSERT INTO czyrz(czyname, czyxm) VALUES (?, ?)", {"a", "b"}, "tag");
        const RecordSet log = db.conn().query("SELECT init_time, last_time FROM czyrz WHERE tag=?", {tag});
        const QDateTime t = QDateTime::fromString(log.value(0, 0).toString(), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(qAbs(t.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(log.value(0, 0).toString()));
        QVERIFY(log.value(0, 1).isNull());
        db.conn().exec("INSERT INTO ckv(dj_id, year, month, headcode, count) VALUES (1, 2026, '12', 'x', 2)");
        QCOMPARE(db.conn().query("SELECT bj, vals FROM ckv").value(0, "vals").toInt(), 1);
        db.conn().ensureScratchTables();
        db.conn().exec("INSERT INTO sfjctemp(headcode, rksl, rkje) VALUES ('x', 1, 2)");
        QCOMPARE(db.conn().scalar("SELECT sum(jysl)+sum(jyje)+sum(cksl)+sum(ckje) FROM sfjctemp").toDouble(), 0.0);
    }

    void scratchTablesArePerConnection() {
        TV_REQUIRE_PG();
        PgTestDb db;
        auto other = db.connect();
        db.conn().ensureScratchTables();
        other->ensureScratchTables();
        db.conn().exec("INSERT INTO hz(ckcode, headcode, count) VALUES ('01', '001', 1)");
        QCOMPARE(other->scalar("SELECT count(*) FROM hz").toInt(), 0);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM hz").toInt(), 1);
    }

    void errorsCarryTheirKind() {
        TV_REQUIRE_PG();
        PgTestDb db;
        PgConnection& c = db.conn();
        c.exec("INSERT INTO code(dj_id, year, month) VALUES (1, 2026, '12')");
        QString state;
        QCOMPARE(kindOf([&] { c.exec("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2026, '12', '5')"); },
                        &state),
                 DbError::Kind::Constraint);
        QCOMPARE(state, QString("23505"));
        QCOMPARE(kindOf([&] { c.exec("INSERT INTO code(year, month) VALUES (2026, '12')"); }),
                 DbError::Kind::Constraint);
        QCOMPARE(kindOf([&] { c.exec("SELECT * FROM nosuch"); }), DbError::Kind::MissingTable);
        QCOMPARE(kindOf([&] { c.exec("UPDATE code SET dj_id=? WHERE dj_id=1", {"x"}); }), DbError::Kind::DataType);
        QCOMPARE(kindOf([&] { c.exec("SELECT nosuch FROM code"); }, &state), DbError::Kind::Other);
        QCOMPARE(state, QString("42703"));

        // After an error inside a transaction every statement is refused, and COMMIT stores nothing.
        {
            Transaction tx(c);
            c.exec("INSERT INTO code(dj_id, year, month) VALUES (2, 2026, '12')");
            QCOMPARE(kindOf([&] { c.exec("INSERT INTO code(dj_id, year, month) VALUES (1, 2026, '12')"); }),
                     DbError::Kind::Constraint);
            QCOMPARE(kindOf([&] { c.scalar("SELECT 1"); }), DbError::Kind::Aborted);
            QCOMPARE(kindOf([&] { tx.commit(); }), DbError::Kind::Aborted);
        }
        QCOMPARE(c.scalar("SELECT count(*) FROM code").toInt(), 1);
        QVERIFY(!c.inTransaction());

        // A row another operator holds: the wait ends with a lock timeout.
        auto other = db.connect();
        other->execScript("SET lock_timeout TO '100ms'");
        Transaction hold(c);
        c.exec("UPDATE code SET abs='a' WHERE dj_id=1");
        QCOMPARE(kindOf([&] { other->exec("UPDATE code SET abs='b' WHERE dj_id=1"); }), DbError::Kind::Busy);
    }

    // The server takes text up to its first NUL: "0302\0X" would be row 0302. Refused before anything
    // is sent, in a statement and in a copy, inside a transaction too (which goes on).
    void nulInTextIsRefused() {
        TV_REQUIRE_PG();
        PgTestDb db;
        PgConnection& c = db.conn();
        c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('0302', '仓库')");
        const QString cut = QString("0302") + QChar(0) + "X";
        QString message;
        const auto refused = [&](const std::function<void()>& f) {
            try {
                f();
            } catch (const DbError& e) {
                message = e.message();
                return e.kind() == DbError::Kind::DataType;
            }
            return false;
        };
        Transaction tx(c);
        QVERIFY(refused([&] { c.exec("DELETE FROM bmzd WHERE bmcode=?", {cut}); }));
        QCOMPARE(message, QString("文字中含有空字符（NUL），不能写入或查找，本次操作未执行。"));
        QVERIFY(refused([&] { c.exec("UPDATE bmzd SET name='改' WHERE bmcode=?", {cut}); }));
        QVERIFY(refused([&] { c.insert("INSERT INTO bmzd(bmcode, name) VALUES (?, ?)", {"0303", cut}, "bmcode"); }));
        QVERIFY(refused([&] { c.query("SELECT name FROM bmzd WHERE bmcode=?", {cut}); }));
        QVERIFY(refused([&] { c.copyRows("bmzd", {"bmcode", "name"}, {{"0304", "a"}, {"0305", cut}}); }));
        c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('0306', 'kept')");
        tx.commit();
        QCOMPARE(c.scalar("SELECT string_agg(bmcode || name, ',' ORDER BY bmcode) FROM bmzd").toString(),
                 QString("0302仓库,0306kept"));
    }

    // A server restarted while the connection was idle: the first statement reports the lost connection
    // in words (nothing saved), the connection is open again and the statement run again works. Stopped
    // at once ("immediate", as after a power cut), libpq's first failure has no SQLSTATE and it still calls
    // the connection good. A server of its own: restarting the shared one would break the other tests.
    void idleConnectionAfterServerRestart() {
        TV_REQUIRE_PG();
        const QString script = qEnvironmentVariable("TALLYVANE_PGCLUSTER");
        if (script.isEmpty()) QSKIP("no cluster script (TALLYVANE_PGCLUSTER not set)");
        const QString dir = QStringLiteral("/tmp/tallyvane-restart-%1").arg(QCoreApplication::applicationPid());
        const QString port = QString::number(40000 + QCoreApplication::applicationPid() % 20000);
        QCOMPARE(QProcess::execute(script, {"start", dir, port}), 0);
        const auto stop = qScopeGuard([&] { QProcess::execute(script, {"stop", dir}); });
        auto c = PgConnection::open(QStringLiteral("host=%1 port=%2 user=postgres dbname=postgres").arg(dir, port));
        c->execScript("CREATE TABLE t(a text)");
        for (const char* mode : {"immediate", "fast"}) {
            QCOMPARE(QProcess::execute(script, {"restart", dir, mode}), 0);
            try {
                c->exec("INSERT INTO t(a) VALUES (?)", {mode});
                QFAIL("the lost connection went unnoticed");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), DbError::Kind::ConnectionLost);
                QVERIFY2(e.message().startsWith("与数据库服务器的连接中断（服务器可能已重新启动），本次操作没有保存任何数据；"
                                                "已重新连接，请再做一次。"),
                         qPrintable(e.message()));
                QVERIFY(canRunAgain(e));
            }
            QVERIFY(!c->inTransaction());
            c->exec("INSERT INTO t(a) VALUES (?)", {mode});
            QCOMPARE(c->scalar("SELECT count(*) FROM djdy").toInt(), 0);  // scratch tables made again
        }
        QCOMPARE(c->scalar("SELECT string_agg(a, ',' ORDER BY a) FROM t").toString(), QString("fast,immediate"));
    }

    // A statement that does not come back asks the waiter; 取消 stops it on the server and the connection
    // goes on working. A call made meanwhile (a window's timer) is told the connection is busy.
    void slowAnswerCanBeCancelled() {
        TV_REQUIRE_PG();
        PgTestDb db;
        PgConnection& c = db.conn();
        GiveUp waiter;
        waiter.nested = &c;
        QString state;
        QCOMPARE(kindOf([&] { c.scalar("SELECT pg_sleep(60)"); }, &state), DbError::Kind::Other);
        QCOMPARE(state, QString("57014"));  // cancelled on the server, not left running
        QCOMPARE(waiter.asked, QStringList{"正在等待数据库服务器答复…"});
        QCOMPARE(waiter.overs, 1);
        QCOMPARE(waiter.nestedKind, DbError::Kind::Busy);
        QCOMPARE(c.scalar("SELECT 1").toInt(), 1);
    }

    // A commit that waits for a synchronous standby which is gone: the operator stops waiting, the commit's
    // outcome is looked up by its save token (kept on this server: the work is there and the save stands),
    // and the connection made again does not freeze on the same standby.
    void commitWaitingForAGoneStandby() {
        TV_REQUIRE_PG();
        const QString script = qEnvironmentVariable("TALLYVANE_PGCLUSTER");
        if (script.isEmpty()) QSKIP("no cluster script (TALLYVANE_PGCLUSTER not set)");
        const QString dir = QStringLiteral("/tmp/tallyvane-standby-%1").arg(QCoreApplication::applicationPid());
        const QString port = QString::number(40000 + (QCoreApplication::applicationPid() + 7) % 20000);
        QCOMPARE(QProcess::execute(script, {"start", dir, port}), 0);
        const auto stop = qScopeGuard([&] { QProcess::execute(script, {"stop", dir}); });
        const QString info = QStringLiteral("host=%1 port=%2 user=postgres dbname=postgres").arg(dir, port);
        {
            auto admin = PgConnection::open(info);
            admin->execScript("CREATE TABLE t(a text)");
            admin->execScript("CREATE TABLE save_token(token text NOT NULL PRIMARY KEY, action text, done_at text)");
            admin->execScript("ALTER SYSTEM SET synchronous_standby_names = 'standby_gone'");
            admin->scalar("SELECT pg_reload_conf()");
        }
        QTest::qWait(500);  // the server has read its settings again
        auto c = PgConnection::open(info);
        GiveUp waiter;
        {
            Transaction tx(*c);
            c->exec("INSERT INTO t(a) VALUES ('kept')");
            tx.commit();  // returns: the lookup found the save token
        }
        QCOMPARE(waiter.asked.value(0), QString("正在等待数据库服务器确认保存…"));
        QCOMPARE(c->scalar("SELECT count(*) FROM t WHERE a='kept'").toInt(), 1);
        QCOMPARE(c->scalar("SELECT count(*) FROM save_token").toInt(), 1);
        QVERIFY(!c->inTransaction());
    }

    // A commit stopped while it still runs on the server (a check made at commit) is rolled back there:
    // the lookup claims the token, nothing is stored, and the operator is told to do it again.
    void cancelledCommitThatDidNotStore() {
        TV_REQUIRE_PG();
        PgTestDb db;
        PgConnection& c = db.conn();
        c.execScript("CREATE TABLE slow_commit(a text)");
        c.execScript("CREATE FUNCTION slow_commit_check() RETURNS trigger LANGUAGE plpgsql AS "
                     "$$BEGIN PERFORM pg_sleep(60); RETURN NULL; END$$");
        c.execScript("CREATE CONSTRAINT TRIGGER slow_commit_check AFTER INSERT ON slow_commit "
                     "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION slow_commit_check()");
        GiveUp waiter;
        {
            Transaction tx(c);
            c.exec("INSERT INTO slow_commit(a) VALUES ('lost')");
            try {
                tx.commit();
                QFAIL("a cancelled commit was taken for stored");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), DbError::Kind::ConnectionLost);
                QVERIFY2(e.message().contains("本次操作没有保存任何数据"), qPrintable(e.message()));
                QVERIFY(!e.maybeStored());
            }
        }
        QCOMPARE(waiter.asked.value(0), QString("正在等待数据库服务器确认保存…"));
        QCOMPARE(c.scalar("SELECT count(*) FROM slow_commit").toInt(), 0);
    }

    void serializationFailureIsRetryable() {
        TV_REQUIRE_PG();
        PgTestDb db;
        db.conn().exec("INSERT INTO code(dj_id, year, month) VALUES (1, 2026, '12')");
        auto other = db.connect();
        db.conn().execScript("BEGIN ISOLATION LEVEL REPEATABLE READ");
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM code").toInt(), 1);
        other->exec("UPDATE code SET abs='other' WHERE dj_id=1");
        QString state;
        QCOMPARE(kindOf([&] { db.conn().exec("UPDATE code SET abs='mine' WHERE dj_id=1"); }, &state),
                 DbError::Kind::Retryable);
        QCOMPARE(state, QString("40001"));
        db.conn().execScript("ROLLBACK");
    }

    void savepointsKeepTheOuterWork() {
        TV_REQUIRE_PG();
        PgTestDb db;
        PgConnection& c = db.conn();
        {
            Transaction outer(c);
            c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('01', 'outer')");
            {
                // A caught error inside its own savepoint leaves the transaction usable.
                Transaction inner(c);
                c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('02', 'inner')");
                QCOMPARE(kindOf([&] { c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('01', 'dup')"); }),
                         DbError::Kind::Constraint);
            }
            {
                Transaction kept(c);
                c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('03', 'kept')");
                kept.commit();
            }
            outer.commit();
        }
        QCOMPARE(c.scalar("SELECT string_agg(bmcode, ',' ORDER BY bmcode) FROM bmzd").toString(), QString("01,03"));
        {
            Transaction dropped(c);
            c.exec("DELETE FROM bmzd");
        }
        QCOMPARE(c.scalar("SELECT count(*) FROM bmzd").toInt(), 2);
    }

    void lostConnectionReconnects() {
        TV_REQUIRE_PG();
        PgTestDb db;
        PgConnection& c = db.conn();
        c.ensureScratchTables();
        auto admin = db.connect();
        {
            Transaction tx(c);
            c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('01', 'lost')");
            const qint64 pid = c.scalar("SELECT pg_backend_pid()").toLongLong();
            admin->scalar("SELECT pg_terminate_backend(?)", {pid});
            QCOMPARE(kindOf([&] { c.scalar("SELECT 1"); }), DbError::Kind::ConnectionLost);
            QCOMPARE(kindOf([&] { tx.commit(); }), DbError::Kind::ConnectionLost);
        }
        // The next statement works on the new connection, with its scratch tables; nothing was stored.
        QCOMPARE(c.scalar("SELECT count(*) FROM bmzd").toInt(), 0);
        QCOMPARE(c.scalar("SELECT count(*) FROM djdy").toInt(), 0);
        QVERIFY(!c.inTransaction());
    }

    void createDatabaseOnceOnly() {
        TV_REQUIRE_PG();
        const QString info = PgConnection::withDatabase(test::pgServer(), "tv_create_once_" +
                                                                             QString::number(QCoreApplication::applicationPid()));
        QVERIFY(PgConnection::createDatabase(info));
        QVERIFY(!PgConnection::createDatabase(info));
        PgConnection::dropDatabase(info);
        QCOMPARE(kindOf([&] { PgConnection::open(info); }), DbError::Kind::CantConnect);
    }
};

QTEST_GUILESS_MAIN(TestPgConnection)
#include "test_pgconnection.moc"
