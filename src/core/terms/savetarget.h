#pragma once
#include <QDate>
#include <optional>
#include <utility>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tv {

// What one save of a voucher writes: the period and number it is stored under, its header row, the
// date as stored, and how the attempt went.
struct VoucherSaveTarget {
    int year = 0;
    QString month;
    int number = 0;
    qint64 codeId = 0;
    QDate date;
    QVariant rc;              // the date as stored
    bool renumbered = false;  // the drawn number was taken
    // A new voucher dated in another period than its header's: the period it moves to (the save runs
    // again there, with that period's next number).
    std::optional<std::pair<int, int>> movesTo;
    QString token;            // a new voucher's save token (code.save_token)
    QVariantList voucher() const { return {number, year, month}; }
};

}  // namespace tv
