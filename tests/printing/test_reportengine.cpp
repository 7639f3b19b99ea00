/*
 * Tests the report engine: number masks, reading numbers out of text, looking up controls in a
 * ReportDesign, and ReportLayout::layout turning a design plus a RecordSet into a PagePlan of
 * pages, record rows and positioned items. smallDesign gives a page whose sizes in twips make the
 * line counts easy to work out, and numbered(n) supplies n records with known amounts. Each layout
 * test builds a design, may change controls through setters, lays it out with a date or a
 * PrintStamp, and then reads the plan back through pageCount, rowsOn, textsOf and find. The last
 * test hands the plan to PlanPainter::pageLayout to check how it maps to paper.
 */
#include "core/terms/numberformat.h"
#include "printing/planpainter.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"

#include <QtTest>
#include <stdexcept>

using namespace tv;
using namespace tv::report;

namespace {

// Record i (counted from 1) gets amount i * 1000.5, so 25 records sum to 1000.5 * 325 = 325162.5.
// Plan rows are numbered from 0, so record 25 is row 24 with amount 25012.5.
RecordSet numbered(int rows) {
    QVector<QVector<QVariant>> data;
    // The third column is always Null, so the FNote field must print empty whatever its mask.
    for (int i = 1; i <= rows; ++i) data.append({QStringLiteral("商品%1").arg(i), i * 1000.5, QVariant()});
    return RecordSet({"name", "amount", "note"}, data);
}

// A small page: 6000 x 5000 twips, margins 500. Header 600, footer 400, detail 300:
// body from 1100 to 4100 holds exactly 10 lines.
ReportDesign smallDesign() {
    // The report footer is 300 tall, so after 5 lines on a page it still fits, at 1100 + 5 * 300 =
    // 2600. After a full page of 10 lines it does not.
    ReportDesign d;
    d.title = QStringLiteral("测试");
    d.pageSize = QSize(6000, 5000);
    d.margins = QMargins(500, 500, 500, 500);
    ReportSection& ph = d.pageHeader();
    ph.height = 600;
    ph.addLabel("Title", QStringLiteral("商 品 目 录"), 0, 0, 5000, 300, Qt::AlignCenter);
    // The caption starts empty; addressesControlsByNameOrIndex fills it later through the index.
    ph.addLabel("Company", QString(), 0, 300, 5000, 300);
    // The rule sits at 590 inside the 600-high header. Shifted by the 500 top margin it prints at
    // 1090.
    ph.addLine("HeadRule", 0, 590, 5000, 590);
    ReportSection& dt = d.detail();
    dt.height = 300;
    // The column is written "NAME" while the record set has "name". The tests still expect the
    // goods names here, so column binding ignores case.
    dt.addField("FName", "NAME", 0, 0, 2000, 300);
    dt.addField("FAmount", "amount", 2000, 0, 2000, 300, "#,##0.00", Qt::AlignRight | Qt::AlignVCenter);
    // Bound to the always-Null note column, so this field checks that a mask applied to Null gives
    // empty text.
    dt.addField("FNote", "note", 4000, 0, 1000, 300, "0.00");
    ReportSection& pf = d.pageFooter();
    pf.height = 400;
    // %p is the page number and %P the page count. In the next two specials, %d is the print date
    // and %% a single percent sign, as paginatesWithPageNumbersCountAndDate expects.
    pf.addSpecial("PageNo", QStringLiteral("第%p页"), 0, 0, 1500, 400);
    pf.addSpecial("Pages", QStringLiteral("共%P页"), 1500, 0, 1500, 400);
    pf.addSpecial("Printed", QStringLiteral("打印日期%d %%"), 3000, 0, 2000, 400);
    ReportSection& rf = d.reportFooter();
    rf.height = 300;
    rf.addLabel("TotalCaption", QStringLiteral("合      计"), 0, 0, 2000, 300);
    // The sum binds "Amount" in another case. Its long mask has no grouping comma, so the total
    // prints without separators.
    rf.addSum("SumAmount", "Amount", 2000, 0, 2000, 300, "##########0.00");
    // The box covers the same top-left corner as the caption and the sum, framing the whole totals
    // line.
    rf.addBox("TotalBox", 0, 0, 5000, 300);
    return d;
}

}  // namespace

