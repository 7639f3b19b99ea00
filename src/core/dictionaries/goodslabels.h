#pragma once
#include "core/vouchers/voucherline.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

class Connection;

// What one printed label shows of a goods item. A shelf label also names the store it stands in.
struct GoodsLabel {
    QString headcode;
    QString name;
    QString unit;
    QString spec;     // spgg
    QString barcode;  // the item's own (sptm); empty when it has none
    QString store;    // the store's name (shelf labels)
    // The text the label's symbol carries: the item's barcode, or its goods code when it has none.
    QString symbolText() const { return barcode.isEmpty() ? headcode : barcode; }
    bool operator==(const GoodsLabel&) const = default;
};

// The labels of goods items, as the label print and the command line take them.
class GoodsLabels {
public:
    // One label per goods item of `codes`, in their order; a category's code stands for its goods items
    // (final-level entries below it) in code order. The codes no entry has go to *unknown.
    static QList<GoodsLabel> ofGoods(Connection& db, const QStringList& codes, QStringList* unknown);
    // The goods items of a category (or the one item of that code), in code order.
    static QList<GoodsLabel> ofCategory(Connection& db, const QString& code);
    // The labels of a voucher's lines with goods: one per line, or one per unit of its quantity (a part
    // counts as a unit; a line without a positive quantity gets one). Each names the line's store.
    static QList<GoodsLabel> ofVoucherLines(Connection& db, const QList<VoucherLine>& lines, bool perUnit);
    // The stores a shelf label may name (the departments that hold stock): code and name, in code order.
    static QList<QPair<QString, QString>> stores(Connection& db);

    // The most labels one print makes: a quantity typed wrong must not send thousands of pages.
    static constexpr int kMaxLabels = 5000;
};

}  // namespace tv
