#pragma once
#include <QString>
#include <QVariantList>

namespace tv {

class Connection;

// Rows inserted into one table several at a time: each statement carries up to 50 rows
// (INSERT ... VALUES (...), (...), ...), so that a file of tens of thousands of rows costs a few hundred
// statements (and on the server as many round trips); the two statement shapes (a full batch and the
// rest) are prepared once by the connection. A row the table refuses fails the statement: the caller's
// transaction is then rolled back whole. (On the file the statement says OR FAIL, which spares it the
// journal it would otherwise keep to undo a part of itself.)
class BatchInsert {
public:
    // table(columns): the columns every row gives, in order.
    BatchInsert(Connection& db, const QString& table, const QStringList& columns);
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // One row's values, as many as columns; written when the batch is full.
    void add(const QVariantList& values);
    // Writes the rows not written yet. Must be called before the transaction commits.
    void flush();

private:
    QString statement(int rows) const;

    Connection& m_db;
    QString m_head;   // INSERT INTO table(columns) VALUES
    QString m_row;    // (?, ?, ...)
    static constexpr int kBatch = 50;  // rows a statement carries
    QString m_full;   // the statement of a full batch
    QVariantList m_params;
    int m_rows = 0;
};

// Rows of one table changed several at a time by their key: each statement carries up to 50 rows
// (UPDATE t SET c = CASE key WHEN ? THEN ? ... ELSE c END, ... WHERE key IN (...)), so that filling
// tens of thousands of lines costs a few hundred statements instead of one each (on the server, round
// trips). The ELSE keeps each column's own type for the values, on the server too.
class BatchUpdate {
public:
    // table: columns changed, keyColumn: the key that names a row.
    BatchUpdate(Connection& db, const QString& table, const QString& keyColumn, const QStringList& columns);
    BatchUpdate(const BatchUpdate&) = delete;
    BatchUpdate& operator=(const BatchUpdate&) = delete;

    // One row: its key and its new values, as many as columns; written when the batch is full.
    void add(const QVariant& key, const QVariantList& values);
    // Writes the rows not written yet. Must be called before the transaction commits.
    void flush();

private:
    QString statement(int rows) const;

    Connection& m_db;
    QString m_table, m_key;
    QStringList m_columns;
    static constexpr int kBatch = 50;  // rows a statement carries
    QString m_full;                    // the statement of a full batch
    QVariantList m_keys;
    QList<QVariantList> m_values;
};

}  // namespace tv
