#include "store/recordset.h"

namespace tv {

RecordSet::RecordSet(QStringList columns, QVector<QVector<QVariant>> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

int RecordSet::columnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void RecordSet::setPosition(int pos) {
    m_pos = qBound(-1, pos, int(m_rows.size()));
}

QVariant RecordSet::field(const QString& name) const {
    if (m_pos < 0 || m_pos >= m_rows.size()) return {};
    return value(m_pos, name);
}

QVariant RecordSet::value(int row, int col) const {
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_columns.size()) return {};
    return m_rows[row][col];
}

QVariant RecordSet::value(int row, const QString& name) const {
    return value(row, columnIndex(name));
}

bool RecordSet::findNext(const std::function<bool(const RecordSet&)>& pred) {
    if (m_pos < 0) m_pos = 0;
    for (; m_pos < m_rows.size(); ++m_pos)
        if (pred(*this)) return true;
    return false;
}

bool RecordSet::findFirst(const QString& column, const QVariant& value) {
    const int i = indexOf(column, value.toString());
    m_pos = i < 0 ? int(m_rows.size()) : i;
    return i >= 0;
}

int RecordSet::indexOf(const QString& column, const QString& value) const {
    const int c = columnIndex(column);
    if (c < 0) return -1;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QVariant& v = m_rows[r][c];
        if (!v.isNull() && v.toString() == value) return r;
    }
    return -1;
}

}  // namespace tv
