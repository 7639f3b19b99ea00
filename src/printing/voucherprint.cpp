/*
 * Prints a voucher as it stands in its window. voucherHeaderTexts picks the title and captions
 * from the kind, and voucherPrintRows copies the grid lines through the scratch table and pads
 * them with blank rows. voucherReportDesign lays out a fixed-width ruled form centred on the
 * sheet, and voucherPagePlan lays that design over the rows with a print stamp. print_set runs the
 * whole chain, then previews or prints and names the document from kind, number and date.
 */
#include "printing/voucherprint.h"

#include "core/terms/numberformat.h"
#include "core/session/printscratch.h"
#include "printing/reportlayout.h"
#include "printing/reportoutput.h"
#include "printing/reportpreview.h"
#include "widgets/formhelpers.h"
#include "core/session/session.h"
#include "store/connection.h"

namespace tv {

using report::ReportDesign;
using report::Section;

namespace {

// The form's geometry in twips: a table 7365 wide with column rules at 2268, 3969 and 5669.
constexpr int kTableWidth = 7365;
// The rules split the table into name, quantity, price and amount columns of 2268, 1701, 1700 and
// 1696 twips.
constexpr int kRule1 = 2268;
constexpr int kRule2 = 3969;
constexpr int kRule3 = 5669;
constexpr int kPad = 60;
constexpr int kRowHeight = 360;

// A box across the table with its three column rules.
void addRuledBox(report::ReportSection& s, const QString& prefix, int top, int height) {
    // Header, detail and total rows all use this, so their boxes and rules line up on one column
    // grid.
    s.addBox(prefix + QStringLiteral("Box"), 0, top, kTableWidth, height);
    s.addLine(prefix + QStringLiteral("Rule1"), kRule1, top, kRule1, top + height);
    s.addLine(prefix + QStringLiteral("Rule2"), kRule2, top, kRule2, top + height);
    s.addLine(prefix + QStringLiteral("Rule3"), kRule3, top, kRule3, top + height);
}

}  // namespace

VoucherHeaderTexts voucherHeaderTexts(const VoucherPrintInput& in) {
    // Kinds 2 and 5 show two parties. Kinds 6 and 7 show only the department from name3 and leave
    // the second pair empty. Any other kind, including "1", prints as stock-in.
    if (in.bj == QLatin1String("2"))
        return {QStringLiteral("商品退货单"), QStringLiteral("供应商"), in.name2, QStringLiteral("采购部门"), in.name3};
    if (in.bj == QLatin1String("5"))
        return {QStringLiteral("商品调拔单"), QStringLiteral("调出部门"), in.name2, QStringLiteral("调入部门"), in.name3};
    if (in.bj == QLatin1String("6"))
        return {QStringLiteral("商品报损单"), QStringLiteral("报损部门"), in.name3, QString(), QString()};
    if (in.bj == QLatin1String("7"))
        return {QStringLiteral("商品盘盈单"), QStringLiteral("盘盈部门"), in.name3, QString(), QString()};
    return {QStringLiteral("商品入库单"), QStringLiteral("供应商"), in.name2, QStringLiteral("采购部门"), in.name3};
}

int voucherFillerRows(int lines) {
    // Counting one extra row fills the table to 9, 19, 29 and so on. 3 lines give r = 4 and 6
    // fillers (9 rows); 9 lines give r = 0 and none; 0 lines give 9 fillers.
    const int r = (lines + 1) % 10;
    return r == 0 ? 0 : 10 - r;
}

RecordSet voucherPrintRows(Connection& conn, const VoucherPrintInput& input) {
    QList<PrintScratchLine> lines;
    for (const VoucherPrintLine& line : input.lines) {
        // The copy stops at the first line whose code is blank after trimming, so later lines are
        // not printed even when filled.
        if (line.code.trimmed().isEmpty()) break;
        // Quantity, price and amount are each read as the number at the start of their cell text.
        lines << PrintScratchLine{line.name, line.unit, report::leadingNumber(line.count),
                                  report::leadingNumber(line.price), report::leadingNumber(line.amount)};
    }
    return voucherScratchRows(conn, lines, voucherFillerRows(int(lines.size())));
}

ReportDesign voucherReportDesign(const VoucherPrintInput& input) {
    const VoucherHeaderTexts t = voucherHeaderTexts(input);
    ReportDesign d;
    d.title = t.title;
    // The form sits in the middle of the sheet.
    const int side = (ReportDesign::kA4.width() - kTableWidth) / 2;
    d.margins = QMargins(side, 1134, side, 1134);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;

    report::ReportSection& ph = d.pageHeader();
    ph.height = 1500;
    ph.addLabel(QStringLiteral("lblTitle"), t.title, 0, 0, kTableWidth, 560, centre).setPointSize(18).setBold();
    // Two short parallel rules, 2000 wide, under the centre of the title.
    ph.addLine(QStringLiteral("titleRule1"), kTableWidth / 2 - 1000, 580, kTableWidth / 2 + 1000, 580);
    ph.addLine(QStringLiteral("titleRule2"), kTableWidth / 2 - 1000, 630, kTableWidth / 2 + 1000, 630);
    // Captions hold four characters of 10 points (800 twips); each value keeps a small gap to its caption.
    ph.addLabel(QStringLiteral("lblCaption1"), t.caption1, 0, 720, 840, 320, left);
    ph.addLabel(QStringLiteral("lblValue1"), t.value1, 880, 720, 1440, 320, left);
    ph.addLabel(QStringLiteral("lblCaption2"), t.caption2, 2400, 720, 840, 320, left);
    ph.addLabel(QStringLiteral("lblValue2"), t.value2, 3280, 720, 1180, 320, left);
    ph.addLabel(QStringLiteral("lblNumberCaption"), QStringLiteral("单据号"), 4520, 720, 640, 320, left);
    ph.addLabel(QStringLiteral("lblNumber"), input.number, 5200, 720, 560, 320, left);
    ph.addLabel(QStringLiteral("lblDateCaption"), QStringLiteral("日期:"), 5780, 720, 460, 320, left);
    ph.addLabel(QStringLiteral("lblDate"), input.date, 6240, 720, kTableWidth - 6240, 320, right);
    // The column heading row sits at 1100 with height 400, inside the 1500 header.
    addRuledBox(ph, QStringLiteral("head"), 1100, 400);
    ph.addLabel(QStringLiteral("lblName"), QStringLiteral("商 品 名 称"), 0, 1100, kRule1, 400, centre).setBold();
    ph.addLabel(QStringLiteral("lblCount"), QStringLiteral("数     量"), kRule1, 1100, kRule2 - kRule1, 400, centre)
        .setBold();
    ph.addLabel(QStringLiteral("lblPrice"), QStringLiteral("单     价"), kRule2, 1100, kRule3 - kRule2, 400, centre)
        .setBold();
    ph.addLabel(QStringLiteral("lblAmount"), QStringLiteral("金    额"), kRule3, 1100, kTableWidth - kRule3, 400,
                centre)
        .setBold();

    report::ReportSection& dt = d.detail();
    dt.height = kRowHeight;
    addRuledBox(dt, QStringLiteral("row"), 0, kRowHeight);
    // The name field binds column headcode, which the rows fill with the goods name.
    dt.addField(QStringLiteral("txtName"), QStringLiteral("headcode"), kPad, 0, kRule1 - 2 * kPad, kRowHeight, {}, left);
    dt.addField(QStringLiteral("txtCount"), QStringLiteral("count"), kRule1 + kPad, 0, kRule2 - kRule1 - 2 * kPad,
                kRowHeight, QStringLiteral("#,##0.00"), right);
    dt.addField(QStringLiteral("txtPrice"), QStringLiteral("price"), kRule2 + kPad, 0, kRule3 - kRule2 - 2 * kPad,
                kRowHeight, QStringLiteral("0.00"), right);
    dt.addField(QStringLiteral("txtAmount"), QStringLiteral("amount"), kRule3 + kPad, 0,
                kTableWidth - kRule3 - 2 * kPad, kRowHeight, QStringLiteral("#,##0.00"), right);

    report::ReportSection& rf = d.reportFooter();
    rf.height = 900;
    addRuledBox(rf, QStringLiteral("total"), 0, 400);
    rf.addLabel(QStringLiteral("lblTotal"), QStringLiteral("合      计"), 0, 0, kRule1, 400, centre).setBold();
    // Only quantity and amount are summed; the price cell of the total row stays empty.
    rf.addSum(QStringLiteral("sumCount"), QStringLiteral("count"), kRule1 + kPad, 0, kRule2 - kRule1 - 2 * kPad, 400,
              QStringLiteral("0.00"), right);
    rf.addSum(QStringLiteral("sumAmount"), QStringLiteral("amount"), kRule3 + kPad, 0,
              kTableWidth - kRule3 - 2 * kPad, 400, QStringLiteral("#,##0.00"), right);
    // The maker line sits at 560, below the 400-high total box and inside the 900 footer.
    rf.addLabel(QStringLiteral("lblMakerCaption"), QStringLiteral("制   单："), 0, 560, 900, 320, left);
    rf.addLabel(QStringLiteral("lblMaker"), input.maker, 900, 560, 2400, 320, left);

    // Every page ends with the footer line of all prints: page n of m, when and by whom it was printed.
    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, kTableWidth, 360);
    return d;
}

