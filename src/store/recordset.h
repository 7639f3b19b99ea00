#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace tv {

// A client-side snapshot of a query result with a current position.
// Position -1 is before the first row (BOF), rowCount() is after the last (EOF).
class RecordSet {
public:
    RecordSet() = default;
    RecordSet(QStringList columns, QVector<QVector<QVariant>> rows);

    const QStringList& columns() const { return m_columns; }
    int columnCount() const { return m_columns.size(); }
    int rowCount() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int columnIndex(const QString& name) const;  // case-insensitive, -1 if absent

    // Positioning
    int position() const { return m_pos; }
    void setPosition(int pos);
    bool bof() const { return m_pos < 0 || m_rows.isEmpty(); }
    bool eof() const { return m_pos >= m_rows.size() || m_rows.isEmpty(); }
    void moveFirst() { m_pos = m_rows.isEmpty() ? 0 : 0; }
    void moveLast() { m_pos = m_rows.size() - 1; }
    void moveNext() { if (m_pos < m_rows.size()) ++m_pos; }
    void movePrevious() { if (m_pos >= 0) --m_pos; }

    // Values of the current row (Null when there is no current row or no such column)
    QVariant field(const QString& name) const;
    QString text(const QString& name) const { return field(name).toString(); }
    // Values by row
    QVariant value(int row, int col) const;
    QVariant value(int row, const QString& name) const;
    const QVector<QVariant>& row(int r) const { return m_rows.at(r); }
    // Replaces a row's values (the row read again after a write); the position stays.
    void setRow(int r, QVector<QVariant> values) { m_rows[r] = std::move(values); }

    // Moves to the first row, from the current position on, that matches; EOF when none.
    bool findNext(const std::function<bool(const RecordSet&)>& pred);
    // Searches from the first row; leaves the position on the match or at EOF.
    bool findFirst(const QString& column, const QVariant& value);
    // Index of the first row whose column equals value (text comparison), or -1.
    int indexOf(const QString& column, const QString& value) const;

private:
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_pos = 0;
};

}  // namespace tv
