#pragma once
#include "core/terms/message.h"
#include "core/terms/reporttable.h"
#include "core/vouchers/voucherdraft.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tv {

class Connection;

// 采购建议: what to buy for the stores. Every goods item a store watches (the stock alerts' watch: an item
// with a minimum stock, spzd.sp_mix, set and not zero, that the store has held) whose closing quantity on
// the date is at or below its minimum, with what to order and what it will cost:
//   - quantity to order = the maximum stock (sp_max) less the quantity on hand, or twice the minimum less
//     it where no maximum is set (empty or zero); never below zero;
//   - average monthly use = what left the store over the last N months (the day after the same day N
//     months before the date, to the date): the quantity of its transfer rows out of the store (调拨单,
//     ckv.bj 5 with vals -1) and of its loss rows (报损单, ckv.bj 6, also those a stocktake made), each
//     row's quantity as it stands, divided by N; returns from a using department and stock-in are not
//     subtracted;
//   - last supplier and last price = the supplier of the header and the unit price of the newest stock-in
//     line (入库单, bj 1: the latest date, then the latest entered) of the goods item in any store up to
//     the date; nothing when it never came in by a stock-in;
//   - estimated amount = quantity to order x last price.
// Every read counts posted vouchers only, or unposted ones too, as the switch says (the stock alerts'
// quantity, the use and the last stock-in alike), and reads one state of the database.
class ReorderList {
public:
    struct Filter {
        QDate date;                 // the day the list is for (today)
        QString store;              // a store's code; empty: every store
        int months = 3;             // the months the average use is taken over
        bool includeUnposted = true;
    };
    static constexpr int kMaxMonths = 36;
    // The fields a refusal names (Refusal::field).
    enum Field : int { StoreField, MonthsField };

    // The stores offered (final-level departments of the store category): bmcode, name, by code.
    static RecordSet stores(Connection& conn);
    // A store code that is no store (a final-level department of the store category), months outside
    // 1..kMaxMonths.
    static std::optional<Refusal> check(Connection& conn, const Filter& filter);

    struct Row {
        QString store, storeName, goods, name, spec, unit;
        double onHand = 0, minimum = 0;
        double maximum = 0;  // 0: none set
        double toOrder = 0, monthlyUse = 0;
        QString supplier, supplierName;  // of the newest stock-in; empty: none
        std::optional<double> price;     // its unit price; none without a stock-in
        double amount = 0;               // toOrder x price (0 without a price)
    };
    // Ordered by store code and goods code. The filter must have passed check().
    static QList<Row> compute(Connection& conn, const Filter& filter);

    // What to order so that the store holds its maximum (or twice its minimum), to four places, never
    // below zero.
    static double quantityToOrder(double onHand, double minimum, double maximum);

    // The filters in words: the date, the store (or 全部仓库), the months of the average, the posting state.
    static QStringList words(Connection& conn, const Filter& filter);
    // The list as a table: title 采购建议, a row per goods item with its store; the totals row adds the
    // estimated amounts.
    static ReportTable table(const QList<Row>& rows, const QStringList& filterWords);

    // A new stock-in voucher for rows (生成入库单): one line per row with something to order, the goods
    // item received into the row's store at the quantity to order and the last price (no price, amount
    // left empty, when there is none); the supplier when every row has the same one, else empty for the
    // operator to choose.
    static VoucherDraft stockInDraft(const QList<Row>& rows);
};

}  // namespace tv
