#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

class Connection;

// On a PostgreSQL server the voucher headers (code) and lines (ckv) are partitioned by accounting year
// (schema::yearTables): one partition per year of the calendar (kjrl), named code_y2026 / ckv_y2026, and a
// default partition (code_default / ckv_default) for the rows of any other year, so that a save never
// fails for a missing partition. The reports and the ledger check name the year or the dates they read,
// and the server then reads only those years' partitions. The file is not partitioned: everything here
// does nothing there.
class YearPartitions {
public:
    // Whether the database's voucher lines are partitioned (always false on the file).
    static bool isPartitioned(Connection& conn);
    // The years that have a partition of `table` of their own, ascending.
    static QList<int> years(Connection& conn, const QString& table);
    // The partition of `table` holding `year`: its own or the default one.
    static QString partitionOf(Connection& conn, const QString& table, int year);

    // Gives every year of the calendar its partitions where they are missing (both tables), moving the
    // rows of that year out of the default partition first: the server refuses a new partition whose
    // rows the default one holds. The move writes nothing to the ledger's sealed-period log (the rows do
    // not change). Returns the partitions made. In the caller's transaction when there is one. Does
    // nothing on the file, on a database that is not partitioned, or one opened for reading only.
    static QStringList ensure(Connection& conn);

    // What a conversion did.
    struct Converted {
        qint64 headers = 0;
        qint64 lines = 0;
        QList<int> years;  // the years that got partitions
    };
    // Converts a server database made before the partitions: code and ckv are built again partitioned
    // (every row, the counters' next values, the indexes, the views over them, the seal triggers and the
    // roles' privileges on them), in one transaction. Throws DbError on the file, on a database already
    // partitioned (with the operator's message) and on any failure (nothing is changed then).
    static Converted convert(Connection& conn);
};

}  // namespace tv
