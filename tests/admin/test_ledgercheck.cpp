// 账务检查: a clean ledger gives no finding; each kind of damage a stored ledger can carry is found alone,
// naming its voucher or entry; the window opens a finding's voucher on a double-click; tallyvane --check
// prints the findings and exits 0 only on a clean ledger.
#include "fixtures/isolatedsettings.h"
#include "fixtures/scriptrun.h"
#include "fixtures/testdb.h"

#include "admin/ledgercheckwindow.h"
#include "core/terms/codestructure.h"
#include "core/stock/ledgercheck.h"
#include "core/stock/openingbalances.h"
#include "printing/reportlayout.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/passwordhash.h"
#include "store/rights.h"
#include "voucher/voucherwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

using Line = std::tuple<QString, QString, int, double, double>;  // goods, department, vals, count, price

// A voucher header and its lines; a transfer's -1 rows are linked to the +1 row before them. Returns the
// header's id.
qint64 addVoucher(Connection& c, const QString& bj, int number, const QString& date, const QVariant& supplier,
                  const QVariant& dept, const QList<Line>& lines) {
    const QDate d = QDate::fromString(date, Qt::ISODate);
    const qint64 id = c.insert("INSERT INTO code(dj_id, wlcode, bmcode, bj, rc, mark_c, keep_acc, year, month) "
                               "VALUES (?,?,?,?,?,?,?,?,?)",
                               {number, supplier, dept, bj, date, "system", "system", d.year(), QString::number(d.month())},
                               "id");
    qint64 shown = 0;
    for (const auto& [goods, store, vals, count, price] : lines) {
        const QVariant pair = bj == "5" && vals == -1 ? QVariant(shown) : QVariant();
        const qint64 line = c.insert("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, "
                                     "bj, vals, pair_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                                     {number, date, d.year(), QString::number(d.month()), goods, store, count, price,
                                      count * price, bj, vals, pair},
                                     "id");
        if (vals == 1) shown = line;
    }
    return id;
}

// A ledger with nothing wrong: dictionaries with levels, leaf and usage flags as the code structure
// (2+2 departments and suppliers, 2+2+3 goods) and the vouchers make them; an opening balance, a
// stock-in, a loss and a transfer.
void addCleanLedger(Connection& c) {
    c.exec("INSERT INTO bmzd(bmcode, name, cg, point_h, zzbj, used_tag) VALUES ('01','采购部门',1,1,0,1),"
           "('0101','采购一组',1,2,1,1),('02','仓库',2,1,0,1),('0201','总仓库',2,2,1,1),('0202','分库',2,2,1,0),"
           "('03','使用部门',3,1,0,1),('0301','教务处',3,2,1,1)");
    c.exec("INSERT INTO wlzd(wlcode, name, lsr, point_h, zzbj, used_tag) VALUES ('01','供应商','01',1,0,1),"
           "('0101','文达办公','01',2,1,1)");
    c.exec("INSERT INTO spzd(headcode, name, spdw, point_h, zzbj, used_tag) VALUES ('01','办公用品',NULL,1,0,1),"
           "('0101','纸张',NULL,2,0,1),('0101001','A4复印纸','包',3,1,1),('0101002','中性笔','支',3,1,1)");
    c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
           "('0101001','0201','期初','0',100,2,200),('0101002','0201','期初','0',50,4,200)");
    addVoucher(c, "1", 1, "2026-12-02", "0101", "0101", {{"0101001", "0201", 1, 10, 2}, {"0101002", "0201", 1, 30, 4}});
    addVoucher(c, "6", 2, "2026-12-06", QVariant(), "0301", {{"0101001", "0201", -1, 2, 2}});
    addVoucher(c, "5", 3, "2026-12-08", QVariant(), QVariant(),
               {{"0101001", "0301", 1, 5, 2}, {"0101001", "0201", -1, 5, 2}, {"0101002", "0301", 1, 3, 4},
                {"0101002", "0201", -1, 3, 4}});
}

}  // namespace

class TestLedgerCheck : public QObject {
    Q_OBJECT
    IsolatedSettings m_settings;
    ScriptRunner m_program{TALLYVANE_BIN};
    ScriptRun check(const QStringList& args, const QByteArray& password) { return m_program.run(args, password); }

private slots:
    void cleanLedgerHasNoFinding() {
        TestDb db;
        addCleanLedger(db.conn());
        QStringList lines;
        for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
        QCOMPARE(lines.join("\n"), QString());
        // Transfer rows stored before the partners were linked pair by goods, quantity and amount.
        db.conn().exec("UPDATE ckv SET pair_id=NULL WHERE bj='5'");
        for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
        QCOMPARE(lines.join("\n"), QString());
    }

