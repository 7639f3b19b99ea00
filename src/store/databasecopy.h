#pragma once
#include <QMap>
#include <QString>
#include <functional>

namespace tv {

class Connection;

// Copies a whole database from one connection to another, whichever engine each side runs on.
class DatabaseCopy {
public:
    // The figures both sides must agree on: the rows of every table, and per kind (bj) the number of
    // lines and the sums of count and amount of the voucher lines (ckv) and of the balances (spye).
    using Figures = QMap<QString, double>;
    static Figures figures(Connection& conn);

    // Copies every stored table of `from` into `to`, which holds none of them yet. On `to` it all
    // happens in one transaction: the schema, the rows with their ids, the counters (the next id
    // continues after the highest one the source ever gave), then the check of the figures against the
    // source's. `from` is read as one snapshot. Throws DbError on any failure and on a figure that
    // differs (its message names the figure); `to` is then rolled back and holds nothing of ours.
    // beforeCheck runs on `to` inside the transaction just before the check (tests).
    static void run(Connection& from, Connection& to, const std::function<void(Connection&)>& beforeCheck = {});
};

}  // namespace tv
