#include "fixtures/pgtestdb.h"
#include "store/connection.h"
#include "store/pgconnection.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

// The program's command line, run as an installer or a newcomer runs it: on a machine without a screen.
class TestCommandLine : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

    int run(const QStringList& args, QString* err = nullptr, const QByteArray& input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(TALLYVANE_BIN, args);
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) return -1;
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    // The new file is encrypted with the key 906 and holds the delivered rows; with --demo, sample data too.
    void createDatabaseWithoutAScreen() {
        const QString file = m_home.filePath("new.db");
        QString err;
        QCOMPARE(run({"--create-database", file}, &err), 0);
        QVERIFY2(err.isEmpty() || !err.contains("platform plugin"), qPrintable(err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        f.close();
        QVERIFY(!QFile::exists(file + ".part"));
        auto conn = Connection::open(file, "906");
        QCOMPARE(conn->scalar("SELECT count(*) FROM czyzd WHERE czy_name='system'").toInt(), 1);
        QCOMPARE(conn->scalar("SELECT count(*) FROM code").toInt(), 0);

        const QString demo = m_home.filePath("demo.db");
        QCOMPARE(run({"--create-database", demo, "--demo"}), 0);
        QVERIFY(Connection::open(demo, "906")->scalar("SELECT count(*) FROM code").toInt() > 0);

        if (!QStandardPaths::findExecutable("sqlcipher").isEmpty()) {
            QProcess p;
            p.start("sqlcipher", {file});
            p.write("PRAGMA key='906';\nSELECT count(*) FROM dh_codedict;\n");
            p.closeWriteChannel();
            QVERIFY(p.waitForFinished());
            QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n').last(), QString("19"));
        }
    }

    // An existing file is never overwritten: it may be the only copy of someone's data.
    void existingFileIsKept() {
        const QString file = m_home.filePath("precious.db");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the only copy");
        }
        QString err;
        QCOMPARE(run({"--create-database", file}, &err), 1);
        QVERIFY2(err.contains("文件已存在"), qPrintable(err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the only copy"));
    }

    // A server as the target of --create-database, then --copy-database to a file and to another
    // server database; each refuses to write over what is there.
    void serverCommands() {
        TV_REQUIRE_PG();
        test::PgTestDb first(false), second(false);
        QString err;
        QCOMPARE(run({"--create-database", first.conninfo(), "--demo"}, &err), 0);
        const int lines = first.conn().scalar("SELECT count(*) FROM ckv").toInt();
        QVERIFY(lines > 0);
        QCOMPARE(run({"--create-database", first.conninfo()}, &err), 1);
        QVERIFY2(err.contains("已有本程序的表"), qPrintable(err));
        QCOMPARE(first.conn().scalar("SELECT count(*) FROM ckv").toInt(), lines);

        const QString file = m_home.filePath("fromserver.db");
        QCOMPARE(run({"--copy-database", first.conninfo(), file}, &err), 0);
        QCOMPARE(Connection::open(file, "906")->scalar("SELECT count(*) FROM ckv").toInt(), lines);
        QCOMPARE(run({"--copy-database", file, second.conninfo()}, &err), 0);
        QCOMPARE(second.conn().scalar("SELECT count(*) FROM ckv").toInt(), lines);
        QCOMPARE(run({"--copy-database", file, second.conninfo()}, &err), 1);
        QCOMPARE(run({"--copy-database", file}, &err), 2);
    }

    // An empty database left on the server by a copy that never finished is named when a copy to it
    // fails, and dropped only on the operator's "y".
    void emptyServerDatabaseIsOffered() {
        TV_REQUIRE_PG();
        const QString target = PgConnection::withDatabase(test::pgServer(), "tv_left_" + QString::number(QDateTime::currentMSecsSinceEpoch()));
        QVERIFY(PgConnection::createDatabase(target));
        auto exists = [&] {
            auto admin = PgConnection::open(PgConnection::withDatabase(test::pgServer(), "postgres"));
            return admin->scalar("SELECT count(*) FROM pg_database WHERE datname=?",
                                 {target.section("dbname='", 1).section('\'', 0, 0)})
                       .toInt() == 1;
        };
        const QString missing = m_home.filePath("missing.db");
        QString err;
        QCOMPARE(run({"--copy-database", missing, target}, &err, "n\n"), 1);
        QVERIFY2(err.contains("目标数据库是空的") && err.contains("仍留在服务器上"), qPrintable(err));
        QVERIFY(exists());
        QCOMPARE(run({"--copy-database", missing, target}, &err), 1);  // no answer: kept
        QVERIFY(exists());
        QCOMPARE(run({"--copy-database", missing, target}, &err, "y\n"), 1);
        QVERIFY2(err.contains("已删除"), qPrintable(err));
        QVERIFY(!exists());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
