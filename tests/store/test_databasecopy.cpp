#include "core/session/databasekeys.h"
#include "core/session/serverdatabase.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/pgtestdb.h"
#include "fixtures/testdb.h"
#include "store/connection.h"
#include "store/databasecopy.h"
#include "store/schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace tv;
using test::PgTestDb;

namespace {

// Every row of every stored table as text, sorted: two databases with equal dumps hold the same data.
QStringList dump(Connection& c) {
    QStringList out;
    for (const QString& t : schema::tableNames()) {
        // The server's record of its own commits, not data that is copied.
        if (t == QLatin1String("save_token")) continue;
        const RecordSet rs = c.query(QStringLiteral("SELECT %1 FROM %2").arg(schema::columnList(t).join(','), t));
        QStringList rows;
        for (int r = 0; r < rs.rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < rs.columnCount(); ++col) {
                const QVariant v = rs.value(r, col);
                cells << (v.isNull()                             ? QStringLiteral("NULL")
                          : v.typeId() == QMetaType::Double      ? QString::number(v.toDouble(), 'g', 17)
                                                                 : v.toString());
            }
            rows << t + ':' + cells.join('|');
        }
        rows.sort();
        out += rows;
    }
    return out;
}

// A server database name no other test uses; dropped at the end of the scope.
struct FreshServerName {
    QString text = PgConnection::withDatabase(test::pgServer(),
                                              "tv_copy_" + QUuid::createUuid().toString(QUuid::Id128).left(12));
    ~FreshServerName() {
        try {
            PgConnection::dropDatabase(text);
        } catch (...) {
        }
    }
};

bool serverDatabaseExists(const QString& text) {
    auto admin = PgConnection::open(PgConnection::withDatabase(test::pgServer(), "postgres"));
    const QString name = text.section("dbname='", 1).section('\'', 0, 0);
    return admin->scalar("SELECT count(*) FROM pg_database WHERE datname=?", {name}).toInt() == 1;
}


// The copy, creation and drop as the command line reports them: true when done; the line it prints in
// *summary, the refusal's text in *error.
bool copyInto(const QString& from, const QString& to, QString* summary, QString* error,
              const std::function<void(Connection&)>& beforeCheck = {}) {
    const Refusable<QString> done = ServerDatabase::copy(from, to, beforeCheck);
    *summary = done.value;
    *error = done.why();
    return done.ok();
}
bool createOn(const QString& text, bool demo, const QDate& today, QString* error) {
    const std::optional<Refusal> refusal = ServerDatabase::create(text, demo, today);
    *error = refusal ? refusal->text : QString();
    return !refusal;
}
bool dropIfEmpty(const QString& text, QString* error) {
    const std::optional<Refusal> refusal = ServerDatabase::dropEmpty(text);
    *error = refusal ? refusal->text : QString();
    return !refusal;
}

}  // namespace

class TestDatabaseCopy : public QObject {
    Q_OBJECT
    std::unique_ptr<test::IsolatedSettings> m_settings;

private slots:
    void initTestCase() { m_settings = std::make_unique<test::IsolatedSettings>(); }

