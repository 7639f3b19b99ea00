#include "core/onhand/stockonhand.h"

#include "core/onhand/periodclosings.h"
#include "store/connection.h"

#include <optional>

namespace tv {

QDate StockOnHand::periodStart(Connection& conn, const QDate& date) {
    const QVariant start = conn.scalar(
        QStringLiteral("SELECT ksrc FROM kjrl WHERE year=? AND ksrc<=? AND jsrc>=? ORDER BY ksrc"),
        {date.year(), date, date});
    const QDate s = QDate::fromString(start.toString(), Qt::ISODate);
    // Outside every period: the start of the date's own year, so the period never starts after it.
    return s.isValid() ? s : QDate(date.year(), 1, 1);
}

StockOnHand::Reads StockOnHand::read(Connection& conn, const QString& department, const QDate& start,
                                     const QDate& date, bool includeUnposted, const Visit& visit) {
    Reads reads;
    // Which stores: one department by its code, or every store.
    const bool one = !department.isEmpty();
    const QString stores = one ? QStringLiteral("=?") : QStringLiteral(" IN (SELECT bmcode FROM bmzd WHERE cg=2 AND zzbj=1)");
    const QVariantList store = one ? QVariantList{department} : QVariantList{};
    const auto each = [&](RecordSet rs, Part part, bool signedByVals) {
        for (int r = 0; r < rs.rowCount(); ++r) {
            const double vals = signedByVals ? rs.number(r, 4) : 1.0;
            visit(rs, r, part, rs.number(r, 2) * vals, rs.number(r, 3) * vals);
        }
        reads.keep(std::move(rs));
    };

    each(conn.query(QStringLiteral("SELECT ckcode, headcode, count, amount FROM spye WHERE trim(month)='期初' AND ckcode") +
                        stores,
                    store),
         Part::OpeningBalance, false);
    // Every line before the period: the closings of the last closed period before it, when there is one,
    // and the lines after that period's end.
    const std::optional<PeriodClosings::Base> base = PeriodClosings::baseBefore(conn, start);
    if (base)
        each(conn.query(QStringLiteral("SELECT ckcode, headcode, count, amount FROM qmjc WHERE year=? AND ye=? AND ckcode") +
                            stores,
                        QVariantList{base->year, base->ye} + store),
             Part::Opening, false);
    each(base ? conn.query(QStringLiteral("SELECT ckcode, headcode, count, amount, vals FROM ckv WHERE ckcode") + stores +
                               QStringLiteral(" AND rc>? AND rc<?"),
                           store + QVariantList{base->end, start})
              : conn.query(QStringLiteral("SELECT ckcode, headcode, count, amount, vals FROM ckv WHERE ckcode") + stores +
                               QStringLiteral(" AND rc<?"),
                           store + QVariantList{start}),
         Part::Opening, true);

    // The period's lines are the lines of vouchers: with their header, whose posting state is the only
    // thing the switch changes. A line without a header is no voucher's and counts in neither case.
    RecordSet period = conn.query(
        QStringLiteral("SELECT ckv.ckcode, ckv.headcode, ckv.count, ckv.amount, ckv.vals, ckv.bj FROM ckv INNER JOIN "
                       "code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND "
                       "code.bj=ckv.bj WHERE ckv.ckcode") +
            stores + QStringLiteral(" AND ckv.rc>=? AND ckv.rc<=?") +
            (includeUnposted ? QString() : QStringLiteral(" AND code.keep_acc IS NOT NULL")),
        store + QVariantList{start, date});
    for (int r = 0; r < period.rowCount(); ++r) {
        const QByteArrayView bj = period.utf8(r, 5);
        if (bj.size() == 1 && bj[0] == '6') {
            visit(period, r, Part::WrittenOff, period.number(r, 2), period.number(r, 3));
        } else {
            const double vals = period.number(r, 4);
            visit(period, r, Part::Received, period.number(r, 2) * vals, period.number(r, 3) * vals);
        }
    }
    reads.keep(std::move(period));
    return reads;
}

}  // namespace tv
