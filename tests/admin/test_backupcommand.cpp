// tallyvane --backup and --restore as a scheduled job runs them: the menu's verified backup into a folder,
// the newest N of this database's backups kept and nothing else in the folder touched; a refused login
// writes nothing; a restore never writes over a database there is, and a restored backup holds the
// figures of the database it was taken from and passes the ledger check.
#include "fixtures/isolatedsettings.h"
#include "fixtures/pgtestdb.h"
#include "fixtures/scriptrun.h"
#include "fixtures/testdb.h"
#include "core/session/databasekeys.h"
#include "core/session/serverdatabase.h"
#include "store/connection.h"
#include "store/databasecopy.h"
#include "store/passwordhash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// What --backup said it made: the path after "备份文件：" on its last line.
QString madeFile(const ScriptRun& r) {
    return r.out.trimmed().section(QStringLiteral("备份文件："), 1);
}

QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

void setTime(const QString& file, const QDateTime& when) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

void writeFile(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A new database on the test server, dropped at the end of the scope.
struct NewServerDatabase {
    QString conninfo = PgConnection::withDatabase(pgServer(), "tv_restored_" + QUuid::createUuid().toString(QUuid::Id128).left(12));
    ~NewServerDatabase() {
        try {
            PgConnection::dropDatabase(conninfo);
        } catch (...) {
        }
    }
};

}  // namespace

class TestBackupCommand : public QObject {
    Q_OBJECT
    IsolatedSettings m_settings;
    ScriptRunner m_program{TALLYVANE_BIN};
    ScriptRun run(const QStringList& args, const QByteArray& password = "system") { return m_program.run(args, password); }
    // What this engine's backups are called.
    static QString ext() { return onServer() ? "dump" : "bak"; }

private slots:
    void init() { m_settings.clear(); }

    // Four runs with --keep 3, a day apart as a daily timer makes them: the oldest goes, the three newest
    // stay (the one just made among them) and each is a backup of this database; a file of another
    // program and one that only looks like a backup are left.
    void keepsTheNewestOfThisDatabase() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        QTemporaryDir folder;
        const QString notes = folder.filePath("notes.txt");
        const QString lookalike = folder.filePath("data2020111." + ext());
        writeFile(notes, "not a backup");
        writeFile(lookalike, "neither is this");
        setTime(lookalike, QDateTime::currentDateTime().addYears(-6));

