#pragma once
#include "core/terms/message.h"
#include "core/terms/period.h"

#include <QDate>
#include "store/connection.h"
#include <QString>
#include <optional>

namespace tv {

class Connection;

// The accounting period a date falls in (kjrl row with ksrc <= date <= jsrc); none when no period covers
// it or the calendar cannot be read.
std::optional<Period> periodOf(Connection& conn, const QDate& date);

// Next voucher number of the period of `date` (shared by all kinds): max(dj_id) + 1, or 1 when the
// period has no voucher or no period covers the date. Fills *period when given.
int maxDj_id(Connection& conn, const QDate& date, std::optional<Period>* period = nullptr);

// Next free number of a given period (max + 1, 1 when empty).
int nextNumber(Connection& conn, int year, const QString& month);
// Whether a voucher of the period already holds the number (all kinds share the numbers of a period).
bool numberTaken(Connection& conn, int year, const QString& month, int number);

// Result of the checks of the voucher date (Enter in position 5).
struct DateCheck {
    bool passed = false;
    QString text;     // the box text, rewritten as yyyy-MM-dd when it is a date
    QString message;  // the refusal message, empty when passed
    std::optional<Refusal> refusal;  // the same refusal for the window to show (error icon, the date box)
};

// Rewrites a date text as yyyy-MM-dd, refuses a date in or before the latest closed period
// (text + "已结账！") or later than today (text + "大于现日期！"). A text that is not a date passes.
// An unreadable calendar is an engine error (thrown).
DateCheck checkVoucherDate(Connection& conn, const QString& text, const QDate& today);

// The end of the latest closed period; invalid when no period is closed. An unreadable calendar is an
// engine error (thrown).
QDate latestClosedEnd(Connection& conn);

// The closed-period rule of every write of a voucher (save, delete of a line, delete of the voucher), run
// inside the write's transaction: first the period's calendar row is held to the commit, so that another
// operator's closing waits for this write (or this write sees the closing that came first); then a
// voucher of a closed period, or dated on or before the end of the latest closed period, is refused with
// the date followed by "已结账！" (the period's end date when the voucher has no date).
std::optional<Refusal> refuseClosedPeriod(Connection& conn, int year, const QString& month, const QDate& date);

// The same rule as reads a write adds to its batch (a server receives them with the write's other reads
// in one request), and its decision from the batch's results; refuseClosedPeriod runs it alone.
class PeriodRule {
public:
    PeriodRule(int year, QString month, QDate date) : m_year(year), m_month(std::move(month)), m_date(date) {}
    void addReads(QList<Statement>& batch);
    std::optional<Refusal> refusal(const QList<RecordSet>& results) const;

private:
    int m_year;
    QString m_month;
    QDate m_date;
    int m_first = -1;
};

// The number a new voucher of the period is stored under: the drawn one, or the period's next free one
// when another voucher took it meanwhile. Read in the write's batch, after the period's calendar row is
// held (so no other save of the period writes until this one commits).
class NumberDraw {
public:
    NumberDraw(int year, QString month, int drawn) : m_year(year), m_month(std::move(month)), m_drawn(drawn) {}
    void addReads(QList<Statement>& batch);
    // The number to store under.
    int number(const QList<RecordSet>& results) const;

private:
    int m_year;
    QString m_month;
    int m_drawn;
    int m_first = -1;
};

// Parses the date forms the operator may type (2004-4-1, 2004-04-01, 2004/4/1); invalid when not a date.
QDate parseVoucherDate(const QString& text);

}  // namespace tv
