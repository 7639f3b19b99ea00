#pragma once
#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

namespace tv {

class Connection;

// The closings of the last closed accounting period (table qmjc): per store and goods item the quantity
// and amount of every signed line of the store dated up to the period's last day, whatever its kind,
// posting state or voucher. Only the last closed period's are kept: every period's would repeat every
// store's every goods item once a period (30 times the size of the lines' table over a few years). The opening balances (spye) are not in them: they are added where a
// closing is read, so that an opening balance entered after a period was closed counts.
//
// A stock balance on a date after a closed period starts from that period's closings and reads only the
// lines after it, so that its cost does not grow with the history before it. Closing a period writes
// them, reopening removes them; they are never changed otherwise.
class PeriodClosings {
public:
    // Removes the closings of a period that is no longer closed (or no longer in the calendar) and writes
    // those of the last closed period when it has none: from the earlier closings still stored (closing
    // one more period reads only its lines), or from every line (after a reopening). Closing and reopening
    // call it in their transaction; opening a database made before the table existed calls it too.
    static void update(Connection& conn);

    // The last closed period ending before `date` that has closings: the stock balance's starting point.
    struct Base {
        int year = 0;
        int ye = 0;
        QDate end;  // its last day (jsrc)
    };
    static std::optional<Base> baseBefore(Connection& conn, const QDate& date);

    // A stored closing that a recomputation from the lines does not give (to the cent for the amount,
    // to 4 decimals for the quantity), or one missing from either side (its figures then 0).
    struct Difference {
        int year = 0;
        int ye = 0;
        QString store;  // ckcode
        QString goods;  // headcode
        double storedCount = 0, storedAmount = 0;
        double count = 0, amount = 0;  // recomputed
        bool operator==(const Difference&) const = default;
    };
    // The stored closings (and those the last closed period should have) beside a recomputation from
    // the lines; empty when they agree. By period, then store and goods code in byte order. The ledger
    // check's 期末结存.
    static QVector<Difference> differences(Connection& conn);
};

}  // namespace tv
