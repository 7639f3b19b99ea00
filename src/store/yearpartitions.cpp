#include "store/yearpartitions.h"

#include "store/connection.h"
#include "store/dberror.h"
#include "store/pgconnection.h"
#include "store/schema.h"

#include <QRegularExpression>
#include <algorithm>

namespace tv {

namespace {

bool onServer(Connection& conn) { return dynamic_cast<PgConnection*>(&conn) != nullptr; }

// Names and bounds are the program's own (a table of the layout, a year as a number): the statements
// that take them are DDL, which has no parameters.
QString partitionName(const QString& table, int year) { return QStringLiteral("%1_y%2").arg(table).arg(year); }
QString bounds(int year) { return QStringLiteral("FOR VALUES FROM (%1) TO (%2)").arg(year).arg(year + 1); }

QList<int> calendarYears(Connection& conn) {
    const RecordSet rs = conn.query(QStringLiteral("SELECT DISTINCT year FROM kjrl ORDER BY year"));
    QList<int> out;
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, 0).toInt();
    return out;
}

// Whether the table (a partition) has the enabled trigger of that name.
bool hasEnabledTrigger(Connection& conn, const QString& table, const QString& trigger) {
    return conn.scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON "
                                      "c.oid=t.tgrelid WHERE c.relname=? AND pg_catalog.pg_table_is_visible(c.oid) AND "
                                      "t.tgname=? AND t.tgenabled<>'D'"),
                       {table, trigger})
               .toInt() > 0;
}

// The year's partition of `table`. When the default partition holds rows of the year (saved before the
// year was in the calendar), they go into the new table before it is attached, and leave the default
// partition with its seal trigger held: a row moved is no change to the ledger.
void makePartition(Connection& conn, const QString& table, int year) {
    const QString name = partitionName(table, year);
    const QString fallback = table + QStringLiteral("_default");
    const bool hasRows = conn.scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE year=? LIMIT 1) r")
                                         .arg(fallback),
                                     {year})
                             .toInt() > 0;
    if (!hasRows) {
        conn.execScript(QStringLiteral("CREATE TABLE %1 PARTITION OF %2 %3").arg(name, table, bounds(year)));
        return;
    }
    const QString cols = schema::columnList(table).join(QLatin1Char(','));
    conn.execScript(QStringLiteral("CREATE TABLE %1 (LIKE %2 INCLUDING DEFAULTS INCLUDING CONSTRAINTS)").arg(name, table));
    conn.exec(QStringLiteral("INSERT INTO %1 (%3) SELECT %3 FROM %2 WHERE year=?").arg(name, fallback, cols), {year});
    const QString trigger = QStringLiteral("ledger_seal_") + table;
    const bool held = hasEnabledTrigger(conn, fallback, trigger);
    if (held) conn.execScript(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2").arg(fallback, trigger));
    conn.exec(QStringLiteral("DELETE FROM %1 WHERE year=?").arg(fallback), {year});
    if (held) conn.execScript(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2").arg(fallback, trigger));
    conn.execScript(QStringLiteral("ALTER TABLE %1 ATTACH PARTITION %2 %3").arg(table, name, bounds(year)));
}

// The owner of a table or view and the privileges other roles hold on it (from its access list, whoever
// granted them), as ALTER ... OWNER and GRANT statements (the roles' names quoted by the server), to give
// them to the table built in its place.
QStringList ownerAndGrants(Connection& conn, const QString& relation, bool view) {
    QStringList out;
    const RecordSet owner = conn.query(QStringLiteral("SELECT quote_ident(pg_get_userbyid(relowner)), relowner <> (SELECT oid "
                                                      "FROM pg_roles WHERE rolname=current_user) FROM pg_class WHERE oid=?::regclass"),
                                       {relation});
    if (!owner.isEmpty() && owner.value(0, 1).toBool())
        out << QStringLiteral("ALTER %1 %2 OWNER TO %3").arg(view ? QStringLiteral("VIEW") : QStringLiteral("TABLE"), relation,
                                                             owner.value(0, 0).toString());
    const RecordSet rs = conn.query(
        QStringLiteral("SELECT a.privilege_type, CASE WHEN a.grantee=0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) "
                       "END FROM pg_class c, aclexplode(c.relacl) a WHERE c.oid=?::regclass AND a.grantee<>c.relowner "
                       "ORDER BY 2, 1"),
        {relation});
    for (int r = 0; r < rs.rowCount(); ++r)
        out << QStringLiteral("GRANT %1 ON %2 TO %3").arg(rs.value(r, 0).toString(), relation, rs.value(r, 1).toString());
    return out;
}

// The views over the voucher tables.
const QStringList& views() {
    static const QStringList v{QStringLiteral("ckvview"), QStringLiteral("ckvbstbview")};
    return v;
}

}  // namespace

bool YearPartitions::isPartitioned(Connection& conn) {
    if (!onServer(conn)) return false;
    return conn.scalar(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_partitioned_table p JOIN pg_catalog.pg_class c ON "
                                      "c.oid=p.partrelid WHERE c.relname='ckv' AND pg_catalog.pg_table_is_visible(c.oid)"))
               .toInt() > 0;
}

