// 采购建议: which goods items are listed and what to order, the average use and the last stock-in; the
// window's 生成入库单 opens a stock-in voucher that, saved, takes the items off the list.
#include "fixtures/testdb.h"
#include "reports/reportdata.h"

#include "core/stock/reorderlist.h"
#include "core/terms/voucherkind.h"
#include "printing/reorderprint.h"
#include "printing/reportlayout.h"
#include "reports/reorderwindow.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "voucher/voucherwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Today is 2026-12-13. Stores 总仓库 0201 and 分库 0202, using department 教务处 0301, suppliers 文达办公
// 0101 and 华兴纸业 0102. A4复印纸 0101001: minimum 50, maximum 200; 中性笔 0101002: minimum 10, no maximum.
//   0201 A4复印纸: opening 90; stock-in 10 at 20 from 文达 (08-01, posted); stock-in 5 at 25 from 文达 and,
//     entered after it on the same day, 5 at 26 from 华兴 (12-10, unposted); transfers to 教务处 of 30
//     (09-10, posted: before three months), 20 (10-01, posted) and 12 (12-05, unposted); a loss of 7 (11-15,
//     posted); 3 back from 教务处 (12-06, posted). On hand 44 (46 posted only).
//   0202 A4复印纸: stock-in 10 at 22 from 华兴 (12-02, posted). 中性笔: 10 at 4 from 文达 (12-03, posted).
void addReorderData(Connection& c) {
    c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('01','采购部门',1,0),('0101','采购一组',1,1),"
           "('02','仓库',2,0),('0201','总仓库',2,1),('0202','分库',2,1),('0301','教务处',3,1)");
    c.exec("INSERT INTO wlzd(wlcode, name, lsr, zzbj) VALUES ('0101','文达办公','01',1),('0102','华兴纸业','01',1)");
    c.exec("INSERT INTO spzd(headcode, name, spdw, spgg, sp_mix, sp_max, zzbj) VALUES "
           "('0101001','A4复印纸','包','80克',50,200,1),('0101002','中性笔','支','0.5mm',10,NULL,1)");
    c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
           "('0101001','0201','期初','0',90,20,1800)");
    settleDictionaries(c);
    addReportVoucher(c, "1", 1, "2026-08-01", true, "0101", "0101", {{"0101001", "0201", 1, 10, 20}});
    addReportVoucher(c, "5", 1, "2026-09-10", true, QVariant(), QVariant(),
                     {{"0101001", "0301", 1, 30, 20}, {"0101001", "0201", -1, 30, 20}});
    addReportVoucher(c, "5", 1, "2026-10-01", true, QVariant(), QVariant(),
                     {{"0101001", "0301", 1, 20, 20}, {"0101001", "0201", -1, 20, 20}});
    addReportVoucher(c, "6", 1, "2026-11-15", true, QVariant(), "0301", {{"0101001", "0201", -1, 7, 20}});
    addReportVoucher(c, "1", 1, "2026-12-02", true, "0102", "0101", {{"0101001", "0202", 1, 10, 22}});
    addReportVoucher(c, "1", 2, "2026-12-03", true, "0101", "0101", {{"0101002", "0202", 1, 10, 4}});
    addReportVoucher(c, "5", 3, "2026-12-05", false, QVariant(), QVariant(),
                     {{"0101001", "0301", 1, 12, 20}, {"0101001", "0201", -1, 12, 20}});
    addReportVoucher(c, "5", 4, "2026-12-06", true, QVariant(), QVariant(),
                     {{"0101001", "0201", 1, 3, 20}, {"0101001", "0301", -1, 3, 20}});
    addReportVoucher(c, "1", 5, "2026-12-10", false, "0101", "0101", {{"0101001", "0201", 1, 5, 25}});
    addReportVoucher(c, "1", 6, "2026-12-10", false, "0102", "0101", {{"0101001", "0201", 1, 5, 26}});
}

ReorderList::Filter filterOf(const QString& store = {}, int months = 3, bool unposted = true) {
    ReorderList::Filter f;
    f.date = QDate(2026, 12, 13);
    f.store = store;
    f.months = months;
    f.includeUnposted = unposted;
    return f;
}

// The rows as "store goods onHand toOrder use supplier price amount".
QStringList shown(const QList<ReorderList::Row>& rows) {
    QStringList out;
    for (const ReorderList::Row& r : rows)
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                   .arg(r.storeName, r.name)
                   .arg(r.onHand)
                   .arg(r.toOrder)
                   .arg(r.monthlyUse)
                   .arg(r.supplierName.isEmpty() ? QStringLiteral("-") : r.supplierName)
                   .arg(r.price ? QString::number(*r.price) : QStringLiteral("-"))
                   .arg(r.amount);
    return out;
}

