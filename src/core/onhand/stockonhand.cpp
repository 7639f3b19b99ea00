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

QVector<QDate> StockOnHand::periodStarts(Connection& conn, const QDate& first, const QDate& last) {
    // periodStart's rule over the periods read once: the earliest period of the date's year that holds
    // it, else 1 January of that year.
    const RecordSet periods = conn.query(
        QStringLiteral("SELECT year, ksrc, jsrc FROM kjrl WHERE ksrc<=? AND jsrc>=? ORDER BY ksrc"), {last, first});
    struct Period {
        int year;
        QDate start, end;
    };
    QVector<Period> held;
    for (int r = 0; r < periods.rowCount(); ++r)
        held.push_back({periods.value(r, 0).toInt(), QDate::fromString(periods.value(r, 1).toString().left(10), Qt::ISODate),
                        QDate::fromString(periods.value(r, 2).toString().left(10), Qt::ISODate)});
    QVector<QDate> out;
    out.reserve(first.daysTo(last) + 1);
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        QDate start(d.year(), 1, 1);
        for (const Period& p : held)
            if (p.year == d.year() && p.start.isValid() && p.start <= d && p.end >= d) {
                start = p.start;
                break;
            }
        out.push_back(start);
    }
    return out;
}

QString StockOnHand::storeCondition(const QString& department, QVariantList& params) {
    if (department.isEmpty()) return QStringLiteral(" IN (SELECT bmcode FROM bmzd WHERE cg=2 AND zzbj=1)");
    params << department;
    return QStringLiteral("=?");
}

StockOnHand::Reads StockOnHand::read(Connection& conn, const QString& department, const QDate& start,
                                     const QDate& date, bool includeUnposted, const Visit& visit,
                                     const QString& goods) {
    Reads reads;
    // Which stores: one department by its code, or every store; and which goods: one item, or all.
    QVariantList store;
    QString stores = storeCondition(department, store);
    const QString periodStores = stores + (goods.isEmpty() ? QString() : QStringLiteral(" AND ckv.headcode=?"));
    if (!goods.isEmpty()) {
        stores += QStringLiteral(" AND headcode=?");
        store << goods;
    }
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
            periodStores + QStringLiteral(" AND ckv.rc>=? AND ckv.rc<=?") +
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
