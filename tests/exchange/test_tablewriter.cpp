#include "exchange/exporttable.h"
#include "exchange/sheetreader.h"
#include "sheetfile.h"
#include "filereader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::exchange;
using tv::test::readCsv;
using tv::test::readXlsx;

// The writers on their own: a table in, a file out, read back by another program.
class TestTableWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    static ExportTable sample() {
        ExportTable t;
        t.title = QStringLiteral("单据查询");
        t.headLines = {QStringLiteral("华北实验学校"), QStringLiteral("入库单  2026-12-01 至 2026-12-31  供应商：华北供应商"),
                       QStringLiteral("操作员：system  导出时间：2026-12-13 10:00:00")};
        t.columns = {{QStringLiteral("编码"), CellKind::Code, 2, 12},  {QStringLiteral("名称"), CellKind::Text, 2, 20},
                     {QStringLiteral("日期"), CellKind::Date, 2, 11},  {QStringLiteral("数量"), CellKind::Number, 2, 9},
                     {QStringLiteral("金额"), CellKind::Number, 2, 12}};
        static const QList<QStringList> rows{
            {"0101001", "铅笔, 2B", "2026-12-01", "1,234.50", "12.00"},
            {"0200", "纸 \"A4\"\n两包", "", "-3.25", ""},
            {"3", "Café 𠮷野家", "2026-13-01", "", "1000000.00"}};
        t.rows = int(rows.size());
        t.cell = [](int r, int c) { return rows[r][c]; };
        t.totals = {QStringLiteral("合计"), "", "", "1231.25", "1000012.00"};
        return t;
    }

