// The voucher window's 记账, 取消记账 and 修改记录 keys, the posted lock and the stock question, pressed
// as the operator presses them.
#include "windowdriver.h"

#include "voucher/voucherhistorywindow.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

using namespace tv;
using namespace tv::test;

namespace {

// The history window the 修改记录 key opens, clicked as a user clicks it: a child of the voucher window
// or a window of its own.
VoucherHistoryWindow* openHistory(WindowDriver& d) {
    QTest::mouseClick(d.toolButton("history"), Qt::LeftButton);
    if (auto* h = d.w->findChild<VoucherHistoryWindow*>()) return h;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<VoucherHistoryWindow*>(top)) return h;
    return nullptr;
}

}  // namespace

class TestWindowLock : public QObject {
    Q_OBJECT
private slots:
    void postedVoucherLockedThroughTheToolbar() {
        WindowDriver d(VoucherKind::stockIn());
        // The window opens on an empty new voucher: the keys do nothing.
        QVERIFY(d.w->isNew());
        QTest::mouseClick(d.toolButton("post"), Qt::LeftButton);
        QTest::mouseClick(d.toolButton("history"), Qt::LeftButton);
        QCOMPARE(d.count("SELECT count(*) FROM voucher_history"), 0);
        QVERIFY(d.prompter.messages.isEmpty());
        for (QWidget* top : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<VoucherHistoryWindow*>(top));
        QTest::mouseClick(d.move(3), Qt::LeftButton);
        const QString number = d.box(0)->text();
        QVERIFY2(!number.isEmpty(), "the demo data shows a stock-in voucher");
        const QVariantList key{number.toInt(), d.box(10)->text().toInt(), d.box(11)->text()};
        const QString poster = "SELECT keep_acc FROM code WHERE bj='1' AND dj_id=? AND year=? AND month=?";
        d.db.conn().exec("UPDATE code SET keep_acc=NULL");
        QTest::mouseClick(d.toolButton("post"), Qt::LeftButton);
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.scalar(poster, key).toString(), QString("system"));
        QCOMPARE(d.box(8)->text(), QString("system"));
        QCOMPARE(d.count("SELECT count(*) FROM voucher_history WHERE action=? AND dj_id=? AND year=?", {QStringLiteral("记账"), key[0], key[1]}), 1);

        // Edit is refused at once; delete asks, then is refused; nothing changes.
        const int lines = d.count("SELECT count(*) FROM ckv WHERE bj='1' AND dj_id=? AND year=? AND month=?", key);
        QTest::mouseClick(d.toolButton("edit"), Qt::LeftButton);
        QCOMPARE(d.prompter.last(), QStringLiteral("本单据已记账，不能修改！"));
        QVERIFY(!d.w->isEdit());
        d.grid()->setCurrentCell(1, 1);
        QTest::mouseClick(d.toolButton("delete"), Qt::LeftButton);
        QCOMPARE(d.prompter.last(), QStringLiteral("本单据已记账，不能修改！"));
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE bj='1' AND dj_id=? AND year=? AND month=?", key), lines);

