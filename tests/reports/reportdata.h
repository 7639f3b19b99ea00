// A small set of vouchers of every kind for the report tests: two stores, two using departments,
// two suppliers, two goods items, posted and unposted.
#pragma once
#include "fixtures/testdb.h"
#include "store/connection.h"

#include <QDate>
#include <tuple>

namespace tv::test {

using ReportLine = std::tuple<QString, QString, int, double, double>;  // goods, department, vals, count, price

inline void addReportVoucher(Connection& c, const QString& bj, int number, const QString& date, bool posted,
                             const QVariant& supplier, const QVariant& headerDept, const QList<ReportLine>& lines,
                             int hand = 0) {
    const QDate d = QDate::fromString(date, Qt::ISODate);
    c.exec("INSERT INTO code(dj_id, voucher_n, wlcode, bmcode, bj, rc, mark_c, keep_acc, year, month) "
           "VALUES (?,?,?,?,?,?,?,?,?,?)",
           {number, hand ? QVariant(hand) : QVariant(), supplier, headerDept, bj, date, "system",
            posted ? QVariant("system") : QVariant(), d.year(), QString::number(d.month())});
    for (const auto& [goods, dept, vals, count, price] : lines)
        c.exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
               "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
               {number, date, d.year(), QString::number(d.month()), goods, dept, count, price, count * price, bj,
                vals});
}

inline void addReportData(Connection& c) {
    c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('01','采购部门',1,0),('0101','采购一组',1,1),"
           "('0201','总仓库',2,1),('0202','分库',2,1),('0301','教务处',3,1),('0302','财务室',3,1)");
    c.exec("INSERT INTO wlzd(wlcode, name, lsr, zzbj) VALUES ('0101','文达办公','01',1),('0102','华兴纸业','01',1)");
    c.exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES ('0101001','A4复印纸','包',1),"
           "('0101002','中性笔','支',1)");
    addReportVoucher(c, "1", 1, "2026-12-02", true, "0101", "0101",
                     {{"0101001", "0201", 1, 10, 2}, {"0101002", "0202", 1, 30, 4}}, 501);
    addReportVoucher(c, "2", 2, "2026-12-05", false, "0102", "0101", {{"0101001", "0201", -1, 10, 2}}, 502);
    addReportVoucher(c, "6", 3, "2026-12-06", true, QVariant(), "0301", {{"0101001", "0301", -1, 2, 2}});
    addReportVoucher(c, "6", 4, "2026-12-07", false, QVariant(), "0302", {{"0101002", "0302", -1, 1, 4}});
    // Transfers: 5 from 0201 to 0301, 3 from 0202 to 0302 (the -1 row leaves, the +1 row arrives).
    addReportVoucher(c, "5", 5, "2026-12-08", true, QVariant(), QVariant(),
                     {{"0101001", "0301", 1, 5, 2}, {"0101001", "0201", -1, 5, 2}});
    addReportVoucher(c, "5", 6, "2026-12-09", false, QVariant(), QVariant(),
                     {{"0101002", "0302", 1, 3, 4}, {"0101002", "0202", -1, 3, 4}});
}

}  // namespace tv::test
