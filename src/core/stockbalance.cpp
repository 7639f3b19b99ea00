#include "core/stockbalance.h"

#include "core/scratchscope.h"
#include "store/connection.h"

namespace tv {


const std::array<QString, 8>& StockBalance::figureColumns() {
    static const std::array<QString, 8> c{QStringLiteral("上期数量"), QStringLiteral("上期金额"),
                                          QStringLiteral("入库数量"), QStringLiteral("入库金额"),
                                          QStringLiteral("出库数量"), QStringLiteral("出库金额"),
                                          QStringLiteral("结存数量"), QStringLiteral("结存金额")};
    return c;
}

QString StockBalance::kNoBusiness() { return QStringLiteral("本月无业务发生！"); }
QString StockBalance::kWrongDepartment() { return QStringLiteral("仓库错误，请重新输入！"); }

QDate StockBalance::periodStart(Connection& conn, const QDate& date) {
    const QVariant start = conn.scalar(
        QStringLiteral("SELECT ksrc FROM kjrl WHERE year=? AND ksrc<=? AND jsrc>=? ORDER BY ksrc"),
        {date.year(), date, date});
    const QDate s = QDate::fromString(start.toString(), Qt::ISODate);
    // Outside every period: the start of the balance date's own year, so the period never starts after it.
    return s.isValid() ? s : QDate(date.year(), 1, 1);
}

RecordSet StockBalance::departments(Connection& conn) {
    return conn.query(
        QStringLiteral("SELECT name, bmcode FROM bmzd WHERE cg IN (2,3,4) AND zzbj=1 ORDER BY bmcode"));
}

int StockBalance::findDepartment(const RecordSet& departments, const QString& text) {
    for (int r = 0; r < departments.rowCount(); ++r)
        if (departments.value(r, QStringLiteral("bmcode")).toString() == text ||
            departments.value(r, QStringLiteral("name")).toString() == text)
            return r;
    return -1;
}

StockBalance::Result StockBalance::compute(Connection& conn, const QString& department, const QDate& date,
                                           bool includeUnposted, bool includeZero) {
    Result result;
    ScratchScope scratch(conn, {QStringLiteral("sfjctemp1")});
    // Every statement reads the same state: a voucher another operator saves meanwhile is in all of the
    // figures or in none.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    result.periodStart = periodStart(conn, date);
    const QDate start = result.periodStart;

    // Period lines are the lines of vouchers: with their header, whose posting state is the only thing the
    // switch changes. A line without a header is no voucher's and counts in neither case.
    const QString periodSource =
        QStringLiteral("FROM ckv INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND "
                       "code.month=ckv.month AND code.bj=ckv.bj WHERE ckv.ckcode=? AND ckv.rc>=? AND ckv.rc<=?") +
        (includeUnposted ? QString() : QStringLiteral(" AND code.keep_acc IS NOT NULL"));
    // One statement: every contribution, grouped per goods item, closing computed with it.
    conn.exec(QStringLiteral(
                  "INSERT INTO sfjctemp1(headcode, 上期数量, 上期金额, 入库数量, 入库金额, 出库数量, 出库金额, "
                  "结存数量, 结存金额) "
                  "SELECT headcode, sum(jysl), sum(jyje), sum(rksl), sum(rkje), sum(cksl), sum(ckje), "
                  "sum(jysl) + sum(rksl) - sum(cksl), sum(jyje) + sum(rkje) - sum(ckje) FROM ("
                  " SELECT headcode, count AS jysl, amount AS jyje, 0 AS rksl, 0 AS rkje, 0 AS cksl, 0 AS ckje"
                  " FROM spye WHERE ckcode=? AND trim(month)='期初'"
                  " UNION ALL"
                  " SELECT headcode, count * vals, amount * vals, 0, 0, 0, 0 FROM ckv WHERE ckcode=? AND rc<?"
                  " UNION ALL"
                  " SELECT ckv.headcode, 0, 0,"
                  " CASE WHEN ckv.bj<>'6' THEN ckv.count * ckv.vals ELSE 0 END,"
                  " CASE WHEN ckv.bj<>'6' THEN ckv.amount * ckv.vals ELSE 0 END,"
                  " CASE WHEN ckv.bj='6' THEN ckv.count ELSE 0 END,"
                  " CASE WHEN ckv.bj='6' THEN ckv.amount ELSE 0 END ") +
                  periodSource + QStringLiteral(") t GROUP BY headcode"),
              {department, department, start, department, start, date});

    const RecordSet totals = conn.query(QStringLiteral(
        "SELECT count(*), sum(上期数量), sum(上期金额), sum(入库数量), sum(入库金额), sum(出库数量), sum(出库金额), "
        "sum(结存数量), sum(结存金额) FROM sfjctemp1"));
    result.any = totals.value(0, 0).toLongLong() > 0;
    for (int i = 0; i < 8; ++i) result.totals[size_t(i)] = totals.value(0, i + 1).toDouble();

    // An amount that rounds to 0.00 is zero. A goods code missing from the dictionary is listed with an
    // empty name: the rows hold everything the totals add.
    result.rows = conn.query(
        QStringLiteral("SELECT t.headcode, spzd.name, spzd.spdw, t.上期数量, t.上期金额, t.入库数量, t.入库金额, "
                       "t.出库数量, t.出库金额, t.结存数量, t.结存金额 FROM sfjctemp1 t LEFT JOIN spzd ON "
                       "spzd.headcode=t.headcode ") +
        (includeZero ? QString() : QStringLiteral("WHERE abs(t.结存金额) >= 0.005 ")) +
        QStringLiteral("ORDER BY t.headcode"));
    snapshot.commit();
    return result;
}

}  // namespace tv
