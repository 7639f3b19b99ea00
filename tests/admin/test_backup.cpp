// The backup from "&4.数据备份": names, a keyed and checked copy, replacement within the hour, a kept
// backup of another day, failures reported with nothing left behind.
#include "adminfixture.h"
#include "core/backup.h"
#include "fixtures/isolatedsettings.h"
#include "shell/locationdialog.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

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
        AdminFixture f(at(2024, 12, 31, 23, 5), true);
        QCOMPARE(f.open("数据备份"), nullptr);
        QCOMPARE(f.prompter.texts(), QStringList{"数据备份完成!"});
        QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Question);
        QCOMPARE(backups(f.db.dir()), QStringList{"data2024123123.bak"});
        const QString file = f.db.dir() + "/data2024123123.bak";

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
        AdminFixture f(at(2024, 12, 31, 23, 5));
        Session& s = f.db.session();
        QVERIFY(Backup::run(s).ok);
        f.db.conn().exec("INSERT INTO wlzd(wlcode, name, zzbj) VALUES ('01', 'A', 1)");
        f.db.setNow(at(2024, 12, 31, 23, 50));
        QVERIFY(Backup::run(s).ok);
        QCOMPARE(backups(f.db.dir()), QStringList{"data2024123123.bak"});
        QCOMPARE(rows(*Connection::open(f.db.dir() + "/data2024123123.bak", "906"), "wlzd"), 1);

        f.db.setNow(at(2024, 1, 11, 9, 10));
        const Backup::Result jan = Backup::run(s);
        QVERIFY(jan.ok);
        QCOMPARE(QFileInfo(jan.file).fileName(), QString("data20241119.bak"));
        f.db.conn().exec("INSERT INTO wlzd(wlcode, name, zzbj) VALUES ('02', 'B', 1)");
        f.db.setNow(at(2024, 11, 1, 9, 20));
        const Backup::Result nov = Backup::run(s);
        QVERIFY(nov.ok);
        QCOMPARE(QFileInfo(nov.file).fileName(), QString("data20241119_2.bak"));
        QCOMPARE(rows(*Connection::open(jan.file, "906"), "wlzd"), 1);
        QCOMPARE(rows(*Connection::open(nov.file, "906"), "wlzd"), 2);
        f.db.conn().exec("INSERT INTO wlzd(wlcode, name, zzbj) VALUES ('03', 'C', 1)");
        f.db.setNow(at(2024, 11, 1, 9, 45));
        QCOMPARE(QFileInfo(Backup::run(s).file).fileName(), QString("data20241119_2.bak"));
        QCOMPARE(rows(*Connection::open(nov.file, "906"), "wlzd"), 3);
        QCOMPARE(backups(f.db.dir()), (QStringList{"data20241119.bak", "data20241119_2.bak", "data2024123123.bak"}));
    }

    // A folder that cannot be written gives the failure with its reason and leaves no file; the store's
    // backup into a place it cannot write removes what it began.
    void unwritableFolder() {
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
        QVERIFY2(ok.ok, qPrintable(ok.reason));
    }

    // The database in use may itself be a backup, opened to restore it: a backup in the same hour goes
    // beside it, never onto it, and the database goes on saving. The store refuses a copy onto the file
    // it is taken from.
    void neverOntoTheOpenDatabase() {
        AdminFixture f(at(2024, 12, 31, 23, 5));
        Session& s = f.db.session();
        QTemporaryDir dir;
        const QString opened = dir.filePath("data2024123123.bak");
        QVERIFY(QFile::copy(f.db.file(), opened));
        s.setConnection(Connection::open(opened, "906"));
        s.db_path = dir.path() + '/';
        s.db_name = "data2024123123.bak";
        s.db_conn().exec("INSERT INTO wlzd(wlcode, name, zzbj) VALUES ('01', 'A', 1)");
        {
            QFile touch(opened);
            QVERIFY(touch.open(QIODevice::ReadWrite));
            QVERIFY(touch.setFileTime(at(2024, 12, 31, 23, 1), QFileDevice::FileModificationTime));
        }
        const Backup::Result r = Backup::run(s);
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(QFileInfo(r.file).fileName(), QString("data2024123123_2.bak"));
        s.db_conn().exec("INSERT INTO wlzd(wlcode, name, zzbj) VALUES ('02', 'B', 1)");
        QCOMPARE(rows(*Connection::open(opened, "906"), "wlzd"), 2);
        QCOMPARE(rows(*Connection::open(r.file, "906"), "wlzd"), 1);

        bool refused = false;
        try {
            s.db_conn().backupTo(dir.path() + "/./data2024123123.bak");
        } catch (const DbError& e) {
            refused = true;
            QVERIFY2(e.message().contains("正在使用的数据文件"), qPrintable(e.message()));
        }
        QVERIFY(refused);
        QCOMPARE(rows(*Connection::open(opened, "906"), "wlzd"), 2);
        s.db_conn().exec("INSERT INTO wlzd(wlcode, name, zzbj) VALUES ('03', 'C', 1)");
    }

    // Parts of backups that never finished (the program ended during one) go at the next backup, their
    // journals with them; a part written a moment ago (another program's backup under way) stays.
    void staleParts() {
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
        QVERIFY(Backup::run(f.db.session()).ok);
        QCOMPARE(backups(f.db.dir()), (QStringList{"data2024123122.bak.part", "data2024123123.bak"}));
    }

    // A backup can be chosen as the database in the location dialog.
    void locationDialogOffersBackups() { QVERIFY(LocationDialog::fileFilter().contains("*.bak")); }
};

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
