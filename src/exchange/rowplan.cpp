/*
 * Turns row plans into length-prefixed byte records and back, and keeps those records for
 * RowPlanList. Appended records collect in an in-memory tail; once it reaches the chunk size, the
 * tail is written to a temporary file, so a plan's offset counts file bytes first and then tail
 * bytes. Reads from the file go through one window that is refilled when a wanted range lies
 * outside it. RowValues writes its own part and leaves out its column list when that list equals
 * the shared one taken from the first appended plan.
 */
#include "exchange/rowplan.h"

#include <QTemporaryFile>

#include <cstring>

namespace tv::exchange {

QString RowError::text() const {
    // Column, value and expected are filled by one multi-argument arg() call, so a % sequence
    // inside a value is not read as a placeholder.
    return QStringLiteral("第 %1 行 %2：“%3” —— %4").arg(row).arg(column, value, expected);
}

QString fateText(Fate fate) {
    switch (fate) {
    case Fate::Add: return QStringLiteral("新增");
    case Fate::Change: return QStringLiteral("修改");
    case Fate::Same: return QStringLiteral("不变");
    case Fate::Refuse: break;
    }
    // Refuse breaks out of the switch to reach this line, as does any value outside the enum.
    return QStringLiteral("拒绝");
}

namespace {

// A plan as bytes: every field a whole number of 16-bit units, so that each plan and each text in it
// starts 2-aligned and a text is read back as it lies.
// A plan is measured first and then written into room made once.
template <class T>
void put(char*& at, T v) {
    // Every field is an even number of bytes, so every text stays 2-aligned.
    static_assert(sizeof(T) % 2 == 0);
    std::memcpy(at, &v, sizeof v);
    at += sizeof v;
}
void putText(char*& at, QStringView s) {
    // The count is in UTF-16 units, not bytes. For example, "ab" takes 4 + 4 = 8 bytes, which
    // matches textSize.
    put<quint32>(at, quint32(s.size()));
    const qsizetype bytes = s.size() * qsizetype(sizeof(char16_t));
    if (bytes > 0) std::memcpy(at, s.utf16(), size_t(bytes));
    at += bytes;
}
qsizetype textSize(QStringView s) { return 4 + s.size() * qsizetype(sizeof(char16_t)); }
template <class T>
T take(const char*& at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    at += sizeof v;
    return v;
}
QString takeText(const char*& at) {
    const quint32 n = take<quint32>(at);
    // n comes from the count that putText stored. The QString constructor copies the characters
    // out of the buffer.
    QString s(reinterpret_cast<const QChar*>(at), qsizetype(n));
    at += qsizetype(n) * qsizetype(sizeof(char16_t));
    return s;
}

// The import cannot go on without its temporary file (a full disk): the operator gets the reason.
[[noreturn]] void fail(const char* what, const QFile& file) {
    // The text goes into a std::runtime_error, which carries it to the operator.
    throw std::runtime_error(QStringLiteral("导入用的临时文件无法%1：%2").arg(QString::fromUtf8(what), file.errorString()).toStdString());
}

}  // namespace

qsizetype RowValues::encodedSize(const QStringList& shared) const {
    // The parts are 2 for the own-list flag, the text, and 16 spans of two 16-bit values each.
    qsizetype n = 2 + textSize(m_text) + qsizetype(sizeof m_spans);
    // QStringList compares by value, so a row holding a copy of the shared list is written without
    // columns.
    if (m_columns != shared) {
        n += 2;
        for (const QString& c : m_columns) n += textSize(c);
    }
    return n;
}

char* RowValues::writeTo(char* at, const QStringList& shared) const {
    const bool own = m_columns != shared;
    put<quint16>(at, own ? 1 : 0);
    if (own) {
        put<quint16>(at, quint16(m_columns.size()));
        for (const QString& c : m_columns) putText(at, c);
    }
    putText(at, m_text);
    for (const Span& s : m_spans) {
        put<quint16>(at, s.at);
        put<quint16>(at, s.size);
    }
    return at;
}

const char* RowValues::readFrom(const char* at, const QStringList& shared, RowValues* out) {
    // A nonzero flag means the row carries its own column list; otherwise the shared list is
    // copied in.
    if (take<quint16>(at) != 0) {
        const quint16 n = take<quint16>(at);
        out->m_columns.clear();
        for (quint16 i = 0; i < n; ++i) out->m_columns << takeText(at);
    } else {
        out->m_columns = shared;
    }
    out->m_text = takeText(at);
    for (Span& s : out->m_spans) {
        s.at = take<quint16>(at);
        s.size = take<quint16>(at);
    }
    return at;
}

struct RowPlanList::Spill {
    QTemporaryFile file;
    qint64 size = 0;           // bytes written out
    QByteArray window;         // bytes of the file read last
    qint64 windowAt = -1;      // their offset
};

// The chunk size is never below 64 bytes.
RowPlanList::RowPlanList(qsizetype chunk) : m_chunk(std::max<qsizetype>(chunk, 64)) {}
RowPlanList::~RowPlanList() = default;
RowPlanList::RowPlanList(RowPlanList&& other) noexcept = default;
RowPlanList& RowPlanList::operator=(RowPlanList&& other) noexcept = default;

void RowPlanList::reserve(qsizetype rows) {
    m_offsets.reserve(rows);
    m_fates.reserve(rows);
}

void RowPlanList::clear() {
    m_offsets.clear();
    m_fates.clear();
    m_tail.clear();
    m_spill.reset();
}

void RowPlanList::encode(const RowPlan& p, QByteArray& out) const {
    // The counts are written as 16-bit values, so entries past 65,535 are dropped.
    const qsizetype changes = std::min<qsizetype>(p.changes.size(), 0xffff);
    const qsizetype errors = std::min<qsizetype>(p.errors.size(), 0xffff);
    // length leaves out its own 4 bytes: 4 for the row, 8 for the line id, the code, the values,
    // and two 16-bit counts.
    qsizetype length = 4 + 8 + textSize(p.code) + p.values.encodedSize(m_columns) + 2 + 2;
    for (qsizetype i = 0; i < changes; ++i) length += textSize(p.changes.at(i));
    for (qsizetype i = 0; i < errors; ++i) {
        const RowError& e = p.errors.at(i);
        length += 4 + textSize(e.column) + textSize(e.value) + textSize(e.expected);
    }
    const qsizetype start = out.size();
    out.resize(start + 4 + length);
    char* at = out.data() + start;
    put<quint32>(at, quint32(length));
    put<qint32>(at, p.row);
    put<qint64>(at, p.lineId);
    putText(at, p.code);
    at = p.values.writeTo(at, m_columns);
    put<quint16>(at, quint16(changes));
    for (qsizetype i = 0; i < changes; ++i) putText(at, p.changes.at(i));
    put<quint16>(at, quint16(errors));
    for (qsizetype i = 0; i < errors; ++i) {
        const RowError& e = p.errors.at(i);
        put<qint32>(at, e.row);
        putText(at, e.column);
        putText(at, e.value);
        putText(at, e.expected);
    }
    // The measured size must match the bytes written exactly, or later offsets would point into
    // the wrong plan.
    Q_ASSERT(at == out.constData() + out.size());
}

void RowPlanList::append(const RowPlan& plan) {
    // The first plan after construction or clear() sets the shared column list.
    if (m_offsets.isEmpty() && !m_spill) m_columns = plan.values.columns();
    // If the file holds 262,144 bytes and the tail holds 100, the plan starts at 262,244.
    m_offsets << (m_spill ? m_spill->size : 0) + m_tail.size();
    m_fates.append(char(plan.fate));
    // Room is reserved once for a chunk plus some extra, so appends do not reallocate before the
    // tail is written out.
    if (m_tail.capacity() < m_chunk) m_tail.reserve(m_chunk + 4096);
    encode(plan, m_tail);
    // Writing out here keeps the tail at about one chunk plus one plan.
    if (m_tail.size() >= m_chunk) writeOut();
}

void RowPlanList::writeOut() {
    if (!m_spill) {
        m_spill = std::make_unique<Spill>();
        // The temporary file is made only when the first chunk is written out.
        if (!m_spill->file.open()) fail("建立", m_spill->file);
    }
    if (!m_spill->file.seek(m_spill->size) || m_spill->file.write(m_tail) != m_tail.size())
        fail("写入", m_spill->file);
    m_spill->size += m_tail.size();
    m_tail.truncate(0);  // the room stays for the next plans
}

const char* RowPlanList::bytesAt(qint64 offset, qint64 n) const {
    const qint64 written = m_spill ? m_spill->size : 0;
    // Bytes still in the tail are returned in place and stay valid until the tail changes.
    if (offset >= written) return m_tail.constData() + (offset - written);
    Spill& s = *m_spill;
    // The window is refilled when the range is not wholly inside it. At least a chunk is read, so
    // neighbouring plans hit the same window.
    if (s.windowAt < 0 || offset < s.windowAt || offset + n > s.windowAt + s.window.size()) {
        if (!s.file.seek(offset)) fail("读取", s.file);
        s.window = s.file.read(std::max<qint64>(n, m_chunk));
        s.windowAt = offset;
        if (s.window.size() < n) fail("读取", s.file);
    }
    return s.window.constData() + (offset - s.windowAt);
}

QString RowPlanList::code(qsizetype i) const {
    // The code comes after the length, the row and the line id.
    constexpr qint64 kCodeAt = 4 + 4 + 8;
    const qint64 offset = m_offsets.at(i);
    // The code's length is read first; the second call then makes sure the whole code lies in one
    // buffer, because a refill can invalidate the first pointer.
    const char* at = bytesAt(offset, kCodeAt + 4) + kCodeAt;
    const quint32 n = take<quint32>(at);
    at = bytesAt(offset, kCodeAt + 4 + qint64(n) * 2) + kCodeAt;
    return takeText(at);
}

RowPlan RowPlanList::at(qsizetype i) const {
    const qint64 offset = m_offsets.at(i);
    const char* head = bytesAt(offset, 4);
    const quint32 length = take<quint32>(head);
    // The record's full length is asked for, so the whole record lies in one buffer. The +4 skips
    // past the length field.
    const char* at = bytesAt(offset, 4 + qint64(length)) + 4;
    RowPlan p;
    // The fate is kept only in m_fates, never in the record.
    p.fate = fate(i);
    p.row = take<qint32>(at);
    p.lineId = take<qint64>(at);
    p.code = takeText(at);
    at = RowValues::readFrom(at, m_columns, &p.values);
    for (quint16 n = take<quint16>(at); n > 0; --n) p.changes << takeText(at);
    for (quint16 n = take<quint16>(at); n > 0; --n) {
        RowError e;
        e.row = take<qint32>(at);
        e.column = takeText(at);
        e.value = takeText(at);
        e.expected = takeText(at);
        p.errors << e;
    }
    return p;
}

void RowPlanList::replace(qsizetype i, const RowPlan& plan) {
    // The fate is set first, since it is not part of the bytes compared below.
    m_fates[i] = char(plan.fate);
    QByteArray bytes;
    encode(plan, bytes);
    const qint64 offset = m_offsets.at(i);
    const char* old = bytesAt(offset, 4);
    const quint32 oldLength = take<quint32>(old);
    if (qint64(oldLength) + 4 != bytes.size()) {
        // Longer or shorter: the plan goes to the end, its old bytes stay unread.
        m_offsets[i] = (m_spill ? m_spill->size : 0) + m_tail.size();
        m_tail += bytes;
        if (m_tail.size() >= m_chunk) writeOut();
        return;
    }
    const char* stored = bytesAt(offset, bytes.size());
    // A plan with identical bytes writes nothing.
    if (std::memcmp(stored, bytes.constData(), size_t(bytes.size())) == 0) return;
    const qint64 written = m_spill ? m_spill->size : 0;
    // Records still in the tail are overwritten in memory.
    if (offset >= written) {
        std::memcpy(m_tail.data() + (offset - written), bytes.constData(), size_t(bytes.size()));
        return;
    }
    Spill& s = *m_spill;
    if (!s.file.seek(offset) || s.file.write(bytes) != bytes.size()) fail("写入", s.file);
    // bytesAt above left the plan's bytes in the window: they change with it.
    std::memcpy(s.window.data() + (offset - s.windowAt), bytes.constData(), size_t(bytes.size()));
}

qsizetype RowPlanList::memoryBytes() const {
    // Capacities are counted rather than sizes, so the room the tail keeps after writeOut() still
    // counts.
    return m_offsets.capacity() * qsizetype(sizeof(qint64)) + m_fates.capacity() + m_tail.capacity() +
           (m_spill ? m_spill->window.capacity() : 0);
}

}  // namespace tv::exchange
