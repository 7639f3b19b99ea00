/*
 * Implements the engine-neutral parts of Connection and the scope-bound Transaction. Outside a
 * transaction, a Transaction begins a write or snapshot transaction; inside one, it opens a
 * uniquely named savepoint instead. commit or commitWith marks it done. Otherwise the destructor
 * rolls back the transaction or the savepoint.
 */
#include "store/connection.h"

#include <atomic>

namespace tv {

void Connection::checkParameters(const QVariantList& params) {
    for (const QVariant& v : params) {
        // Only text and single-character values can hold a NUL; all other types pass unchecked.
        if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QChar) continue;
        if (v.toString().contains(QChar(0)))
            throw DbError(DbErrorKind::DataType, 0,
                          QStringLiteral("文字中含有空字符（NUL），不能写入或查找，本次操作未执行。"));
    }
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
    RecordSet rs = query(sql, params);
    return rs.isEmpty() ? QVariant() : rs.value(0, 0);
}

QList<RecordSet> Connection::doRunBatch(const QList<Statement>& statements) {
    QList<RecordSet> out;
    out.reserve(statements.size());
    // Statements run in order through the prepared path, so each one sees what the earlier ones
    // wrote.
    for (const Statement& s : statements) out << doQueryPrepared(s.sql, s.params);
    return out;
}

QList<RecordSet> Connection::doCommitWith(const QList<Statement>& statements) {
    QList<RecordSet> out = doRunBatch(statements);
    commitTransaction();
    return out;
}

Transaction::Transaction(Connection& conn, Mode mode) : m_conn(conn), m_nested(conn.inTransaction()) {
    // One counter is shared by every Transaction, giving each savepoint a distinct name (sp1, sp2,
    // ...), so nested savepoints never share a name.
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
    // Errors are swallowed because a destructor that throws while an exception unwinds would end
    // the program.
    try {
        if (m_nested)
            m_conn.rollbackToSavepoint(m_name);
        else
            m_conn.rollbackTransaction();
    } catch (...) {
    }
}

QList<RecordSet> Transaction::commitWith(const QList<Statement>& statements) {
    // Parameters are checked before anything runs, so a NUL throws before any statement is sent.
    for (const Statement& s : statements) Connection::checkParameters(s.params);
    if (m_done) return {};
    if (m_nested) {
        QList<RecordSet> out = m_conn.doRunBatch(statements);
        commit();
        return out;
    }
    // A failure leaves the transaction to the destructor's rollback (a server's ended one is not touched).
    QList<RecordSet> out = m_conn.doCommitWith(statements);
    // Set only after success; if doCommitWith throws, m_done stays false and the destructor rolls
    // back.
    m_done = true;
    return out;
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
