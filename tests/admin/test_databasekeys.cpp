// Each database file's own key: made at random with the file, kept in the keyring or an owner-only key
// file, tried before the shared key, changed without ever leaving a file that nothing opens; backups
// keep the database's key; the recovery sheet carries the key as the operator must copy it.
#include "core/admin/backup.h"
#include "core/session/databasekeys.h"
#include "core/session/passwordvault.h"
#include "core/session/session.h"
#include "printing/planpainter.h"
#include "printing/recoverysheetprint.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/dberror.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

int operators(Connection& c) { return c.scalar("SELECT count(*) FROM czyzd").toInt(); }

bool opensWith(const QString& file, const QString& key) {
    try {
        return operators(*Connection::open(file, key)) > 0;
    } catch (const DbError&) {
        return false;
    }
}

QStringList keyFiles() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillmere/keys")
        .entryList({"*.key"}, QDir::Files);
}

// A keyring double: what it keeps, or refusing everything (a locked keyring).
struct MapVault : PasswordVault {
    QMap<QString, QString> kept;
    bool refuse = false;
    MapVault() { PasswordVault::install(this); }
    ~MapVault() override { PasswordVault::install(nullptr); }
    std::optional<QString> read(const QString& name) override {
        if (refuse || !kept.contains(name)) return std::nullopt;
        return kept.value(name);
    }
    std::optional<Refusal> write(const QString& name, const QString& text) override {
        if (refuse) return refused("locked");
        kept.insert(name, text);
        return std::nullopt;
    }
    bool remove(const QString& name) override { return kept.remove(name) > 0 || !refuse; }
};

}  // namespace

