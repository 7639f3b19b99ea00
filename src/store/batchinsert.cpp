#include "store/batchinsert.h"

#include "store/connection.h"

#include <QStringList>

namespace tv {

BatchInsert::BatchInsert(Connection& db, const QString& table, const QStringList& columns)
    : m_db(db),
      m_head(QStringLiteral("INSERT %1INTO %2(%3) VALUES ")
                 .arg(db.dialect() == Dialect::SQLite ? QStringLiteral("OR FAIL ") : QString(), table,
                      columns.join(QLatin1Char(',')))),
      m_row(QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')')),
      m_full(statement(kBatch)) {
    m_params.reserve(qsizetype(kBatch) * columns.size());
}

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
    m_db.exec(m_rows == kBatch ? m_full : statement(m_rows), m_params);
    m_params.clear();
    m_rows = 0;
}

}  // namespace tv
