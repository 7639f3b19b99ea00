// A small set of vouchers of every kind for the report tests: two stores, two using departments,
// two suppliers, two purchasing departments, two goods items, posted and unposted. addReportEdgeCases
// adds what a storekeeper's data may also hold.
#pragma once
#include "fixtures/testdb.h"
#include "core/records/usedmarks.h"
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
    // As a save marks them.
    UsedMarks::markVoucher(c, {bj, d.year(), QString::number(d.month()), number});
}

inline void addReportData(Connection& c) {
    c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('01','采购部门',1,0),('0101','采购一组',1,1),('0102','采购二组',1,1),"
           "('0201','总仓库',2,1),('0202','分库',2,1),('0301','教务处',3,1),('0302','财务室',3,1)");
    c.exec("INSERT INTO wlzd(wlcode, name, lsr, zzbj) VALUES ('0101','文达办公','01',1),('0102','华兴纸业','01',1)");
    c.exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES ('0101001','A4复印纸','包',1),"
           "('0101002','中性笔','支',1)");
    settleDictionaries(c);
    addReportVoucher(c, "1", 1, "2026-12-02", true, "0101", "0101",
                     {{"0101001", "0201", 1, 10, 2}, {"0101002", "0202", 1, 30, 4}}, 501);
    addReportVoucher(c, "2", 2, "2026-12-05", false, "0102", "0102", {{"0101001", "0201", -1, 10, 2}}, 502);
    addReportVoucher(c, "6", 3, "2026-12-06", true, QVariant(), "0301", {{"0101001", "0301", -1, 2, 2}});
    addReportVoucher(c, "6", 4, "2026-12-07", false, QVariant(), "0302", {{"0101002", "0302", -1, 1, 4}});
    // Transfers: 5 from 0201 to 0301, 3 from 0202 to 0302 (the -1 row leaves, the +1 row arrives).
    addReportVoucher(c, "5", 5, "2026-12-08", true, QVariant(), QVariant(),
                     {{"0101001", "0301", 1, 5, 2}, {"0101001", "0201", -1, 5, 2}});
    addReportVoucher(c, "5", 6, "2026-12-09", false, QVariant(), QVariant(),
                     {{"0101002", "0302", 1, 3, 4}, {"0101002", "0202", -1, 3, 4}});
}

// A voucher line stored without its header (no voucher's line: no report counts it).
inline void addHeaderlessLine(Connection& c, const QString& bj, int number, const QString& date, const QString& goods,
                              const QString& dept, int vals, double count, double price) {
    const QDate d = QDate::fromString(date, Qt::ISODate);
    c.exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
           "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
           {number, date, d.year(), QString::number(d.month()), goods, dept, count, price, count * price, bj, vals});
}

// On top of addReportData, all posted (a damaged ledger: a test that adds them expects the ledger check's
// findings):
// - voucher 7 (12-10): a transfer within one store, 4 中性笔 at 4 from 总仓库 0201 to 0201;
// - voucher 8 (12-12): a stock-in of goods 0109999, which the goods dictionary does not hold, into 0201
//   (2 at 5), and of 0101001 into store 0299, which the department dictionary does not hold (3 at 2);
// - voucher 9 (12-01) and voucher 10 (12-13), stock-in of 1 A4复印纸 at 2 into 0201 each: the first and
//   the last day of the range 12-01..12-13, with voucher 11 (11-30) and voucher 1 of 2027-01 (01-01), 1
//   each, just outside it;
// - lines without a header: a stock-in of 100 A4复印纸 at 1 into 0201 (12-11, number 90), a loss of 50
//   in 0201 (12-11, number 91) and a transfer pair of 60 from 0202 to 0201 (12-11, number 92).
inline void addReportEdgeCases(Connection& c) {
    addReportVoucher(c, "5", 7, "2026-12-10", true, QVariant(), QVariant(),
                     {{"0101002", "0201", 1, 4, 4}, {"0101002", "0201", -1, 4, 4}});
    addReportVoucher(c, "1", 8, "2026-12-12", true, "0101", "0101",
                     {{"0109999", "0201", 1, 2, 5}, {"0101001", "0299", 1, 3, 2}});
    addReportVoucher(c, "1", 9, "2026-12-01", true, "0101", "0101", {{"0101001", "0201", 1, 1, 2}});
    addReportVoucher(c, "1", 10, "2026-12-13", true, "0101", "0101", {{"0101001", "0201", 1, 1, 2}});
    addReportVoucher(c, "1", 11, "2026-11-30", true, "0101", "0101", {{"0101001", "0201", 1, 1, 2}});
    addReportVoucher(c, "1", 1, "2027-01-01", true, "0101", "0101", {{"0101001", "0201", 1, 1, 2}});
    addHeaderlessLine(c, "1", 90, "2026-12-11", "0101001", "0201", 1, 100, 1);
    addHeaderlessLine(c, "6", 91, "2026-12-11", "0101001", "0201", -1, 50, 1);
    addHeaderlessLine(c, "5", 92, "2026-12-11", "0101001", "0201", 1, 60, 1);
    addHeaderlessLine(c, "5", 92, "2026-12-11", "0101001", "0202", -1, 60, 1);
}

}  // namespace tv::test
