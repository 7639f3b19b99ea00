#pragma once
#include "store/connection.h"

#include <QByteArray>
#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

namespace tv {

// The encrypted SQLite file behind Connection. Prepared statements are kept per SQL text, so a save
// that repeats the same INSERT a hundred times prepares it once.
class SqliteConnection final : public Connection {
public:
    static std::unique_ptr<Connection> open(const QString& file, const QString& key, OpenMode mode,
                                            const Options& options);
    ~SqliteConnection() override;

    QString fileName() const override { return m_file; }
    bool isReadOnly() const override { return m_readOnly; }
    Dialect dialect() const override { return Dialect::SQLite; }
    void ensureScratchTables() override;
    bool tableExists(const QString& name) override;
    bool inTransaction() const override;
    void backupTo(const QString& file) override;
    void changeKey(const QString& key) override;

    // The number of statements kept prepared (benchmarks and tests of the cache).
    int cachedStatements() const { return m_cache.size(); }
    static constexpr int kCacheCapacity = 128;

protected:
    int doExec(const QString& sql, const QVariantList& params) override;
    qint64 doInsert(const QString& sql, const QVariantList& params, const QString& keyColumn) override;
    void doExecScript(const QString& sql) override;
    RecordSet doQuery(const QString& sql, const QVariantList& params) override;
    void beginTransaction() override;
    void beginReadTransaction() override;

private:
    SqliteConnection(sqlite3* db, QString file) : m_db(db), m_file(std::move(file)) {}
    // A prepared statement for the text, from the cache or newly prepared; params bound.
    sqlite3_stmt* statement(const QString& sql, const QVariantList& params);
    [[noreturn]] void fail(int rc, const QString& sql) const;

    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        quint64 lastUse = 0;
    };
    sqlite3* m_db;
    QString m_file;
    QByteArray m_key;  // for the backup copy, which is keyed like the database
    bool m_readOnly = false;
    QHash<QByteArray, Cached> m_cache;
    quint64 m_uses = 0;
};

}  // namespace tv