private slots:
    // Codes stay text with their zeros, figures are numbers in the grid's format, dates are dates; the title
    // is merged over the columns, the heading row frozen, the sheet named after the window.
    void xlsxHoldsTheCellsTyped() {
        const QString file = m_dir.filePath("query.xlsx");
        QString error;
        QCOMPARE(test::wrote(writeTable(sample(), file, {})), QStringLiteral("written"));
        const test::ReadSheet s = readXlsx(file);
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(s.sheets, QStringList{"单据查询"});
        QCOMPARE(s.rows.size(), 9);
        QCOMPARE(s.rows[0][0].value, QString("单据查询"));
        QCOMPARE(s.rows[1][0].value, QString("华北实验学校"));
        QCOMPARE(s.rows[2][0].value, QString("入库单  2026-12-01 至 2026-12-31  供应商：华北供应商"));
        QCOMPARE(s.merged, (QStringList{"A1:E1", "A2:E2", "A3:E3", "A4:E4"}));
        QCOMPARE(test::values(s)[4], (QStringList{"编码", "名称", "日期", "数量", "金额"}));
        QCOMPARE(s.freeze, QString("A6"));

        const auto& first = s.rows[5];
        QCOMPARE(first[0].type, QString("str"));
        QCOMPARE(first[0].value, QString("0101001"));
        QCOMPARE(first[1].value, QString("铅笔, 2B"));
        QCOMPARE(first[2].type, QString("datetime"));
        QCOMPARE(first[2].value, QString("2026-12-01"));
        QVERIFY(first[3].isNumber());
        QCOMPARE(first[3].number(), 1234.5);
        QCOMPARE(first[3].format, QString("0.00"));
        QVERIFY(first[4].isNumber());
        QCOMPARE(first[4].number(), 12.0);

        const auto& second = s.rows[6];
        QCOMPARE(second[0].value, QString("0200"));
        QCOMPARE(second[1].value, QString("纸 \"A4\"\n两包"));
        QCOMPARE(second[2].type, QString("NoneType"));
        QCOMPARE(second[3].number(), -3.25);
        QCOMPARE(second.size(), 4);  // no amount: a blank cell, not 0

        const auto& third = s.rows[7];
        QCOMPARE(third[0].type, QString("str"));  // "3" is a code, not a number
        QCOMPARE(third[2].type, QString("str"));  // not a date: as shown
        QCOMPARE(third[2].value, QString("2026-13-01"));
        QCOMPARE(third[4].number(), 1000000.0);
        QCOMPARE(third[4].format, QString("0.00"));

        const auto& totals = s.rows[8];
        QCOMPARE(totals[0].value, QString("合计"));
        QVERIFY(totals[3].isNumber());
        QCOMPARE(totals[3].number(), 1231.25);
        QCOMPARE(totals[4].number(), 1000012.0);
        QCOMPARE(s.widths.size(), 5);
        QVERIFY(s.widths[1] > s.widths[0]);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"query.xlsx"});
    }

    void csvReadsBackInItsEncoding_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("codec");
        QTest::newRow("UTF-8") << int(Encoding::Utf8) << "utf-8-sig";
        QTest::newRow("GB18030") << int(Encoding::Gb18030) << "gb18030";
    }
    // RFC 4180 quoting (separator, quote, line break), text beyond the basic plane, figures without grouping,
    // the title block and totals;
    // UTF-8 begins with its byte-order mark, GB18030 has none.
    void csvReadsBackInItsEncoding() {
        QFETCH(int, encoding);
        QFETCH(QString, codec);
        const QString file = m_dir.filePath(QStringLiteral("list-%1.csv").arg(encoding));
        WriteOptions o;
        o.encoding = Encoding(encoding);
        QCOMPARE(test::wrote(writeTable(sample(), file, o)), QStringLiteral("written"));
        QString error;
        const QList<QStringList> records = readCsv(file, codec, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QList<QStringList> expected{
            {"单据查询"},
            {"华北实验学校"},
            {"入库单  2026-12-01 至 2026-12-31  供应商：华北供应商"},
            {"操作员：system  导出时间：2026-12-13 10:00:00"},
            {"编码", "名称", "日期", "数量", "金额"},
            {"0101001", "铅笔, 2B", "2026-12-01", "1234.50", "12.00"},
            {"0200", "纸 \"A4\"\n两包", "", "-3.25", ""},
            {"3", "Café 𠮷野家", "2026-13-01", "", "1000000.00"},
            {"合计", "", "", "1231.25", "1000012.00"}};
        QCOMPARE(records, expected);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        if (Encoding(encoding) == Encoding::Utf8) {
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        } else {
            QVERIFY(bytes.startsWith("\xB5\xA5\xBE\xDD"));  // 单据 in GB18030
        }
        QVERIFY(bytes.contains("\r\n"));
    }

    // Text that a spreadsheet program would run as a formula is written to CSV with a ' before it;
    // figures stay figures (a negative one too) and .xlsx keeps every text as it is. The import takes the '
    // off again: every text comes back as it was, also one that began with ' before.
    void csvGuardsFormulas() {
        ExportTable t;
        t.title = QStringLiteral("商品");
        t.columns = {{QStringLiteral("名称"), CellKind::Text, 2, 20}, {QStringLiteral("编码"), CellKind::Code, 2, 10},
                     {QStringLiteral("单价"), CellKind::Number, 2, 10}};
        static const QList<QStringList> rows{{"=HYPERLINK(\"http://x\",\"y\")", "=1+1", "-1,234.50"},
                                             {"+86 10", "-", "8.5"},
                                             {"@SUM(A1)", "\tx", "=2+2"},
                                             {"\rx", "'=a", "'text"}};
        t.rows = int(rows.size());
        t.cell = [](int r, int c) { return rows[r][c]; };
        const QString csv = m_dir.filePath("guard.csv"), xlsx = m_dir.filePath("guard.xlsx");
        QCOMPARE(test::wrote(writeTable(t, csv, {})), QStringLiteral("written"));
        QCOMPARE(test::wrote(writeTable(t, xlsx, {})), QStringLiteral("written"));
        QString error;
        const QList<QStringList> records = readCsv(csv, "utf-8-sig", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(records.mid(2), (QList<QStringList>{{"'=HYPERLINK(\"http://x\",\"y\")", "'=1+1", "-1234.50"},
                                                     {"'+86 10", "'-", "8.5"},
                                                     {"'@SUM(A1)", "'\tx", "'=2+2"},
                                                     {"'\rx", "''=a", "'text"}}));
        const test::ReadSheet s = readXlsx(xlsx);
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QCOMPARE(test::values(s)[2], (QStringList{"=HYPERLINK(\"http://x\",\"y\")", "=1+1", "-1234.5"}));
        SheetRows back;
        QVERIFY2(test::readWhole(csv, &back, &error), qPrintable(error));
        QList<QStringList> expected = rows;
        expected[0][2] = "-1234.50";
        QCOMPARE(back.rows.mid(2), expected);
    }

    // A figures column: a figure loses its digit grouping (and the blanks around it) and nothing else; text
    // that is no figure, or whose commas do not group by threes, stays text.
    void csvFigures_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << "-0.50" << QByteArray("-0.50");
        QTest::newRow("grouped") << "12,345,678.9" << QByteArray("12345678.9");
        QTest::newRow("grouped, whole") << "-1,234" << QByteArray("-1234");
        QTest::newRow("grouped, blanks around") << " 1,234.50 " << QByteArray("1234.50");
        QTest::newRow("not by threes") << "1,23" << QByteArray("\"1,23\"");
        QTest::newRow("first group too long") << "1234,567" << QByteArray("\"1234,567\"");
        QTest::newRow("comma after the point") << "1,234.5,6" << QByteArray("\"1,234.5,6\"");
        QTest::newRow("a minus alone") << "-" << QByteArray("'-");
        QTest::newRow("words") << "见备注" << QByteArray("见备注");
    }
    void csvFigures() {
        QFETCH(QString, shown);
        QFETCH(QByteArray, written);
        ExportTable t;
        t.title = QStringLiteral("商品");
        t.columns = {{QStringLiteral("单价"), CellKind::Number, 2, 10}};
        t.rows = 1;
        t.cell = [shown](int, int) { return shown; };
        t.totals = {shown};
        const QString csv = m_dir.filePath("figures.csv");
        QCOMPARE(test::wrote(writeTable(t, csv, {})), QStringLiteral("written"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "\xEF\xBB\xBF商品\r\n单价\r\n" + written + "\r\n" + written + "\r\n");
    }

    void cancelLeavesNoFile_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "big.xlsx";
        QTest::newRow("csv") << "big.csv";
    }
    // Cancelled in the middle: no new file, no temporary file left, and an earlier file of the name as it was.
    void cancelLeavesNoFile() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        ExportTable t = sample();
        t.rows = 5000;
        t.cell = [](int r, int c) { return c == 3 ? QString::number(r) : QStringLiteral("行%1").arg(r); };
        int calls = 0;
        WriteOptions o;
        o.progress = [&calls](int done, int total) {
            ++calls;
            return done < total / 2;
        };
        QCOMPARE(test::wrote(writeTable(t, dir.filePath(name), o)), QStringLiteral("cancelled"));
        QVERIFY(calls >= 2);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        {
            QFile earlier(dir.filePath(name));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        QCOMPARE(test::wrote(writeTable(t, dir.filePath(name), o)), QStringLiteral("cancelled"));
        QFile earlier(dir.filePath(name));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});

        // Not cancelled: the file replaces the earlier one.
        QCOMPARE(test::wrote(writeTable(t, dir.filePath(name), {})), QStringLiteral("written"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QVERIFY(QFileInfo(dir.filePath(name)).size() > 1000);
    }

    // A file of another type or in a folder that is not there is refused in words and nothing is written.
    void refusedTargets() {
        QTemporaryDir dir;
        QCOMPARE(test::wrote(writeTable(sample(), dir.filePath("list.xls"), {})),
                 QStringLiteral("只能导出为 .xlsx 或 .csv 文件！"));
        const QString error = test::wrote(writeTable(sample(), dir.filePath("nowhere/list.csv"), {}));
        QVERIFY2(error.startsWith(QStringLiteral("文件夹不存在：")), qPrintable(error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestTableWriter)
#include "test_tablewriter.moc"
