#pragma once
#include "store/dberror.h"
#include "store/dialect.h"
#include "store/recordset.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace tv {

// One statement with its values, for statements run together.
struct Statement {
    QString sql;
    QVariantList params;
};

struct ConnectionOptions {
    // How long a statement waits for another program's lock before it gives up (Busy).
    int busyTimeoutMs = 5000;
    // Page cache of decoded pages in MiB; 0 keeps the engine's default (about 2 MB).
    int cacheMb = 0;
    // Open for reading only, whatever the file allows.
    bool readOnly = false;
};

// The one database connection. Every value reaches SQL as a bound '?' parameter.
//
// This is the seam between the program and the database engine: nothing outside src/store knows which
// engine runs behind it. Statements are written in the SQL that SQLite and PostgreSQL both accept, with
// '?' placeholders (an engine that numbers its parameters rewrites them, e.g. to $1, $2, ...). Engine
// errors arrive as DbError with a portable kind. The encrypted SQLite file is the one engine today
// (sqliteconnection.cpp); a server engine implements the protected do* operations the same way.
class Connection {
public:
    enum class OpenMode { ExistingOnly, Create };

    using Options = ConnectionOptions;

    // Opens the encrypted database file with the key and verifies the key. Throws DbError: a missing
    // file (MissingFile), a file that is not a database or a wrong key (NotADatabaseOrWrongKey), a lock
    // held longer than the busy timeout (Busy). A file or folder that cannot be written is opened for
    // reading (isReadOnly()).
    static std::unique_ptr<Connection> open(const QString& file, const QString& key,
                                            OpenMode mode = OpenMode::ExistingOnly, const Options& options = {});
    static std::unique_ptr<Connection> open(const QString& file, const QString& key, const Options& options) {
        return open(file, key, OpenMode::ExistingOnly, options);
    }

    // Opens a database on a PostgreSQL server: a service name of pg_service.conf or a connection text
    // (see PgConnection::conninfoFor). The password comes from libpq's service file or ~/.pgpass, or is
    // given (from the desktop keyring). Throws DbError (CantConnect) when the server cannot be reached
    // or refuses the login. readOnly: the session writes nothing (isReadOnly()).
    static std::unique_ptr<Connection> openServer(const QString& serviceOrText, const QString& password = QString(),
                                                  bool readOnly = false);
    // A connection for reports only: of a list of hosts a standby when one answers (the primary
    // otherwise), read-only, without the scratch tables a standby cannot hold.
    static std::unique_ptr<Connection> openReportServer(const QString& serviceOrText, const QString& password = QString());

    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The database file (or the server's data source) as the operator knows it.
    virtual QString fileName() const = 0;
    // True when nothing can be written: every write fails with DbError kind ReadOnly.
    virtual bool isReadOnly() const = 0;
    // The engine behind the connection, for the few statements that differ between them.
    virtual Dialect dialect() const = 0;
    // Creates the per-connection scratch tables when they are not there (a server connection makes them
    // again after a reconnect).
    virtual void ensureScratchTables() = 0;

    // Runs one statement; returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& params = {}) {
        checkParameters(params);
        return doExec(sql, params);
    }
    // Runs one INSERT and returns the key the database gave the new row (keyColumn: the table's counter).
    qint64 insert(const QString& sql, const QVariantList& params = {}, const QString& keyColumn = QStringLiteral("id")) {
        checkParameters(params);
        return doInsert(sql, params, keyColumn);
    }
    // Runs several statements without parameters (schema scripts).
    void execScript(const QString& sql) { doExecScript(sql); }
    RecordSet query(const QString& sql, const QVariantList& params = {}) {
        checkParameters(params);
        return doQuery(sql, params);
    }
    // A statement the program runs again and again with other values (the voucher save's): a server
    // prepares it once per connection as a named statement and afterwards only executes it; the file
    // runs it as query does.
    RecordSet queryPrepared(const QString& sql, const QVariantList& params = {}) {
        checkParameters(params);
        return doQueryPrepared(sql, params);
    }
    // Statements run in the open transaction, one after the other (each sees what the ones before it
    // wrote); their results in order (an empty record set for a statement without rows). A server
    // receives them in one request (pipelined, each prepared once per connection), together with the
    // transaction's BEGIN when nothing was sent since it. A failure throws DbError, the transaction is
    // then to be rolled back. Outside a transaction they run as single statements.
    QList<RecordSet> runBatch(const QList<Statement>& statements) {
        for (const Statement& s : statements) checkParameters(s.params);
        return doRunBatch(statements);
    }
    // First column of the first row, Null when there is none.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Whether a table or view of that name exists (case-insensitive).
    virtual bool tableExists(const QString& name) = 0;
    virtual bool inTransaction() const = 0;