report::PagePlan voucherPagePlan(Connection& conn, const VoucherPrintInput& input, const report::PrintStamp& stamp) {
    const RecordSet rows = voucherPrintRows(conn, input);
    // The rows are read before the layout, and an exception from either reaches the caller.
    return report::ReportLayout::layout(voucherReportDesign(input), rows, stamp);
}

QString voucherDocumentName(const VoucherPrintInput& input) {
    // The title has all its spaces removed, then the trimmed number and date are added when
    // present, joined by hyphens. With both empty, the name is just the title.
    QStringList parts{voucherHeaderTexts(input).title.simplified().remove(' ')};
    if (!input.number.trimmed().isEmpty()) parts << input.number.trimmed();
    if (!input.date.trimmed().isEmpty()) parts << input.date.trimmed();
    return parts.join('-');
}

report::ReportPreview* print_set(Session& session, const VoucherPrintInput& input, int printlx, QWidget* parent) {
    // Any printlx other than 1 or 2 does nothing and returns nullptr.
    if (printlx != 1 && printlx != 2) return nullptr;
    report::PagePlan plan;
    try {
        plan = voucherPagePlan(session.db_conn(), input, report::PrintStamp::of(session));
    } catch (const std::exception& e) {
        show_error(e, parent);
        return nullptr;
    }
    report::ReportPreview* preview = report::ReportOutput::run(plan, printlx, parent);
    // A PDF of the voucher is proposed under its kind, number and date.
    if (preview) preview->setDocumentName(voucherDocumentName(input));
    return preview;
}

}  // namespace tv
