// The return, transfer and loss windows: their header differences, messages and the rows they store.
#include "windowdriver.h"

using namespace tv;
using tv::test::WindowDriver;

namespace {

// Appended to every header code error in headerMessagesPerKind, so the expected prompt is the
// kind's own message followed by this fixed help line, compared as one exact string.
const QString kHelp = QStringLiteral("\n\n按 确定 可得到帮助， 按 取消 重新输入");

// Every -1 row of the transfer vouchers has its +1 row, with the same goods, count and amount.
// These tests are about what is stored; the stock question on issue has tests of its own.
void allowNegativeStock(WindowDriver& d) {
    // Sets the value of every stcs row whose sm is 负库存 to 允许. It runs before any header entry, so
    // the lines that follow are not stopped by the demo stores' short stock.
    d.db.conn().exec("UPDATE stcs SET valuenr=? WHERE sm=?", {QStringLiteral("允许"), QStringLiteral("负库存")});
}

// Looks only at transfer rows (bj 5) over the whole table, demo vouchers included, not just
// voucher 14.
bool transferPairsIntact(WindowDriver& d) {
    // Counts -1 rows whose pair_id does not lead to a +1 row with the same headcode, count and
    // amount. For example, a delete that removed only a line's +1 row would leave its -1 row here
    // as an orphan.
    const int orphans = d.count(
        "SELECT count(*) FROM ckv m WHERE m.bj='5' AND m.vals=-1 AND NOT EXISTS (SELECT 1 FROM ckv p WHERE "
        "p.id=m.pair_id AND p.vals=1 AND p.headcode=m.headcode AND p.count=m.count AND p.amount=m.amount)");
    // The orphan query cannot see a +1 row that lost its -1 partner. Requiring equal +1 and -1
    // totals covers that direction: two saved lines give 2 and 2.
    const int shown = d.count("SELECT count(*) FROM ckv WHERE bj='5' AND vals=1");
    const int partners = d.count("SELECT count(*) FROM ckv WHERE bj='5' AND vals=-1");
    return orphans == 0 && shown == partners;
}

}  // namespace