class TestDatabaseKeys : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillmere/keys").removeRecursively();
    }

    // Two new files get two different random raw keys, kept in owner-only key files; the shared key
    // opens neither; the file itself is private to its owner.
    void newFilesHaveKeysOfTheirOwn() {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.db"), b = dir.filePath("b.db");
        const Refusable<QString> madeA = DatabaseKeys::create(a, false, QDate(2026, 12, 14));
        const Refusable<QString> madeB = DatabaseKeys::create(b, true, QDate(2026, 12, 14));
        QVERIFY2(madeA && madeB, qPrintable(madeA.why() + madeB.why()));
        const QString ka = madeA.value, kb = madeB.value;
        QVERIFY(ka != kb);
        QVERIFY(QRegularExpression("^x'[0-9a-f]{64}'$").match(ka).hasMatch());
        QCOMPARE(DatabaseKeys::kept(a), ka);
        QVERIFY(opensWith(a, ka));
        QVERIFY(!opensWith(a, "906"));
        QCOMPARE(QFileInfo(a).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(keyFiles().size(), 2);
        // Opening by the program's way finds the key without being told.
        QCOMPARE(DatabaseKeys::open(b, {}).key, kb);

        // An existing file is left alone and no key is kept for it.
        const Refusable<QString> again = DatabaseKeys::create(a, false, QDate(2026, 12, 14));
        QVERIFY(!again);
        QVERIFY(again.why().contains("文件已存在"));
        QCOMPARE(DatabaseKeys::kept(a), ka);
    }

    // A file from before keys of their own opens with the shared key and no key is kept for it; a key
    // typed from a recovery sheet (as printed, in groups) opens a file from another machine and is kept.
    void sharedAndTypedKeys() {
        QTemporaryDir dir;
        const QString old = dir.filePath("old.db");
        DatabaseBuilder::createDelivered(old, "906", "system", QDate(2026, 12, 14));
        const DatabaseKeys::Opened o = DatabaseKeys::open(old, {});
        QVERIFY(DatabaseKeys::isShared(o.key));
        QCOMPARE(DatabaseKeys::kept(old), QString());

        const QString moved = dir.filePath("moved.db");
        const QString key = DatabaseKeys::generate();
        DatabaseBuilder::createDelivered(moved, key, "system", QDate(2026, 12, 14));
        QVERIFY_THROWS_EXCEPTION(DbError, DatabaseKeys::open(moved, {}));
        const QString typed = DatabaseKeys::forSheet(key).toLower();
        QVERIFY(typed.contains(' '));
        QCOMPARE(DatabaseKeys::fromTyped(typed), key);
        QCOMPARE(DatabaseKeys::open(moved, {}, {DatabaseKeys::fromTyped(typed)}).key, key);
        QCOMPARE(DatabaseKeys::kept(moved), key);
        // Without remembering (a backup looked at), nothing is kept.
        const QString other = dir.filePath("other.db");
        QVERIFY(QFile::copy(moved, other));
        DatabaseKeys::open(other, {}, {key}, false);
        QCOMPARE(DatabaseKeys::kept(other), QString());
    }

    void typedKeys_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        const QString hex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
        QTest::newRow("sheet groups") << "0011 2233 4455 6677 8899 AABB CCDD EEFF 0011 2233 4455 6677 8899 AABB CCDD EEFF"
                                      << "x'" + hex + "'";
        QTest::newRow("dashes") << "00112233-44556677-8899aabb-ccddeeff-00112233-44556677-8899aabb-ccddeeff" << "x'" + hex + "'";
        QTest::newRow("raw literal") << "x'" + hex.toUpper() + "'" << "x'" + hex + "'";
        QTest::newRow("passphrase") << "906" << "906";
        QTest::newRow("63 digits is a passphrase") << hex.left(63) << hex.left(63);
    }
    void typedKeys() {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QCOMPARE(DatabaseKeys::fromTyped(typed), key);
    }

    // A change of key: the old key stops opening the file, the new one is kept; a change cut short after
    // the new key was kept but before the file was re-encrypted still opens (the previous key) and the
    // key that fits becomes the kept one again.
    void changeOfKey() {
        QTemporaryDir dir;
        const QString file = dir.filePath("c.db");
        QString error;
        const QString first = DatabaseKeys::create(file, false, QDate(2026, 12, 14)).value;
        {
            auto conn = DatabaseKeys::open(file, {}).conn;
            const QString second = DatabaseKeys::generate();
            const std::optional<Refusal> refusal = DatabaseKeys::change(*conn, file, second);
            QVERIFY2(!refusal, qPrintable(refusal ? refusal->text : QString()));
            QCOMPARE(DatabaseKeys::kept(file), second);
            QCOMPARE(DatabaseKeys::candidates(file).first(), second);
            QVERIFY(!DatabaseKeys::candidates(file).contains(first));
            // The open connection goes on working under the new key.
            QCOMPARE(operators(*conn), 1);
        }
        const QString second = DatabaseKeys::kept(file);
        QVERIFY(!opensWith(file, first));
        QVERIFY(opensWith(file, second));

        {
            auto conn = DatabaseKeys::open(file, {}).conn;
            const std::optional<Refusal> same = DatabaseKeys::change(*conn, file, second);  // no change
            QVERIFY(same && same->text.contains("相同"));
        }

        // Cut short: the keyring holds a third key with the second as the previous one, but the file was
        // never re-encrypted. It opens with the previous key, which is kept again.
        MapVault vault;
        const QString entry = "database-key:" + QFileInfo(dir.path()).canonicalFilePath() + "/c.db";
        const QString third = DatabaseKeys::generate();
        vault.kept.insert(entry, third + "\n" + second);
        QCOMPARE(DatabaseKeys::candidates(file).mid(0, 2), (QStringList{third, second}));
        QCOMPARE(DatabaseKeys::open(file, {}).key, second);
        QCOMPARE(vault.kept.value(entry), second);
    }

    // A change that the engine refuses (the file opened for reading) leaves the file and its kept key as
    // they were.
    void refusedChangeKeepsTheOldKey() {
        QTemporaryDir dir;
        const QString file = dir.filePath("r.db");
        QString error;
        const QString key = DatabaseKeys::create(file, false, QDate(2026, 12, 14)).value;
        Connection::Options readOnly;
        readOnly.readOnly = true;
        auto conn = DatabaseKeys::open(file, readOnly).conn;
        const std::optional<Refusal> refusal = DatabaseKeys::change(*conn, file, DatabaseKeys::generate());
        QVERIFY2(refusal && refusal->text.contains("只读"), qPrintable(refusal ? refusal->text : QString()));
        QCOMPARE(DatabaseKeys::kept(file), key);
        QCOMPARE(DatabaseKeys::candidates(file).size(), 2);  // its key and the shared one
        QVERIFY(opensWith(file, key));
    }

    // With a keyring that takes it, the key goes there and no key file is written; a locked keyring
    // leaves the key in the key file.
    void keyringFirstThenKeyFile() {
        QTemporaryDir dir;
        QString error;
        {
            MapVault vault;
            const QString key = DatabaseKeys::create(dir.filePath("k.db"), false, QDate(2026, 12, 14)).value;
            QCOMPARE(vault.kept.size(), 1);
            QVERIFY(vault.kept.first().startsWith(key));
            QVERIFY(keyFiles().isEmpty());
            QCOMPARE(DatabaseKeys::placeOf(dir.filePath("k.db")), QString("桌面钥匙环"));
            DatabaseKeys::forget(dir.filePath("k.db"));
            QVERIFY(vault.kept.isEmpty());
        }
        MapVault locked;
        locked.refuse = true;
        const Refusable<QString> made = DatabaseKeys::create(dir.filePath("l.db"), false, QDate(2026, 12, 14));
        QVERIFY2(made, qPrintable(made.why()));
        const QString key = made.value;
        QCOMPARE(keyFiles().size(), 1);
        QCOMPARE(DatabaseKeys::kept(dir.filePath("l.db")), key);
        QVERIFY(DatabaseKeys::placeOf(dir.filePath("l.db")).endsWith(".key"));
    }

    // A backup of a keyed database is written under its key, private to its owner, and passes the
    // backup's own check (it opens as a database of ours).
    void backupKeepsTheDatabasesKey() {
        QTemporaryDir dir;
        const QString file = dir.filePath("stock.db");
        QString error;
        const QString key = DatabaseKeys::create(file, true, QDate(2026, 12, 14)).value;
        Session s(DatabaseKeys::open(file, {}).conn);
        s.db_path = dir.path() + '/';
        s.db_name = "stock.db";
        s.setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
        const Backup::Result r = Backup::run(s);
        QVERIFY2(r.ok(), qPrintable(r.why()));
        QVERIFY(opensWith(r.value, key));
        QVERIFY(!opensWith(r.value, "906"));
        QCOMPARE(QFileInfo(r.value).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // The recovery sheet names the file and carries the key in groups of four, on the page as on screen.
    void recoverySheet() {
        const QString key = "x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'";
        const DatabaseKeys::Sheet sheet = DatabaseKeys::sheet("/srv/stock/stock.db", key, QDate(2026, 12, 14));
        QCOMPARE(sheet.key, QString("0011 2233 4455 6677 8899 AABB CCDD EEFF 0011 2233 4455 6677 8899 AABB CCDD EEFF"));
        QVERIFY(sheet.text().contains("/srv/stock/stock.db"));
        QVERIFY(sheet.text().contains("2026年12月14日"));
        const report::PagePlan plan = report::recoverySheetPlan(sheet);
        QCOMPARE(plan.pageCount(), 1);
        QCOMPARE(plan.textsOf(0, "lblKey"),
                 QStringList{"0011 2233 4455 6677 8899 AABB CCDD EEFF\n0011 2233 4455 6677 8899 AABB CCDD EEFF"});
        QVERIFY(plan.texts(0).join('\n').contains("数据文件：/srv/stock/stock.db"));

        // On paper (as PDF, read back as the text a reader of the page sees), the key is whole.
        QTemporaryDir dir;
        const QString pdf = dir.filePath("sheet.pdf");
        QVERIFY(report::PlanPainter::exportPdf(plan, pdf));
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext is not installed");
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(p.waitForFinished());
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains("0011 2233 4455 6677 8899 AABB CCDD EEFF"), qPrintable(text));
        QVERIFY(text.contains("数据库密钥恢复单"));
    }
};

QTEST_MAIN(TestDatabaseKeys)
#include "test_databasekeys.moc"
