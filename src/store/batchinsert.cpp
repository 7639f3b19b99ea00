/*
 * Collects rows and writes them in groups as multi-row INSERT statements, or as UPDATE statements
 * that pick each row's new value by its key with CASE. Each add appends one row's values, and
 * reaching 50 rows runs the statement for a full batch, which the constructor builds once. flush
 * runs a statement sized to the rows still waiting and then empties the buffers, so it must be
 * called before the caller's transaction commits.
 */
#include "store/batchinsert.h"

#include "store/connection.h"

#include <QStringList>

namespace tv {

// m_full is built from statement(), which reads m_head and m_row; they are declared before m_full,
// so they already hold their text when it is initialized.
BatchInsert::BatchInsert(Connection& db, const QString& table, const QStringList& columns)
    : m_db(db),
      m_head(QStringLiteral("INSERT %1INTO %2(%3) VALUES ")
                 .arg(db.dialect() == Dialect::SQLite ? QStringLiteral("OR FAIL ") : QString(), table,
                      columns.join(QLatin1Char(',')))),
      m_row(QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')')),
      m_full(statement(kBatch)) {
    m_params.reserve(qsizetype(kBatch) * columns.size());
}

// Example: columns a,b and rows 2 give m_head followed by "(?,?),(?,?)"; the reserve counts each
// row plus one comma.
QString BatchInsert::statement(int rows) const {
    QString sql = m_head;
    sql.reserve(m_head.size() + rows * (m_row.size() + 1));
    for (int i = 0; i < rows; ++i) {
        if (i > 0) sql += QLatin1Char(',');
        sql += m_row;
    }
    return sql;
}

void BatchInsert::add(const QVariantList& values) {
    m_params += values;
    if (++m_rows == kBatch) flush();
}

void BatchInsert::flush() {
    if (m_rows == 0) return;
    // A remainder, e.g. 3 rows, gets a statement of its own built by statement(3).
    m_db.exec(m_rows == kBatch ? m_full : statement(m_rows), m_params);
    m_params.clear();
    m_rows = 0;
}

// m_full comes last among the initializers because statement() reads m_table, m_key and m_columns.
BatchUpdate::BatchUpdate(Connection& db, const QString& table, const QString& keyColumn, const QStringList& columns)
    : m_db(db), m_table(table), m_key(keyColumn), m_columns(columns), m_full(statement(kBatch)) {}

// Example: key k, column x, rows 2 gives "UPDATE t SET x=CASE k WHEN ? THEN ? WHEN ? THEN ? ELSE x
// END WHERE k IN (?,?)".
QString BatchUpdate::statement(int rows) const {
    QStringList sets;
    for (const QString& c : m_columns) {
        QString set = c + QStringLiteral("=CASE ") + m_key;
        for (int i = 0; i < rows; ++i) set += QStringLiteral(" WHEN ? THEN ?");
        sets << set + QStringLiteral(" ELSE ") + c + QStringLiteral(" END");
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN (%4)")
        .arg(m_table, sets.join(QLatin1Char(',')), m_key, QStringList(rows, QStringLiteral("?")).join(QLatin1Char(',')));
}

void BatchUpdate::add(const QVariant& key, const QVariantList& values) {
    m_keys << key;
    m_values << values;
    if (m_keys.size() == kBatch) flush();
}

void BatchUpdate::flush() {
    if (m_keys.isEmpty()) return;
    QVariantList params;
    params.reserve(m_keys.size() * (2 * m_columns.size() + 1));
    // Parameters follow the placeholders: for each column, one key and value pair per row, then
    // every key again for IN. With 2 columns and 3 rows that is 2*3*2+3 = 15, as reserved.
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        for (qsizetype r = 0; r < m_keys.size(); ++r) params << m_keys.at(r) << m_values.at(r).value(c);
    params << m_keys;
    m_db.exec(m_keys.size() == kBatch ? m_full : statement(int(m_keys.size())), params);
    m_keys.clear();
    m_values.clear();
}

}  // namespace tv
