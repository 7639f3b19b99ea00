// 库存预警: which store x goods items are below the minimum or above the maximum stock, with the stock
// balance's quantities; the window with its posting switch, print and export; the status-bar panel.
#include "fixtures/testdb.h"
#include "reports/reportdata.h"

#include "core/terms/codestructure.h"
#include "core/stock/openingbalances.h"
#include "core/stock/stockalerts.h"
#include "core/vouchers/voucherstore.h"
#include "voucher/voucherfixture.h"
#include "core/stock/stockbalance.h"
#include "printing/reportlayout.h"
#include "reports/stockalertswindow.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "store/passwordhash.h"
#include "widgets/exportsource.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Two stores and a using department; 复印纸 between 50 and 200, 中性笔 at most 40, 订书钉 and 胶水 without
// limits (unset, and zero).
//   总仓库 0201: 复印纸 100 opening + 10 in - 5 transferred to 教务处 = 105 posted; an unposted loss of 65
//                leaves 40 (below 50 by 10); a stock-in of 200 dated 12-20 counts only from that day.
//   分库 0202: 中性笔 30 + 20 in = 50 (above 40 by 10).
//   教务处 0301 (no store): 5 复印纸, never listed.
void addAlertData(Connection& c) {
    c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('02','仓库',2,0),('0201','总仓库',2,1),"
           "('0202','分库',2,1),('0301','教务处',3,1),('0101','采购一组',1,1)");
    c.exec("INSERT INTO spzd(headcode, name, spdw, sp_mix, sp_max, zzbj) VALUES "
           "('0101001','A4复印纸','包',50,200,1),('0101002','中性笔','支',NULL,40,1),"
           "('0101003','订书钉','盒',NULL,NULL,1),('0101004','胶水','瓶',0,0,1)");
    c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
           "('0101001','0201','期初','0',100,2,200),('0101003','0201','期初','0',1,1,1),"
           "('0101004','0201','期初','0',900,1,900)");
    settleDictionaries(c);
    addReportVoucher(c, "1", 1, "2026-12-02", true, "0101", "0101", {{"0101001", "0201", 1, 10, 2}, {"0101002", "0202", 1, 30, 4}});
    addReportVoucher(c, "5", 2, "2026-12-08", true, QVariant(), QVariant(),
                     {{"0101001", "0301", 1, 5, 2}, {"0101001", "0201", -1, 5, 2}});
    addReportVoucher(c, "1", 3, "2026-12-10", true, "0101", "0101", {{"0101002", "0202", 1, 20, 4}});
    addReportVoucher(c, "6", 4, "2026-12-11", false, QVariant(), "0301", {{"0101001", "0201", -1, 65, 2}});
    addReportVoucher(c, "1", 5, "2026-12-20", true, "0101", "0101", {{"0101001", "0201", 1, 200, 2}});
}

// The rows as "store goods alert quantity limit gap".
QStringList shown(const RecordSet& rs) {
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(rs.value(r, "仓库").toString(), rs.value(r, "商品名称").toString(), rs.value(r, "预警").toString())
                   .arg(rs.value(r, "结存数量").toDouble())
                   .arg(rs.value(r, "储量限额").toDouble())
                   .arg(rs.value(r, "差额").toDouble());
    return out;
}

int answerLogin(QDialog& d, const QString& name, const QString& password) {
    d.findChild<QComboBox*>("combname")->setEditText(name);
    d.findChild<QLineEdit*>("txtPassword")->setText(password);
    d.findChild<QPushButton*>("cmdOK")->click();
    return d.result();
}

}  // namespace

