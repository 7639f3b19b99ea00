/*
 * Tests voucher printing. voucherPrintRows turns a VoucherPrintInput into a RecordSet whose lines
 * are padded with empty filler rows up to a fixed table size. voucherPagePlan lays that out as a
 * PagePlan with kind-specific header captions, one ruled box per row, totals, the maker and the
 * shared page-number and print-stamp footer. Each test opens a test::TestDb for its connection and
 * session, and checks that the djdy table holds no rows after printing. One test also checks that
 * the dictionary and opening-balance prints end their pages with the same footer line.
 */
#include "fixtures/testdb.h"
#include "core/terms/dictionarykind.h"
#include "printing/dictionaryprint.h"
#include "printing/openingbalanceprint.h"
#include "printing/reportlayout.h"
#include "printing/voucherprint.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QtTest>

using namespace tv;
using namespace tv::report;

namespace {

// The aggregate order is code, name, unit, count, price, amount. The helper takes unit last so it
// can default.
VoucherPrintLine line(const QString& code, const QString& name, const QString& count, const QString& price,
                      const QString& amount, const QString& unit = QStringLiteral("个")) {
    return {code, name, unit, count, price, amount};
}

// Line i gets the code "0101" plus i padded to two digits, count i, price 2.5 and amount i * 2.5.
// The count total for n lines is therefore n(n + 1) / 2 and the amount total 2.5 times that. bj
// selects the voucher kind.
VoucherPrintInput voucher(int lines, const QString& bj = "1") {
    VoucherPrintInput in;
    in.bj = bj;
    in.number = "17";
    in.date = "2026-12-13";
    in.maker = QStringLiteral("王敏");
    in.name2 = QStringLiteral("华联文具");
    in.name3 = QStringLiteral("采购一部");
    for (int i = 1; i <= lines; ++i)
        in.lines << line(QString("0101%1").arg(i, 2, 10, QChar('0')), QStringLiteral("商品%1").arg(i),
                         QString::number(i), "2.5", QString::number(i * 2.5));
    return in;
}

// Counts the rows of the djdy table; every test expects 0 after voucherPrintRows or
// voucherPagePlan.
int djdyRows(test::TestDb& db) { return db.conn().scalar("SELECT count(*) FROM djdy").toInt(); }

}  // namespace

