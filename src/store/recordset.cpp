#include "store/recordset.h"

namespace tv {

RecordSet::RecordSet(QStringList columns, QVector<QVector<QVariant>> rows) : m_columns(std::move(columns)) {
    const int n = m_columns.size();
    m_cells.reserve(qsizetype(rows.size()) * n);
    for (const QVector<QVariant>& r : rows)
        for (int c = 0; c < n; ++c) m_cells.append(c < r.size() ? r[c] : QVariant());
    m_rowCount = rows.size();
}

RecordSet::RecordSet(QStringList columns, QVector<QVariant> cells)
    : m_columns(std::move(columns)), m_cells(std::move(cells)) {
    m_rowCount = m_columns.isEmpty() ? 0 : int(m_cells.size() / m_columns.size());
}

void RecordSet::setRow(int r, const QVector<QVariant>& values) {
    if (r < 0 || r >= m_rowCount) return;
    const int n = m_columns.size();
    for (int c = 0; c < n; ++c) m_cells[qsizetype(r) * n + c] = c < values.size() ? values[c] : QVariant();
}

QVector<QVariant> RecordSet::row(int r) const {
    if (r < 0 || r >= m_rowCount) return {};
    return m_cells.mid(qsizetype(r) * m_columns.size(), m_columns.size());
}

int RecordSet::columnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void RecordSet::setPosition(int pos) {
    m_pos = qBound(-1, pos, m_rowCount);
}

QVariant RecordSet::field(const QString& name) const {
    if (m_pos < 0 || m_pos >= m_rowCount) return {};
    return value(m_pos, name);
}

QVariant RecordSet::value(int row, int col) const {
    if (row < 0 || row >= m_rowCount || col < 0 || col >= m_columns.size()) return {};
    return m_cells[qsizetype(row) * m_columns.size() + col];
}

QVariant RecordSet::value(int row, const QString& name) const {
    return value(row, columnIndex(name));
}

bool RecordSet::findNext(const std::function<bool(const RecordSet&)>& pred) {
    if (m_pos < 0) m_pos = 0;
    for (; m_pos < m_rowCount; ++m_pos)
        if (pred(*this)) return true;
    return false;
}

bool RecordSet::findFirst(const QString& column, const QVariant& value) {
    const int i = indexOf(column, value.toString());
    m_pos = i < 0 ? m_rowCount : i;
    return i >= 0;
}

int RecordSet::indexOf(const QString& column, const QString& value) const {
    const int c = columnIndex(column);
    if (c < 0) return -1;
    const int n = m_columns.size();
    for (int r = 0; r < m_rowCount; ++r) {
        const QVariant& v = m_cells[qsizetype(r) * n + c];
        if (!v.isNull() && v.toString() == value) return r;
    }
    return -1;
}

}  // namespace tv