        QStringList made;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < 4; ++i) {
            const ScriptRun r = run({"--backup", "--to", folder.path(), "--keep", "3", "--user", "system"});
            QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
            made << madeFile(r);
            QVERIFY2(QFileInfo(made.last()).isFile() && !made.mid(0, i).contains(made.last()), qPrintable(r.out));
            // Made 3, 2, 1 days ago and now.
            if (i < 3) setTime(made.last(), now.addDays(i - 3));
            QCOMPARE(r.err.trimmed(), i < 3 ? QString() : "已删除旧备份：" + made.first());
        }
        QStringList expected{QFileInfo(notes).fileName(), QFileInfo(lookalike).fileName()};
        for (const QString& f : made.mid(1)) expected << QFileInfo(f).fileName();
        expected.sort();
        QCOMPARE(filesIn(folder.path()), expected);
        QCOMPARE(readFile(notes), QByteArray("not a backup"));
        QCOMPARE(readFile(lookalike), QByteArray("neither is this"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='system' AND czyxm LIKE '数据备份 data%'").toInt(), 4);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='删除旧备份 1 个'").toInt(), 1);

        // Each backup kept restores to the database's figures (but for the operator log, which each
        // backup made since has added to).
        DatabaseCopy::Figures figures = DatabaseCopy::figures(db.conn());
        figures.remove("czyrz 行数");
        for (const QString& file : made.mid(1)) {
            NewServerDatabase server;
            const QString to = onServer() ? server.conninfo : folder.filePath(QFileInfo(file).completeBaseName() + ".db");
            const ScriptRun r = run({"--restore", file, to});
            QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
            auto restored = onServer() ? ServerDatabase::open(to) : DatabaseKeys::open(to, {}).conn;
            DatabaseCopy::Figures got = DatabaseCopy::figures(*restored);
            got.remove("czyrz 行数");
            QCOMPARE(got, figures);
        }
    }

    // A login the backup refuses writes nothing into the folder: a wrong password, an operator without
    // the right, no operator. An operator with the right 数据备份 and no other makes the backup.
    void refusedLoginWritesNothing() {
        TestDb db;
        useDatabase(db);
        const qint64 id = db.conn().insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('clerk', ?, 0)",
                                           {passwordhash::hash("pw")}, "czy_no");
        db.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('clerk', ?, '单据查询')", {id});
        const qint64 backupOnly = db.conn().insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('nightly', ?, 0)",
                                                   {passwordhash::hash("night")}, "czy_no");
        db.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('nightly', ?, '数据备份')", {backupOnly});
        QTemporaryDir folder;
        const struct {
            QStringList user;
            QByteArray password;
            int code;
            QString error;
        } cases[] = {
            {{"--user", "system"}, "wrong", 1, "口令错误!"},
            {{"--user", "clerk"}, "pw", 1, "操作员 clerk 没有“数据备份”的权限，不能备份！"},
            {{}, "system", 2, "请用 --user 指定操作员！"},
            {{"--user", "system", "--keep", "0"}, "system", 2, "--keep 要给一个不小于 1 的整数：0"},
        };
        for (const auto& c : cases) {
            const ScriptRun r = run(QStringList{"--backup", "--to", folder.path()} + c.user, c.password);
            QCOMPARE(r.code, c.code);
            QCOMPARE(r.err.trimmed(), c.error);
            QCOMPARE(r.out, QString());
            QCOMPARE(filesIn(folder.path()), QStringList());
        }
        const ScriptRun r = run({"--backup", "--to", folder.path(), "--user", "nightly"}, "night");
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(filesIn(folder.path()), QStringList{QFileInfo(madeFile(r)).fileName()});
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='nightly' AND czyxm LIKE '数据备份 data%'").toInt(), 1);
    }

    // A restore never writes over a database there is: a file of that name, a server database of that
    // name (this very one); and a backup goes only to a database of its own engine.
    void restoreRefusesAnExistingTarget() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        QTemporaryDir folder;
        ScriptRun r = run({"--backup", "--to", folder.path(), "--user", "system"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        const QString backup = madeFile(r);
        const qint64 lines = db.conn().scalar("SELECT count(*) FROM ckv").toLongLong();

        if (onServer()) {
            r = run({"--restore", backup, db.conninfo()});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.startsWith("未恢复：服务器上已有这个数据库，未改写"), qPrintable(r.err));
            QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv").toLongLong(), lines);
            r = run({"--restore", backup, folder.filePath("restored.db")});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.startsWith("未恢复：这是服务器数据库的备份（pg_dump），只能恢复到服务器上的新数据库"), qPrintable(r.err));
        } else {
            const QString existing = folder.filePath("existing.db");
            writeFile(existing, "an operator's file");
            r = run({"--restore", backup, existing});
            QCOMPARE(r.code, 1);
            QCOMPARE(r.err.trimmed(), "未恢复：文件已存在，未改写: " + existing);
            QCOMPARE(readFile(existing), QByteArray("an operator's file"));
            r = run({"--restore", backup, db.file()});
            QCOMPARE(r.code, 1);
            QCOMPARE(db.conn().scalar("SELECT count(*) FROM ckv").toLongLong(), lines);
        }
        QVERIFY(!QFileInfo::exists(folder.filePath("restored.db")));
        QCOMPARE(r.out, QString());
    }

    // The round trip: a backup restored into a new database holds the original's figures as they were
    // when it was made (rows of every table, the sums of the lines and balances per kind), and the
    // restore says the ledger check found nothing.
    void restoreRoundTrip() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        useDatabase(db);
        QTemporaryDir folder;
        const DatabaseCopy::Figures figures = DatabaseCopy::figures(db.conn());
        QVERIFY(figures.value("ckv 行数") > 0 && figures.value("spye 行数") > 0);
        ScriptRun r = run({"--backup", "--to", folder.path(), "--user", "system"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // The backup's own entry in the operator log came after it.
        QCOMPARE(DatabaseCopy::figures(db.conn()).value("czyrz 行数"), figures.value("czyrz 行数") + 1);

        NewServerDatabase server;
        const QString to = onServer() ? server.conninfo : folder.filePath("restored.db");
        r = run({"--restore", madeFile(r), to});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("已恢复到 %1；账务检查未发现问题。").arg(to));
        auto restored = onServer() ? ServerDatabase::open(to) : DatabaseKeys::open(to, {}).conn;
        QCOMPARE(DatabaseCopy::figures(*restored), figures);
        // Restoring the same backup there again is refused.
        r = run({"--restore", madeFile(run({"--backup", "--to", folder.path(), "--user", "system"})), to});
        QCOMPARE(r.code, 1);
        QCOMPARE(DatabaseCopy::figures(*restored), figures);
    }
};

QTEST_MAIN(TestBackupCommand)
#include "test_backupcommand.moc"