class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    // These rows pin the masks down. Halves round away from zero as the decimal is written, a tiny
    // negative loses its sign once rounded to zero, '#' digits are optional, text around the
    // digits is copied, and an empty mask gives the shortest general form.
    void formatsNumbersWithMasks_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("grouped") << 1234.5 << "#,##0.00" << "1,234.50";
        QTest::newRow("grouped millions negative") << -1234567.891 << "#,##0.00" << "-1,234,567.89";
        QTest::newRow("grouped zero") << 0.0 << "#,##0.00" << "0.00";
        QTest::newRow("grouped small") << 999.0 << "#,##0.00" << "999.00";
        // 999.995 rounds to 1000.00 first and only then gets grouped, so the carry creates a new
        // thousands group.
        QTest::newRow("carry into grouping") << 999.995 << "#,##0.00" << "1,000.00";
        QTest::newRow("plain two decimals") << 1234.5 << "0.00" << "1234.50";
        // 2.675 and 1.005 are stored in binary just below the half. The expected round-up shows
        // the rounding follows the written decimal, not the binary value.
        QTest::newRow("half rounds up as written") << 2.675 << "0.00" << "2.68";
        QTest::newRow("1.005") << 1.005 << "0.00" << "1.01";
        QTest::newRow("below half") << 2.674999 << "0.00" << "2.67";
        QTest::newRow("tiny negative is zero") << -0.001 << "0.00" << "0.00";
        QTest::newRow("long mask") << 1234567.5 << "##########0.00" << "1234567.50";
        QTest::newRow("long mask fraction") << 0.5 << "############0.00" << "0.50";
        QTest::newRow("whole") << 2.5 << "0" << "3";
        // The half goes away from zero on both signs: 2.5 gives 3 and -2.5 gives -3.
        QTest::newRow("whole negative half") << -2.5 << "0" << "-3";
        QTest::newRow("grouped whole") << 1234567.0 << "#,##0" << "1,234,567";
        QTest::newRow("optional decimals") << 0.5 << "#.##" << ".5";
        QTest::newRow("optional decimals none") << 3.0 << "0.##" << "3";
        QTest::newRow("literal prefix and suffix") << 3.0 << QStringLiteral("¥0.00元") << QStringLiteral("¥3.00元");
        QTest::newRow("general") << 12.0 << "" << "12";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; the general form must still show 0.3.
        QTest::newRow("general fraction") << 0.1 + 0.2 << "" << "0.3";
        QTest::newRow("general large") << 123456789.25 << "" << "123456789.25";
    }
    void formatsNumbersWithMasks() {
        QFETCH(double, value);
        QFETCH(QString, mask);
        QFETCH(QString, text);
        QCOMPARE(formatNumber(value, mask), text);
    }

    // Null and typed-but-null values print empty. Numbers take the mask. Text is masked only when,
    // after trimming, it is a plain number; anything else is printed unchanged.
    void formatsRecordValues() {
        QCOMPARE(formatValue(QVariant(), "#,##0.00"), QString());
        QCOMPARE(formatValue(QVariant(QMetaType(QMetaType::Double)), "0.00"), QString());
        QCOMPARE(formatValue(QVariant(3), "0.00"), QString("3.00"));
        QCOMPARE(formatValue(QVariant(qint64(1234567)), "#,##0.00"), QString("1,234,567.00"));
        QCOMPARE(formatValue(QVariant("12.5"), "0.00"), QString("12.50"));   // pre-formatted text columns
        QCOMPARE(formatValue(QVariant(" 7 "), "0.00"), QString("7.00"));
        QCOMPARE(formatValue(QVariant("abc"), "0.00"), QString("abc"));
        QCOMPARE(formatValue(QVariant("1,234.00"), "0.00"), QString("1,234.00"));  // not a plain number: as is
        // With an empty mask, text is not re-read as a number, so the leading zeros stay.
        QCOMPARE(formatValue(QVariant("0012"), QString()), QString("0012"));
        QCOMPARE(formatValue(QVariant(2.5), QString()), QString("2.5"));
    }

    // leadingNumber reads the longest numeric prefix after leading blanks and returns 0 when there
    // is none. A comma ends the number, an 'e' without digits is left out, full-width digits are
    // not read, and an out-of-range value gives 0.
    void readsTheLeadingNumberOfATypedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blank") << "   " << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("number then letters") << "12kg" << 12.0;
        QTest::newRow("leading blanks") << "  3.5" << 3.5;
        QTest::newRow("negative") << "-2" << -2.0;
        QTest::newRow("plus") << "+4.25" << 4.25;
        QTest::newRow("point only") << "." << 0.0;
        QTest::newRow("minus point") << "-." << 0.0;
        QTest::newRow("minus fraction") << "-.5" << -0.5;
        QTest::newRow("trailing point") << "7." << 7.0;
        QTest::newRow("exponent") << "1e2" << 100.0;
        QTest::newRow("exponent without digits") << "1e" << 1.0;
        // The comma stops the scan, so only "1" is read, not 1234.5.
        QTest::newRow("grouping stops") << "1,234.5" << 1.0;
        QTest::newRow("full-width digits") << QStringLiteral("５") << 0.0;
        // 1e999 overflows a double; the expected 0 shows overflow counts as no number rather than
        // infinity.
        QTest::newRow("overflow") << "1e999" << 0.0;
    }
    void readsTheLeadingNumberOfATypedText() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(leadingNumber(text), value);
    }

    // Control names match without regard to case. Indexes count from 1 in the order controls were
    // added, so 2 is the second page-header control and 1 the first report-footer control. Index
    // 0, an index past the end and an unknown name all throw std::out_of_range, while
    // ReportSection::find returns nullptr instead.
    void addressesControlsByNameOrIndex() {
        ReportDesign d = smallDesign();
        QCOMPARE(d.control(Section::PageHeader, "company").name, QString("Company"));
        QCOMPARE(d.control(Section::PageHeader, "TITLE").caption, QStringLiteral("商 品 目 录"));
        QCOMPARE(d.control(Section::PageHeader, 2).name, QString("Company"));
        QCOMPARE(d.control(Section::ReportFooter, 1).name, QString("TotalCaption"));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, d.control(Section::PageHeader, 0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, d.control(Section::PageHeader, 4));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, d.control(Section::Detail, "nosuch"));
        QVERIFY(d.section(Section::Detail).find("nosuch") == nullptr);

        // A caption set through the index prints on every page.
        d.control(Section::PageHeader, 2).setCaption(QStringLiteral("某某公司"));
        // 25 records at 10 lines a page give pages of 10, 10 and 5, so 3 pages.
        const PagePlan plan = ReportLayout::layout(d, numbered(25), QDate(2026, 12, 13));
        QCOMPARE(plan.pageCount(), 3);
        // textsOf is also queried with a lower-case name, so lookups in the plan ignore case as
        // well.
        for (int p = 0; p < plan.pageCount(); ++p)
            QCOMPARE(plan.textsOf(p, "company"), QStringList{QStringLiteral("某某公司")});
    }

    // The expected numbers follow from smallDesign: 10 lines a page, the page footer at 5000 - 500
    // - 400 = 4100, and everything shifted right by the 500 left margin.
    void paginatesWithPageNumbersCountAndDate() {
        const PagePlan plan = ReportLayout::layout(smallDesign(), numbered(25), QDate(2026, 12, 13));
        QCOMPARE(plan.pageSize, QSize(6000, 5000));
        QCOMPARE(plan.pageCount(), 3);
        QCOMPARE(plan.rowsOn(0).size(), 10);
        QCOMPARE(plan.rowsOn(1).size(), 10);
        QCOMPARE(plan.rowsOn(2).size(), 5);
        // rowsOn lists record indexes from 0, so page 2 begins with record index 10.
        QCOMPARE(plan.rowsOn(1).first(), 10);
        QCOMPARE(plan.rowsOn(2).last(), 24);
        for (int p = 0; p < 3; ++p) {
            QCOMPARE(plan.textsOf(p, "Title"), QStringList{QStringLiteral("商 品 目 录")});
            QCOMPARE(plan.textsOf(p, "PageNo"), QStringList{QStringLiteral("第%1页").arg(p + 1)});
            QCOMPARE(plan.textsOf(p, "Pages"), QStringList{QStringLiteral("共3页")});
            // "%%" collapses to a single "%" after the date.
            QCOMPARE(plan.textsOf(p, "Printed"), QStringList{QStringLiteral("打印日期2026-12-13 %")});
            // The page footer stands at the bottom margin.
            QCOMPARE(plan.find(p, "PageNo")->rect, QRect(500, 5000 - 500 - 400, 1500, 400));
        }
        // Record order, values and masks; a Null prints empty.
        QCOMPARE(plan.find(0, "FName", 0)->text, QStringLiteral("商品1"));
        // Record index 10 is the 11th record, whose name carries the number 11.
        QCOMPARE(plan.find(1, "FName", 10)->text, QStringLiteral("商品11"));
        QCOMPARE(plan.find(2, "FAmount", 24)->text, QString("25,012.50"));
        QCOMPARE(plan.find(2, "FNote", 24)->text, QString());
        QCOMPARE(plan.find(0, "FAmount", 0)->alignment, Qt::AlignRight | Qt::AlignVCenter);
        // Positions: header at the top margin, detail lines below it, all shifted by the left margin.
        QCOMPARE(plan.find(0, "Title")->rect, QRect(500, 500, 5000, 300));
        // The line's ends shift by the margins: (0, 590)–(5000, 590) becomes (500, 1090)–(5500,
        // 1090).
        QCOMPARE(plan.find(0, "HeadRule")->line, QLine(500, 1090, 5500, 1090));
        QCOMPARE(plan.find(0, "FName", 0)->rect, QRect(500, 1100, 2000, 300));
        // Row 9 is the tenth line on the page: 1100 + 9 * 300 = 3800.
        QCOMPARE(plan.find(0, "FName", 9)->rect, QRect(500, 3800, 2000, 300));
        QCOMPARE(plan.find(1, "FName", 10)->rect.top(), 1100);
        // The report footer only once, after the last line, with the sum of every record.
        QVERIFY(!plan.find(0, "SumAmount") && !plan.find(1, "SumAmount"));
        const PlanItem* sum = plan.find(2, "SumAmount");
        QVERIFY(sum);
        QCOMPARE(sum->text, QString("325162.50"));  // 1000.5 * (1 + ... + 25)
        // The totals follow the 5 lines on the last page directly.
        QCOMPARE(sum->rect.top(), 1100 + 5 * 300);
        QCOMPARE(plan.find(2, "TotalBox")->type, PlanItem::Type::Box);
        // The box has the sum's top, 2600, and spans the full 5000 body width from the left
        // margin.
        QCOMPARE(plan.find(2, "TotalBox")->rect, QRect(500, 2600, 5000, 300));
    }

    // The reports' shared footer line: "第n页 共m页" in the middle and, beside it at the right, the print
    // date and time and the operator, on every page; the codes %t and %o in any special.
    void pageNumberLineCarriesThePrintStamp() {
        // The page footer grows to 800. The body then runs from 1100 to 3700, which holds 8 full
        // lines, so 25 records fill pages of 8, 8, 8 and 1: four pages, with the totals fitting
        // after the last line.
        ReportDesign d = smallDesign();
        ReportSection& pf = d.pageFooter();
        pf.height = 800;
        // addPageNumberLine adds the items named pageNumber and printStamp that the loop below
        // checks.
        pf.addPageNumberLine(400, 5000, 400);
        pf.addSpecial("Custom", QStringLiteral("%o于%d %t打印"), 0, 0, 3000, 400);
        // The stamp's time includes seconds, but %t and the printStamp show only hours and
        // minutes.
        const PrintStamp stamp{QDate(2024, 12, 31), QTime(23, 5, 40), QStringLiteral("王敏")};
        const PagePlan plan = ReportLayout::layout(d, numbered(25), stamp);
        QCOMPARE(plan.pageCount(), 4);
        for (int p = 0; p < plan.pageCount(); ++p) {
            QCOMPARE(plan.textsOf(p, "pageNumber"), QStringList{QStringLiteral("第%1页 共4页").arg(p + 1)});
            QCOMPARE(plan.textsOf(p, "printStamp"), QStringList{QStringLiteral("打印 2024-12-31 23:05  操作员 王敏")});
            QCOMPARE(plan.textsOf(p, "Custom"), QStringList{QStringLiteral("王敏于2024-12-31 23:05打印")});
            const PlanItem* number = plan.find(p, "pageNumber");
            const PlanItem* printed = plan.find(p, "printStamp");
            QCOMPARE(printed->rect.top(), number->rect.top());
            QCOMPARE(printed->rect.right(), number->rect.right());
            // The stamp shares the page number's top and right edge. It starts at least 1000 twips
            // right of the page number's centre, so the two texts do not overlap.
            QVERIFY(printed->rect.left() >= number->rect.center().x() + 1000);
            QCOMPARE(printed->alignment, Qt::AlignRight | Qt::AlignVCenter);
        }
        // Laid out with a date alone (no time, no operator), the codes print nothing.
        const PagePlan dateOnly = ReportLayout::layout(d, numbered(1), QDate(2024, 12, 31));
        QCOMPARE(dateOnly.textsOf(0, "printStamp"), QStringList{QStringLiteral("打印 2024-12-31   操作员 ")});
    }

    // The total is 1000.5 * (1 + ... + 20) = 1000.5 * 210 = 210105.00. It starts at the body top
    // of 1100 on the new page, and the page count of 3 reaches back to page 1.
    void reportFooterThatDoesNotFitStartsANewPage() {
        // 20 lines fill two pages exactly: the totals go to a third page with its header and footer.
        const PagePlan plan = ReportLayout::layout(smallDesign(), numbered(20), QDate(2026, 12, 13));
        QCOMPARE(plan.pageCount(), 3);
        QVERIFY(plan.rowsOn(2).isEmpty());
        QCOMPARE(plan.textsOf(2, "SumAmount"), QStringList{"210105.00"});
        QCOMPARE(plan.find(2, "SumAmount")->rect.top(), 1100);
        QCOMPARE(plan.textsOf(2, "Title").size(), 1);
        QCOMPARE(plan.textsOf(0, "Pages"), QStringList{QStringLiteral("共3页")});
    }

    // An empty record set still gives one page, with the page header, a zero sum and the page
    // footer.
    void emptyDataStillPrintsOnePage() {
        const PagePlan plan = ReportLayout::layout(smallDesign(), RecordSet({"name", "amount"}, QVector<QVariant>()), QDate(2026, 1, 2));
        QCOMPARE(plan.pageCount(), 1);
        QVERIFY(plan.rowsOn(0).isEmpty());
        QCOMPARE(plan.textsOf(0, "SumAmount"), QStringList{"0.00"});
        QCOMPARE(plan.textsOf(0, "PageNo"), QStringList{QStringLiteral("第1页")});
        QCOMPARE(plan.textsOf(0, "Printed"), QStringList{QStringLiteral("打印日期2026-01-02 %")});
    }

    // Hiding the page footer frees its 400 twips. The body then runs from 1100 to 4500, 3400 / 300
    // = 11 lines, so 25 records give 11, 11 and 3.
    void hiddenControlsAndSectionsDoNotPrint() {
        ReportDesign d = smallDesign();
        d.control(Section::Detail, "FNote").setVisible(false);
        d.pageFooter().visible = false;
        const PagePlan plan = ReportLayout::layout(d, numbered(25), QDate(2026, 12, 13));
        // Without the page footer the body reaches the bottom margin: 11 lines a page.
        QCOMPARE(plan.pageCount(), 3);
        QCOMPARE(plan.rowsOn(0).size(), 11);
        QCOMPARE(plan.rowsOn(1).size(), 11);
        QVERIFY(!plan.find(0, "FNote"));
        QVERIFY(!plan.find(0, "PageNo"));
        // Columns bound to a missing column print empty rather than failing.
        d.control(Section::Detail, "FName").column = "nosuch";
        // An invalid QDate is accepted; only the date specials would be affected.
        QCOMPARE(ReportLayout::layout(d, numbered(1), QDate()).find(0, "FName", 0)->text, QString());
    }

    // The setters return the control so they can be chained. The geometry is given within the
    // section and shifted by the margins: (1000, 100) becomes (1500, 600).
    void labelGeometryAndAlignmentSetByTheCaller() {
        ReportDesign d = smallDesign();
        d.control(Section::PageHeader, "Company")
            .setCaption(QStringLiteral("调入部门"))
            .setGeometry(1000, 100, 800, 250)
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        const PagePlan plan = ReportLayout::layout(d, numbered(1), QDate());
        const PlanItem* it = plan.find(0, "Company");
        QCOMPARE(it->rect, QRect(1500, 600, 800, 250));
        QCOMPARE(it->alignment, Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(it->text, QStringLiteral("调入部门"));
    }

    // A 4000-high line is taller than the 3000-high body. Each record still takes a page of its
    // own instead of being dropped or looping, and the totals need a fourth page.
    void lineTallerThanThePagePrintsOnePerPage() {
        ReportDesign d = smallDesign();
        d.detail().height = 4000;
        const PagePlan plan = ReportLayout::layout(d, numbered(3), QDate());
        QCOMPARE(plan.rowsOn(0), QVector<int>{0});
        QCOMPARE(plan.rowsOn(1), QVector<int>{1});
        QCOMPARE(plan.rowsOn(2), QVector<int>{2});
        QCOMPARE(plan.pageCount(), 4);  // the totals on a page of their own
    }

    // The plan carries margins in its item positions, so the printer layout must have zero
    // margins. The orientation follows from the page size.
    void paperFollowsThePlan() {
        ReportDesign d = smallDesign();
        d.pageSize = ReportDesign::kA4;
        QVERIFY(!d.isLandscape());
        PagePlan plan = ReportLayout::layout(d, numbered(1), QDate());
        QPageLayout layout = PlanPainter::pageLayout(plan);
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(layout.orientation(), QPageLayout::Portrait);
        QCOMPARE(layout.margins(), QMarginsF(0, 0, 0, 0));

        d.setLandscape(true);
        // setLandscape swaps the A4 width and height. bodyWidth is the width less the left and
        // right margins: 16838 - 1000.
        QCOMPARE(d.pageSize, QSize(16838, 11906));
        QCOMPARE(d.bodyWidth(), 16838 - 1000);
        plan = ReportLayout::layout(d, numbered(40), QDate());
        layout = PlanPainter::pageLayout(plan);
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        // The shorter sheet holds fewer lines: (11906 - 1000 - 600 - 400) / 300 = 33.
        QCOMPARE(plan.rowsOn(0).size(), 33);

        // At 1440 twips an inch, a size that matches no standard sheet still maps to paper of the
        // exact size, landscape because it is wider than tall.
        plan.pageSize = QSize(7200, 4320);  // 5 x 3 inches
        layout = PlanPainter::pageLayout(plan);
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        QCOMPARE(layout.fullRect(QPageLayout::Inch).size(), QSizeF(5, 3));
    }

    // Sums read text with leadingNumber and treat Null as 0: 12.50 + 0 + 0 ("x") + 3 = 15.50.
    void sumsReadTextColumns() {
        ReportDesign d = smallDesign();
        d.control(Section::ReportFooter, "SumAmount").column = "qty";
        const RecordSet rs({"name", "qty"}, {{"a", "12.50"}, {"b", QVariant()}, {"c", "x"}, {"d", 3}});
        QCOMPARE(ReportLayout::layout(d, rs, QDate()).textsOf(0, "SumAmount"), QStringList{"15.50"});
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestReportEngine)
#include "test_reportengine.moc"
