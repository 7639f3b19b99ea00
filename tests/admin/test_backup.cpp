// The backup from "&4.数据备份": names, a keyed and checked copy, replacement within the hour, a kept
// backup of another day, failures reported with nothing left behind. On a server: the server's dump into
// a chosen file, listed, restored into a new database with the same rows; the client programs missing or
// of another version; the keyring's password kept off the command line.
#include "adminfixture.h"
#include "core/admin/backup.h"
#include "core/session/passwordvault.h"
#include "core/session/serverdatabase.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/pgtestdb.h"
#include "shell/locationdialog.h"
#include "store/pgconnection.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

using namespace tv;
using namespace tv::test;

namespace {

QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

QStringList backups(const QString& dir) {
    return QDir(dir).entryList({"*.bak", "*.part", "*-journal"}, QDir::Files, QDir::Name);
}

qint64 rows(Connection& c, const QString& table) {
    return c.scalar("SELECT count(*) FROM " + table).toLongLong();
}

int serverMajor(Connection& c) { return c.scalar("SELECT current_setting('server_version_num')").toInt() / 10000; }

// The server's own client program (pg_dump, pg_restore) of its version.
QString client(Connection& c, const QString& name) {
    const int major = serverMajor(c);
    return Backup::clientProgram(name, major, Backup::clientFolders(major)).value;
}

// Runs a program to its end; false when it failed. *out: what it wrote.
bool runProgram(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return false;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

void writeScript(const QString& file, const QString& body) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body).toUtf8());
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
}

// A keyring holding one password for every service.
struct OnePasswordVault : PasswordVault {
    QString password;
    QStringList asked;
    OnePasswordVault() { PasswordVault::install(this); }
    ~OnePasswordVault() override { PasswordVault::install(nullptr); }
    std::optional<QString> read(const QString& service) override {
        asked << service;
        return password;
    }
    std::optional<Refusal> write(const QString&, const QString&) override { return refused("read only"); }
};

// A server database dropped at the end of the scope.
struct DroppedAtEnd {
    QString conninfo;
    ~DroppedAtEnd() {
        try {
            PgConnection::dropDatabase(conninfo);
        } catch (...) {
        }
    }
};

#define FILE_ONLY() \
    if (onServer()) QSKIP("the backup of the file (the server's runs in the _pg test)")
#define SERVER_ONLY() \
    if (!onServer()) QSKIP("the server's backup (runs in the _pg test)")

}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
    std::unique_ptr<IsolatedSettings> m_settings;

