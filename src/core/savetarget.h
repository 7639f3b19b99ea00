#pragma once
#include <QDate>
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
    QString token;            // a new voucher's save token (code.save_token)
    QVariantList voucher() const { return {number, year, month}; }
};

}  // namespace tv
