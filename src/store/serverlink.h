#pragma once
#include <QString>
#include <optional>

// What the rules need to know of database servers, without the engine behind them: the store alone
// speaks to libpq.
namespace tv {
class Connection;
}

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

// Where a server connection writes and whether its commits wait for a copy on a standby.
struct ServerState {
    QString host;            // host:port (a socket folder shows as 本机)
    bool standby = false;    // the server is a standby in recovery: it only reads
    QString synchronousNames;  // synchronous_standby_names: empty when commits wait for no standby
    int synchronousOnline = -1;  // standbys confirming commits now (-1: the server does not tell this login)
};
// The state of a server connection; nullopt for a database file.
std::optional<ServerState> stateOf(Connection& connection);
// The state in the operator's words, one line.
QString describe(const ServerState& state);
// For a report read on a standby: empty when the standby has replayed all it received and still receives
// from the primary (or it is no standby); else the time of the last save it shows, in the operator's words.
QString replayNote(Connection& connection);

}  // namespace tv::server
