// The count window (盘点) driven as an operator does: a count started, goods counted by keyboard and by a
// scanner's typing (code + Enter), a transfer saved during the count, completion, and the count sheet.
#include "voucherfixture.h"

#include "core/stock/stockbalance.h"
#include "core/stock/stocktake.h"
#include "printing/planpainter.h"
#include "printing/reportlayout.h"
#include "voucher/stocktakewindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

using namespace tv;
using namespace tv::test;
using Mode = VoucherStore::SaveMode;

namespace {

struct Driver : VoucherDb {
    std::unique_ptr<StocktakeWindow> w;
    Driver() {
        // 一号仓库 holds 10 复印纸 and 4 信纸; 二号仓库 20 复印纸.
        VoucherStore in(db.session(), VoucherKind::stockIn());
        VoucherHeader h = header("0101", "0101");
        if (!in.save(h,
                     {line("0101001", "0201", 10, 25, 250), line("0101002", "0201", 4, 2.5, 10),
                      line("0101001", "0202", 20, 25, 500)},
                     Mode::New)
                 .ok())
            qFatal("stock-in not saved");
        w = std::make_unique<StocktakeWindow>(db.session());
        w->resize(940, 600);
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get())) qWarning("window not active");
    }
    template <class T>
    T* child(const char* name) const {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* goods() const { return child<QLineEdit>("TxtGoods"); }
    QLineEdit* quantity() const { return child<QLineEdit>("TxtQuantity"); }
    QTableWidget* lines() const { return child<QTableWidget>("GrdLines"); }
    QTableWidget* moves() const { return child<QTableWidget>("GrdMoves"); }
    void click(const QString& key) {
        auto* bar = w->findChild<QToolBar*>("Toolbar1");
        QWidget* button = bar->widgetForAction(w->findChild<QAction*>(key));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The text of column `c` on the line of a goods item.
    QString lineText(const QString& goods, int c) const {
        for (int r = 0; r < lines()->rowCount(); ++r)
            if (lines()->item(r, 0)->text() == goods) return lines()->item(r, c)->text();
        return QStringLiteral("<none>");
    }
    double balance(const QString& goods) {
        const StockBalance::Result r = StockBalance::compute(conn(), "0201", db.session().today(), true, true);
        for (int i = 0; i < r.rows.rowCount(); ++i)
            if (r.rows.value(i, QStringLiteral("headcode")).toString() == goods)
                return r.rows.value(i, QStringLiteral("结存数量")).toDouble();
        return 0;
    }
    // A scanner: the code typed as keys, then Enter.
    void scan(const QString& code) {
        QTest::keyClicks(goods(), code);
        QTest::keyClick(goods(), Qt::Key_Return);
    }
};

}  // namespace

class TestStocktakeWindow : public QObject {
    Q_OBJECT
private slots:
    void wholeCountByKeysAndScanner();
    void countSheetIsBlindWithRuledBoxes();
    void completionNeedsItsRightAndVoidLeavesNothing();
};

