#pragma once
#include "store/dberror.h"
#include "store/dialect.h"
#include "store/recordset.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct pg_conn;

namespace tv {

// A connection to a PostgreSQL server over libpq. The statements are the same as on the file:
// '?' placeholders (rewritten to $1, $2, ... outside quotes), every value sent as a text parameter.
// The password never passes through here: libpq takes it from the service file or ~/.pgpass.
class PgConnection {
public:
    // conninfo: a postgresql:// URI, "service=name" or libpq key=value pairs. Throws DbError
    // (Kind::CantConnect) when the server cannot be reached or refuses the login.
    static std::unique_ptr<PgConnection> open(const QString& conninfo);

    // Creates the database conninfo names (UTF8, byte-order collation "C" so codes sort as in the
    // file) through the server's maintenance database. Returns false when it exists already.
    static bool createDatabase(const QString& conninfo);
    // Drops the database conninfo names (tests); no error when it is not there.
    static void dropDatabase(const QString& conninfo);
    // The connection text with another database name (the rest, service included, kept).
    static QString withDatabase(const QString& conninfo, const QString& dbname);

    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    Dialect dialect() const { return Dialect::PostgreSQL; }
    QString databaseName() const;

    // Runs one statement; returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& params = {});
    // Runs several statements without parameters (schema scripts).
    void execScript(const QString& sql);
    RecordSet query(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Runs an INSERT and returns the counter the server gave the new row (RETURNING its counter column).
    qint64 insert(const QString& sql, const QVariantList& params = {});
    qint64 lastInsertId() const { return m_lastId; }
    bool tableExists(const QString& name);
    bool inTransaction() const;

    // Creates the per-connection scratch tables; after a reconnect they are created again.
    void ensureScratchTables();

    // Transactions: the outermost is BEGIN (READ COMMITTED, or one read-only snapshot for reports),
    // nested ones are savepoints.
    enum class Isolation { ReadCommitted, Snapshot };
    void begin(Isolation isolation = Isolation::ReadCommitted);
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // Rewrites '?' placeholders outside quoted text, quoted names and comments as $1, $2, ...
    static QByteArray rewritePlaceholders(const QString& sql);

private:
    explicit PgConnection(pg_conn* conn, QString conninfo);
    struct Result;
    Result run(const QString& sql, const QVariantList& params);
    [[noreturn]] void fail(const Result& r, const QString& sql);
    void configureSession();

    pg_conn* m_conn;
    QString m_conninfo;
    qint64 m_lastId = 0;
    int m_depth = 0;
    int m_savepoint = 0;
    bool m_scratch = false;
};

// Scope-bound transaction on a server connection: commits on commit(), rolls back on scope exit
// otherwise. Nested use becomes a savepoint, so a caught error rolls back only its own part.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& conn,
                           PgConnection::Isolation isolation = PgConnection::Isolation::ReadCommitted);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void commit();

private:
    PgConnection& m_conn;
    int m_depth;
    bool m_done = false;
};

}  // namespace tv
