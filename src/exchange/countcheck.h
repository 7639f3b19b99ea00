#pragma once
#include "exchange/importrows.h"

#include <QHash>
#include <optional>

namespace tv {
class Connection;
class Session;
}

namespace tv::exchange {

// The import rules of counted quantities (盘点数): a handheld terminal's or a spreadsheet's file of goods codes
// (or unique goods names) and counted quantities, for the store the import is given. The check: each
// goods item a final-level item of the goods dictionary, once in the file, its quantity a figure not below
// zero; against the store's count in progress a row adds a count, changes one (old → new) or repeats it.
// The write: the store's count in progress, or a new one dated today, takes the file's quantities in
// place of those it had (Stocktake::enterCounts, its rules); items not listed are added.
class CountCheck final : public ImportRules {
public:
    CountCheck(Session& session, const ImportKind& kind, const ImportOptions& options, const ImportMapping& mapping);
    void check(const RowSource& rows, ImportPlan* plan) override;
    std::optional<Refusal> write(const ImportPlan& plan) override;
    void announce() override;

    // Why the store given cannot be counted (none given, not a store); nothing when it can.
    static std::optional<Refusal> storeRefusal(Connection& db, const QString& store);

private:
    bool keepAsRead(RowPlan& p, const QStringList& cells);
    void decideRow(RowPlan& p);

    Session& m_session;
    Connection& m_db;
    const ImportOptions& m_options;
    const ImportMapping& m_mapping;
    MappedColumns m_mapped;
    CodeTable m_inFile;                     // goods codes of the file: how many rows name each
    QHash<QString, QString> m_goods;        // final-level goods: code -> name
    QHash<QString, QStringList> m_byName;   // final-level goods by name
    QHash<QString, std::optional<double>> m_counted;  // the count in progress: code -> counted quantity
    qint64 m_countId = 0;
};

}  // namespace tv::exchange
