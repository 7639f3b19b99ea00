/*
 * Empties the business tables group by group and gives one progress line per group. The session
 * form opens a transaction, writes its voucher-history entry and then calls the connection form,
 * so the entry and the deletes commit together. Only after that commit does it tell the session
 * that everything changed.
 */
#include "core/admin/initialisation.h"

#include "core/session/changenotices.h"
#include "core/stock/openingbalances.h"
#include "core/session/session.h"
#include "core/records/voucherhistory.h"
#include "store/connection.h"

namespace tv {

QStringList Initialisation::run(Connection& conn) {
    struct Group {
        QStringList tables;
        QString line;
    };
    static const Group groups[] = {
        {{QStringLiteral("wlzd")}, QStringLiteral("往来单位 数据删除完成!")},
        {{QStringLiteral("bmzd")}, QStringLiteral("部门 数据删除完成!")},
        {{QStringLiteral("spzd")}, QStringLiteral("商品编码 数据删除完成!")},
        // The seals first: with none the triggers log nothing of the lines and headers deleted after them.
        {{QStringLiteral("ledger_seal_finding"), QStringLiteral("ledger_seal_count"), QStringLiteral("ledger_seal"), QStringLiteral("stocktake_line"),
          QStringLiteral("stocktake"), QStringLiteral("code"), QStringLiteral("ckv"), QStringLiteral("qmjc"),
          QStringLiteral("ledger_seal_change")},
         QStringLiteral("入库,出库, 数据删除完成!")},
        {{QStringLiteral("spye"), QStringLiteral("qcjc")}, QStringLiteral("库存余额 数据删除完成!")},
    };
    QStringList lines;
    Transaction t(conn);
    for (const Group& g : groups) {
        // The table names come only from the fixed list above, so each statement is the whole
        // delete of one table.
        for (const QString& table : g.tables) conn.exec(QStringLiteral("DELETE FROM ") + table);
        lines << g.line;
    }
    // While periods stay closed, the opening balances they now build on are none.
    OpeningBalances::keepClosingTotals(conn);
    t.commit();
    return lines;
}

QStringList Initialisation::run(Session& session) {
    Transaction t(session.db_conn());
    VoucherHistory::writeInitialisation(session);
    QStringList lines = run(session.db_conn());
    t.commit();
    // This line is reached only when the deletes committed; a thrown engine error skips the
    // notice.
    session.changes().tellEverything();
    return lines;
}

}  // namespace tv