// Each test builds its own WindowDriver, which owns the window, its database and a scripted
// prompter. Every new voucher is stored under dj_id 14 and month 12, which the queries below
// filter on.
class TestWindowKinds : public QObject {
    Q_OBJECT
private slots:
    // One row per kind: the window's caption, the title label, the two header labels, whether the
    // position 2 name box is visible, and what position 3 holds right after New.
    void captionsAndHeaders_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label2");
        QTest::addColumn<QString>("label3");
        QTest::addColumn<bool>("pos2Shown");
        QTest::addColumn<QString>("pos3OnNew");
        // Only the return window fills position 3 on New, with 0101. The other kinds leave it
        // empty.
        QTest::newRow("return") << "frmSprkth" << "商品退货单" << "商 品 退 货  单" << "供应商" << "采购部门" << true << "0101";
        QTest::newRow("transfer") << "frmSpcktb" << "商品调拨单" << "商 品 调  拨 单" << "调出部门" << "调入部门" << true << "";
        QTest::newRow("loss") << "frmSpckBs" << "商品报损单" << "商 品 报 损 单" << "部    门" << "部   门" << false << "";
        QTest::newRow("gain") << "frmSpckPy" << "商品盘盈单" << "商 品 盘 盈 单" << "部    门" << "部   门" << false << "";
    }
    void captionsAndHeaders() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QString, label2);
        QFETCH(QString, label3);
        QFETCH(bool, pos2Shown);
        QFETCH(QString, pos3OnNew);
        // byWindowName is dereferenced without a check, so every row must name a window it
        // resolves.
        WindowDriver d(*VoucherKind::byWindowName(window));
        QCOMPARE(d.w->objectName(), window);
        QCOMPARE(d.w->windowTitle(), caption);
        QCOMPARE(d.w->findChild<QLabel*>("lbl_1")->text(), title);
        QCOMPARE(d.w->findChild<QLabel*>("Labspzd_2")->text(), label2);
        QCOMPARE(d.w->findChild<QLabel*>("Labspzd_3")->text(), label3);
        // Loss and gain hide the position 2 name box; return and transfer show it.
        QCOMPARE(d.name(2)->isVisible(), pos2Shown);
        QCOMPARE(d.box(3)->text(), pos3OnNew);
        QCOMPARE(d.box(0)->text(), QString("14"));  // numbers are shared by the kinds
        // Transfer and loss hide the department columns of the grid.
        QCOMPARE(d.grid()->isColumnHidden(4), window != "frmSprkth");
        QCOMPARE(d.grid()->isColumnHidden(9), false);
    }

    // Header position 1 is left empty, then the supplier and department codes are typed, then one
    // line of 3 units is entered into store 0201.
    void returnLineStoredNegative() {
        WindowDriver d(VoucherKind::returns());
        QVERIFY(d.header(1, ""));
        QVERIFY(d.header(2, "wd"));
        QVERIFY(d.header(3, "0101"));
        QVERIFY(d.stockInLine("xg", "0201", "3"));
        // The return window's own text for a department that matches nothing.
        d.grid()->setCurrentCell(2, 4);
        QVERIFY(d.cellEnter("nowhere"));
        QCOMPARE(d.prompter.last(), QString("部门输入错误！"));
        // Cleared so the check after save sees only messages raised by saving.
        d.prompter.clear();
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.scalar("SELECT bj FROM code WHERE dj_id=14 AND month='12'").toString(), QString("2"));
        RecordSet l = d.db.conn().query("SELECT * FROM ckv WHERE dj_id=14 AND month='12'");
        QCOMPARE(l.rowCount(), 1);
        QCOMPARE(l.text("count"), QString("3"));
        // A return stores its line with vals -1, so the balance query sum(count*vals) takes the 3
        // units away from 0201.
        QCOMPARE(l.field("vals").toInt(), -1);
        QCOMPARE(l.text("bj"), QString("2"));
        QCOMPARE(l.text("ckcode"), QString("0201"));
        // 3 units give 840.00, which matches the 1400 for 5 units of the same goods in
        // transferStoresPairs: 280 each.
        QCOMPARE(d.total()->text(), QString("840.00"));
        QCOMPARE(d.w->findChild<QLineEdit*>("Text1")->text(), QString());  // no current position box
    }

    // The expected text starts with eight blanks. Stock-in and return ask for a supplier at
    // position 2; transfer and loss use department wording.
    void headerMessagesPerKind_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("message");
        QTest::newRow("stock-in 2") << "frmSprk" << 2 << "        供应商编码输入错误！";
        QTest::newRow("stock-in 3") << "frmSprk" << 3 << "        编码输入错误！";
        QTest::newRow("return 2") << "frmSprkth" << 2 << "        供应商编码输入错误！";
        QTest::newRow("transfer 2") << "frmSpcktb" << 2 << "        编码输入错误！";
        QTest::newRow("transfer 3") << "frmSpcktb" << 3 << "        部门编码输入错误！";
        QTest::newRow("loss 3") << "frmSpckBs" << 3 << "        部门编码输入错误！";
    }
    void headerMessagesPerKind() {
        QFETCH(QString, window);
        QFETCH(int, position);
        QFETCH(QString, message);
        WindowDriver d(*VoucherKind::byWindowName(window));
        // Cancel is queued for the first error prompt, which must leave the code box empty.
        d.prompter.answers = {MsgResult::Cancel};
        d.name(position)->setFocus();  // the name box hands the focus to its code box
        QVERIFY(d.header(position, "nosuch"));
        QCOMPARE(d.prompter.texts(), QStringList{message + kHelp});
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
        QCOMPARE(d.box(position)->text(), QString());
        // OK opens the kind's list.
        const QString list = window == "frmSprk" || window == "frmSprkth" ? (position == 2 ? "Form_gysbm" : "Form_cgbm")
                                                                         : "Form_Lybm";
        // Scripts the list dialog to return its first row, so a non-empty code box proves the
        // choice was taken over.
        d.answerFlat(list, 0);
        d.prompter.answers = {MsgResult::Ok};
        // Shown and focused again so the second attempt starts from the code box, as the first did
        // through the name box.
        d.box(position)->show();
        d.box(position)->setFocus();
        QVERIFY(d.header(position, "nosuch"));
        // OK must run exactly one dialog, the kind's list.
        QCOMPARE(d.prompter.dialogsRun, QStringList{list});
        QVERIFY(!d.box(position)->text().isEmpty());
    }

    // Typed as the captions say: the goods leave the department of position 2 and arrive in that of
    // position 3, and the stored rows move the stock that way.
    void transferStoresPairs() {
        // The label checks make sure position 2 is the sending department and position 3 the
        // receiving one before codes are typed.
        WindowDriver d(VoucherKind::transfer());
        QCOMPARE(d.w->findChild<QLabel*>("Labspzd_2")->text(), QString("调出部门"));
        QCOMPARE(d.w->findChild<QLabel*>("Labspzd_3")->text(), QString("调入部门"));
        QVERIFY(d.header(1, ""));
        QVERIFY(d.header(2, "zck"));  // goods leave: 总仓库 0201
        QCOMPARE(d.name(2)->text(), QString("总仓库"));
        QVERIFY(d.header(3, "xzb"));  // goods arrive: 校长办公室 0301
        // After position 3 the focus moves straight into the grid editor, ready for the first
        // line.
        QCOMPARE(d.focus(), d.editor());
        QVERIFY(d.plainLine("xg", "5"));
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        // Sorting by vals DESC puts the +1 row, the receiving side, at index 0.
        RecordSet rows = d.db.conn().query("SELECT * FROM ckv WHERE dj_id=14 AND month='12' ORDER BY vals DESC");
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.value(0, "vals").toInt(), 1);
        QCOMPARE(rows.value(0, "ckcode").toString(), QString("0301"));
        QCOMPARE(rows.value(1, "vals").toInt(), -1);
        QCOMPARE(rows.value(1, "ckcode").toString(), QString("0201"));
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(rows.value(r, "bj").toString(), QString("5"));
            QCOMPARE(rows.value(r, "count").toDouble(), 5.0);
            // Both halves of the pair carry the same count and amount; only ckcode and vals
            // differ.
            QCOMPARE(rows.value(r, "amount").toDouble(), 1400.0);
        }
        // The stock movement as the balance counts it: the sending department loses, the receiving gains.
        const QString moved = "SELECT sum(count*vals) FROM ckv WHERE dj_id=14 AND month='12' AND ckcode=?";
        // The sender's sum is 5 × -1 = -5, and the receiver's at 0301 is 5 × 1 = 5.
        QCOMPARE(d.scalar(moved, {"0201"}).toDouble(), -5.0);
        QCOMPARE(d.scalar(moved, {"0301"}).toDouble(), 5.0);
        RecordSet h = d.db.conn().query("SELECT * FROM code WHERE dj_id=14 AND month='12'");
        QCOMPARE(h.text("bj"), QString("5"));
        // The header stores neither code; the departments live only on the two line rows.
        QVERIFY(h.field("wlcode").isNull() && h.field("bmcode").isNull());
        // One grid line, counted once; the header shows both departments again.
        QCOMPARE(d.cell(1, 0), rows.value(0, "id").toString());
        QCOMPARE(d.cell(2, 1), QString());
        QCOMPARE(d.total()->text(), QString("1400.00"));
        QCOMPARE(d.box(2)->text(), QString("0201"));
        QCOMPARE(d.box(3)->text(), QString("0301"));
        QCOMPARE(d.name(3)->text(), QString("校长办公室"));
        // The print input takes its names from the header boxes, with caption1 being the sending
        // department's label.
        const VoucherPrintInput in = d.w->printInput();
        QCOMPARE(in.bj, QString("5"));
        QCOMPARE(in.name2, QString("总仓库"));
        QCOMPARE(in.name3, QString("校长办公室"));
        QCOMPARE(voucherHeaderTexts(in).caption1, QString("调出部门"));
    }

    // The department heading of the grid: four blanks after New (two in the stock-in window), two once a
    // stored voucher is shown.
    void departmentHeading() {
        // Right after construction the window is on New, which shows the four-blank heading.
        WindowDriver ret(VoucherKind::returns());
        QCOMPARE(ret.cell(0, 4), QString("部    门"));
        // Cancel shows a stored voucher, and the heading changes to the two-blank form.
        ret.action("cancel")->trigger();
        QCOMPARE(ret.cell(0, 4), QString("部  门"));
        WindowDriver in(VoucherKind::stockIn());
        QCOMPARE(in.cell(0, 4), QString("部  门"));
    }

    // A loss voucher without stored lines still shows its department.
    void lossWithoutLinesShowsItsDepartment() {
        WindowDriver d(VoucherKind::loss());
        // A header without lines is something the ledger check reports, so the test marks that
        // finding as expected.
        d.db.expectLedgerFindings();  // the voucher without lines
        // Only a code row is inserted, with department 0202 and bj 6, so the department must come
        // from the header alone.
        d.db.conn().exec("INSERT INTO code(dj_id, bmcode, bj, rc, mark_c, year, month) VALUES (90, '0202', '6', "
                         "'2026-12-01', 'system', 2026, '12')");
        d.w->findChild<QLineEdit*>("Txtfind")->setText("90");
        // Typing the number into Txtfind and pressing Return loads voucher 90.
        QTest::keyClick(d.w->findChild<QLineEdit*>("Txtfind"), Qt::Key_Return);
        QCOMPARE(d.box(0)->text(), QString("90"));
        QCOMPARE(d.box(3)->text(), QString("0202"));
        QVERIFY(!d.name(3)->text().isEmpty());
        // The name shown must be bmzd's name for 0202, looked up rather than taken from any line.
        QCOMPARE(d.name(3)->text(), d.scalar("SELECT name FROM bmzd WHERE bmcode='0202'").toString());
    }

    // The demo transfers move goods out of a store into a department that uses them.
    void demoTransfersLeaveStores() {
        WindowDriver d(VoucherKind::transfer());
        QVERIFY(d.count("SELECT count(*) FROM ckv WHERE bj='5'") > 0);
        // Every outgoing transfer row in the demo data must sit in a department with cg=2.
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE bj='5' AND vals=-1 AND ckcode NOT IN "
                         "(SELECT bmcode FROM bmzd WHERE cg=2)"),
                 0);
        // No receiving row may sit in such a department.
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE bj='5' AND vals=1 AND ckcode IN "
                         "(SELECT bmcode FROM bmzd WHERE cg=2)"),
                 0);
    }

    void transferSameGoodsEditedAndDeleted() {
        WindowDriver d(VoucherKind::transfer());
        allowNegativeStock(d);  // the demo stores hold less than these lines issue
        QVERIFY(d.header(1, ""));
        // Codes are typed directly this time: 0302 sends, 0201 receives.
        QVERIFY(d.header(2, "0302"));
        QVERIFY(d.header(3, "0201"));
        // The same goods twice, so a pair can only be matched by its pair_id, not by goods.
        QVERIFY(d.plainLine("zxb", "2"));
        QVERIFY(d.plainLine("zxb", "7"));
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        // Two lines make four rows, one +1 and one -1 row each.
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 4);
        QVERIFY(transferPairsIntact(d));
        // Edit the second line's count, then delete the first line.
        d.action("edit")->trigger();
        d.grid()->setCurrentCell(2, 6);
        // Row 2, column 6 is the second line's count.
        QVERIFY(d.cellEnter("9", true));
        d.action("save")->trigger();
        QVERIFY(transferPairsIntact(d));
        // Both rows of the second pair now hold 9, and the first pair still holds 2, so the edit
        // touched only one pair.
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12' AND count=9"), 2);
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12' AND count=2"), 2);
        d.grid()->setCurrentCell(1, 6);
        // Deleting the first line must remove both of its rows.
        d.action("delete")->trigger();
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 2);
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12' AND count=9"), 2);
        QVERIFY(transferPairsIntact(d));
        // The remaining line moves up to grid row 1.
        QCOMPARE(d.cell(1, 6), QString("9"));
        // 9 units total 13.50, that is 1.50 each.
        QCOMPARE(d.total()->text(), QString("13.50"));
    }

    void lossLinesFollowPosition3() {
        WindowDriver d(VoucherKind::loss());
        allowNegativeStock(d);  // the demo stores hold less than these lines issue
        // Enter on position 1 passes over the hidden position 2.
        QVERIFY(d.header(1, "5"));
        QCOMPARE(d.focus(), d.box(3));  // Enter skips the hidden position 2
        QVERIFY(d.header(3, "stk"));     // 食堂库房 0203
        QVERIFY(d.plainLine("xg", "1"));
        QVERIFY(d.plainLine("qb", "4"));
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        RecordSet h = d.db.conn().query("SELECT * FROM code WHERE dj_id=14 AND month='12'");
        QCOMPARE(h.text("bj"), QString("6"));
        QCOMPARE(h.text("bmcode"), QString("0203"));
        QVERIFY(h.field("wlcode").isNull());
        // A loss stores each line as -1 in the position 3 store, with bj 6.
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12' AND ckcode='0203' AND vals=-1 "
                         "AND bj='6'"),
                 2);
        QCOMPARE(d.name(3)->text(), QString("食堂库房"));
        // Edit: a new department in position 3 moves every line.
        d.action("edit")->trigger();
        // Position 3 is shown and focused so the edit types into the code box directly.
        d.box(3)->show();
        d.box(3)->setFocus();
        QVERIFY(d.header(3, "0202"));
        d.action("save")->trigger();
        // Changing position 3 in edit rewrites the ckcode of every stored line as well as the
        // header's bmcode.
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12' AND ckcode='0202'"), 2);
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12' AND ckcode='0203'"), 0);
        QCOMPARE(d.scalar("SELECT bmcode FROM code WHERE dj_id=14 AND month='12'").toString(), QString("0202"));
        QCOMPARE(d.box(3)->text(), QString("0202"));
    }

    // 盘盈单 is typed as the loss voucher is, and received into the store of position 3: the lines carry the
    // store and +1, the header no department (it is no purchase).
    void gainLinesReceivedIntoPosition3() {
        WindowDriver d(VoucherKind::gain());
        QVERIFY(d.header(1, "5"));
        QCOMPARE(d.focus(), d.box(3));
        QVERIFY(d.header(3, "stk"));
        QVERIFY(d.plainLine("xg", "2"));
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        RecordSet h = d.db.conn().query("SELECT * FROM code WHERE dj_id=14 AND month='12'");
        // A gain stores bj 7, keeps bmcode empty in the header, and stores its line as +1 in store
        // 0203.
        QCOMPARE(h.text("bj"), QString("7"));
        QVERIFY(h.field("bmcode").isNull());
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12' AND ckcode='0203' AND vals=1 AND bj='7'"), 1);
        QCOMPARE(d.name(3)->text(), QString("食堂库房"));
    }

    void deleteWithEmptyNumber_data() {
        QTest::addColumn<QString>("window");
        // Whether Delete raises a prompt when the number box is empty.
        QTest::addColumn<bool>("asks");
        QTest::newRow("stock-in") << "frmSprk" << true;
        QTest::newRow("return") << "frmSprkth" << false;
        QTest::newRow("transfer") << "frmSpcktb" << false;
        QTest::newRow("loss") << "frmSpckBs" << true;
    }
    void deleteWithEmptyNumber() {
        QFETCH(QString, window);
        QFETCH(bool, asks);
        // Built without stored vouchers, so Cancel has nothing to show and leaves the number box
        // empty.
        WindowDriver d(*VoucherKind::byWindowName(window), false);  // no stored vouchers
        d.action("cancel")->trigger();
        QCOMPARE(d.box(0)->text(), QString());
        // Cancel is queued so any prompt that does appear ends the deletion there.
        d.prompter.answers = {MsgResult::Cancel};
        d.action("delete")->trigger();
        // Stock-in and loss ask once; return and transfer stay silent.
        QCOMPARE(d.prompter.messages.size(), asks ? 1 : 0);
    }

    void transferMissingDepartment() {
        WindowDriver d(VoucherKind::transfer());
        QVERIFY(d.header(1, ""));
        d.prompter.answers = {MsgResult::Cancel};
        // Cancel on the error clears position 2, so the sending department stays empty while entry
        // goes on.
        QVERIFY(d.header(2, "nosuch"));
        QVERIFY(d.header(3, "zck"));
        QVERIFY(d.plainLine("xg", "1"));
        d.prompter.clear();
        d.action("save")->trigger();
        // Saving is refused with a single message, the window stays on New, and no code row is
        // written.
        QCOMPARE(d.prompter.texts(), QStringList{"部门不能为空，请重新输入！"});
        QVERIFY(d.w->isNew());
        QCOMPARE(d.count("SELECT count(*) FROM code WHERE dj_id=14 AND month='12'"), 0);
    }
};

// Builds the test executable's main, which runs every private slot of TestWindowKinds.
QTEST_MAIN(TestWindowKinds)
#include "test_window_kinds.moc"