    // The demo database as the program installs it (dictionaries, opening balances, vouchers of every
    // kind over two periods) checks clean.
    void demoDatabaseHasNoFinding() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        QStringList lines;
        for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
        QCOMPARE(lines.join("\n"), QString());
    }

    // One damaged row of each kind: exactly that finding, with its voucher (kind, number, date) or entry.
    void eachDamageIsFoundAlone_data() {
        QTest::addColumn<QStringList>("damage");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("hasHeader");
        QTest::newRow("half transfer") << QStringList{"DELETE FROM ckv WHERE bj='5' AND vals=-1 AND headcode='0101002'"}
                                       << "[调拨] 商品调拨单 2026年12期 第3号 2026-12-08：商品 0101002 中性笔 调入了，却没有从调出部门调出 [ckv.vals = 1]。处理：打开这张调拨单，删除这一行后重新输入" << true;
        QTest::newRow("transfer partner differs") << QStringList{"UPDATE ckv SET count=4, amount=8 WHERE bj='5' AND vals=-1 AND headcode='0101001'"}
                                                  << "[调拨] 商品调拨单 2026年12期 第3号 2026-12-08：商品 0101001 A4复印纸 调入和调出的商品、数量或金额不一致 [ckv.pair_id]。处理：打开这张调拨单，删除这一行后重新输入" << true;
        // A database made before the voucher numbers were unique: the stock balance counts the lines once
        // per header of the number, which the recomputation does not.
        QTest::newRow("two partners")
            << QStringList{"INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals, pair_id) "
                           "SELECT dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals, pair_id FROM ckv "
                           "WHERE bj='5' AND vals=-1 AND headcode='0101002'"}
            << "[调拨] 商品调拨单 2026年12期 第3号 2026-12-08：商品 0101002 中性笔 调入一次，却调出了 2 次 [ckv.pair_id]。处理：打开这张调拨单，删除这一行后重新输入" << true;
        // Rows stored before the partners were linked pair by goods, quantity and amount within the voucher.
        QTest::newRow("unlinked partner left over")
            << QStringList{"UPDATE ckv SET pair_id=NULL WHERE bj='5'",
                           "INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                           "VALUES (3,'2026-12-08',2026,'12','0101001','0201',5,2,10,'5',-1)"}
            << "[调拨] 商品调拨单 2026年12期 第3号 2026-12-08：商品 0101001 A4复印纸 调出了，却没有调入到调入部门 [ckv.vals = -1]。处理：打开这张调拨单，删除这一行后重新输入" << true;
        QTest::newRow("duplicate number")
            << QStringList{"DROP INDEX code_period_number",
                           "INSERT INTO code(dj_id, bj, rc, mark_c, year, month) VALUES (1,'1','2026-12-03','system',2026,'12')"}
            << "[结存] 仓库 0201 总仓库，商品 0101001 A4复印纸：部门结存表 2026-12-13 的结存是 数量 113.0000 金额 226.00，按期初数据和单据重新计算应为 数量 103.0000 金额 206.00 [收发结存]。处理：有单据号重复的单据（见“单号”一项）：删去重复录入的那张单据，结存就会恢复\n"
               "[结存] 仓库 0201 总仓库，商品 0101002 中性笔：部门结存表 2026-12-13 的结存是 数量 107.0000 金额 428.00，按期初数据和单据重新计算应为 数量 77.0000 金额 308.00 [收发结存]。处理：有单据号重复的单据（见“单号”一项）：删去重复录入的那张单据，结存就会恢复\n"
               "[单号] 入库单 2026年12期 第1号 2026-12-02：同一期间有 2 张这种单据用了这个单据号 [code.dj_id]。处理：核对是否重复录入：删去多余的一张，要保留的那张删除后重新输入，会得到新的单据号" << true;
        QTest::newRow("header without lines")
            << QStringList{"INSERT INTO code(dj_id, bj, rc, mark_c, year, month) VALUES (4,'6','2026-12-09','system',2026,'12')"}
            << "[单据] 商品报损单 2026年12期 第4号 2026-12-09：单据只有表头，没有商品行 [code 没有 ckv]。处理：打开这张单据补上商品行，或把它删除" << true;
        QTest::newRow("orphan line")
            << QStringList{"INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                           "VALUES (90,'2026-12-11',2026,'12','0101001','0201',1,2,2,'1',1)"}
            << "[单据] 入库单 2026年12期 第90号 2026-12-11：有 1 个商品行找不到它们的单据表头，单据窗口里看不到它们，却计入结存 [ckv 没有 code]。处理：从备份中恢复这张单据，或请技术人员删除这些行" << false;
        QTest::newRow("unknown goods code")
            << QStringList{"INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                           "VALUES (1,'2026-12-02',2026,'12','0109999','0201',1,2,2,'1',1)"}
            << "[编码] 入库单 2026年12期 第1号 2026-12-02：单据用的商品编码 0109999 在 商品设置 里没有 [spzd]。处理：在 商品设置 里补上这个编码，或打开这张单据改用别的商品" << true;
        QTest::newRow("non-final goods code")
            << QStringList{"INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                           "VALUES (2,'2026-12-06',2026,'12','0101','0201',1,2,2,'6',-1)"}
            << "[编码] 商品报损单 2026年12期 第2号 2026-12-06：单据用的商品 0101 纸张 下面还有下级编码，不是末级编码 [spzd.zzbj]。处理：打开这张单据，改用它的一个下级编码" << true;
        QTest::newRow("unknown store in the opening balances")
            << QStringList{"INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES ('0101002','0299','期初','0',0,0,0)"}
            << "[编码] 期初数据 仓库 0299，商品 0101002 中性笔：仓库编码 0299 在 部门设置 里没有 [bmzd]。处理：在 期初数据录入 里改正或删除这一行" << false;
        QTest::newRow("wrong level") << QStringList{"UPDATE spzd SET point_h=2 WHERE headcode='0101001'"}
                                     << "[级别] 商品 0101001 A4复印纸：按编码结构是第 3 级编码，记录的却是第 2 级 [spzd.point_h]。处理：请技术人员改正这个级别记录；没用过的编码也可以在 商品设置 里删去后重新建立" << false;
        QTest::newRow("parent marked final") << QStringList{"UPDATE bmzd SET zzbj=1 WHERE bmcode='02'"}
                                             << "[级别] 部门 02 仓库：已有下级编码，却记为末级编码，单据还能用它 [bmzd.zzbj = 1，应为 0]。处理：请技术人员改正这个末级标志" << false;
        QTest::newRow("used entry not marked") << QStringList{"UPDATE wlzd SET used_tag=0 WHERE wlcode='0101'"}
                                               << "[使用标志] 供应商 0101 文达办公：已有下级编码或已在单据、期初数据里用过，却没有记为“已使用”，因此还能被删除或改码 [wlzd.used_tag = 0]。处理：打开 供应商设置 窗口（打开时会重新标记已使用的编码），再做一次账务检查" << false;
        QTest::newRow("stored closing differs")
            << QStringList{"UPDATE kjrl SET bj=1 WHERE year=2026 AND ye<=11",
                           "INSERT INTO qmjc(year, ye, ckcode, headcode, count, amount) VALUES (2026,11,'0201','0101001',5,10)"}
            << "[期末结存] 2026年第11期 仓库 0201 总仓库，商品 0101001 A4复印纸：结账时保存的期末结存是 数量 5.0000 金额 10.00，按这一期末以前的单据重新计算为 数量 0.0000 金额 0.00 [qmjc]。处理：在 初始设置 的会计日历里对这一期反结账，再重新结账"
            << false;
        // Each figure alone: a comparison that left one out would miss it.
        QTest::newRow("stored closing differs in amount only")
            << QStringList{"UPDATE kjrl SET bj=1 WHERE year=2026 AND ye<=11",
                           "INSERT INTO qmjc(year, ye, ckcode, headcode, count, amount) VALUES (2026,11,'0201','0101001',0,10)"}
            << "[期末结存] 2026年第11期 仓库 0201 总仓库，商品 0101001 A4复印纸：结账时保存的期末结存是 数量 0.0000 金额 10.00，按这一期末以前的单据重新计算为 数量 0.0000 金额 0.00 [qmjc]。处理：在 初始设置 的会计日历里对这一期反结账，再重新结账"
            << false;
        QTest::newRow("stored closing differs in quantity only")
            << QStringList{"UPDATE kjrl SET bj=1 WHERE year=2026 AND ye<=11",
                           "INSERT INTO qmjc(year, ye, ckcode, headcode, count, amount) VALUES (2026,11,'0201','0101001',0.001,0)"}
            << "[期末结存] 2026年第11期 仓库 0201 总仓库，商品 0101001 A4复印纸：结账时保存的期末结存是 数量 0.0010 金额 0.00，按这一期末以前的单据重新计算为 数量 0.0000 金额 0.00 [qmjc]。处理：在 初始设置 的会计日历里对这一期反结账，再重新结账"
            << false;
        // A database without the unique index: a save made twice under one token.
        QTest::newRow("two vouchers with one save token")
            << QStringList{"DROP INDEX code_save_token", "UPDATE code SET save_token='5f0c-1' WHERE dj_id IN (1, 2)"}
            << "[保存标识] 入库单 2026年12期 第1号 2026-12-02：2 张单据是同一次保存写下的，可能重复录入了 [code.save_token 5f0c-1]。处理：核对这几张单据，删去重复的那张\n"
               "[保存标识] 商品报损单 2026年12期 第2号 2026-12-06：2 张单据是同一次保存写下的，可能重复录入了 [code.save_token 5f0c-1]。处理：核对这几张单据，删去重复的那张"
            << true;
        QTest::newRow("calendar gap") << QStringList{"DELETE FROM kjrl WHERE year=2026 AND ye=6"}
                                      << "[日历] 会计日历 2026年第7期：与2026年第5期之间缺少 2026-06-01 至 2026-06-30，这几天的单据不属于任何一期 [kjrl]。处理：在 初始设置 的会计日历页改正这一期的起止日期" << false;
        QTest::newRow("calendar overlap") << QStringList{"UPDATE kjrl SET ksrc='2026-03-25' WHERE year=2026 AND ye=4"}
                                          << "[日历] 会计日历 2026年第4期：与2026年第3期重叠：2026-03-25 至 2026-03-31 同时属于两期 [kjrl]。处理：在 初始设置 的会计日历页改正这一期的起止日期" << false;
    }
    void eachDamageIsFoundAlone() {
        QFETCH(QStringList, damage);
        QFETCH(QString, line);
        QFETCH(bool, hasHeader);
        TestDb db;
        db.expectLedgerFindings();
        addCleanLedger(db.conn());
        for (const QString& sql : damage) db.conn().execScript(sql);
        const QList<LedgerFinding> found = LedgerCheck::run(db.session(), QDate(2026, 12, 13));
        QStringList lines;
        for (const LedgerFinding& f : found) lines << f.line();
        QCOMPARE(lines.join("\n"), line);
        QCOMPARE(found.last().codeId != 0, hasHeader);
    }

    // A voucher change recorded in a closed period after its closing (one that bypassed the lock, e.g. an
    // older program on the same file). Steps: "close N" / "reopen N" through the calendar (recorded with
    // the time), "change N" a history row of a stock-in voucher of period N; each step one minute later.
    void changesAfterClosing_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("line");
        const QString changedOct = "[结账后修改] 入库单 2026年10期 第7号 2026-10-20：这一期已于 2026-12-01 09:00:00 结账，之后 2026-12-01 09:01:00 system又修改了这张单据 [voucher_history]。处理：在 单据修改记录 里核对这次改动；需要改动已结账的期间时，先反结账，改完再结账";
        QTest::newRow("changed after closing") << QStringList{"close 10", "change 10"} << changedOct;
        QTest::newRow("changed before closing") << QStringList{"change 10", "close 10"} << "";
        QTest::newRow("reopened, changed, closed again") << QStringList{"close 10", "reopen 10", "change 10", "close 10"} << "";
        QTest::newRow("a later closing keeps the first one") << QStringList{"close 10", "change 10", "close 11"} << changedOct;
        QTest::newRow("reopening a later period") << QStringList{"close 11", "reopen 11", "change 10"}
                                                  << "[结账后修改] 入库单 2026年10期 第7号 2026-10-20：这一期已于 2026-12-01 09:00:00 结账，之后 2026-12-01 09:02:00 system又修改了这张单据 [voucher_history]。处理：在 单据修改记录 里核对这次改动；需要改动已结账的期间时，先反结账，改完再结账";
    }
    void changesAfterClosing() {
        QFETCH(QStringList, steps);
        QFETCH(QString, line);
        TestDb db;
        if (!line.isEmpty()) db.expectLedgerFindings();
        addCleanLedger(db.conn());
        const QVector<Period> cal = AccountingCalendar::load(db.conn());
        auto period = [&](int ye) {
            for (const Period& p : cal)
                if (p.year == 2026 && p.ye == ye) return p;
            return Period{};
        };
        QDateTime at(QDate(2026, 12, 1), QTime(9, 0));
        for (const QString& step : steps) {
            const QStringList w = step.split(' ');
            if (w[0] == "change")
                db.conn().exec("INSERT INTO voucher_history(czyname, changed_at, action, bj, year, month, dj_id, rc) "
                               "VALUES ('system', ?, '修改', '1', 2026, ?, 7, ?)",
                               {at.toString("yyyy-MM-dd HH:mm:ss"), w[1], QString("2026-%1-20").arg(w[1])});
            else
                AccountingCalendar::setClosed(db.conn(), period(w[1].toInt()), w[0] == "close", "system", at);
            at = at.addSecs(60);
        }
        QStringList lines;
        for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
        QCOMPARE(lines.join("\n"), line);
    }

    // A closed period's lines changed past the lock (another program on the file) no longer give the
    // closings kept when it was closed; damage a voucher of a closed period already carried is found as in
    // an open one. November holds a stock-in (2 lines) and is closed through the calendar before the damage.
    void damageInAClosedPeriod_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("line");
        const QString fix = "。处理：在 初始设置 的会计日历里对这一期反结账，再重新结账";
        // The write itself, logged when it was made, comes first.
        const QString written = "[结账后被改动] 2026年第11期：这一期结账以后，%1被直接改动过，没有经过单据窗口：%2 [%3 / "
                                "ledger_seal_change]。处理：在 初始设置 的会计日历里对这一期反结账，核对后重新结账\n";
        const QString line = written.arg("商品行", "%1 1 行", "ckv");
        const QString kept = "[期末结存] 2026年第11期 仓库 0201 总仓库，商品 %1：结账时保存的期末结存是 数量 %2 金额 %3，"
                             "按这一期末以前的单据重新计算为 数量 %4 金额 %5 [qmjc]" + fix;
        QTest::newRow("quantity and amount changed")
            << "UPDATE ckv SET count=12, amount=24 WHERE dj_id=8 AND headcode='0101001'"
            << line.arg("修改") + kept.arg("0101001 A4复印纸", "20.0000", "40.00", "12.0000", "24.00");
        QTest::newRow("goods code changed")
            << "UPDATE ckv SET headcode='0101002' WHERE dj_id=8 AND headcode='0101001'"
            << line.arg("修改") + kept.arg("0101001 A4复印纸", "20.0000", "40.00", "0.0000", "0.00") + "\n" +
                   kept.arg("0101002 中性笔", "5.0000", "20.00", "25.0000", "60.00");
        QTest::newRow("line deleted") << "DELETE FROM ckv WHERE dj_id=8 AND headcode='0101002'"
                                      << line.arg("删除") + kept.arg("0101002 中性笔", "5.0000", "20.00", "0.0000", "0.00");
        QTest::newRow("line added without a header")
            << "INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
               "VALUES (9,'2026-11-21',2026,'11','0101001','0201',1,2,2,'1',1)"
            << line.arg("新增") + kept.arg("0101001 A4复印纸", "20.0000", "40.00", "21.0000", "42.00") +
                   "\n[单据] 入库单 2026年11期 第9号 2026-11-21：有 1 个商品行找不到它们的单据表头，单据窗口里看不到它们，却计入结存 "
                   "[ckv 没有 code]。处理：从备份中恢复这张单据，或请技术人员删除这些行";
        // The lines stay as they were closed: only the voucher checks see it.
        QTest::newRow("header deleted")
            << "DELETE FROM code WHERE dj_id=8"
            << written.arg("单据表头", "删除 1 行", "code") + "[单据] 入库单 2026年11期 第8号 2026-11-20：有 2 个商品行找不到它们的单据表头，单据窗口里看不到它们，却计入结存 "
               "[ckv 没有 code]。处理：从备份中恢复这张单据，或请技术人员删除这些行";
        QTest::newRow("unchanged") << "" << "";
    }
    void damageInAClosedPeriod() {
        QFETCH(QString, damage);
        QFETCH(QString, line);
        TestDb db;
        if (!line.isEmpty()) db.expectLedgerFindings();
        Connection& c = db.conn();
        addCleanLedger(c);
        addVoucher(c, "1", 8, "2026-11-20", "0101", "0101", {{"0101001", "0201", 1, 20, 2}, {"0101002", "0201", 1, 5, 4}});
        for (const Period& p : AccountingCalendar::load(c))
            if (p.year == 2026 && p.ye == 11) AccountingCalendar::setClosed(c, p, true);
        if (!damage.isEmpty()) c.exec(damage);
        QStringList lines;
        for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
        QCOMPARE(lines.join("\n"), line);
    }

    // A closed period is checked when it is closed (its findings kept with its seal) and afterwards only
    // what was written to it past the program; a database without seals is checked whole once, then sealed.
    // November holds a stock-in (2 lines). Steps: "orphan" a line without a header in November, "close" /
    // "reopen" November through the calendar, "unseal" the seals removed (a database from before them),
    // "drop trigger" one of the triggers that log the writes. Each case is checked twice: the second run
    // finds the same.
    void sealedPeriods_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("keptFindings");
        QTest::addColumn<int>("seals");
        const QString orphan = "[单据] 入库单 2026年11期 第9号 2026-11-21：有 1 个商品行找不到它们的单据表头，单据窗口里看不到它们，"
                               "却计入结存 [ckv 没有 code]。处理：从备份中恢复这张单据，或请技术人员删除这些行";
        const QString closing = "[期末结存] 2026年第11期 仓库 0201 总仓库，商品 0101001 A4复印纸：结账时保存的期末结存是 数量 20.0000 "
                                "金额 40.00，按这一期末以前的单据重新计算为 数量 21.0000 金额 42.00 [qmjc]。处理：在 初始设置 的会计日历里"
                                "对这一期反结账，再重新结账";
        QTest::newRow("found at closing, reported after") << QStringList{"orphan", "close"} << orphan << 1 << 35;
        QTest::newRow("written after closing")
            << QStringList{"close", "orphan"}
            << "[结账后被改动] 2026年第11期：这一期结账以后，商品行被直接改动过，没有经过单据窗口：新增 1 行 [ckv / "
               "ledger_seal_change]。处理：在 初始设置 的会计日历里对这一期反结账，核对后重新结账\n" + closing + "\n" + orphan
            << 0 << 35;
        QTest::newRow("reopened and closed again") << QStringList{"close", "orphan", "reopen", "close"} << orphan << 1 << 35;
        // Reopening November leaves October and the periods before it closed and sealed.
        QTest::newRow("reopened") << QStringList{"orphan", "close", "reopen"} << orphan << 0 << 34;
        QTest::newRow("no seals: checked whole, then sealed") << QStringList{"orphan", "close", "unseal"} << orphan << 1 << 35;
        QTest::newRow("a trigger missing")
            << QStringList{"close", "drop trigger", "orphan"}
            << "[结账后被改动] 数据库触发器：记录已结账期间改动的触发器不全（缺 %1），结账后的改动可能没有记下来，这次已把各期全部重新检查 "
               "[ledger_seal]。处理：用能写入的方式重新打开数据库（会补建触发器），再做一次账务检查\n" + closing + "\n" + orphan
            << 0 << 35;
    }
    void sealedPeriods() {
        QFETCH(QStringList, steps);
        QFETCH(QString, line);
        QFETCH(int, keptFindings);
        QFETCH(int, seals);
        TestDb db;
        db.expectLedgerFindings();
        Connection& c = db.conn();
        addCleanLedger(c);
        addVoucher(c, "1", 8, "2026-11-20", "0101", "0101", {{"0101001", "0201", 1, 20, 2}, {"0101002", "0201", 1, 5, 4}});
        const bool pg = c.dialect() == Dialect::PostgreSQL;
        const QString trigger = pg ? "ledger_seal_ckv" : "ledger_seal_ckv_insert";
        for (const QString& step : steps) {
            if (step == "orphan")
                c.exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                       "VALUES (9,'2026-11-21',2026,'11','0101001','0201',1,2,2,'1',1)");
            else if (step == "unseal")
                c.execScript("DELETE FROM ledger_seal_finding; DELETE FROM ledger_seal");
            else if (step == "drop trigger")
                c.execScript(pg ? "DROP TRIGGER " + trigger + " ON ckv" : "DROP TRIGGER " + trigger);
            else
                for (const Period& p : AccountingCalendar::load(c))
                    if (p.year == 2026 && p.ye == 11) AccountingCalendar::setClosed(c, p, step == "close");
        }
        for (int run = 0; run < 2; ++run) {
            QStringList lines;
            for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
            QCOMPARE(lines.join("\n"), line.contains("%1") ? line.arg(trigger) : line);
            // Every closed period sealed, the findings of its closing kept with November's.
            QCOMPARE(c.scalar("SELECT count(*) FROM ledger_seal").toInt(), seals);
            QCOMPARE(c.scalar("SELECT count(*) FROM ledger_seal_finding").toInt(), keptFindings);
            QCOMPARE(c.scalar("SELECT findings FROM ledger_seal WHERE year=2026 AND month='11'").toInt(), keptFindings);
        }
    }

    // Opening lines changed after the first closing (past the rule: another program on the file) are found
    // against the totals kept at that closing; a change before it, or after every period was reopened, is
    // none. A database closed before the totals were kept has nothing to compare with until it is opened
    // by this program. Steps: "close Y-N" / "reopen Y-N" through the calendar, "sql close" a closing written
    // past it, "opened" what opening the database does, "change" a line's figures, "no store" a line added
    // without a store.
    void openingChangedAfterClosing_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("line");
        const QString changed = "[期初] 期初数据 仓库 0201 总仓库，商品 0101001 A4复印纸：结账以后期初数据被改了：结账时是 数量 100.0000 金额 200.00，"
                                "现在是 数量 90.0000 金额 180.00 [spye / qcjc]。处理：在 期初数据录入 里改回结账时的数；确要改期初，先把各期反结账，改完再结账";
        QTest::newRow("changed after closing") << QStringList{"close 2026-11", "change"} << changed;
        QTest::newRow("changed before closing") << QStringList{"change", "close 2026-11"} << "";
        QTest::newRow("a later closing keeps the first totals") << QStringList{"close 2026-10", "change", "close 2026-11"} << changed;
        QTest::newRow("earlier periods stay closed") << QStringList{"close 2026-11", "reopen 2026-11", "change"} << changed;
        QTest::newRow("every period reopened") << QStringList{"close 2026-11", "change", "reopen 2024-1"} << "";
        QTest::newRow("reopened, changed, closed again")
            << QStringList{"close 2026-11", "reopen 2024-1", "change", "close 2026-11"} << "";
        QTest::newRow("closed before the totals were kept") << QStringList{"sql close", "change"} << "";
        QTest::newRow("kept when the database is opened") << QStringList{"sql close", "opened", "change"} << changed;
        QTest::newRow("a line without a store")
            << QStringList{"close 2026-11", "no store"}
            << "[编码] 期初数据 仓库 （无编码），商品 0101001 A4复印纸：期初数据的一行没有仓库 [spye]。处理：在 期初数据录入 里改正或删除这一行\n"
               "[期初] 期初数据 合计：结账以后期初数据被改了：结账时是 数量 150.0000 金额 400.00，现在是 数量 151.0000 金额 402.00 [spye / qcjc]。处理：在 期初数据录入 里改回结账时的数；确要改期初，先把各期反结账，改完再结账";
    }
    void openingChangedAfterClosing() {
        QFETCH(QStringList, steps);
        QFETCH(QString, line);
        TestDb db;
        if (!line.isEmpty()) db.expectLedgerFindings();
        addCleanLedger(db.conn());
        Connection& c = db.conn();
        for (const QString& step : steps) {
            const QStringList w = step.split(' ');
            if (step == "change") c.exec("UPDATE spye SET count=90, amount=180 WHERE headcode='0101001' AND ckcode='0201'");
            else if (step == "no store")
                c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES ('0101001',NULL,'期初','0',1,2,2)");
            else if (step == "sql close") c.exec("UPDATE kjrl SET bj=1 WHERE jsrc<='2026-11-30'");
            else if (step == "opened") OpeningBalances::keepClosingTotals(c);
            else
                for (const Period& p : AccountingCalendar::load(c))
                    if (QStringLiteral("%1-%2").arg(p.year).arg(p.ye) == w[1]) AccountingCalendar::setClosed(c, p, w[0] == "close");
        }
        QStringList lines;
        for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
        QCOMPARE(lines.join("\n"), line);
    }

    // Under 负库存 = 禁止 a store's quantity below zero at the end of any day is a finding, also when a later
    // stock-in brings it back (the opening balance and every line, posted or not, in date order); a balance
    // below zero only past the fourth decimal is one too, as the stock rule refuses it. Under 允许 and 提示 it
    // is no finding.
    void negativeStockOnAnyDay_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("line");
        QTest::newRow("禁止") << "禁止"
                            << "[负库存] 仓库 0201 总仓库，商品 0101001 A4复印纸：2026-12-03 日终结存数量是 -40.0000，系统参数却规定 负库存：禁止。处理：补录漏记的入库单或期初数据，或改正这一天以前多记的出库、报损、调出\n"
                               "[负库存] 仓库 0201 总仓库，商品 0101001 A4复印纸：2026-12-06 日终结存数量是 -42.0000，系统参数却规定 负库存：禁止。处理：补录漏记的入库单或期初数据，或改正这一天以前多记的出库、报损、调出\n"
                               "[负库存] 仓库 0201 总仓库，商品 0101001 A4复印纸：2026-12-08 日终结存数量是 -47.0000，系统参数却规定 负库存：禁止。处理：补录漏记的入库单或期初数据，或改正这一天以前多记的出库、报损、调出\n"
                               "[负库存] 仓库 0201 总仓库，商品 0101002 中性笔：2026-12-11 日终结存数量是 -0.00004，系统参数却规定 负库存：禁止。处理：补录漏记的入库单或期初数据，或改正这一天以前多记的出库、报损、调出";
        QTest::newRow("提示") << "提示" << "";
        QTest::newRow("允许") << "允许" << "";
    }
    void negativeStockOnAnyDay() {
        QFETCH(QString, mode);
        QFETCH(QString, line);
        TestDb db;
        if (!line.isEmpty()) db.expectLedgerFindings();
        Connection& c = db.conn();
        addCleanLedger(c);
        // 0201 holds 100 of 0101001 from the opening, +10 on 12-02: a loss of 150 dated 12-03, unposted,
        // and a stock-in of 200 on 12-10.
        addVoucher(c, "6", 4, "2026-12-03", QVariant(), "0301", {{"0101001", "0201", -1, 150, 2}});
        c.exec("UPDATE code SET keep_acc=NULL WHERE dj_id=4");
        addVoucher(c, "1", 5, "2026-12-10", "0101", "0101", {{"0101001", "0201", 1, 200, 2}});
        // 0101002 ends at 77 - 77.00004: below zero past the fourth decimal, as the stock rule counts it.
        addVoucher(c, "6", 6, "2026-12-11", QVariant(), "0301", {{"0101002", "0201", -1, 77.00004, 4}});
        c.exec("UPDATE stcs SET valuenr=? WHERE sm='负库存' AND lx='st'", {mode});
        QStringList lines;
        for (const LedgerFinding& f : LedgerCheck::run(db.session(), QDate(2026, 12, 13))) lines << f.line();
        QCOMPARE(lines.join("\n"), line);
    }

    // The findings in the window; a double-click on a voucher's finding shows that voucher in its window.
    void windowOpensTheVoucherOfAFinding() {
        TestDb db;
        db.expectLedgerFindings();
        addCleanLedger(db.conn());
        db.conn().exec("DELETE FROM ckv WHERE bj='5' AND vals=-1 AND headcode='0101002'");
        db.conn().exec("UPDATE spzd SET point_h=2 WHERE headcode='0101001'");
        RecordingPrompter p;
        MainWindow m(db.session());
        registerWindows(m);
        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.findChild<QComboBox*>("combname")->setEditText("system");
            d.findChild<QLineEdit*>("txtPassword")->setText("system");
            d.findChild<QPushButton*>("cmdOK")->click();
            return d.result();
        };
        m.startUp();
        QVERIFY(m.login());
        m.action("账务检查")->trigger();
        QMdiSubWindow* sub = m.findWindow("Form_zwjc");
        QVERIFY(sub);
        auto* w = qobject_cast<LedgerCheckWindow*>(sub->widget());
        QCOMPARE(w->summary()->text(), QStringLiteral("发现 2 个问题。"));
        QTableView* grid = w->grid();
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("商品调拨单"));
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("3"));
        // Where, by code and name; what is wrong in words, the table in brackets; what to do.
        QCOMPARE(grid->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("处理办法"));
        QCOMPARE(grid->model()->index(1, 5).data().toString(), QStringLiteral("商品 0101001 A4复印纸"));
        QCOMPARE(grid->model()->index(1, 6).data().toString(),
                 QStringLiteral("按编码结构是第 3 级编码，记录的却是第 2 级 [spzd.point_h]"));
        QVERIFY(grid->model()->index(1, 7).data().toString().startsWith(QStringLiteral("请技术人员改正这个级别记录")));
        QCOMPARE(grid->model()->index(0, 7).data().toString(), QStringLiteral("打开这张调拨单，删除这一行后重新输入"));
        if (qEnvironmentVariableIsSet("TV_SHOTS")) w->grab().save(qEnvironmentVariable("TV_SHOTS") + "/ledgercheck.png");

        // The entry's finding names no voucher: nothing opens.
        QVERIFY(!w->openVoucher(1));
        const QRect cell = grid->visualRect(grid->model()->index(0, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QMdiSubWindow* voucherSub = m.findWindow("frmSpcktb");
        QVERIFY(voucherSub);
        auto* v = qobject_cast<VoucherWindow*>(voucherSub->widget());
        QCOMPARE(v->headerText(0), QStringLiteral("3"));
        QCOMPARE(v->mode(), VoucherWindow::Mode::Browse);
        QCOMPARE(p.messages.size(), 0);

        const auto plan = report::ReportLayout::layout(w->reportDesign(), LedgerCheck::rows(w->findings()), QDate(2026, 12, 13));
        QCOMPARE(plan.textsOf(0, "lblTitle"), QStringList{QStringLiteral("账务检查")});
        QCOMPARE(plan.textsOf(0, QStringLiteral("txt单据号")), (QStringList{"3", ""}));
    }

    // A database made before the rights were added: its built-in operator gets them when it is opened.
    void builtInOperatorGetsNewRights() {
        TestDb db;
        db.conn().exec("DELETE FROM czy WHERE name='system' AND nr IN ('库存预警','账务检查')");
        QCOMPARE(DatabaseBuilder::grantBuiltInRights(db.conn()), 2);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czy WHERE name='system'").toInt(), int(allRights().size()));
        QCOMPARE(DatabaseBuilder::grantBuiltInRights(db.conn()), 0);
    }

    // tallyvane --check: findings one per line and exit 1; nothing found, exit 0; the right and the
    // password are checked.
    void commandLine() {
        TestDb db;
        db.expectLedgerFindings();
        addCleanLedger(db.conn());
        useDatabase(db);
        ScriptRun r = check({"--check", "--user", "system"}, "system");
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.out.trimmed(), QStringLiteral("未发现问题。"));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='system' AND czyxm='账务检查'").toInt(), 1);

        db.conn().exec("DELETE FROM ckv WHERE bj='5' AND vals=-1 AND headcode='0101002'");
        db.conn().exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                       "VALUES (90,'2026-12-11',2026,'12','0101001','0201',1,2,2,'1',1)");
        r = check({"--check", "--user", "system"}, "system");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out.trimmed().split('\n'),
                 (QStringList{"[单据] 入库单 2026年12期 第90号 2026-12-11：有 1 个商品行找不到它们的单据表头，单据窗口里看不到它们，却计入结存 [ckv 没有 code]。处理：从备份中恢复这张单据，或请技术人员删除这些行",
                              "[调拨] 商品调拨单 2026年12期 第3号 2026-12-08：商品 0101002 中性笔 调入了，却没有从调出部门调出 [ckv.vals = 1]。处理：打开这张调拨单，删除这一行后重新输入",
                              "发现 2 个问题。"}));

        const qint64 id = db.conn().insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('clerk', ?, 0)",
                                           {passwordhash::hash("pw")}, "czy_no");
        db.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('clerk', ?, '库存预警')", {id});
        r = check({"--check", "--user", "clerk"}, "pw");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err.trimmed(), QStringLiteral("操作员 clerk 没有“账务检查”的权限，不能检查！"));
        r = check({"--check", "--user", "system"}, "wrong");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("口令错误!"));
        r = check({"--check"}, "system");
        QCOMPARE(r.code, 2);
    }
};

QTEST_MAIN(TestLedgerCheck)
#include "test_ledgercheck.moc"
