/*
 * Runs the built program's --export command as a separate process, one test at a time, and checks
 * the files it writes and the rows it adds to the operator log czyrz. Each test makes its own
 * TestDb, often fills it with addReportData, and calls useDatabase so that the settings name it
 * before the program starts. Files are read back with the Python readers of filereader.h rather
 * than the program's own code. The query test also drives QueryResultWindow in this process, so
 * the command line's sheet can be compared with the window's own export cell by cell.
 */
#include "exportdriver.h"
#include "reports/reportdata.h"

#include "fixtures/isolatedsettings.h"
#include "fixtures/scriptrun.h"
#include "reports/voucherquerywindow.h"
#include "store/passwordhash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;

// tallyvane --export from a script, on the database the settings name (the file, or the server), on a
// machine without a screen.
class TestExportCommand : public QObject {
    Q_OBJECT
    IsolatedSettings m_settings;

    // Starts the binary named by TALLYVANE_BIN; run(args, password) gives a ScriptRun holding the
    // exit code and the text of stdout and stderr.
    ScriptRunner m_program{TALLYVANE_BIN};
    using Run = ScriptRun;

    // Adds operator 'clerk' with the hashed password "pw" and a single right, 商品设置, so that a
    // clerk export of the query is refused for want of the 单据查询 right.
    static void addClerk(Connection& c) {
        // The third argument names the key column whose new value comes back as the id that the
        // rights row below refers to.
        const qint64 id = c.insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('clerk', ?, 0)",
                                   {passwordhash::hash("pw")}, "czy_no");
        c.exec("INSERT INTO czy(name, czy_id, nr) VALUES ('clerk', ?, '商品设置')", {id});
    }

