#include "store/connection.h"

#include <atomic>

namespace tv {

QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
    RecordSet rs = query(sql, params);
    return rs.isEmpty() ? QVariant() : rs.value(0, 0);
}

Transaction::Transaction(Connection& conn, Mode mode) : m_conn(conn), m_nested(conn.inTransaction()) {
    static std::atomic<int> counter = 0;
    if (m_nested) {
        m_name = QStringLiteral("sp%1").arg(++counter);
        m_conn.savepoint(m_name);
    } else if (mode == Mode::ReadSnapshot) {
        m_conn.beginReadTransaction();
    } else {
        m_conn.beginTransaction();
    }
}

Transaction::~Transaction() {
    if (m_done) return;
    try {
        if (m_nested)
            m_conn.rollbackToSavepoint(m_name);
        else
            m_conn.rollbackTransaction();
    } catch (...) {
    }
}

void Transaction::commit() {
    if (m_done) return;
    if (m_nested)
        m_conn.releaseSavepoint(m_name);
    else
        m_conn.commitTransaction();
    m_done = true;
}

}  // namespace tv
