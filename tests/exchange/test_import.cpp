#include "core/dictionaries/codedictionary.h"
#include "core/terms/codestructure.h"
#include "core/terms/dictionarykind.h"
#include "datafiles.h"
#include "core/terms/fieldcheck.h"
#include "core/stock/openingbalances.h"
#include "exchange/exporttable.h"
#include "exchange/importer.h"
#include "exchange/sheetreader.h"
#include "fixtures/testdb.h"
#include "masterdata/codedictionarywindow.h"
#include "masterdata/openingbalancewindow.h"
#include "store/connection.h"
#include "widgets/exportsource.h"

#include "filereader.h"
#include "oddfiles.h"
#include "sheetfile.h"

#include <QComboBox>
#include <QDir>
#include <QStringEncoder>
#include <QtTest>

using namespace tv;
using namespace tv::test;
using namespace tv::exchange;

namespace {

SheetRows read(const QString& file, const QString& sheet = {}) {
    SheetRows rows;
    QString error;
    if (!readWhole(file, &rows, &error, sheet)) qWarning("%s", qPrintable(error));
    return rows;
}

// The rows of a table as text, in code order, without the derived columns' ids.
QList<QStringList> tableRows(Connection& c, const QString& sql, bool nullAsEmpty = false) {
    QList<QStringList> out;
    const RecordSet rs = c.query(sql);
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList row;
        for (int i = 0; i < rs.columnCount(); ++i) {
            const QVariant v = rs.value(r, i);
            row << (v.isNull() ? (nullAsEmpty ? QString() : QStringLiteral("<null>"))
                    : v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int
                        ? QString::number(v.toDouble(), 'g', 15)
                        : v.toString());
        }
        out << row;
    }
    return out;
}

struct Outcome {
    ImportPlan plan;
    std::optional<Refusal> refusal;
    int written = 0;
};

Outcome importSheet(Session& s, const ImportKind& kind, const SheetRows& rows, ImportOptions options = {},
                    bool goodRowsOnly = false) {
    Outcome o;
    // A few plans at a time in memory: every check and write here also reads plans back from the file.
    if (options.planChunk == RowPlanList::kDefaultChunk) options.planChunk = 600;
    Importer importer(s, kind, options);
    o.plan = importer.check(rows, mapHeadings(kind, rows));
    o.refusal = importer.write(o.plan, goodRowsOnly, &o.written);
    return o;
}

const char* kGoodsColumns = "SELECT headcode, name, spjm, spdw, sp_max, sp_mix, spgg, spcd, spbzqx, spsj, point_h, zzbj "
                            "FROM spzd WHERE headcode LIKE '09%' ORDER BY headcode";

}  // namespace

