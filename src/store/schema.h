#pragma once
#include <QString>

namespace tv {

class Connection;

// The database layout: tables, views and indexes, in one place.
namespace schema {

constexpr int kVersion = 1;

// Creates every table, view and index on an empty database and stamps the version.
void create(Connection& conn);

// Creates the system parameter table stcs (empty).
void createParameterTable(Connection& conn);

// The names of every table and view a delivered database must hold.
QStringList requiredTables();

// Creates the per-connection scratch tables (TEMP) when they are not there yet.
void ensureScratchTables(Connection& conn);

}  // namespace schema
}  // namespace tv
