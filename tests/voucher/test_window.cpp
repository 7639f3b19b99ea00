// The stock-in window driven by key presses: header flow, grid look-ups, count x price, the toolbar actions.
#include "windowdriver.h"
#include "core/session/changenotices.h"
#include "core/vouchers/postinglock.h"

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace tv;
using tv::test::WindowDriver;

namespace {

// A stock-in voucher window in a work area of its own, beside another window to switch to when given.
struct AreaWindow {
    test::TestDb db{test::testNow(), true};
    test::RecordingPrompter prompter;
    QMdiArea area;
    VoucherWindow* w;
    QMdiSubWindow* sub;
    QMdiSubWindow* other = nullptr;
    explicit AreaWindow(QWidget* otherWindow = nullptr) {
        area.resize(1000, 700);
        w = new VoucherWindow(db.session(), VoucherKind::stockIn());
        sub = area.addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        if (otherWindow) other = area.addSubWindow(otherWindow);
    }
    // Shown, with the voucher window active.
    bool show() {
        area.show();
        if (!QTest::qWaitForWindowActive(&area)) return false;
        area.setActiveSubWindow(sub);
        return true;
    }
};

// A press on a pick button leaves the button shown and the focus where it was; then the release.
void pressPickButton(QToolButton* button, QWidget* focused) {
    QCOMPARE(QApplication::focusWidget(), focused);
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(button->isVisible());
    QCOMPARE(QApplication::focusWidget(), focused);
    QTest::mouseRelease(button, Qt::LeftButton);
}

}  // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void opensInNewWithControls() {
        WindowDriver d(VoucherKind::stockIn());
        QCOMPARE(d.w->objectName(), QString("frmSprk"));
        QCOMPARE(d.w->windowTitle(), QString("入库单"));
        QVERIFY(d.w->isNew());
        for (const char* key : {"new", "edit", "save", "cancel", "delete", "find", "printview", "print", "help", "exit"})
            QVERIFY2(d.action(key), key);
        QCOMPARE(d.action("printview")->text(), QString("预览"));
        QCOMPARE(d.w->findChild<QLabel*>("lbl_1")->text(), QString("商 品 入 库 单"));
        QCOMPARE(d.w->findChild<QLabel*>("Labspzd_2")->text(), QString("供应商"));
        // New: number of the period (demo holds 1..13), today, operator, first purchasing department.
        QCOMPARE(d.box(0)->text(), QString("14"));
        QCOMPARE(d.box(5)->text(), QString("2026-12-13"));
        QCOMPARE(d.box(6)->text(), QString("system"));
        QCOMPARE(d.box(10)->text(), QString("2026"));
        QCOMPARE(d.box(11)->text(), QString("12"));
        QCOMPARE(d.box(3)->text(), QString("0101"));
        QCOMPARE(d.name(3)->text(), QString("采购一组"));
        QVERIFY(d.box(7)->isReadOnly() && d.box(8)->isReadOnly() && !d.box(1)->isReadOnly());
        QVERIFY(!d.w->findChild<QLineEdit*>("txthelp_4"));
        QCOMPARE(d.focus(), d.box(1));
        QTest::keyClick(d.box(1), Qt::Key_Tab);  // Tab follows the form too
        QCOMPARE(d.focus(), d.box(2));
        d.box(1)->setFocus();
        QCOMPARE(d.cell(0, 2), QString("商品名称"));
        QCOMPARE(d.cell(0, 6), QString("数量"));
        QCOMPARE(d.grid()->rowCount(), 7);
        // Log entry of the window.
        QCOMPARE(d.count("SELECT count(*) FROM czyrz WHERE czyxm='入库单' AND last_time IS NULL"), 1);
    }

    void headerEnterFlow() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.header(1, "27"));
        QCOMPARE(d.focus(), d.box(2));  // the name box handed the focus to its code box
        QVERIFY(!d.name(2)->isVisible());
        QVERIFY(d.header(2, "hx"));  // short code in lower case
        QCOMPARE(d.box(2)->text(), QString("0102"));
        QCOMPARE(d.name(2)->text(), QString("华兴纸业"));
        QCOMPARE(d.focus(), d.box(3));
        QVERIFY(d.name(2)->isVisible() && !d.box(2)->isVisible());  // at rest the name shows
        QVERIFY(d.w->findChild<QToolButton*>("CmdHELP_0")->isVisible());
        QVERIFY(d.header(3, "cge"));  // department short code: its code goes into the box
        QCOMPARE(d.box(3)->text(), QString("0102"));
        QCOMPARE(d.name(3)->text(), QString("采购二组"));
        QCOMPARE(d.focus(), d.editor());
        QCOMPARE(d.w->curRow(), 1);
        QCOMPARE(d.w->curCol(), 2);
        QVERIFY(d.prompter.messages.isEmpty());

        // Supplier by code as typed.
        d.box(2)->show();
        d.box(2)->setFocus();
        QVERIFY(d.header(2, "0104"));
        QCOMPARE(d.name(2)->text(), QString("恒通电脑耗材"));
    }

    // The Enter flow selects the text of the box it moves to: typing replaces a proposed value (the first
    // purchasing department of New) instead of being appended to it.
    void typingReplacesTheProposedValue() {
        WindowDriver d(VoucherKind::stockIn());
        QCOMPARE(d.box(3)->text(), QString("0101"));
        QVERIFY(d.header(1, "", false));
        QVERIFY(d.header(2, "wd", false));
        QVERIFY(d.header(3, "cge", false));
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.box(3)->text(), QString("0102"));
        QCOMPARE(d.focus(), d.editor());
        // Back in the supplier box by Enter from the hand number: the found code is replaced too.
        d.box(1)->setFocus();
        QVERIFY(d.header(1, "", false));
        QVERIFY(d.header(2, "hx", false));
        QCOMPARE(d.box(2)->text(), QString("0102"));
        // Tab from the hand number reaches the supplier through its name box, also with the code selected.
        d.box(1)->setFocus();
        QTest::keyClick(d.box(1), Qt::Key_Tab);
        QCOMPARE(d.focus(), d.box(2));
        QVERIFY(d.header(2, "0104", false));
        QCOMPARE(d.name(2)->text(), QString("恒通电脑耗材"));
        QVERIFY(d.prompter.messages.isEmpty());
    }

    void supplierNotFound() {
        WindowDriver d(VoucherKind::stockIn());
        // Cancel: the box is emptied and the flow moves on to the department.
        d.prompter.answers = {MsgResult::Cancel};
        QVERIFY(d.header(1, ""));
        QVERIFY(d.header(2, "nosuch"));
        QCOMPARE(d.prompter.last(),
                 QString("        供应商编码输入错误！\n\n按 确定 可得到帮助， 按 取消 重新输入"));
        QCOMPARE(d.prompter.messages.last().buttons, MsgButtons::OkCancel);
        QCOMPARE(d.box(2)->text(), QString());
        QCOMPARE(d.focus(), d.box(3));
        QVERIFY(d.prompter.dialogsRun.isEmpty());
        // OK: the supplier list gives the choice.
        d.answerFlat("Form_gysbm", 2);  // 0101, 0102, 0103 ...
        d.prompter.answers = {MsgResult::Ok};
        d.box(2)->show();
        d.box(2)->setFocus();
        QVERIFY(d.header(2, "zz"));
        QCOMPARE(d.prompter.dialogsRun, QStringList{"Form_gysbm"});
        QCOMPARE(d.box(2)->text(), QString("0103"));
        QCOMPARE(d.name(2)->text(), QString("东方清洁用品厂"));
        // A department that matches nothing, Cancel: emptied, focus stays.
        d.prompter.answers = {MsgResult::Cancel};
        QVERIFY(d.header(3, "qq"));
        QVERIFY(d.prompter.last().startsWith("        编码输入错误！"));
        QCOMPARE(d.box(3)->text(), QString());
    }

    void dateChecks() {
        WindowDriver d(VoucherKind::stockIn());
        d.box(5)->setFocus();
        QVERIFY(d.header(5, "2026-12-14"));
        QCOMPARE(d.prompter.last(), QString("2026-12-14大于现日期！"));
        QCOMPARE(d.focus(), d.box(5));
        QVERIFY(d.header(5, "2026-12-1"));
        QCOMPARE(d.box(5)->text(), QString("2026-12-01"));
        QCOMPARE(d.focus(), d.box(1));
        // A date in a closed period is refused.
        test::closePeriodsThrough(d.db.conn(), QDate(2026, 11, 30));
        d.box(5)->setFocus();
        QVERIFY(d.header(5, "2026-11-30"));
        QCOMPARE(d.prompter.last(), QString("2026-11-30已结账！"));
        QCOMPARE(d.focus(), d.box(5));
    }

    // A header box whose field dictionary row is a number or a date is checked when Enter leaves it: the
    // message comes at once and the focus stays; a valid value moves on.
    void numberAndDateBoxesCheckedAtEnter_data() {
        QTest::addColumn<int>("pos");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("hand number letters") << 1 << "x1" << "手 工 号  请输入数字！";
        QTest::newRow("hand number fraction") << 1 << "1.5" << "手 工 号  请输入数字！";
        QTest::newRow("hand number huge") << 1 << "1e309" << "手 工 号  请输入数字！";
        QTest::newRow("number") << 0 << "14a" << "单 据 号  请输入数字！";
        QTest::newRow("date") << 5 << "2026-13-45" << "日  期 请输入日期！";
    }
    void numberAndDateBoxesCheckedAtEnter() {
        QFETCH(int, pos);
        QFETCH(QString, text);
        QFETCH(QString, message);
        WindowDriver d(VoucherKind::stockIn());
        d.box(pos)->setFocus();
        QVERIFY(d.header(pos, text));
        QCOMPARE(d.prompter.texts(), QStringList{message});
        QCOMPARE(d.prompter.messages.first().icon, MsgIcon::Exclamation);
        QCOMPARE(d.focus(), d.box(pos));
        QCOMPARE(d.box(pos)->selectedText(), text);  // typing replaces it
        d.prompter.clear();
        QVERIFY(d.header(pos, pos == 5 ? "2026-12-1" : "27"));
        QVERIFY(d.prompter.messages.isEmpty());
        if (pos == 1 || pos == 5) QVERIFY(d.focus() != d.box(pos));  // these two move on
    }

    void numberOfTheNewPeriod() {
        WindowDriver d(VoucherKind::stockIn());
        // The first voucher begun in a new period gets number 1 and that period.
        d.db.setNow(QDateTime(QDate(2027, 1, 4), QTime(9, 0)));
        d.action("new")->trigger();
        QCOMPARE(d.box(0)->text(), QString("1"));
        QCOMPARE(d.box(10)->text(), QString("2027"));
        QCOMPARE(d.box(11)->text(), QString("1"));
        QCOMPARE(d.box(5)->text(), QString("2027-01-04"));
    }

    void goodsLookup_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("listRow");  // answer of the short-code choice
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("price");
        QTest::newRow("one short code, lower case") << "xg" << -1 << "0301001" << "激光打印机硒鼓" << "个" << "280";
        QTest::newRow("several short codes") << "a4fyz" << 1 << "0101006" << "A4复印纸" << "箱" << "118";
        QTest::newRow("exact name, no price") << "鼠标" << -1 << "0303001" << "鼠标" << "个" << "";
        QTest::newRow("goods code") << "0402003" << -1 << "0402003" << "5号电池" << "节" << "1.5";
    }
    void goodsLookup() {
        QFETCH(QString, typed);
        QFETCH(int, listRow);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, unit);
        QFETCH(QString, price);
        WindowDriver d(VoucherKind::stockIn());
        if (listRow >= 0) d.answerShortCode(listRow);
        QVERIFY(d.stockInHeader());
        QVERIFY(d.cellEnter(typed));
        QCOMPARE(d.cell(1, 1), code);
        QCOMPARE(d.cell(1, 2), name);
        QCOMPARE(d.cell(1, 5), unit);
        QCOMPARE(d.cell(1, 7), price);
        QCOMPARE(d.prompter.dialogsRun, listRow >= 0 ? QStringList{"Form_spjm"} : QStringList{});
        QVERIFY(d.prompter.messages.isEmpty());
        QCOMPARE(d.w->curCol(), 4);  // on to the department
    }

    void goodsNotFound() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        // Yes: enter again; the cell is emptied and the selection stays.
        d.prompter.answers = {MsgResult::Yes};
        QVERIFY(d.cellEnter("nothing"));
        QCOMPARE(d.prompter.last(), QString("商品编码错误,'Y'可以重新输入，'N'可以得到帮助！"));
        QCOMPARE(d.prompter.messages.last().defaultButton, MsgResult::No);
        QCOMPARE(d.prompter.messages.last().buttons, MsgButtons::YesNo);
        QCOMPARE(d.cell(1, 2), QString());
        QCOMPARE(d.w->curCol(), 2);
        QCOMPARE(d.focus(), d.grid());
        // No: the goods code tree; an active item fills the line with its price.
        d.prompter.answers = {MsgResult::No};
        d.answerGoodsTree("0102001");
        QTest::keyClicks(d.grid(), "n");  // a key on the grid opens the editor with it
        QCOMPARE(d.editor()->text(), QString("n"));
        QVERIFY(d.cellEnter("ope"));
        QCOMPARE(d.prompter.dialogsRun, QStringList{"Form_spbmcz"});
        QCOMPARE(d.cell(1, 1), QString("0102001"));
        QCOMPARE(d.cell(1, 2), QString("黑色中性笔"));
        QCOMPARE(d.cell(1, 5), QString("支"));
        QCOMPARE(d.cell(1, 7), QString("1.5"));
    }

    // Goods, Enter, department, Enter: the count, past the unit the goods filled in (a click still reaches the
    // unit). The amount total follows the lines as they are typed, before anything is stored.
    void enterPassesAFilledUnitAndTheTotalFollowsTheTyping() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.cellEnter("xg"));  // price 280
        const QString unit = d.cell(1, 5);
        QVERIFY(!unit.isEmpty());
        QVERIFY(d.cellEnter("0201"));
        QCOMPARE(d.w->curCol(), 6);
        QTest::keyClicks(d.editor(), "2");
        QCOMPARE(d.total()->text(), QString("560.00"));
        QTest::keyClick(d.editor(), Qt::Key_Return);
        QCOMPARE(d.cell(1, 6), QString("2"));
        QCOMPARE(d.cell(1, 5), unit);
        QVERIFY(d.cellEnter("") && d.cellEnter("") && d.cellEnter(""));  // price, amount, remark
        QVERIFY(d.stockInLine("qb", "0201", "3", "2"));
        QCOMPARE(d.total()->text(), QString("566.00"));
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 0);
        if (qEnvironmentVariableIsSet("TV_SHOTS")) d.w->grab().save(qEnvironmentVariable("TV_SHOTS") + "/typed-total.png");

        const QRect unitCell = d.grid()->visualRect(d.grid()->model()->index(1, 5));
        QTest::mouseClick(d.grid()->viewport(), Qt::LeftButton, {}, unitCell.center());
        QCOMPARE(d.w->curCol(), 5);
        QVERIFY(d.cellEnter(QStringLiteral("盒"), true));
        QCOMPARE(d.cell(1, 5), QStringLiteral("盒"));
        QCOMPARE(d.w->curCol(), 6);
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.scalar("SELECT spdw FROM ckv WHERE dj_id=14 AND month='12' AND headcode=?", {d.cell(1, 1)}).toString(),
                 QStringLiteral("盒"));
        QCOMPARE(d.total()->text(), QString("566.00"));
    }

    void countTimesPrice() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.cellEnter("xg"));
        QVERIFY(d.cellEnter("0201"));
        // Count column: the price is 280.
        QCOMPARE(d.w->curCol(), 6);
        QTest::keyClicks(d.editor(), "-");
        QCOMPARE(d.cell(1, 8), QString());  // a lone minus leaves the amount
        QTest::keyClicks(d.editor(), "2");
        QCOMPARE(d.cell(1, 8), QString("-560"));
        d.editor()->clear();
        QTest::keyClicks(d.editor(), "1a.5x");  // letters are discarded
        QCOMPARE(d.editor()->text(), QString("1.5"));
        QCOMPARE(d.cell(1, 8), QString("420"));
        QTest::keyClick(d.editor(), Qt::Key_Return);
        // Price column: 2.5, then 2.50 and 25.
        d.editor()->clear();
        QTest::keyClicks(d.editor(), "2.5");
        QCOMPARE(d.cell(1, 8), QString("3.75"));
        QTest::keyClicks(d.editor(), "0");
        QCOMPARE(d.cell(1, 8), QString("3.75"));
        QTest::keyClick(d.editor(), Qt::Key_Left);
        QTest::keyClick(d.editor(), Qt::Key_Backspace);
        QTest::keyClick(d.editor(), Qt::Key_Backspace);
        QCOMPARE(d.editor()->text(), QString("20"));
        QCOMPARE(d.cell(1, 8), QString("30"));
        QTest::keyClick(d.editor(), Qt::Key_Return);
        // Amount typed by hand stays; the remark takes any character.
        QVERIFY(d.cellEnter("b9", true));
        QCOMPARE(d.cell(1, 8), QString("9"));
        QTest::keyClicks(d.editor(), "a-b");
        QTest::keyClick(d.editor(), Qt::Key_Escape);  // Esc keeps the text in the cell
        QCOMPARE(d.cell(1, 9), QString("a-b"));
        QCOMPARE(d.focus(), d.grid());
        QVERIFY(d.prompter.messages.isEmpty());
    }

    void gridDepartment() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.cellEnter("xg"));
        QVERIFY(d.cellEnter("总仓库"));  // by name
        QCOMPARE(d.cell(1, 3), QString("0201"));
        QTest::keyClick(d.editor(), Qt::Key_Escape);
        d.grid()->setCurrentCell(1, 4);
        QVERIFY(d.cellEnter("0202", true));  // by code
        QCOMPARE(d.cell(1, 4), QString("教学楼分库"));
        d.grid()->setCurrentCell(1, 4);
        QVERIFY(d.cellEnter("xx", true));
        QCOMPARE(d.prompter.last(), QString("部门输入错误"));
        QCOMPARE(d.cell(1, 4), QString());
        QCOMPARE(d.w->curCol(), 4);
        // Up and Down move between the lines in the same column; the heading row is never entered.
        d.grid()->setCurrentCell(1, 6);
        QTest::keyClicks(d.editor(), "4");
        QTest::keyClick(d.editor(), Qt::Key_Down);
        QCOMPARE(d.cell(1, 6), QString("4"));
        QCOMPARE(d.w->curRow(), 2);
        QCOMPARE(d.focus(), d.editor());
        QTest::keyClick(d.editor(), Qt::Key_Up);
        QTest::keyClick(d.editor(), Qt::Key_Up);
        QCOMPARE(d.w->curRow(), 1);
        QCOMPARE(d.w->curCol(), 6);
    }

    // A cell reached by Enter, an arrow key or a click shows its value selected: typing replaces it and
    // Enter alone keeps it; F2 or a click inside the selected text puts the caret in the text.
    void typingReplacesACellsValue() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.cellEnter("xg"));  // its price 280 is filled in
        QVERIFY(d.cellEnter("0201"));
        QVERIFY(d.cellEnter("3"));
        QCOMPARE(d.w->curCol(), 7);
        QCOMPARE(d.editor()->selectedText(), QString("280"));
        QVERIFY(d.cellEnter("300"));  // typed over the proposed price
        QCOMPARE(d.cell(1, 7), QString("300"));
        QCOMPARE(d.cell(1, 8), QString("900"));
        QCOMPARE(d.editor()->selectedText(), QString("900"));
        QVERIFY(d.cellEnter(""));  // Enter alone keeps the amount
        QCOMPARE(d.cell(1, 8), QString("900"));
        QVERIFY(d.cellEnter("ok"));  // the remark ends the line: row 2
        QCOMPARE(d.w->curRow(), 2);

        // A click on the count: 3 selected, 2 typed is 2.
        const QRect count = d.grid()->visualRect(d.grid()->model()->index(1, 6));
        QTest::mouseClick(d.grid()->viewport(), Qt::LeftButton, {}, count.center());
        QCOMPARE(d.focus(), d.editor());
        QCOMPARE(d.editor()->selectedText(), QString("3"));
        QVERIFY(d.cellEnter("2"));
        QCOMPARE(d.cell(1, 6), QString("2"));
        QCOMPARE(d.cell(1, 8), QString("600"));
        // F2 in the price: the caret at the end, the value changed in place.
        QTest::keyClick(d.editor(), Qt::Key_F2);
        QVERIFY(d.editor()->selectedText().isEmpty());
        QTest::keyClick(d.editor(), Qt::Key_Backspace);
        QVERIFY(d.cellEnter("1"));
        QCOMPARE(d.cell(1, 7), QString("301"));
        QCOMPARE(d.cell(1, 8), QString("602"));
        // A click inside the selected amount: the caret goes into the text, typing inserts.
        QCOMPARE(d.editor()->selectedText(), QString("602"));
        QTest::mouseClick(d.editor(), Qt::LeftButton, {}, QPoint(2, d.editor()->height() / 2));
        QVERIFY(d.editor()->selectedText().isEmpty());
        QTest::keyClicks(d.editor(), "1");
        QCOMPARE(d.editor()->text(), QString("1602"));
        QTest::keyClick(d.editor(), Qt::Key_Escape);

        // Saved, then changed in browse: Up from line 2 reaches the count of line 1 selected.
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        d.grid()->setCurrentCell(2, 6);
        QTest::keyClick(d.editor(), Qt::Key_Up);
        QCOMPARE(d.w->curRow(), 1);
        QCOMPARE(d.editor()->selectedText(), QString("2"));
        QVERIFY(d.cellEnter("3"));
        QCOMPARE(d.cell(1, 6), QString("3"));
        // A key on the grid with the editor closed (Esc on the price) opens it with that key alone.
        QCOMPARE(d.w->curCol(), 7);
        QTest::keyClick(d.editor(), Qt::Key_Escape);
        QCOMPARE(d.focus(), d.grid());
        QTest::keyClicks(d.grid(), "5");
        QCOMPARE(d.editor()->text(), QString("5"));
        QTest::keyClick(d.editor(), Qt::Key_Return);
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        RecordSet l = d.db.conn().query("SELECT count, price, amount FROM ckv WHERE dj_id=14 AND month='12'");
        QCOMPARE(l.rowCount(), 1);
        QCOMPARE(l.value(0, "count").toDouble(), 3.0);
        QCOMPARE(l.value(0, "price").toDouble(), 5.0);
        QCOMPARE(l.value(0, "amount").toDouble(), 15.0);
    }

    // A header box reached by a click shows its value selected too; a click inside it puts the caret there.
    void headerBoxClickedShowsItsValueSelected() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader("27"));
        QVERIFY(d.stockInLine("xg", "0201", "1"));
        d.action("save")->trigger();
        d.action("edit")->trigger();
        QVERIFY(d.focus() != d.box(1));
        QTest::mouseClick(d.box(1), Qt::LeftButton, {}, QPoint(d.box(1)->width() - 4, d.box(1)->height() / 2));
        QCOMPARE(d.focus(), d.box(1));
        QTRY_COMPARE(d.box(1)->selectedText(), QString("27"));
        QTest::keyClicks(d.box(1), "28");
        QCOMPARE(d.box(1)->text(), QString("28"));
        d.box(1)->selectAll();
        QTest::mouseClick(d.box(1), Qt::LeftButton, {}, QPoint(2, d.box(1)->height() / 2));
        QCoreApplication::processEvents();
        QVERIFY(d.box(1)->selectedText().isEmpty());
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.scalar("SELECT voucher_n FROM code WHERE dj_id=14 AND month='12'").toInt(), 28);
    }

    // Short codes typed in the header and in the grid find departments by the department window's 简码
    // (fzr); the demo data keeps telephones in dh.
    void departmentShortCodes() {
        WindowDriver d(VoucherKind::stockIn());
        d.db.conn().exec("INSERT INTO bmzd(bmcode, name, cg, fzr, point_h, zzbj) VALUES ('0103', ?, 1, 'CGS', 2, 1)",
                         {QStringLiteral("采购三组")});
        d.db.conn().exec("INSERT INTO bmzd(bmcode, name, cg, fzr, point_h, zzbj) VALUES ('0204', ?, 2, 'XKF', 2, 1)",
                         {QStringLiteral("新库房")});
        d.db.session().openLookups();
        QVERIFY(d.stockInHeader("", "wd", "cgs"));
        QCOMPARE(d.box(3)->text(), QString("0103"));
        QCOMPARE(d.name(3)->text(), QString("采购三组"));
        QVERIFY(d.cellEnter("xg"));
        QVERIFY(d.cellEnter("xkf"));
        QCOMPARE(d.cell(1, 3), QString("0204"));
        QCOMPARE(d.cell(1, 4), QString("新库房"));
        // Again, by a short code of the demo data.
        QTest::keyClick(d.editor(), Qt::Key_Escape);
        d.grid()->setCurrentCell(1, 4);
        QVERIFY(d.cellEnter("jxl"));
        QCOMPARE(d.cell(1, 3), QString("0202"));
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.count("SELECT count(*) FROM bmzd WHERE dh=fzr"), 0);
        QCOMPARE(d.scalar("SELECT dh FROM bmzd WHERE bmcode='0202'").toString(), QString("8812"));
    }

    // A line of a voucher in a closed period cannot be deleted; the operator is told why.
    void deleteInClosedPeriodRefused() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "1"));
        QVERIFY(d.stockInLine("zxb", "0201", "2"));
        d.action("save")->trigger();
        QVERIFY(d.prompter.messages.isEmpty());
        test::closePeriodsThrough(d.db.conn(), QDate(2026, 12, 31));
        d.grid()->setCurrentCell(2, 6);
        QTest::mouseClick(d.toolButton("delete"), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), (QStringList{"确认删除当前记录：第2行（黑色中性笔）", "2026-12-13已结账！"}));
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 2);
        QCOMPARE(d.cell(2, 2), QString("黑色中性笔"));
    }

    void exitClosesWithoutInput() {
        WindowDriver d(VoucherKind::stockIn());
        d.action("exit")->trigger();
        QVERIFY(!d.w->isVisible());
        QVERIFY(d.prompter.messages.isEmpty());
        QCOMPARE(d.count("SELECT count(*) FROM czyrz WHERE czyxm='入库单' AND last_time IS NOT NULL"), 1);
    }

    void remarkEnterAddsLine() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        for (int i = 0; i < 6; ++i) QVERIFY(d.stockInLine("zxb", "0201", QString::number(i + 1)));
        // Six lines fill the seven rows; the seventh line gets a new row.
        QCOMPARE(d.grid()->rowCount(), 8);
        QCOMPARE(d.w->curRow(), 7);
        QCOMPARE(d.w->curCol(), 2);
        QCOMPARE(d.focus(), d.editor());
        QCOMPARE(d.cell(6, 8), QString("9"));
    }

    void saveCreatesHeaderAndLines() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader("27", "hx", "0102"));
        QVERIFY(d.stockInLine("xg", "0201", "2", "", "it's ok"));
        QVERIFY(d.stockInLine("zxb", "0202", "10", "1.2"));
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QVERIFY(!d.w->isNew() && !d.w->isEdit());
        QVERIFY(d.box(1)->isReadOnly());
        RecordSet h = d.db.conn().query("SELECT * FROM code WHERE dj_id=14 AND year=2026 AND month='12'");
        QCOMPARE(h.rowCount(), 1);
        QCOMPARE(h.text("voucher_n"), QString("27"));
        QCOMPARE(h.text("wlcode"), QString("0102"));
        QCOMPARE(h.text("bmcode"), QString("0102"));
        QCOMPARE(h.text("bj"), QString("1"));
        QCOMPARE(h.text("rc"), QString("2026-12-13"));
        QCOMPARE(h.text("mark_c"), QString("system"));
        QVERIFY(h.field("keep_acc").isNull());
        RecordSet l = d.db.conn().query(
            "SELECT * FROM ckv WHERE dj_id=14 AND year=2026 AND month='12' ORDER BY id");
        QCOMPARE(l.rowCount(), 2);
        QCOMPARE(l.value(0, "headcode").toString(), QString("0301001"));
        QCOMPARE(l.value(0, "ckcode").toString(), QString("0201"));
        QCOMPARE(l.value(0, "count").toDouble(), 2.0);
        QCOMPARE(l.value(0, "amount").toDouble(), 560.0);
        QCOMPARE(l.value(0, "abs").toString(), QString("it's ok"));
        QCOMPARE(l.value(1, "amount").toDouble(), 12.0);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(l.value(r, "bj").toString(), QString("1"));
            QCOMPARE(l.value(r, "vals").toInt(), 1);
        }
        // The window shows the stored voucher: ids in column 0, the total.
        QCOMPARE(d.cell(1, 0), l.value(0, "id").toString());
        QCOMPARE(d.cell(2, 2), QString("黑色中性笔"));
        QCOMPARE(d.total()->text(), QString("572.00"));
        QCOMPARE(d.browseRows(), d.count("SELECT count(*) FROM code WHERE bj='1'"));
        // A change of a count in browse state is stored by Save without touching the header.
        d.grid()->setCurrentCell(2, 6);
        QVERIFY(d.cellEnter("20", true));
        d.action("save")->trigger();
        QCOMPARE(d.scalar("SELECT amount FROM ckv WHERE id=?", {l.value(1, "id")}).toDouble(), 24.0);
        QCOMPARE(d.total()->text(), QString("584.00"));
    }

    void partialRowStopsSave() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        QVERIFY(d.cellEnter("zxb"));  // line 2: goods only
        QTest::keyClick(d.editor(), Qt::Key_Escape);
        d.grid()->setCurrentCell(3, 2);
        QVERIFY(d.stockInLine("qb", "0201", "3"));
        const int before = d.count("SELECT count(*) FROM ckv");
        d.action("save")->trigger();
        QCOMPARE(d.prompter.texts(), QStringList{"第 2 行数据不完整，请补全或清空该行后再保存！"});
        QVERIFY(d.w->isNew());
        QCOMPARE(d.count("SELECT count(*) FROM code WHERE dj_id=14 AND month='12'"), 0);
        QCOMPARE(d.count("SELECT count(*) FROM ckv"), before);
        // Completing the row saves all three lines.
        d.grid()->setCurrentCell(2, 4);
        QVERIFY(d.cellEnter("0201"));
        QVERIFY(d.cellEnter("5"));
        d.action("save")->trigger();
        QCOMPARE(d.prompter.messages.size(), 1);
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 3);
    }

    void headerRefusedKeepsState() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader("27"));
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        d.box(1)->setText("x1");  // hand number is numeric; left without Enter, Save finds it
        d.action("save")->trigger();
        QCOMPARE(d.prompter.last(), QString("手 工 号  请输入数字！"));
        QVERIFY(d.w->isNew());
        QCOMPARE(d.cell(1, 1), QString("0301001"));
        QCOMPARE(d.count("SELECT count(*) FROM code WHERE dj_id=14 AND month='12'"), 0);
    }

    void numberTakenMeanwhile() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "1"));
        d.db.expectLedgerFindings();  // the other window's header alone stands for its voucher
        // Another window saves number 14 first.
        d.db.conn().exec("INSERT INTO code(dj_id, bj, rc, mark_c, year, month) VALUES (14,'2','2026-12-13','x',2026,'12')");
        d.action("save")->trigger();
        QCOMPARE(d.prompter.messages.size(), 1);
        QVERIFY(d.prompter.last().contains("15"));
        QCOMPARE(d.box(0)->text(), QString("15"));
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=15 AND month='12' AND headcode='0301001'"), 1);
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 0);
    }

    void editCheckerAndPoster() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "1"));
        d.action("save")->trigger();
        d.action("edit")->trigger();
        QVERIFY(d.w->isEdit());
        // The checker is typed; the poster comes from 记账 alone.
        QVERIFY(d.box(0)->isReadOnly() && d.box(10)->isReadOnly() && !d.box(7)->isReadOnly() && d.box(8)->isReadOnly());
        QCOMPARE(d.w->curRow(), 2);  // the add-line action went to the first empty line
        d.box(7)->setText("李四");
        d.box(8)->setText("王敏");
        d.action("save")->trigger();
        QCOMPARE(d.scalar("SELECT \"check\" FROM code WHERE dj_id=14 AND month='12'").toString(), QString("李四"));
        QVERIFY(d.scalar("SELECT keep_acc FROM code WHERE dj_id=14 AND month='12'").isNull());
        // An empty checker box keeps the stored name.
        d.action("edit")->trigger();
        d.box(7)->clear();
        d.action("save")->trigger();
        QCOMPARE(d.scalar("SELECT \"check\" FROM code WHERE dj_id=14 AND month='12'").toString(), QString("李四"));
        QCOMPARE(d.box(7)->text(), QString("李四"));
        QVERIFY(d.prompter.messages.isEmpty());
    }

    void deleteLinesAndVoucher() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "1"));
        QVERIFY(d.stockInLine("zxb", "0201", "2"));
        QVERIFY(d.stockInLine("qb", "0201", "3"));
        // In New: only the grid row goes.
        d.grid()->setCurrentCell(3, 6);
        d.action("delete")->trigger();
        QCOMPARE(d.prompter.last(), QString("确认删除当前记录：第3行（铅笔）"));
        QCOMPARE(d.cell(3, 2), QString());
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 0);
        d.action("save")->trigger();
        QVERIFY2(d.prompter.messages.size() == 1, qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 2);
        // Cancel of the question deletes nothing.
        d.prompter.answers = {MsgResult::Cancel};
        d.grid()->setCurrentCell(1, 6);
        d.action("delete")->trigger();
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 2);
        // A stored line.
        d.action("delete")->trigger();
        QCOMPARE(d.prompter.last(), QString("确认删除当前记录：第1行（激光打印机硒鼓）"));
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 1);
        QCOMPARE(d.cell(1, 2), QString("黑色中性笔"));
        QCOMPARE(d.total()->text(), QString("3.00"));
        // The last line takes the voucher with it, and the question says so.
        d.grid()->setCurrentCell(1, 6);
        QTest::mouseClick(d.toolButton("delete"), Qt::LeftButton);
        QCOMPARE(d.prompter.last(),
                 QString("确认删除当前记录：第1行（黑色中性笔）是本单据仅有的一行，删除它将删除整张单据（14号）"));
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 0);
        QCOMPARE(d.count("SELECT count(*) FROM code WHERE dj_id=14 AND month='12'"), 0);
        QVERIFY(d.box(0)->text() != "14");
    }

    void findByHandNumberThenNumber() {
        WindowDriver d(VoucherKind::stockIn());
        // Demo stock-in vouchers of this period: numbers 1..6, hand numbers 1101..1106.
        auto* find = d.w->findChild<QLineEdit*>("Txtfind");
        find->setText("1103");
        d.action("find")->trigger();
        QCOMPARE(d.box(0)->text(), QString("3"));
        QVERIFY(!d.w->isNew());
        QVERIFY(!d.cell(1, 2).isEmpty());
        find->setText("5");
        d.action("find")->trigger();
        QCOMPARE(d.box(0)->text(), QString("5"));
        find->setText("999");
        d.action("find")->trigger();
        QCOMPARE(d.prompter.last(), QString("未查到数据!"));
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Exclamation);
        QCOMPARE(d.box(0)->text(), QString("5"));
    }

    // Enter in the find box reports an engine error like the toolbar's Find, instead of letting it escape.
    void findBoxReportsEngineError() {
        WindowDriver d(VoucherKind::stockIn());
        d.db.expectLedgerFindings();  // the header table is taken away
        d.db.conn().exec("ALTER TABLE code RENAME TO code_gone");
        auto* find = d.w->findChild<QLineEdit*>("Txtfind");
        find->setFocus();
        find->setText("1103");
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(d.prompter.messages.size(), 1);
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
        QVERIFY2(d.prompter.last().contains("code"), qPrintable(d.prompter.last()));
        QVERIFY(d.w->isNew());
    }

    void navigationStates() {
        WindowDriver d(VoucherKind::stockIn());
        const int n = d.count("SELECT count(*) FROM code WHERE bj='1'");
        QVERIFY(n > 2);
        d.move(0)->click();
        QVERIFY(!d.move(0)->isEnabled() && !d.move(1)->isEnabled());
        QVERIFY(d.move(2)->isEnabled() && d.move(3)->isEnabled());
        const QString first = d.box(0)->text() + "/" + d.box(11)->text();
        d.move(2)->click();
        QVERIFY(d.move(0)->isEnabled() && d.move(2)->isEnabled());
        d.move(3)->click();
        QVERIFY(!d.move(2)->isEnabled() && !d.move(3)->isEnabled());
        QVERIFY(d.move(0)->isEnabled() && d.move(1)->isEnabled());
        const QString last = d.box(0)->text() + "/" + d.box(11)->text();
        QCOMPARE(last, QString("6/12"));
        // The lines and names follow the voucher shown.
        QCOMPARE(d.cell(1, 0), d.scalar("SELECT min(id) FROM ckv WHERE dj_id=6 AND month='12' AND year=2026").toString());
        QVERIFY(!d.name(2)->text().isEmpty());
        d.move(2)->setEnabled(true);  // next past the last stays on the last
        d.move(2)->click();
        QCOMPARE(d.box(0)->text() + "/" + d.box(11)->text(), last);
        QVERIFY(!d.move(2)->isEnabled());
        d.move(0)->click();
        QCOMPARE(d.box(0)->text() + "/" + d.box(11)->text(), first);
    }

    // Vouchers of the kind written elsewhere while the window shows vouchers: a posting shows on the
    // voucher shown, a new voucher joins the header list (reached with 最后一条), without the window being
    // activated again. A window entering a new voucher is left as it is.
    void headerListFollowsWritesElsewhere() {
        WindowDriver d(VoucherKind::stockIn());
        d.move(3)->click();
        QCOMPARE(d.box(0)->text() + "/" + d.box(11)->text(), QString("6/12"));
        QVERIFY(d.box(8)->text().isEmpty());
        const qint64 id = d.scalar("SELECT id FROM code WHERE dj_id=6 AND month='12' AND year=2026 AND bj='1'").toLongLong();
        QVERIFY(!PostingLock::post(d.db.session(), VoucherKind::stockIn(), id));
        QCOMPARE(d.box(8)->text(), d.db.session().current_operator);

        // Another stock-in window's save, as its store tells it.
        d.db.conn().exec("INSERT INTO code(dj_id, bj, rc, mark_c, year, month, wlcode, bmcode) "
                         "SELECT 70, bj, rc, mark_c, year, month, wlcode, bmcode FROM code WHERE id=?", {id});
        d.db.conn().exec("INSERT INTO ckv(dj_id, bj, rc, year, month, headcode, ckcode, spdw, count, price, amount, vals) "
                         "SELECT 70, bj, rc, year, month, headcode, ckcode, spdw, count, price, amount, vals FROM ckv "
                         "WHERE dj_id=6 AND month='12' AND year=2026 AND bj='1'");
        d.db.session().changes().tellVouchers("1");
        d.move(3)->click();
        QCOMPARE(d.box(0)->text() + "/" + d.box(11)->text(), QString("70/12"));

        d.action("new")->trigger();
        const QString number = d.box(0)->text();
        d.db.session().changes().tellVouchers("1");
        QVERIFY(d.w->isNew());
        QCOMPARE(d.box(0)->text(), number);
    }

    // Inside the main window's area a press on a "…" button hands the focus to the child window's frame
    // unless the button keeps it where it is; a button hidden by that focus change never sees the release,
    // so nothing opens. The release only counts while the button is still shown under the mouse.
    void pickButtonsClickedInsideTheArea() {
        AreaWindow a;
        auto& [db, prompter, area, w, sub, other] = a;
        QVERIFY(a.show());
        auto* hand = w->findChild<QLineEdit*>("Txtspzd_1");
        QCOMPARE(QApplication::focusWidget(), hand);
        QTest::keyClick(hand, Qt::Key_Return);
        auto* help = w->findChild<QToolButton*>("CmdHELP_0");
        QVERIFY(help->isVisible());
        prompter.dialogs["Form_gysbm"] = [](QDialog& d) {
            auto& f = static_cast<FlatPickDialog&>(d);
            f.grid()->setCurrentIndex(f.grid()->model()->index(1, 0));
            QTest::mouseClick(f.findChild<QPushButton*>("CmdYes"), Qt::LeftButton);
            return f.result();
        };
        pressPickButton(help, w->findChild<QLineEdit*>("Txtspzd_2"));
        QCOMPARE(prompter.dialogsRun, QStringList{"Form_gysbm"});
        QCOMPARE(w->headerText(2), QString("0102"));
        QCOMPARE(w->nameText(2), QString("华兴纸业"));
        // The cell pick button of the goods column.
        auto* dept = w->findChild<QLineEdit*>("Txtspzd_3");
        w->findChild<QLineEdit*>("txthelp_3")->setFocus();
        QCOMPARE(QApplication::focusWidget(), dept);
        dept->setText("0101");
        QTest::keyClick(dept, Qt::Key_Return);
        auto* cellHelp = w->findChild<QToolButton*>("CmdFlHelp_0");
        QVERIFY(cellHelp->isVisible());
        prompter.dialogs["Form_spbmcz"] = [](QDialog& d) {
            auto& g = static_cast<GoodsTreeDialog&>(d);
            QTreeWidgetItem* n = g.node("cat0303002");
            if (!n) return int(QDialog::Rejected);
            g.tree()->setCurrentItem(n);
            emit g.tree()->itemClicked(n, 0);
            QTest::mouseClick(g.findChild<QPushButton*>("CmdYes"), Qt::LeftButton);
            return g.result();
        };
        pressPickButton(cellHelp, w->findChild<QLineEdit*>("txteditRunWay"));
        QCOMPARE(prompter.dialogsRun, (QStringList{"Form_gysbm", "Form_spbmcz"}));
        QCOMPARE(w->cell(1, 1), QString("0303002"));
        QCOMPARE(w->cell(1, 7), QString("65"));
    }

    void activationKeepsUnsavedInput() {
        AreaWindow a(new QWidget);
        auto& [db, prompter, area, w, sub, other] = a;
        QVERIFY(a.show());
        QVERIFY(w->isNew());
        QCOMPARE(w->headerText(0), QString("14"));
        // Typed input survives a switch to another window and back.
        auto* hand = w->findChild<QLineEdit*>("Txtspzd_1");
        hand->setFocus();
        QTest::keyClicks(hand, "88");
        area.setActiveSubWindow(other);
        area.setActiveSubWindow(sub);
        QCOMPARE(hand->text(), QString("88"));
        QVERIFY(prompter.messages.isEmpty());
        // Without input the switch starts a new voucher: a stored voucher shown goes back to New.
        prompter.answers = {MsgResult::No};  // leaving the typed voucher asks first
        w->moveTo(0);
        QCOMPARE(prompter.last(), QString("当前单据尚未保存，是否保存？"));
        QVERIFY(!w->isNew());
        area.setActiveSubWindow(other);
        area.setActiveSubWindow(sub);
        QVERIFY(w->isNew());
        QCOMPARE(w->headerText(1), QString());

        // Closing with unsaved input asks; Cancel keeps the window, No closes it.
        hand->setFocus();
        QTest::keyClicks(hand, "5");
        prompter.answers = {MsgResult::Cancel};
        QVERIFY(!sub->close());
        QCOMPARE(prompter.last(), QString("当前单据尚未保存，是否保存？"));
        QCOMPARE(prompter.messages.last().buttons, MsgButtons::YesNoCancel);
        QCOMPARE(area.subWindowList().size(), 2);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='入库单' AND last_time IS NULL").toInt(), 1);
        prompter.answers = {MsgResult::No};
        QVERIFY(sub->close());
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='入库单' AND last_time IS NULL").toInt(), 0);
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM code WHERE dj_id=14 AND month='12'").toInt(), 0);
    }

    // Coming back to the window starts New with the focus in the hand number, wherever it was before.
    void activationFocusesTheHandNumber() {
        auto* otherWidget = new QLineEdit;
        AreaWindow a(otherWidget);
        auto& [db, prompter, area, w, sub, other] = a;
        QVERIFY(a.show());
        auto* find = w->findChild<QLineEdit*>("Txtfind");
        find->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), find);
        area.setActiveSubWindow(other);
        QTRY_COMPARE(QApplication::focusWidget(), otherWidget);
        area.setActiveSubWindow(sub);
        QVERIFY(w->isNew());
        QTRY_COMPARE(QApplication::focusWidget(), w->findChild<QLineEdit*>("Txtspzd_1"));
    }

    // Tab and Shift+Tab move through the cells; Tab at the last cell of the last line and Shift+Tab at
    // the first cell leave the grid, Ctrl+Tab leaves it from any cell (also from a cell being typed in,
    // whose text is kept).
    void tabLeavesTheGridAtItsEnds() {
        WindowDriver d(VoucherKind::stockIn());
        QTableWidget* g = d.grid();
        auto inGrid = [&] { return d.focus() == g || g->isAncestorOf(d.focus()); };
        int first = -1, last = -1;
        for (int c = 0; c < g->columnCount(); ++c)
            if (!g->isColumnHidden(c)) {
                if (first < 0) first = c;
                last = c;
            }
        const int lastRow = g->rowCount() - 1;
        // Within the grid Tab goes to the next cell.
        g->setFocus();
        g->setCurrentCell(1, first);
        QTest::keyClick(g, Qt::Key_Tab);
        QVERIFY(inGrid());
        QVERIFY(g->currentColumn() > first);
        // At the last cell of the last line: out of the grid.
        g->setFocus();
        g->setCurrentCell(lastRow, last);
        QTest::keyClick(g, Qt::Key_Tab);
        QVERIFY2(!inGrid(), qPrintable(d.focus() ? d.focus()->objectName() : QString("none")));
        // Shift+Tab at the first cell: out, backwards.
        g->setFocus();
        g->setCurrentCell(1, first);
        QTest::keyClick(g, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(!inGrid(), qPrintable(d.focus() ? d.focus()->objectName() : QString("none")));
        // Ctrl+Tab from a cell being typed in.
        g->setFocus();
        g->setCurrentCell(1, LineCol::Count);
        QCOMPARE(d.focus(), d.editor());
        QTest::keyClicks(d.editor(), "12");
        const int row = g->currentRow();
        QTest::keyClick(d.editor(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY2(!inGrid(), qPrintable(d.focus() ? d.focus()->objectName() : QString("none")));
        QCOMPARE(d.cell(row, LineCol::Count), QString("12"));
    }

    // A new voucher after a save, with nothing typed in it, closes without a question; one with a box
    // typed in still asks.
    void closingAnUntouchedNewVoucherAsksNothing() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.header(1, ""));
        QVERIFY(d.header(2, "wd"));
        QVERIFY(d.header(3, "0101"));
        QVERIFY(d.stockInLine("xg", "0201", "1"));
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QVERIFY(d.prompter.messages.isEmpty());
        QTest::mouseClick(d.toolButton("new"), Qt::LeftButton);
        QVERIFY(d.w->isNew());
        // Enter through the header boxes as they were filled, into the lines, typing nothing.
        for (int i = 0; i < 6 && !d.grid()->isAncestorOf(d.focus()) && d.focus() != d.grid(); ++i) {
            QTest::keyClick(d.focus(), Qt::Key_Return);
            QVERIFY2(!d.w->hasUnsavedInput(), qPrintable(d.focus() ? d.focus()->objectName() : QString()));
        }
        d.prompter.clear();  // the empty supplier box said so, and its list was left with Esc
        QTest::mouseClick(d.toolButton("exit"), Qt::LeftButton);
        QVERIFY(d.prompter.messages.isEmpty());
        QTRY_VERIFY(!d.w->isVisible());
        QCOMPARE(d.count("SELECT count(*) FROM code WHERE dj_id=15 AND month='12'"), 0);

        d.open(VoucherKind::stockIn());
        QVERIFY(d.header(1, "77"));
        d.prompter.answers = {MsgResult::Cancel};
        QTest::mouseClick(d.toolButton("exit"), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"当前单据尚未保存，是否保存？"});
        QVERIFY(d.w->isVisible());
    }

    void closeWithYesSaves() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "1"));
        d.prompter.answers = {MsgResult::Yes};
        QVERIFY(d.w->close());
        QCOMPARE(d.count("SELECT count(*) FROM ckv WHERE dj_id=14 AND month='12'"), 1);
    }

    void pickButtons() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.header(1, ""));
        // Header pick button beside the focused supplier box.
        auto* help = d.w->findChild<QToolButton*>("CmdHELP_0");
        QVERIFY(help->isVisible());
        QCOMPARE(help->property("tag").toString(), QString("WLCODE2"));
        d.answerFlat("Form_gysbm", 1);
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(d.box(2)->text(), QString("0102"));
        QCOMPARE(d.name(2)->text(), QString("华兴纸业"));
        QVERIFY(!help->isVisible());
        // Nothing chosen empties the position.
        d.answerFlat("Form_gysbm", -1);
        d.box(2)->setFocus();
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(d.box(2)->text(), QString());
        QVERIFY(d.header(2, "wd"));
        QVERIFY(d.header(3, "0101"));
        // Cell pick button: goods tree in column 2, using departments in column 4.
        auto* cellHelp = d.w->findChild<QToolButton*>("CmdFlHelp_0");
        QVERIFY(cellHelp->isVisible());
        d.answerGoodsTree("0303002");
        QTest::mouseClick(cellHelp, Qt::LeftButton);
        QCOMPARE(d.cell(1, 1), QString("0303002"));
        QCOMPARE(d.cell(1, 7), QString("65"));
        d.grid()->setCurrentCell(1, 4);
        QVERIFY(cellHelp->isVisible());
        d.answerFlat("Form_Lybm", 0);
        QTest::mouseClick(cellHelp, Qt::LeftButton);
        QCOMPARE(d.cell(1, 3), QString("0201"));
        QCOMPARE(d.cell(1, 4), QString("总仓库"));
        QVERIFY(d.prompter.messages.isEmpty());
        // In browse state the header pick button is off.
        d.action("cancel")->trigger();
        d.name(2)->setFocus();
        QVERIFY(!help->isVisible());
        // A locked box is not looked up: Enter only moves on.
        const QString shown = d.box(2)->text();
        QTest::keyClick(d.box(2), Qt::Key_Return);
        QCOMPARE(d.box(2)->text(), shown);
        QCOMPARE(d.focus(), d.box(3));
        QVERIFY(d.prompter.messages.isEmpty());
    }

    // A code typed into a header box and left by Tab is looked up as Enter does; one not found is refused
    // by Save with that position's message instead of being stored.
    void headerCodeLeftByTab() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.header(1, ""));
        d.box(2)->clear();
        WindowDriver::type(d.box(2), "wd");
        QTest::keyClick(d.box(2), Qt::Key_Tab);
        QCOMPARE(d.box(2)->text(), QString("0101"));
        QCOMPARE(d.name(2)->text(), QString("文达办公用品有限公司"));
        QVERIFY(d.header(3, "0101"));
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        // Back to position 3: an unknown code, left with a click on the grid.
        d.name(3)->setFocus();
        QCOMPARE(d.focus(), d.box(3));
        d.box(3)->clear();
        WindowDriver::type(d.box(3), "9999");
        QTest::mouseClick(d.grid()->viewport(), Qt::LeftButton, {},
                          d.grid()->visualRect(d.grid()->model()->index(3, 6)).center());
        QCOMPARE(d.name(3)->text(), QString());
        QVERIFY(d.prompter.messages.isEmpty());
        const int before = d.count("SELECT count(*) FROM code");
        QTest::keyClick(d.w.get(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(d.prompter.texts(), QStringList{VoucherKind::stockIn().pos3NotFound.trimmed()});
        QCOMPARE(d.count("SELECT count(*) FROM code"), before);
        QCOMPARE(d.focus(), d.box(3));
    }

    // A refused grid look-up empties the hidden code with the name: Save then refuses the line instead of
    // storing the old goods or department.
    void refusedGridLookupClearsTheCode() {
        WindowDriver d(VoucherKind::returns());
        d.action("cancel")->trigger();  // the last stored return voucher
        const QString id = d.cell(1, 0);
        QVERIFY(!id.isEmpty());
        const QString goods = d.scalar("SELECT headcode FROM ckv WHERE id=?", {id}).toString();
        const QString dept = d.scalar("SELECT ckcode FROM ckv WHERE id=?", {id}).toString();
        d.prompter.answers = {MsgResult::Yes};
        d.grid()->setCurrentCell(1, 2);
        QVERIFY(d.cellEnter("nothing", true));
        QCOMPARE(d.cell(1, 2), QString());
        QCOMPARE(d.cell(1, 1), QString());
        d.grid()->setCurrentCell(1, 4);
        QVERIFY(d.cellEnter("nowhere", true));
        QCOMPARE(d.prompter.last(), VoucherKind::returns().gridDeptNotFound);
        QCOMPARE(d.cell(1, 4), QString());
        QCOMPARE(d.cell(1, 3), QString());
        d.prompter.clear();
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.messages.size(), 1);
        QVERIFY2(d.prompter.last().startsWith("第 1 行") || d.prompter.last() == "商品名称错误，请重新输入！",
                 qPrintable(d.prompter.last()));
        QCOMPARE(d.scalar("SELECT headcode FROM ckv WHERE id=?", {id}).toString(), goods);
        QCOMPARE(d.scalar("SELECT ckcode FROM ckv WHERE id=?", {id}).toString(), dept);
    }

    // Whole-number positions and line texts are checked at Save: nothing of it is stored.
    void numbersAndLengthsRefusedAtSave() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader("12"));
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        d.box(1)->setText("1e309");  // left without Enter
        const int before = d.count("SELECT count(*) FROM code");
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"手 工 号  请输入数字！"});
        QCOMPARE(d.focus(), d.box(1));
        d.box(1)->setText("12");
        // A remark longer than the dictionary's 40 characters.
        d.grid()->setCurrentCell(1, 9);
        QVERIFY(d.cellEnter(QString(41, QChar(u'长')), true));
        d.prompter.clear();
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"备注 输入数据超长!"});
        QCOMPARE(d.count("SELECT count(*) FROM code"), before);
        // A pasted "inf" gives no amount, and Save refuses it.
        d.grid()->setCurrentCell(1, 9);
        QVERIFY(d.cellEnter("", true));
        d.grid()->setCurrentCell(1, 6);
        QVERIFY(d.editor()->isVisible());
        d.editor()->setText("inf");
        emit d.editor()->textEdited("inf");
        QVERIFY(d.cell(1, 8) != "inf");
        QTest::keyClick(d.editor(), Qt::Key_Return);
        d.prompter.clear();
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"第 1 行的数量、单价或金额不是数字，请重新输入！"});
        QCOMPARE(d.grid()->currentRow(), 1);  // the cell to correct
        QCOMPARE(d.grid()->currentColumn(), 6);
        QCOMPARE(d.count("SELECT count(*) FROM code"), before);
    }

    // A closed period typed into the date box and saved with a click is refused, as Enter would.
    void closedPeriodRefusedBySave() {
        WindowDriver d(VoucherKind::stockIn());
        test::closePeriodsThrough(d.db.conn(), QDate(2026, 11, 30));
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        d.box(5)->setText("2026-10-15");
        const int before = d.count("SELECT count(*) FROM code");
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"2026-10-15已结账！"});
        d.box(5)->setText("2099-01-01");
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.prompter.last(), QString("2099-01-01大于现日期！"));
        QCOMPARE(d.count("SELECT count(*) FROM code"), before);
        QVERIFY(d.w->isNew());
    }

    // Two goods of one name and short code are told apart by code, unit and price.
    void shortCodeChoiceTellsGoodsApart() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QStringList shown;
        d.prompter.dialogs["Form_spjm"] = [&](QDialog& dlg) {
            auto& s = static_cast<ShortCodeDialog&>(dlg);
            for (int i = 0; i < s.list()->count(); ++i) shown << s.list()->item(i)->text();
            s.list()->setCurrentRow(1);
            QTest::mouseClick(s.findChild<QPushButton*>("CmdYes"), Qt::LeftButton);
            return s.result();
        };
        QVERIFY(d.cellEnter("a4fyz"));
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0].contains("0101001") && shown[0].contains("包") && shown[0].contains("24.5"),
                 qPrintable(shown[0]));
        QVERIFY2(shown[1].contains("0101006") && shown[1].contains("箱") && shown[1].contains("118"),
                 qPrintable(shown[1]));
        QCOMPARE(d.cell(1, 1), QString("0101006"));
        QCOMPARE(d.cell(1, 5), QString("箱"));
        QCOMPARE(d.cell(1, 7), QString("118"));
    }

    // The toolbar's keys, named in the tooltips, work wherever the focus is in the window.
    void toolbarKeys() {
        WindowDriver d(VoucherKind::stockIn());
        for (auto [key, seq] : {std::pair{"new", "Ctrl+N"}, {"save", "Ctrl+W"}, {"find", "Ctrl+F"}, {"print", "Ctrl+P"}}) {
            QCOMPARE(d.action(key)->shortcut(), QKeySequence(seq));
            QVERIFY2(d.action(key)->toolTip().contains(seq), qPrintable(d.action(key)->toolTip()));
        }
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        QVERIFY(d.focus() == d.editor());
        QTest::keyClick(d.editor(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY2(d.prompter.messages.isEmpty(), qPrintable(d.prompter.texts().join('|')));
        QCOMPARE(d.count("SELECT count(*) FROM code WHERE dj_id=14 AND month='12'"), 1);
        QVERIFY(!d.w->isNew());
        QTest::keyClick(d.grid(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(d.w->isNew());
        QCOMPARE(d.box(0)->text(), QString("15"));
        QTest::keyClick(d.focus(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(d.focus(), d.w->findChild<QLineEdit*>("Txtfind"));
    }

    void browseTab() {
        WindowDriver d(VoucherKind::stockIn());
        auto* browse = d.browse();
        QCOMPARE(d.browseRows(), 0);  // empty in New
        d.action("cancel")->trigger();
        const int n = d.count("SELECT count(*) FROM code WHERE bj='1'");
        QCOMPARE(d.browseRows(), n);
        QVERIFY(browse->isColumnHidden(0));
        QCOMPARE(browse->model()->headerData(1, Qt::Horizontal).toString(), QString("单 据 号"));
        QCOMPARE(browse->model()->headerData(2, Qt::Horizontal).toString(), QString("手 工 号"));
        // Choosing a voucher there shows it with its lines.
        d.clickBrowseRow(n - 1);
        QCOMPARE(d.box(0)->text(), d.browseText(n - 1, 1));
        QCOMPARE(d.box(1)->text(), d.browseText(n - 1, 2));
        const QString id = d.scalar("SELECT min(id) FROM ckv WHERE dj_id=? AND year=? AND month=?",
                                    {d.box(0)->text(), d.box(10)->text(), d.box(11)->text()})
                               .toString();
        QCOMPARE(d.cell(1, 0), id);
    }

    // The header list is in voucher order (period 9 before 10 and 11). A Save reads again only the voucher it
    // saved: another operator's voucher saved meanwhile is not in the list until it is read whole (Find).
    void headerListOrderAndSaveReadsItsVoucherOnly() {
        WindowDriver d(VoucherKind::stockIn());
        d.db.expectLedgerFindings();  // headers alone stand for other operators' vouchers
        auto addHeader = [&](const QString& month) {
            d.db.conn().exec("INSERT INTO code(dj_id, voucher_n, bj, rc, mark_c, year, month) VALUES (1,?,'1',?,'system',2025,?)",
                             {900 + month.toInt(), QString("2025-%1-05").arg(month.toInt(), 2, 10, QChar('0')), month});
        };
        for (const char* month : {"10", "9", "11"}) addHeader(month);
        d.action("cancel")->trigger();
        const int n = d.browseRows();
        QCOMPARE(n, d.count("SELECT count(*) FROM code WHERE bj='1'"));
        QCOMPARE(QStringList({d.browseText(0, 2), d.browseText(1, 2), d.browseText(2, 2)}),
                 QStringList({"909", "910", "911"}));
        d.clickBrowseRow(n - 1);
        const QString number = d.box(0)->text();
        addHeader("12");
        d.w->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(0);
        d.grid()->setCurrentCell(1, 6);
        QVERIFY(d.cellEnter("20", true));
        QTest::mouseClick(d.toolButton("save"), Qt::LeftButton);
        QCOMPARE(d.scalar("SELECT count FROM ckv WHERE id=?", {d.cell(1, 0)}).toDouble(), 20.0);
        QCOMPARE(d.browseRows(), n);
        QCOMPARE(d.browseCurrentRow(), n - 1);
        QCOMPARE(d.browseText(n - 1, 1), number);
        QCOMPARE(d.browseText(3, 2), d.scalar("SELECT voucher_n FROM code WHERE bj='1' AND year=2026 ORDER BY dj_id").toString());
        // Find reads the whole list when it does not hold the voucher asked for.
        d.w->findChild<QLineEdit*>("Txtfind")->setText("912");
        d.action("find")->trigger();
        QCOMPARE(d.browseRows(), n + 1);
        QCOMPARE(d.browseText(3, 2), QString("912"));
        QCOMPARE(d.box(1)->text(), QString("912"));
    }

    // A line changed in browse state is not dropped silently when another voucher is chosen on the browse tab.
    void browseChoiceAsksAboutUnsavedLines() {
        WindowDriver d(VoucherKind::stockIn());
        d.db.conn().exec("UPDATE code SET keep_acc=NULL");  // the demo's posted vouchers are locked
        d.action("cancel")->trigger();
        const QString shown = d.box(0)->text() + "/" + d.box(11)->text();
        const QString lineId = d.cell(1, 0);
        QVERIFY(!lineId.isEmpty());
        d.grid()->setCurrentCell(1, 6);
        QVERIFY(d.cellEnter("99", true));
        // Cancel: the voucher and the typed count stay.
        d.prompter.answers = {MsgResult::Cancel};
        d.clickBrowseRow(3);
        QCOMPARE(d.prompter.texts(), QStringList{"当前单据尚未保存，是否保存？"});
        QCOMPARE(d.box(0)->text() + "/" + d.box(11)->text(), shown);
        QCOMPARE(d.cell(1, 6), QString("99"));
        QCOMPARE(d.browseCurrentRow(), 0);
        // Yes: the count is saved, then the chosen voucher is shown.
        d.prompter.answers = {MsgResult::Yes};
        d.clickBrowseRow(3);
        QCOMPARE(d.prompter.messages.size(), 2);
        QCOMPARE(d.scalar("SELECT count FROM ckv WHERE id=?", {lineId}).toDouble(), 99.0);
        QCOMPARE(d.box(0)->text(), d.browseText(3, 1));
        QCOMPARE(d.browseCurrentRow(), 3);
        // Without changes the choice asks nothing.
        d.clickBrowseRow(4);
        QCOMPARE(d.prompter.messages.size(), 2);
        QCOMPARE(d.box(0)->text(), d.browseText(4, 1));
    }

    // A list of more headers than the grid reads at once (kPage rows a page), over years and periods of
    // both lengths, stored out of voucher order: the last and first voucher, next and previous, a voucher
    // found by its hand number, the browse grid scrolled back and forth and clicked, and a voucher saved
    // elsewhere, each show the header voucher order puts there.
    void longHeaderListInPages() {
        WindowDriver d(VoucherKind::stockIn());
        d.db.expectLedgerFindings();  // headers alone stand for other operators' vouchers
        struct Header {
            int year, month, number;
        };
        QList<Header> made;
        for (int i = 0; i < 2 * VoucherHeaderList::kPage + 150; ++i)
            made.append({2023 + i % 3, 1 + (i * 7) % 12, 100 + (i * 37) % 1000});
        // Stored in another order than the list's: by number, backwards.
        std::sort(made.begin(), made.end(), [](const Header& a, const Header& b) { return a.number > b.number; });
        for (const Header& h : made)
            d.db.conn().exec("INSERT INTO code(dj_id, voucher_n, bj, rc, mark_c, year, month) VALUES (?,?,'1',?,'system',?,?)",
                             {h.number, 5000 + h.number, QString("%1-%2-05").arg(h.year).arg(h.month, 2, 10, QChar('0')),
                              h.year, QString::number(h.month)});
        // What the operator expects: year, period as a number, number.
        auto expected = [&] {
            const RecordSet all = d.db.conn().query("SELECT id, year, month, dj_id FROM code WHERE bj='1'");
            QList<std::tuple<int, int, int, QString>> order;
            for (int r = 0; r < all.rowCount(); ++r)
                order.append({all.value(r, 1).toInt(), all.value(r, 2).toInt(), all.value(r, 3).toInt(), all.value(r, 0).toString()});
            std::sort(order.begin(), order.end());
            QStringList ids;
            for (const auto& o : order) ids << std::get<3>(o);
            return ids;
        };
        QStringList ids = expected();
        const int n = int(ids.size());
        QVERIFY(n > 2 * VoucherHeaderList::kPage);
        auto numberOf = [&](int row) { return d.scalar("SELECT dj_id FROM code WHERE id=?", {ids.at(row)}).toString(); };
        auto periodOf = [&](int row) { return d.scalar("SELECT month FROM code WHERE id=?", {ids.at(row)}).toString(); };
        auto shows = [&](int row) {
            return d.box(0)->text() == numberOf(row) && d.box(11)->text() == periodOf(row) && d.browseCurrentRow() == row &&
                   d.browseText(row, 0) == ids.at(row);
        };

        QTest::mouseClick(d.move(3), Qt::LeftButton);
        QCOMPARE(d.browseRows(), n);
        QVERIFY(shows(n - 1));
        QTest::mouseClick(d.move(1), Qt::LeftButton);
        QVERIFY(shows(n - 2));
        QTest::mouseClick(d.move(0), Qt::LeftButton);
        QVERIFY(shows(0));
        QTest::mouseClick(d.move(2), Qt::LeftButton);
        QVERIFY(shows(1));

        // Find by hand number: a voucher in the middle of the list, of a page not read yet.
        const int middle = n / 2 + 7;
        d.w->findChild<QLineEdit*>("Txtfind")->setText(d.scalar("SELECT voucher_n FROM code WHERE id=?", {ids.at(middle)}).toString());
        QTest::mouseClick(d.toolButton("find"), Qt::LeftButton);
        QVERIFY(shows(middle));
        QTest::mouseClick(d.move(2), Qt::LeftButton);
        QVERIFY(shows(middle + 1));

        // Scrolling: every row of the grid, from the end back to the start, then a row clicked.
        for (int r = n - 1; r >= 0; --r) {
            d.browse()->scrollTo(d.browse()->model()->index(r, 1));
            QCOMPARE(d.browseText(r, 0), ids.at(r));
        }
        d.clickBrowseRow(VoucherHeaderList::kPage + 3);
        QVERIFY(shows(VoucherHeaderList::kPage + 3));

        // A voucher saved elsewhere before the one shown: the list follows, the voucher shown stays.
        const QString shown = ids.at(VoucherHeaderList::kPage + 3);
        d.db.conn().exec("INSERT INTO code(dj_id, voucher_n, bj, rc, mark_c, year, month) VALUES (99,9999,'1','2023-01-02','system',2023,'1')");
        d.db.session().changes().tellVouchers("1");
        ids = expected();
        QCOMPARE(ids.at(VoucherHeaderList::kPage + 4), shown);
        QCOMPARE(d.browseRows(), n + 1);
        QVERIFY(shows(VoucherHeaderList::kPage + 4));
        QTest::mouseClick(d.move(3), Qt::LeftButton);
        QVERIFY(shows(n));
        QCOMPARE(d.browseText(0, 0), ids.at(0));
    }

    void printInputIsWhatIsShown() {
        WindowDriver d(VoucherKind::stockIn());
        QVERIFY(d.stockInHeader());
        QVERIFY(d.stockInLine("xg", "0201", "2"));
        const VoucherPrintInput in = d.w->printInput();
        QCOMPARE(in.bj, QString("1"));
        QCOMPARE(in.number, QString("14"));
        QCOMPARE(in.date, QString("2026-12-13"));
        QCOMPARE(in.maker, QString("system"));
        QCOMPARE(in.name2, QString("文达办公用品有限公司"));
        QCOMPARE(in.name3, QString("采购一组"));
        QCOMPARE(in.lines.value(0).name, QString("激光打印机硒鼓"));
        QCOMPARE(in.lines.value(0).amount, QString("560"));
        QVERIFY(in.lines.value(1).code.isEmpty());
        d.action("printview")->trigger();  // opens the voucher form in a preview, without a message
        QVERIFY(d.prompter.messages.isEmpty());
        QWidget* preview = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ReportPreview" && w->isVisible()) preview = w;
        QVERIFY(preview);
        preview->close();
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"
