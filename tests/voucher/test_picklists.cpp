// The pick-lists driven as the operator does: select, then OK or Cancel.
#include "voucherfixture.h"
#include "widgets/flatpickdialog.h"
#include "widgets/goodstreedialog.h"
#include "widgets/picklists.h"
#include "widgets/shortcodedialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

QPushButton* button(QDialog& d, const char* name) { return d.findChild<QPushButton*>(QString::fromLatin1(name)); }

// Selects a node as the operator's click does.
void clickNode(GoodsTreeDialog& d, const QString& key) {
    QTreeWidgetItem* n = d.node(key);
    QVERIFY2(n, qPrintable(key));
    d.tree()->scrollToItem(n);
    const QRect r = d.tree()->visualItemRect(n);
    QTest::mouseClick(d.tree()->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(d.tree()->currentItem(), n);
}

}  // namespace

class TestPickLists : public QObject {
    Q_OBJECT
private slots:
    void flatLists_data();
    void flatLists();
    void flatListRereadsAndEmptyListGivesNothing();
    void flatListFindsByShortCode();
    void goodsTreeNodes();
    void goodsTreeChoosesOnlyGoods();
    void goodsTreeKeyboardAndOneLevel();
    void goodsTreeMissingParentReported();
    void shortCodeChoice();
    void keyboardAloneChooses();
    void listKeysMoveByRowsAndPages();
};

void TestPickLists::flatLists_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("suppliers") << "Form_gysbm" << "供应商部门" << 0 << "0101" << "供应商甲";
    QTest::newRow("purchasing") << "Form_cgbm" << "采购部门" << 0 << "0101" << "采购一部";
    QTest::newRow("using") << "Form_Lybm" << "领用部门" << 2 << "0301" << "办公室";
}

void TestPickLists::flatLists() {
    QFETCH(QString, dialog);
    QFETCH(QString, caption);
    QFETCH(int, row);
    QFETCH(QString, code);
    QFETCH(QString, name);
    TestDb db;
    addVoucherMasterData(db.session());
    RecordingPrompter prompter;
    auto pick = [&] {
        if (dialog == "Form_gysbm") return pickSupplier(db.session());
        if (dialog == "Form_cgbm") return pickPurchasingDept(db.session());
        return pickUsingDept(db.session());
    };

    prompter.dialogs[dialog] = [&](QDialog& d) {
        d.show();
        [&] {
            QCOMPARE(d.windowTitle(), caption);
            QCOMPARE(button(d, "CmdYes")->text(), QStringLiteral("&Y.确定"));
            QCOMPARE(button(d, "CmdNo")->text(), QStringLiteral("&C.放弃"));
            QVERIFY(button(d, "CmdYes")->isDefault());
            QVERIFY(d.findChild<QWidget*>("Image1_1"));
        }();
        auto* grid = d.findChild<QTableView*>("DataGrid1");
        [&] {
            QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("编码"));
            QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
        }();
        grid->setCurrentIndex(grid->model()->index(row, 1));
        QTest::mouseClick(button(d, "CmdYes"), Qt::LeftButton);
        return d.result();
    };
    std::optional<PickResult> got = pick();
    QVERIFY(got.has_value());
    QCOMPARE(got->code, code);
    QCOMPARE(got->name, name);

    // Enter in the grid chooses the current row too.
    prompter.dialogs[dialog] = [&](QDialog& d) {
        d.show();
        auto* grid = d.findChild<QTableView*>("DataGrid1");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QTest::keyClick(grid, Qt::Key_Return);
        return d.result();
    };
    got = pick();
    QVERIFY(got.has_value());
    QCOMPARE(got->code, code);

    // Cancel returns nothing, also after a row was chosen in the same dialog.
    prompter.dialogs[dialog] = [&](QDialog& d) {
        d.show();
        auto* grid = d.findChild<QTableView*>("DataGrid1");
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QTest::mouseClick(button(d, "CmdYes"), Qt::LeftButton);
        QTest::mouseClick(button(d, "CmdNo"), Qt::LeftButton);
        return d.result();
    };
    QVERIFY(!pick().has_value());
    prompter.dialogs[dialog] = [&](QDialog& d) {
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    };
    QVERIFY(!pick().has_value());
    QCOMPARE(prompter.dialogsRun.size(), 4);
}

