#pragma once
#include "core/stock/openingbalances.h"
#include "exchange/importrows.h"

#include <QHash>
#include <QMap>

namespace tv {
class Connection;
class Session;
}

namespace tv::exchange {

// The import rules of opening balances. The check: a row as read is kept when it holds figures; then stores and goods
// named by code (or the goods by a unique name) must be codes that carry opening lines (OpeningCodes, as
// in the window), the figures must agree (amount = quantity × price to the cent, computed when empty), and
// a store/goods pair that has a balance is refused unless 更新已有记录 is chosen.
// The write: new lines, or the window's empty lines filled (and, with 更新已有记录, lines changed), under the
// stock rule when a balance is lowered; the goods and stores given a balance are in use from then on.
class OpeningCheck final : public ImportRules {
public:
    OpeningCheck(Session& session, const ImportKind& kind, const ImportOptions& options, const ImportMapping& mapping);
    void check(const RowSource& rows, ImportPlan* plan) override;
    std::optional<Refusal> write(const ImportPlan& plan) override;
    void announce() override;

    // The write's re-check, inside its transaction: each row the plan writes is decided again, in plan
    // order, on the database as it is now (the codes, the lines its store and goods item have, the empty
    // line it fills). begin() reads what the rows are decided on; confirm() is the refusal of a row whose
    // plan no longer holds (another operator changed the data since the check).
    void begin(const ImportPlan& plan);
    std::optional<Refusal> confirm(const RowPlan& planned);

private:
    bool keepAsRead(RowPlan& p, const QStringList& cells);
    void loadNames();
    void codesFromNames(RowPlanList& rows);
    void loadExisting();
    void checkCodes(const RowPlan& p, QList<RowError>* errors) const;
    void checkFigures(RowPlan& p) const;
    void decide(RowPlanList& rows);
    // A row's fate (and the line it fills or changes) with its refusals, from what was read.
    void decideRow(RowPlan& p);
    struct Existing;
    // The refusal of a row for the lines its store and goods item have already; those lines.
    const Existing& checkExisting(const RowPlan& p, QList<RowError>* errors) const;
    // The line a row that goes in fills or changes (0: a new one), taken in plan order.
    qint64 lineFor(const RowPlan& p, const Existing& e);

    // The opening lines a store/goods pair has already.
    struct Existing {
        QList<qint64> empty;  // lines without values
        QList<qint64> filled;
        QMap<qint64, QStringList> values;  // quantity, price, amount as shown
    };

    Session& m_session;
    Connection& m_db;
    const ImportOptions& m_options;
    const ImportMapping& m_mapping;
    MappedColumns m_mapped;
    CodeTable m_pairs;                     // "store/goods" of each row: how many rows name it
    bool m_byNameOnly = false;             // a row names its goods by name only
    OpeningCodes m_codes;                  // the stores and goods items and whether each carries opening lines
    QHash<QString, QStringList> m_byName;  // goods that carry them, by name
    QHash<QString, Existing> m_existing;   // by "store/goods"
    QHash<QString, int> m_emptyTaken;      // empty lines filled so far, by "store/goods"
};

}  // namespace tv::exchange
