#include "core/vouchersummary.h"

#include "core/scratchscope.h"

namespace tv {

VoucherSummary::Result VoucherSummary::compute(Connection& conn, const VoucherQuery::Filter& filter) {
    VoucherQuery::Filter f = filter;
    // The summary knows no hand number, goods, number or price filter.
    f.handNumber.clear();
    f.goods.clear();
    f.numberFrom.clear();
    f.numberTo.clear();
    f.priceFrom.clear();
    f.priceTo.clear();
    const VoucherQuery::Statement cond = VoucherQuery::fromWhere(f);

    Result result;
    ScratchScope scratch(conn, {QStringLiteral("hz")});
    // The figures and the lines read the same state of the database.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    conn.exec(QStringLiteral("INSERT INTO hz(ckcode, headcode, count, price, amount) "
                             "SELECT ckv.ckcode, ckv.headcode, sum(ckv.count * ckv.vals), avg(ckv.price), "
                             "sum(ckv.amount * ckv.vals)") +
                  cond.sql + QStringLiteral(" GROUP BY ckv.ckcode, ckv.headcode"),
              cond.params);
    // Weighted price where the quantity does not net to zero (quantities compared to four decimals).
    conn.exec(QStringLiteral("UPDATE hz SET price=amount/count WHERE abs(count) >= 0.00005"));
    const RecordSet t = conn.query(QStringLiteral("SELECT count(*), sum(count), sum(amount) FROM hz"));
    result.any = t.value(0, 0).toLongLong() > 0;
    result.count = t.value(0, 1).toDouble();
    result.amount = t.value(0, 2).toDouble();
    result.rows = conn.query(QStringLiteral(
        "SELECT spzd.name AS name, bmzd.name AS bm_name, hz.count AS count, hz.price AS price, hz.amount AS amount "
        "FROM hz INNER JOIN spzd ON spzd.headcode=hz.headcode INNER JOIN bmzd ON bmzd.bmcode=hz.ckcode "
        "ORDER BY hz.ckcode, hz.headcode"));
    snapshot.commit();
    return result;
}

}  // namespace tv