    void serverTextIsCheckedBeforeUse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::addColumn<bool>("server");      // what the command line takes it for
        QTest::newRow("service name") << "stock" << "" << false;
        QTest::newRow("service=") << "service=stock" << "" << true;
        QTest::newRow("uri") << "postgresql://clerk@db1:5432/stock?sslmode=verify-full" << "" << true;
        QTest::newRow("key=value") << "host=db1 dbname=stock user=clerk" << "" << true;
        QTest::newRow("password=") << "host=db1 dbname=stock password=secret" << "含有口令" << true;
        QTest::newRow("uri password") << "postgresql://clerk:secret@db1/stock" << "含有口令" << true;
        QTest::newRow("sslpassword") << "service=stock sslpassword=secret" << "含有口令" << true;
        QTest::newRow("empty") << "  " << "请填写" << false;
        QTest::newRow("unreadable") << "host='db1 password=secret" << "格式不对" << true;
        QTest::newRow("file") << "/srv/data/stock.db" << "" << false;
    }
    void serverTextIsCheckedBeforeUse() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(bool, server);
        const auto r = ServerDatabase::checkText(text);
        if (refusal.isEmpty()) {
            QVERIFY2(!r, r ? qPrintable(r->text) : "");
        } else {
            QVERIFY(r);
            QVERIFY2(r->text.contains(refusal), qPrintable(r->text));
            QVERIFY(!r->text.contains("secret"));
            QCOMPARE(r->field, ServerDatabase::kServiceField);
        }
        QCOMPARE(ServerDatabase::isServer(text), server);
    }

    // --create-database on a server: the delivered rows (and the sample data) in a new database; a
    // database that holds our tables already is left alone; a text with a password creates nothing.
    void createOnServer() {
        TV_REQUIRE_PG();
        FreshServerName target;
        QString error;
        QVERIFY2(createOn(target.text, true, QDate(2026, 12, 13), &error), qPrintable(error));
        auto conn = ServerDatabase::open(target.text);
        QCOMPARE(conn->scalar("SELECT count(*) FROM czyzd WHERE czy_name='system'").toInt(), 1);
        QCOMPARE(conn->scalar("SELECT count(*) FROM dh_codedict").toInt(), 19);
        const int vouchers = conn->scalar("SELECT count(*) FROM code").toInt();
        QVERIFY(vouchers > 0);

        QVERIFY(!createOn(target.text, false, QDate(2026, 12, 13), &error));
        QVERIFY2(error.contains("已有本程序的表"), qPrintable(error));
        QCOMPARE(conn->scalar("SELECT count(*) FROM code").toInt(), vouchers);

        FreshServerName withPassword;
        QVERIFY(!createOn(withPassword.text + " password=secret", false, QDate(2026, 12, 13), &error));
        QVERIFY2(error.contains("含有口令") && !error.contains("secret"), qPrintable(error));
        QVERIFY(!serverDatabaseExists(withPassword.text));
    }

    // A bare word names a service when the service file defines it (and no such file exists): the
    // command line and the settings reach the server through it.
    void serviceNameFromTheServiceFile() {
        TV_REQUIRE_PG();
        QTemporaryDir dir;
        const QString name = "tvsvc_" + QUuid::createUuid().toString(QUuid::Id128).left(10);
        QString params = test::pgServer();
        params.replace(QRegularExpression("dbname=\\S+"), "dbname=" + name);
        QFile f(dir.filePath("pg_service.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[other]\nhost=/nowhere\n\n[" + name + "]\n" + params.split(' ').join('\n') + "\n").toUtf8());
        f.close();
        qputenv("PGSERVICEFILE", f.fileName().toUtf8());
        FreshServerName cleanup;
        cleanup.text = PgConnection::withDatabase(test::pgServer(), name);

        QVERIFY(ServerDatabase::isServer(name));
        QVERIFY(!ServerDatabase::isServer(name + "x"));
        QString error;
        QVERIFY2(createOn(name, false, QDate(2026, 12, 13), &error), qPrintable(error));
        QCOMPARE(ServerDatabase::open(name)->scalar("SELECT current_database()").toString(), name);
        qunsetenv("PGSERVICEFILE");
        QVERIFY(!ServerDatabase::isServer(name));
    }

    // File -> server -> file keeps every row, value and id, and the counters go on after the highest
    // id the source ever gave (also one of a row deleted since).
    void roundTripKeepsRowsIdsAndCounters() {
        TV_REQUIRE_PG();
        test::TestDb file(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        file.expectLedgerFindings();  // a line of awkward values, alone, to copy
        Connection& src = file.conn();
        src.exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, count, price, amount, abs, bj) "
                 "VALUES (9001, '2026-12-13', 2026, '12', '01', '0201', NULL, 1234567.891234, 0.1, ?, ?, '1')",
                 {0.1 + 0.2, QString("tab\there\nnew line \\ back 'quote' \"dq\" 中文")});
        const qint64 gone = src.insert("INSERT INTO code(dj_id, year, month, bj) VALUES (9999, 2026, '12', '1')");
        src.exec("DELETE FROM code WHERE id=?", {gone});
        const QStringList original = dump(src);

        FreshServerName server;
        QString summary, error;
        QVERIFY2(copyInto(file.file(), server.text, &summary, &error), qPrintable(error));
        QVERIFY2(summary.contains("核对相符"), qPrintable(summary));
        {
            auto pg = ServerDatabase::open(server.text);
            QCOMPARE(dump(*pg), original);
            QCOMPARE(pg->insert("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2027, '01', '1')"), gone + 1);
            pg->exec("DELETE FROM code WHERE id=?", {gone + 1});
        }

        QTemporaryDir dir;
        const QString back = dir.filePath("back.db");
        QVERIFY2(copyInto(server.text, back, &summary, &error), qPrintable(error));
        QVERIFY(!QFile::exists(back + ".part"));
        auto copy = Connection::open(back, DatabaseKeys::kept(back));
        QCOMPARE(dump(*copy), original);
        QCOMPARE(copy->insert("INSERT INTO code(dj_id, year, month, bj) VALUES (1, 2027, '01', '1')"), gone + 2);
    }

    // A figure that differs after the copy undoes it and says which: the target holds nothing of ours.
    void mismatchRollsBack() {
        TV_REQUIRE_PG();
        test::TestDb file(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const auto loseOneLine = [](Connection& to) {
            to.exec("DELETE FROM ckv WHERE id=(SELECT max(id) FROM ckv)");
        };
        PgTestDb empty(false);
        QString summary, error;
        QVERIFY(!copyInto(file.file(), empty.conninfo(), &summary, &error, loseOneLine));
        QVERIFY2(error.contains("核对不符") && error.contains("ckv"), qPrintable(error));
        for (const QString& t : schema::tableNames()) QVERIFY2(!empty.conn().tableExists(t), qPrintable(t));

        QTemporaryDir dir;
        const QString to = dir.filePath("copy.db");
        error.clear();
        QVERIFY(!copyInto(file.file(), to, &summary, &error,
                                      loseOneLine));
        QVERIFY2(error.contains("核对不符"), qPrintable(error));
        QVERIFY(!QFile::exists(to));
        QVERIFY(!QFile::exists(to + ".part"));
    }

    // What an interrupted copy left is cleared up: a file's part and its journal go at the next copy to
    // that file; a server database an earlier copy created and left empty is named when a copy into it
    // fails, and can be dropped, only while it holds nothing.
    void leftoversOfAnInterruptedCopy() {
        test::TestDb file(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        QTemporaryDir dir;
        const QString to = dir.filePath("copy.db");
        for (const QString& left : {to + ".part", to + ".part-journal"}) {
            QFile f(left);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'j'));
        }
        QString summary, error;
        QVERIFY2(copyInto(file.file(), to, &summary, &error), qPrintable(error));
        QVERIFY(!QFile::exists(to + ".part"));
        QVERIFY(!QFile::exists(to + ".part-journal"));
        QCOMPARE(dump(*Connection::open(to, DatabaseKeys::kept(to))), dump(file.conn()));

        TV_REQUIRE_PG();
        FreshServerName target;
        QVERIFY(PgConnection::createDatabase(target.text));  // what a copy killed midway leaves
        QVERIFY(ServerDatabase::isEmpty(target.text));
        const auto loseOneLine = [](Connection& c) { c.exec("DELETE FROM ckv WHERE id=(SELECT max(id) FROM ckv)"); };
        QVERIFY(!copyInto(file.file(), target.text, &summary, &error, loseOneLine));
        QVERIFY2(error.contains("核对不符") && error.contains("目标数据库是空的"), qPrintable(error));
        QVERIFY(serverDatabaseExists(target.text));
        QVERIFY(ServerDatabase::isEmpty(target.text));

        PgConnection::open(target.text)->execScript("CREATE TABLE other(x integer)");
        QVERIFY(!ServerDatabase::isEmpty(target.text));
        QVERIFY(!dropIfEmpty(target.text, &error));
        QVERIFY2(error.contains("不是空的"), qPrintable(error));
        QVERIFY(serverDatabaseExists(target.text));
        PgConnection::open(target.text)->execScript("DROP TABLE other");
        QVERIFY2(dropIfEmpty(target.text, &error), qPrintable(error));
        QVERIFY(!serverDatabaseExists(target.text));
        // A database this copy creates is dropped by the copy itself when it fails, as before.
        QVERIFY(!copyInto(file.file(), target.text, &summary, &error, loseOneLine));
        QVERIFY(!error.contains("目标数据库是空的"));
        QVERIFY(!serverDatabaseExists(target.text));
    }

    // What is there already is never overwritten, and a source that is not ours is not copied.
    void targetsInUseAreLeftAlone() {
        TV_REQUIRE_PG();
        test::TestDb file;
        QString summary, error;

        QTemporaryDir dir;
        const QString precious = dir.filePath("precious.db");
        {
            QFile f(precious);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the only copy");
        }
        QVERIFY(!copyInto(file.file(), precious, &summary, &error));
        QVERIFY2(error.contains("文件已存在"), qPrintable(error));
        QFile f(precious);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the only copy"));

        PgTestDb inUse;
        inUse.conn().exec("INSERT INTO bmzd(bmcode, name) VALUES ('01', '在用')");
        QVERIFY(!copyInto(file.file(), inUse.conninfo(), &summary, &error));
        QVERIFY2(error.contains("已有本程序的表"), qPrintable(error));
        QCOMPARE(inUse.conn().scalar("SELECT count(*) FROM bmzd").toInt(), 1);
        QCOMPARE(inUse.conn().scalar("SELECT count(*) FROM ztinfo").toInt(), 0);

        PgTestDb notOurs(false);
        notOurs.conn().execScript("CREATE TABLE other(x integer)");
        QVERIFY(!copyInto(notOurs.conninfo(), dir.filePath("x.db"), &summary, &error));
        QVERIFY2(error.contains("不是本程序的数据库"), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath("x.db")));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseCopy)
#include "test_databasecopy.moc"
