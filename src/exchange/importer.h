#pragma once
#include "core/codestructure.h"
#include "core/message.h"
#include "exchange/sheetreader.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <stdexcept>
#include <optional>

namespace tv {
class Session;
struct DictionaryKind;
}

namespace tv::exchange {

// What a sheet can be imported into.
enum class ImportTarget { Goods, Departments, Suppliers, Opening };

// "goods", "departments", "suppliers", "opening" (the command line's words); false when none.
bool importTargetOf(const QString& word, ImportTarget* target);
// The name the operator log and the messages use: 商品, 部门, 往来单位, 期初数据.
QString importTargetName(ImportTarget target);
// The right the import needs: the right to the target's window.
QString importRight(ImportTarget target);

// A column the import fills, with the headings that name it.
struct ImportField {
    QString column;      // the table's column (spye: ckcode, headcode, count, price, amount)
    QString caption;     // as the window shows it, without blanks: 商品编码
    QStringList aliases; // further headings accepted, compared without blanks and case
    bool required = false;
};
QList<ImportField> importFields(ImportTarget target);

// Which sheet column (0-based, -1: none) fills each import field, and the row that holds the headings.
struct ImportMapping {
    int headingRow = 0;       // index in the sheet's rows
    QVector<int> sheetColumn; // by index of importFields()
};

// The headings matched to the fields: the row (among the first ones) that names the most fields is the
// heading row; a heading names a field when it is its caption, a caption of the window's list or one
// of its variants (编码, code, ...), blanks and case ignored.
ImportMapping mapHeadings(ImportTarget target, const SheetRows& sheet);
// The captions of required fields no column fills. defaultStore: opening balances of one store need no
// store column.
QStringList missingRequired(ImportTarget target, const ImportMapping& mapping, const QString& defaultStore = {});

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

enum class Fate { Add, Change, Refuse };
QString fateText(Fate fate);  // 新增, 修改, 拒绝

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
    // No column has a value (a row refused as read).
    bool isEmpty() const {
        for (const Span& s : m_spans)
            if (s.at != kNone) return false;
        return true;
    }

private:
    static constexpr quint16 kNone = 0xffff;
    struct Span {
        quint16 at = kNone;  // kNone: the row has no such value
        quint16 size = 0;
    };
    qsizetype indexOf(const QString& column) const {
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
}  // namespace tv::exchange
// Moved as bytes when the plan's list grows (tens of thousands of rows).
Q_DECLARE_TYPEINFO(tv::exchange::RowValues, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tv::exchange::RowPlan, Q_RELOCATABLE_TYPE);
namespace tv::exchange {

struct ImportPlan {
    ImportTarget target = ImportTarget::Goods;
    QList<RowPlan> rows;
    QStringList missing;  // required columns no column fills: nothing can be imported
    QString failure;      // the file could not be read through: nothing can be imported
    int count(Fate fate) const;
    QList<RowError> errors() const;
    // Every refusal, one line each, in row order.
    QStringList errorLines() const;
};

struct ImportOptions {
    bool update = false;     // 更新已有记录: existing entries take the file's values
    QString defaultStore;    // opening balances without a store column: the store they belong to
    qsizetype expectedRows = 0;  // about how many rows the file holds (SheetRows::expectedRows): room made at once
};

// The import of one sheet into one target: every row checked with the rules of typing before anything
// is written, then everything written in one transaction.
class Importer {
public:
    Importer(Session& session, ImportTarget target, ImportOptions options = {});

    // Checks every row under the mapping; reads the database, writes nothing. The rows are read from the
    // source once, as they come.
    ImportPlan check(const RowSource& rows, const ImportMapping& mapping);
    ImportPlan check(const SheetRows& sheet, const ImportMapping& mapping) { return check(memoryRows(sheet), mapping); }
    // Writes the rows to add and change (refused rows never), in one transaction; the derived columns
    // are recomputed once afterwards and the operator log gets one entry. Refused when the plan has a
    // refused row and goodRowsOnly is false. written: the rows added and changed.
    std::optional<Refusal> write(const ImportPlan& plan, bool goodRowsOnly, int* written = nullptr);

private:
    void checkDictionary(const RowSource& rows, const ImportMapping& mapping, ImportPlan* plan);
    void checkOpening(const RowSource& rows, const ImportMapping& mapping, ImportPlan* plan);
    void writeDictionary(const ImportPlan& plan);
    void writeOpening(const ImportPlan& plan);
    const DictionaryKind& kind() const;

    Session& m_session;
    ImportTarget m_target;
    ImportOptions m_options;
};

// The heading row and one example row of the target's template, as an export table writes them.
struct ImportTemplate {
    QStringList headings;
    QStringList example;
};
ImportTemplate importTemplate(ImportTarget target);
// Writes the template to an .xlsx or .csv file; error: one line when it cannot.
bool writeImportTemplate(ImportTarget target, const QString& file, QString* error);

}  // namespace tv::exchange
