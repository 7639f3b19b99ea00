#pragma once
#include "core/terms/codestructure.h"
#include "core/terms/message.h"
#include "exchange/rowplan.h"
#include "exchange/sheetreader.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>
#include <optional>

namespace tv {
class Connection;
class Session;
struct DictionaryKind;
}

namespace tv::exchange {

// A column the import fills, with the headings that name it.
struct ImportField {
    QString column;      // the table's column (spye: ckcode, headcode, count, price, amount)
    QString caption;     // as the window shows it, without blanks: 商品编码
    QStringList aliases; // further headings accepted, compared without blanks and case
    bool required = false;
    // A required field a file may still leave out: when the sheet fills this other column (opening
    // balances name their goods by a unique name), or when the import is given a store (opening balances of
    // one store).
    QString orColumn;
    bool orDefaultStore = false;
};

struct ImportKind;
struct ImportMapping;
struct ImportOptions;
struct ImportPlan;

// The rules of one import kind: the windows' own rule objects over the rows of a file. Made for the check
// (with the sheet's mapping) and again for the write (inside its transaction).
class ImportRules {
public:
    virtual ~ImportRules() = default;
    // Fills the plan's rows: each row checked as typing checks it, then what only the whole file decides.
    // Reads the database, writes nothing; the plan's failure when the file could not be read through.
    virtual void check(const RowSource& rows, ImportPlan* plan) = 0;
    // Writes the plan's rows to add and change, inside the write's transaction, each decided again on the
    // data as it is now: the refusal of the first whose plan no longer holds (nothing is kept then).
    virtual std::optional<Refusal> write(const ImportPlan& plan) = 0;
    // After the commit: tells the open windows what changed.
    virtual void announce() = 0;
};

// One kind of import: everything the import dialog, `--import` and its help know of it. A new kind is one
// entry of importKinds().
struct ImportKind {
    QString word;   // the command line's: goods
    QString name;   // the operator log's and the messages': 商品
    QString right;  // the right the import needs: the right to the kind's window
    QList<ImportField> fields;
    QStringList example;  // the template's example row, one value a field
    const DictionaryKind* dictionary = nullptr;  // the dictionary a dictionary's import fills
    // The store the rows go into is given to the import (--department, the window's), not read from the file.
    bool storeGiven = false;
    // The command line may complete what was imported (--complete: a count).
    bool completes = false;
    // Why nothing can be imported now (opening balances while a period is closed); nothing when the import
    // may go on. The preview, the command line and the check each ask.
    std::function<std::optional<Refusal>(Connection&)> refusal;
    // The kind's rules over the rows under a mapping.
    std::function<std::unique_ptr<ImportRules>(Session&, const ImportKind&, const ImportOptions&, const ImportMapping&)> rules;
};

// Every import kind, in the order the help lists them.
const QList<ImportKind>& importKinds();
// The kind of a command-line word; nullptr when none.
const ImportKind* findImportKind(const QString& word);
// The kind of a word there is (std::invalid_argument otherwise).
const ImportKind& importKind(const QString& word);
// The kind that fills a dictionary.
const ImportKind& importKindOf(const DictionaryKind& dictionary);
// The command line's words of every kind.
QStringList importWords();

// Which sheet column (0-based, -1: none) fills each import field, and the row that holds the headings.
struct ImportMapping {
    int headingRow = 0;       // index in the sheet's rows
    QVector<int> sheetColumn; // by index of ImportKind::fields
};

// The headings matched to the fields: the row (among the first ones) that names the most fields is the
// heading row; a heading names a field when it is its caption, a caption of the window's list or one
// of its variants (编码, code, ...), blanks and case ignored.
ImportMapping mapHeadings(const ImportKind& kind, const SheetRows& sheet);
// The captions of required fields no column fills. defaultStore: the store of a file without a store column.
QStringList missingRequired(const ImportKind& kind, const ImportMapping& mapping, const QString& defaultStore = {});

struct ImportPlan {
    RowPlanList rows;
    QStringList missing;  // required columns no column fills: nothing can be imported
    std::optional<Refusal> failure;  // the file could not be read through: nothing can be imported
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
    Importer(Session& session, const ImportKind& kind, ImportOptions options = {});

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
    Session& m_session;
    const ImportKind& m_kind;
    ImportOptions m_options;
};

// The heading row and one example row of the target's template, as an export table writes them.
struct ImportTemplate {
    QStringList headings;
    QStringList example;
};
ImportTemplate importTemplate(const ImportKind& kind);
// Writes the template to an .xlsx or .csv file; refused with one line when it cannot.
std::optional<Refusal> writeImportTemplate(const ImportKind& kind, const QString& file);

}  // namespace tv::exchange