        // 取消记账, then the edit goes on.
        d.prompter.messages.clear();
        QTest::mouseClick(d.toolButton("unpost"), Qt::LeftButton);
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QVERIFY(d.scalar(poster, key).isNull());
        QVERIFY(d.box(8)->text().isEmpty());
        QTest::mouseClick(d.toolButton("edit"), Qt::LeftButton);
        QVERIFY(d.w->isEdit());
        QVERIFY(d.box(8)->isReadOnly());  // the poster comes from 记账 only
        QCOMPARE(d.count("SELECT count(*) FROM czyrz WHERE czyxm LIKE ?", {QStringLiteral("%记账 入库单 ") + d.box(10)->text() + "年" + d.box(11)->text() + "期 " + number + "号"}), 2);
    }

    void postingWithoutTheRightIsRefused() {
        WindowDriver d(VoucherKind::stockIn());
        QTest::mouseClick(d.move(3), Qt::LeftButton);
        d.db.conn().exec("DELETE FROM czy WHERE nr=?", {QStringLiteral("记账")});
        d.db.conn().exec("UPDATE code SET keep_acc=NULL");
        QTest::mouseClick(d.toolButton("post"), Qt::LeftButton);
        QCOMPARE(d.prompter.last(), QStringLiteral("操作员 system 没有“记账”的权限！"));
        QCOMPARE(d.count("SELECT count(*) FROM code WHERE keep_acc IS NOT NULL"), 0);
    }

    void stockQuestionBeforeTheSave() {
        WindowDriver d(VoucherKind::loss());
        // The shortfall accepted under 提示 (and the demo data's own days below zero) stay when 禁止 is set.
        d.db.expectLedgerFindings();
        d.db.conn().exec("UPDATE stcs SET valuenr=? WHERE sm=?", {QStringLiteral("提示"), QStringLiteral("负库存")});
        auto enterLoss = [&] {
            d.action("new")->trigger();
            QVERIFY(d.header(1, "5"));
            QVERIFY(d.header(3, "stk"));  // 食堂库房 0203
            QVERIFY(d.plainLine("xg", "100000"));
        };
        enterLoss();
        const int before = d.count("SELECT count(*) FROM ckv");
        // No (the default) saves nothing and keeps the input.
        d.prompter.answers = {MsgResult::No};
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.messages.size(), 1);
        QVERIFY(d.prompter.last().contains(QStringLiteral(" 在 食堂库房 的结存将为 -")));
        QVERIFY(d.prompter.last().endsWith(QStringLiteral("，是否继续保存？")));
        QCOMPARE(d.prompter.messages.last().defaultButton, MsgResult::No);
        QCOMPARE(d.count("SELECT count(*) FROM ckv"), before);
        QVERIFY(d.w->isNew());
        // Yes saves.
        d.prompter.answers = {MsgResult::Yes};
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.messages.size(), 2);
        QCOMPARE(d.count("SELECT count(*) FROM ckv"), before + 1);

        // 禁止: no question, the refusal.
        d.db.conn().exec("UPDATE stcs SET valuenr=? WHERE sm=?", {QStringLiteral("禁止"), QStringLiteral("负库存")});
        enterLoss();
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.messages.size(), 3);
        QVERIFY(d.prompter.last().endsWith(QStringLiteral("，不能保存！")));
        QCOMPARE(d.count("SELECT count(*) FROM ckv"), before + 1);
    }

    // 单据修改记录 says what a change did field by field: the new voucher's lines as added, a count changed
    // with its amount, codes with their names.
    void historyShowsTheChangesInWords() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "2"));  // 280 each
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        const QString goods = d.cell(1, 1) + ' ' + d.cell(1, 2);
        const QString store = "0201 " + d.scalar("SELECT name FROM bmzd WHERE bmcode='0201'").toString();
        QTest::mouseClick(d.toolButton("edit"), Qt::LeftButton);
        d.grid()->setCurrentCell(1, 6);
        QVERIFY(d.cellEnter("3", true));
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));

        auto* h = openHistory(d);
        QVERIFY(h);
        QAbstractItemModel* m = h->grid()->model();
        QCOMPARE(m->headerData(8, Qt::Horizontal).toString(), QStringLiteral("修改内容"));
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("修改"));
        QCOMPARE(m->index(0, 8).data().toString(), QStringLiteral("修改行 商品 %1：数量 2 → 3，金额 560.00 → 840.00").arg(goods));
        QCOMPARE(m->index(1, 8).data().toString(),
                 QStringLiteral("增加行：商品 %1，部门 %2，数量 2，单价 280，金额 560.00").arg(goods, store));
        // 修改内容 is read whole where it stands: the column ends inside the grid and each row is as high as
        // its text wrapped to the column.
        QTableView* grid = h->grid();
        h->show();
        QVERIFY(QTest::qWaitForWindowExposed(h));
        // At its own size, and narrower where the changes wrap to several lines.
        for (int width : {h->width(), 1000}) {
            h->resize(width, h->height());
            QApplication::processEvents();
            const int end = grid->horizontalHeader()->sectionViewportPosition(8) + grid->columnWidth(8);
            QVERIFY2(end <= grid->viewport()->width(), qPrintable(QStringLiteral("%1 > %2").arg(end).arg(grid->viewport()->width())));
            for (int row = 0; row < m->rowCount(); ++row) {
                const QRect text = grid->fontMetrics().boundingRect(QRect(0, 0, grid->columnWidth(8) - 8, 10000), Qt::TextWordWrap,
                                                                    m->index(row, 8).data().toString());
                QVERIFY2(text.height() <= grid->rowHeight(row), qPrintable(QStringLiteral("%1 > %2").arg(text.height()).arg(grid->rowHeight(row))));
            }
        }
        if (qEnvironmentVariableIsSet("TV_SHOTS")) h->grab().save(qEnvironmentVariable("TV_SHOTS") + "/history.png");
        delete h;
    }

    void historyKeyShowsTheVoucher() {
        WindowDriver d(VoucherKind::stockIn());
        QTest::mouseClick(d.move(3), Qt::LeftButton);
        d.db.conn().exec("UPDATE code SET keep_acc=NULL");
        QTest::mouseClick(d.toolButton("post"), Qt::LeftButton);
        QTest::mouseClick(d.toolButton("unpost"), Qt::LeftButton);
        // Another voucher's entry that the window must not list.
        d.db.conn().exec("INSERT INTO voucher_history(czyname, changed_at, action, bj, year, month, dj_id) "
                         "VALUES ('x', '2026-12-13 08:00:00', ?, '1', 2026, '12', 999)", {QStringLiteral("修改")});
        auto* h = openHistory(d);
        QVERIFY(h);
        QCOMPARE(h->rows().rowCount(), 2);
        QCOMPARE(h->grid()->model()->index(0, 2).data().toString(), QStringLiteral("取消记账"));
        QCOMPARE(h->grid()->model()->index(1, 2).data().toString(), QStringLiteral("记账"));
        QCOMPARE(h->grid()->model()->index(1, 7).data().toString(), QStringLiteral("记账 →system"));
        QCOMPARE(h->kindBox()->currentText(), QStringLiteral("入库单"));
        // The window's own filters: every voucher of the kind today.
        h->numberBox()->selectAll();
        QTest::keyClick(h->numberBox(), Qt::Key_Backspace);
        h->fromBox()->setText("2026-12-13");
        h->toBox()->setText("2026-12-13");
        QTest::keyClick(h->toBox(), Qt::Key_Return);
        QCOMPARE(h->rows().rowCount(), 3);
        // The operators to choose from, every one by number after 全部: system's entries without the other's.
        auto* ops = h->findChild<QComboBox*>(QStringLiteral("CmbOperator"));
        QCOMPARE(ops->count(), d.count("SELECT count(*) FROM czyzd") + 1);
        QCOMPARE(ops->itemText(1), QStringLiteral("system"));
        ops->setCurrentIndex(1);
        QTest::keyClick(h->toBox(), Qt::Key_Return);
        QCOMPARE(h->rows().rowCount(), 2);
        h->toBox()->setText("2026-13-45");
        QTest::keyClick(h->toBox(), Qt::Key_Return);
        QCOMPARE(d.prompter.last(), QStringLiteral("2026-13-45 不是日期，请重新输入！"));
        delete h;
    }
};

QTEST_MAIN(TestWindowLock)
#include "test_window_lock.moc"
