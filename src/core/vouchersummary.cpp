#include "core/vouchersummary.h"

#include "store/connection.h"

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

    // One statement: the lines grouped per department and goods item, the names joined to the groups
    // only. The weighted price where the quantity does not net to zero (compared to four decimals),
    // the plain average of the line prices where it does. The group order is the result's order.
    // A group whose goods or department code is missing from its dictionary is listed with its code and
    // an empty name: nothing the lines hold is left out of the rows or the totals.
    Result result;
    result.rows = conn.query(
        QStringLiteral("SELECT spzd.name AS name, bmzd.name AS bm_name, g.count AS count, g.price AS price, "
                       "g.amount AS amount, g.ckcode AS ckcode, g.headcode AS headcode FROM (SELECT ckv.ckcode AS ckcode, ckv.headcode AS headcode, "
                       "sum(ckv.count * ckv.vals) AS count, CASE WHEN abs(sum(ckv.count * ckv.vals)) >= 0.00005 "
                       "THEN sum(ckv.amount * ckv.vals) / sum(ckv.count * ckv.vals) ELSE avg(ckv.price) END AS price, "
                       "sum(ckv.amount * ckv.vals) AS amount") +
            cond.sql +
            QStringLiteral(" GROUP BY ckv.ckcode, ckv.headcode) g LEFT JOIN spzd ON spzd.headcode=g.headcode "
                           "LEFT JOIN bmzd ON bmzd.bmcode=g.ckcode ORDER BY g.ckcode, g.headcode"),
        cond.params);
    // The totals of the rows listed, summed as the engine's sum() would over them.
    result.any = !result.rows.isEmpty();
    for (int r = 0; r < result.rows.rowCount(); ++r) {
        result.count += result.rows.value(r, 2).toDouble();
        result.amount += result.rows.value(r, 4).toDouble();
    }
    return result;
}

}  // namespace tv