void TestPickLists::flatListRereadsAndEmptyListGivesNothing() {
    TestDb db;
    RecordingPrompter prompter;
    // No purchasing department: OK on the empty grid gives nothing.
    prompter.dialogs["Form_cgbm"] = [&](QDialog& d) {
        [&] { QCOMPARE(d.findChild<QTableView*>("DataGrid1")->model()->rowCount(), 0); }();
        button(d, "CmdYes")->click();
        return d.result();
    };
    QVERIFY(!pickPurchasingDept(db.session()).has_value());
    QCOMPARE(prompter.dialogsRun, QStringList{"Form_cgbm"});

    // A supplier added after login is listed, and the header lookups see it from then on.
    db.conn().exec("INSERT INTO wlzd(wlcode, name, dh, point_h, zzbj) VALUES ('0199', ?, 'NEW', 2, 1)",
                   {QStringLiteral("新供应商")});
    QCOMPARE(db.session().rs_gysbm.indexOf("wlcode", "0199"), -1);
    prompter.dialogs["Form_gysbm"] = [&](QDialog& d) {
        auto* grid = d.findChild<QTableView*>("DataGrid1");
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == "0199")
                grid->setCurrentIndex(grid->model()->index(r, 0));
        button(d, "CmdYes")->click();
        return d.result();
    };
    const auto got = pickSupplier(db.session());
    QVERIFY(got.has_value());
    QCOMPARE(got->name, QStringLiteral("新供应商"));
    QVERIFY(db.session().rs_gysbm.indexOf("wlcode", "0199") >= 0);
}

// The department lists show the short code of the department window (fzr; older data: dh) and letters
// typed into the list find the row by it.
void TestPickLists::flatListFindsByShortCode() {
    TestDb db;
    addVoucherMasterData(db.session());  // 0201 CK1, 0202 CK2, 0301 BGS in dh
    db.conn().exec("INSERT INTO bmzd(bmcode, name, cg, fzr, dh, point_h, zzbj) VALUES ('0302', ?, 3, 'JWC', '8822', 2, 1)",
                   {QStringLiteral("教务处")});
    RecordingPrompter prompter;
    QStringList shown;
    prompter.dialogs["Form_Lybm"] = [&](QDialog& d) {
        d.show();
        auto* grid = d.findChild<QTableView*>("DataGrid1");
        grid->setFocus();
        [&] { QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("简码")); }();
        for (int r = 0; r < grid->model()->rowCount(); ++r) shown << grid->model()->index(r, 2).data().toString();
        QTest::keyClicks(grid, "jw");
        QTest::keyClick(grid, Qt::Key_Return);
        return d.result();
    };
    const auto got = pickUsingDept(db.session());
    QCOMPARE(shown, (QStringList{"CK1", "CK2", "BGS", "JWC"}));
    QVERIFY(got.has_value());
    QCOMPARE(got->code, QStringLiteral("0302"));
    QCOMPARE(got->name, QStringLiteral("教务处"));
}

void TestPickLists::goodsTreeNodes() {
    TestDb db;
    addVoucherMasterData(db.session());
    GoodsTreeDialog d(db.session());
    QCOMPARE(d.objectName(), QStringLiteral("Form_spbmcz"));
    QCOMPARE(d.windowTitle(), QStringLiteral("商品编码参考"));
    QCOMPARE(d.tree()->objectName(), QStringLiteral("TreeView"));
    QCOMPARE(d.tree()->topLevelItemCount(), 2);

    struct Expect {
        const char* key;
        const char* text;
        const char* picture;
        const char* parent;
    };
    const Expect expect[] = {
        {"cat01", "BGYP 办公用品", "close", nullptr},
        {"cat0101", "ZZ   纸张", "close", "cat01"},
        {"cat0101001", "FYZ  复印纸 A4", "zzbjimage", "cat0101"},
        {"cat0101002", "XZ  信纸", "zzbjimage", "cat0101"},  // spgg Null: no trailing blank
        {"cat02", "QJYP 清洁用品", "close", nullptr},
        {"cat0201", "SZ  扫帚", "zzbjimage", "cat02"},
    };
    for (const Expect& e : expect) {
        QTreeWidgetItem* n = d.node(QString::fromUtf8(e.key));
        QVERIFY2(n, e.key);
        QCOMPARE(n->text(0), QString::fromUtf8(e.text));
        QCOMPARE(n->data(0, GoodsTreeDialog::PictureRole).toString(), QString::fromUtf8(e.picture));
        QVERIFY(!n->icon(0).isNull());
        if (e.parent)
            QCOMPARE(n->parent(), d.node(QString::fromUtf8(e.parent)));
        else
            QVERIFY(!n->parent());
    }
}

