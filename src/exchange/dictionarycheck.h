#pragma once
#include "core/dictionaries/codedictionary.h"
#include "exchange/importrows.h"

#include <QHash>
#include <QMap>

namespace tv {
class Connection;
class Session;
struct DictionaryKind;
struct DictionaryField;
}  // namespace tv

namespace tv::exchange {

// The import rules of a dictionary (goods, departments, suppliers). The check: each row's values with the
// rules of typing as the row is read, then what only the whole file decides (codes, parents, duplicates,
// the units of final-level entries). The write: new entries with their level, final-level flag and use
// computed for the dictionary as it will be, the file's values into existing ones (codes never change).
class DictionaryCheck final : public ImportRules {
public:
    DictionaryCheck(Session& session, const ImportKind& import, const DictionaryKind& kind, const ImportOptions& options,
                    const ImportMapping& mapping);
    void check(const RowSource& rows, ImportPlan* plan) override;
    std::optional<Refusal> write(const ImportPlan& plan) override;
    void announce() override;

private:
    void loadStored();
    void markParentOf(QStringView code);
    void checkAsRead(RowPlan& p, qsizetype index);
    // One field of a row as read; v: its value (changed where the check changes it).
    void checkField(RowPlan& p, int field, QString& v, bool storedCategoryEmpty, qsizetype index);
    // What the code alone makes refused (the window's code check on the file's and the database's facts),
    // with row 0; row: the sheet row of the code (a later row with the code of an earlier one is refused).
    QList<RowError> codeErrors(const QString& code, int row) const;
    static CodeFacts factsOf(const CodeTable::Facts* code, const CodeTable::Facts* parent);
    void decide(RowPlanList& rows);
    QStringList changesOf(const RowPlan& p) const;

    Session& m_session;
    const DictionaryKind& m_kind;
    const ImportOptions& m_options;
    const ImportMapping& m_mapping;
    Connection& m_db;
    CodeDictionary m_rules;
    const CodeLevels& m_levels;
    MappedColumns m_mapped;
    QString m_codeCaption;
    QStringList m_captions;  // each field's label
    QString m_unitCaption;
    CodeTable m_codes;                                // every code of the file and the database
    QHash<QString, QMap<QString, QString>> m_stored;  // the entries of the database: their values as shown
    // Rows with an empty unit: where the refusal goes in the row's list (only a final-level entry needs a
    // unit, and which entries are final is known only when the whole file is read).
    QHash<qsizetype, qsizetype> m_unitMissingAt;
    QString m_value;  // the value read, one string kept from field to field
    // Barcodes: of the stored entries (barcode -> code), and of the file's rows read so far (-> code, row).
    QHash<QString, QString> m_storedBarcodes;
    QHash<QString, QPair<QString, int>> m_fileBarcodes;
};

}  // namespace tv::exchange