    // Writes a consistent copy of the whole database into a new file (an existing one is replaced),
    // through the engine's online backup, encrypted with this connection's key; then opens the copy with
    // the key and checks its integrity. On any failure the file is removed and DbError thrown, its
    // message saying why (cannot write, disk full, check failed).
    virtual void backupTo(const QString& file) = 0;
    // Re-encrypts the whole database file under `key` (a passphrase, or a raw key "x'<64 hex>'"); the
    // copies made afterwards by backupTo use it too. A change cut short leaves the old key. Throws
    // DbError (a server's database has no key of its own).
    virtual void changeKey(const QString& key) = 0;

    // The store's own net under the rules' checks, the same for every engine: a text parameter holding
    // a NUL character is refused (DbError, kind DataType) before anything reaches the engine. A server
    // takes text up to its first NUL, so "0302\0X" would find, change or delete row 0302; the file
    // would store the NUL. Other control characters are the rules' concern (checkStoredText): copies
    // between databases carry stored text as it is.
    static void checkParameters(const QVariantList& params);

protected:
    Connection() = default;

    virtual int doExec(const QString& sql, const QVariantList& params) = 0;
    virtual qint64 doInsert(const QString& sql, const QVariantList& params, const QString& keyColumn) = 0;
    virtual void doExecScript(const QString& sql) = 0;
    virtual RecordSet doQuery(const QString& sql, const QVariantList& params) = 0;
    virtual RecordSet doQueryPrepared(const QString& sql, const QVariantList& params) { return doQuery(sql, params); }
    virtual QList<RecordSet> doRunBatch(const QList<Statement>& statements);
    // The last statements of the transaction and its commit (a server: in one request).
    virtual QList<RecordSet> doCommitWith(const QList<Statement>& statements);

    // Transactions (see Transaction). Savepoints are standard SQL; only the start of a transaction differs.
    virtual void beginTransaction() = 0;
    // A transaction that only reads: every statement in it sees the database as it was at its first
    // statement. The engine's default is a plain transaction.
    virtual void beginReadTransaction() { beginTransaction(); }
    virtual void commitTransaction() { doExecScript(QStringLiteral("COMMIT")); }
    virtual void rollbackTransaction() { doExecScript(QStringLiteral("ROLLBACK")); }
    virtual void savepoint(const QString& name) { doExecScript(QStringLiteral("SAVEPOINT ") + name); }
    virtual void releaseSavepoint(const QString& name) { doExecScript(QStringLiteral("RELEASE SAVEPOINT ") + name); }
    virtual void rollbackToSavepoint(const QString& name) {
        doExecScript(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name + QStringLiteral("; RELEASE SAVEPOINT ") + name);
    }

    friend class Transaction;
};

// Scope-bound transaction: commits on commit(), rolls back on scope exit otherwise.
// Nested use becomes a savepoint.
class Transaction {
public:
    // Write: saves and deletes (READ COMMITTED on a server, the write lock at once on the file).
    // ReadSnapshot: a report's statements read one state of the database; they write only to the
    // per-connection scratch tables, which must exist before it begins (schema::ensureScratchTables).
    enum class Mode { Write, ReadSnapshot };
    explicit Transaction(Connection& conn, Mode mode = Mode::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // On a server a commit whose answer is lost is looked up after the reconnect (every write
    // transaction leaves its identity, a save token, with its commit): commit returns when the work is
    // stored, throws ConnectionLost when it is known not to be (the work may run again), and throws
    // ConnectionLost with maybeStored() when the server could not be asked.
    void commit();
    // Runs the last statements of the transaction and commits, on a server in one request; their results.
    QList<RecordSet> commitWith(const QList<Statement>& statements);

private:
    Connection& m_conn;
    bool m_nested;
    bool m_done = false;
    QString m_name;
};

// Runs fn and returns its value; an engine error it raises is answered with fallback instead. Inside a
// transaction fn runs in a savepoint of its own, so that its error is rolled back and the transaction
// goes on: a server refuses every further statement of a transaction after an error that was not
// rolled back. A lost connection, an aborted transaction or a conflict with another operator is never
// ignored: the transaction is gone and the caller must hear of it.
template <class F, class T>
T orFallback(Connection& conn, F&& fn, T fallback) {
    const auto fatal = [](const DbError& e) {
        return e.kind() == DbErrorKind::ConnectionLost || e.kind() == DbErrorKind::Aborted ||
               e.kind() == DbErrorKind::Retryable;
    };
    try {
        if (!conn.inTransaction()) return fn();
        Transaction sp(conn);
        T value = fn();
        sp.commit();
        return value;
    } catch (const DbError& e) {
        if (fatal(e)) throw;
        return fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

// Whether a transaction that failed with e may simply be run again from its start: the server chose it
// as the loser of a conflict (serialization failure, deadlock), or the connection broke and the work is
// known not to be stored. A commit whose outcome could not be looked up may have stored it.
inline bool canRunAgain(const DbError& e) {
    if (e.kind() == DbErrorKind::Retryable) return true;
    return e.kind() == DbErrorKind::ConnectionLost && !e.maybeStored();
}

}  // namespace tv