private slots:
    // The query's export from the command line holds exactly what the window's export holds (only the time
    // of export differs) and is recorded in the operator log.
    void queryAsTheWindowExportsIt() {
        TestDb db;
        addReportData(db.conn());
        useDatabase(db);
        const QString cliFile = QDir(db.dir()).filePath("cli.xlsx");
        // These arguments match the Filter set on the window below: transfer vouchers of December
        // 2026 taken in by department 0301.
        const Run r = m_program.run({"--export", "query", cliFile, "--kind", "transfer", "--from", "2026-12-01", "--to",
                           "2026-12-31", "--dept-in", "0301", "--user", "system"},
                          "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The report data gives this filter one voucher row, so the command reports exactly one
        // exported row.
        QCOMPARE(r.out.trimmed(), QStringLiteral("已导出 1 行到 %1").arg(cliFile));
        // One log row for this export, with its end time set.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='system' AND czyxm='数据导出 单据查询' "
                                  "AND last_time IS NOT NULL").toInt(), 1);

        // Registers the handler for the export dialog before the click, so the dialog opened by
        // the Export button is answered with windowFile, xlsx, UTF-8 and "open afterwards"
        // unchecked.
        RecordingPrompter p;
        QueryResultWindow w(db.session());
        VoucherQuery::Filter f;
        f.kind = VoucherQuery::Kind::Transfer;
        f.dateFrom = "2026-12-01";
        f.dateTo = "2026-12-31";
        f.deptIn = "0301";
        w.setResult(f);
        w.show();
        const QString windowFile = QDir(db.dir()).filePath("window.xlsx");
        answerExportDialog(p, windowFile);
        // Fails when no visible toolbar button carries the action named Export; the export runs
        // inside the click, so windowFile exists by the next line.
        QVERIFY(clickToolbarAction(w, "Export"));

        const ReadSheet cli = readXlsx(cliFile), shown = readXlsx(windowFile);
        QVERIFY2(cli.error.isEmpty(), qPrintable(cli.error));
        QList<QStringList> a = values(cli), b = values(shown);
        QCOMPARE(a.size(), b.size());
        // The sheet ends with the stamp, the heading, the one data row and the totals, so the
        // stamp sits four rows from the end; a seven-row sheet puts it at row 3.
        const int stamp = int(a.size()) - 4;  // stamp, heading, one row, totals
        // The stamp holds the time of each run, so only its start is checked, and the row is
        // dropped from both sheets before they are compared whole.
        QVERIFY(a[stamp].value(0).startsWith(QStringLiteral("操作员：system  导出时间：2026-")) ||
                a[stamp].value(0).startsWith(QStringLiteral("操作员：system  导出时间：20")));
        a.removeAt(stamp);
        b.removeAt(stamp);
        QCOMPARE(a, b);
        // Once the stamp row is removed, row 2 is the filter line in words, with department 0301
        // given by its name 教务处.
        QCOMPARE(a[2], QStringList{QStringLiteral("调拨单  2026-12-01 至 2026-12-31  调入部门：教务处")});
        QCOMPARE(cli.sheets, shown.sheets);
        QCOMPARE(cli.merged, shown.merged);
        QCOMPARE(cli.freeze, shown.freeze);
        // Compares reader types cell by cell, so a number in one file cannot be text in the other.
        for (int r2 = 0; r2 < cli.rows.size(); ++r2)
            for (int c = 0; c < cli.rows[r2].size(); ++c) QCOMPARE(cli.rows[r2][c].type, shown.rows[r2][c].type);
    }

    // --database names the database of one run: the export reads that one and is logged there, whatever
    // database the settings name.
    void databaseOfOneRun() {
        // Two databases: the settings name `configured`, and only `named` holds report data.
        TestDb configured, named;
        addReportData(named.conn());
        useDatabase(configured);
        // On a server the run names the server of the named session; otherwise it names that
        // database's test.db file.
        const QString target = onServer() ? named.session().db_server : QDir(named.dir()).filePath("test.db");
        const QString file = QDir(named.dir()).filePath("named.csv");
        const Run r = m_program.run({"--export", "query", file, "--kind", "transfer", "--from", "2026-12-01", "--to",
                                     "2026-12-31", "--dept-in", "0301", "--user", "system", "--database", target},
                                    "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("已导出 1 行到 %1").arg(file));
        const char* logged = "SELECT count(*) FROM czyrz WHERE czyxm='数据导出 单据查询'";
        // The log row goes to the database given by --database and none goes to the one the
        // settings name.
        QCOMPARE(named.conn().scalar(logged).toInt(), 1);
        QCOMPARE(configured.conn().scalar(logged).toInt(), 0);
    }

    // Wrong passwords on the command line count in the same place as at the login window: after three each
    // further try waits longer, the right password is refused until the wait has passed and nothing is
    // written; every wrong password is in the operator log.
    void wrongPasswordsBrake() {
        TestDb db;
        useDatabase(db);
        const QString file = QDir(db.dir()).filePath("goods.csv");
        const QStringList args{"--export", "goods", file, "--user", "system"};
        QStringList refusals;
        // Each try is a new process, so the failure count has to live in the database for the
        // third try to wait.
        for (int i = 0; i < 3; ++i) {
            const Run r = m_program.run(args, "wrong");
            QCOMPARE(r.code, 1);
            refusals << r.err.trimmed();
        }
        // Only the third refusal names a wait, here of one second.
        QCOMPARE(refusals, (QStringList{"口令错误!", "口令错误!", "口令错误! 请 1 秒后再试。"}));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='system' AND czyxm LIKE '登录失败：口令错误%'").toInt(), 3);
        // Six more failures counted (by other programs, say): the next try waits a minute and more.
        db.conn().exec("UPDATE login_failure SET failures=9 WHERE name='system'");
        // The right password is still refused while the wait for nine failures lasts.
        Run r = m_program.run(args, "system");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("口令错误的次数过多，请 ") && r.err.trimmed().endsWith("秒后再试。"), qPrintable(r.err));
        // A refused run writes no file.
        QVERIFY(!QFile::exists(file));
        // The wait over: the right password goes in and the count starts again.
        db.conn().exec("UPDATE login_failure SET last_failure=? WHERE name='system'",
                       {QDateTime::currentDateTime().addSecs(-120).toString("yyyy-MM-dd HH:mm:ss")});
        // last_failure has been moved 120 seconds back, so the wait has passed and the run
        // succeeds.
        r = m_program.run(args, "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // A successful login removes the operator's failure row.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM login_failure").toInt(), 0);
    }

    // Rows give the list and file name with their options, the expected sheet name (also the title
    // in the first row), and a heading row to find; an empty sheet means a CSV, and an empty
    // heading means the headings go unchecked.
    void everyList_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("heading");
        QTest::newRow("goods") << QStringList{"goods", "goods.xlsx"} << "商品编码"
                               << QStringList{"商品编码", "商品名称", "商品简码", "商品条码", "计量单位", "规格型号", "产    地",
                                              "所属仓库", "最高储量", "最低储量", "销售数量", "保质期限"};
        QTest::newRow("departments") << QStringList{"departments", "d.xlsx"} << "附助编码"
                                     << QStringList{"部门编码", "部门名称", "部门类别", "简码", "电    话"};
        QTest::newRow("suppliers") << QStringList{"suppliers", "s.xlsx"} << "往来单位编码" << QStringList{};
        QTest::newRow("opening") << QStringList{"opening", "o.xlsx", "--department", "0201"} << "商品期初余额"
                                 << QStringList{"商品编码", "商品名称", "数    量", "单   价", "金    额"};
        QTest::newRow("summary") << QStringList{"summary", "sum.xlsx", "--from", "2026-12-01", "--to", "2026-12-31",
                                                "--supplier", "0101"}
                                 << "单据汇总"
                                 << QStringList{"商品编码", "商品名称", "仓库编码", "所属仓库", "数  量", "单  价", "金  额"};
        QTest::newRow("stock-balance") << QStringList{"stock-balance", "sb.xlsx", "--department", "0201", "--date",
                                                      "2026-12-31", "--include-unposted"}
                                       << "结存账" << QStringList{};
        QTest::newRow("stock-alerts") << QStringList{"stock-alerts", "a.xlsx", "--date", "2026-12-31"} << "库存预警"
                                      << QStringList{"仓库编码", "仓库", "商品编码", "商品名称", "单位", "预警",
                                                     "结存数量", "储量限额", "差额"};
        QTest::newRow("use") << QStringList{"use", "u.xlsx", "--from", "2026-12-01", "--to", "2026-12-31"} << "部门领用分析"
                             << QStringList{"分类", "编码", "名称", "2026-12", "合计", "占比(%)", "名次"};
        QTest::newRow("reorder") << QStringList{"reorder", "r.xlsx", "--months", "6"} << "采购建议"
                                 << QStringList{"仓库编码", "仓库", "商品编码", "商品名称", "规格型号", "单位", "结存数量",
                                                "最低储量", "最高储量", "建议采购数量", "月均用量", "供应商编码",
                                                "最后供应商", "最后单价", "预计金额"};
        QTest::newRow("movement") << QStringList{"movement", "m.xlsx", "--goods", "0101001", "--store", "0201", "--from",
                                                 "2026-12-01", "--to", "2026-12-31", "--month"}
                                  << "商品收发走势"
                                  << QStringList{"月份", "收入数量", "收入金额", "发出数量", "发出金额", "结存数量", "结存金额"};
        // Without --department the list opens on the window's first store; everyList checks this
        // through the CSV's filter line.
        QTest::newRow("stock-balance, first store")
            << QStringList{"stock-balance", "sb0.csv", "--date", "2026-12-31"} << "" << QStringList{};
        QTest::newRow("operator-log") << QStringList{"operator-log", "log.xlsx"} << "操作员日志"
                                      << QStringList{"序号", "操作员姓名", "内  容", "开始时间", "结束时间"};
    }
    // Every list the command line names comes out under its window's title and headings.
    void everyList() {
        QFETCH(QStringList, args);
        QFETCH(QString, sheet);
        QFETCH(QStringList, heading);
        TestDb db;
        addReportData(db.conn());
        useDatabase(db);
        // The file goes into the database's folder, and args[1] becomes its full path before the
        // run.
        const QString file = QDir(db.dir()).filePath(args[1]);
        args[1] = file;
        // The arguments run as --export, the list, the file, its options, then the operator.
        const Run r = m_program.run(QStringList{"--export"} + args + QStringList{"--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(QStringLiteral("exit %1: %2").arg(r.code).arg(r.err)));
        // CSV rows carry text only, so this case checks just the filter line that names the store
        // 总仓库.
        if (sheet.isEmpty()) {  // a CSV: the store the window opens on
            const QList<QStringList> records = readCsv(file, "utf-8-sig");
            QVERIFY(records.contains(QStringList{"部门：总仓库  日期：2026-12-31"}));
            return;
        }
        const ReadSheet s = readXlsx(file);
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        // One sheet, named by the list's title, with that title alone in its first row.
        QCOMPARE(s.sheets, QStringList{sheet});
        QCOMPARE(values(s)[0], QStringList{sheet});
        // The heading row may stand anywhere in the sheet, below the title and filter lines.
        if (!heading.isEmpty()) QVERIFY2(values(s).contains(heading), qPrintable(heading.join('|')));
    }

    // 部门领用分析 as a picture: a .png of the chart, recorded in the operator log as the other exports.
    void usePicture() {
        TestDb db;
        addReportData(db.conn());
        useDatabase(db);
        const QString file = QDir(db.dir()).filePath("use.png");
        // A .png file name makes the program export the chart as a picture instead of a table.
        Run r = m_program.run({"--export", "use", file, "--from", "2026-12-01", "--to", "2026-12-31", "--user", "system"},
                              "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QImage picture(file);
        QCOMPARE(picture.size(), QSize(1600, 900));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm = '数据导出 部门领用分析'").toInt(), 1);

        // 商品收发走势 the same way; a goods code the dictionary does not hold is refused.
        const QString movement = QDir(db.dir()).filePath("movement.png");
        r = m_program.run({"--export", "movement", movement, "--goods", "0101001", "--from", "2026-12-01", "--to",
                           "2026-12-31", "--user", "system"},
                          "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(QImage(movement).size(), QSize(1600, 900));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm = '数据导出 商品收发走势'").toInt(), 1);
        // 0199 is not in the goods dictionary, so the run exits with 1.
        r = m_program.run({"--export", "movement", movement, "--goods", "0199", "--from", "2026-12-01", "--to",
                           "2026-12-31", "--user", "system"},
                          "system");
        QCOMPARE(r.code, 1);
        // The refusal's line is accepted on either stream.
        QVERIFY2(r.out.contains(QStringLiteral("商品编码 0199 不存在！")) || r.err.contains(QStringLiteral("商品编码 0199 不存在！")),
                 qPrintable(r.out + r.err));
    }

    // 采购建议 for a scheduled run: one store, the use of 36 months, posted vouchers only; the file read back
    // holds the row of the window (A4复印纸 in 总仓库: 5 held, up to 100 -> 95 to order at 2 from 文达办公;
    // 5 transferred out over 36 months). The program reads the machine's own date.
    void reorderToCsv() {
        TestDb db;
        addReportData(db.conn());
        // Gives A4复印纸 a lowest holding of 50 and a highest of 100, so the expected row works out
        // as 100 − 5 held = 95 to order, 95 × 2.00 = 190.00.
        db.conn().exec("UPDATE spzd SET sp_mix=50, sp_max=100 WHERE headcode='0101001'");
        useDatabase(db);
        const QString file = QDir(db.dir()).filePath("reorder.csv");
        // --store 0201, 36 months, posted vouchers only; the program uses the machine's own date,
        // so the test does not pass one.
        const Run r = m_program.run({"--export", "reorder", file, "--store", "0201", "--months", "36", "--posting", "posted",
                                     "--user", "system"},
                                    "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("已导出 1 行到 %1").arg(file));
        const QList<QStringList> records = readCsv(file, "utf-8-sig");
        QCOMPARE(records.value(0), QStringList{"采购建议"});
        bool words = false;
        for (const QStringList& rec : records)
            words = words || rec.value(0).endsWith(QStringLiteral("  仓库：总仓库  月均用量：近36个月  只含已记账"));
        QVERIFY(words);
        QStringList row;
        for (const QStringList& rec : records)
            if (rec.value(2) == QLatin1String("0101001")) row = rec;
        // Monthly use is 5 transferred out / 36 months = 0.139, shown as 0.14.
        QCOMPARE(row, (QStringList{"0201", "总仓库", "0101001", "A4复印纸", "", "包", "5.00", "50.00", "100.00", "95.00",
                                   "0.14", "0101", "文达办公", "2.00", "190.00"}));
        // With a single row, the totals row's estimated amount equals that row's 190.00.
        QCOMPARE(records.last().value(14), QStringLiteral("190.00"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm = '数据导出 采购建议'").toInt(), 1);
    }

    // --encoding gb18030 to a .csv: the summary reads back in GB18030, with its filters in words.
    void csvInGb18030() {
        TestDb db;
        addReportData(db.conn());
        useDatabase(db);
        const QString file = QDir(db.dir()).filePath("sum.csv");
        const Run r = m_program.run({"--export", "summary", file, "--kind", "loss", "--from", "2026-12-01", "--to", "2026-12-31",
                           "--encoding", "gb18030", "--user", "system"},
                          "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Read as GB18030: text in any other encoding would fail to decode or would not match the
        // Chinese lines below.
        const QList<QStringList> records = readCsv(file, "gb18030");
        // At least the title, the filter line, the heading, one row and the totals.
        QVERIFY(records.size() >= 5);
        QCOMPARE(records[0], QStringList{"单据汇总"});
        QVERIFY(records.contains(QStringList{"报损单  2026-12-01 至 2026-12-31"}));
        // The goods and store codes before their names; the totals under the figures.
        QVERIFY(records.contains(QStringList{"商品编码", "商品名称", "仓库编码", "所属仓库", "数  量", "单  价", "金  额"}));
        QCOMPARE(records.last().value(1), QStringLiteral("合计"));
        // Losses leave the stores, so the quantity and amount totals are negative.
        QCOMPARE(records.last().value(4), QStringLiteral("-3.00"));  // what left the stores
        QCOMPARE(records.last().value(6), QStringLiteral("-8.00"));
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("message");
        // A misspelt password and an unknown operator below get the same message.
        QTest::newRow("wrong password") << QStringList{"goods", "x.xlsx", "--user", "system"} << QByteArray("sytsem")
                                        << "口令错误!";
        QTest::newRow("unknown operator") << QStringList{"goods", "x.xlsx", "--user", "nobody"} << QByteArray("system")
                                          << "口令错误!";
        QTest::newRow("missing right") << QStringList{"query", "x.xlsx", "--user", "clerk"} << QByteArray("pw")
                                       << "操作员 clerk 没有“单据查询”的权限，不能导出！";
        // The message lists every list that --export accepts.
        QTest::newRow("unknown what")
            << QStringList{"ledger", "x.xlsx", "--user", "system"} << QByteArray("system")
            << "不能导出“ledger”：可导出的有 suppliers、departments、goods、opening、stocktake、query、summary、stock-balance、stock-alerts、reorder、use、movement、operator-log";
        // Month 13 is no date; the field label differs between lists, 日  期 here and 日期 for the
        // balance below.
        QTest::newRow("bad date") << QStringList{"query", "x.xlsx", "--from", "2026-13-45", "--user", "system"}
                                  << QByteArray("system") << "日  期 请输入日期！";
        QTest::newRow("bad balance date")
            << QStringList{"stock-balance", "x.xlsx", "--department", "0201", "--date", "2026-02-30", "--user", "system"}
            << QByteArray("system") << "日期 请输入日期！";
        QTest::newRow("no such store")
            << QStringList{"stock-balance", "x.xlsx", "--department", "9999", "--date", "2026-12-31", "--user", "system"}
            << QByteArray("system") << "仓库错误，请重新输入！";
        // The use analysis by quantity needs one goods item or category.
        QTest::newRow("use by quantity of everything")
            << QStringList{"use", "x.png", "--from", "2026-12-01", "--to", "2026-12-31", "--measure", "quantity", "--user", "system"}
            << QByteArray("system") << "按数量分析时请选择一个商品或商品类别！";
        // --months must lie in 1 to 36, so 0 is refused.
        QTest::newRow("reorder, months out of range")
            << QStringList{"reorder", "x.csv", "--months", "0", "--user", "system"} << QByteArray("system")
            << "月数应在 1 到 36 之间！";
        QTest::newRow("reorder of no store")
            << QStringList{"reorder", "x.csv", "--store", "0301", "--user", "system"} << QByteArray("system")
            << "仓库编码 0301 不存在！";
        // Only use and movement export as pictures; other lists refuse .png, as they refuse .xls.
        QTest::newRow("picture of another list") << QStringList{"goods", "x.png", "--user", "system"} << QByteArray("system")
                                                 << "只能导出为 .xlsx 或 .csv 文件！";
        QTest::newRow("other file type") << QStringList{"goods", "x.xls", "--user", "system"} << QByteArray("system")
                                         << "只能导出为 .xlsx 或 .csv 文件！";
        // No --user at all: refused before any password is checked.
        QTest::newRow("no operator") << QStringList{"goods", "x.xlsx"} << QByteArray("system")
                                     << "请用 --user 指定操作员！";
    }
    // Each refusal: a non-zero exit, one Chinese line, and no file (nor a temporary one) written.
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, password);
        QFETCH(QString, message);
        TestDb db;
        addReportData(db.conn());
        addClerk(db.conn());
        useDatabase(db);
        // A separate empty folder, so that any file left behind, a temporary one included, shows
        // up in the listing below.
        QTemporaryDir out;
        const QString file = out.filePath(args[1]);
        args[1] = file;
        // Unlike the other tests, nothing is appended here: each row carries its own --user, or
        // none.
        const Run r = m_program.run(QStringList{"--export"} + args, password);
        QVERIFY(r.code > 0);
        // Exactly one line on stderr, and nothing on stdout.
        QCOMPARE(r.err, message + '\n');
        QCOMPARE(r.out, QString());
        // Hidden is included so that dot-named temporary files count as well.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // No refusal leaves an export row in the operator log.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导出%'").toInt(), 0);
    }
};

// Runs the test object's slots in a Qt application, which the window test needs to show its
// window.
QTEST_MAIN(TestExportCommand)
#include "test_exportcommand.moc"