private slots:
    void initTestCase() { m_settings = std::make_unique<IsolatedSettings>(); }
    void init() { m_settings->clear(); }

    void fileNames_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("name");
        QTest::newRow("new year's eve") << at(2024, 12, 31, 23, 5) << "data2024123123.bak";
        QTest::newRow("no leading zeros") << at(2024, 3, 5, 9, 40) << "data2024359.bak";
        QTest::newRow("midnight") << at(2025, 1, 1, 0, 0) << "data2025110.bak";
    }
    void fileNames() {
        QFETCH(QDateTime, when);
        QFETCH(QString, name);
        QCOMPARE(Backup::fileName(when), name);
    }

    // The menu item makes the backup (no window): it opens with the key and not without it, holds the
    // same rows and passes the integrity check.
    void backupFromTheMenu() {
        FILE_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5), true);
        auto* notice = f.main.findChild<QLabel*>("PanelNotice");
        QVERIFY(notice && notice->isHidden());
        QCOMPARE(f.open("数据备份"), nullptr);
        const QString file = QFileInfo(f.db.dir() + "/data2024123123.bak").absoluteFilePath();
        // The message and the status bar say where the backup went, by its full path.
        QCOMPARE(f.prompter.texts(), QStringList{"数据备份完成!\n备份文件：" + file});
        QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Question);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(), "23:05 数据备份完成! 备份文件：" + file);
        QCOMPARE(backups(f.db.dir()), QStringList{"data2024123123.bak"});

        auto copy = Connection::open(file, "906");
        QCOMPARE(copy->scalar("PRAGMA integrity_check").toString(), QString("ok"));
        for (const char* t : {"wlzd", "bmzd", "spzd", "spye", "code", "ckv", "czyzd", "czy", "kjrl", "dh_codedict"}) {
            QCOMPARE(rows(*copy, t), rows(f.db.conn(), t));
        }
        QVERIFY(rows(*copy, "ckv") > 0);
        QCOMPARE(copy->scalar("SELECT sum(amount) FROM ckv").toDouble(),
                 f.db.conn().scalar("SELECT sum(amount) FROM ckv").toDouble());
        for (const char* key : {"", "907"}) {
            bool refused = false;
            try {
                Connection::open(file, key);
            } catch (const DbError&) {
                refused = true;
            }
            QVERIFY2(refused, key);
        }
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
    }

    // A second backup in the same hour replaces the first; a backup of another day that happens to carry
    // the same name (1 November against 11 January, same hour) is kept and the new one gets a suffix.
    void replaceWithinTheHourKeepOtherDays() {
        FILE_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5));
        Session& s = f.db.session();
        QVERIFY(Backup::run(s).ok());
        f.db.conn().exec("INSERT INTO wlzd(wlcode, name, zzbj, point_h) VALUES ('01', 'A', 1, 1)");
        f.db.setNow(at(2024, 12, 31, 23, 50));
        QVERIFY(Backup::run(s).ok());
        QCOMPARE(backups(f.db.dir()), QStringList{"data2024123123.bak"});
        QCOMPARE(rows(*Connection::open(f.db.dir() + "/data2024123123.bak", "906"), "wlzd"), 1);

        f.db.setNow(at(2024, 1, 11, 9, 10));
        const Backup::Result jan = Backup::run(s);
        QVERIFY(jan.ok());
        QCOMPARE(QFileInfo(jan.value).fileName(), QString("data20241119.bak"));
        f.db.conn().exec("INSERT INTO wlzd(wlcode, name, zzbj, point_h) VALUES ('02', 'B', 1, 1)");
        f.db.setNow(at(2024, 11, 1, 9, 20));
        const Backup::Result nov = Backup::run(s);
        QVERIFY(nov.ok());
        QCOMPARE(QFileInfo(nov.value).fileName(), QString("data20241119_2.bak"));
        QCOMPARE(rows(*Connection::open(jan.value, "906"), "wlzd"), 1);
        QCOMPARE(rows(*Connection::open(nov.value, "906"), "wlzd"), 2);
        f.db.conn().exec("INSERT INTO wlzd(wlcode, name, zzbj, point_h) VALUES ('03', 'C', 1, 1)");
        f.db.setNow(at(2024, 11, 1, 9, 45));
        QCOMPARE(QFileInfo(Backup::run(s).value).fileName(), QString("data20241119_2.bak"));
        QCOMPARE(rows(*Connection::open(nov.value, "906"), "wlzd"), 3);
        QCOMPARE(backups(f.db.dir()), (QStringList{"data20241119.bak", "data20241119_2.bak", "data2024123123.bak"}));
    }

    // A folder that cannot be written gives the failure with its reason and leaves no file; the store's
    // backup into a place it cannot write removes what it began.
    void unwritableFolder() {
        FILE_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5));
        QFile blocker(f.db.dir() + "/blocked");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        f.db.session().db_path = f.db.dir() + "/blocked/";
        QCOMPARE(f.open("数据备份"), nullptr);
        QCOMPARE(f.prompter.messages.size(), 1);
        QVERIFY(f.prompter.last().startsWith("数据备份失败!\n备份文件夹不存在或不可写: "));
        QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Critical);
        QVERIFY(backups(f.db.dir()).isEmpty());

        const QString target = f.db.dir() + "/missing/sub/copy.bak";
        bool thrown = false;
        try {
            f.db.conn().backupTo(target);
        } catch (const DbError& e) {
            thrown = true;
            QVERIFY2(e.message().contains("无法写入备份文件"), qPrintable(e.message()));
        }
        QVERIFY(thrown);
        QVERIFY(!QFile::exists(target));
    }

    // A backup whose check fails is refused and leaves no file: a damaged page in the database, or a copy
    // that the program's database key does not open (the key setting differs from the open database's).
    void failedCheckLeavesNothing() {
        FILE_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5), true);
        Session& s = f.db.session();
        QTemporaryDir dir;
        const QString damaged = dir.filePath("stock.db");
        QVERIFY(QFile::copy(f.db.file(), damaged));
        {
            // The first page of the voucher lines: the file still opens, the copy cannot read that page.
            const qint64 page = f.db.conn().scalar("SELECT rootpage FROM sqlite_master WHERE name='ckv'").toLongLong();
            QVERIFY(page > 1);
            QFile raw(damaged);
            QVERIFY(raw.open(QIODevice::ReadWrite));
            QVERIFY(raw.seek((page - 1) * 1024 + 100));
            raw.write(QByteArray(64, 'Z'));
        }
        s.setConnection(Connection::open(damaged, "906"));
        s.db_path = dir.path() + '/';
        QCOMPARE(f.open("数据备份"), nullptr);
        QCOMPARE(f.prompter.messages.size(), 1);
        QVERIFY2(f.prompter.last().startsWith("数据备份失败!\n"), qPrintable(f.prompter.last()));
        QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Critical);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"stock.db"});

        f.prompter.clear();
        s.setConnection(Connection::open(f.db.file(), "906"));
        QSettings("Quillmere", "Quillmere").setValue("database/key", "907");
        QCOMPARE(f.open("数据备份"), nullptr);
        QCOMPARE(f.prompter.messages.size(), 1);
        QVERIFY2(f.prompter.last().startsWith("数据备份失败!\n备份文件校验失败"), qPrintable(f.prompter.last()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"stock.db"});
        // With the key the database was opened with, the same backup is made.
        QSettings("Quillmere", "Quillmere").remove("database/key");
        s.db_path = QString();
        const Backup::Result ok = Backup::run(s);
        QVERIFY2(ok.ok(), qPrintable(ok.why()));
    }

    // The database in use may itself be a backup, opened to restore it: a backup in the same hour goes
    // beside it, never onto it, and the database goes on saving. The store refuses a copy onto the file
    // it is taken from.
    void neverOntoTheOpenDatabase() {
        FILE_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5));
        Session& s = f.db.session();
        QTemporaryDir dir;
        const QString opened = dir.filePath("data2024123123.bak");
        QVERIFY(QFile::copy(f.db.file(), opened));
        s.setConnection(Connection::open(opened, "906"));
        s.db_path = dir.path() + '/';
        s.db_name = "data2024123123.bak";
        s.db_conn().exec("INSERT INTO wlzd(wlcode, name, zzbj, point_h) VALUES ('01', 'A', 1, 1)");
        {
            QFile touch(opened);
            QVERIFY(touch.open(QIODevice::ReadWrite));
            QVERIFY(touch.setFileTime(at(2024, 12, 31, 23, 1), QFileDevice::FileModificationTime));
        }
        const Backup::Result r = Backup::run(s);
        QVERIFY2(r.ok(), qPrintable(r.why()));
        QCOMPARE(QFileInfo(r.value).fileName(), QString("data2024123123_2.bak"));
        s.db_conn().exec("INSERT INTO wlzd(wlcode, name, zzbj, point_h) VALUES ('02', 'B', 1, 1)");
        QCOMPARE(rows(*Connection::open(opened, "906"), "wlzd"), 2);
        QCOMPARE(rows(*Connection::open(r.value, "906"), "wlzd"), 1);

        bool refused = false;
        try {
            s.db_conn().backupTo(dir.path() + "/./data2024123123.bak");
        } catch (const DbError& e) {
            refused = true;
            QVERIFY2(e.message().contains("正在使用的数据文件"), qPrintable(e.message()));
        }
        QVERIFY(refused);
        QCOMPARE(rows(*Connection::open(opened, "906"), "wlzd"), 2);
        s.db_conn().exec("INSERT INTO wlzd(wlcode, name, zzbj, point_h) VALUES ('03', 'C', 1, 1)");
    }

    // Parts of backups that never finished (the program ended during one) go at the next backup, their
    // journals with them; a part written a moment ago (another program's backup under way) stays.
    void staleParts() {
        FILE_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5));
        const QDir dir(f.db.dir());
        auto plant = [&](const QString& name, int minutesAgo) {
            QFile part(dir.filePath(name));
            QVERIFY(part.open(QIODevice::WriteOnly));
            part.write("half a backup");
            QVERIFY(part.flush());
            QVERIFY(part.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                                     QFileDevice::FileModificationTime));
        };
        plant("data2024121510.bak.part", 24 * 60);
        plant("data2024121510.bak.part-journal", 24 * 60);
        plant("data2024123122.bak.part", 1);
        QVERIFY(Backup::run(f.db.session()).ok());
        QCOMPARE(backups(f.db.dir()), (QStringList{"data2024123122.bak.part", "data2024123123.bak"}));
    }

    // On a server the menu item asks for the file (proposing the dated name in the documents folder) and
    // dumps the database into it; the dump lists with pg_restore and, restored into a new database, holds
    // the same rows, which the program opens as its database. Cancelling the file makes nothing.
    void serverDumpFromTheMenu() {
        SERVER_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5), true);
        const QString file = f.db.dir() + "/stock.dump";
        f.prompter.files = {file};
        QCOMPARE(f.open("数据备份"), nullptr);
        QCOMPARE(f.prompter.proposedFiles,
                 QStringList{QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                 .filePath("data2024123123.dump")});
        QCOMPARE(f.prompter.texts(), QStringList{"数据备份完成!\n备份文件：" + file});
        QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Question);
        QCOMPARE(f.main.findChild<QLabel*>("PanelNotice")->text(), "23:05 数据备份完成! 备份文件：" + file);
        QCOMPARE(QDir(f.db.dir()).entryList({"*.dump*"}, QDir::Files), QStringList{"stock.dump"});

        QString listing;
        QVERIFY(runProgram(client(f.db.conn(), "pg_restore"), {"--list", file}, &listing));
        // The lines' table is partitioned by year: its data is that of its partitions.
        QVERIFY(listing.contains("TABLE public ckv "));
        QVERIFY(listing.contains("TABLE DATA public ckv_y2024 "));
        QVERIFY(listing.contains("VIEW public ckvview "));

        DroppedAtEnd restored{PgConnection::withDatabase(
            pgServer(), "tv_restored_" + QUuid::createUuid().toString(QUuid::Id128).left(12))};
        QVERIFY(PgConnection::createDatabase(restored.conninfo));
        QVERIFY(runProgram(client(f.db.conn(), "pg_restore"),
                           {"--no-owner", "--exit-on-error", "--dbname=" + restored.conninfo, file}));
        {
            auto copy = ServerDatabase::open(restored.conninfo);
            for (const QString& t : schema::tableNames()) QCOMPARE(rows(*copy, t), rows(f.db.conn(), t));
            QVERIFY(rows(*copy, "ckv") > 0);
            QCOMPARE(copy->scalar("SELECT sum(amount) FROM ckv").toDouble(),
                     f.db.conn().scalar("SELECT sum(amount) FROM ckv").toDouble());
        }

        f.prompter.clear();
        f.prompter.proposedFiles.clear();
        QCOMPARE(f.open("数据备份"), nullptr);
        QCOMPARE(f.prompter.proposedFiles.size(), 1);
        QVERIFY(f.prompter.messages.isEmpty());
    }

    // pg_dump missing, or only of another major version than the server's: the failure says so and no
    // file is made. A dump that fails keeps the file of that name as it was and leaves no part behind.
    void serverClientProgramsMissingOrOfAnotherVersion() {
        SERVER_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5));
        Session& s = f.db.session();
        const int major = serverMajor(f.db.conn());
        QTemporaryDir tools;
        const QString file = f.db.dir() + "/stock.dump";

        Backup::Result r = Backup::runOnServer(s, file, {tools.path()});
        QVERIFY(!r.ok());
        QCOMPARE(r.why(), QString("找不到 pg_dump：备份服务器上的数据库要用 PostgreSQL %1 的客户端程序"
                                   "（Debian 软件包 postgresql-client-%1）").arg(major));

        writeScript(tools.filePath("pg_dump"), QString("echo 'pg_dump (PostgreSQL) %1.4'\n").arg(major - 2));
        r = Backup::runOnServer(s, file, {tools.path()});
        QVERIFY(!r.ok());
        QCOMPARE(r.why(), QString("pg_dump 的版本与数据库服务器（PostgreSQL %1）不同：%2（版本 %3）。"
                                   "请安装 PostgreSQL %1 的客户端程序（Debian 软件包 postgresql-client-%1）")
                               .arg(major).arg(tools.filePath("pg_dump")).arg(major - 2));
        QVERIFY(QDir(f.db.dir()).entryList({"*.dump*"}, QDir::Files).isEmpty());

        // Of the right version, but the dump breaks off half-written.
        writeScript(tools.filePath("pg_dump"),
                    QString("[ \"$1\" = --version ] && { echo 'pg_dump (PostgreSQL) %1.2'; exit 0; }\n"
                            "for a; do case $a in --file=*) echo half > \"${a#--file=}\";; esac; done\n"
                            "echo 'pg_dump: error: connection to server lost' >&2; exit 1\n").arg(major));
        QVERIFY(QFile::link(client(f.db.conn(), "pg_restore"), tools.filePath("pg_restore")));
        {
            QFile earlier(file);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier backup");
        }
        r = Backup::runOnServer(s, file, {tools.path()});
        QVERIFY(!r.ok());
        QCOMPARE(r.why(), QString("pg_dump 出错: pg_dump: error: connection to server lost"));
        QCOMPARE(QDir(f.db.dir()).entryList({"*.dump*"}, QDir::Files), QStringList{"stock.dump"});
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier backup"));

        // A folder that is not there, through the menu.
        f.prompter.files = {f.db.dir() + "/missing/stock.dump"};
        QCOMPARE(f.open("数据备份"), nullptr);
        QCOMPARE(f.prompter.texts(),
                 QStringList{"数据备份失败!\n备份文件夹不存在或不可写: " + f.db.dir() + "/missing"});
        QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Critical);
    }

    // A role that logs in with a password kept in the keyring: pg_dump gets it in its environment and
    // never on its command line; without it the dump is refused by the server and no file is made.
    void serverPasswordOffTheCommandLine() {
        SERVER_ONLY();
        AdminFixture f(at(2024, 12, 31, 23, 5), true);
        const QString password = "Pw-in-keyring-71";  // the one the location tests give the same role
        f.db.conn().execScript(QStringLiteral(
            "DO $$ BEGIN CREATE ROLE tv_clerk LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$; "
            "ALTER ROLE tv_clerk PASSWORD '%1'; "
            "GRANT ALL ON ALL TABLES IN SCHEMA public TO tv_clerk; "
            "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO tv_clerk").arg(password));
        Session& s = f.db.session();
        s.db_server = QString(s.db_server).replace("user='postgres'", "user='tv_clerk'");
        QVERIFY(s.db_server.contains("user='tv_clerk'"));

        // pg_dump through a wrapper that notes its arguments and whether it has a password.
        QTemporaryDir tools;
        const QString real = client(f.db.conn(), "pg_dump");
        QVERIFY(!real.isEmpty());
        writeScript(tools.filePath("pg_dump"),
                    QString("echo \"$@\" >> '%1/args'\n[ -n \"$PGPASSWORD\" ] && echo yes >> '%1/password'\n"
                            "exec '%2' \"$@\"\n").arg(tools.path(), real));
        QVERIFY(QFile::link(client(f.db.conn(), "pg_restore"), tools.filePath("pg_restore")));
        const QString file = f.db.dir() + "/clerk.dump";

        Backup::Result r = Backup::runOnServer(s, file, {tools.path()});
        QVERIFY(!r.ok());
        QVERIFY2(r.why().startsWith("pg_dump 出错: ") && r.why().contains("password"), qPrintable(r.why()));
        QVERIFY(!QFile::exists(file));

        OnePasswordVault vault;
        vault.password = password;
        r = Backup::runOnServer(s, file, {tools.path()});
        QVERIFY2(r.ok(), qPrintable(r.why()));
        QCOMPARE(vault.asked, QStringList{s.db_server});
        QVERIFY(QFile::exists(file));
        QFile args(tools.filePath("args")), had(tools.filePath("password"));
        QVERIFY(args.open(QIODevice::ReadOnly) && had.open(QIODevice::ReadOnly));
        const QByteArray argv = args.readAll();
        QVERIFY(argv.contains("--format=custom") && argv.contains("user='tv_clerk'"));
        QVERIFY(!argv.contains(password.toUtf8()));
        QCOMPARE(had.readAll(), QByteArray("yes\n"));
    }

    // A backup can be chosen as the database in the location dialog.
    void locationDialogOffersBackups() { QVERIFY(LocationDialog::fileFilter().contains("*.bak")); }
};

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
