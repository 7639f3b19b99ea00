#pragma once
#include "core/codestructure.h"
#include "core/message.h"
#include "exchange/rowplan.h"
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
class Connection;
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
// Why nothing can be imported into the target now (opening balances while a period is closed); nothing
// when the import may go on. The preview, the command line and the write each ask.
std::optional<Refusal> importRefusal(Connection& db, ImportTarget target);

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

struct ImportPlan {
    ImportTarget target = ImportTarget::Goods;
    RowPlanList rows;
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
    qsizetype planChunk = RowPlanList::kDefaultChunk;  // bytes of row plans kept in memory (RowPlanList)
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
    // refused row and goodRowsOnly is false, and when what a row relies on changed since the check (a
    // code taken or gone, a parent gone, a line added or removed, a period closed): nothing is written then.
    // written: the rows added and changed.
    std::optional<Refusal> write(const ImportPlan& plan, bool goodRowsOnly, int* written = nullptr);

private:
    // The rows written, or the refusal of a row whose plan no longer holds (nothing is kept).
    std::optional<Refusal> writeDictionary(const ImportPlan& plan);
    std::optional<Refusal> writeOpening(const ImportPlan& plan);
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