int answerLogin(QDialog& d) {
    d.findChild<QComboBox*>("combname")->setEditText("system");
    d.findChild<QLineEdit*>("txtPassword")->setText("system");
    d.findChild<QPushButton*>("cmdOK")->click();
    return d.result();
}

void clickAction(QWidget* window, const QString& bar, const QString& key) {
    auto* toolbar = window->findChild<QToolBar*>(bar);
    QVERIFY(toolbar);
    QAction* a = window->findChild<QAction*>(key);
    QVERIFY(a);
    QTest::mouseClick(toolbar->widgetForAction(a), Qt::LeftButton);
}

}  // namespace

class TestReorderList : public QObject {
    Q_OBJECT
private slots:
    // One goods item in one store with its limits and quantity on hand (an opening balance): whether it is
    // listed and what to order.
    void quantityToOrder_data() {
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QVariant>("maximum");
        QTest::addColumn<double>("onHand");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<double>("toOrder");
        QTest::newRow("below the minimum, up to the maximum") << QVariant(10) << QVariant(50) << 4.0 << true << 46.0;
        QTest::newRow("no maximum: twice the minimum") << QVariant(10) << QVariant() << 4.0 << true << 16.0;
        QTest::newRow("a maximum of zero is none") << QVariant(10) << QVariant(0) << 4.5 << true << 15.5;
        QTest::newRow("equal to the minimum") << QVariant(10) << QVariant(50) << 10.0 << true << 40.0;
        QTest::newRow("above the minimum") << QVariant(10) << QVariant(50) << 10.001 << false << 0.0;
        QTest::newRow("maximum below what is held: nothing") << QVariant(10) << QVariant(8) << 9.0 << true << 0.0;
        QTest::newRow("below nothing") << QVariant(10) << QVariant(50) << -2.0 << true << 52.0;
        QTest::newRow("no minimum") << QVariant() << QVariant(50) << 1.0 << false << 0.0;
    }
    void quantityToOrder() {
        QFETCH(QVariant, minimum);
        QFETCH(QVariant, maximum);
        QFETCH(double, onHand);
        QFETCH(bool, listed);
        QFETCH(double, toOrder);
        TestDb db;
        if (onHand < 0) db.expectLedgerFindings();  // a store holding less than nothing, as an opening balance
        Connection& c = db.conn();
        c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('0201','总仓库',2,1)");
        c.exec("INSERT INTO spzd(headcode, name, spdw, sp_mix, sp_max, zzbj) VALUES ('0101001','A4复印纸','包',?,?,1)",
               {minimum, maximum});
        c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES ('0101001','0201','期初','0',?,2,?)",
               {onHand, onHand * 2});
        settleDictionaries(c);
        const QList<ReorderList::Row> rows = ReorderList::compute(c, filterOf());
        QCOMPARE(rows.size(), listed ? 1 : 0);
        if (!listed) return;
        QCOMPARE(rows[0].onHand, onHand);
        QCOMPARE(rows[0].toOrder, toOrder);
        // Nothing came in by a stock-in: no supplier, no price, no amount.
        QVERIFY(rows[0].supplier.isEmpty());
        QVERIFY(!rows[0].price);
    }

    // The average use: transfers out of the store and losses over the months up to today, what came back not
    // subtracted; the last supplier and price: the newest stock-in line in any store, the later entered of one
    // day; posted only counts posted vouchers in all three.
    void useAndLastStockIn_data() {
        QTest::addColumn<QString>("store");
        QTest::addColumn<int>("months");
        QTest::addColumn<bool>("unposted");
        QTest::addColumn<QStringList>("rows");
        // 0201: 20 + 7 + 12 over three months; 0202's stock came in, nothing left it.
        QTest::newRow("every store, three months")
            << QString() << 3 << true
            << QStringList{"总仓库 A4复印纸 44 156 13 华兴纸业 26 4056", "分库 A4复印纸 10 190 0 华兴纸业 26 4940",
                           "分库 中性笔 10 10 0 文达办公 4 40"};
        QTest::newRow("one store, four months: the transfer of 09-10 too")
            << "0201" << 4 << true << QStringList{"总仓库 A4复印纸 44 156 17.25 华兴纸业 26 4056"};
        QTest::newRow("one month") << "0201" << 1 << true << QStringList{"总仓库 A4复印纸 44 156 19 华兴纸业 26 4056"};
        // Posted only: 46 on hand, 27 used, the last posted stock-in is 12-02's into 分库.
        QTest::newRow("posted only") << "0201" << 3 << false << QStringList{"总仓库 A4复印纸 46 154 9 华兴纸业 22 3388"};
    }
    void useAndLastStockIn() {
        QFETCH(QString, store);
        QFETCH(int, months);
        QFETCH(bool, unposted);
        QFETCH(QStringList, rows);
        TestDb db;
        addReorderData(db.conn());
        const ReorderList::Filter f = filterOf(store, months, unposted);
        QVERIFY(!ReorderList::check(db.conn(), f));
        QCOMPARE(shown(ReorderList::compute(db.conn(), f)), rows);
    }

    // The table the window, the print and the export read: the figures, a maximum not set left empty, the
    // codes for the file only, the total of the amounts; refused filters.
    void tableAndRefusals() {
        TestDb db;
        addReorderData(db.conn());
        Connection& c = db.conn();
        const ReorderList::Filter f = filterOf();
        const ReportTable t = ReorderList::table(ReorderList::compute(c, f), ReorderList::words(c, f));
        QCOMPARE(t.title, QStringLiteral("采购建议"));
        QCOMPARE(t.filters, (QStringList{"日期：2026-12-13", "全部仓库", "月均用量：近3个月", "包括未记账"}));
        QCOMPARE(t.rowCount(), 3);
        QCOMPARE(t.text(t.rows, 2, 8), QString());  // 中性笔 has no maximum
        QCOMPARE(t.text(t.rows, 2, 9), QStringLiteral("10.00"));
        QCOMPARE(t.total(14), QStringLiteral("9036.00"));
        QStringList shownTitles;
        for (int i : t.shownColumns()) shownTitles << t.columns[i].title;
        QCOMPARE(shownTitles, (QStringList{"仓库", "商品编码", "商品名称", "规格型号", "单位", "结存数量", "最低储量", "最高储量",
                                           "建议采购数量", "月均用量", "最后供应商", "最后单价", "预计金额"}));
        // The print lays the rows out under the filters.
        const auto plan = report::ReportLayout::layout(reorderListDesign(t.filters), t.rows, QDate(2026, 12, 13));
        QCOMPARE(plan.textsOf(0, "lblTitle"), QStringList{QStringLiteral("采购建议表")});
        QCOMPARE(plan.textsOf(0, QStringLiteral("txt商品名称")), (QStringList{"A4复印纸", "A4复印纸", "中性笔"}));
        QCOMPARE(plan.textsOf(0, QStringLiteral("txt预计金额")), (QStringList{"4056.00", "4940.00", "40.00"}));

        QCOMPARE(ReorderList::check(c, filterOf("0301"))->text, QStringLiteral("仓库编码 0301 不存在！"));
        QCOMPARE(ReorderList::check(c, filterOf("0201", 0))->field, int(ReorderList::MonthsField));
        QVERIFY(ReorderList::check(c, filterOf("0201", 37)));
    }

    // 生成入库单 with the mouse: the selected row gives a voucher whose supplier is filled (one supplier); then
    // every row, whose suppliers differ: the operator is asked about the voucher he has, drops it, chooses the
    // supplier of the new one and saves it. The list follows the save and is empty; the ledger check at the end
    // accepts what was stored.
    void stockInFromTheList() {
        TestDb db;
        addReorderData(db.conn());
        RecordingPrompter p;
        p.dialogs["frmLogin"] = answerLogin;
        MainWindow m(db.session());
        registerWindows(m);
        m.startUp();
        QVERIFY(m.login());
        m.action("采购建议")->trigger();
        QMdiSubWindow* sub = m.findWindow(ReorderWindow::kName);
        QVERIFY(sub);
        auto* list = qobject_cast<ReorderWindow*>(sub->widget());
        QVERIFY(list);
        QCOMPARE(list->grid()->model()->rowCount(), 3);
        QCOMPARE(list->totalLabel()->text(), QStringLiteral("共 3 项，预计金额 9036.00"));

        // The second row (分库, A4复印纸) alone.
        QTableView* grid = list->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 2)).center());
        QTest::mouseClick(list->stockInButton(), Qt::LeftButton);
        QMdiSubWindow* voucherSub = m.findWindow(VoucherKind::stockIn().windowName);
        QVERIFY(voucherSub);
        auto* voucher = qobject_cast<VoucherWindow*>(voucherSub->widget());
        QVERIFY(voucher);
        QVERIFY(voucher->isNew());
        QCOMPARE(voucher->headerText(HeaderPos::Party), QStringLiteral("0102"));
        QCOMPARE(voucher->nameText(HeaderPos::Party), QStringLiteral("华兴纸业"));
        QCOMPARE(voucher->cell(1, LineCol::GoodsName), QStringLiteral("A4复印纸"));
        QCOMPARE(voucher->cell(1, LineCol::DeptName), QStringLiteral("分库"));
        QCOMPARE(voucher->cell(1, LineCol::Count), QStringLiteral("190"));
        QCOMPARE(voucher->cell(1, LineCol::Price), QStringLiteral("26"));
        QCOMPARE(voucher->cell(1, LineCol::Amount), QStringLiteral("4940"));
        QVERIFY(voucher->cell(2, LineCol::GoodsCode).isEmpty());
        QVERIFY(p.messages.isEmpty());

        // Every row: the voucher entered is dropped on the operator's word.
        m.openWindow(ReorderWindow::kName);
        grid->clearSelection();
        p.answers = {MsgResult::No};
        QTest::mouseClick(list->stockInButton(), Qt::LeftButton);
        QCOMPARE(p.texts(), QStringList{"当前单据尚未保存，是否保存？"});
        QCOMPARE(m.findWindow(VoucherKind::stockIn().windowName), voucherSub);
        QVERIFY(voucher->isNew());
        QVERIFY(voucher->headerText(HeaderPos::Party).isEmpty());  // 华兴纸业 and 文达办公
        QStringList lines;
        for (int r = 1; !voucher->cell(r, LineCol::GoodsCode).isEmpty(); ++r)
            lines << QStringLiteral("%1 %2 %3 %4").arg(voucher->cell(r, LineCol::GoodsCode), voucher->cell(r, LineCol::DeptCode),
                                                       voucher->cell(r, LineCol::Count), voucher->cell(r, LineCol::Price));
        QCOMPARE(lines, (QStringList{"0101001 0201 156 26", "0101001 0202 190 26", "0101002 0202 10 4"}));

        // The operator chooses the supplier and saves.
        auto* supplier = voucher->findChild<QLineEdit*>("Txtspzd_2");
        supplier->setText("0101");
        const int before = db.conn().scalar("SELECT count(*) FROM code WHERE bj='1'").toInt();
        clickAction(voucher, "Toolbar1", "save");
        QVERIFY2(!voucher->isNew(), qPrintable(p.texts().join('|')));
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM code WHERE bj='1'").toInt(), before + 1);
        const RecordSet saved = db.conn().query(
            "SELECT code.wlcode, ckv.headcode, ckv.ckcode, ckv.count, ckv.price, ckv.amount FROM code INNER JOIN ckv ON "
            "ckv.dj_id=code.dj_id AND ckv.year=code.year AND ckv.month=code.month AND ckv.bj=code.bj "
            "WHERE code.bj='1' AND code.rc=? ORDER BY ckv.id",
            {QDate(2026, 12, 13)});
        QCOMPARE(saved.rowCount(), 3);
        QCOMPARE(saved.value(0, 0).toString(), QStringLiteral("0101"));
        QCOMPARE(saved.number(0, 3), 156.0);
        QCOMPARE(saved.number(1, 5), 4940.0);
        QCOMPARE(saved.number(2, 4), 4.0);

        // Every item is at its maximum (or twice its minimum) now: nothing to order.
        QTRY_COMPARE(list->grid()->model()->rowCount(), 0);
        QVERIFY(ReorderList::compute(db.conn(), filterOf()).isEmpty());
        QCOMPARE(list->totalLabel()->text(), QStringLiteral("没有低于最低储量的商品"));
    }

    // The store and the months chosen in the window compute again; 生成入库单 on an empty list says so.
    void windowFilters() {
        TestDb db;
        addReorderData(db.conn());
        RecordingPrompter p;
        ReorderWindow w(db.session());
        w.show();
        QCOMPARE(w.storeBox()->count(), 3);  // 全部仓库, 总仓库, 分库
        w.storeBox()->setCurrentIndex(1);
        emit w.storeBox()->activated(1);
        QCOMPARE(shown(w.rows()), QStringList{"总仓库 A4复印纸 44 156 13 华兴纸业 26 4056"});
        w.monthsBox()->setValue(1);
        emit w.monthsBox()->editingFinished();
        QCOMPARE(w.rows().value(0).monthlyUse, 19.0);
        QTest::mouseClick(w.unpostedBox(), Qt::LeftButton);
        w.runAction("Find");
        QCOMPARE(w.rows().value(0).onHand, 46.0);
        QCOMPARE(w.exportReport()->filters.last(), QStringLiteral("只含已记账"));

        db.conn().exec("UPDATE spzd SET sp_mix=NULL");
        w.runAction("Find");
        QCOMPARE(w.rows().size(), 0);
        QTest::mouseClick(w.stockInButton(), Qt::LeftButton);
        QCOMPARE(p.texts(), QStringList{"没有需要采购的商品！"});
    }
};

QTEST_MAIN(TestReorderList)
#include "test_reorderlist.moc"
