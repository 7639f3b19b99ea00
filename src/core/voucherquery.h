#pragma once
#include "core/message.h"
#include "store/recordset.h"

#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

namespace tv {

class Connection;

// The voucher query: the lines of stock-in (with return), loss or transfer vouchers that match the filled
// filters, ordered by date and voucher number. Every filter is a bound parameter.
class VoucherQuery {
public:
    enum class Kind { StockIn = 1, Loss = 2, Transfer = 3 };  // cslx
    enum class Posting { All, Posted, Unposted };

    // The filters as typed (empty = no condition); department and supplier filters are codes.
    struct Filter {
        Kind kind = Kind::StockIn;
        Posting posting = Posting::All;
        QString dateFrom, dateTo;      // Txtdate(0), Txtdate(1)
        QString handNumber;            // Txtsgh
        QString supplier;              // Text1(0)
        QString purchasing;            // Text1(1)
        QString store;                 // DataComb(2): stock-in and loss
        QString deptIn;                // Text1(2): "调入部门" of a transfer, "领用部门" of a loss
        QString deptOut;               // Text1(3): "调出部门" of a transfer
        QString goods;                 // Txtspmc: goods code
        QString numberFrom, numberTo;  // Txtdj(0), Txtdj(1)
        QString priceFrom, priceTo;    // Txtdj(2), Txtdj(3)
    };

    struct Statement {
        QString sql;
        QVariantList params;
    };

    // The filter fields a refusal names (Refusal::field).
    enum Field : int { DateFrom, DateTo, HandNumber, NumberFrom, NumberTo, PriceFrom, PriceTo };
    // A filter that is not what its field takes (a date, a whole number, a number): the refusal names the
    // field by its caption and by its key.
    static std::optional<Refusal> check(const Filter& filter);
    // The whole statement, ordered; `limit` > 0 reads only the first rows. The filter must have passed check().
    static Statement statement(const Filter& filter, int limit = 0);
    // The ids of the result's lines (ckv.id) in the result's order. A result window reads these first and
    // then only the rows it shows, by rows(): the order of 100,000 lines costs their keys, not their names.
    static Statement keyStatement(const Filter& filter);
    static QVector<qint64> keys(Connection& conn, const Filter& filter);
    // The result rows (the columns of statement()) of these lines of the filter's result, in the order
    // given; a line that is no longer there gives an empty row.
    static RecordSet rows(Connection& conn, const Filter& filter, const QVector<qint64>& ids);
    // " FROM ckv INNER JOIN code ... WHERE ..." of the filter's lines, for statements of their own.
    static Statement fromWhere(const Filter& filter);
    // Result column names by kind: the columns the result window shows (positional, as it titles them),
    // then total_count and total_amount, what the line adds to the totals (see Totals).
    static QStringList columns(Kind kind);
    static QStringList shownColumns(Kind kind);
    static RecordSet run(Connection& conn, const Filter& filter, int limit = 0);
    // Sums of what the lines of the result add, from SQL: stock-in the net (a return subtracts), loss its
    // lines, transfer each transfer once (the arriving row; the leaving row where the arriving one is not
    // listed), so that the amount is what was moved.
    struct Totals {
        double count = 0;
        double amount = 0;
        qint64 rows = 0;
    };
    static Totals totals(Connection& conn, const Filter& filter);
    // The keys of the lines and their totals, read from one state of the database: the shown sums are
    // the sums of the listed lines, whatever another operator saves meanwhile.
    struct Selection {
        QVector<qint64> ids;
        Totals totals;
    };
    static Selection select(Connection& conn, const Filter& filter, bool withTotals = true);

    // What a filter's drop-down list offers (code, name), in code order. The stores of the query are
    // every department that keeps or uses goods (cg 2, 3, 4); those of the summary the stores alone.
    enum class PickList { Suppliers, Purchasing, Stores, DeptIn, DeptOut };
    static RecordSet pickList(Connection& conn, PickList list, bool query);
};

}  // namespace tv
