#include "exchange/sheetreader.h"
#include "oddfiles.h"
#include "sheetfile.h"

#include <QDir>

#include <cstring>
#include <utility>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv::exchange;
using namespace tv::test;

namespace {

QByteArray row(int r, const QByteArray& cells) { return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>"; }

const QByteArray kHeading = row(1, textCell("A1", "商品编码") + textCell("B1", "商品名称"));

// The styles of the cases: cell style 1 shows a date, 2 a code of seven digits.
const QByteArray kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0000000\"/></numFmts>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";

QList<ZipPart> replaced(QList<ZipPart> parts, const QString& name, const QByteArray& bytes) {
    for (ZipPart& p : parts)
        if (p.name == name) p.bytes = bytes;
    return parts;
}

}  // namespace

// Files from anywhere, made here: damaged and hostile packages are refused whole with a line about the
// file (never read in part, never the program's end), and odd but sound ones read as the sheet shows them.
class TestOddFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    QString zipFile(const QString& name, const QList<ZipPart>& parts) {
        const QString file = m_dir.filePath(name);
        return writeZip(file, parts) ? file : QString();
    }
    QString rawFile(const QString& name, const QByteArray& bytes) {
        const QString file = m_dir.filePath(name);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return file;
    }
    // A package whose sheet is stored unpacked, with one byte of `marker` in it changed afterwards.
    QString flipped(const QString& name, bool stored) {
        Book b;
        b.rows = kHeading;
        for (int r = 2; r <= 40; ++r)
            b.rows += row(r, textCell(QByteArray("A" + QByteArray::number(r)), "SP18" + QByteArray::number(r)) +
                                  textCell("B" + QByteArray::number(r), "洗洁精"));
        b.storedSheet = stored;
        const QString file = zipFile(name, bookParts(b));
        QFile f(file);
        if (!f.open(QIODevice::ReadWrite)) return {};
        QByteArray bytes = f.readAll();
        // The middle of the sheet: stored, a code's digit; packed, a byte of the packed stream.
        const qsizetype at = stored ? bytes.indexOf("SP1830") + 4 : bytes.indexOf("xl/worksheets/sheet1.xml") + 24 + 60;
        if (at < 24) return {};
        bytes[at] = char(bytes[at] ^ 0x01);
        f.seek(0);
        f.write(bytes);
        return file;
    }

    // A package whose directory gives the sheet's unpacked size `by` bytes off what its bytes unpack to.
    QString misstated(const QString& name, int by) {
        Book b;
        b.rows = kHeading + row(2, textCell("A2", "0901001") + textCell("B2", "洗洁精"));
        const QString file = zipFile(name, bookParts(b));
        QFile f(file);
        if (!f.open(QIODevice::ReadWrite)) return {};
        QByteArray bytes = f.readAll();
        const QByteArray part = "xl/worksheets/sheet1.xml";
        // The local header (size at 22) and the central directory's entry (size at 24) both say so.
        for (const auto& [signature, at] : {std::pair{QByteArray("PK\x03\x04"), 22}, std::pair{QByteArray("PK\x01\x02"), 24}}) {
            qsizetype h = -1;
            for (qsizetype i = bytes.indexOf(signature); i >= 0; i = bytes.indexOf(signature, i + 1))
                if (bytes.indexOf(part, i) == i + (signature.at(2) == 3 ? 30 : 46)) h = i;
            if (h < 0) return {};
            quint32 size;
            std::memcpy(&size, bytes.constData() + h + at, 4);
            size = quint32(qint64(size) + by);
            std::memcpy(bytes.data() + h + at, &size, 4);
        }
        f.seek(0);
        f.write(bytes);
        return file;
    }

private slots:
    // A damaged package, a cell or row past the sheet's end and parts that unpack beyond any sheet: each
    // refuses the whole file, saying what is wrong, whether it is read whole, for the preview's head or
    // row by row on the second thread.
    void refusedWhole_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("says");
        auto withRows = [](const QByteArray& rows) {
            Book b;
            b.rows = kHeading + rows;
            return bookParts(b);
        };
        QTest::newRow("column ZZZZZZ") << zipFile("zz.xlsx", withRows(row(2, textCell("ZZZZZZ2", "x")))) << true << "ZZZZZZ2";
        QTest::newRow("column FXSHRXX") << zipFile("fx.xlsx", withRows(row(2, textCell("FXSHRXX2", "x")))) << true << "FXSHRXX2";
        QTest::newRow("column XFE, one past the last") << zipFile("xfe.xlsx", withRows(row(2, textCell("XFE2", "x")))) << true
                                                       << "XFE2";
        QTest::newRow("a flipped byte's letters") << zipFile("dine.xlsx", withRows(row(2, textCell("DineStr", "x")))) << true
                                                  << "DineStr";
        QTest::newRow("row past the last") << zipFile("row.xlsx", withRows(row(1048577, textCell("A1048577", "x")))) << true
                                           << "1048577";
        QTest::newRow("checksum, stored sheet") << flipped("crc.xlsx", true) << true << "xl/worksheets/sheet1.xml 校验和不符";
        QTest::newRow("packed sheet broken") << flipped("zlib.xlsx", false) << true << "xl/worksheets/sheet1.xml";
        QTest::newRow("fewer bytes than the directory says") << misstated("short.xlsx", 100) << true << "xl/worksheets/sheet1.xml 比目录所记的短";
        QTest::newRow("more bytes than the directory says") << misstated("long.xlsx", -100) << true << "xl/worksheets/sheet1.xml 比目录所记的长";

