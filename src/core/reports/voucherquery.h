#pragma once
#include "core/terms/message.h"
#include "core/terms/reporttable.h"
#include "store/recordset.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <memory>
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
    // " FROM ckv INNER JOIN code ... WHERE ..." of the filter's lines, for statements of their own.
    static Statement fromWhere(const Filter& filter);
    // Result column names by kind: the columns the result window shows (positional, as it titles them),
    // then total_count and total_amount, what the line adds to the totals (see Totals), then the codes of
    // what the shown columns name (codeColumns).
    static QStringList columns(Kind kind);
    static QStringList shownColumns(Kind kind);
    // headcode, and the departments' and supplier's codes: stock-in wlcode, ckcode (the store), bmcode (the
    // purchasing department); loss and transfer ckcode.
    static QStringList codeColumns(Kind kind);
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
    // The number of lines of the result (count(*) of fromWhere()).
    static qint64 count(Connection& conn, const Filter& filter);

    // Reads a result in ranges of rows, in the result's order, without reading or sorting the keys of
    // every line: the count (and the totals) first, then the rows a range asks for. A range that follows
    // the one read before continues by key from its last line (the index gives the order); any other
    // range is read by its position. A line saved after the reader was made is not among the rows; a line
    // deleted before its range is read is not either: the rows after it move up and the range ends with
    // empty rows, so that the count stays what it was.
    class Reader {
    public:
        // withTotals: also the sums (Totals::count, Totals::amount); Totals::rows is always read.
        Reader(Connection& conn, const Filter& filter, bool withTotals = true);
        const Filter& filter() const { return m_filter; }
        const Totals& totals() const { return m_totals; }
        qint64 rowCount() const { return m_totals.rows; }
        // Rows first .. first + count - 1 (cut to rowCount()), the columns of columns(kind) followed by the
        // line's key (line_year, line_month, line_id).
        RecordSet rows(qint64 first, int count);
        // The rows are to be read once, from the first to the last, in order (an export): rows() then reads
        // them by spans of dates, each through the result's own statement, so that each line is read once,
        // and returns a span whole (from `first` on, about `count` rows, maybe more or fewer; none after the
        // last). A range asked for out of that order is read as without it. The pass starts at the first
        // row, whatever this reader read before.
        void readInOnePass();

    private:
        RecordSet nextSpan(int count);

        Connection& m_conn;
        Filter m_filter;
        Totals m_totals;
        QVariant m_lastId;        // the highest line id when the reader was made
        qint64 m_next = -1;       // the row after the last range read, where a range continues by key
        QVariantList m_lastKey;   // rc, dj_id, year, month, id of that range's last line
        // Reading in one pass: the lines of dates from m_spanFrom on are still to be read (no lower bound
        // before the first span), m_spanDays at a time; a span from past m_spanLast has no upper bound.
        bool m_onePass = false;
        enum class Spans { NotStarted, Dates, Undated, Done } m_spans = Spans::NotStarted;
        QDate m_spanFrom, m_spanLast;
        int m_spanDays = 1;
        bool m_firstSpan = true;
        bool m_undatedFirst = true;  // lines without a date sort first on the file, last on the server
    };
    // The result as a table: title 单据查询, the filters in words, the columns the result window shows
    // titled as it titles them, each name preceded by its code (a file's only), the rows read in ranges
    // by a reader of its own, and for loss and transfer the totals (see Totals).
    static ReportTable table(Connection& conn, const Filter& filter);
    // The same table over a reader already made (its count and totals).
    static ReportTable table(Connection& conn, std::shared_ptr<Reader> reader);

    // What a filter's drop-down list offers (code, name), in code order. The stores of the query are
    // every department that keeps or uses goods (cg 2, 3, 4); those of the summary the stores alone.
    enum class PickList { Suppliers, Purchasing, Stores, DeptIn, DeptOut };
    static RecordSet pickList(Connection& conn, PickList list, bool query);
};

}  // namespace tv
