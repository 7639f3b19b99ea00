#pragma once
#include "store/recordset.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <vector>

namespace tv {

class Connection;

// What a store holds of a goods item: the one definition that the stock balance, the alerts, the stock
// rule, the stocktake and the ledger check read.
//
// At the end of a date a store holds its opening balance (spye, month 期初) and every stored line up to
// that date, signed by vals. Split at the start of the date's accounting period:
//   opening     = the opening balance + every line before the period, whatever its kind, posting state
//                 or month (read as the closings of the last closed period before the start, see
//                 PeriodClosings, and the lines after it);
//   received    = the period's stock-in, return and transfer lines, signed;
//   written off = the period's loss lines, as positive figures whatever their sign.
// A period line counts only with its voucher header; an unposted voucher's only when asked for. The day
// by day history (the stock rule and the ledger check) counts every line, posted or not.
class StockOnHand {
public:
    // Where a figure of the stock counts: the opening balance's own lines, the rest of the opening (the
    // lines before the period or the closings), received, written off.
    enum class Part { OpeningBalance, Opening, Received, WrittenOff };

    // One figure: the row's columns 0 and 1 are the store and goods codes (utf8 views stay valid as long as
    // the Reads that read() returns).
    using Visit = std::function<void(const RecordSet& rows, int row, Part part, double count, double amount)>;

    // The record sets that the visited views point into.
    class Reads {
    public:
        void keep(RecordSet rs) { m_sets.push_back(std::move(rs)); }

    private:
        std::vector<RecordSet> m_sets;
    };

    // The first day of the accounting period that holds the date; 1 January of the date's own year when no
    // period holds it.
    static QDate periodStart(Connection& conn, const QDate& date);
    // periodStart of every day from `first` to `last` (first's at [0]), from one read of the calendar.
    static QVector<QDate> periodStarts(Connection& conn, const QDate& first, const QDate& last);

    // The condition on a line's or a figure's department (written after the column's name) that read()
    // uses: "=?" for one department, every store when `department` is empty; its values are appended.
    static QString storeCondition(const QString& department, QVariantList& params);

    // Every figure of the stock at the end of `date`, split at `start` (periodStart of the date): of one
    // department, or of every store (the final-level departments of the store category) when `department`
    // is empty; of one goods item when `goods` is given (every item otherwise). Plain reads; the caller
    // sums them and holds them in one state of the database (a read snapshot).
    static Reads read(Connection& conn, const QString& department, const QDate& start, const QDate& date,
                      bool includeUnposted, const Visit& visit, const QString& goods = QString());

    // A quantity below zero: less than nothing by more than the rounding of four decimals' sums.
    static constexpr double kEpsilon = 1e-7;
    static bool belowZero(double quantity) { return quantity < -kEpsilon; }

};

}  // namespace tv
