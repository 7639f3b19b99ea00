// The list reports of the three dictionaries: page plans and a PDF of the goods list.
#include "core/dictionaries/codedictionary.h"
#include "fixtures/testdb.h"
#include "printing/dictionaryprint.h"
#include "printing/planpainter.h"
#include "store/connection.h"

#include <QFile>
#include <QtTest>

using namespace tv;
using namespace tv::report;

// Checks the list reports of the three dictionaries through their page plans, which hold the text
// of each control per page and the list rows each page carries, and exports the goods report as a
// PDF file.
class TestDictionaryPrint : public QObject {
    Q_OBJECT
private slots:
    // One row per dictionary window with the report title and the column headings in their
    // left-to-right order; the spaces inside titles and headings belong to the expected text and
    // must match exactly.
    void pagePlanOfEachList_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("departments") << "Form_bmbmdy" << QStringLiteral("部 门 目 录")
                                     << QStringList{QStringLiteral("部 门 名 称"), QStringLiteral("部 门 编 码"),
                                                    QStringLiteral("部门类别"), QStringLiteral("简  码"),
                                                    QStringLiteral("电  话")};
        QTest::newRow("goods") << "Form_spbmdy" << QStringLiteral("商 品 目 录")
                               << QStringList{QStringLiteral("商 品 名 称"), QStringLiteral("商 品 编 码"),
                                              QStringLiteral("商品简码"), QStringLiteral("商品条码"), QStringLiteral("规格型号"),
                                              QStringLiteral("计量单位"),
                                              QStringLiteral("单  价"), QStringLiteral("产  地  ")};
        QTest::newRow("partners") << "Form_wlbmdy" << QStringLiteral("供 应 商 目 录")
                                  << QStringList{QStringLiteral("供 应 商 名 称"), QStringLiteral("供应商编码"),
                                                 QStringLiteral("单位类型"), QStringLiteral("简  码"),
                                                 QStringLiteral("法人代表")};
    }
    // Builds a page plan from the dictionary's own browse list and checks it against that list, so
    // the report follows whatever the list holds rather than a fixed set of entries.
    void pagePlanOfEachList() {
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(QStringList, headings);
        // The fixed clock makes the date in the print stamp predictable; the list must not be
        // empty, or the checks of the first detail line below would have nothing to read.
        test::TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        const DictionaryKind& k = *DictionaryKind::byWindowName(window);
        CodeDictionary d(db.conn(), k, db.session().ly_struct);
        const RecordSet list = d.browseList();
        QVERIFY(list.rowCount() > 0);
        const PagePlan plan = dictionaryPagePlan(k, list, QStringLiteral("星河文具公司"), QDate(2026, 12, 13));
        QCOMPARE(plan.find(0, "Title")->text, title);
        QCOMPARE(plan.find(0, "Company")->text, QStringLiteral("星河文具公司"));
        // Looks at the report design itself rather than the plan: the company control is the
        // fourth control of the page header.
        QCOMPARE(dictionaryReportDesign(k, "x").pageHeader().control(3).name, QString("Company"));
        for (int i = 0; i < headings.size(); ++i)
            QCOMPARE(plan.find(0, QString("Heading%1").arg(i + 1))->text, headings[i]);
        // One detail line per entry, in the list's order, over all pages.
        QVector<int> rows;
        // Joining the rows of every page in page order must give 0, 1, 2 … n−1, with no row
        // dropped, repeated or moved between pages.
        for (int p = 0; p < plan.pageCount(); ++p) rows += plan.rowsOn(p);
        QCOMPARE(rows.size(), list.rowCount());
        for (int r = 0; r < rows.size(); ++r) QCOMPARE(rows[r], r);
        // The name leads each line, the code follows it.
        const QString code = window == "Form_bmbmdy" ? "bmcode" : window == "Form_spbmdy" ? "headcode" : "wlcode";
        QCOMPARE(plan.find(0, "f_name", 0)->text, list.value(0, "name").toString());
        QCOMPARE(plan.find(0, "f_" + code, 0)->text, list.value(0, code).toString());
        // The page number carries both the page and the page count, so the count is only known
        // once the whole plan is laid out.
        QCOMPARE(plan.find(0, "pageNumber")->text, QStringLiteral("第1页 共%1页").arg(plan.pageCount()));
        // The operator name after the date is empty with this test database.
        QCOMPARE(plan.find(0, "printStamp")->text, QStringLiteral("打印 2026-12-13   操作员 "));
    }

    // Adds enough goods to force several pages, then checks a value on whichever page holds it and
    // writes the whole plan to a real PDF file.
    void goodsListAsPdf() {
        test::TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        // Enough goods for several pages.
        for (int i = 0; i < 90; ++i)
            db.conn().exec("INSERT INTO spzd(headcode, name, spdw, spdj, zzbj) VALUES (?, ?, '个', ?, 1)",
                           {QString("99%1").arg(i, 5, 10, QChar('0')), QStringLiteral("测试商品%1").arg(i), i * 1.25});
        test::settleDictionaries(db.conn());
        CodeDictionary d(db.conn(), DictionaryKind::goods(), db.session().spkm_struct);
        const RecordSet list = d.browseList();
        const PagePlan plan = dictionaryPagePlan(DictionaryKind::goods(), list, QStringLiteral("星河文具公司"), QDate(2026, 12, 13));
        QVERIFY(plan.pageCount() > 1);
        // On the last page both numbers are the page count, e.g. with 3 pages it reads 第3页 共3页.
        QCOMPARE(plan.find(plan.pageCount() - 1, "pageNumber")->text,
                 QStringLiteral("第%1页 共%1页").arg(plan.pageCount()));
        // The title is repeated on every page, not only the first.
        QCOMPARE(plan.find(1, "Title")->text, QStringLiteral("商 品 目 录"));
        // 9900004 is the item with i = 4, priced 4 × 1.25 = 5, which the report prints with two
        // decimals as 5.00.
        const int row = list.indexOf("headcode", "9900004");
        int page = 0;
        while (page < plan.pageCount() && !plan.rowsOn(page).contains(row)) ++page;
        QVERIFY(page < plan.pageCount());
        QCOMPARE(plan.find(page, "f_spdj", row)->text, QString("5.00"));
        QTemporaryDir dir;
        const QString file = dir.filePath("goods.pdf");
        QVERIFY(PlanPainter::exportPdf(plan, file));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A PDF file starts with the bytes "%PDF-".
        QVERIFY(f.read(5) == "%PDF-");
        // A size floor guards against a file that has a header but no pages drawn.
        QVERIFY(f.size() > 10000);
        // Setting TV_KEEP_PDF keeps a copy for looking at by hand; the temporary directory and its
        // file are removed when the test ends.
        if (qEnvironmentVariableIsSet("TV_KEEP_PDF")) QFile::copy(file, qEnvironmentVariable("TV_KEEP_PDF"));
    }
};

// QTEST_MAIN provides the GUI application that painting text into a PDF with QPainter needs.
QTEST_MAIN(TestDictionaryPrint)
#include "test_dictionaryprint.moc"