void TestStocktakeWindow::wholeCountByKeysAndScanner() {
    Driver d;
    QCOMPARE(d.w->objectName(), QStringLiteral("frmSppd"));
    QVERIFY(d.child<QLabel>("LblRule")->text().contains(QStringLiteral("录入实盘数之前保存的")));
    auto* store = d.child<QComboBox>("CmbStore");
    store->setCurrentIndex(store->findData(QStringLiteral("0201")));
    d.click("new");
    QCOMPARE(d.child<QLineEdit>("TxtNumber")->text(), QStringLiteral("1"));
    QCOMPARE(d.child<QLabel>("LblState")->text(), QStringLiteral("盘点中"));
    QCOMPARE(d.lines()->rowCount(), 2);
    QCOMPARE(d.lineText("0101001", 3), QStringLiteral("10"));
    QCOMPARE(QApplication::focusWidget(), d.goods());

    // Keyboard: the short code, Enter, the quantity, Enter, and back for the next item.
    QTest::keyClicks(d.goods(), "fyz");
    QTest::keyClick(d.goods(), Qt::Key_Return);
    QCOMPARE(d.child<QLabel>("LblGoodsName")->text(), QStringLiteral("复印纸"));
    QCOMPARE(QApplication::focusWidget(), d.quantity());
    QTest::keyClicks(d.quantity(), "9");
    QTest::keyClick(d.quantity(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), d.goods());
    QCOMPARE(d.lineText("0101001", 5), QStringLiteral("9"));
    QCOMPARE(d.lineText("0101001", 6), QStringLiteral("-1"));

    // Another operator saves a transfer of 2 复印纸 into the store after they were counted: listed, not counted in.
    {
        VoucherStore t(d.db.session(), VoucherKind::transfer());
        VoucherHeader h = d.header("0202", "0201");
        QVERIFY(t.save(h, {line("0101001", QString(), 2, 25, 50)}, Mode::New).ok());
    }
    QCOMPARE(d.moves()->rowCount(), 1);
    QCOMPARE(d.moves()->item(0, 7)->text(), QStringLiteral("不计入"));
    QCOMPARE(d.lineText("0101001", 6), QStringLiteral("-1"));

    // A scanner: each code + Enter adds one; a code no goods item has is asked about and counts nothing.
    QTest::mouseClick(d.child<QCheckBox>("ChkScanAdds"), Qt::LeftButton);
    QVERIFY(d.child<QCheckBox>("ChkScanAdds")->isChecked());
    // 信纸 carries its maker's barcode: the third scan reads that instead of the goods code.
    d.conn().exec("UPDATE spzd SET sptm=? WHERE headcode=?", {QStringLiteral("6901234567014"), QStringLiteral("0101002")});
    for (int i = 0; i < 2; ++i) d.scan(QStringLiteral("0101002"));
    d.scan(QStringLiteral("6901234567014"));
    d.scan(QStringLiteral("0201"));  // 扫帚: found on the shelf, not on the sheet
    d.prompter.answers << MsgResult::Yes;
    d.scan(QStringLiteral("9999"));
    QCOMPARE(d.prompter.last(), QStringLiteral("商品编码错误,'Y'可以重新输入，'N'可以得到帮助！"));
    QCOMPARE(QApplication::focusWidget(), d.goods());
    d.goods()->clear();
    QCOMPARE(d.lineText("0101002", 5), QStringLiteral("3"));
    QCOMPARE(d.lineText("0201", 5), QStringLiteral("1"));
    QCOMPARE(d.lines()->rowCount(), 3);

    // A quantity typed wrong is refused in the message helper and the box keeps the focus.
    QTest::mouseClick(d.child<QCheckBox>("ChkScanAdds"), Qt::LeftButton);
    QTest::keyClicks(d.goods(), "0101002");
    QTest::keyClick(d.goods(), Qt::Key_Return);
    QTest::keyClicks(d.quantity(), "-1");
    QTest::mouseClick(d.child<QPushButton>("CmdEnter"), Qt::LeftButton);
    QCOMPARE(d.prompter.last(), QStringLiteral("实盘数量不能小于零！"));
    QCOMPARE(d.lineText("0101002", 5), QStringLiteral("3"));
    d.quantity()->clear();
    d.goods()->clear();

    // Who counted, then 完成盘点: a question, then what was made.
    d.child<QLineEdit>("TxtCounter")->insert(QStringLiteral("张三"));
    QTest::keyClick(d.child<QLineEdit>("TxtCounter"), Qt::Key_Return);
    d.prompter.clear();
    d.prompter.answers << MsgResult::Yes << MsgResult::Ok;
    d.click("complete");
    QCOMPARE(d.prompter.messages.size(), 2);
    QVERIFY(d.prompter.messages[0].text.contains(QStringLiteral("是否完成盘点")));
    QVERIFY2(d.prompter.messages[1].text.contains(QStringLiteral("报损单")) &&
                 d.prompter.messages[1].text.contains(QStringLiteral("盘盈单")),
             qPrintable(d.prompter.messages[1].text));
    QCOMPARE(d.child<QLabel>("LblState")->text(), QStringLiteral("已完成"));
    QVERIFY(!d.goods()->isEnabled());
    QVERIFY(!d.w->findChild<QAction*>("complete")->isEnabled());
    QVERIFY(!d.w->findChild<QAction*>("void")->isEnabled());

    // The store holds what was counted, plus the transfer the count did not see.
    QCOMPARE(d.balance("0101001"), 11.0);
    QCOMPARE(d.balance("0101002"), 3.0);
    QCOMPARE(d.balance("0201"), 1.0);
    QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE bj='6'"), 2);
    QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE bj='7'"), 1);
    QCOMPARE(Stocktake(d.db.session()).load(d.w->currentId()).header.counter, QStringLiteral("张三"));
}

