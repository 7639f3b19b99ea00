#pragma once
#include "exchange/importrows.h"

#include <QHash>
#include <QMap>

namespace tv {
class Connection;
}

namespace tv::exchange {

// The check of opening balance rows: a row as read is kept when it holds figures; then stores and goods
// named by code (or the goods by a unique name) must be final-level entries, the figures must agree
// (amount = quantity × price to the cent, computed when empty), and a store/goods pair that has a balance
// is refused unless 更新已有记录 is chosen. Reads the database, writes nothing.
class OpeningCheck {
public:
    OpeningCheck(Connection& db, const ImportOptions& options, const ImportMapping& mapping);
    // Fills the plan's rows; the plan's failure when the file could not be read through.
    void run(const RowSource& rows, ImportPlan* plan);

private:
    bool keepAsRead(RowPlan& p, const QStringList& cells);
    void loadEntries(bool withNames);
    void codesFromNames(RowPlanList& rows);
    void loadExisting();
    void checkCodes(RowPlan& p) const;
    void checkFigures(RowPlan& p) const;
    void decide(RowPlanList& rows);

    // The opening lines a store/goods pair has already.
    struct Existing {
        QList<qint64> empty;  // lines without values
        QList<qint64> filled;
        QMap<qint64, QStringList> values;  // quantity, price, amount as shown
    };

    Connection& m_db;
    const ImportOptions& m_options;
    const ImportMapping& m_mapping;
    MappedColumns m_mapped;
    CodeTable m_pairs;                     // "store/goods" of each row: how many rows name it
    bool m_byNameOnly = false;             // a row names its goods by name only
    QHash<QString, bool> m_stores, m_goods;  // code -> a final-level entry
    QHash<QString, QStringList> m_byName;    // final-level goods by name
    QHash<QString, Existing> m_existing;     // by "store/goods"
    QHash<QString, int> m_emptyTaken;        // empty lines filled so far, by "store/goods"
};

}  // namespace tv::exchange
