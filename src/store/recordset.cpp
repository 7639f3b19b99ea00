/*
 * Implements the column store behind RecordSet. Each column keeps a kind and an 8-byte slot per
 * row, packs its text and byte cells one after another in a single byte block, and keeps any other
 * QVariant in a side list whose index sits in the slot. Builder fills the columns cell by cell,
 * moving to the next row after the last column, and finish hands them to a RecordSet cut or padded
 * to whole rows. Row edits append the new cells to a column and then move the kind and slot into
 * place. Reads rebuild a QVariant from kind and slot, while number, utf8 and indexOf read the slot
 * directly.
 */
#include "store/recordset.h"

#include <algorithm>
#include <cstring>

namespace tv {

void RecordSet::Column::appendBytes(Kind k, const char* data, qsizetype n) {
    Slot s;
    // Offset and length locate the cell inside the shared block: after a 3-byte text, a 5-byte
    // text gets offset 3, length 5.
    s.t.offset = quint32(bytes.size());
    s.t.length = quint32(n);
    bytes.append(data, n);
    kinds.append(k);
    cells.append(s);
}

void RecordSet::Column::append(const QVariant& v) {
    switch (v.typeId()) {
    // An invalid QVariant becomes Null; other integer types such as int are not matched here and
    // fall through to Other.
    case QMetaType::UnknownType: return appendNull();
    case QMetaType::LongLong: return appendInteger(v.toLongLong());
    case QMetaType::Double: return appendReal(v.toDouble());
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(v.constData());
        // A null string stays one (Other); text is kept as UTF-8.
        if (!text.isNull()) {
            const QByteArray utf8 = text.toUtf8();
            return appendBytes(Kind::Text, utf8.constData(), utf8.size());
        }
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
        if (!b.isNull()) return appendBytes(Kind::Bytes, b.constData(), b.size());
        break;
    }
    default: break;
    }
    // Everything not stored typed lands here, with the slot's integer holding its index in other.
    Slot s;
    s.i = other.size();
    other.append(v);
    kinds.append(Kind::Other);
    cells.append(s);
}

QVariant RecordSet::Column::value(qsizetype row) const {
    const Slot& s = cells[row];
    switch (kinds[row]) {
    case Kind::Null: return {};
    case Kind::Integer: return QVariant(qlonglong(s.i));
    case Kind::Real: return QVariant(s.d);
    case Kind::Text:
        return QVariant(QString::fromUtf8(bytes.constData() + s.t.offset, qsizetype(s.t.length)));
    case Kind::Bytes: return QVariant(bytes.mid(qsizetype(s.t.offset), qsizetype(s.t.length)));
    case Kind::Other: return other[qsizetype(s.i)];
    }
    return {};
}

RecordSet RecordSet::Builder::finish(QStringList columns) {
    RecordSet rs;
    rs.m_columns = std::move(columns);
    // m_rows counts only finished rows: with 2 columns and 5 cells appended it is 2, so the first
    // column's third entry is cut off below.
    rs.m_rowCount = m_rows;
    rs.m_data = std::move(m_data);
    rs.m_data.resize(rs.m_columns.size());
    for (Column& c : rs.m_data) {
        // Cells of a row left incomplete do not count; a column the builder did not have is Null.
        c.kinds.resize(m_rows, Kind::Null);
        c.cells.resize(m_rows, Slot{0});
    }
    m_data.clear();
    m_col = 0;
    m_rows = 0;
    return rs;
}

RecordSet::RecordSet(QStringList columns, QVector<QVector<QVariant>> rows) {
    const int n = int(columns.size());
    // A row shorter than the column list is padded with invalid QVariants (stored as Null); extra
    // values are ignored.
    Builder b(n, rows.size());
    for (const QVector<QVariant>& r : rows)
        for (int c = 0; c < n; ++c) b.append(c < r.size() ? r[c] : QVariant());
    *this = b.finish(std::move(columns));
}

RecordSet::RecordSet(QStringList columns, QVector<QVariant> cells) {
    const int n = int(columns.size());
    // A trailing partial row is dropped by finish; with no columns nothing is appended, since
    // next() would index an empty vector.
    Builder b(n, n ? cells.size() / n : 0);
    if (n > 0)
        for (const QVariant& v : cells) b.append(v);
    *this = b.finish(std::move(columns));
}

void RecordSet::setRow(int r, const QVector<QVariant>& values) {
    if (r < 0 || r >= m_rowCount) return;
    // The new values go to the end of their columns and are moved into the row's place.
    for (int c = 0; c < m_data.size(); ++c) {
        Column& col = m_data[c];
        col.append(c < values.size() ? values[c] : QVariant());
        // takeLast removes what append just added, so the column stays at m_rowCount entries and
        // only the kind and slot at r change.
        col.kinds[r] = col.kinds.takeLast();
        col.cells[r] = col.cells.takeLast();
    }
}

