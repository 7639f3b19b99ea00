/*
 * Builds the landscape design of the voucher change history. The header holds the title and the
 * filter text, each history record gets one boxed row with eight columns, and the page-number line
 * ends each page. One loop places each column's heading, rules and detail field, so header and
 * rows share the same edges.
 */
#include "printing/voucherhistoryprint.h"

namespace tv {

using report::ReportDesign;

namespace {
constexpr int kRow = 330;
constexpr int kPad = 50;
const auto kLeft = Qt::AlignLeft | Qt::AlignVCenter;
const auto kCentre = Qt::AlignCenter;
}  // namespace

ReportDesign voucherHistoryReportDesign(const QString& filters) {
    ReportDesign d;
    d.title = QStringLiteral("单据修改记录");
    d.setLandscape(true);
    d.margins = QMargins(900, 900, 900, 900);
    const int width = d.bodyWidth();
    struct Col {
        const char* field;
        const char* caption;
        int width;
    };
    const Col cols[] = {{"changed_at", "时间", 2300}, {"czyname", "操作员", 1200}, {"action", "操作", 1000},
                        {"kind_name", "类别", 1400},  {"period", "期间", 1000},   {"dj_id", "单据号", 900},
                        {"rc", "单据日期", 1300},     {"summary", "变动", 0}};
    // The fixed widths add to 9100. The change column, given width 0, takes width − 9100.
    int used = 0;
    for (const Col& c : cols) used += c.width;

    report::ReportSection& ph = d.pageHeader();
    ph.height = 1500;
    ph.addLabel(QStringLiteral("lblTitle"), d.title, 0, 0, width, 520, kCentre).setPointSize(18).setBold();
    ph.addLabel(QStringLiteral("lblFilters"), filters, 0, 620, width, 320, kLeft);
    const int top = 1100;
    ph.addBox(QStringLiteral("headBox"), 0, top, width, 380);
    report::ReportSection& dt = d.detail();
    dt.height = kRow;
    dt.addBox(QStringLiteral("rowBox"), 0, 0, width, kRow);
    int x = 0;
    for (const Col& c : cols) {
        const int w = c.width ? c.width : width - used;
        const QString field = QString::fromLatin1(c.field);
        // No rule is drawn at x 0, where the header and row boxes already draw the edge.
        if (x > 0) {
            ph.addLine(QStringLiteral("headRule_") + field, x, top, x, top + 380);
            dt.addLine(QStringLiteral("rowRule_") + field, x, 0, x, kRow);
        }
        ph.addLabel(QStringLiteral("lbl_") + field, QString::fromUtf8(c.caption), x, top, w, 380, kCentre).setBold();
        // Each field reads the record column of the same name, left-aligned and inset kPad on each
        // side.
        dt.addField(QStringLiteral("txt_") + field, field, x + kPad, 0, w - 2 * kPad, kRow, {}, kLeft);
        x += w;
    }
    report::ReportSection& pf = d.pageFooter();
    pf.height = 360;
    pf.addPageNumberLine(0, width, 360);
    return d;
}

}  // namespace tv
