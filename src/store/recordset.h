#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

namespace tv {

// A client-side snapshot of a query result with a current position.
// Position -1 is before the first row (BOF), rowCount() is after the last (EOF).
// The cells are kept by column, typed: a number is 8 bytes in its column's block, a text its UTF-8 bytes in
// the column's text block; a cell becomes a QVariant only when it is read. A result of many rows costs a few
// allocations per column, not one per cell.
class RecordSet {
    // What a cell holds. Other: any further QVariant (a hand-built set's dates, ints, bools), kept as given.
    enum class Kind : quint8 { Null, Integer, Real, Text, Bytes, Other };
    union Slot {
        qint64 i;
        double d;
        struct {
            quint32 offset, length;
        } t;
    };
    struct Column {
        QVector<Kind> kinds;
        QVector<Slot> cells;
        QByteArray bytes;         // Text and Bytes cells, one after the other
        QVector<QVariant> other;  // Other cells; the slot holds the index
        void reserve(qsizetype rows) {
            kinds.reserve(rows);
            cells.reserve(rows);
        }
        void appendNull() {
            kinds.append(Kind::Null);
            cells.append(Slot{0});
        }
        void appendInteger(qint64 v) {
            kinds.append(Kind::Integer);
            cells.append(Slot{v});
        }
        void appendReal(double v) {
            Slot s;
            s.d = v;
            kinds.append(Kind::Real);
            cells.append(s);
        }
        void appendBytes(Kind k, const char* data, qsizetype n);
        void append(const QVariant& v);
        QVariant value(qsizetype row) const;
    };

public:
    // Collects the cells of a result row by row, each into its column's typed block.
    class Builder {
    public:
        // rows: how many rows to make room for, when known.
        explicit Builder(int columns, qsizetype rows = 0) : m_data(columns) {
            if (rows > 0)
                for (Column& c : m_data) c.reserve(rows);
        }
        void appendNull() { next().appendNull(); }
        void appendInteger(qint64 v) { next().appendInteger(v); }
        void appendReal(double v) { next().appendReal(v); }
        void appendText(const char* utf8, qsizetype n) { next().appendBytes(Kind::Text, utf8, n); }
        void appendBytes(const char* data, qsizetype n) { next().appendBytes(Kind::Bytes, data, n); }
        void append(const QVariant& cell) { next().append(cell); }
        // The result; the builder is left empty.
        RecordSet finish(QStringList columns);

    private:
        Column& next() {
            Column& c = m_data[m_col];
            if (++m_col == m_data.size()) {
                m_col = 0;
                ++m_rows;
            }
            return c;
        }
        QVector<Column> m_data;
        int m_col = 0;
        int m_rows = 0;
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
    // Typed reads without a QVariant, for code that walks many rows: a cell as a number (NULL is 0,
    // text is parsed), and a text cell's UTF-8 bytes, valid while the record set lives (empty for a
    // cell that is not text).
    double number(int row, int col) const;
    QByteArrayView utf8(int row, int col) const;
    // Replaces a row's values (the row read again after a write); the position stays.
    void setRow(int r, const QVector<QVariant>& values);
    // Inserts a row before row r (at the end for r = rowCount()), or removes row r; the position's number
    // stays (at most rowCount()).
    void insertRow(int r, const QVector<QVariant>& values);
    void removeRow(int r);

    // Moves to the first row, from the current position on, that matches; EOF when none.
    bool findNext(const std::function<bool(const RecordSet&)>& pred);
    // Searches from the first row; leaves the position on the match or at EOF.
    bool findFirst(const QString& column, const QVariant& value);
    // Index of the first row whose column equals value (text comparison), or -1.
    int indexOf(const QString& column, const QString& value) const;

private:
    QStringList m_columns;
    QVector<Column> m_data;
    int m_rowCount = 0;
    int m_pos = 0;
};

}  // namespace tv