void RecordSet::insertRow(int r, const QVector<QVariant>& values) {
    // r is clamped so that inserting past the end appends; insert shifts the later rows down by
    // one.
    r = std::clamp(r, 0, m_rowCount);
    // As setRow: appended to the columns, then moved into place.
    for (int c = 0; c < m_data.size(); ++c) {
        Column& col = m_data[c];
        col.append(c < values.size() ? values[c] : QVariant());
        col.kinds.insert(r, col.kinds.takeLast());
        col.cells.insert(r, col.cells.takeLast());
    }
    ++m_rowCount;
}

void RecordSet::removeRow(int r) {
    if (r < 0 || r >= m_rowCount) return;
    for (Column& col : m_data) {
        // The removed row's bytes and Other entries stay in their blocks; only its kind and slot
        // go.
        col.kinds.remove(r);
        col.cells.remove(r);
    }
    --m_rowCount;
    // A position at EOF follows the shrinking row count, e.g. from 10 to 9.
    if (m_pos > m_rowCount) m_pos = m_rowCount;
}

QVector<QVariant> RecordSet::row(int r) const {
    if (r < 0 || r >= m_rowCount) return {};
    QVector<QVariant> out;
    out.reserve(m_data.size());
    for (const Column& c : m_data) out.append(c.value(r));
    return out;
}

int RecordSet::columnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void RecordSet::setPosition(int pos) {
    // With 10 rows, setPosition(15) gives 10 (EOF) and setPosition(-5) gives -1 (BOF).
    m_pos = qBound(-1, pos, m_rowCount);
}

QVariant RecordSet::field(const QString& name) const {
    if (m_pos < 0 || m_pos >= m_rowCount) return {};
    return value(m_pos, name);
}

QVariant RecordSet::value(int row, int col) const {
    if (row < 0 || row >= m_rowCount || col < 0 || col >= m_columns.size()) return {};
    return m_data[col].value(row);
}

double RecordSet::number(int row, int col) const {
    if (row < 0 || row >= m_rowCount || col < 0 || col >= m_columns.size()) return 0;
    const Column& c = m_data[col];
    switch (c.kinds[row]) {
    case Kind::Null: return 0;
    case Kind::Integer: return double(c.cells[row].i);
    case Kind::Real: return c.cells[row].d;
    default: return c.value(row).toDouble();
    }
}

QByteArrayView RecordSet::utf8(int row, int col) const {
    if (row < 0 || row >= m_rowCount || col < 0 || col >= m_columns.size()) return {};
    const Column& c = m_data[col];
    if (c.kinds[row] != Kind::Text) return {};
    const Slot& s = c.cells[row];
    // The view points into the column's byte block without copying.
    return QByteArrayView(c.bytes.constData() + s.t.offset, qsizetype(s.t.length));
}

QVariant RecordSet::value(int row, const QString& name) const {
    return value(row, columnIndex(name));
}

bool RecordSet::findNext(const std::function<bool(const RecordSet&)>& pred) {
    // pred reads the current row through *this, so m_pos is moved before each call; no match
    // leaves it at rowCount (EOF).
    if (m_pos < 0) m_pos = 0;
    for (; m_pos < m_rowCount; ++m_pos)
        if (pred(*this)) return true;
    return false;
}

bool RecordSet::findFirst(const QString& column, const QVariant& value) {
    // The value is compared as text; no match puts the position at EOF.
    const int i = indexOf(column, value.toString());
    m_pos = i < 0 ? m_rowCount : i;
    return i >= 0;
}

int RecordSet::indexOf(const QString& column, const QString& value) const {
    const int c = columnIndex(column);
    if (c < 0) return -1;
    const Column& col = m_data[c];
    const QByteArray utf8 = value.toUtf8();
    for (int r = 0; r < m_rowCount; ++r) {
        switch (col.kinds[r]) {
        // A Null cell never matches, not even an empty value.
        case Kind::Null: break;
        case Kind::Text: {
            // Compared as stored, without making a string of every cell.
            const Slot& s = col.cells[r];
            if (qsizetype(s.t.length) == utf8.size() &&
                std::memcmp(col.bytes.constData() + s.t.offset, utf8.constData(), size_t(utf8.size())) == 0)
                return r;
            break;
        }
        default: {
            const QVariant v = col.value(r);
            // Numbers compare by their text form: Integer 42 matches "42".
            if (!v.isNull() && v.toString() == value) return r;
        }
        }
    }
    return -1;
}

}  // namespace tv