void TestPickLists::goodsTreeChoosesOnlyGoods() {
    TestDb db;
    addVoucherMasterData(db.session());
    RecordingPrompter prompter;
    bool stayedOpen = false;
    prompter.dialogs["Form_spbmcz"] = [&](QDialog& dlg) {
        auto& d = static_cast<GoodsTreeDialog&>(dlg);
        d.show();
        d.tree()->expandAll();
        // The first node is chosen at open.
        [&] {
            QCOMPARE(d.tree()->currentItem(), d.node("cat01"));
            QVERIFY(d.okButton()->isEnabled());
        }();
        clickNode(d, "cat0101");
        [&] {
            QVERIFY(d.okButton()->isEnabled());
            QCOMPARE(d.node("cat0101")->data(0, GoodsTreeDialog::PictureRole).toString(), QStringLiteral("open"));
        }();
        QTest::mouseClick(d.okButton(), Qt::LeftButton);  // a category: the tree stays open
        stayedOpen = d.isVisible() && d.result() == QDialog::Rejected;
        clickNode(d, "cat0101001");
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        return d.result();
    };
    const auto got = pickGoods(db.session());
    QVERIFY(stayedOpen);
    QVERIFY(got.has_value());
    QCOMPARE(got->code, QStringLiteral("0101001"));
    QCOMPARE(got->name, QStringLiteral("复印纸"));
    QCOMPARE(got->unit, QStringLiteral("包"));
    QCOMPARE(got->price, 25.0f);

    // Cancel after choosing a category gives nothing.
    prompter.dialogs["Form_spbmcz"] = [&](QDialog& dlg) {
        auto& d = static_cast<GoodsTreeDialog&>(dlg);
        d.show();
        clickNode(d, "cat01");
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        QTest::mouseClick(d.cancelButton(), Qt::LeftButton);
        return d.result();
    };
    QVERIFY(!pickGoods(db.session()).has_value());
    QVERIFY(prompter.messages.isEmpty());
}