class TestImport : public QObject {
    Q_OBJECT

private slots:
    // The same twelve goods rows, written by other programs in every form the reader takes, read back
    // alike: quoted commas, doubled quotes and line breaks, codes keeping their zeros, numbers as typed.
    void readersAgree_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("csv utf-8 bom crlf") << data("goods-utf8-bom.csv") << QString();
        QTest::newRow("csv gb18030") << data("goods-gb18030.csv") << QString();
        QTest::newRow("csv semicolon lf") << data("goods-utf8-semicolon.csv") << QString();
        QTest::newRow("xlsx libreoffice") << data("goods-libreoffice.xlsx") << QString();
        QTest::newRow("xlsx openpyxl, sheet by name") << data("goods-openpyxl.xlsx") << QStringLiteral("商品");
    }
    void readersAgree() {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        const SheetRows s = read(file, sheet);
        QCOMPARE(s.rows.size(), 13);
        QCOMPARE(s.rows[0], (QStringList{"商品编码", "商品名称", "商品简码", "计量单位", "最高储量", "最低储量",
                                         "规格型号", "产地", "保质期限", "商品销售价"}));
        QCOMPARE(s.rows[1], (QStringList{"09", "清洁用品", "QJYP"}));
        QCOMPARE(s.rows[3], (QStringList{"0901001", "洗洁精", "XJJ", "瓶", "200", "20", "500毫升", "上海", "720", "8.5"}));
        QCOMPARE(s.rows[4][6], QStringLiteral("1升，含氯"));
        QCOMPARE(s.rows[4][9], QStringLiteral("12.8"));
        QCOMPARE(s.rows[6][6], QStringLiteral("600毫升 \"强效\""));
        QCOMPARE(s.rows[10][6], QStringLiteral("45×50厘米\n30只/卷"));
        QCOMPARE(s.rows[12], (QStringList{"0902005", "橡胶手套", "XJST", "副", "200", "20", "中号", "马来西亚", "0", "6.8"}));
        QCOMPARE(s.rows, read(data("goods-utf8-bom.csv")).rows);
    }

    // A sheet far larger than one piece of the unpacked package reads back whole, as written.
    void largeSheetReadsWhole() {
        QTemporaryDir dir;
        ExportTable t;
        t.title = QStringLiteral("商品");
        t.columns = {{QStringLiteral("商品编码"), CellKind::Code, 2, 10}, {QStringLiteral("商品名称"), CellKind::Text, 2, 20},
                     {QStringLiteral("单价"), CellKind::Number, -1, 10}};
        t.rows = 6000;
        t.cell = [](int r, int c) {
            return c == 0 ? QString::number(r).rightJustified(7, '0') : c == 1 ? QStringLiteral("商品名称%1").arg(r)
                                                                             : QString::number(r * 0.25);
        };
        for (const char* suffix : {".xlsx", ".csv"}) {
            const QString file = dir.filePath(QStringLiteral("large") + suffix);
            QCOMPARE(test::wrote(writeTable(t, file, {})), QStringLiteral("written"));
            const SheetRows s = read(file);
            QCOMPARE(s.rows.size(), 6002);  // the title, the heading, the rows
            QCOMPARE(s.rows.last(), (QStringList{"0005999", "商品名称5999", "1499.75"}));
            QCOMPARE(s.rows[3002], (QStringList{"0003000", "商品名称3000", "750"}));
        }
    }

    // Cells as Excel stores them: inline and rich shared strings (phonetic hints left out), booleans, dates
    // by built-in and own formats, a time of day, a formula's text result, gaps between cells and rows, and
    // the sheet chosen by its name.
    void xlsxCellKinds() {
        QTemporaryDir dir;
        const QString file = dir.filePath("kinds.xlsx");
        QFile maker(data("kinds-xlsx.py"));
        QVERIFY(maker.open(QIODevice::ReadOnly));
        const QString script = QString::fromUtf8(maker.readAll());
        QString error;
        runPython(script, {file}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SheetRows s;
        QVERIFY2(readWhole(file, &s, &error, QStringLiteral("数据")), qPrintable(error));
        QCOMPARE(s.sheets, (QStringList{"说明", "数据"}));
        QCOMPARE(s.rows.size(), 3);
        QCOMPARE(s.rows[0], (QStringList{"编码", "", "行内"}));
        QVERIFY(s.rows[1].isEmpty());
        QCOMPARE(s.rows[2], (QStringList{"洗洁 精", "TRUE", "FALSE", "2026-12-13", "2000-01-01", "12.8",
                                         "2026-12-13 18:00:00", "洗洁 精", "0.001"}));
        QVERIFY(readWhole(file, &s, &error));
        QCOMPARE(s.rows, (QList<QStringList>{{"说明页"}}));
        QVERIFY(!readWhole(file, &s, &error, QStringLiteral("没有")));
        QCOMPARE(error, QStringLiteral("kinds.xlsx 中没有名为“没有”的工作表！"));
        const QString text = dir.filePath("text.xlsx");  // a CSV file under a workbook's name
        QVERIFY(QFile::copy(data("goods-utf8-bom.csv"), text));
        QVERIFY(!readWhole(text, &s, &error));
        QCOMPARE(error, QStringLiteral("text.xlsx 不是 Excel 工作簿（.xlsx）文件！"));
    }

    // The figures a row may hold, as typing takes them: blanks around, a sign, a point with digits on
    // either side, an exponent; nothing else, nothing beyond a double's range.
    void figureForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        const QList<std::tuple<const char*, bool, double>> cases{
            {"8.5", true, 8.5}, {" -1.5e2\t", true, -150}, {"+ 3", true, 3}, {"1.", true, 1}, {".5", true, 0.5},
            {"007", true, 7}, {"1E-3", true, 0.001}, {"1e-400", false, 0}, {"", false, 0}, {".", false, 0},
            {"1e", false, 0}, {"1,000", false, 0}, {"0x10", false, 0}, {"inf", false, 0}, {"nan", false, 0},
            {"1e999", false, 0}, {"１２", false, 0}, {"1.2.3", false, 0}, {"--1", false, 0}, {"1 2", false, 0}};
        for (const auto& [text, number, value] : cases) QTest::newRow(text) << QString::fromUtf8(text) << number << value;
    }
    void figureForms() {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        const std::optional<double> v = parseNumber(text);
        QCOMPARE(v.has_value(), number);
        if (number) QCOMPARE(*v, value);
    }

    // A sheet's markup as other writers may use it reads as the spreadsheet shows it; a sheet cut off in
    // the middle of a row is refused, naming the sheet.
    void xlsxMarkup() {
        QTemporaryDir dir;
        const QString good = dir.filePath("markup.xlsx"), cut = dir.filePath("cut.xlsx");
        const QString shared8 = dir.filePath("shared8.xlsx"), shared16 = dir.filePath("shared16.xlsx");
        QFile maker(data("markup-xlsx.py"));
        QVERIFY(maker.open(QIODevice::ReadOnly));
        QString error;
        runPython(QString::fromUtf8(maker.readAll()), {good, cut, shared8, shared16}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        SheetRows s;
        QVERIFY2(readWhole(good, &s, &error), qPrintable(error));
        QCOMPARE(s.rows, (QList<QStringList>{{"A&B 洗洁<>\"'", "x<y&z", "第一行\n第二行"}, {"8.5", "", "12.8"}}));
        // The sheet says it spans the whole grid: room is made for what its bytes can hold, not a million rows.
        SheetRows head;
        QVERIFY2(take(readSheetHead(good), &head, &error), qPrintable(error));
        QCOMPARE(head.rows, s.rows);
        QVERIFY2(head.expectedRows > 0 && head.expectedRows < 100, qPrintable(QString::number(head.expectedRows)));
        // Shared strings asked for out of their order, in UTF-8 (read along with the sheet) and in UTF-16
        // (turned to UTF-8 as it is read); an index past the strings reads as an empty cell.
        for (const QString& shared : {shared8, shared16}) {
            SheetRows sh;
            QVERIFY2(readWhole(shared, &sh, &error), qPrintable(error));
            QCOMPARE(sh.rows, (QList<QStringList>{{" 0901001 ", "商品编码"}, {"洗洁精", " 0901001 "}}));
            QVERIFY2(take(readSheetHead(shared, {}, 1), &sh, &error), qPrintable(error));
            QCOMPARE(sh.rows, (QList<QStringList>{{" 0901001 ", "商品编码"}}));
        }
        QVERIFY(!readWhole(cut, &s, &error));
        QVERIFY2(error.startsWith(QStringLiteral("cut.xlsx 的工作表“数据”已损坏：")), qPrintable(error));

        // Read through by an import, the cut sheet refuses it whole with the reader's words.
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const int before = db.conn().scalar("SELECT count(*) FROM spzd").toInt();
        ImportMapping m;
        m.sheetColumn = QVector<int>(importKind("goods").fields.size(), -1);
        m.sheetColumn[0] = 0;  // 商品编码
        m.sheetColumn[1] = 1;  // 商品名称
        Importer importer(db.session(), importKind("goods"));
        const ImportPlan plan = importer.check(fileRows(cut), m);
        QVERIFY(plan.failure);
        QVERIFY2(plan.failure->text.startsWith(QStringLiteral("cut.xlsx 的工作表“数据”已损坏：")), qPrintable(plan.failure->text));
        QCOMPARE(plan.errorLines().value(0), plan.failure->text);
        const auto refusal = importer.write(plan, true);
        QVERIFY(refusal);
        QCOMPARE(refusal->text, plan.failure->text);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before);
    }

    // CSV forms: the separator the heading line uses, quotes around separators and line breaks, an empty
    // line in the middle kept so that row numbers stay the spreadsheet's, GB18030 without a mark.
    void csvForms_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("tab") << QByteArray("a\tb,c\td\r\n1\t2\r\n")
                             << QList<QStringList>{{"a", "b,c", "d"}, {"1", "2"}};
        QTest::newRow("semicolon, quoted ;") << QByteArray("a;b\n\"x;y\";\"\"\"q\"\"\"\n")
                                             << QList<QStringList>{{"a", "b"}, {"x;y", "\"q\""}};
        QTest::newRow("line break in quotes, empty line") << QByteArray("a,b\n\"1\r\n2\",3\n\n4,5")
                                                          << QList<QStringList>{{"a", "b"}, {"1\r\n2", "3"}, {}, {"4", "5"}};
        QStringEncoder gb("GB18030");
        QTest::newRow("gb18030") << QByteArray(gb.encode(QStringLiteral("编码,名称\n0101,洗洁精\n")))
                                 << QList<QStringList>{{"编码", "名称"}, {"0101", "洗洁精"}};
        QTest::newRow("utf-8 bom, quote inside a field") << QByteArray("\xEF\xBB\xBF" "a,b\n5\"x,y\n")
                                                         << QList<QStringList>{{"a", "b"}, {"5\"x", "y"}};
    }
    void csvForms() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(readBytes(bytes).rows, rows);
    }

    // A file is read a piece at a time: a doubled quote, a line end or a character split between two
    // pieces reads as it does in one piece, in UTF-8 and in GB18030.
    void csvPieces() {
        QTemporaryDir dir;
        for (const char* codec : {"UTF-8", "GB18030"}) {
            QStringEncoder encode(codec);
            for (int before = 1; before <= 7; ++before) {
                QByteArray bytes = encode(QStringLiteral("编码,名称\r\n"));
                QList<QStringList> expected{{"编码", "名称"}};
                while (bytes.size() < 65536 - 64) bytes += "p,q\r\n", expected << QStringList{"p", "q"};
                // The tail starts `before` bytes ahead of the first piece's end.
                const QByteArray filler(65536 - before - bytes.size() - 3, 'x');
                bytes += filler + ",y\n";
                bytes += encode(QStringLiteral("\"a\"\"b\",商品\r\n\"第一行\r\n第二行\",洗洁精\r\n"));
                expected << QStringList{QString::fromLatin1(filler), "y"} << QStringList{"a\"b", "商品"}
                         << QStringList{"第一行\r\n第二行", "洗洁精"};
                const QString file = dir.filePath(QStringLiteral("pieces-%1-%2.csv").arg(QLatin1String(codec)).arg(before));
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
                f.close();
                SheetRows s;
                QString error;
                QVERIFY2(readWhole(file, &s, &error), qPrintable(error));
                QCOMPARE(s.rows, expected);
            }
        }
    }

    // Rows read ahead on a second thread reach the sink in order; a sink that stops or throws stops the
    // reader; a reader's error comes through.
    void rowsReadAhead() {
        SheetRows rows;
        for (int i = 0; i < 1000; ++i) rows.rows << QStringList{QString::number(i)};
        QList<int> seen;
        QVERIFY(!readAhead(memoryRows(rows))([&](int index, const QStringList& cells) {
            seen << index;
            return cells.value(0) == QString::number(index);
        }));
        QCOMPARE(seen.size(), 1000);
        QCOMPARE(seen.last(), 999);
        int taken = 0;
        QVERIFY(!readAhead(memoryRows(rows))([&](int, const QStringList&) { return ++taken < 300; }));
        QCOMPARE(taken, 300);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, readAhead(memoryRows(rows))(
                                                         [](int index, const QStringList&) {
                                                             if (index == 500) throw std::runtime_error("sink");
                                                             return true;
                                                         }));
        const RowSource broken = [](const RowSink& sink) -> std::optional<Refusal> {
            sink(0, {QStringLiteral("a")});
            return refused(QStringLiteral("文件已损坏"));
        };
        int before = 0;
        const std::optional<Refusal> refusal = readAhead(broken)([&](int, const QStringList&) { return ++before > 0; });
        QVERIFY(refusal);
        QCOMPARE(refusal->text, QStringLiteral("文件已损坏"));
        QCOMPARE(before, 1);
    }

    // Headings are found under a title block and matched by caption, the list's captions and variants,
    // blanks ignored; unknown headings are left out; required columns not there are named.
    void mapping() {
        SheetRows s;
        s.rows = {{"商品编码"}, {"操作员：system"}, {"code", " 商 品 名 称 ", "备注", "计量单位", "  销售数量"}};
        const ImportMapping m = mapHeadings(importKind("goods"), s);
        QCOMPARE(m.headingRow, 2);
        const QList<ImportField> fields = importKind("goods").fields;
        auto columnOf = [&](const QString& column) {
            for (int f = 0; f < fields.size(); ++f)
                if (fields[f].column == column) return m.sheetColumn[f];
            return -2;
        };
        QCOMPARE(columnOf("headcode"), 0);
        QCOMPARE(columnOf("name"), 1);
        QCOMPARE(columnOf("spdw"), 3);
        QCOMPARE(columnOf("spsj"), 4);
        QCOMPARE(columnOf("spjm"), -1);
        QVERIFY(missingRequired(importKind("goods"), m).isEmpty());
        s.rows = {{"编码", "单位"}};
        QCOMPARE(missingRequired(importKind("goods"), mapHeadings(importKind("goods"), s)), QStringList{"商品名称"});
        s.rows = {{"商品编码", "数量", "单价"}};
        const ImportMapping o = mapHeadings(importKind("opening"), s);
        QCOMPARE(missingRequired(importKind("opening"), o), QStringList{"仓库编码"});
        QVERIFY(missingRequired(importKind("opening"), o, "0201").isEmpty());
    }

    // Goods from each file written by another program into the demo database: the categories without a
    // unit and the items, leaf flags and levels recomputed, one operator-log entry.
    void goodsFromEachFile_data() { readersAgree_data(); }
    void goodsFromEachFile() {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const Outcome o = importSheet(db.session(), importKind("goods"), read(file, sheet));
        QVERIFY2(!o.refusal, qPrintable(o.plan.errorLines().join('\n')));
        QCOMPARE(o.written, 12);
        QCOMPARE(o.plan.count(Fate::Add), 12);
        const QList<QStringList> rows = tableRows(db.conn(), kGoodsColumns);
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows[0], (QStringList{"09", "清洁用品", "QJYP", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                                       "<null>", "1", "0"}));
        QCOMPARE(rows[2], (QStringList{"0901001", "洗洁精", "XJJ", "瓶", "200", "20", "500毫升", "上海", "720", "8.5", "3", "1"}));
        QCOMPARE(rows[9][6], QStringLiteral("45×50厘米 30只/卷"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='数据导入 商品 12 条'").toInt(), 1);
    }

    // The file with eight kinds of bad rows is refused whole: every bad row named with its column, value
    // and what was expected (a repeated code on its second row only, naming the first); nothing is written.
    // The good rows alone go in when asked for; the file put right goes in whole.
    void badRowsRefusedWhole() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        QVERIFY(!importSheet(db.session(), importKind("goods"), read(data("goods-utf8-bom.csv"))).refusal);
        const int before = db.conn().scalar("SELECT count(*) FROM spzd").toInt();
        const SheetRows bad = read(data("goods-bad.xlsx"));
        const Outcome o = importSheet(db.session(), importKind("goods"), bad);
        QVERIFY(o.refusal);
        QCOMPARE(o.refusal->text, QStringLiteral("有 8 行数据有错误，未导入任何数据！"));
        QCOMPARE(o.plan.errorLines(),
                 (QStringList{"第 3 行 商品编码：“09019” —— 2、4、7 位的编码（级别长度 2-2-3）",
                              "第 4 行 商品编码：“0909001” —— 上级编码 0909 在数据库和文件中都不存在",
                              "第 6 行 商品编码：“0901011” —— 编码与第 5 行重复",
                              "第 7 行 商品名称：“” —— 商品名称不能为空",
                              "第 8 行 计量单位：“” —— 计量单位不能为空",
                              "第 9 行 最高储量：“abc” —— 数字",
                              "第 10 行 商品销售价：“1e999” —— 数字",
                              "第 11 行 商品编码：“0901 16” —— 编码只能由数字和字母组成"}));
        QCOMPARE(o.plan.rows.first().fate, Fate::Add);
        QCOMPARE(o.plan.count(Fate::Refuse), 8);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导入 商品 1%'").toInt(), 1);

        // Put right: every row goes in.
        SheetRows fixed = bad;
        fixed.rows[2][0] = "0901019";
        fixed.rows[3][0] = "0902009";
        fixed.rows[5][0] = "0901018";
        fixed.rows[6][1] = "空名";
        fixed.rows[7][3] = "个";
        fixed.rows[8][4] = "12";
        fixed.rows[9][9] = "1.5";
        fixed.rows[10][0] = "0901016";
        const Outcome ok = importSheet(db.session(), importKind("goods"), fixed);
        QVERIFY2(!ok.refusal, qPrintable(ok.plan.errorLines().join('\n')));
        QCOMPARE(ok.written, 10);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before + 10);
        QCOMPARE(db.conn().scalar("SELECT spsj FROM spzd WHERE headcode='0901015'").toDouble(), 1.5);
    }

    // Barcodes go in with the window's checks: the check digit of EAN/UPC codes, one goods item per
    // barcode (against the database and the rows of the file); an empty one is none.
    void barcodesCheckedAsTyped() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        QCOMPARE(db.conn().scalar("SELECT sptm FROM spzd WHERE headcode='0101001'").toString(), QString("6901234567014"));
        SheetRows sheet;
        sheet.rows = {{"商品编码", "商品名称", "计量单位", "条码"},
                      {"0101090", "甲", "个", "6901234567893"},
                      {"0101091", "乙", "个", "6901234567014"},
                      {"0101092", "丙", "个", "96385074"},
                      {"0101093", "丁", "个", "96385074"},
                      {"0101094", "戊", "个", ""}};
        const Outcome o = importSheet(db.session(), importKind("goods"), sheet);
        QVERIFY(o.refusal);
        QCOMPARE(o.plan.errorLines(), (QStringList{"第 2 行 商品条码：“6901234567893” —— 条码校验位错误",
                                                   "第 3 行 商品条码：“6901234567014” —— 条码重复（商品 0101001 已使用此条码）",
                                                   "第 5 行 商品条码：“96385074” —— 条码与第 4 行重复"}));
        const Outcome good = importSheet(db.session(), importKind("goods"), sheet, {}, true);
        QCOMPARE(good.written, 2);
        QCOMPARE(tableRows(db.conn(), "SELECT headcode, sptm FROM spzd WHERE headcode IN ('0101092', '0101094') ORDER BY headcode"),
                 (QList<QStringList>{{"0101092", "96385074"}, {"0101094", "<null>"}}));
    }

    // A name or unit with an invisible character is refused by the import with the window's words (the
    // one check of stored texts); nothing is written.
    void invisibleCharactersRefused() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const int before = db.conn().scalar("SELECT count(*) FROM spzd").toInt();
        SheetRows s;
        s.rows = {{"商品编码", "商品名称", "计量单位"}, {"09", QString("文具\u200b"), "个"}, {"10", "笔", QString("\u202e盒")}};
        const Outcome o = importSheet(db.session(), importKind("goods"), s);
        QCOMPARE(o.plan.errorLines(), (QStringList{QString("第 2 行 商品名称：“文具\u200b” —— 商品名称不能包含不可见字符"),
                                                    QString("第 3 行 计量单位：“\u202e盒” —— 计量单位不能包含不可见字符")}));
        QVERIFY(o.refusal);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd").toInt(), before);
    }

    // The level, leaf flag and use of the entries an import adds, and of the stored leaves that become
    // parents, are what a recomputation of the whole dictionary gives. A code whose parent row is refused
    // is refused with it, as the window refuses a code without its parent.
    void derivedColumnsAsRecomputed() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        CodeDictionary rules(db.conn(), DictionaryKind::goods(), db.session().spkm_struct);
        rules.refreshDerived();
        rules.refreshUsage();
        SheetRows s;
        s.rows = {{"商品编码", "商品名称", "计量单位"}, {"07", "文具", "个"}, {"08", "办公用品", "个"}};
        QVERIFY(!importSheet(db.session(), importKind("goods"), s).refusal);
        s.rows = {{"商品编码", "商品名称", "计量单位"}, {"0701", "笔类", "盒"}, {"0801", ""}, {"0801001", "订书机", "个"}};
        const Outcome o = importSheet(db.session(), importKind("goods"), s, {}, true);
        QCOMPARE(o.plan.errorLines(), (QStringList{"第 3 行 商品名称：“” —— 商品名称不能为空",
                                                    "第 4 行 商品编码：“0801001” —— 上级编码 0801 的行被拒绝，没有导入"}));
        QCOMPARE(o.written, 1);
        const QString derived = "SELECT headcode, point_h, zzbj, used_tag FROM spzd ORDER BY headcode";
        QCOMPARE(tableRows(db.conn(), "SELECT headcode, point_h, zzbj, used_tag FROM spzd WHERE headcode LIKE '0_%' "
                                      "AND headcode >= '07' ORDER BY headcode"),
                 (QList<QStringList>{{"07", "1", "0", "1"}, {"0701", "2", "1", "0"}, {"08", "1", "1", "0"}}));
        const QList<QStringList> written = tableRows(db.conn(), derived);
        rules.refreshDerived();
        rules.refreshUsage();
        QCOMPARE(tableRows(db.conn(), derived), written);
    }

    void goodRowsOnly() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        QVERIFY(!importSheet(db.session(), importKind("goods"), read(data("goods-utf8-bom.csv"))).refusal);
        const SheetRows bad = read(data("goods-bad.xlsx"));
        const QString bad5 = bad.rows.value(4).value(1);  // sheet row 5: the first row of 0901011, its name
        QCOMPARE(bad.rows.value(4).value(0), QString("0901011"));
        const Outcome o = importSheet(db.session(), importKind("goods"), bad, {}, true);
        QVERIFY(!o.refusal);
        // The good row and the first of the two rows with one code; the second is refused.
        QCOMPARE(o.written, 2);
        QCOMPARE(tableRows(db.conn(), "SELECT headcode FROM spzd WHERE headcode LIKE '090101%' ORDER BY headcode"),
                 (QList<QStringList>{{"0901010"}, {"0901011"}}));
        QCOMPARE(db.conn().scalar("SELECT name FROM spzd WHERE headcode='0901011'").toString(), bad5);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='数据导入 商品 2 条'").toInt(), 1);
    }

    // The plans of a long file are kept out of memory: every plan reads back as it was put in or last
    // replaced, whether its bytes are still in memory or already in the file, shorter, longer or as long.
    void planListOutOfMemory() {
        const QStringList columns{"headcode", "name", "spdw"};
        auto dump = [&](const RowPlan& p) {
            QStringList out{QString::number(p.row), fateText(p.fate), p.code, QString::number(p.lineId)};
            for (const QString& c : p.values.columns()) out << c + "=" + (p.values.contains(c) ? p.values.value(c) : "<none>");
            out << p.changes;
            for (const RowError& e : p.errors) out << e.text();
            return out.join('|');
        };
        auto plan = [&](int i) {
            RowPlan p;
            p.row = i + 2;
            p.code = QString::number(100000 + i);
            p.values = RowValues(columns);
            p.values.set(0, p.code);
            p.values.set(1, QString(i % 7, QChar(0x540d)) + QString::number(i));
            if (i % 3) p.values.set(2, QStringLiteral("个"));
            if (i % 11 == 0) p.values.insert("spgg", "规格" + QString::number(i));  // a column of its own
            if (i % 5 == 0) p.errors << RowError{p.row, "商品名称", p.values.value("name"), "商品名称不能为空"};
            if (i % 13 == 0) p.changes << "计量单位：个 → 箱";
            p.fate = i % 5 == 0 ? Fate::Refuse : i % 13 == 0 ? Fate::Change : Fate::Add;
            p.lineId = i * 1000;
            return p;
        };
        RowPlanList list(512);
        QStringList expected;
        for (int i = 0; i < 2000; ++i) {
            list << plan(i);
            expected << dump(plan(i));
        }
        QVERIFY2(list.memoryBytes() < 2000 * 12 + 4 * 512, qPrintable(QString::number(list.memoryBytes())));
        auto change = [&](int i, const std::function<void(RowPlan&)>& how) {
            RowPlan p = list.at(i);
            how(p);
            list.replace(i, p);
            expected[i] = dump(p);
            QCOMPARE(dump(list.at(i)), expected[i]);  // at once, from the bytes read last
        };
        change(3, [](RowPlan& p) { p.code = "100999"; });                      // as long, in the file
        change(1999, [](RowPlan& p) { p.code = "199999"; });                   // as long, in memory
        change(7, [](RowPlan& p) { p.errors << RowError{p.row, "商品编码", p.code, "编码在文件中重复"}; p.fate = Fate::Refuse; });
        change(10, [](RowPlan& p) { p.errors.clear(); p.fate = Fate::Add; });  // shorter
        change(1998, [](RowPlan& p) { p.values.insert("name", "改过的名字"); });
        change(7, [](RowPlan& p) { p.lineId = 42; });                          // moved once already
        QCOMPARE(list.size(), 2000);
        for (int i : {0, 1999, 500, 7, 3, 10, 1998, 1000})  // out of order
            QCOMPARE(dump(list.at(i)), expected[i]);
        QStringList all;
        for (const RowPlan& p : list) all << dump(p);
        QCOMPARE(all, expected);
        ImportPlan moved;
        moved.rows = std::move(list);
        QCOMPARE(moved.count(Fate::Refuse), 400);
        QCOMPARE(moved.count(Fate::Change), 154 - 31);  // every 13th, less every 65th (refused)
        QCOMPARE(dump(moved.rows.at(7)), expected[7]);
    }

    // Without a temporary folder to write to, the import stops with the reason instead of going on with
    // plans it cannot keep.
    void noTemporaryFolder() {
        const QByteArray old = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/proc");  // there, not even root makes a file
        RowPlanList list(64);
        RowPlan p;
        p.code = "0101001";
        QString error;
        try {
            for (int i = 0; i < 10; ++i) list << p;
        } catch (const std::runtime_error& e) {
            error = QString::fromUtf8(e.what());
        }
        if (old.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", old);
        QVERIFY2(error.startsWith(QStringLiteral("导入用的临时文件无法建立：")), qPrintable(error));
    }

    // A row longer than any entry can be is refused with its length; the rows around it go in, with
    // values changed on the way (a short code in capitals) read right.
    void overlongRow() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        QVERIFY(!importSheet(db.session(), importKind("goods"), read(data("goods-utf8-bom.csv"))).refusal);
        SheetRows s;
        s.rows = {{"商品编码", "商品名称", "商品简码", "计量单位"},
                  {"0901020", "长名", "cm", "个"},
                  {"0901021", QString(20000, QChar(0x540d)), "x", "个"},
                  {"0901022", "短名", "dm", "瓶"}};
        const Outcome o = importSheet(db.session(), importKind("goods"), s, {}, true);
        QVERIFY(!o.refusal);
        QCOMPARE(o.written, 2);
        QCOMPARE(o.plan.rows[1].fate, Fate::Refuse);
        QCOMPARE(o.plan.errorLines(), QStringList{QStringLiteral("第 3 行 ：“（20009 个字符）” —— 一行的内容不超过 16000 个字符")});
        QCOMPARE(tableRows(db.conn(), "SELECT headcode, name, spjm, spdw FROM spzd WHERE headcode IN ('0901020', '0901021', "
                                      "'0901022') ORDER BY headcode"),
                 (QList<QStringList>{{"0901020", "长名", "CM", "个"}, {"0901022", "短名", "DM", "瓶"}}));
    }

    // An existing entry is refused unless 更新已有记录 is chosen; then it is changed (old → new listed)
    // and nothing else of it; a category is read by its name; supplier types and department categories
    // are checked as typed.
    void existingEntriesAndRules() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const QString oldName = db.conn().scalar("SELECT name FROM spzd WHERE headcode='0101001'").toString();
        SheetRows s;
        s.rows = {{"商品编码", "商品名称", "计量单位"}, {"0101001", "新名字", "箱"}};
        Outcome o = importSheet(db.session(), importKind("goods"), s);
        QCOMPARE(o.plan.errorLines(),
                 QStringList{"第 2 行 商品编码：“0101001” —— 新的编码（编码已存在；勾选“更新已有记录”才修改）"});
        QCOMPARE(db.conn().scalar("SELECT name FROM spzd WHERE headcode='0101001'").toString(), oldName);
        const QString unit = db.conn().scalar("SELECT spdw FROM spzd WHERE headcode='0101001'").toString();
        const QString spec = db.conn().scalar("SELECT coalesce(spgg,'') FROM spzd WHERE headcode='0101001'").toString();
        ImportOptions update;
        update.update = true;
        o = importSheet(db.session(), importKind("goods"), s, update);
        QVERIFY(!o.refusal);
        QCOMPARE(o.plan.rows[0].fate, Fate::Change);
        QCOMPARE(o.plan.rows[0].changes, (QStringList{"商品名称：" + oldName + " → 新名字", "计量单位：" + unit + " → 箱"}));
        QCOMPARE(tableRows(db.conn(), "SELECT name, spdw, coalesce(spgg,'') FROM spzd WHERE headcode='0101001'"),
                 (QList<QStringList>{{"新名字", "箱", spec}}));

        s.rows = {{"部门编码", "部门名称", "部门类别"}, {"09", "外仓", "仓库"}, {"0901", "一号外仓", "4"}, {"0902", "", "1"}};
        o = importSheet(db.session(), importKind("departments"), s);
        QCOMPARE(o.plan.errorLines(), (QStringList{"第 3 行 部门类别：“4” —— 部门输入错误",
                                                    "第 4 行 部门名称：“” —— 部门名称不能为空"}));
        s.rows = {{"单位编码", "单位名称", "单位类型"}, {"0901", "甲", "03"}, {"88", "乙", "1"}};
        o = importSheet(db.session(), importKind("suppliers"), s);
        QCOMPARE(o.plan.errorLines(),
                 (QStringList{"第 2 行 单位编码：“0901” —— 上级编码 09 在数据库和文件中都不存在",
                              "第 2 行 单位类型：“03” —— 往来单位类型错误 01 为供应商，02 为客户。"}));
        QCOMPARE(o.plan.rows[1].values.value("lsr"), QStringLiteral("01"));
    }

    // Opening balances: lines for stores (final-level departments of the store categories, as the window
    // lists them; not a purchasing group) and final-level goods, the amount computed when empty and
    // otherwise equal to quantity × price to the cent; the empty line the window made is filled.
    void openingBalances() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        db.conn().exec("DELETE FROM spye WHERE headcode IN ('0101001','0101002','0101003') AND ckcode IN ('0201','0202','0203')");
        db.conn().exec("INSERT INTO spye(headcode, ckcode, month, bj) VALUES ('0101001', '0201', '期初', '0')");
        const Outcome o = importSheet(db.session(), importKind("opening"), read(data("opening-openpyxl.xlsx")));
        QVERIFY2(!o.refusal, qPrintable(o.plan.errorLines().join('\n')));
        QCOMPARE(o.written, 4);
        QCOMPARE(tableRows(db.conn(), "SELECT ckcode, headcode, count, price, amount FROM spye WHERE trim(month)='期初' "
                                      "AND headcode IN ('0101001','0101002','0101003') ORDER BY ckcode, headcode"),
                 (QList<QStringList>{{"0201", "0101001", "40", "24.5", "980"},
                                     {"0201", "0101002", "12", "48", "576"},
                                     {"0202", "0101001", "5", "24.5", "122.5"},
                                     {"0203", "0101003", "100", "0.3", "30"}}));
        QCOMPARE(db.conn().scalar("SELECT used_tag FROM spzd WHERE headcode='0101003'").toInt(), 1);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='数据导入 期初数据 4 条'").toInt(), 1);

        SheetRows s;
        s.rows = {{"仓库编码", "商品编码", "数量", "单价", "金额"},
                  {"02", "0101002", "1", "2", ""},
                  {"0101", "0101002", "1", "2", ""},
                  {"0202", "01", "1", "2", "2"},
                  {"0202", "0101002", "3", "0.1", "0.31"},
                  {"0202", "0101009", "x", "", ""},
                  {"0201", "0101001", "1", "1", "1"}};
        const Outcome bad = importSheet(db.session(), importKind("opening"), s);
        QCOMPARE(bad.plan.errorLines(),
                 (QStringList{"第 2 行 仓库编码：“02” —— 末级仓库或营业部门的编码（期初数据只记在这些部门）",
                              "第 3 行 仓库编码：“0101” —— 末级仓库或营业部门的编码（期初数据只记在这些部门）",
                              "第 4 行 商品编码：“01” —— 末级商品的编码（期初数据只记在末级商品）",
                              "第 5 行 金额：“0.31” —— 数量×单价 = 0.30",
                              "第 6 行 商品编码：“0101009” —— 商品目录中的商品编码",
                              "第 6 行 数量：“x” —— 数字",
                              "第 6 行 单价：“” —— 单价不能为空",
                              "第 7 行 商品编码：“0101001” —— 没有期初数据的商品（已有期初数据；勾选“更新已有记录”才修改）"}));
        // Goods named by name alone: the one item of that name, refused when several share it.
        const QString twice = db.conn().scalar("SELECT name FROM spzd WHERE zzbj=1 GROUP BY name HAVING count(*) > 1").toString();
        QVERIFY(!twice.isEmpty());
        s.rows = {{"商品名称", "数量", "单价"}, {twice, "1", "1"}, {"没有这个", "1", "1"}};
        ImportOptions store;
        store.defaultStore = "0203";
        QCOMPARE(importSheet(db.session(), importKind("opening"), s, store).plan.errorLines(),
                 (QStringList{"第 2 行 商品名称：“" + twice + "” —— 名称唯一的商品（2 个商品同名，请给出商品编码）",
                              "第 3 行 商品名称：“没有这个” —— 商品目录中的末级商品名称"}));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导入 期初数据%'").toInt(), 1);
    }

    // The window lists, its rules take and the import takes the same stores: final-level departments of the
    // store categories, not a purchasing group, a parent or a department of no category.
    void openingStoresAsTheWindowLists() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        db.conn().exec("INSERT INTO spzd(headcode, name, spdw, point_h, zzbj, used_tag) VALUES ('0199', '测试小类', '个', 2, 1, 0)");
        db.conn().exec("INSERT INTO bmzd(bmcode, name, point_h, zzbj, used_tag) VALUES ('0399', '未分类', 2, 1, 0)");
        db.session().openLookups();
        QStringList listed, byRules, byImport;
        {
            OpeningBalanceWindow w(db.session());
            auto* stores = w.findChild<QComboBox*>(QStringLiteral("cmbcode"));
            for (int i = 0; i < stores->count(); ++i) listed << stores->itemData(i).toString();
        }
        const RecordSet depts = db.conn().query("SELECT bmcode FROM bmzd ORDER BY bmcode");
        for (int r = 0; r < depts.rowCount(); ++r) {
            const QString code = depts.value(r, 0).toString();
            SheetRows s;
            s.rows = {{"仓库编码", "商品编码", "数量", "单价"}, {code, "0199", "1", "2"}};
            Importer importer(db.session(), importKind("opening"));
            if (importer.check(s, mapHeadings(importKind("opening"), s)).count(Fate::Add) == 1) byImport << code;
            if (!OpeningBalances(db.conn()).addLine("0199", code, {1, 2, 2})) byRules << code;
        }
        QVERIFY(listed.contains("0201") && !listed.contains("0101") && !listed.contains("02") && !listed.contains("0399"));
        QCOMPARE(byRules, listed);
        QCOMPARE(byImport, listed);
    }

    // What a row relies on is read again when it is written: another operator's change between the check
    // and 导入 refuses the whole write, naming the row, and nothing of the file is written.
    void changedBetweenCheckAndWrite_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("change");  // the other operator's
        QTest::addColumn<QString>("refusal");
        const QString head = "数据在检查后已被其他操作员修改，未导入任何数据，请重新检查：第 2 行 ";
        const QString goods = "goods", depts = "departments", opening = "opening";
        QTest::newRow("new code taken")
            << goods << false << QStringList{"商品编码,商品名称,计量单位", "09,新类别,个"}
            << QStringList{"INSERT INTO spzd(headcode, name, spdw, point_h, zzbj, used_tag) VALUES ('09', '别人的', '个', 1, 1, 0)"}
            << head + "商品编码：“09” —— 新的编码（已被其他操作员增加）";
        QTest::newRow("parent deleted")
            << goods << false << QStringList{"商品编码,商品名称,计量单位", "0199001,新商品,个"}
            << QStringList{"DELETE FROM spzd WHERE headcode='0199'", "DELETE FROM spye WHERE headcode='0199'"}
            << head + "商品编码：“0199001” —— 上级编码 0199（已被删除）";
        QTest::newRow("parent now in use")
            << goods << false << QStringList{"商品编码,商品名称,计量单位", "0199001,新商品,个"}
            << QStringList{"INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES ('0199','0201','期初','0',1,1,1)",
                           "UPDATE spzd SET used_tag=1 WHERE headcode='0199'"}
            << head + "商品编码：“0199001” —— 上级编码已被使用，不能增加下级编码";
        QTest::newRow("changed entry deleted")
            << depts << true << QStringList{"部门编码,部门名称,部门类别", "0299,改名仓库,2"}
            << QStringList{"DELETE FROM bmzd WHERE bmcode='0299'"} << head + "部门编码：“0299” —— 数据库中已有的编码（已被删除）";
        QTest::newRow("opening line added")
            << opening << false << QStringList{"仓库编码,商品编码,数量,单价", "0299,0199,1,2"}
            << QStringList{"INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES ('0199','0299','期初','0',5,2,10)",
                           "UPDATE spzd SET used_tag=1 WHERE headcode='0199'", "UPDATE bmzd SET used_tag=1 WHERE bmcode='0299'"}
            << head + "商品编码：“0199” —— 没有期初数据的商品（已有期初数据；勾选“更新已有记录”才修改）";
        QTest::newRow("empty line it fills deleted")
            << opening << false << QStringList{"仓库编码,商品编码,数量,单价", "0201,0199,1,2"}
            << QStringList{"DELETE FROM spye WHERE headcode='0199' AND ckcode='0201'"}
            << head + "商品编码：“0199” —— 检查时的期初数据（已被其他操作员修改）";
        QTest::newRow("store no longer a store")
            << opening << false << QStringList{"仓库编码,商品编码,数量,单价", "0299,0199,1,2"}
            << QStringList{"UPDATE bmzd SET cg=1, bmsm='采购' WHERE bmcode='0299'"}
            << head + "仓库编码：“0299” —— 末级仓库或营业部门的编码（期初数据只记在这些部门）";
    }
    void changedBetweenCheckAndWrite() {
        QFETCH(QString, target);
        QFETCH(bool, update);
        QFETCH(QStringList, row);
        QFETCH(QStringList, change);
        QFETCH(QString, refusal);
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        Connection& c = db.conn();
        c.exec("INSERT INTO spzd(headcode, name, spdw, point_h, zzbj, used_tag) VALUES ('0199', '测试小类', '个', 2, 1, 0)");
        c.exec("INSERT INTO bmzd(bmcode, name, cg, bmsm, point_h, zzbj, used_tag) VALUES ('0299', '测试仓库', 2, '仓库', 2, 1, 0)");
        c.exec("INSERT INTO spye(headcode, ckcode, month, bj) VALUES ('0199', '0201', '期初', '0')");  // as the window makes it
        SheetRows s;
        for (const QString& line : row) s.rows << line.split(',');
        ImportOptions options;
        options.update = update;
        Importer importer(db.session(), importKind(target), options);
        const ImportPlan plan = importer.check(s, mapHeadings(importKind(target), s));
        QVERIFY2(plan.count(Fate::Refuse) == 0, qPrintable(plan.errorLines().join('\n')));
        {
            auto other = db.connect();
            for (const QString& sql : change) other->exec(sql);
        }
        const QString all = "SELECT 'spzd', headcode, name, used_tag FROM spzd UNION ALL SELECT 'bmzd', bmcode, name, cg FROM bmzd "
                            "UNION ALL SELECT 'spye', ckcode, headcode, count FROM spye ORDER BY 1, 2, 3, 4";
        const QList<QStringList> before = tableRows(c, all);
        QCOMPARE(importer.write(plan, false).value_or(Refusal{}).text, refusal);
        QCOMPARE(tableRows(c, all), before);
        QCOMPARE(c.scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导入%'").toInt(), 0);
    }

    // While a period is closed the opening balances take no import, also with 更新已有记录: the check says why
    // and the write is refused. A period closed by another operator between the check and 导入 refuses the
    // write; nothing is written and no log entry made.
    void openingRefusedWhileClosed() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        db.conn().exec("DELETE FROM kjrl WHERE ksrc<'2026-11-01'");
        const Period november = AccountingCalendar::load(db.conn()).first();
        const QString refused = "已有结账的会计期间（2026年11月），期初数据不能修改！";
        SheetRows s;
        s.rows = {{"仓库编码", "商品编码", "数量", "单价"}, {"0201", "0101001", "7", "2"}};
        const QString lines = "SELECT id, ckcode, headcode, count, price, amount FROM spye ORDER BY id";
        const QList<QStringList> before = tableRows(db.conn(), lines);
        ImportOptions update;
        update.update = true;
        AccountingCalendar::setClosed(db.conn(), november, true, "system");
        for (const ImportOptions& options : {ImportOptions{}, update}) {
            const Outcome o = importSheet(db.session(), importKind("opening"), s, options);
            QCOMPARE(o.plan.errorLines(), QStringList{refused});
            QCOMPARE(o.refusal.value_or(Refusal{}).text, refused);
        }
        QCOMPARE(importKind("opening").refusal(db.conn()).value_or(Refusal{}).text, refused);
        QVERIFY(!importKind("goods").refusal);

        AccountingCalendar::setClosed(db.conn(), november, false, "system");
        Importer importer(db.session(), importKind("opening"), update);
        const ImportPlan plan = importer.check(s, mapHeadings(importKind("opening"), s));
        QCOMPARE(plan.count(Fate::Change), 1);
        AccountingCalendar::setClosed(*db.connect(), november, true, "system");
        QCOMPARE(importer.write(plan, false).value_or(Refusal{}).text, refused);
        QCOMPARE(tableRows(db.conn(), lines), before);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导入%'").toInt(), 0);
    }

    // Each dictionary and every store's opening balances exported by their windows, to .xlsx and to
    // .csv, and imported into an empty database give the same rows.
    // More rows than one statement carries: existing goods changed with 更新已有记录, the window's empty
    // opening lines filled, and filled lines changed, each row with its own values and no line added.
    void manyRowsChanged() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const int n = 120;
        SheetRows goods;
        goods.rows = {{"商品编码", "商品名称", "计量单位"}, {"90", "批量类别", ""}, {"9001", "批量小类", ""}};
        for (int i = 1; i <= n; ++i) goods.rows << QStringList{QString("9001%1").arg(i, 3, 10, QChar('0')), QString("商品%1").arg(i), "个"};
        QVERIFY(!importSheet(db.session(), importKind("goods"), goods).refusal);
        for (int i = 3; i < goods.rows.size(); ++i) goods.rows[i][1] = "改名" + QString::number(i - 2);
        ImportOptions update;
        update.update = true;
        const Outcome renamed = importSheet(db.session(), importKind("goods"), goods, update);
        QVERIFY2(!renamed.refusal, qPrintable(renamed.plan.errorLines().join('\n')));
        QCOMPARE(renamed.plan.count(Fate::Change), n);
        QCOMPARE(renamed.plan.count(Fate::Same), 2);  // the two parents, as they were
        QCOMPARE(db.conn().scalar("SELECT name FROM spzd WHERE headcode='9001077'").toString(), QStringLiteral("改名77"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd WHERE headcode LIKE '9001%' AND name LIKE '改名%'").toInt(), n);
        QCOMPARE(db.conn().scalar("SELECT name FROM spzd WHERE headcode='9001'").toString(), QStringLiteral("批量小类"));

        // The opening window makes an empty line for every item of the store.
        db.conn().exec("INSERT INTO spye(headcode, ckcode, month, bj) SELECT headcode, '0201', '期初', '0' FROM spzd "
                       "WHERE headcode LIKE '9001___'");
        SheetRows opening;
        opening.rows = {{"仓库编码", "商品编码", "数量", "单价"}};
        for (int i = 1; i <= n; ++i) opening.rows << QStringList{"0201", QString("9001%1").arg(i, 3, 10, QChar('0')), QString::number(i), "2"};
        const QString lines = "SELECT headcode, count, amount FROM spye WHERE headcode LIKE '9001%' ORDER BY headcode";
        const Outcome filled = importSheet(db.session(), importKind("opening"), opening);
        QVERIFY2(!filled.refusal, qPrintable(filled.plan.errorLines().join('\n')));
        QList<QStringList> rows = tableRows(db.conn(), lines);
        QCOMPARE(rows.size(), n);
        QCOMPARE(rows[0], (QStringList{"9001001", "1", "2"}));
        QCOMPARE(rows[n - 1], (QStringList{"9001120", "120", "240"}));
        for (int i = 1; i < opening.rows.size(); ++i) opening.rows[i][3] = "3";
        const Outcome changed = importSheet(db.session(), importKind("opening"), opening, update);
        QVERIFY2(!changed.refusal, qPrintable(changed.plan.errorLines().join('\n')));
        QCOMPARE(changed.plan.count(Fate::Change), n);
        rows = tableRows(db.conn(), lines);
        QCOMPARE(rows.size(), n);
        QCOMPARE(rows[50], (QStringList{"9001051", "51", "153"}));
        QCOMPARE(rows[n - 1], (QStringList{"9001120", "120", "360"}));
    }

    // A package with one byte changed is refused whole: no row of it is kept, whichever rows were read
    // before the broken byte was found. The same file unbroken goes in whole.
    void damagedFileWritesNothing() {
        QTemporaryDir dir;
        Book b;
        b.storedSheet = true;
        auto cells = [](int r, const QByteArray& code, const QByteArray& name, const QByteArray& unit) {
            const QByteArray n = QByteArray::number(r);
            return "<row r=\"" + n + "\">" + textCell("A" + n, code) + textCell("B" + n, name) + textCell("C" + n, unit) + "</row>";
        };
        b.rows = cells(1, "商品编码", "商品名称", "计量单位") + cells(2, "90", "类别", "") + cells(3, "9001", "小类", "");
        for (int i = 1; i <= 60; ++i) b.rows += cells(i + 3, "9001" + QByteArray::number(i).rightJustified(3, '0'), "商品", "个");
        const QString good = dir.filePath("good.xlsx"), broken = dir.filePath("broken.xlsx");
        QVERIFY(writeZip(good, bookParts(b)) && writeZip(broken, bookParts(b)));
        QFile f(broken);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf("9001058");
        QVERIFY(at > 0);
        bytes[at + 6] = '9';  // 9001058 reads 9001059, a code of the file twice, unless the checksum is heeded
        f.seek(0);
        f.write(bytes);
        f.close();

        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        SheetRows head;
        QString error;
        QVERIFY2(take(readSheetHead(good), &head, &error), qPrintable(error));
        Importer importer(db.session(), importKind("goods"));
        const ImportPlan plan = importer.check(fileRows(broken), mapHeadings(importKind("goods"), head));
        QVERIFY(plan.failure);
        QCOMPARE(plan.failure->text, QStringLiteral("文件已损坏（broken.xlsx：xl/worksheets/sheet1.xml 校验和不符），没有导入任何数据"));
        QVERIFY(plan.rows.isEmpty());
        QVERIFY(importer.write(plan, true));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd WHERE headcode LIKE '90%'").toInt(), 0);

        const ImportPlan sound = importer.check(fileRows(good), mapHeadings(importKind("goods"), head));
        QVERIFY2(!sound.failure, qPrintable(sound.failure ? sound.failure->text : QString()));
        QVERIFY(!importer.write(sound, false));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM spzd WHERE headcode LIKE '90%'").toInt(), 62);
    }

    // Figures with their digits grouped by threes, as an Excel CSV holds them, are figures; other commas
    // are not. In the dictionaries and in the opening balances alike.
    void groupedFigures() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const SheetRows goods = readBytes("商品编码,商品名称,计量单位,商品销售价,最高储量\n90,类别,,,\n9001,小类,,,\n"
                                         "9001001,洗洁精,瓶,\"1,234.50\",\"12,000\"\n9001002,毛巾,条,\"1,2\",\n"
                                         "9001003,肥皂,块,\"1234,5\",\n");
        const Outcome o = importSheet(db.session(), importKind("goods"), goods, {}, true);
        QCOMPARE(o.plan.errorLines(), (QStringList{"第 5 行 商品销售价：“1,2” —— 数字", "第 6 行 商品销售价：“1234,5” —— 数字"}));
        QCOMPARE(o.written, 3);
        QCOMPARE(tableRows(db.conn(), "SELECT spsj, sp_max FROM spzd WHERE headcode='9001001'"), (QList<QStringList>{{"1234.5", "12000"}}));

        const SheetRows opening = readBytes("仓库编码,商品编码,数量,单价,金额\n0201,9001001,\"1,000\",2.5,\"2,500.00\"\n");
        const Outcome lines = importSheet(db.session(), importKind("opening"), opening);
        QVERIFY2(!lines.refusal, qPrintable(lines.plan.errorLines().join('\n')));
        QCOMPARE(tableRows(db.conn(), "SELECT count, price, amount FROM spye WHERE headcode='9001001' AND trim(month)='期初'"),
                 (QList<QStringList>{{"1000", "2.5", "2500"}}));
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsx") << QStringLiteral(".xlsx");
        QTest::newRow("csv") << QStringLiteral(".csv");
    }
    void roundTrip() {
        QFETCH(QString, suffix);
        TestDb from(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        TestDb to;
        RecordingPrompter prompter;
        // Items sharing a name, each with an opening balance: the exported list tells them apart by code.
        const QString twice = from.conn().scalar("SELECT name FROM spzd WHERE zzbj=1 GROUP BY name HAVING count(*) > 1").toString();
        QVERIFY(!twice.isEmpty());
        QCOMPARE(from.conn().scalar("SELECT count(DISTINCT s.headcode) FROM spye s JOIN spzd g ON g.headcode=s.headcode "
                                    "WHERE trim(s.month)='期初' AND s.count<>0 AND g.name=?", {twice}).toInt(), 2);

        struct Part {
            const DictionaryKind* kind;
            QString sql;
        };
        const QList<Part> parts{
            {&DictionaryKind::departments(),
             "SELECT bmcode, name, cg, bmsm, fzr, dh, point_h, zzbj FROM bmzd ORDER BY bmcode"},
            {&DictionaryKind::suppliers(),
             "SELECT wlcode, name, lsr, dh, cz, yddh, ch, dz, frdb, zh, sh, point_h, zzbj FROM wlzd ORDER BY wlcode"},
            {&DictionaryKind::goods(),
             "SELECT headcode, name, spjm, sptm, spdw, sp_max, sp_mix, spgg, spcd, spbzqx, spsj, point_h, zzbj FROM spzd "
             "ORDER BY headcode"}};
        // Fields the lists leave out, and an empty text as another program may have stored it.
        from.conn().exec("UPDATE spzd SET spbzqx=365, spgg='' WHERE headcode='0101001'");
        from.conn().exec("UPDATE spzd SET spbzqx=NULL WHERE headcode='0101002'");
        const QString log = "SELECT count(*) FROM czyrz WHERE czyxm LIKE '数据导入%'";
        const int logged = from.conn().scalar(log).toInt();
        for (const Part& part : parts) {
            CodeDictionaryWindow w(from.session(), *part.kind);
            const QString file = QDir(from.dir()).filePath(part.kind->table + suffix);
            QCOMPARE(test::wrote(writeTable(exportTableOf(w, from.session()), file, {})), QStringLiteral("written"));
            const Outcome o = importSheet(to.session(), importKindOf(*part.kind), read(file));
            QVERIFY2(!o.refusal, qPrintable(o.plan.errorLines().join('\n')));
            // A spreadsheet cell cannot tell an empty text from none.
            QCOMPARE(tableRows(to.conn(), part.sql, true), tableRows(from.conn(), part.sql, true));
            // Read back into the database it came from with 更新已有记录: every row 不变, nothing written or
            // logged, not even an empty text made NULL.
            const QList<QStringList> before = tableRows(from.conn(), part.sql);
            ImportOptions update;
            update.update = true;
            const Outcome again = importSheet(from.session(), importKindOf(*part.kind), read(file), update);
            QVERIFY2(!again.refusal, qPrintable(again.plan.errorLines().join('\n')));
            QCOMPARE(again.plan.count(Fate::Same), before.size());
            QCOMPARE(again.plan.count(Fate::Change), 0);
            QCOMPARE(again.written, 0);
            QCOMPARE(tableRows(from.conn(), part.sql), before);
            QCOMPARE(from.conn().scalar(log).toInt(), logged);
        }
        QCOMPARE(from.conn().scalar("SELECT spgg FROM spzd WHERE headcode='0101001'").toString(), QString(""));
        const QString opening = "SELECT ckcode, headcode, count, price, amount FROM spye WHERE trim(month)='期初' AND "
                                "(coalesce(count,0)<>0 OR coalesce(amount,0)<>0) ORDER BY ckcode, headcode, count";
        QVERIFY(!tableRows(from.conn(), opening).isEmpty());
        OpeningBalanceWindow w(from.session());
        auto* stores = w.findChild<QComboBox*>(QStringLiteral("cmbcode"));
        QVERIFY(stores && stores->count() > 0);
        for (int i = 0; i < stores->count(); ++i) {
            stores->setCurrentIndex(i);
            w.loadDepartment();
            const QString file = QDir(from.dir()).filePath(QStringLiteral("opening%1%2").arg(i).arg(suffix));
            QCOMPARE(test::wrote(writeTable(exportTableOf(w, from.session()), file, {})), QStringLiteral("written"));
            ImportOptions options;
            options.defaultStore = stores->itemData(i).toString();
            const Outcome o = importSheet(to.session(), importKind("opening"), read(file), options);
            QVERIFY2(!o.refusal, qPrintable(o.plan.errorLines().join('\n')));
            options.update = true;
            const QList<QStringList> before = tableRows(from.conn(), opening);
            const Outcome again = importSheet(from.session(), importKind("opening"), read(file), options);
            QVERIFY2(!again.refusal, qPrintable(again.plan.errorLines().join('\n')));
            QCOMPARE(again.plan.count(Fate::Change) + again.plan.count(Fate::Add), 0);
            QCOMPARE(again.plan.count(Fate::Same), o.plan.count(Fate::Add));
            QCOMPARE(tableRows(from.conn(), opening), before);
        }
        QCOMPARE(tableRows(to.conn(), opening), tableRows(from.conn(), opening));
        QCOMPARE(from.conn().scalar(log).toInt(), logged);
    }

    // The template: the headings the import maps to itself and one example row that passes the checks.
    void templates() {
        QTemporaryDir dir;
        TestDb db;
        for (const ImportKind& t : importKinds()) {
            QCOMPARE(importTemplate(t).example.size(), importTemplate(t).headings.size());
            const QString file = dir.filePath(t.name + ".xlsx");
            const std::optional<Refusal> refusal = writeImportTemplate(t, file);
            QVERIFY2(!refusal, qPrintable(refusal ? refusal->text : QString()));
            const SheetRows s = read(file);
            QVERIFY(s.rows.contains(importTemplate(t).headings));
            QVERIFY(missingRequired(t, mapHeadings(t, s)).isEmpty());
        }
        const SheetRows goods = read(dir.filePath("商品.xlsx"));
        QCOMPARE(goods.rows.last(), importTemplate(importKind("goods")).example);
        QCOMPARE(goods.rows.last().first(), QStringLiteral("0101001"));
    }
};

QTEST_MAIN(TestImport)
#include "test_import.moc"
