#pragma once
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"
#include "store/recordset.h"

#include <QDate>
#include <QList>
#include <QString>

class QWidget;

namespace tv {

class Connection;
class Session;
namespace report {
class ReportPreview;
}

// What a voucher window shows at the moment it prints: header texts and the grid's cell texts.
struct VoucherPrintLine {
    QString code;    // grid column 1 (a line without a goods code ends the copy)
    QString name;    // column 2
    QString unit;    // column 5
    QString count;   // column 6
    QString price;   // column 7
    QString amount;  // column 8
};

struct VoucherPrintInput {
    QString bj;      // voucher kind: "1" stock-in, "2" return, "5" transfer, "6" loss
    QString number;  // Txtspzd_0
    QString date;    // Txtspzd_5
    QString maker;   // Txtspzd_6
    QString name2;   // txthelp_2
    QString name3;   // txthelp_3
    QList<VoucherPrintLine> lines;  // grid rows 1.. in order
};

// The five header texts of a voucher form, chosen by the voucher kind.
struct VoucherHeaderTexts {
    QString title;
    QString caption1;
    QString value1;
    QString caption2;
    QString value2;
};

// Header texts for the kind of the input; an unknown kind prints as a stock-in voucher.
VoucherHeaderTexts voucherHeaderTexts(const VoucherPrintInput& input);

// Blank rows added after `lines` voucher lines so that the table shows 9, 19, 29 ... rows.
int voucherFillerRows(int lines);

// The lines as the form prints them: copied into the scratch table djdy (up to the first line without a
// goods code; quantity, price and amount read as the number at the start of their text, 0 when there is
// none), followed by the filler rows (dj_id -1), read back in that order. djdy is empty before and after.
// Columns: dj_id, headcode (the goods name), spdw, count, price, amount.
RecordSet voucherPrintRows(Connection& conn, const VoucherPrintInput& input);

// The voucher form with the header texts, number, date and maker of the input.
report::ReportDesign voucherReportDesign(const VoucherPrintInput& input);

// The laid-out voucher form, printed at the stamp's date and time by its operator (the page footer).
report::PagePlan voucherPagePlan(Connection& conn, const VoucherPrintInput& input, const report::PrintStamp& stamp);
inline report::PagePlan voucherPagePlan(Connection& conn, const VoucherPrintInput& input, const QDate& printDate) {
    return voucherPagePlan(conn, input, report::PrintStamp{printDate, QTime(), QString()});
}

// The voucher print: printlx 1 = preview (non-modal; returns the window at once), 2 = print dialog then
// all pages (returns nullptr). Prints exactly the input, saved or not.
// The name a PDF of the voucher is proposed under: kind, number and date ("入库单-12-2026-12-13").
QString voucherDocumentName(const VoucherPrintInput& input);

report::ReportPreview* print_set(Session& session, const VoucherPrintInput& input, int printlx, QWidget* parent);

}  // namespace tv
