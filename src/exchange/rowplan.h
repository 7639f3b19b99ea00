#pragma once
// The plan an import makes for each row of a sheet: its fate, its values, and what was refused.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace tv::exchange {

// One refused value: the row as the spreadsheet numbers it (the heading is row 1), the column's heading,
// the value found and what was expected.
struct RowError {
    int row = 0;
    QString column;
    QString value;
    QString expected;
    // "第 5 行 商品名称：“” —— 商品名称不能为空"
    QString text() const;
};

// Same: an existing entry or line whose values the row repeats (written nowhere, counted apart).
enum class Fate { Add, Change, Refuse, Same };
QString fateText(Fate fate);  // 新增, 修改, 拒绝, 不变

// The values of one row by column. An import holds tens of thousands of rows: the column list is shared
// by every row, the texts are kept one after another in one string.
class RowValues {
public:
    static constexpr qsizetype kMaxColumns = 16;     // a target has at most a dozen fields
    static constexpr qsizetype kMaxText = 0xfffe;    // characters a row's values take together
    RowValues() = default;
    // Every row of a sheet holds the same columns: the list is shared, the values filled by set().
    explicit RowValues(const QStringList& columns) : m_columns(columns) {}
    void set(qsizetype index, QStringView text) {
        if (index < 0 || index >= kMaxColumns) return;
        // A row is read only when far shorter (16,000 characters), and what the check changes adds at
        // most twice a value.
        if (m_text.size() + text.size() > kMaxText) throw std::length_error("一行的内容过长");
        m_spans[index] = Span{quint16(m_text.size()), quint16(text.size())};
        m_text += text;
    }
    // The column's text; empty when the row has none.
    QString value(const QString& column) const { return view(column).toString(); }
    QStringView view(const QString& column) const {
        const qsizetype i = indexOf(column);
        if (i < 0 || m_spans[i].at == kNone) return {};
        return QStringView(m_text).sliced(m_spans[i].at, m_spans[i].size);
    }
    bool contains(const QString& column) const {
        const qsizetype i = indexOf(column);
        return i >= 0 && m_spans[i].at != kNone;
    }
    void insert(const QString& column, const QString& text) {
        qsizetype i = indexOf(column);
        if (i < 0 && m_columns.size() < kMaxColumns) {
            m_columns << column;
            i = m_columns.size() - 1;
        }
        set(i, text);  // the old text stays behind, unread
    }
    void reserve(qsizetype characters) { m_text.reserve(characters); }
    const QStringList& columns() const { return m_columns; }
    // No column has a value (a row refused as read).
    bool isEmpty() const {
        for (const Span& s : m_spans)
            if (s.at != kNone) return false;
        return true;
    }
    // As bytes, for a list that keeps its rows out of memory (RowPlanList): the column list only when it
    // is not the list's shared one.
    qsizetype encodedSize(const QStringList& shared) const;
    char* writeTo(char* at, const QStringList& shared) const;  // returns the position after the bytes
    // Reads what writeTo wrote; returns the position after it.
    static const char* readFrom(const char* at, const QStringList& shared, RowValues* out);

private:
    static constexpr quint16 kNone = 0xffff;
    struct Span {
        quint16 at = kNone;  // kNone: the row has no such value
        quint16 size = 0;
    };
    qsizetype indexOf(const QString& column) const {
        // The names asked for are mostly the very strings of the list (copies share their text).
        for (qsizetype i = 0; i < m_columns.size() && i < kMaxColumns; ++i)
            if (m_columns.at(i).constData() == column.constData() && m_columns.at(i).size() == column.size()) return i;
        const qsizetype i = m_columns.indexOf(column);
        return i < kMaxColumns ? i : -1;
    }
    QStringList m_columns;
    QString m_text;
    std::array<Span, kMaxColumns> m_spans{};
};

struct RowPlan {
    int row = 0;  // sheet row number
    Fate fate = Fate::Add;
    QString code;
    RowValues values;               // column -> text as read (trimmed)
    QStringList changes;            // 修改: "商品名称：旧 → 新"
    QList<RowError> errors;
    qint64 lineId = 0;              // opening balances: the line filled or changed (0: a new line)
};

// The row plans of an import, in sheet order. A file may hold hundreds of thousands of rows: the plans
// are kept as bytes, and all but the newest few hundred kilobytes in a temporary file, so that what the
// list holds in memory is a few bytes a row (where each plan starts, its fate) however long the file.
// A plan read from the list is a copy: replace() puts a changed one back.
class RowPlanList {
public:
    static constexpr qsizetype kDefaultChunk = 256 * 1024;
    // chunk: the bytes kept in memory before they go to the file (and the bytes read from it at a time).
    RowPlanList() : RowPlanList(kDefaultChunk) {}
    explicit RowPlanList(qsizetype chunk);
    ~RowPlanList();
    RowPlanList(RowPlanList&& other) noexcept;
    RowPlanList& operator=(RowPlanList&& other) noexcept;
    RowPlanList(const RowPlanList&) = delete;
    RowPlanList& operator=(const RowPlanList&) = delete;

    qsizetype size() const { return m_offsets.size(); }
    bool isEmpty() const { return m_offsets.isEmpty(); }
    void reserve(qsizetype rows);
    void clear();
    void append(const RowPlan& plan);
    RowPlanList& operator<<(const RowPlan& plan) {
        append(plan);
        return *this;
    }
    RowPlan at(qsizetype i) const;
    RowPlan operator[](qsizetype i) const { return at(i); }
    RowPlan first() const { return at(0); }
    QString code(qsizetype i) const;  // at(i).code, without reading the rest
    Fate fate(qsizetype i) const { return Fate(m_fates.at(i)); }
    void replace(qsizetype i, const RowPlan& plan);
    // The bytes the list holds in memory (not counting the plan read last).
    qsizetype memoryBytes() const;

    // Reading in order: each step gives a copy.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = RowPlan;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = RowPlan;
        const_iterator(const RowPlanList* list, qsizetype i) : m_list(list), m_i(i) {}
        RowPlan operator*() const { return m_list->at(m_i); }
        const_iterator& operator++() {
            ++m_i;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }

    private:
        const RowPlanList* m_list;
        qsizetype m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    void encode(const RowPlan& plan, QByteArray& out) const;  // appended to out
    // n bytes stored at the offset, valid until the next call.
    const char* bytesAt(qint64 offset, qint64 n) const;
    void writeOut();

    struct Spill;
    qsizetype m_chunk;
    QStringList m_columns;          // the column list the rows share (set by the first row)
    QList<qint64> m_offsets;        // where each plan starts (past the file's end: in m_tail)
    QByteArray m_fates;             // each plan's fate, to count them without reading the plans
    QByteArray m_tail;              // the newest plans, not yet written out
    std::unique_ptr<Spill> m_spill; // the temporary file, once there is one
};

}  // namespace tv::exchange
