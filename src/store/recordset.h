#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace tv {

// A client-side snapshot of a query result with a current position.
// Position -1 is before the first row (BOF), rowCount() is after the last (EOF).
// The cells are kept in one block, row after row: a result of many rows costs one allocation, not one per row.
class RecordSet {
public:
    // Collects the cells of a result row by row.
    class Builder {
    public:
        explicit Builder(int columns) { Q_UNUSED(columns); }
        void append(QVariant cell) { m_cells.append(std::move(cell)); }
        QVector<QVariant> take() { return std::move(m_cells); }

    private:
        QVector<QVariant> m_cells;
    };

    RecordSet() = default;
    RecordSet(QStringList columns, QVector<QVector<QVariant>> rows);
    // cells: rowCount * columns.size() values, row after row.
    RecordSet(QStringList columns, QVector<QVariant> cells);

    const QStringList& columns() const { return m_columns; }
    int columnCount() const { return m_columns.size(); }
    int rowCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }
    int columnIndex(const QString& name) const;  // case-insensitive, -1 if absent

    // Positioning
    int position() const { return m_pos; }
    void setPosition(int pos);
    bool bof() const { return m_pos < 0 || m_rowCount == 0; }
    bool eof() const { return m_pos >= m_rowCount || m_rowCount == 0; }
    void moveFirst() { m_pos = 0; }
    void moveLast() { m_pos = m_rowCount - 1; }
    void moveNext() { if (m_pos < m_rowCount) ++m_pos; }
    void movePrevious() { if (m_pos >= 0) --m_pos; }

    // Values of the current row (Null when there is no current row or no such column)
    QVariant field(const QString& name) const;
    QString text(const QString& name) const { return field(name).toString(); }
    // Values by row
    QVariant value(int row, int col) const;
    QVariant value(int row, const QString& name) const;
    QVector<QVariant> row(int r) const;
    // Replaces a row's values (the row read again after a write); the position stays.
    void setRow(int r, const QVector<QVariant>& values);

    // Moves to the first row, from the current position on, that matches; EOF when none.
    bool findNext(const std::function<bool(const RecordSet&)>& pred);
    // Searches from the first row; leaves the position on the match or at EOF.
    bool findFirst(const QString& column, const QVariant& value);
    // Index of the first row whose column equals value (text comparison), or -1.
    int indexOf(const QString& column, const QString& value) const;

private:
    QStringList m_columns;
    QVector<QVariant> m_cells;
    int m_rowCount = 0;
    int m_pos = 0;
};

}  // namespace tv
