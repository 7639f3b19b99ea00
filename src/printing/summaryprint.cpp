/*
 * Builds the summary report design for one voucher kind. The page header holds the title, up to
 * two caption–value pairs, a date range and the column headings. The detail row binds name,
 * department, quantity, price and amount, and the report footer sums quantity and amount. One loop
 * places each column's heading, detail field and any footer sum at the same x, so all three
 * sections share edges.
 */
#include "printing/summaryprint.h"

namespace tv {

using Kind = VoucherQuery::Kind;

report::ReportDesign summaryReportDesign(Kind kind, const SummaryReportTexts& t) {
    report::ReportDesign d;
    // Loss and transfer have their own titles; every other kind gets the stock-in title.
    d.title = kind == Kind::Loss       ? QStringLiteral("报 损 单 汇 总")
              : kind == Kind::Transfer ? QStringLiteral("调 拔 单 汇 总")
                                       : QStringLiteral("入 库 单 汇 总");
    const int width = d.bodyWidth();
    const auto left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    report::ReportSection& ph = d.pageHeader();
    ph.height = 1500;
    ph.addLabel(QStringLiteral("lblTitle"), d.title, 0, 0, width, 520, Qt::AlignCenter).setPointSize(18).setBold();
    ph.addLabel(QStringLiteral("lblApp"), QStringLiteral("Quillmere"), width - 2200, 0, 2200, 520, right);
    // A caption only with its value.
    const bool show1 = !t.value1.isEmpty(), show2 = !t.value2.isEmpty();
    ph.addLabel(QStringLiteral("lblCaption1"), show1 ? t.caption1 : QString(), 0, 620, 1000, 320, left);
    ph.addLabel(QStringLiteral("lblValue1"), show1 ? t.value1 : QString(), 1000, 620, 2000, 320, left);
    ph.addLabel(QStringLiteral("lblCaption2"), show2 ? t.caption2 : QString(), 3100, 620, 1000, 320, left);
    ph.addLabel(QStringLiteral("lblValue2"), show2 ? t.value2 : QString(), 4100, 620, 2000, 320, left);
    ph.addLabel(QStringLiteral("lblDateFrom"), t.dateFrom, width - 3500, 620, 1500, 320, right);
    ph.addLabel(QStringLiteral("lblTo"), QStringLiteral("至"), width - 2000, 620, 400, 320, Qt::AlignCenter);
    ph.addLabel(QStringLiteral("lblDateTo"), t.dateTo, width - 1600, 620, 1600, 320, right);
    ph.addLine(QStringLiteral("headRule1"), 0, 980, width, 980);
    struct Col {
        const char* name;
        const char* caption;
        const char* field;
        int w;
    };
    // Widths are 2900, 2100, 1500, 1500 and 0, where 0 means the rest of the body. The columns
    // therefore start at 0, 2900, 5000, 6500 and 8000.
    const Col cols[] = {{"Name", "商品名称", "name", 2900},    {"Dept", "所属仓库", "bm_name", 2100},
                        {"Count", "数    量", "count", 1500}, {"Price", "单  价", "price", 1500},
                        {"Amount", "金   额", "amount", 0}};
    report::ReportSection& dt = d.detail();
    dt.height = 330;
    // The detail row draws only a rule along its bottom edge, so rows are separated by lines
    // rather than boxed.
    dt.addLine(QStringLiteral("rowRule"), 0, 330, width, 330);
    report::ReportSection& rf = d.reportFooter();
    rf.height = 400;
    rf.addLabel(QStringLiteral("lblTotal"), QStringLiteral("合   计:"), 0, 0, 1500, 380, left).setBold();
    int x = 0;
    for (const Col& c : cols) {
        const int w = c.w > 0 ? c.w : width - x;
        // Columns starting at 5000 or beyond (quantity, price, amount) get the 0.00 format and
        // right alignment. Name and department stay plain left-aligned text.
        const bool number = x >= 5000;
        ph.addLabel(QStringLiteral("lbl") + QString::fromLatin1(c.name), QString::fromUtf8(c.caption), x, 1020, w, 400,
                    Qt::AlignCenter)
            .setBold();
        dt.addField(QStringLiteral("txt") + QString::fromLatin1(c.name), QString::fromLatin1(c.field), x + 40, 0,
                    w - 80, 330, number ? QStringLiteral("0.00") : QString(), number ? right : left);
        // Only quantity and amount get a footer sum under their own columns; the price column has
        // no total.
        if (QLatin1String(c.name) == QLatin1String("Count") || QLatin1String(c.name) == QLatin1String("Amount"))
            rf.addSum(QStringLiteral("sum") + QString::fromLatin1(c.name), QString::fromLatin1(c.field), x + 40, 0,
                      w - 80, 380, QStringLiteral("0.00"), right);
        x += w;
    }
    // The second rule sits just below the heading row, which spans 1020 to 1420.
    ph.addLine(QStringLiteral("headRule2"), 0, 1440, width, 1440);
    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