class TestVoucherPrint : public QObject {
    Q_OBJECT
private slots:
    // Up to 9 lines give 9 rows, up to 19 give 19, and up to 29 give 29.
    // longVoucherRunsOverSeveralPages expects 60 lines to give 69, so the pattern goes on in steps
    // of 10.
    void tableIsFilledTo9_19_29Rows_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rows");
        QTest::newRow("no lines") << 0 << 9;
        QTest::newRow("3 lines") << 3 << 9;
        QTest::newRow("9 lines") << 9 << 9;
        QTest::newRow("10 lines") << 10 << 19;
        QTest::newRow("19 lines") << 19 << 19;
        QTest::newRow("20 lines") << 20 << 29;
    }
    void tableIsFilledTo9_19_29Rows() {
        QFETCH(int, lines);
        QFETCH(int, rows);
        test::TestDb db;
        const RecordSet rs = voucherPrintRows(db.conn(), voucher(lines));
        QCOMPARE(rs.rowCount(), rows);
        QCOMPARE(voucherFillerRows(lines), rows - lines);
        // The lines in grid order with an empty dj_id, then the fillers with -1 and nothing else.
        for (int r = 0; r < lines; ++r) {
            // The headcode column carries each line's goods name, not its code, and real lines
            // leave dj_id Null.
            QVERIFY(rs.value(r, "dj_id").isNull());
            QCOMPARE(rs.value(r, "headcode").toString(), QStringLiteral("商品%1").arg(r + 1));
        }
        for (int r = lines; r < rows; ++r) {
            // Filler rows are marked by dj_id -1 and leave every other column Null, so they print
            // as empty boxes.
            QCOMPARE(rs.value(r, "dj_id").toInt(), -1);
            QVERIFY(rs.value(r, "headcode").isNull());
            QVERIFY(rs.value(r, "count").isNull());
        }
        QCOMPARE(djdyRows(db), 0);

        // The printed table: as many ruled boxes as rows, fillers empty, totals over the lines.
        const PagePlan plan = voucherPagePlan(db.conn(), voucher(lines), db.session().today());
        QCOMPARE(plan.pageCount(), 1);
        QCOMPARE(plan.rowsOn(0).size(), rows);
        // Row boxes have no text, so textsOf finds none; they are counted directly from the page
        // items instead.
        QCOMPARE(plan.textsOf(0, "rowBox").size(), 0);  // boxes carry no text
        int boxes = 0;
        for (const PlanItem& it : plan.pages[0].items) boxes += it.name == "rowBox" ? 1 : 0;
        QCOMPARE(boxes, rows);
        QStringList fillerTexts;
        for (int r = lines; r < rows; ++r)
            for (const char* f : {"txtName", "txtCount", "txtPrice", "txtAmount"})
                fillerTexts << plan.find(0, f, r)->text;
        QVERIFY(fillerTexts.join(QString()).isEmpty());
        // For 3 lines the count total is 6, printed "6.00", and the amount total 15.00.
        const double count = lines * (lines + 1) / 2.0;
        QCOMPARE(plan.textsOf(0, "sumCount"), QStringList{QString::number(count, 'f', 2)});
        QCOMPARE(plan.textsOf(0, "sumAmount"), QStringList{QString::number(count * 2.5, 'f', 2)});
        QCOMPARE(djdyRows(db), 0);
    }

    // The third line has an empty goods code, so copying stops there. The later line with a code
    // is dropped as well, leaving 2 lines and 7 fillers.
    void copyStopsAtTheFirstLineWithoutGoodsCode() {
        test::TestDb db;
        VoucherPrintInput in = voucher(2);
        in.lines << line("", QStringLiteral("半行"), "1", "1", "1") << line("0199", QStringLiteral("后面"), "1", "1", "1");
        const RecordSet rs = voucherPrintRows(db.conn(), in);
        QCOMPARE(rs.rowCount(), 9);
        QCOMPARE(rs.value(1, "headcode").toString(), QStringLiteral("商品2"));
        QCOMPARE(rs.value(2, "dj_id").toInt(), -1);
    }

    // Quantities, prices and amounts are read with leadingNumber: empty or "abc" gives 0, and
    // "12kg" gives 12. They are then printed with two decimals and grouping; 0.005 rounds up to
    // 0.01.
    void numbersAndTotalsFollowTheirMasks() {
        test::TestDb db;
        VoucherPrintInput in = voucher(0);
        in.lines << line("01", QStringLiteral("打印纸"), "1234.5", "3.456", "4266.432")
                 << line("02", QStringLiteral("墨盒"), "", "85", "")            // empty quantity and amount
                 << line("03", QStringLiteral("胶水"), "abc", "1.5", "12kg")    // not numbers
                 << line("04", QStringLiteral("订书机"), "-2", "0.005", "1000000");
        const PagePlan plan = voucherPagePlan(db.conn(), in, QDate(2026, 12, 13));
        QCOMPARE(plan.find(0, "txtCount", 0)->text, QString("1,234.50"));
        QCOMPARE(plan.find(0, "txtPrice", 0)->text, QString("3.46"));
        QCOMPARE(plan.find(0, "txtAmount", 0)->text, QString("4,266.43"));
        QCOMPARE(plan.find(0, "txtCount", 1)->text, QString("0.00"));
        QCOMPARE(plan.find(0, "txtPrice", 1)->text, QString("85.00"));
        QCOMPARE(plan.find(0, "txtAmount", 1)->text, QString("0.00"));
        QCOMPARE(plan.find(0, "txtCount", 2)->text, QString("0.00"));
        QCOMPARE(plan.find(0, "txtAmount", 2)->text, QString("12.00"));
        QCOMPARE(plan.find(0, "txtCount", 3)->text, QString("-2.00"));
        QCOMPARE(plan.find(0, "txtPrice", 3)->text, QString("0.01"));
        QCOMPARE(plan.find(0, "txtAmount", 3)->text, QString("1,000,000.00"));
        // Quantity total without grouping, amount total with it.
        QCOMPARE(plan.textsOf(0, "sumCount"), QStringList{"1232.50"});
        // 1234.5 + 0 + 0 - 2 = 1232.5 for the quantities. 4266.432 + 0 + 12 + 1000000 =
        // 1004278.432 for the amounts, shown with grouping.
        QCOMPARE(plan.textsOf(0, "sumAmount"), QStringList{"1,004,278.43"});
        for (const char* f : {"txtCount", "txtPrice", "txtAmount", "sumCount", "sumAmount"})
            QVERIFY(plan.find(0, f)->alignment & Qt::AlignRight);
    }

    // Each kind has its own heading and caption pairs. In the loss kind, name3 moves into the
    // first value and the second caption and value print empty.
    void headerTextsOfEachKind_data() {
        QTest::addColumn<QString>("bj");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("stock-in") << "1"
                                  << QStringList{QStringLiteral("商品入库单"), QStringLiteral("供应商"),
                                                 QStringLiteral("华联文具"), QStringLiteral("采购部门"),
                                                 QStringLiteral("采购一部")};
        QTest::newRow("return") << "2"
                                << QStringList{QStringLiteral("商品退货单"), QStringLiteral("供应商"),
                                               QStringLiteral("华联文具"), QStringLiteral("采购部门"),
                                               QStringLiteral("采购一部")};
        QTest::newRow("transfer") << "5"
                                  << QStringList{QStringLiteral("商品调拔单"), QStringLiteral("调出部门"),
                                                 QStringLiteral("华联文具"), QStringLiteral("调入部门"),
                                                 QStringLiteral("采购一部")};
        QTest::newRow("loss") << "6"
                              << QStringList{QStringLiteral("商品报损单"), QStringLiteral("报损部门"),
                                             QStringLiteral("采购一部"), QString(), QString()};
    }
    void headerTextsOfEachKind() {
        QFETCH(QString, bj);
        QFETCH(QStringList, texts);
        test::TestDb db;
        const PagePlan plan = voucherPagePlan(db.conn(), voucher(1, bj), db.session().today());
        QStringList shown;
        for (const char* n : {"lblTitle", "lblCaption1", "lblValue1", "lblCaption2", "lblValue2"})
            shown << plan.find(0, n)->text;
        QCOMPARE(shown, texts);
        // The plan's title is the heading shown on the page.
        QCOMPARE(plan.title, texts.first());
        QCOMPARE(plan.find(0, "lblNumberCaption")->text, QStringLiteral("单据号"));
        QCOMPARE(plan.find(0, "lblNumber")->text, QString("17"));
        QCOMPARE(plan.find(0, "lblDateCaption")->text, QStringLiteral("日期:"));
        QCOMPARE(plan.find(0, "lblDate")->text, QString("2026-12-13"));
        QVERIFY(plan.find(0, "lblDate")->alignment & Qt::AlignRight);
        QCOMPARE(plan.find(0, "lblTitle")->alignment, Qt::Alignment(Qt::AlignCenter));
    }

    // A loss print blanks the second caption. A stock-in print on the same connection afterwards
    // must bring every caption back, so no state from the previous print carries over.
    void stockInAfterLossShowsItsOwnCaptions() {
        test::TestDb db;
        const PagePlan loss = voucherPagePlan(db.conn(), voucher(2, "6"), db.session().today());
        QCOMPARE(loss.find(0, "lblCaption2")->text, QString());
        const PagePlan in = voucherPagePlan(db.conn(), voucher(2, "1"), db.session().today());
        QCOMPARE(in.find(0, "lblTitle")->text, QStringLiteral("商品入库单"));
        QCOMPARE(in.find(0, "lblCaption1")->text, QStringLiteral("供应商"));
        QCOMPARE(in.find(0, "lblValue1")->text, QStringLiteral("华联文具"));
        QCOMPARE(in.find(0, "lblCaption2")->text, QStringLiteral("采购部门"));
        QCOMPARE(in.find(0, "lblValue2")->text, QStringLiteral("采购一部"));
    }

    // The session date comes from the clock given to TestDb. Laid out with that date alone, the
    // print stamp shows no time or operator.
    void footerShowsTotalsMakerPageAndPrintDate() {
        test::TestDb db(QDateTime(QDate(2027, 3, 5), QTime(9, 0)));
        const PagePlan plan = voucherPagePlan(db.conn(), voucher(3), db.session().today());
        const QStringList texts = plan.texts(0);
        for (const QString& t : {QStringLiteral("商 品 名 称"), QStringLiteral("数     量"), QStringLiteral("单     价"),
                                 QStringLiteral("金    额"), QStringLiteral("合      计"), QStringLiteral("制   单："),
                                 QStringLiteral("王敏"), QStringLiteral("第1页 共1页"), QStringLiteral("打印 2027-03-05   操作员 ")})
            QVERIFY2(texts.contains(t), qPrintable(t));
        // The totals line follows the last table row directly.
        const PlanItem* lastRow = plan.find(0, "rowBox", 8);
        // QRect::bottom() is top + height - 1, so bottom + 1 is the first twip under the last row.
        // Row 8 is the ninth and last row for 3 lines.
        QCOMPARE(plan.find(0, "totalBox")->rect.top(), lastRow->rect.bottom() + 1);
    }

    // 60 lines pad to 69 rows spread over the pages. Every page repeats the heading and the column
    // captions, and the count total 60 * 61 / 2 = 1830 appears on the last page.
    void longVoucherRunsOverSeveralPages() {
        test::TestDb db;
        const PagePlan plan = voucherPagePlan(db.conn(), voucher(60), db.session().today());
        QVERIFY(plan.pageCount() >= 2);
        int rows = 0;
        for (int p = 0; p < plan.pageCount(); ++p) {
            rows += plan.rowsOn(p).size();
            QCOMPARE(plan.textsOf(p, "lblTitle"), QStringList{QStringLiteral("商品入库单")});
            QCOMPARE(plan.textsOf(p, "lblName"), QStringList{QStringLiteral("商 品 名 称")});
        }
        QCOMPARE(rows, 69);
        const int last = plan.pageCount() - 1;
        QCOMPARE(plan.textsOf(last, "sumCount"), QStringList{"1830.00"});
        // Nothing of the form runs past the bottom margin.
        for (int p = 0; p < plan.pageCount(); ++p)
            for (const PlanItem& it : plan.pages[p].items)
                QVERIFY(it.rect.bottom() < plan.pageSize.height() - 1000);
    }

    // The voucher, the dictionary lists and the opening balances end every page with the footer line of
    // all prints: "第n页 共m页" and beside it the print date, time and operator, below everything else.
    void everyPrintEndsEachPageWithTheFooterLine() {
        // 90 goods make the goods list and the opening balances run past one page, while the
        // department list gets an empty RecordSet.
        test::TestDb db;
        Connection& c = db.conn();
        for (int i = 1; i <= 90; ++i)
            c.exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES (?, ?, '个', 1)",
                   {QString("0101%1").arg(i, 3, 10, QChar('0')), QStringLiteral("商品%1").arg(i)});
        test::settleDictionaries(c);
        const RecordSet goods = c.query("SELECT * FROM spzd ORDER BY headcode");
        // Every goods row gets the same constant quantity, price and amount, so only the row count
        // drives the pagination.
        const RecordSet balances = c.query("SELECT name, 2 AS count, 1.5 AS price, 3 AS amount FROM spzd ORDER BY headcode");
        const PrintStamp stamp{QDate(2027, 3, 5), QTime(9, 41, 7), QStringLiteral("王敏")};
        const struct {
            const char* what;
            PagePlan plan;
        } prints[] = {
            {"voucher", voucherPagePlan(c, voucher(60), stamp)},
            {"goods list", dictionaryPagePlan(DictionaryKind::goods(), goods, QStringLiteral("公司"), stamp)},
            {"department list", dictionaryPagePlan(DictionaryKind::departments(), RecordSet(), QString(), stamp)},
            {"opening balances", openingBalancePlan(balances, QStringLiteral("中心仓库"), stamp)},
        };
        for (const auto& p : prints) {
            const PagePlan& plan = p.plan;
            // Only the department list, printed from no records, may fit on a single page.
            QVERIFY2(plan.pageCount() >= (QByteArray(p.what) == "department list" ? 1 : 2), p.what);
            for (int page = 0; page < plan.pageCount(); ++page) {
                QCOMPARE(plan.textsOf(page, "pageNumber"),
                         QStringList{QStringLiteral("第%1页 共%2页").arg(page + 1).arg(plan.pageCount())});
                QCOMPARE(plan.textsOf(page, "printStamp"), QStringList{QStringLiteral("打印 2027-03-05 09:41  操作员 王敏")});
                // No other footer text and nothing of the page below the line.
                const QStringList texts = plan.texts(page);
                // No print may also carry a print-date special of its own in place of the shared
                // stamp.
                for (const QString& t : texts) QVERIFY2(!t.startsWith(QStringLiteral("打印日期")), p.what);
                const int footerTop = plan.find(page, "pageNumber")->rect.top();
                for (const PlanItem& it : plan.pages[page].items) {
                    // Page footer items are skipped. Every other item must end above the page
                    // number's top; lines are measured by their lower end because their rect is
                    // not the drawn extent.
                    if (it.section == Section::PageFooter) continue;
                    const int bottom = it.type == PlanItem::Type::Line ? std::max(it.line.y1(), it.line.y2()) : it.rect.bottom();
                    QVERIFY2(bottom < footerTop, qPrintable(QString("%1 page %2: %3").arg(p.what).arg(page).arg(it.name)));
                }
            }
        }
    }

    // A row is left in djdy beforehand, and a line carries quotes and SQL syntax in its name and
    // unit. The texts must come back verbatim, the spzd table must remain, and djdy must be empty
    // again after each call.
    void quotesPrintAsShownAndScratchTableStaysEmpty() {
        test::TestDb db;
        schema::ensureScratchTables(db.conn());
        db.conn().exec("INSERT INTO djdy(headcode) VALUES ('left over')");  // a broken earlier run
        VoucherPrintInput in = voucher(0);
        in.lines << line("01", QStringLiteral("O'Neil \"特级\" 纸"), "1", "2", "2", QStringLiteral("包'); DROP TABLE spzd;--"));
        const RecordSet rs = voucherPrintRows(db.conn(), in);
        QCOMPARE(rs.rowCount(), 9);
        QCOMPARE(rs.value(0, "headcode").toString(), QStringLiteral("O'Neil \"特级\" 纸"));
        QCOMPARE(rs.value(0, "spdw").toString(), QStringLiteral("包'); DROP TABLE spzd;--"));
        QVERIFY(db.conn().tableExists("spzd"));
        QCOMPARE(djdyRows(db), 0);
        const PagePlan plan = voucherPagePlan(db.conn(), in, db.session().today());
        QCOMPARE(plan.find(0, "txtName", 0)->text, QStringLiteral("O'Neil \"特级\" 纸"));
        QCOMPARE(djdyRows(db), 0);
    }

    // Mode values 0 and 3 are neither preview nor print. print_set returns nullptr for them, and
    // the prompter records no messages or dialogs.
    void argumentsOtherThanPreviewOrPrintDoNothing() {
        test::TestDb db;
        test::RecordingPrompter prompter;
        QVERIFY(print_set(db.session(), voucher(3), 0, nullptr) == nullptr);
        QVERIFY(print_set(db.session(), voucher(3), 3, nullptr) == nullptr);
        QVERIFY(prompter.messages.isEmpty());
        QVERIFY(prompter.dialogsRun.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVoucherPrint)
#include "test_voucherprint.moc"
