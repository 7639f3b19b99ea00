/*
 * Converts voucher lines and headers to the texts their grid cells and boxes show and back. text()
 * renders each line column or header position, with has() and isBlank() judging emptiness from the
 * optional figures or from that text. readVoucherLine parses a grid row's cell texts into a
 * VoucherLine and keeps the first figure that is not a number as a refusal. amountTotal sums line
 * amounts in whole cents.
 */
#include "core/vouchers/voucherline.h"

#include "core/terms/fieldcheck.h"

namespace tv {

namespace {

// An empty optional gives empty text, so an empty figure stays an empty cell. Fifteen significant
// digits hide binary noise: 0.1 + 0.2 shows as "0.3".
QString figureText(const std::optional<double>& v) { return v ? QString::number(*v, 'g', 15) : QString(); }

}  // namespace

bool VoucherLine::has(int column) const {
    switch (column) {
    case LineCol::Id: return id.has_value();
    case LineCol::Count: return count.has_value();
    case LineCol::Price: return price.has_value();
    case LineCol::Amount: return amount.has_value();
    // Text columns, the shown names included, count only when they hold more than blanks, so a
    // cell of spaces is no value.
    default: return !text(column).trimmed().isEmpty();
    }
}

bool VoucherLine::isBlank() const {
    // Walks every column below LineCol::Count_, so a line holding only a shown name is not blank.
    for (int c = 0; c < LineCol::Count_; ++c)
        if (has(c)) return false;
    return true;
}

QString VoucherLine::text(int column) const {
    switch (column) {
    case LineCol::Id: return id ? QString::number(*id) : QString();
    case LineCol::GoodsCode: return headcode;
    case LineCol::GoodsName: return goodsName;
    case LineCol::DeptCode: return ckcode;
    case LineCol::DeptName: return deptName;
    case LineCol::Unit: return spdw;
    case LineCol::Count: return figureText(count);
    case LineCol::Price: return figureText(price);
    case LineCol::Amount: return figureText(amount);
    case LineCol::Remark: return abs;
    default: return {};
    }
}

QString VoucherHeader::text(int position) const {
    switch (position) {
    // A number of 0 or below shows as an empty box, matching the "0 = none" rule of the header.
    case HeaderPos::Number: return number > 0 ? QString::number(number) : QString();
    case HeaderPos::HandNumber: return handNumber ? QString::number(*handNumber) : QString();
    case HeaderPos::Party: return party;
    case HeaderPos::Dept: return dept;
    case HeaderPos::Date: return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    case HeaderPos::Maker: return maker;
    case HeaderPos::Checker: return checker;
    case HeaderPos::Poster: return poster;
    case HeaderPos::Year: return year > 0 ? QString::number(year) : QString();
    case HeaderPos::Period: return month();
    default: return {};
    }
}

LineRead readVoucherLine(const std::array<QString, LineCol::Count_>& cells, int index) {
    LineRead out;
    VoucherLine& l = out.line;
    bool idOk = false;
    // The id text is trimmed and parsed. Zero, a negative value or a non-number leaves id empty,
    // so the line is taken as not stored.
    const qint64 id = cells[LineCol::Id].trimmed().toLongLong(&idOk);
    if (idOk && id > 0) l.id = id;
    l.headcode = cells[LineCol::GoodsCode];
    l.goodsName = cells[LineCol::GoodsName];
    l.ckcode = cells[LineCol::DeptCode];
    l.deptName = cells[LineCol::DeptName];
    l.spdw = cells[LineCol::Unit];
    l.abs = cells[LineCol::Remark];
    for (int c : {int(LineCol::Count), int(LineCol::Price), int(LineCol::Amount)}) {
        // An empty figure cell gives no value and no refusal; the rules decide later whether it
        // may be empty.
        if (cells[c].trimmed().isEmpty()) continue;
        const std::optional<double> v = parseNumber(cells[c]);
        if (!v) {
            // Only the first bad figure is refused, checked in the order count, price, amount.
            // Later bad cells are skipped without a message, and the text shows index + 1 as the
            // operator's line number.
            if (!out.refusal)
                out.refusal = VoucherRefusal{
                    Refusal{QStringLiteral("第 ") + QString::number(index + 1) +
                                QStringLiteral(" 行的数量、单价或金额不是数字，请重新输入！"),
                            MsgIcon::Information, int(VoucherField::Lines)},
                    index, c};
            continue;
        }
        (c == LineCol::Count ? l.count : c == LineCol::Price ? l.price : l.amount) = v;
    }
    return out;
}

double amountTotal(const QList<VoucherLine>& lines) {
    // Each amount is rounded to the cent before adding, so 0.1 + 0.2 adds 10 + 20 = 30 cents and
    // gives 0.3 rather than 0.30000000000000004.
    qint64 cents = 0;
    for (const VoucherLine& l : lines)
        if (l.amount) cents += qRound64(*l.amount * 100);
    return double(cents) / 100;
}

}  // namespace tv