        Book strings;
        strings.rows = row(1, "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>");
        strings.strings = "<si><t>商品编码</t></si><si><t>A&B</t></si>";
        QTest::newRow("shared strings, a bare &") << zipFile("amp.xlsx", bookParts(strings)) << true << "共享字符串";
        strings.strings = "<si><t>商品编码</t></si><si><t>商品名称</t></si>";
        const QList<ZipPart> doctype = replaced(bookParts(strings), "xl/sharedStrings.xml",
                                                "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY e \"x\">]>"
                                                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                                "<si><t>商品编码</t></si><si><t>&e;</t></si></sst>");
        QTest::newRow("shared strings with a document type") << zipFile("dtd.xlsx", doctype) << true << "文档类型定义";

        Book styles;
        styles.rows = kHeading;
        styles.styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                        QByteArray(8 << 20, ' ') + "</styleSheet>";
        QTest::newRow("styles unpack a thousandfold") << zipFile("bomb.xlsx", bookParts(styles)) << false << "xl/styles.xml";
        QTest::newRow("a cell of a million characters")
            << zipFile("cell.xlsx", withRows(row(2, textCell("A2", QByteArray(1 << 20, 'x'))))) << false << "16000";
        QTest::newRow("csv quote never closed") << rawFile("quote.csv", "商品编码,商品名称\n\"" + QByteArray(1 << 20, 'x'))
                                                << false << "16000";
    }
    void refusedWhole() {
        QFETCH(QString, file);
        QFETCH(bool, damaged);
        QFETCH(QString, says);
        QVERIFY(!file.isEmpty());
        const QString name = QFileInfo(file).fileName();
        const QString start = damaged ? QStringLiteral("文件已损坏（%1：").arg(name) : QStringLiteral("文件 %1 不能导入（").arg(name);
        SheetRows rows;
        QString error;
        QVERIFY(!readWhole(file, &rows, &error));
        QVERIFY2(error.startsWith(start) && error.endsWith(QStringLiteral("），没有导入任何数据")), qPrintable(error));
        QVERIFY2(error.contains(says), qPrintable(error));
    }

    // A sheet whose markup is broken refuses the file, saying where (the rows start on the part's third
    // line): an end tag of another element, a bare &, markup in a value, a second element at the top.
    void brokenSheet_data() {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QString>("says");
        auto withRow = [](const QByteArray& cells) {
            Book b;
            b.rows = kHeading + "\n" + row(2, cells);
            return sheetXml(b);
        };
        Book heading;
        heading.rows = kHeading;
        QTest::newRow("end tag of another element") << withRow("<c r=\"A2\"><v>1</v>") << "第 3 行第 30 列的标记有误";
        QTest::newRow("bare &") << withRow(textCell("A2", "A&B")) << "第 3 行第 43 列的标记有误";
        QTest::newRow("markup in a value") << withRow("<c r=\"A2\"><v><b/></v></c>") << "第 2 行的单元格中有多余的标记";
        QTest::newRow("second element at the top") << sheetXml(heading) + "\n<x/>" << "第 3 行第 1 列的标记有误";
    }
    void brokenSheet() {
        QFETCH(QByteArray, sheet);
        QFETCH(QString, says);
        Book b;
        b.rows = kHeading;
        const QString file = zipFile(QStringLiteral("broken.xlsx"), replaced(bookParts(b), "xl/worksheets/sheet1.xml", sheet));
        SheetRows s;
        QString error;
        QVERIFY(!readWhole(file, &s, &error));
        QCOMPARE(error, QStringLiteral("broken.xlsx 的工作表“数据”已损坏：") + says);
    }

    // A sheet that claims ten million rows makes room for what its bytes can hold, not for the claim.
    void claimedRowsBoundByBytes() {
        Book b;
        // Three megabytes of column widths: a row's worth of bytes for hundreds of thousands of rows, packed small.
        b.sheetHead = "<dimension ref=\"A1:J10000000\"/><cols>" + QByteArray("<col min=\"1\" max=\"1\" width=\"9\"/>").repeated(100000) +
                      "</cols>";
        b.rows = kHeading + row(2, textCell("A2", "0901001") + textCell("B2", "洗洁精"));
        const QString file = zipFile("claim.xlsx", bookParts(b));
        SheetRows head;
        QString error;
        QVERIFY2(take(readSheetHead(file), &head, &error), qPrintable(error));
        QCOMPARE(head.rows.size(), 2);
        QVERIFY2(head.expectedRows > 0 && head.expectedRows <= QFileInfo(file).size() / 4, qPrintable(QString::number(head.expectedRows)));
    }

    // Sheets as a person sees them in the spreadsheet: dates of a 1904 workbook, _xHHHH_ escapes, an empty
    // shared-string cell, codes kept as numbers with zero padding, the last column, the workbook and its
    // sheets where the relationships say (with backslashes), a chart sheet first, UTF-16 text, CSV's
    // guard against formulas taken off.
    void readAsShown_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("sheets");
        const QStringList one{QStringLiteral("数据")};

        Book dates;
        dates.styles = kStyles;
        // Before 1900-03-01 the serials count the invented 1900-02-29.
        dates.rows = row(1, "<c r=\"A1\" s=\"1\"><v>46369</v></c><c r=\"B1\" s=\"1\"><v>46369.75</v></c>"
                            "<c r=\"C1\" s=\"1\"><v>1</v></c><c r=\"D1\" s=\"1\"><v>61</v></c>");
        QTest::newRow("1900 dates") << zipFile("d1900.xlsx", bookParts(dates))
                                    << QList<QStringList>{{"2026-12-13", "2026-12-13 18:00:00", "1900-01-01", "1900-03-01"}} << one;
        dates.workbookPr = "<workbookPr date1904=\"1\"/>";
        dates.rows = row(1, "<c r=\"A1\" s=\"1\"><v>44907</v></c><c r=\"B1\" s=\"1\"><v>0</v></c>");
        QTest::newRow("1904 dates") << zipFile("d1904.xlsx", bookParts(dates)) << QList<QStringList>{{"2026-12-13", "1904-01-01"}}
                                    << one;

        Book escapes;
        escapes.strings = "<si><t>第一行_x000D_\n第二行</t></si><si><r><t>_x005F_x000D_</t></r><r><t>_x</t></r></si>";
        escapes.rows = row(1, "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>" + textCell("C1", "a_x0009_b") +
                                  "<c r=\"D1\" t=\"str\"><v>_x0041__x0000_</v></c>");
        QTest::newRow("escapes") << zipFile("esc.xlsx", bookParts(escapes))
                                 << QList<QStringList>{{"第一行\r\n第二行", "_x000D__x", "a\tb", "A_x0000_"}} << one;

        Book empty;
        empty.strings = "<si><t>商品编码</t></si><si><t>洗洁精</t></si>";
        empty.rows = row(1, "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>") +
                     row(2, "<c r=\"A2\" t=\"s\"><v/></c><c r=\"B2\" t=\"s\"><v>1</v></c>");
        QTest::newRow("<v/> of a shared string") << zipFile("emptyv.xlsx", bookParts(empty))
                                                 << QList<QStringList>{{"商品编码", "洗洁精"}, {"", "洗洁精"}} << one;

        Book codes;
        codes.styles = kStyles;
        codes.rows = row(1, "<c r=\"A1\" s=\"2\"><v>801001</v></c><c r=\"B1\" s=\"2\"><v>12345678</v></c>"
                            "<c r=\"C1\"><v>801001</v></c><c r=\"D1\" s=\"2\"><v>-42</v></c><c r=\"XFD1\"><v>8.5</v></c>");
        QStringList wide{"0801001", "12345678", "801001", "-0000042"};
        while (wide.size() < 16383) wide << QString();
        wide << "8.5";
        QTest::newRow("zero padding, the last column") << zipFile("pad.xlsx", bookParts(codes)) << QList<QStringList>{wide} << one;

        // The workbook in a folder of its own; the entries named with backslashes, as some tools write them.
        const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        const QByteArray pkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
        const QList<ZipPart> elsewhere{
            {"_rels\\.rels", "<Relationships xmlns=\"" + pkgRel + "\"><Relationship Id=\"r1\" Type=\"" + rel +
                                 "/officeDocument\" Target=\"/wb/book.xml\"/></Relationships>"},
            {"wb\\book.xml", "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"图表\" r:id=\"c\"/>"
                             "<sheet name=\"商品\" r:id=\"s\"/></sheets></workbook>"},
            {"wb\\_rels\\book.xml.rels", "<Relationships xmlns=\"" + pkgRel + "\"><Relationship Id=\"c\" Type=\"" + rel +
                                             "/chartsheet\" Target=\"charts\\c1.xml\"/><Relationship Id=\"s\" Type=\"" + rel +
                                             "/worksheet\" Target=\"sheets\\s1.xml\"/></Relationships>"},
            {"wb\\charts\\c1.xml", "<chartsheet/>"},
            {"wb\\sheets\\s1.xml", sheetXml(Book{kHeading, {}, {}, {}, {}, false})}};
        QTest::newRow("workbook elsewhere, chart sheet first") << zipFile("elsewhere.xlsx", elsewhere)
                                                               << QList<QStringList>{{"商品编码", "商品名称"}}
                                                               << QStringList{QStringLiteral("商品")};

        QStringEncoder utf16le(QStringEncoder::Utf16LE), utf16be(QStringEncoder::Utf16BE);
        // A sheet part in UTF-16 with its mark, as some tools write one.
        Book two;
        two.rows = kHeading + row(2, textCell("A2", "0901001") + textCell("B2", "洗洁精"));
        QByteArray sheet16 = sheetXml(two);
        sheet16.replace("UTF-8", "UTF-16");
        sheet16 = "\xFF\xFE" + QByteArray(utf16le.encode(QString::fromUtf8(sheet16)));
        QTest::newRow("utf-16 sheet") << zipFile("sheet16.xlsx", replaced(bookParts(two), "xl/worksheets/sheet1.xml", sheet16))
                                      << QList<QStringList>{{"商品编码", "商品名称"}, {"0901001", "洗洁精"}} << one;

        const QString text = QStringLiteral("商品编码\t商品名称\t备注\r\n0901001\t洗洁精\t\"a\tb\"\r\n");
        const QList<QStringList> textRows{{"商品编码", "商品名称", "备注"}, {"0901001", "洗洁精", "a\tb"}};
        QTest::newRow("utf-16 le text") << rawFile("le.csv", "\xFF\xFE" + QByteArray(utf16le.encode(text))) << textRows << QStringList();
        QTest::newRow("utf-16 be text") << rawFile("be.csv", "\xFE\xFF" + QByteArray(utf16be.encode(text))) << textRows << QStringList();
        QTest::newRow("csv guard taken off")
            << rawFile("guard.csv", "'=1+1,'-5,''=x,'abc,'@,=raw\n")
            << QList<QStringList>{{"=1+1", "-5", "'=x", "'abc", "@", "=raw"}} << QStringList();
    }
    void readAsShown() {
        QFETCH(QString, file);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, sheets);
        QVERIFY(!file.isEmpty());
        SheetRows s;
        QString error;
        QVERIFY2(readWhole(file, &s, &error), qPrintable(error));
        QCOMPARE(s.rows, rows);
        QCOMPARE(s.sheets, sheets);
    }

    // A file that is no zip but an OLE compound file: an encrypted workbook says it has a password, an
    // old workbook says what it is.
    void compoundFiles() {
        const QByteArray magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        QByteArray encrypted = magic + QByteArray(1000, '\0');
        for (QChar c : QStringLiteral("EncryptionInfo")) encrypted += char(c.unicode()), encrypted += '\0';
        SheetRows s;
        QString error;
        QVERIFY(!readWhole(rawFile("secret.xlsx", encrypted + QByteArray(600, '\0')), &s, &error));
        QCOMPARE(error, QStringLiteral("文件 secret.xlsx 有密码保护：请在表格程序中取消密码另存后再导入"));
        QVERIFY(!readWhole(rawFile("old.xlsx", magic + QByteArray(2000, '\0')), &s, &error));
        QCOMPARE(error, QStringLiteral("文件 old.xlsx 是 Excel 97-2003 工作簿（.xls）：请在表格程序中另存为 .xlsx 后再导入"));
    }
};

QTEST_GUILESS_MAIN(TestOddFiles)
#include "test_oddfiles.moc"
