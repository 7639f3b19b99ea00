// The closing and reopening of periods, kept apart from the rest of the calendar's rules: it writes the
// stock's closings (PeriodClosings, the opening totals), which sit above the code structure and the
// calendar.
#include "core/terms/codestructure.h"
#include "core/stock/openingbalances.h"
#include "core/onhand/periodclosings.h"
#include "core/stock/ledgercheck.h"
#include "store/connection.h"

namespace tv {

void AccountingCalendar::setClosed(Connection& conn, const Period& p, bool closed, const QString& operatorName,
                                   const QDateTime& at) {
    Transaction tx(conn);
    if (closed)
        conn.exec(QStringLiteral("UPDATE kjrl SET bj=1 WHERE jsrc<=?"), {p.jsrc});
    else
        conn.exec(QStringLiteral("UPDATE kjrl SET bj=0 WHERE ksrc>=?"), {p.ksrc});
    PeriodClosings::update(conn);
    OpeningBalances::keepClosingTotals(conn);
    // The ledger check of the periods closed now (their lines only), kept with them; a reopening removes
    // the seals of the periods reopened.
    LedgerCheck::seal(conn);
    conn.exec(QStringLiteral("INSERT INTO voucher_history(czyname, changed_at, action, year, month, rc) VALUES (?,?,?,?,?,?)"),
              {operatorName.isEmpty() ? QVariant() : QVariant(operatorName),
               (at.isValid() ? at : QDateTime::currentDateTime()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
               closed ? QStringLiteral("结账") : QStringLiteral("反结账"), p.year, p.month(),
               (closed ? p.jsrc : p.ksrc).toString(Qt::ISODate)});
    tx.commit();
}

}  // namespace tv
