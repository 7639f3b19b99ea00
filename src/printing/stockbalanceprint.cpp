/*
 * Builds the landscape department balance report as a design. The page header holds the title, the
 * department, the date and a two-tier column heading. A ruled detail row binds the goods name and
 * eight figure columns, the report footer holds eight ready-made totals, and the shared
 * page-number line closes each page. Every column position comes from one name column, which takes
 * whatever body width the eight 1500-wide figure columns leave.
 */
#include "printing/stockbalanceprint.h"

#include "core/stock/stockbalance.h"

namespace tv {

using report::ReportDesign;

namespace {
// kRow is the height of a detail row and of the totals row; kPad insets each text from the rules
// on both sides.
constexpr int kRow = 330;
constexpr int kPad = 50;
const auto kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const auto kRight = Qt::AlignRight | Qt::AlignVCenter;
const auto kCentre = Qt::AlignCenter;
}  // namespace

ReportDesign stockBalanceReportDesign(const QString& department, const QString& date,
                                      const std::array<QString, 8>& totals) {
    ReportDesign d;
    d.title = QStringLiteral("部门结存表");
    d.setLandscape(true);
    d.margins = QMargins(900, 900, 900, 900);
    const int width = d.bodyWidth();
    // The name column takes the rest of the body: a body 15000 wide leaves 15000 − 8 × 1500 =
    // 3000.
    const int nameWidth = width - 8 * 1500;
    // Left edge of figure column 0..7. colLeft(8) would be the right edge of the body.
    auto colLeft = [&](int figure) { return nameWidth + figure * 1500; };

    report::ReportSection& ph = d.pageHeader();
    ph.height = 1900;
    ph.addLabel(QStringLiteral("lblTitle"), d.title, 0, 0, width, 520, kCentre).setPointSize(18).setBold();
    ph.addLabel(QStringLiteral("lblDeptCaption"), QStringLiteral("部   门"), 0, 640, 900, 320, kLeft);
    ph.addLabel(QStringLiteral("lblDept"), department, 900, 640, 4000, 320, kLeft);
    ph.addLabel(QStringLiteral("lblDateCaption"), QStringLiteral("日  期"), width - 3000, 640, 900, 320, kLeft);
    ph.addLabel(QStringLiteral("lblDate"), date, width - 2100, 640, 2100, 320, kLeft);
    const int top = 1100;
    ph.addBox(QStringLiteral("headBox"), 0, top, width, 2 * 380);
    ph.addLabel(QStringLiteral("lblName"), QStringLiteral("商品名称"), 0, top, nameWidth, 760, kCentre).setBold();
    ph.addLine(QStringLiteral("headMid"), nameWidth, top + 380, width, top + 380);
    // There are four groups, each a quantity and an amount column. Group g starts at figure column
    // 2g and spans 3000, split at x + 1500.
    static const char* groups[] = {"上期结余", "本期领入", "本期报损", "结  余"};
    for (int g = 0; g < 4; ++g) {
        const int x = colLeft(2 * g);
        ph.addLine(QStringLiteral("headRule%1").arg(g), x, top, x, top + 760);
        ph.addLabel(QStringLiteral("lblGroup%1").arg(g), QString::fromUtf8(groups[g]), x, top, 3000, 380, kCentre)
            .setBold();
        ph.addLine(QStringLiteral("headSub%1").arg(g), x + 1500, top + 380, x + 1500, top + 760);
        ph.addLabel(QStringLiteral("lblQty%1").arg(g), QStringLiteral("数  量"), x, top + 380, 1500, 380, kCentre);
        ph.addLabel(QStringLiteral("lblAmt%1").arg(g), QStringLiteral("金  额"), x + 1500, top + 380, 1500, 380,
                    kCentre);
    }

    report::ReportSection& dt = d.detail();
    dt.height = kRow;
    dt.addBox(QStringLiteral("rowBox"), 0, 0, width, kRow);
    dt.addField(QStringLiteral("txtName"), QStringLiteral("name"), kPad, 0, nameWidth - 2 * kPad, kRow, {}, kLeft);
    // Field i is placed under the header's i-th sub-column, so the order of these first eight
    // names decides which figure appears under which heading.
    const auto& cols = StockBalance::figureColumns();
    for (int i = 0; i < 8; ++i) {
        dt.addLine(QStringLiteral("rowRule%1").arg(i), colLeft(i), 0, colLeft(i), kRow);
        dt.addField(QStringLiteral("txt%1").arg(cols[size_t(i)]), cols[size_t(i)], colLeft(i) + kPad, 0,
                    1500 - 2 * kPad, kRow, QStringLiteral("0.00"), kRight);
    }

    report::ReportSection& rf = d.reportFooter();
    // The totals arrive as texts and go into labels, not sums, so nothing here adds up the detail
    // rows. The extra 400 leaves space below the totals box.
    rf.height = kRow + 400;
    rf.addBox(QStringLiteral("totalBox"), 0, 0, width, kRow);
    rf.addLabel(QStringLiteral("lblTotal"), QStringLiteral("合  计："), kPad, 0, nameWidth - 2 * kPad, kRow, kLeft)
        .setBold();
    for (int i = 0; i < 8; ++i) {
        rf.addLine(QStringLiteral("totalRule%1").arg(i), colLeft(i), 0, colLeft(i), kRow);
        rf.addLabel(QStringLiteral("total%1").arg(i), totals[size_t(i)], colLeft(i) + kPad, 0, 1500 - 2 * kPad, kRow,
                    kRight);
    }

    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
