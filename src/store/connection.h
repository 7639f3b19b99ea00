#pragma once
#include "store/dberror.h"
#include "store/recordset.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct sqlite3;

namespace tv {

// The one encrypted database connection. Every value reaches SQL as a bound '?' parameter.
class Connection {
public:
    enum class OpenMode { ExistingOnly, Create };

    // Opens the file with the key and verifies the key. Throws DbError:
    // a missing file, a file that is not a database or a wrong key.
    static std::unique_ptr<Connection> open(const QString& file, const QString& key,
                                            OpenMode mode = OpenMode::ExistingOnly);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString fileName() const { return m_file; }

    // Runs one statement; returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& params = {});
    // Runs several statements without parameters (schema scripts).
    void execScript(const QString& sql);
    RecordSet query(const QString& sql, const QVariantList& params = {});
    // First column of the first row, Null when there is none.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    qint64 lastInsertId() const;
    bool tableExists(const QString& name);
    bool inTransaction() const;

    // Writes a consistent copy of the whole database into a new file (an existing one is replaced),
    // through the engine's online backup, encrypted with this connection's key; then opens the copy with
    // the key and checks its integrity. On any failure the file is removed and DbError thrown, its
    // message saying why (cannot write, disk full, check failed).
    void backupTo(const QString& file);

    sqlite3* handle() const { return m_db; }

private:
    Connection(sqlite3* db, QString file) : m_db(db), m_file(std::move(file)) {}
    [[noreturn]] void fail(int rc, const QString& sql) const;

    sqlite3* m_db;
    QString m_file;
    QByteArray m_key;  // for the backup copy, which is keyed like the database
};

// Scope-bound transaction: commits on commit(), rolls back on scope exit otherwise.
// Nested use becomes a savepoint.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_conn;
    bool m_nested;
    bool m_done = false;
    QString m_name;
};

}  // namespace tv
