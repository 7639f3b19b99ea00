#pragma once
#include "store/dialect.h"

#include <QString>
#include <QStringList>

namespace tv {

class Connection;
class PgConnection;

// The database layout: tables, views and indexes, in one place.
namespace schema {

constexpr int kVersion = 1;

// The statements that create every table, index and view, in the engine's dialect (no version stamp).
QStringList statements(Dialect dialect);
// The same layout as a server database was made before its voucher tables were partitioned by year
// (YearPartitions::convert starts from it); on the file the same as statements().
QStringList unpartitionedStatements(Dialect dialect);
// The statements that create the per-connection scratch tables (TEMP, when not there yet).
QStringList scratchStatements(Dialect dialect);
// The statements of the layout's indexes and views.
QStringList indexStatements(Dialect dialect);
QStringList viewStatements();
// The tables partitioned by accounting year (column year) on a server: the voucher headers and lines.
QStringList yearTables();
// The CREATE TABLE statement of one stored table, under `name` when given.
QString createStatement(const QString& table, Dialect dialect, const QString& name = QString());
// The counter column the engine numbers in a table ("id", "czy_no", "tag"); empty when none.
QString counterColumn(const QString& table);
// The most characters a text column holds (a server refuses longer text, the file would keep it);
// 0 when the column has no limit.
int textLength(const QString& table, const QString& column);

// Creates every table, view and index on an empty database and stamps the version.
void create(Connection& conn);

// Creates the system parameter table stcs (empty).
void createParameterTable(Connection& conn);

// The stored tables in creation order (no views, no scratch tables).
QStringList tableNames();
// A stored table's columns as they are written in SQL (reserved words quoted), in creation order.
QStringList columnList(const QString& table);

// The names of every table and view a delivered database must hold.
QStringList requiredTables();

// Creates the tables added to the layout since its first version that the database lacks (a database
// made before they were added); returns the names created. Does nothing on a database opened for reading only.
QStringList ensureTables(Connection& conn);

// Creates every table added since the first layout (ensureTables) and every index of the layout that the
// database lacks and drops the indexes the layout has replaced; returns the names of the tables and indexes
// created. Does nothing on a
// database opened for reading only.
QStringList ensureIndexes(Connection& conn);

// The triggers that log writes to the periods the ledger check sealed at their closing (ledger_seal_change):
// their names as the engine lists them, their statements, the names present (enabled) on a database, and
// creating the missing ones (not on a database opened for reading only; ensureIndexes calls it).
QStringList sealTriggerNames(Dialect dialect);
QStringList sealTriggerStatements(Dialect dialect);
QStringList presentSealTriggers(Connection& conn);
// An SQL expression (a scalar subquery) for how many of the seal triggers whose names start with `prefix`
// are present (enabled), for a reader that asks it within a statement of its own.
QString presentSealTriggerCount(Dialect dialect, const QString& prefix);
QStringList ensureSealTriggers(Connection& conn);

// Creates the per-connection scratch tables (TEMP) when they are not there yet.
void ensureScratchTables(Connection& conn);

}  // namespace schema
}  // namespace tv
