/*
 * Builds a generic list report design: a centred title, free text lines under it, a boxed and
 * ruled heading row, one boxed and ruled detail row per record, and a page number line in the
 * footer. Column edges are worked out once from the columns' weights and shared by the heading row
 * and the detail row, so headings, rules and fields line up.
 */
#include "printing/columnlistprint.h"

namespace tv {

report::ReportDesign columnListDesign(const QString& title, const QStringList& lines,
                                      const QList<ListPrintColumn>& columns, bool landscape) {
    constexpr int kRow = 330;
    constexpr int kPad = 50;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    report::ReportDesign d;
    d.title = title;
    d.setLandscape(landscape);
    d.margins = QMargins(900, 900, 900, 900);
    const int width = d.bodyWidth();
    int weights = 0;
    for (const ListPrintColumn& c : columns) weights += c.weight;
    QList<int> x{0};
    // Each edge is the previous one plus this column's share of the body width. For example, width
    // 10000 and weights 4, 2, 2 (total 8) give edges 0, 5000, 7500, 10000. qMax keeps the divisor
    // at least 1 when there are no columns or every weight is zero.
    for (const ListPrintColumn& c : columns) x << x.last() + width * c.weight / qMax(1, weights);
    // Integer division can leave the last edge short of the body width; snapping it makes the
    // rightmost box edge meet the frame.
    x.last() = width;

    report::ReportSection& ph = d.pageHeader();
    // The heading row sits below the title (0..520) and one 360-unit step per line. For example,
    // two lines give top 1360 and a header height of 1360 + 330 + 80 = 1770.
    const int top = 640 + int(lines.size()) * 360;
    ph.height = top + kRow + 80;
    ph.addLabel(QStringLiteral("lblTitle"), title, 0, 0, width, 520, Qt::AlignCenter).setPointSize(18).setBold();
    for (int i = 0; i < lines.size(); ++i)
        ph.addLabel(QStringLiteral("lblLine%1").arg(i), lines[i], 0, 640 + i * 360, width, 320, left);
    ph.addBox(QStringLiteral("headBox"), 0, top, width, kRow);
    for (int i = 0; i < columns.size(); ++i) {
        // The first column needs no rule on its left, because the box edge already draws it.
        if (i > 0) ph.addLine(QStringLiteral("headRule%1").arg(i), x[i], top, x[i], top + kRow);
        ph.addLabel(QStringLiteral("lbl%1").arg(columns[i].field), columns[i].heading, x[i], top, x[i + 1] - x[i], kRow,
                    Qt::AlignCenter)
            .setBold();
    }

    report::ReportSection& dt = d.detail();
    dt.height = kRow;
    dt.addBox(QStringLiteral("rowBox"), 0, 0, width, kRow);
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0) dt.addLine(QStringLiteral("rowRule%1").arg(i), x[i], 0, x[i], kRow);
        // Fields are inset by kPad on both sides. A non-empty format marks a number column, so it
        // is right-aligned, while text stays left-aligned.
        dt.addField(QStringLiteral("txt%1").arg(columns[i].field), columns[i].field, x[i] + kPad, 0,
                    x[i + 1] - x[i] - 2 * kPad, kRow, columns[i].format, columns[i].format.isEmpty() ? left : right);
    }

    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
