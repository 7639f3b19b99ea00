#pragma once
#include "store/connection.h"
#include "store/dberror.h"
#include "store/dialect.h"
#include "store/recordset.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct pg_conn;

namespace tv {

// A connection to a PostgreSQL server over libpq, behind the same interface as the file. The statements
// are the same: '?' placeholders (rewritten to $1, $2, ... outside quotes), every value sent as a text
// parameter. The password never passes through here: libpq takes it from the service file or ~/.pgpass.
class PgConnection final : public Connection {
public:
    // conninfo: a postgresql:// URI, "service=name" or libpq key=value pairs. Throws DbError
    // (Kind::CantConnect) when the server cannot be reached or refuses the login.
    // A password, when given, comes from the desktop keyring: it is handed to libpq beside the text and
    // kept nowhere else.
    // readOnly: every transaction of the session is read-only (the server refuses writes with 25006).
    static std::unique_ptr<PgConnection> open(const QString& conninfo, const QString& password = QString(),
                                              bool readOnly = false);

    // A read-only connection for reports: of a list of hosts a standby when one answers; it has no
    // scratch tables (a standby cannot create them).
    static std::unique_ptr<PgConnection> openForReports(const QString& conninfo, const QString& password = QString());

    // Creates the database conninfo names (UTF8, byte-order collation "C" so codes sort as in the
    // file) through the server's maintenance database. Returns false when it exists already.
    static bool createDatabase(const QString& conninfo);
    // Drops the database conninfo names (tests); no error when it is not there.
    static void dropDatabase(const QString& conninfo);
    // The connection text with another database name (the rest, service included, kept).
    static QString withDatabase(const QString& conninfo, const QString& dbname);

    // Whether the text names a server rather than a file: a postgresql:// (or postgres://) URI or
    // libpq key=value pairs ("service=stock", "host=db1 dbname=stock").
    static bool isConnectionText(const QString& text);
    // Whether a service of that name is defined in the service files libpq reads ($PGSERVICEFILE or
    // ~/.pg_service.conf, and pg_service.conf in $PGSYSCONFDIR or the system's folder).
    static bool isDefinedService(const QString& name);
    // The connection text for what the settings hold: a bare word is a service of pg_service.conf,
    // anything else is taken as a connection text. Empty stays empty.
    static QString conninfoFor(const QString& serviceOrText);
    // Whether the connection text carries a password (password= or user:password@ in a URI). Throws
    // DbError (CantConnect) when libpq cannot read the text; the text itself is never repeated.
    static bool carriesSecret(const QString& conninfo);

    // Loads rows into a table through COPY ... FROM STDIN, in the running transaction if there is one.
    // columns: the names as in SQL, rows: values in that order (as bound parameters would be).
    void copyRows(const QString& table, const QStringList& columns, const QVector<QVector<QVariant>>& rows);

    // The server this connection speaks to now, as host:port (本机 for a socket on this machine): with a list
    // of hosts, the one that accepted writes when the connection was made.
    QString serverAddress() const;

    // Requests sent to the server and answered (statements, prepares, transaction commands) since the
    // connection was opened.
    qint64 roundTrips() const { return m_roundTrips; }

    ~PgConnection() override;

    QString fileName() const override;
    bool isReadOnly() const override { return m_readOnly; }
    Dialect dialect() const override { return Dialect::PostgreSQL; }
    bool tableExists(const QString& name) override;
    bool inTransaction() const override;
    // A server database is saved by the server's own backup, not copied by a client.
    void backupTo(const QString& file) override;
    void changeKey(const QString& key) override;

    // Creates the per-connection scratch tables; after a reconnect they are created again.
    void ensureScratchTables() override;
    // After the scratch tables (a read-only transaction cannot create them): makes every later transaction
    // of the session read-only when the connection was opened so.
    void applyReadOnly();

    // Rewrites '?' placeholders outside quoted text, quoted names and comments as $1, $2, ...
    static QByteArray rewritePlaceholders(const QString& sql);

protected:
    int doExec(const QString& sql, const QVariantList& params) override;
    qint64 doInsert(const QString& sql, const QVariantList& params, const QString& keyColumn) override;
    void doExecScript(const QString& sql) override;
    RecordSet doQuery(const QString& sql, const QVariantList& params) override;
    RecordSet doQueryPrepared(const QString& sql, const QVariantList& params) override;
    QList<RecordSet> doRunBatch(const QList<Statement>& statements) override;
    QList<RecordSet> doCommitWith(const QList<Statement>& statements) override;
    void beginTransaction() override;
    void beginReadTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;

private:
    PgConnection(pg_conn* conn, QString conninfo);
    struct Result;
    Result run(const QString& sql, const QVariantList& params, bool prepared = false);
    // One request to the server (counted).
    Result execText(const char* sql);
    // The start of a caller's request: throws Busy when it comes while another's answer is awaited (from
    // a window's timer).
    void startRequest();
    // Whether libpq sent the request (1); when not, the reason is in the connection's error message.
    static bool sendable(int sent);
    // Waits until an answer can be read without blocking, asking the installed ServerWait once it takes
    // long; a request the operator cancels is cancelled on the server, and a connection that does not
    // answer the cancel either is given up as broken.
    void awaitAnswer();
    // The results of the request just sent, as PQexec gives them: the last one (or a COPY's start).
    Result collect();
    // What the waiter shows: the server and whether a commit is waited for.
    QString waitText() const;
    RecordSet records(const Result& r) const;
    // Throws the DbError of a failed statement. A broken connection is opened again first; commit: the
    // statement was COMMIT, whose outcome is then unknown.
    [[noreturn]] void fail(const Result& r, const QString& sql, bool commit = false);
    void configureSession();
    // After the connection broke: connects again with the session settings and the scratch tables of
    // this connection; whether that worked. Whatever was open is gone.
    bool reconnect();
    // The transaction's BEGIN, sent lazily with the first request after Transaction began it.
    void flushBegin();
    // One pipelined request: the pending BEGIN, the statements, and with commit the save token's row
    // and COMMIT; then Sync.
    QList<RecordSet> pipeline(const QList<Statement>& statements, bool commit);
    // A commit whose answer was lost (detail: what libpq said): after reconnecting, the save token is
    // claimed for good. When the claim fails because the token is there, the commit had stored the
    // work: returns. When the claim succeeds, the work was not stored and now never can be: throws
    // ConnectionLost. When the server cannot be asked: throws ConnectionLost with maybeStored().
    void resolveLostCommit(const QString& detail, const QString& token);
    // Whether write transactions leave a save token (the database has table save_token).
    bool keepsTokens();

    pg_conn* m_conn;
    QString m_conninfo;
    bool m_inTransaction = false;  // false again after a reconnect: the transaction is gone
    bool m_beginPending = false;   // begun, BEGIN not yet sent
    bool m_readTransaction = false;  // the open transaction only reads (no save token)
    int m_tokenTable = -1;         // table save_token: -1 not looked at yet
    bool m_scratch = false;
    bool m_readOnly = false;
    bool m_reportsOnly = false;  // a report connection: no scratch tables
    qint64 m_roundTrips = 0;
    bool m_waiting = false;        // an answer is awaited (a nested call is refused)
    bool m_committing = false;     // the request awaited ends in COMMIT
    bool m_waitCancelled = false;  // the operator cancelled the request last awaited
    // Named statements of this connection by their SQL text; gone with the session after a reconnect.
    QHash<QString, QByteArray> m_prepared;
    int m_statementsNamed = 0;  // names are never used twice in a session
};

}  // namespace tv
