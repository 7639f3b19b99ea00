// The connection as the rest of the program sees it: portable error kinds, new ids, prepared
// statements that survive errors and schema changes, two programs on one file, a read-only file.
#include "core/session/oplog.h"
#include "fixtures/testdb.h"
#include "store/connection.h"
#include "store/databasebuilder.h"

#include <QtTest>
#include <chrono>
#include <thread>

using namespace tv;

namespace {

DbErrorKind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.kind();
    }
    return DbErrorKind::Other;
}

}  // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void errorsCarryTheirKind() {
        test::TestDb db;
        Connection& c = db.conn();
        QCOMPARE(kindOf([&] { Connection::open(db.dir() + "/none.db", "906"); }), DbErrorKind::MissingFile);
        QCOMPARE(kindOf([&] { Connection::open(db.file(), "907"); }), DbErrorKind::NotADatabaseOrWrongKey);
        QFile junk(db.dir() + "/junk.db");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QCOMPARE(kindOf([&] { Connection::open(junk.fileName(), "906"); }), DbErrorKind::NotADatabaseOrWrongKey);

        try {
            c.query("SELECT * FROM nosuchtable");
            QFAIL("no error");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbErrorKind::MissingTable);
            QCOMPARE(e.subject(), QString("nosuchtable"));
        }
        // czy_name is unique; a duplicate is a constraint violation.
        QCOMPARE(kindOf([&] { c.exec("INSERT INTO czyzd(czy_name, sys_tag) VALUES ('system', 0)"); }),
                 DbErrorKind::Constraint);
        QCOMPARE(kindOf([&] { c.exec("SELEKT 1"); }), DbErrorKind::Other);
    }

    // A text holding NUL is refused before the engine sees it, whatever the statement: nothing is found,
    // changed or added, and the operator reads why.
    void nulInTextIsRefused() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        Connection& c = db.conn();
        c.exec("INSERT INTO bmzd(bmcode, name) VALUES ('0302', '仓库')");
        const QString cut = QString("0302") + QChar(0) + "X";
        const QList<std::function<void()>> statements = {
            [&] { c.exec("DELETE FROM bmzd WHERE bmcode=?", {cut}); },
            [&] { c.exec("UPDATE bmzd SET name='改' WHERE bmcode=?", {cut}); },
            [&] { c.insert("INSERT INTO bmzd(bmcode, name) VALUES (?, ?)", {"0303", cut}, "bmcode"); },
            [&] { c.query("SELECT name FROM bmzd WHERE bmcode=?", {cut}); },
        };
        for (const auto& run : statements) {
            try {
                run();
                QFAIL("a text with NUL reached the file");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), DbErrorKind::DataType);
                QCOMPARE(e.message(), QString("文字中含有空字符（NUL），不能写入或查找，本次操作未执行。"));
            }
        }
        QCOMPARE(c.scalar("SELECT count(*) FROM bmzd").toInt(), 1);
        QCOMPARE(c.scalar("SELECT name FROM bmzd WHERE bmcode='0302'").toString(), QString("仓库"));
        // Other control characters and binary values pass: the rules refuse typed ones, copies keep stored ones.
        c.exec("UPDATE bmzd SET bmsm=? WHERE bmcode=?", {QString("a\tb"), "0302"});
        QCOMPARE(c.scalar("SELECT bmsm FROM bmzd WHERE bmcode='0302'").toString(), QString("a\tb"));
    }

    void insertReturnsTheNewKey() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        Connection& c = db.conn();
        const qint64 a = c.insert("INSERT INTO czyrz(czyname, czyxm) VALUES (?, ?)", {"a", "x"}, "tag");
        const qint64 b = c.insert("INSERT INTO czyrz(czyname, czyxm) VALUES (?, ?)", {"b", "x"}, "tag");
        QVERIFY(a > 0);
        QCOMPARE(b, a + 1);
        QCOMPARE(c.scalar("SELECT czyname FROM czyrz WHERE tag=?", {b}).toString(), QString("b"));
        const qint64 line = c.insert("INSERT INTO ckv(dj_id, year, month, headcode) VALUES (1, 2026, '12', 'g')");
        QCOMPARE(c.scalar("SELECT headcode FROM ckv WHERE id=?", {line}).toString(), QString("g"));
    }

    // A statement kept prepared for reuse must not hold the table after it failed, nor break when the
    // table it reads is dropped and made again.
    void preparedStatementsSurviveErrorsAndSchemaChanges() {
        test::TestDb db;
        Connection& c = db.conn();
        c.execScript("CREATE TABLE t (k TEXT UNIQUE, n INTEGER)");
        c.exec("INSERT INTO t VALUES (?, ?)", {"a", 1});
        QVERIFY_THROWS_EXCEPTION(DbError, c.exec("INSERT INTO t VALUES (?, ?)", {"a", 2}));
        QCOMPARE(c.query("SELECT k, n FROM t WHERE n>?", {0}).rowCount(), 1);
        c.execScript("DROP TABLE t");  // fails with "table is locked" while a statement is left running
        c.execScript("CREATE TABLE t (k TEXT, n INTEGER, extra TEXT)");
        c.exec("INSERT INTO t(k, n) VALUES (?, ?)", {"b", 5});
        const RecordSet rs = c.query("SELECT k, n FROM t WHERE n>?", {0});
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.value(0, "k").toString(), QString("b"));
        // A value bound in one use does not linger into the next.
        QCOMPARE(c.query("SELECT k FROM t WHERE n>?", {9}).rowCount(), 0);
    }

    // A result keeps each cell as the engine gave it, also where one column mixes kinds (the file types
    // a value, not a column): numbers as numbers, text (empty text is not NULL), bytes, NULL. A row
    // replaced after a write and a set built by hand keep theirs too.
    void recordSetCellsKeepTheirKind() {
        test::TestDb db;
        Connection& c = db.conn();
        c.execScript("CREATE TABLE t (k INTEGER, v)");
        const QByteArray blob("\x00\x01\xff", 3);
        c.exec("INSERT INTO t VALUES (1, ?), (2, ?), (3, ?), (4, ?), (5, ?), (6, ?)",
               {qlonglong(1) << 40, 2.5, QString("青石 O'B"), QString(""), QVariant(), blob});
        RecordSet rs = c.query("SELECT k, v FROM t ORDER BY k");
        QCOMPARE(rs.rowCount(), 6);
        QCOMPARE(rs.value(0, 1).typeId(), int(QMetaType::LongLong));
        QCOMPARE(rs.value(0, 1).toLongLong(), qlonglong(1) << 40);
        QCOMPARE(rs.value(1, 1).typeId(), int(QMetaType::Double));
        QCOMPARE(rs.value(1, 1).toDouble(), 2.5);
        QCOMPARE(rs.value(2, "V").toString(), QString("青石 O'B"));
        QCOMPARE(rs.value(3, 1).typeId(), int(QMetaType::QString));
        QVERIFY(rs.value(3, 1).toString().isEmpty());
        QVERIFY(rs.value(4, 1).isNull());
        QCOMPARE(rs.value(5, 1).toByteArray(), blob);
        QCOMPARE(rs.indexOf("v", "青石 O'B"), 2);
        QCOMPARE(rs.indexOf("v", "2.5"), 1);
        QCOMPARE(rs.indexOf("v", ""), 3);
        QCOMPARE(rs.indexOf("v", "nope"), -1);

        rs.setRow(2, {QVariant(33), QDate(2026, 3, 5)});
        QCOMPARE(rs.row(2), QVector<QVariant>({QVariant(33), QVariant(QDate(2026, 3, 5))}));
        QCOMPARE(rs.value(2, 1).typeId(), int(QMetaType::QDate));
        QCOMPARE(rs.value(1, 1).toDouble(), 2.5);  // the rows around it are untouched
        QCOMPARE(rs.value(3, 0).toInt(), 4);
        QCOMPARE(rs.indexOf("v", "青石 O'B"), -1);

        const RecordSet hand({"a", "b"}, QVector<QVariant>{QString("x"), QVariant(), QString(), 7});
        QCOMPARE(hand.rowCount(), 2);
        QVERIFY(hand.value(1, 0).toString().isNull());
        QCOMPARE(hand.value(1, 1).typeId(), int(QMetaType::Int));
        QVERIFY(hand.value(0, 1).isNull());
        QVERIFY(!hand.value(0, 0).toString().isNull());
    }

    // Two programs on one file (a shared folder): saves alternate and each sees the other's rows.
    void twoConnectionsSaveAlternately() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        auto other = Connection::open(db.file(), "906");
        Connection* conns[] = {&db.conn(), other.get()};
        for (int i = 0; i < 40; ++i) {
            Connection& c = *conns[i % 2];
            Transaction tx(c);
            const qint64 id = c.insert("INSERT INTO code(dj_id, year, month, bj) VALUES (?, 2026, '12', '1')", {i + 1});
            c.exec("INSERT INTO ckv(dj_id, year, month, headcode, count, bj, vals) VALUES (?, 2026, '12', ?, 1, '1', 1)",
                   {i + 1, QString::number(id)});
            tx.commit();
            QCOMPARE(conns[(i + 1) % 2]->scalar("SELECT count(*) FROM code").toInt(), i + 1);
        }
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv").toInt(), 40);
        QCOMPARE(other->scalar("SELECT count(DISTINCT dj_id) FROM ckv").toInt(), 40);
    }

    // A program opening the file while another one is in the middle of a save waits for it instead of
    // failing with "database is locked".
    void openWaitsForAnotherProgramsSave() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        auto writer = Connection::open(db.file(), "906");
        writer->execScript("BEGIN EXCLUSIVE");
        writer->exec("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2026, '12', '1')");
        std::thread finish([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            writer->execScript("COMMIT");
        });
        std::unique_ptr<Connection> reader;
        QString error;
        try {
            reader = Connection::open(db.file(), "906");
        } catch (const DbError& e) {
            error = e.message();
        }
        finish.join();
        QVERIFY2(reader, qPrintable(error));
        QCOMPARE(reader->scalar("SELECT count(*) FROM code").toInt(), 1);
    }

    // A save that meets a lock held longer than it waits fails as Busy and writes nothing.
    void saveMeetingALongLockIsBusy() {
        test::TestDb db;
        db.expectLedgerFindings();  // rows of the store layer's own, no ledger
        Connection::Options quick;
        quick.busyTimeoutMs = 100;
        auto second = Connection::open(db.file(), "906", quick);
        Transaction hold(db.conn());
        db.conn().exec("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2026, '12', '1')");
        QCOMPARE(kindOf([&] {
                     Transaction tx(*second);
                     second->exec("INSERT INTO code(dj_id, year, month, bj) VALUES (2, 2026, '12', '1')");
                     tx.commit();
                 }),
                 DbErrorKind::Busy);
        hold.commit();
        QCOMPARE(second->scalar("SELECT count(*) FROM code WHERE dj_id=2").toInt(), 0);
    }

    // Opened for reading: queries work, writes fail as ReadOnly, the operator log writes nothing.
    void readOnlyDatabase() {
        test::TestDb db;
        Connection::Options ro;
        ro.readOnly = true;
        Session s(Connection::open(db.file(), "906", ro));
        QVERIFY(s.isReadOnly());
        QVERIFY(!db.session().isReadOnly());
        QCOMPARE(s.db_conn().scalar("SELECT count(*) FROM ztinfo").toInt(), 1);
        QCOMPARE(kindOf([&] { s.db_conn().exec("DELETE FROM czyrz"); }), DbErrorKind::ReadOnly);
        QCOMPARE(kindOf([&] {
                     Transaction tx(s.db_conn());
                     s.db_conn().exec("INSERT INTO code(dj_id, year, month) VALUES (1, 2026, '12')");
                     tx.commit();
                 }),
                 DbErrorKind::ReadOnly);
        s.current_operator = "system";
        log_open(s, "入库单");
        log_close(s, "入库单");
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz").toInt(), 0);
    }

    // The page cache of the program's connection is a setting; the engine takes it.
    void cacheSizeIsApplied() {
        test::TestDb db;
        Connection::Options o;
        o.cacheMb = 64;
        auto c = Connection::open(db.file(), "906", o);
        QCOMPARE(c->scalar("PRAGMA cache_size").toInt(), -64 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
