/*
 * Builds the fixed report design of the opening-balance list and runs it through the shared layout
 * and output. The design places a title and department header, one detail row per record with
 * name, count, price and amount columns, and a footer with the count and amount totals.
 * openingBalancePlan lays a record set out with that design and a print stamp, and
 * printOpeningBalances previews or prints the result.
 */
#include "printing/openingbalanceprint.h"

#include "printing/reportlayout.h"
#include "printing/reportoutput.h"

namespace tv {

using report::ReportDesign;

namespace {

// Columns of the list in twips: name, quantity, price, amount across the A4 body.
constexpr int kName = 3600;
constexpr int kNumber = 1900;
constexpr int kPad = 60;
constexpr int kRow = 330;

}  // namespace

ReportDesign openingBalanceDesign(const QString& departmentName) {
    ReportDesign d;
    d.title = QStringLiteral("商品期初余额");
    // The four columns take 3600 + 3 × 1900 = 9300 twips and are centred on the A4 width by equal
    // side margins; top and bottom margins are 1134 twips, 2 cm.
    const int width = kName + 3 * kNumber;
    const int side = (ReportDesign::kA4.width() - width) / 2;
    d.margins = QMargins(side, 1134, side, 1134);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    // The number columns start at 3600, 5500 and 7400 twips.
    const int x1 = kName, x2 = kName + kNumber, x3 = kName + 2 * kNumber;

    report::ReportSection& ph = d.pageHeader();
    ph.height = 1500;
    ph.addLabel(QStringLiteral("label1"), QStringLiteral("商品期初余额"), 0, 0, width, 560, centre)
        .setPointSize(18)
        .setBold();
    ph.addLabel(QStringLiteral("label2"), departmentName, 0, 640, width, 360, left).setPointSize(11);
    ph.addLine(QStringLiteral("headTop"), 0, 1080, width, 1080);
    ph.addLabel(QStringLiteral("lblName"), QStringLiteral("商 品 名 称"), 0, 1100, kName, 380, centre).setBold();
    ph.addLabel(QStringLiteral("lblCount"), QStringLiteral("数     量"), x1, 1100, kNumber, 380, centre).setBold();
    ph.addLabel(QStringLiteral("lblPrice"), QStringLiteral("单     价"), x2, 1100, kNumber, 380, centre).setBold();
    ph.addLabel(QStringLiteral("lblAmount"), QStringLiteral("金    额"), x3, 1100, kNumber, 380, centre).setBold();
    // The two header rules, at 1080 and 1490, frame the captions, which sit from 1100 to 1480
    // inside the 1500-high header.
    ph.addLine(QStringLiteral("headBottom"), 0, 1490, width, 1490);

    report::ReportSection& dt = d.detail();
    dt.height = kRow;
    // Fields are inset 60 twips from each column edge, so a number column prints 1780 twips wide.
    dt.addField(QStringLiteral("name"), QStringLiteral("name"), kPad, 0, kName - 2 * kPad, kRow, {}, left);
    dt.addField(QStringLiteral("count"), QStringLiteral("count"), x1 + kPad, 0, kNumber - 2 * kPad, kRow,
                QStringLiteral("0.00##"), right);
    dt.addField(QStringLiteral("price"), QStringLiteral("price"), x2 + kPad, 0, kNumber - 2 * kPad, kRow,
                QStringLiteral("0.00##"), right);
    dt.addField(QStringLiteral("amount"), QStringLiteral("amount"), x3 + kPad, 0, kNumber - 2 * kPad, kRow,
                QStringLiteral("0.00"), right);

    report::ReportSection& rf = d.reportFooter();
    rf.height = 500;
    rf.addLine(QStringLiteral("totalTop"), 0, 40, width, 40);
    rf.addLabel(QStringLiteral("lblTotal"), QStringLiteral("合      计"), 0, 60, kName, 380, centre).setBold();
    // Only count and amount are summed; price has no total.
    rf.addSum(QStringLiteral("sumCount"), QStringLiteral("count"), x1 + kPad, 60, kNumber - 2 * kPad, 380,
              QStringLiteral("##########0.00"), right);
    rf.addSum(QStringLiteral("sumAmount"), QStringLiteral("amount"), x3 + kPad, 60, kNumber - 2 * kPad, 380,
              QStringLiteral("##########0.00"), right);

    // Every page ends with the footer line of all prints: page n of m, when and by whom it was printed.
    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

report::PagePlan openingBalancePlan(const RecordSet& lines, const QString& departmentName,
                                    const report::PrintStamp& stamp) {
    return report::ReportLayout::layout(openingBalanceDesign(departmentName), lines, stamp);
}

report::ReportPreview* printOpeningBalances(const RecordSet& lines, const QString& departmentName,
                                            const report::PrintStamp& stamp, int printlx, QWidget* parent) {
    // Any other printlx returns null before anything is laid out.
    if (printlx != 1 && printlx != 2) return nullptr;
    return report::ReportOutput::run(openingBalancePlan(lines, departmentName, stamp), printlx, parent);
}

}  // namespace tv
