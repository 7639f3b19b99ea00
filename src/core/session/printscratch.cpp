#include "core/session/printscratch.h"

#include "store/connection.h"
#include "store/schema.h"

namespace tv {

RecordSet voucherScratchRows(Connection& conn, const QList<PrintScratchLine>& lines, int fillers) {
    schema::ensureScratchTables(conn);
    // Not committed on an error: the rows written so far go with the rollback.
    Transaction tx(conn);
    conn.exec(QStringLiteral("DELETE FROM djdy"));
    for (const PrintScratchLine& line : lines)
        conn.exec(QStringLiteral("INSERT INTO djdy(headcode, spdw, count, price, amount) VALUES (?, ?, ?, ?, ?)"),
                  {line.name, line.unit, line.count, line.price, line.amount});
    for (int i = 0; i < fillers; ++i) conn.exec(QStringLiteral("INSERT INTO djdy(dj_id) VALUES (-1)"));
    // Read back in the order written (the counter): the lines, then the fillers.
    RecordSet rows = conn.query(QStringLiteral("SELECT dj_id, headcode, spdw, count, price, amount FROM djdy ORDER BY id"));
    conn.exec(QStringLiteral("DELETE FROM djdy"));
    tx.commit();
    return rows;
}

}  // namespace tv
