#pragma once
#include <QList>
#include <QString>

class QWidget;

namespace tv {

class Session;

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

// The voucher print: printlx 1 = preview (non-modal, returns at once), 2 = print dialog then all pages.
void print_set(Session& session, const VoucherPrintInput& input, int printlx, QWidget* parent);

}  // namespace tv
