// tallyvane --labels from a script, on the database the settings name (the file, or the server), on a
// machine without a screen.
#include "core/dictionaries/goodslabels.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/scriptrun.h"
#include "fixtures/testdb.h"
#include "labelreader.h"
#include "store/connection.h"
#include "store/passwordhash.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;

// Runs the built program as a separate process against a test database and checks its exit code,
// its output lines, the PDF it writes and the log row it leaves; m_settings keeps the settings
// that process reads apart from the user's own.
class TestLabelsCommand : public QObject {
    Q_OBJECT
    IsolatedSettings m_settings;
    // Each run takes the argument list and, as its second argument, the password to give for the
    // --user named in it.
    ScriptRunner m_program{TALLYVANE_BIN};

private slots:
    // A category's labels, each twice, on A4 sheets: every symbol reads back; the print is logged.
    void categoryLabelsToPdf() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        // Points the isolated settings at this database, so the launched program opens the same
        // data the test then queries for labels and log rows.
        useDatabase(db);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("labels.pdf");
        // Two copies of each goods label of category 0402, printed on the a4-3x8 sheet layout.
        const ScriptRun r = m_program.run({"--labels", pdf, "--category", "0402", "--layout", "a4-3x8", "--copies", "2",
                                           "--user", "system"},
                                          "system");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QList<GoodsLabel> labels = GoodsLabels::ofCategory(db.conn(), "0402");
        // The count reported is labels times copies: a category of 4 goods printed twice reports
        // 8.
        QCOMPARE(r.out.trimmed(), QStringLiteral("已写出 %1 张标签到 %2").arg(labels.size() * 2).arg(pdf));
        QStringList expected;
        for (const GoodsLabel& l : labels) expected << l.symbolText();
        expected.removeDuplicates();
        expected.sort();
        int pages = 0;
        // decoded gives each symbol text once, sorted, so the second copies do not show and the
        // expected list is deduplicated the same way.
        QCOMPARE(decoded(pdf, &pages), expected);
        // The doubled labels fit on one sheet, since a4-3x8 has 24 places.
        QCOMPARE(pages, 1);
        // Exactly one log row for the operator, carrying the same total as the output line.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='system' AND czyxm=?",
                                  {QStringLiteral("标签打印 %1 张").arg(labels.size() * 2)}).toInt(), 1);
    }

    // What the command refuses, with its exit code and its one line; nothing is written.
    void refusals_data() {
        // Each row gives the arguments after "--labels <pdf>", the password answered, the expected
        // exit code and a piece of the error text.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Exit 1 is used for refusals about the data or the operator's rights; the rows expecting
        // 2 are argument problems: two sources, a layout or a copy count outside its range, or an
        // option of another command.
        QTest::newRow("unknown goods") << QStringList{"--goods", "0101001,0999", "--user", "system"} << QByteArray("system")
                                       << 1 << QStringLiteral("商品编码 0999 不存在！");
        QTest::newRow("goods and category") << QStringList{"--goods", "0101001", "--category", "01", "--user", "system"}
                                            << QByteArray("system") << 2 << QStringLiteral("用法: tallyvane --labels");
        QTest::newRow("layout") << QStringList{"--goods", "0101001", "--layout", "a5", "--user", "system"} << QByteArray("system")
                                << 2 << QStringLiteral("版式只能是 40x30、50x30、a4-3x8、a4-3x11！");
        QTest::newRow("copies") << QStringList{"--goods", "0101001", "--copies", "0", "--user", "system"} << QByteArray("system")
                                << 2 << QStringLiteral("份数只能是 1 到 99！");
        QTest::newRow("no right") << QStringList{"--goods", "0101001", "--user", "clerk"} << QByteArray("pw") << 1
                                  << QStringLiteral("操作员 clerk 没有“商品设置”的权限，不能打印标签！");
        QTest::newRow("option of another command") << QStringList{"--goods", "0101001", "--kind", "loss", "--user", "system"}
                                                   << QByteArray("system") << 2 << QStringLiteral("选项 --kind 不适用于 --labels");
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        // An operator without system rights whose password is "pw"; the "no right" row logs in as
        // this operator.
        db.conn().insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('clerk', ?, 0)", {passwordhash::hash("pw")},
                         "czy_no");
        useDatabase(db);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("labels.pdf");
        // Every row starts from the same "--labels <pdf>" and adds its own arguments.
        const ScriptRun r = m_program.run(QStringList{"--labels", pdf} + args, password);
        QCOMPARE(r.code, code);
        // The message is matched as a part of the error output, so the usage row needs only its
        // first words.
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refused run leaves no PDF behind.
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_MAIN(TestLabelsCommand)
#include "test_labelscommand.moc"
