#pragma once
#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

namespace tv {

class Connection;

// The closings of the closed accounting periods (table qmjc): per period, store and goods item the
// quantity and amount of every signed line of the store dated up to the period's last day, whatever its
// kind, posting state or voucher. The opening balances (spye) are not in them: they are added where a
// closing is read, so that an opening balance entered after a period was closed counts.
//
// A stock balance on a date after a closed period starts from that period's closings and reads only the
// lines after it, so that its cost does not grow with the history before it. Closing a period writes
// them, reopening removes them; they are never changed otherwise.
class PeriodClosings {
public:
    // Removes the closings of every period that is no longer closed (or no longer in the calendar) and
    // writes those of every closed period that has none, each from the one before it. Closing and
    // reopening call it in their transaction; opening a database made before the table existed calls it
    // too. The calendar's closed periods are the earliest ones, so the closings run without a gap.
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
    // Every closed period's stored closings beside a recomputation from the lines; empty when they agree.
    static QVector<Difference> differences(Connection& conn);
};

}  // namespace tv