class TestStockAlerts : public QObject {
    Q_OBJECT
private slots:
    void alertsOnADate_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("unposted");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("today, with unposted") << "2026-12-13" << true
                                              << QStringList{"总仓库 A4复印纸 低于最低储量 40 50 10",
                                                             "分库 中性笔 高于最高储量 50 40 10"};
        QTest::newRow("today, posted only") << "2026-12-13" << false
                                            << QStringList{"分库 中性笔 高于最高储量 50 40 10"};
        QTest::newRow("before the second stock-in") << "2026-12-09" << false << QStringList{};
        QTest::newRow("after the late stock-in") << "2026-12-20" << true
                                                 << QStringList{"总仓库 A4复印纸 高于最高储量 240 200 40",
                                                                "分库 中性笔 高于最高储量 50 40 10"};
    }
    void alertsOnADate() {
        QFETCH(QString, date);
        QFETCH(bool, unposted);
        QFETCH(QStringList, rows);
        TestDb db;
        addAlertData(db.conn());
        QCOMPARE(shown(StockAlerts::compute(db.conn(), QDate::fromString(date, Qt::ISODate), unposted)), rows);
    }

    // A store watches the goods items it has held (an opening balance of something, or a line): opening
    // the opening balances of a store, which writes an empty line for every goods item, changes no alert.
    void watchedWhereTheStoreHeldTheItem() {
        TestDb db;
        Connection& c = db.conn();
        addAlertData(c);
        c.exec("UPDATE spzd SET sp_mix=5 WHERE headcode IN ('0101003', '0101004')");
        const QDate today(2026, 12, 13);
        const QStringList before{"总仓库 A4复印纸 低于最低储量 40 50 10", "总仓库 订书钉 低于最低储量 1 5 4",
                                 "分库 中性笔 高于最高储量 50 40 10"};
        QCOMPARE(shown(StockAlerts::compute(c, today, true)), before);
        OpeningBalances(c).loadDepartment("0202");
        OpeningBalances(c).loadDepartment("0201");
        QCOMPARE(c.scalar("SELECT count(*) FROM spye WHERE ckcode='0202' AND count IS NULL").toInt(), 4);
        QCOMPARE(shown(StockAlerts::compute(c, today, true)), before);
        // All of it issued: still watched, now at nothing.
        addReportVoucher(c, "6", 6, "2026-12-12", true, QVariant(), "0301", {{"0101003", "0201", -1, 1, 1}});
        QCOMPARE(shown(StockAlerts::compute(c, today, true)).at(1), QStringLiteral("总仓库 订书钉 低于最低储量 0 5 5"));
    }

    // With every goods item below an unreachable minimum, the alerts list every goods item of every store
    // that has business, with the stock balance's closing quantity (also across periods, transfers within
    // one store, lines without header, codes missing from the dictionaries), also when the periods before
    // are closed and their closings kept (both start from them).
    void quantitiesAreTheStockBalances_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("periods open") << false;
        QTest::newRow("closed through November") << true;
    }
    void quantitiesAreTheStockBalances() {
        QFETCH(bool, closed);
        TestDb db;
        db.expectLedgerFindings();  // the edge cases: lines without header, codes no dictionary holds
        Connection& c = db.conn();
        addReportData(c);
        addReportEdgeCases(c);
        c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
               "('0101002','0202','期初','0',7,4,28)");
        c.exec("UPDATE spzd SET sp_mix=1000000");
        if (closed) {
            addReportVoucher(c, "1", 30, "2026-10-15", true, "0101", "0101", {{"0101002", "0202", 1, 6, 4}});
            for (const Period& p : AccountingCalendar::load(c))
                if (p.year == 2026 && p.ye == 11) AccountingCalendar::setClosed(c, p, true, "system");
            QCOMPARE(c.scalar("SELECT count(*) FROM qmjc WHERE year=2026 AND ye=11").toInt() > 0, true);
        }
        for (bool unposted : {true, false}) {
            const QDate date(2026, 12, 13);
            const RecordSet alerts = StockAlerts::compute(c, date, unposted);
            QStringList expected;
            for (const QString& store : {QStringLiteral("0201"), QStringLiteral("0202")}) {
                const StockBalance::Result b = StockBalance::compute(c, store, date, unposted, true);
                for (int r = 0; r < b.rows.rowCount(); ++r) {
                    if (b.rows.value(r, "name").isNull()) continue;  // not in the goods dictionary
                    expected << QStringLiteral("%1 %2 %3").arg(store, b.rows.value(r, "headcode").toString())
                                    .arg(b.rows.value(r, "结存数量").toDouble());
                }
            }
            QStringList got;
            for (int r = 0; r < alerts.rowCount(); ++r)
                got << QStringLiteral("%1 %2 %3").arg(alerts.value(r, "ckcode").toString(), alerts.value(r, "headcode").toString())
                           .arg(alerts.value(r, "结存数量").toDouble());
            QCOMPARE(got, expected);
            QCOMPARE(got.size(), 3);  // 总仓库: 复印纸, 中性笔; 分库: 中性笔
        }
    }

    // The window opens on today's alerts including unposted vouchers; the operator unticks the switch and
    // presses Find; the print and the export hold what the grid shows.
    void windowSwitchPrintAndExport() {
        TestDb db;
        addAlertData(db.conn());
        RecordingPrompter p;
        StockAlertsWindow w(db.session());
        w.show();
        QCOMPARE(w.grid()->model()->rowCount(), 2);
        QCOMPARE(w.grid()->model()->index(0, 2).data().toString(), QStringLiteral("A4复印纸"));
        QCOMPARE(w.grid()->model()->index(0, 7).data().toString(), QStringLiteral("10.00"));
        QCOMPARE(w.countLabel()->text(), QStringLiteral("预警 2 项"));

        QTest::mouseClick(w.unpostedBox(), Qt::LeftButton);
        QVERIFY(!w.unpostedBox()->isChecked());
        QAction* find = w.findChild<QToolBar*>("Toolbar")->findChild<QAction*>("Find");
        QTest::mouseClick(w.findChild<QToolBar*>("Toolbar")->widgetForAction(find), Qt::LeftButton);
        QCOMPARE(shown(w.alerts()), QStringList{"分库 中性笔 高于最高储量 50 40 10"});

        const auto plan = report::ReportLayout::layout(w.reportDesign(), w.alerts(), QDate(2026, 12, 13));
        QCOMPARE(plan.textsOf(0, "lblTitle"), QStringList{QStringLiteral("库存预警表")});
        QCOMPARE(plan.textsOf(0, "lblLine0"), QStringList{QStringLiteral("日期：2026-12-13")});
        QCOMPARE(plan.textsOf(0, QStringLiteral("txt商品名称")), QStringList{QStringLiteral("中性笔")});
        QCOMPARE(plan.textsOf(0, QStringLiteral("txt差额")), QStringList{"10.00"});

        const exchange::ExportTable t = exportTableOf(w, db.session());
        QCOMPARE(t.rows, 1);
        QVERIFY(p.messages.isEmpty());

        // A date that is none is refused before anything is computed.
        w.dateBox()->setText("2026-13-01");
        w.runAction("Find");
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(w.alerts().rowCount(), 1);
    }

    // After the login of an operator with the right the main window is shown at once and the status bar
    // shows the count when it is ready; a click on it opens the window. A re-login drops the count of the
    // login before it: an operator without the right sees no panel, not even a count that was under way.
    void statusBarPanel() {
        TestDb db;
        addAlertData(db.conn());
        const qint64 id = db.conn().insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('Bea', ?, 0)",
                                           {passwordhash::hash("pw")}, "czy_no");
        db.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('Bea', ?, '单据查询')", {id});
        RecordingPrompter p;
        MainWindow m(db.session());
        registerWindows(m);
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        m.startUp();
        QVERIFY(m.login());
        auto* panel = m.findChild<QLabel*>("PanelAlerts");
        QVERIFY(panel);
        // The login is over and the window on screen before anything is counted.
        QVERIFY(m.isVisible());
        QVERIFY(panel->isHidden());
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(panel->text(), QStringLiteral("库存预警 2"));
        QVERIFY(!m.findWindow("Form_kcyj"));
        QTest::mouseClick(panel, Qt::LeftButton);
        QMdiSubWindow* sub = m.findWindow("Form_kcyj");
        QVERIFY(sub);
        auto* alertsWindow = qobject_cast<StockAlertsWindow*>(sub->widget());
        QCOMPARE(alertsWindow->alerts().rowCount(), 2);

        // A save follows in the count and the open list: 15 中性笔 written off in 分库 leave 35, below 40.
        VoucherStore loss(db.session(), VoucherKind::loss());
        VoucherHeader h = newHeader(db.session(), QString(), "0202");
        VoucherLine l = line("0101002", QString(), 15, 4, 60);
        l.spdw = "支";
        const auto saved = loss.save(h, {l}, VoucherStore::SaveMode::New);
        QVERIFY2(saved.ok(), qPrintable(saved.refusal ? saved.refusal->refusal.text : p.last()));
        QTRY_COMPARE(panel->text(), QStringLiteral("库存预警 1"));
        QTRY_COMPARE(alertsWindow->alerts().rowCount(), 1);
        // And so does its delete.
        QVERIFY(!loss.deleteVoucher(h));
        QTRY_COMPARE(panel->text(), QStringLiteral("库存预警 2"));

        // Counted again at the next login: a third item above its maximum.
        db.conn().exec("UPDATE spzd SET sp_max=0.5 WHERE headcode='0101003'");
        m.action("重新登陆")->trigger();
        QTRY_COMPARE(panel->text(), QStringLiteral("库存预警 3"));

        // System logs in and, before its count is ready, Bea (without the right): nothing is shown.
        m.action("重新登陆")->trigger();
        QVERIFY(panel->isHidden());
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Bea", "pw"); };
        m.action("重新登陆")->trigger();
        QCOMPARE(db.session().current_operator, QStringLiteral("Bea"));
        QTRY_VERIFY(!m.findWindow("Form_kcyj"));  // closed with the right gone
        QTest::qWait(50);
        QVERIFY(panel->isHidden());
    }

    // The program closes while a count is still to come: nothing is counted into a window that is gone.
    void closedBeforeTheCount() {
        TestDb db;
        addAlertData(db.conn());
        RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        {
            MainWindow m(db.session());
            registerWindows(m);
            m.startUp();
            QVERIFY(m.login());
            QVERIFY(m.findChild<QLabel*>("PanelAlerts")->isHidden());
        }
        QTest::qWait(50);
        QCOMPARE(p.messages.size(), 0);
    }
};

QTEST_MAIN(TestStockAlerts)
#include "test_stockalerts.moc"
