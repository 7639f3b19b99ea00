#pragma once
#include <QList>
#include "core/terms/message.h"
#include "core/terms/voucherfields.h"

#include <QDate>
#include <QString>
#include <array>
#include <optional>

namespace tv {

// One line of a voucher as the rules take it: codes as codes, figures as numbers (the values the typed
// text denotes, as the engine stores them), the stored line id. The names are shown only, never written.
struct VoucherLine {
    std::optional<qint64> id;      // ckv.id of the stored row; none = not stored yet
    QString headcode;              // goods code
    QString goodsName;             // shown
    QString ckcode;                // store / department code
    QString deptName;              // shown
    QString spdw;                  // unit
    std::optional<double> count;   // none = an empty cell
    std::optional<double> price;
    std::optional<double> amount;
    QString abs;                   // remark

    // Whether the grid column (LineCol) holds a value.
    bool has(int column) const;
    bool isBlank() const;  // no value in any column
    // The text a grid cell shows of a column (numbers with up to 15 significant digits).
    QString text(int column) const;
};

// The header of a voucher as the rules take it (the positions of HeaderPos, typed).
struct VoucherHeader {
    int number = 0;                      // dj_id; 0 = none
    std::optional<qint64> handNumber;    // voucher_n
    QString party;                       // supplier / purchasing department / transfer: the department left
    QString dept;                        // department; transfer: the department the goods arrive in
    QDate date;                          // rc; invalid = none
    QString maker;
    QString checker;
    QString poster;
    int year = 0;                        // 0 = none
    int period = 0;                      // month: the period number within the year; 0 = none
    qint64 codeId = 0;                   // code.id of the stored header; 0 = not stored
    QString remark;                      // code.abs: written by a new save when given (what made the voucher)

    // The period as headers and lines store it (code.month, ckv.month).
    QString month() const { return period > 0 ? QString::number(period) : QString(); }
    bool identifies() const { return number > 0 && year > 0 && period > 0; }
    // The text of a header position as its box shows it (dates yyyy-MM-dd); empty for none.
    QString text(int position) const;
};

// A refused save: the message, and where the operator corrects it (refusal.field: a header position, or
// VoucherField::Lines with the line of the grid list and its column).
struct VoucherRefusal {
    Refusal refusal;
    int line = -1;    // index into the grid list handed to save; -1 = a header position
    int column = -1;  // grid column of that line
};

// A grid line read from its cell texts (LineCol columns): the figures parsed once here. A figure cell
// that holds text but no number is refused ("第 n 行的数量、单价或金额不是数字，请重新输入！", line =
// index); an empty cell is no value (the rules judge whether it may be empty).
struct LineRead {
    VoucherLine line;
    std::optional<VoucherRefusal> refusal;
};
LineRead readVoucherLine(const std::array<QString, LineCol::Count_>& cells, int index);

// The amount total of lines as they stand in the grid, stored or not: the sum of their amounts to the cent
// (a line without an amount adds nothing).
double amountTotal(const QList<VoucherLine>& lines);

}  // namespace tv
