/*
 * Gives the rules server helpers without the engine: the first six functions forward to
 * PgConnection's statics of the same name, and the rest read a live server connection's
 * replication state. stateOf and replayNote cast the generic Connection down to PgConnection and
 * return nothing for a database file. describe turns the ServerState that stateOf fills into the
 * operator's one line.
 */
#include "store/serverlink.h"

#include "store/pgconnection.h"

namespace tv::server {

bool isConnectionText(const QString& text) { return PgConnection::isConnectionText(text); }
bool isDefinedService(const QString& name) { return PgConnection::isDefinedService(name); }
QString conninfoFor(const QString& serviceOrText) { return PgConnection::conninfoFor(serviceOrText); }
bool carriesSecret(const QString& conninfo) { return PgConnection::carriesSecret(conninfo); }
bool createDatabase(const QString& conninfo) { return PgConnection::createDatabase(conninfo); }
void dropDatabase(const QString& conninfo) { PgConnection::dropDatabase(conninfo); }

std::optional<ServerState> stateOf(Connection& connection) {
    auto* pg = dynamic_cast<PgConnection*>(&connection);
    // A database file is no PgConnection, so the cast gives null and there is no state to report.
    if (!pg) return std::nullopt;
    ServerState state;
    state.host = pg->serverAddress();
    // pg_stat_replication shows its states only to a login allowed to read the server's statistics.
    const RecordSet r = pg->query(QStringLiteral(
        "SELECT pg_is_in_recovery(), current_setting('synchronous_standby_names'), "
        "CASE WHEN pg_has_role('pg_read_all_stats', 'USAGE') THEN "
        "(SELECT count(*) FROM pg_stat_replication WHERE sync_state IN ('sync', 'quorum')) END"));
    state.standby = r.value(0, 0).toBool();
    state.synchronousNames = r.value(0, 1).toString();
    // The CASE gives NULL when the login lacks pg_read_all_stats; that is stored as -1, the
    // unknown count that describe leaves unstated.
    state.synchronousOnline = r.value(0, 2).isNull() ? -1 : r.value(0, 2).toInt();
    return state;
}

QString replayNote(Connection& connection) {
    auto* pg = dynamic_cast<PgConnection*>(&connection);
    if (!pg) return {};
    // A standby is behind when it has received more than it replayed, or no longer receives at all; an
    // idle primary leaves an up-to-date standby's last replayed time old, which is no lag.
    const RecordSet r = pg->query(QStringLiteral(
        "SELECT pg_is_in_recovery(), "
        "pg_last_wal_receive_lsn() IS DISTINCT FROM pg_last_wal_replay_lsn() "
        "OR NOT EXISTS (SELECT 1 FROM pg_stat_wal_receiver WHERE status = 'streaming'), "
        "to_char(pg_last_xact_replay_timestamp(), 'YYYY-MM-DD HH24:MI:SS'), "
        "COALESCE(EXTRACT(EPOCH FROM now() - pg_last_xact_replay_timestamp()), 0)::int"));
    // A note comes only when the server is in recovery, is flagged as behind, and its last
    // replayed transaction is over 5 seconds old. A standby that has replayed nothing yet gets 0
    // from COALESCE, so no note. Example: 3 seconds gives empty; 12 gives a note saying 12.
    if (!r.value(0, 0).toBool() || !r.value(0, 1).toBool() || r.value(0, 3).toInt() <= 5) return {};
    return QStringLiteral("报表数据来自备用服务器，只到 %1 为止（落后约 %2 秒），此后的保存尚未包括在内")
        .arg(r.value(0, 2).toString())
        .arg(r.value(0, 3).toInt());
}

QString describe(const ServerState& s) {
    QString line = QStringLiteral("服务器 %1（%2）").arg(s.host, s.standby ? QStringLiteral("备用服务器，只读")
                                                                      : QStringLiteral("主服务器，保存写在这里"));
    // A standby's line names no synchronous standbys, since it writes nothing.
    if (s.standby) return line;
    if (s.synchronousNames.trimmed().isEmpty())
        return line + QStringLiteral("；没有同步备用服务器：这台服务器损坏时，最近的保存只在它的磁盘上");
    line += QStringLiteral("；同步备用服务器 %1").arg(s.synchronousNames.trimmed());
    if (s.synchronousOnline == 0) return line + QStringLiteral("，现在没有一台在线：保存会一直等它确认");
    if (s.synchronousOnline > 0) return line + QStringLiteral("，在线 %1 台：每次保存都等它确认").arg(s.synchronousOnline);
    // Reached with -1: this login cannot see the count, so none is given.
    return line + QStringLiteral("：每次保存都等它确认");
}

}  // namespace tv::server