void TestStocktakeWindow::countSheetIsBlindWithRuledBoxes() {
    Driver d;
    auto* store = d.child<QComboBox>("CmbStore");
    store->setCurrentIndex(store->findData(QStringLiteral("0201")));
    d.click("new");
    const report::PrintStamp stamp = report::PrintStamp::of(d.db.session());
    // Blind: no book quantity anywhere, an empty ruled cell for each count.
    report::PagePlan blind = report::ReportLayout::layout(d.w->printDesign(), d.w->printRows(), stamp);
    QCOMPARE(blind.pageCount(), 1);
    const QStringList texts = blind.texts(0);
    QVERIFY(texts.contains(QStringLiteral("盘 点 表")));
    QVERIFY(texts.contains(QStringLiteral("复印纸")));
    QVERIFY(!texts.contains(QStringLiteral("账面数量")));
    QVERIFY(!texts.contains(QStringLiteral("10")));
    QCOMPARE(blind.textsOf(0, QStringLiteral("txtcounted")), QStringList({QString(), QString()}));
    int boxes = 0;
    for (const report::PlanItem& i : blind.pages[0].items) boxes += i.type == report::PlanItem::Type::Box && i.row >= 0;
    QCOMPARE(boxes, 2);
    // With the book quantities.
    QTest::mouseClick(d.child<QCheckBox>("ChkWithBook"), Qt::LeftButton);
    const report::PagePlan withBook = report::ReportLayout::layout(d.w->printDesign(), d.w->printRows(), stamp);
    QCOMPARE(withBook.textsOf(0, QStringLiteral("txtbook")), QStringList({QStringLiteral("10"), QStringLiteral("4")}));
    const QString pdf = qEnvironmentVariable("STOCKTAKE_SHEET_PDF", d.db.dir() + QStringLiteral("/sheet.pdf"));
    QTest::mouseClick(d.child<QCheckBox>("ChkWithBook"), Qt::LeftButton);
    QVERIFY(report::PlanPainter::exportPdf(report::ReportLayout::layout(d.w->printDesign(), d.w->printRows(), stamp), pdf));
    QVERIFY(QFileInfo(pdf).size() > 1000);

    // A completed count prints its differences, their amounts and total, and who counted and completed it.
    Stocktake st(d.db.session());
    const qint64 id = d.w->currentId();
    QVERIFY(!st.enterCount(id, "0101001", 7));
    QVERIFY(!st.enterCount(id, "0101002", 6));
    QVERIFY(!st.setCounter(id, QStringLiteral("李强")));
    QVERIFY(!st.complete(id).refusal);
    QVERIFY(d.w->showCount(id));
    const report::PagePlan done = report::ReportLayout::layout(d.w->printDesign(), d.w->printRows(), stamp);
    QCOMPARE(done.textsOf(0, QStringLiteral("txtdiff")), QStringList({QStringLiteral("-3"), QStringLiteral("2")}));
    QCOMPARE(done.textsOf(0, QStringLiteral("txtamount")), QStringList({QStringLiteral("-75.00"), QStringLiteral("5.00")}));
    QCOMPARE(done.textsOf(0, QStringLiteral("txtTotal")), QStringList{QStringLiteral("-70.00")});
    QVERIFY(done.textsOf(0, QStringLiteral("lblSignatures")).value(0).contains(QStringLiteral("盘点人：李强")));
    QVERIFY(done.textsOf(0, QStringLiteral("lblVouchers")).value(0).contains(QStringLiteral("报损单 2026年12期")));
    if (qEnvironmentVariableIsSet("STOCKTAKE_DONE_PDF"))
        QVERIFY(report::PlanPainter::exportPdf(done, qEnvironmentVariable("STOCKTAKE_DONE_PDF")));
}

// An operator with the right 盘点 alone counts and voids, but cannot complete: the key is disabled and the
// rule refuses as well. 作废 asks first and leaves no line and no voucher.
void TestStocktakeWindow::completionNeedsItsRightAndVoidLeavesNothing() {
    Driver d;
    d.conn().exec("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('clerk', 'x', 0)");
    d.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('clerk', (SELECT czy_no FROM czyzd WHERE czy_name='clerk'), ?)",
                  {Stocktake::kRight});
    d.db.session().current_operator = QStringLiteral("clerk");
    d.w.reset(new StocktakeWindow(d.db.session()));
    d.w->show();
    auto* store = d.child<QComboBox>("CmbStore");
    store->setCurrentIndex(store->findData(QStringLiteral("0201")));
    d.click("new");
    QCOMPARE(d.child<QLabel>("LblState")->text(), QStringLiteral("盘点中"));
    QVERIFY(!d.w->findChild<QAction*>("complete")->isEnabled());
    QVERIFY(d.w->findChild<QAction*>("void")->isEnabled());
    const qint64 id = d.w->currentId();
    QVERIFY(!Stocktake(d.db.session()).enterCount(id, "0101001", 3));
    const Stocktake::Completed refused = Stocktake(d.db.session()).complete(id);
    QVERIFY(refused.refusal);
    QCOMPARE(refused.refusal->text, QStringLiteral("操作员 clerk 没有“完成盘点”的权限！"));

    d.prompter.answers << MsgResult::No;
    d.click("void");
    QCOMPARE(d.child<QLabel>("LblState")->text(), QStringLiteral("盘点中"));  // 否: nothing happens
    d.prompter.answers << MsgResult::Yes;
    d.click("void");
    QCOMPARE(d.child<QLabel>("LblState")->text(), QStringLiteral("已作废"));
    QCOMPARE(d.lines()->rowCount(), 0);
    QCOMPARE(d.count("SELECT count(*) FROM stocktake_line"), 0);
    QCOMPARE(d.count("SELECT count(*) FROM code WHERE bj IN ('6','7')"), 0);
    QVERIFY(!d.w->findChild<QAction*>("void")->isEnabled());
    QVERIFY(!d.goods()->isEnabled());
}

QTEST_MAIN(TestStocktakeWindow)
#include "test_stocktakewindow.moc"
