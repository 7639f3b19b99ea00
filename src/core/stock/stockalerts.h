#pragma once
#include "core/terms/reporttable.h"
#include "store/recordset.h"

#include <QDate>
#include <QString>
#include <vector>

namespace tv {

class Connection;

// 库存预警: per store, the goods items whose closing quantity on a date is below their minimum stock
// (spzd.sp_mix) or above their maximum stock (spzd.sp_max); a limit counts when it is set and not zero.
//
// The closing quantity is the stock's as StockOnHand defines it (unposted vouchers only when asked for).
// A store is a final-level department of category 2 (仓库). The goods items watched in a store are those
// the store has held: an opening balance of something, or any line, before or in the period. An opening
// line of nothing (the opening window makes one for every goods item it shows) watches nothing, so the
// list does not depend on which windows were opened.
class StockAlerts {
public:
    // Columns of the result, in this order.
    static const QStringList& columns();  // ckcode, 仓库, headcode, 商品名称, 单位, 预警, 结存数量, 储量限额, 差额

    // The alerts ordered by store code and goods code. 差额 is how far the quantity lies outside the
    // limit, as a positive figure (to order up to the minimum, or above the maximum).
    static RecordSet compute(Connection& conn, const QDate& date, bool includeUnposted);

    // The goods items with a limit that the stores watch (see above), with their closing quantity on the
    // date rounded to four places, ordered by store code and goods code: what the alerts and the reorder
    // list (采购建议) judge. Of one store, or of every store when `store` is empty. Reads in a snapshot of
    // its own (a savepoint inside the caller's).
    struct Watched {
        RecordSet goods;   // headcode, name, spdw, sp_mix, sp_max, spgg
        RecordSet stores;  // bmcode, name
        struct Item {
            int store = 0;  // rows of stores and goods
            int goods = 0;
            double quantity = 0;
        };
        std::vector<Item> items;
    };
    static Watched watched(Connection& conn, const QDate& date, bool includeUnposted, const QString& store = {});

    // What the window and `--export stock-alerts` ask for.
    struct Filter {
        QDate date;
        bool includeUnposted = true;
    };
    // The alerts as a table: title 库存预警, the filters in words, the columns the window shows with the
    // store's code before its name (a file's only; the goods code the grid shows itself).
    static ReportTable table(Connection& conn, const Filter& filter);
    // The table of alerts computed already (rows of compute()).
    static ReportTable table(const Filter& filter, const RecordSet& rows);

    static QString kBelow();  // "低于最低储量"
    static QString kAbove();  // "高于最高储量"
};

}  // namespace tv
