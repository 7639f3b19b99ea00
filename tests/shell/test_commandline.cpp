/*
 * Runs the built program as a child process the way it would run on a machine without a screen,
 * then checks its exit code, what it prints on stdout and stderr, and the files it leaves. Every
 * launch goes through run, which strips the display variables and points HOME and the XDG folders
 * into m_home, so the keys the program keeps land where keptKey reads them back. sqlcipherCount
 * cross-checks a file with the external sqlcipher shell when one is installed. The data-driven
 * slots pair with _data rows whose @db, @dir, @in and @out placeholders become real temporary
 * paths before the run.
 */
#include "fixtures/pgtestdb.h"
#include "store/connection.h"
#include "store/dberror.h"
#include "store/pgconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

// The program's command line, run as an installer or a newcomer runs it: on a machine without a screen.
class TestCommandLine : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

    // Returns the child's exit code, or -1 on a crash or when it has not finished within 120
    // seconds; on a timeout err and out are left untouched. Stdin gets input and is then closed,
    // so a prompt with no input reads end of file instead of waiting.
    int run(const QStringList& args, QString* err = nullptr, const QByteArray& input = {}, QString* out = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With these three removed the child cannot reach a display or have a platform chosen for
        // it, which is the condition every slot here tests.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
        // Redirecting HOME and both XDG folders keeps the run away from the real user's settings
        // and makes the key files land under m_home, where keptKey looks.
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(TALLYVANE_BIN, args);
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(120000)) return -1;
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
        // A crash is folded into -1, so it can never match an expected exit code of 0, 1 or 2.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The key the program kept for a database file: the owner-only key file naming it (no keyring here).
    QString keptKey(const QString& file) {
        // This is the keys folder inside the XDG_CONFIG_HOME that run sets for the child.
        const QDir keys(m_home.filePath("config/Quillmere/keys"));
        for (const QString& name : keys.entryList({"*.key"}, QDir::Files)) {
            QFile f(keys.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            // A key file belongs to the database only when it holds the canonical path as a whole
            // line "file=...", so a relative path or a symlink to the same file still matches.
            if (!text.contains("\nfile=" + QFileInfo(file).canonicalFilePath() + "\n")) continue;
            // The key is the text of the first line of the form "key=..." that has a newline on
            // both sides; the function returns from the first matching file.
            const QRegularExpressionMatch m = QRegularExpression("\nkey=(.*)\n").match(text);
            return m.captured(1);
        }
        // Empty when no key file names the database, for example when creation failed.
        return {};
    }

    static QString sqlcipherCount(const QString& file, const QString& key) {
        QProcess p;
        p.start("sqlcipher", {file});
        p.write("PRAGMA key=\"" + key.toUtf8() + "\";\nSELECT count(*) FROM dh_codedict;\n");
        p.closeWriteChannel();
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed().split('\n').last();
    }

private slots:
    // A new file gets a random raw key of its own, kept in an owner-only key file; the file and the key
    // file are private to their owner; the shared key 906 no longer opens it. With --demo, sample data too.
    void createDatabaseWithoutAScreen() {
        const QString file = m_home.filePath("new.db");
        QString err;
        QCOMPARE(run({"--create-database", file}, &err), 0);
        // Some stderr output is allowed, but none of it may complain about a platform plugin.
        QVERIFY2(err.isEmpty() || !err.contains("platform plugin"), qPrintable(err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An unencrypted SQLite file begins with the "SQLite format 3" header; an encrypted one
        // must not.
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        f.close();
        // No file with the .part suffix may be left beside the new database.
        QVERIFY(!QFile::exists(file + ".part"));
        // The mask 0x0077 selects the group and other bits of QFileDevice::Permissions, so the
        // result must be empty: only the owner has any access.
        QCOMPARE(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());
        const QString key = keptKey(file);
        // A raw key: x, a quote, 64 lowercase hex digits and a closing quote.
        QVERIFY2(QRegularExpression("^x'[0-9a-f]{64}'$").match(key).hasMatch(), qPrintable(key));
        const QDir keys(m_home.filePath("config/Quillmere/keys"));
        for (const QFileInfo& k : keys.entryInfoList({"*.key"}, QDir::Files))
            QCOMPARE(k.permissions() & 0x0077, QFileDevice::Permissions());
        // The shared key 906 must fail to open the new file.
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::open(file, "906"));
        auto conn = Connection::open(file, key);
        // A plain database holds the system operator and no goods; only --demo fills the code
        // table, as the check at 255 shows.
        QCOMPARE(conn->scalar("SELECT count(*) FROM czyzd WHERE czy_name='system'").toInt(), 1);
        QCOMPARE(conn->scalar("SELECT count(*) FROM code").toInt(), 0);

        const QString demo = m_home.filePath("demo.db");
        QCOMPARE(run({"--create-database", demo, "--demo"}), 0);
        // Each new file gets its own key, so the demo file's key differs from the first one.
        QVERIFY(keptKey(demo) != key);
        QVERIFY(Connection::open(demo, keptKey(demo))->scalar("SELECT count(*) FROM code").toInt() > 0);

        // Runs only where sqlcipher is installed; 19 is the row count of dh_codedict in a new
        // database, the same number checked through Connection at 273.
        if (!QStandardPaths::findExecutable("sqlcipher").isEmpty()) {
            QCOMPARE(sqlcipherCount(file, key), QString("19"));
            QVERIFY(sqlcipherCount(file, "906") != "19");
        }
    }

    // --key-file gives the new file the passphrase of the file; --rekey gives it a new random key (the
    // old one stops opening it, the commands still open it) after the operator's password and right.
    void keyFileAndRekey() {
        const QString file = m_home.filePath("keyed.db");
        QFile kf(m_home.filePath("pass.txt"));
        QVERIFY(kf.open(QIODevice::WriteOnly));
        // The key file ends in a newline, and the expected key at 272 has none, so the program
        // keeps only the text before it.
        kf.write("stores office 2026\n");
        kf.close();
        QCOMPARE(run({"--create-database", file, "--key-file", kf.fileName()}), 0);
        QCOMPARE(keptKey(file), QString("stores office 2026"));
        QCOMPARE(Connection::open(file, "stores office 2026")->scalar("SELECT count(*) FROM dh_codedict").toInt(), 19);

        QString err, out;
        // A wrong password on stdin gives exit 1 and leaves the kept key as it was.
        QCOMPARE(run({"--rekey", "--user", "system", "--database", file}, &err, "wrong\n", &out), 1);
        QCOMPARE(keptKey(file), QString("stores office 2026"));
        QCOMPARE(run({"--rekey", "--user", "system", "--database", file}, &err, "system\n", &out), 0);
        QVERIFY2(out.contains("已更换数据文件"), qPrintable(out + err));
        const QString fresh = keptKey(file);
        QVERIFY(QRegularExpression("^x'[0-9a-f]{64}'$").match(fresh).hasMatch());
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::open(file, "stores office 2026"));
        // The rekey is recorded once in the operator log table czyrz.
        QCOMPARE(Connection::open(file, fresh)->scalar("SELECT count(*) FROM czyrz WHERE czyxm='更换数据库密钥'").toInt(), 1);
        // --check passes no key, so the program must find the new key in its key file by itself.
        QCOMPARE(run({"--check", "--user", "system", "--database", file}, &err, "system\n", &out), 0);

        // A key file that cannot be read gives exit 2, and the key kept after the earlier rekey
        // stays in place.
        QCOMPARE(run({"--rekey", "--user", "system", "--database", file, "--key-file", m_home.filePath("none.txt")}, &err), 2);
        QVERIFY2(err.contains("无法读取密钥文件"), qPrintable(err));
        QCOMPARE(keptKey(file), fresh);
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
        // Creation over an existing file fails with exit 1, and the file still holds its exact
        // bytes afterwards.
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
        // The demo data gives ckv a row count, which is used as the fingerprint of each later
        // copy.
        const int lines = first.conn().scalar("SELECT count(*) FROM ckv").toInt();
        QVERIFY(lines > 0);
        // A second creation on a server that already has the program's tables fails with exit 1
        // and leaves the row count unchanged.
        QCOMPARE(run({"--create-database", first.conninfo()}, &err), 1);
        QVERIFY2(err.contains("已有本程序的表"), qPrintable(err));
        QCOMPARE(first.conn().scalar("SELECT count(*) FROM ckv").toInt(), lines);

        const QString file = m_home.filePath("fromserver.db");
        // Copying from the server to a file stores a key for the file, so keptKey can open the
        // copy.
        QCOMPARE(run({"--copy-database", first.conninfo(), file}, &err), 0);
        QCOMPARE(Connection::open(file, keptKey(file))->scalar("SELECT count(*) FROM ckv").toInt(), lines);
        QCOMPARE(run({"--copy-database", file, second.conninfo()}, &err), 0);
        QCOMPARE(second.conn().scalar("SELECT count(*) FROM ckv").toInt(), lines);
        // The second copy into the same server database is refused, since it is no longer empty.
        QCOMPARE(run({"--copy-database", file, second.conninfo()}, &err), 1);
        // A copy without a target is a usage error, exit 2.
        QCOMPARE(run({"--copy-database", file}, &err), 2);
    }

    // The out column is a regular expression searched for in stdout; an empty one matches
    // anything, so the copy and create rows check only the exit code and stderr.
    void everyFormWithoutAScreen_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "^tallyvane \\d+\\.\\d+\n$";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "tallyvane --copy-database FROM TO \\[--key-file KEYFILE\\]\n";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "tallyvane --check --user NAME";
        QTest::newRow("check") << QStringList{"--check", "--user", "system", "--database", "@db"} << 0 << "未发现问题";
        QTest::newRow("export") << QStringList{"--export", "goods", "@dir/goods.csv", "--user", "system", "--database", "@db"}
                                << 0 << "^已导出 \\d+ 行到 ";
        QTest::newRow("import") << QStringList{"--import", "departments", "@dir/dept.csv", "--user", "system", "--database", "@db"}
                                << 0 << "^已导入部门 1 条";
        QTest::newRow("copy") << QStringList{"--copy-database", "@db", "@dir/copy.db"} << 0 << "";
        QTest::newRow("create") << QStringList{"--create-database", "@dir/other.db"} << 0 << "";
        QTest::newRow("rekey") << QStringList{"--rekey", "--user", "system", "--database", "@db"} << 0 << "^已更换数据文件";
    }
    // Every form of the command line runs on a machine without a screen (no DISPLAY, no platform chosen)
    // and says nothing about one.
    void everyFormWithoutAScreen() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QTemporaryDir dir;
        const QString db = dir.filePath("forms.db");
        // Each row gets a fresh demo database in its own temporary folder, so changes made by one
        // row (import, rekey) never reach another.
        QCOMPARE(run({"--create-database", db, "--demo"}), 0);
        QFile dept(dir.filePath("dept.csv"));
        QVERIFY(dept.open(QIODevice::WriteOnly));
        // One department row, 0209, so the import row expects exactly one imported department.
        dept.write("部门编码,部门名称,部门类别\n0209,新部门,2\n");
        dept.close();
        for (QString& a : args) a.replace("@db", db).replace("@dir", dir.path());
        QString err, stdOut;
        // "system" answers the password prompt of the forms that ask for one; the others ignore
        // stdin.
        QCOMPARE(run(args, &err, "system\n", &stdOut), code);
        QVERIFY2(!err.contains("platform") && !err.contains("display"), qPrintable(err));
        QVERIFY2(stdOut.contains(QRegularExpression(out)), qPrintable(stdOut + err));
    }

    // Each refusal text must be the start of stderr, so a row can give just the first clause of a
    // longer message.
    void inapplicableOptions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("stock balance of a store") << QStringList{"--export", "stock-balance", "@out", "--store", "0202"}
                                                  << "选项 --store 不适用于 --export stock-balance；适用的选项：--user、--database、"
                                                     "--encoding、--department、--date、--include-unposted、--include-zero";
        QTest::newRow("goods of a kind") << QStringList{"--export", "goods", "@out", "--kind", "loss"}
                                         << "选项 --kind 不适用于 --export goods；适用的选项：--user、--database、--encoding";
        QTest::newRow("supplier of losses") << QStringList{"--export", "query", "@out", "--kind", "loss", "--supplier", "01"}
                                            << "选项 --supplier 不适用于 --export query --kind loss；";
        QTest::newRow("goods in a summary") << QStringList{"--export", "summary", "@out", "--goods", "0101001"}
                                            << "选项 --goods 不适用于 --export summary；";
        QTest::newRow("encoding of xlsx") << QStringList{"--export", "goods", "@out", "--encoding", "gb18030", "--user", "system"}
                                          << "选项 --encoding 只用于 .csv 文件！";
        QTest::newRow("store of goods import") << QStringList{"--import", "goods", "@in", "--department", "0201"}
                                               << "选项 --department 不适用于 --import goods；";
        QTest::newRow("sheet of a csv") << QStringList{"--import", "goods", "@in", "--sheet", "Sheet1", "--user", "system"}
                                        << "选项 --sheet 只用于 .xlsx 文件！";
        QTest::newRow("check with update") << QStringList{"--check", "--update"} << "选项 --update 不适用于 --check；适用的选项：--user、--database";
        QTest::newRow("create with a user") << QStringList{"--create-database", "@out", "--user", "system"}
                                            << "选项 --user 不适用于 --create-database；适用的选项：--demo、--key-file";
        QTest::newRow("copy with demo") << QStringList{"--copy-database", "@in", "@out", "--demo"}
                                        << "选项 --demo 不适用于 --copy-database；适用的选项：--key-file";
        // A restore logs nobody in (it writes only a new database); a backup takes no date range.
        QTest::newRow("restore with a user") << QStringList{"--restore", "@in", "@out", "--user", "system"}
                                             << "选项 --user 不适用于 --restore；适用的选项：--database、--key-file";
        QTest::newRow("backup from a date") << QStringList{"--backup", "--from", "2026-01-01"}
                                            << "选项 --from 不适用于 --backup；适用的选项：--user、--database、--to、--keep";
        QTest::newRow("version with a file") << QStringList{"--version", "@out"} << "多余的参数：--version 的用法是 tallyvane --version";
        QTest::newRow("two commands") << QStringList{"--check", "--export", "goods", "@out"} << "一次只能用一个命令：--export、--check";
        QTest::newRow("unknown option") << QStringList{"--exprt", "goods", "@out"} << "未知的选项 --exprt；";
        QTest::newRow("missing value") << QStringList{"--check", "--user"} << "选项 --user 缺少值；";
        QTest::newRow("value of a switch") << QStringList{"--check=yes"} << "选项 --check 不带值；";
        QTest::newRow("start with a filter") << QStringList{"--date", "2026-01-01"} << "选项 --date 不适用于 启动程序；适用的选项：--install-demo";
    }
    // An option the command does not use is refused with exit 2, naming it and the options that apply,
    // before anything is read or written (no password is asked, no file made).
    void inapplicableOptions() {
        QFETCH(QStringList, args);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        // out ends in .xlsx and in ends in .csv, which sets up the two file-type refusals:
        // --encoding is only for .csv and --sheet is only for .xlsx.
        const QString out = dir.filePath("out.xlsx");
        const QString in = dir.filePath("in.csv");
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("商品编码,商品名称\n");
        f.close();
        for (QString& a : args) a.replace("@out", out).replace("@in", in);
        QString err, stdOut;
        QCOMPARE(run(args, &err, "system\n", &stdOut), 2);
        // The refusal must be the whole of stderr on a single line.
        QVERIFY2(err.startsWith(refusal) && err.count('\n') == 1, qPrintable(err));
        QVERIFY(stdOut.isEmpty());
        // The output path must not exist afterwards, showing that nothing was written before the
        // refusal.
        QVERIFY(!QFile::exists(out));
    }

    // The help names every option once with a line of its own saying what it does and where it applies,
    // and FROM TO only in the usage of the copy.
    void helpSaysWhatEachOptionDoes() {
        QString out;
        QCOMPARE(run({"--help"}, nullptr, {}, &out), 0);
        const QStringList lines = out.split('\n');
        // The line "选项:" divides the usage lines above it from the option entries below it.
        const qsizetype options = lines.indexOf("选项:");
        QVERIFY(options > 0);
        // A usage line contains FROM TO exactly when it is the usage of --copy-database.
        for (const QString& usage : lines.mid(0, options))
            QCOMPARE(usage.contains("FROM TO"), usage.contains("--copy-database"));
        QStringList names, helps;
        // Entries come in pairs, an option line starting with "  -" and then its help line; the
        // loop stops when a full pair no longer fits.
        for (qsizetype i = options + 1; i + 1 < lines.size(); i += 2) {
            QVERIFY2(lines[i].startsWith("  -"), qPrintable(lines[i]));
            // The first word with its comma removed, so a line "-h, --help" is recorded as "-h".
            names << lines[i].trimmed().section(' ', 0, 0).remove(',');
            helps << lines[i + 1].trimmed();
        }
        QVERIFY(names.contains("--store") && names.contains("--database") && names.contains("--version"));
        // The set has as many members as the list only when no two help lines are identical.
        QCOMPARE(QSet<QString>(helps.begin(), helps.end()).size(), helps.size());
        const QString store = helps[names.indexOf("--store")];
        QVERIFY2(store.startsWith("仓库编码（用于 --export query（--kind stock-in|return|loss）、summary（--kind stock-in|return|loss）"),
                 qPrintable(store));
    }

    // The man page's OPTIONS name the options --help lists, and no other: each way round.
    void manPageHasTheHelpsOptions() {
        QString out;
        QCOMPARE(run({"--help"}, nullptr, {}, &out), 0);
        const QStringList lines = out.split('\n');
        QStringList help;
        // An option token must not follow a word character or a hyphen, so a hyphen inside a word
        // is not taken as an option; [a-z?] also admits a "-?" form.
        const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z?][a-z-]*"));
        for (const QString& line : lines.mid(lines.indexOf("选项:") + 1))
            if (line.startsWith("  -"))
                for (const auto& m : option.globalMatch(line.trimmed()))
                    help << m.captured();
        // The page's source, beside the tests' folder: each option is the heading of an item (.TP) of its OPTIONS.
        const QString source = QDir(QCoreApplication::applicationDirPath() + "/..").filePath(QString::fromUtf8(__FILE__));
        // The page lies two folders above this file's folder, in packaging.
        QFile page(QFileInfo(source).absoluteDir().filePath("../../packaging/tallyvane.1"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QStringList man = QString::fromUtf8(page.readAll()).split('\n');
        QStringList documented;
        // The OPTIONS section runs from its heading up to the next .SH heading of any other name.
        const qsizetype from = man.indexOf(".SH OPTIONS"), to = man.indexOf(QRegularExpression("\\.SH (?!OPTIONS).*"), from + 1);
        QVERIFY(from > 0 && to > from);
        for (qsizetype i = from; i + 1 < to; ++i)
            if (man[i] == ".TP")
                for (const auto& m : option.globalMatch(QString(man[i + 1]).remove('\\').remove(QRegularExpression("\"[^\"]*\""))))
                    documented << m.captured();
        // Both lists are sorted and compared whole, so an option listed twice on one side also
        // fails the check.
        help.sort();
        documented.sort();
        QCOMPARE(documented, help);
    }

    // An empty database left on the server by a copy that never finished is named when a copy to it
    // fails, and dropped only on the operator's "y".
    void emptyServerDatabaseIsOffered() {
        TV_REQUIRE_PG();
        // The millisecond clock in the name gives each run its own target database.
        const QString target = PgConnection::withDatabase(test::pgServer(), "tv_left_" + QString::number(QDateTime::currentMSecsSinceEpoch()));
        QVERIFY(PgConnection::createDatabase(target));
        // Asks the postgres maintenance database whether the target still exists, taking its name
        // from the dbname='...' part of the connection string.
        auto exists = [&] {
            auto admin = PgConnection::open(PgConnection::withDatabase(test::pgServer(), "postgres"));
            return admin->scalar("SELECT count(*) FROM pg_database WHERE datname=?",
                                 {target.section("dbname='", 1).section('\'', 0, 0)})
                       .toInt() == 1;
        };
        // The source file does not exist, so every copy below fails with exit 1 after finding the
        // target empty.
        const QString missing = m_home.filePath("missing.db");
        QString err;
        // The answer "n" keeps the empty database.
        QCOMPARE(run({"--copy-database", missing, target}, &err, "n\n"), 1);
        QVERIFY2(err.contains("目标数据库是空的") && err.contains("仍留在服务器上"), qPrintable(err));
        QVERIFY(exists());
        // With no input the prompt reads end of file, which also keeps the database.
        QCOMPARE(run({"--copy-database", missing, target}, &err), 1);  // no answer: kept
        QVERIFY(exists());
        // Only "y" drops it, and the run still ends with exit 1 because the copy itself failed.
        QCOMPARE(run({"--copy-database", missing, target}, &err, "y\n"), 1);
        QVERIFY2(err.contains("已删除"), qPrintable(err));
        QVERIFY(!exists());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
