#pragma once
#include "core/terms/message.h"

#include <QList>
#include <QString>
#include <optional>

namespace tv {

class Connection;
class Session;

// A goods item given a barcode.
struct GivenBarcode {
    QString headcode;
    QString barcode;
};

// The goods items' barcodes in the database: who holds a barcode, and the in-store EAN-13 codes (20…)
// given to goods items that have none, one item or a whole category at a time.
class GoodsBarcodes {
public:
    explicit GoodsBarcodes(Connection& conn) : m_conn(conn) {}

    // The code of the goods item whose barcode is `barcode`, other than ownCode; empty when none.
    QString holder(const QString& barcode, const QString& ownCode = {});

    // Gives an in-store EAN-13 to the goods item `code`, or, for a category, to every goods item below
    // it, that has no barcode yet, in code order; one transaction. Each code is one the database holds
    // nowhere (the next serial after the highest in-store code). Returns what it gave: nothing when every
    // item had a barcode; the refusal when no such entry exists.
    std::optional<Refusal> giveInStore(const QString& code, QList<GivenBarcode>* given);
    // The same, with its operator-log entry when something was given.
    static std::optional<Refusal> giveInStore(Session& session, const QString& code, QList<GivenBarcode>* given);

private:
    qint64 highestInStoreSerial();

    Connection& m_conn;
};

}  // namespace tv