void TestPickLists::goodsTreeKeyboardAndOneLevel() {
    TestDb db;
    db.expectLedgerFindings();  // the session's goods structure is cut to one level below
    addVoucherMasterData(db.session());
    {
        // Double click on a goods item chooses it; Enter on a goods item chooses it.
        GoodsTreeDialog d(db.session());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.tree()->expandAll();
        QTreeWidgetItem* n = d.node("cat0201");
        d.tree()->scrollToItem(n);
        QApplication::processEvents();
        const QRect r = d.tree()->visualItemRect(n);
        QTest::mouseClick(d.tree()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(d.tree()->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.choice()->code, QStringLiteral("0201"));
        QCOMPARE(n->data(0, GoodsTreeDialog::PictureRole).toString(), QStringLiteral("close"));
    }
    {
        GoodsTreeDialog d(db.session());
        d.show();
        d.tree()->setFocus();
        d.tree()->setCurrentItem(d.node("cat0101002"));
        QTest::keyClick(d.tree(), Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.choice()->price, 2.5f);
    }
    // A one-level goods code structure shows only the top level.
    db.session().spkm_struct[0] = 1;
    GoodsTreeDialog d(db.session());
    QCOMPARE(d.tree()->topLevelItemCount(), 2);
    QCOMPARE(d.node("cat0101"), nullptr);
    QCOMPARE(d.tree()->topLevelItem(0)->childCount(), 0);
}

void TestPickLists::goodsTreeMissingParentReported() {
    TestDb db;
    addVoucherMasterData(db.session());
    RecordingPrompter prompter;
    db.conn().exec("INSERT INTO spzd(headcode, name, spjm, point_h, zzbj) VALUES ('0399', ?, 'GE', 2, 1)",
                   {QStringLiteral("孤儿")});
    GoodsTreeDialog d(db.session());
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
    // Nodes before the fault stay; nothing after it is added.
    QVERIFY(d.node("cat0101002"));
    QVERIFY(d.node("cat0201"));
    QCOMPARE(d.node("cat0399"), nullptr);
}

void TestPickLists::shortCodeChoice() {
    TestDb db;
    addVoucherMasterData(db.session());
    RecordingPrompter prompter;
    const RecordSet rows = db.conn().query("SELECT name, headcode FROM spzd WHERE zzbj=1 ORDER BY headcode");
    prompter.dialogs["Form_spjm"] = [&](QDialog& dlg) {
        auto& d = static_cast<ShortCodeDialog&>(dlg);
        d.show();
        [&] {
            QCOMPARE(d.windowTitle(), QStringLiteral("商品参照"));
            QCOMPARE(d.list()->objectName(), QStringLiteral("DataList1"));
            QCOMPARE(d.list()->count(), 3);
        }();
        d.list()->setCurrentRow(1);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        return d.result();
    };
    QCOMPARE(pickShortCode(rows), std::optional<QString>(QStringLiteral("信纸")));

    prompter.dialogs["Form_spjm"] = [&](QDialog& dlg) {
        auto& d = static_cast<ShortCodeDialog&>(dlg);
        d.list()->setCurrentRow(0);
        d.cancelButton()->click();
        return d.result();
    };
    QVERIFY(!pickShortCode(rows).has_value());

    prompter.dialogs["Form_spjm"] = [&](QDialog& dlg) {
        static_cast<ShortCodeDialog&>(dlg).okButton()->click();  // the name chosen at open
        return dlg.result();
    };
    QCOMPARE(pickShortCode(rows), std::optional<QString>(QStringLiteral("复印纸")));
}

// Every list opens with the focus in its list, so that arrow keys and Enter choose without the mouse.
void TestPickLists::keyboardAloneChooses() {
    TestDb db;
    addVoucherMasterData(db.session());
    RecordingPrompter prompter;
    auto keys = [](QDialog& d, QList<Qt::Key> sequence) {
        d.show();
        if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
        for (Qt::Key k : sequence) QTest::keyClick(QApplication::focusWidget(), k);
        return d.result();
    };
    // Flat lists: row 0 is current at open; Down, Enter takes row 1.
    prompter.dialogs["Form_Lybm"] = [&](QDialog& d) { return keys(d, {Qt::Key_Down, Qt::Key_Return}); };
    std::optional<PickResult> dept = pickUsingDept(db.session());
    QVERIFY(dept.has_value());
    QCOMPARE(dept->code, QStringLiteral("0202"));

    // Short-code choice: the first name is chosen at open, so Enter alone takes it; Down and Up move the
    // choice; Esc gives nothing, also after a move.
    const RecordSet rows = db.conn().query("SELECT name, headcode FROM spzd WHERE zzbj=1 ORDER BY headcode");
    const std::optional<QString> first(QStringLiteral("复印纸")), second(QStringLiteral("信纸"));
    const QList<std::pair<QList<Qt::Key>, std::optional<QString>>> cases{
        {{Qt::Key_Return}, first},
        {{Qt::Key_Enter}, first},
        {{Qt::Key_Down, Qt::Key_Return}, second},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, second},
        {{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, first},
        {{Qt::Key_Escape}, std::nullopt},
        {{Qt::Key_Down, Qt::Key_Escape}, std::nullopt},
    };
    for (const auto& [sequence, expected] : cases) {
        prompter.dialogs["Form_spjm"] = [&, sequence = sequence](QDialog& d) { return keys(d, sequence); };
        QCOMPARE(pickShortCode(rows), expected);
    }

    // Goods tree: the first category has the focus; open it and go down to its first goods item, Enter.
    prompter.dialogs["Form_spbmcz"] = [&](QDialog& d) {
        return keys(d, {Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return});
    };
    std::optional<PickResult> goods = pickGoods(db.session());
    QVERIFY(goods.has_value());
    QCOMPARE(goods->code, QStringLiteral("0101001"));
}

// Home and End go to the first and the last row of a list, PageUp and PageDown move by a page, and the
// goods tree opens with its first node chosen, so that Enter on it acts at once.
void TestPickLists::listKeysMoveByRowsAndPages() {
    TestDb db;
    addVoucherMasterData(db.session());
    for (int i = 0; i < 40; ++i)
        db.conn().exec("INSERT INTO bmzd(bmcode, name, cg, dh, point_h, zzbj) VALUES (?,?,3,?,2,1)",
                       {QString("04%1").arg(i, 2, 10, QChar('0')), QStringLiteral("科室%1").arg(i),
                        QString("KS%1").arg(i)});
    RecordingPrompter prompter;
    int column = -1, pageRow = -1;
    auto keys = [&](QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> sequence) {
        return [&column, &pageRow, sequence](QDialog& d) {
            d.show();
            if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
            auto* grid = d.findChild<QTableView*>("DataGrid1");
            for (const auto& [k, mod] : sequence) {
                QTest::keyClick(QApplication::focusWidget(), k, mod);
                if (k == Qt::Key_PageDown && pageRow < 0) pageRow = grid->currentIndex().row();
            }
            column = grid->currentIndex().column();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            return d.result();
        };
    };
    const Qt::KeyboardModifiers none;
    // Using departments: 0201, 0202, 0301, 0400 … 0439.
    const struct {
        QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        QString code;
    } cases[] = {
        {{{Qt::Key_End, none}}, "0439"},
        {{{Qt::Key_End, none}, {Qt::Key_Home, none}}, "0201"},
        {{{Qt::Key_Down, none}, {Qt::Key_Down, none}, {Qt::Key_Home, none}}, "0201"},
        {{{Qt::Key_End, none}, {Qt::Key_Up, none}}, "0438"},
    };
    for (const auto& c : cases) {
        prompter.dialogs["Form_Lybm"] = keys(c.keys);
        const std::optional<PickResult> got = pickUsingDept(db.session());
        QVERIFY(got.has_value());
        QCOMPARE(got->code, c.code);
        QCOMPARE(column, 2);  // the short-code column stays current: typing still finds by it
    }
    // PageDown moves by more than a row and PageUp comes back to the first row.
    prompter.dialogs["Form_Lybm"] = keys({{Qt::Key_PageDown, none}});
    std::optional<PickResult> got = pickUsingDept(db.session());
    QVERIFY(got.has_value());
    QVERIFY2(pageRow > 3 && pageRow < 42, qPrintable(QString::number(pageRow)));
    QCOMPARE(got->code, QString("04%1").arg(pageRow - 3, 2, 10, QChar('0')));
    prompter.dialogs["Form_Lybm"] = keys({{Qt::Key_PageDown, none}, {Qt::Key_PageUp, none}});
    got = pickUsingDept(db.session());
    QCOMPARE(got->code, QString("0201"));

    // The goods tree: Enter alone acts on the first node (a category: the tree stays open); Down, Down,
    // Down and Enter on the first goods item under it takes that.
    bool openAfterEnter = false;
    prompter.dialogs["Form_spbmcz"] = [&](QDialog& d) {
        d.show();
        if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
        static_cast<GoodsTreeDialog&>(d).tree()->expandAll();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        openAfterEnter = d.isVisible() && d.result() == QDialog::Rejected;
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) QTest::keyClick(QApplication::focusWidget(), k);
        return d.result();
    };
    const std::optional<PickResult> goods = pickGoods(db.session());
    QVERIFY(openAfterEnter);
    QVERIFY(goods.has_value());
    QCOMPARE(goods->code, QStringLiteral("0101001"));
}

QTEST_MAIN(TestPickLists)
#include "test_picklists.moc"
