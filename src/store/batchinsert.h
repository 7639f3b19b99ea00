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

}  // namespace tv
