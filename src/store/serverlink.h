#pragma once
#include <QString>

// What the rules need to know of database servers, without the engine behind them: the store alone
// speaks to libpq.
namespace tv::server {

// Whether the text names a server rather than a file: a postgresql:// (or postgres://) URI or key=value
// pairs ("service=stock", "host=db1 dbname=stock").
bool isConnectionText(const QString& text);
// Whether a service of that name is defined in the service files the server client reads.
bool isDefinedService(const QString& name);
// The connection text for what the settings hold: a bare word is a service, anything else is taken as a
// connection text. Empty stays empty.
QString conninfoFor(const QString& serviceOrText);
// Whether the connection text carries a password. Throws DbError (CantConnect) when it cannot be read.
bool carriesSecret(const QString& conninfo);
// Creates the database the text names; false when it exists already.
bool createDatabase(const QString& conninfo);
// Drops the database the text names; no error when it is not there.
void dropDatabase(const QString& conninfo);

}  // namespace tv::server
