#pragma once
#include "core/terms/message.h"
#include "core/terms/reporttable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVector>
#include <optional>

namespace tv {

class Connection;

// 商品收发走势: how one goods item came into and went out of one store (or every store) over a span, by
// day or by calendar month: the stock at the start, then for each day or month what was received, what
// was issued and the stock at its end.
//
// The stock is the stock balance's (StockOnHand): the balance at the end of any day is the one 部门结存表
// gives for that date. Within an accounting period each day moves it by its vouchers' lines (posted only
// unless asked for): stock-in, gain and a transfer into the store are received; a return to the supplier,
// a transfer out of the store and a loss are issued. At the start of a later accounting period the opening
// takes in every earlier line whatever its posting state, as the balance does: what the posting state
// left out of the days before shows there as 期初调整 (carried).
class GoodsMovement {
public:
    enum class Step { Day, Month };

    struct Filter {
        QString goods;  // a goods item's code (required)
        QString store;  // a store's code; empty: every store
        QString dateFrom, dateTo;
        Step step = Step::Day;
        bool includeUnposted = false;
    };
    // The fields a refusal names (Refusal::field).
    enum Field : int { Goods, Store, DateFrom, DateTo };
    // The longest spans shown: a year of days, three years of months.
    static constexpr int kMaxDays = 366;
    static constexpr int kMaxMonths = 36;

    // A goods code missing or not in the dictionary, a store not among those that hold stock, dates that
    // are none, a span backwards or too long for its step.
    static std::optional<Refusal> check(Connection& conn, const Filter& filter);

    // Quantity and amount.
    struct Figure {
        double count = 0, amount = 0;
    };
    // One day, or the days of one month within the span.
    struct Point {
        QDate first, last;
        Figure received, issued;
        Figure carried;  // at the start of an accounting period: earlier lines the posting state left out
        Figure balance;  // at the end of `last`
    };
    struct Result {
        QString goods, goodsName, unit;
        QString store, storeName;  // empty code: every store (全部仓库)
        double minimum = 0, maximum = 0;  // sp_mix and sp_max; 0: none set
        Step step = Step::Day;
        Figure opening;  // at the start of the span's first day
        QVector<Point> points;
        Figure received, issued, carried;  // over the span
        bool anyCarried() const;
        // The balance at the end of the span: the last point's.
        Figure closing() const { return points.isEmpty() ? opening : points.last().balance; }
    };
    // The filter must have passed check(). One read of the stock's opening (the closings and the lines
    // since) and one of the item's lines from the start of the span's first accounting period.
    static Result compute(Connection& conn, const Filter& filter);

    // What one voucher did to the goods item in one store within some days.
    struct Voucher {
        qint64 codeId = 0;  // code.id: opens it in its window
        QString bj;         // the kind
        int number = 0;     // dj_id
        QDate date;
        QString store, storeName;  // the line's department
        QString other;      // the other side: the transfer's other department, the supplier
        bool posted = false;
        double in = 0, out = 0;  // quantities
    };
    // The vouchers of the filter's goods item and store(s) dated first..last (the posting state as the
    // filter's), by date and number.
    static QList<Voucher> vouchers(Connection& conn, const Filter& filter, const QDate& first, const QDate& last);

    // The filters in words: the goods item, the store, the span, day or month, the posting state.
    static QStringList words(const Result& result, const Filter& filter);
    // The figures as a table: title 商品收发走势, a first row 期初 with the opening balance, one row per day
    // or month (日期 or 月份) with 收入数量/金额, 发出数量/金额, 期初调整 when any, 结存数量/金额; the totals.
    static ReportTable table(const Result& result, const QStringList& filterWords);
    // The list of vouchers as a table (类型, 单据号, 日期, 部门, 对方, 记账, 收入数量, 发出数量).
    static RecordSet voucherRows(const QList<Voucher>& vouchers);
    // The label of a point: "2026-12-02" or "2026-12".
    static QString label(const Point& point, Step step);
    static QString allStores();  // "全部仓库"
};

}  // namespace tv
