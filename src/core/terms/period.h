#pragma once
#include <QDate>
#include <QString>

namespace tv {

// One accounting period of the calendar kjrl: the numbering, the closing and the calendar tab use it alike.
struct Period {
    int year = 0;
    int ye = 0;  // the period's number within its year
    QDate ksrc;  // first day
    QDate jsrc;  // last day
    bool closed = false;
    bool stored = false;  // a row of kjrl (key year, ye as read); false for a period added in the window
    int storedYear = 0;
    int storedYe = 0;

    // The period number as voucher headers and lines store it (code.month, ckv.month: "1".."12").
    QString month() const { return QString::number(ye); }
    bool operator==(const Period&) const = default;
};

}  // namespace tv
