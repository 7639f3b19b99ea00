#include "fixtures/pgdropproxy.h"
#include "fixtures/pgtestdb.h"
#include "store/connection.h"
#include "store/pgconnection.h"

#include <QtTest>
#include <functional>
#include <optional>

using namespace tv;
using test::PgDropProxy;
using test::PgTestDb;

namespace {

// The error a call throws, if any.
std::optional<DbError> errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e;
    }
    return std::nullopt;
}

QString rows(Connection& c) { return c.scalar("SELECT string_agg(a, ',' ORDER BY a) FROM t").toString(); }

}  // namespace

// The proxy between the program and the test server that loses the server's answer to a committed write.
class TestDropProxy : public QObject {
    Q_OBJECT
private slots:
    // Unarmed and armed, replies that commit no write reach the client whole: reads, a failed pipelined
    // write (rolled back at its Sync), writes inside an open transaction.
    void otherRepliesPassUnchanged() {
        TV_REQUIRE_PG();
        PgTestDb db(false);
        db.conn().execScript("CREATE TABLE t(a text PRIMARY KEY)");
        PgDropProxy proxy(db.conninfo());
        auto c = PgConnection::open(proxy.conninfoFor(db.conninfo()));
        const QString big(100000, QChar(0x7269));  // more than one read of the socket
        for (int armed : {0, 1}) {
            proxy.armDropAfterCommit(armed);
            QCOMPARE(c->scalar("SELECT ? || ?", {"仓库", armed}).toString(), "仓库" + QString::number(armed));
            QCOMPARE(c->scalar("SELECT ?::text", {big}).toString(), big);
            QCOMPARE(c->query("SELECT generate_series(1, 3000)").rowCount(), 3000);
            const auto e = errorOf([&] {
                Transaction tx(*c);
                tx.commitWith({{"INSERT INTO t VALUES (?)", {"x"}}, {"INSERT INTO t VALUES (?)", {"x"}}});
            });
            QVERIFY(e);
            QCOMPARE(e->kind(), DbError::Kind::Constraint);
            {
                Transaction tx(*c);
                c->exec("INSERT INTO t VALUES (?)", {QString::number(armed)});
                QCOMPARE(rows(*c), QString::number(armed));
            }
        }
        QCOMPARE(rows(db.conn()), QString());
        QCOMPARE(proxy.dropsDone(), 0);
        QCOMPARE(proxy.connectionsAccepted(), 1);
    }

    // A write the server committed: the client hears nothing back and finds its connection lost, while
    // the row is stored. The same connection object connects again through the proxy, still armed, and
    // goes on; each arming drops one reply.
    void committedWriteLosesItsReply_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("autocommit") << "autocommit";
        QTest::newRow("explicit commit") << "commit";
        QTest::newRow("pipelined") << "pipelined";
    }
    void committedWriteLosesItsReply() {
        TV_REQUIRE_PG();
        QFETCH(QString, how);
        PgTestDb db(false);
        db.conn().execScript("CREATE TABLE t(a text PRIMARY KEY)");
        PgDropProxy proxy(db.conninfo());
        auto c = PgConnection::open(proxy.conninfoFor(db.conninfo()));
        // Stores the value (pipelined: with a '!' the second statement adds).
        const auto write = [&](const QString& value) {
            if (how == "autocommit") {
                c->exec("INSERT INTO t VALUES (?)", {value});
            } else if (how == "commit") {
                Transaction tx(*c);
                c->exec("INSERT INTO t VALUES (?)", {value});
                tx.commit();
            } else {
                Transaction tx(*c);
                tx.commitWith({{"INSERT INTO t VALUES (?)", {value}}, {"UPDATE t SET a=a||'!' WHERE a=?", {value}}});
            }
        };
        const QString mark = how == "pipelined" ? "!" : "";

        proxy.armDropAfterCommit(2);
        for (const QString v : {"a", "b"}) {
            const auto e = errorOf([&] { write(v); });
            QVERIFY2(e, qPrintable(v));
            QCOMPARE(e->kind(), DbError::Kind::ConnectionLost);
            QCOMPARE(rows(db.conn()).split(',').last(), v + mark);
        }
        QCOMPARE(proxy.dropsDone(), 2);
        write("c");
        QCOMPARE(rows(*c), QStringList({"a", "b", "c"}).join(mark + ",") + mark);
        QCOMPARE(proxy.dropsDone(), 2);
        QCOMPARE(proxy.connectionsAccepted(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDropProxy)
#include "test_dropproxy.moc"