QList<int> YearPartitions::years(Connection& conn, const QString& table) {
    QList<int> out;
    if (!onServer(conn)) return out;
    const RecordSet rs = conn.query(
        QStringLiteral("SELECT c.relname FROM pg_catalog.pg_inherits i JOIN pg_catalog.pg_class c ON c.oid=i.inhrelid "
                       "JOIN pg_catalog.pg_class p ON p.oid=i.inhparent WHERE p.relname=? AND "
                       "pg_catalog.pg_table_is_visible(p.oid)"),
        {table});
    static const QRegularExpression named(QStringLiteral("_y(\\d+)$"));
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QRegularExpressionMatch m = named.match(rs.value(r, 0).toString());
        if (m.hasMatch()) out << m.captured(1).toInt();
    }
    std::sort(out.begin(), out.end());
    return out;
}

QStringList YearPartitions::ensure(Connection& conn) {
    QStringList made;
    if (!onServer(conn) || conn.isReadOnly() || !isPartitioned(conn)) return made;
    const QList<int> calendar = calendarYears(conn);
    Transaction tx(conn);
    for (const QString& table : schema::yearTables()) {
        const QList<int> have = years(conn, table);
        for (int year : calendar) {
            if (have.contains(year)) continue;
            makePartition(conn, table, year);
            made << partitionName(table, year);
        }
    }
    tx.commit();
    return made;
}

YearPartitions::Converted YearPartitions::convert(Connection& conn) {
    if (!onServer(conn))
        throw DbError(DbError::Kind::Other, 0, QStringLiteral("数据文件不分区：按会计年度分区只用于服务器上的数据库"));
    if (isPartitioned(conn))
        throw DbError(DbError::Kind::Other, 0, QStringLiteral("服务器上的数据库已经按会计年度分区，未改动"));
    Converted done;
    Transaction tx(conn);
    done.years = calendarYears(conn);
    // The views read both tables: they go first and come back over the new ones, with their privileges.
    QStringList grants;
    for (const QString& v : views()) {
        if (!conn.tableExists(v)) continue;
        grants << ownerAndGrants(conn, v, true);
        conn.execScript(QStringLiteral("DROP VIEW ") + v);
    }
    static const QRegularExpression onYearTable(QStringLiteral(" ON (code|ckv)\\("));
    for (const QString& table : schema::yearTables()) {
        const QString building = table + QStringLiteral("_by_year");
        const QString cols = schema::columnList(table).join(QLatin1Char(','));
        grants << ownerAndGrants(conn, table, false);
        // The counter's last value (also of rows deleted since): the new counter goes on from there.
        const qint64 counted = conn.scalar(QStringLiteral("SELECT coalesce(pg_sequence_last_value(pg_get_serial_sequence(?, "
                                                          "'id')::regclass), 0)"),
                                           {table})
                                   .toLongLong();
        const qint64 highest = conn.scalar(QStringLiteral("SELECT coalesce(max(id), 0) FROM ") + table).toLongLong();
        const qint64 rows = conn.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();

        conn.execScript(schema::createStatement(table, Dialect::PostgreSQL, building));
        conn.execScript(QStringLiteral("CREATE TABLE %1_default PARTITION OF %2 DEFAULT").arg(table, building));
        for (int year : std::as_const(done.years))
            conn.execScript(QStringLiteral("CREATE TABLE %1 PARTITION OF %2 %3").arg(partitionName(table, year), building, bounds(year)));
        conn.exec(QStringLiteral("INSERT INTO %1 (%3) SELECT %3 FROM %2").arg(building, table, cols));
        const qint64 copied = conn.scalar(QStringLiteral("SELECT count(*) FROM ") + building).toLongLong();
        if (copied != rows)
            throw DbError(DbError::Kind::Other, 0,
                          QStringLiteral("分区后 %1 的行数不符（原有 %2 行，分区后 %3 行），已全部撤销").arg(table).arg(rows).arg(copied));
        conn.execScript(QStringLiteral("DROP TABLE ") + table);
        conn.execScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(building, table));
        // The counter keeps the table's name, as it had.
        const QString sequence =
            conn.scalar(QStringLiteral("SELECT pg_get_serial_sequence(?, 'id')"), {table}).toString();
        conn.execScript(QStringLiteral("ALTER SEQUENCE %1 RENAME TO %2_id_seq").arg(sequence, table));
        const qint64 next = std::max(counted, highest);
        conn.query(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), ?, ?)"),
                   {table, std::max<qint64>(next, 1), next > 0});
        for (const QString& st : schema::indexStatements(Dialect::PostgreSQL))
            if (st.contains(onYearTable) && st.contains(QStringLiteral(" ON %1(").arg(table))) conn.execScript(st);
        if (table == QLatin1String("code")) done.headers = copied;
        else done.lines = copied;
    }
    for (const QString& st : schema::viewStatements())
        if (views().contains(st.simplified().section(QLatin1Char(' '), 2, 2))) conn.execScript(st);
    for (const QString& g : std::as_const(grants)) conn.execScript(g);
    schema::ensureSealTriggers(conn);
    for (const QString& table : schema::yearTables()) conn.execScript(QStringLiteral("ANALYZE ") + table);
    tx.commit();
    return done;
}

}  // namespace tv
