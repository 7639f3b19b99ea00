// The operator editor driven as an operator does: toolbar clicks, the two tabs, the rights list; results
// in czyzd and czy, and at the next login.
#include "adminfixture.h"
#include "admin/operatorwindow.h"
#include "shell/logindialog.h"
#include "core/terms/fieldcheck.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <algorithm>

using namespace tv;
using namespace tv::test;

namespace {

struct OperatorDriver : AdminFixture {
    OperatorWindow* w = nullptr;

    OperatorDriver() {
        w = qobject_cast<OperatorWindow*>(open("操作员设置"));
    }
    void click(const QString& key) {
        QAction* a = w->toolAction(key);
        QWidget* button = w->findChild<QToolBar*>("Toolbar1")->widgetForAction(a);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QLineEdit* text(int i) const { return w->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(i)); }
    void tab(int i) {
        QTabBar* bar = w->findChild<QTabWidget*>("SSTab1")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    }
    // "new", then name, password and confirmation typed, then "save".
    void add(const QString& name, const QString& pw, const QString& confirm) {
        click("new");
        // A control or invisible character cannot be typed: it arrives pasted.
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || isInvisibleCharacter(c.unicode()); }))
            text(1)->insert(name);
        else
            typeText(text(1), name);
        typeText(text(2), pw);
        typeText(text(3), confirm);
        click("save");
    }
    QStringList gridNames() const {
        QStringList out;
        for (int r = 0; r < w->grid()->model()->rowCount(); ++r) out << w->grid()->model()->index(r, 0).data().toString();
        return out;
    }
    QStringList listNames() const {
        QStringList out;
        for (int i = 0; i < w->operatorList()->count(); ++i) out << w->operatorList()->itemText(i);
        return out;
    }
    // Toggles a right as a user does: a click on it, then Space.
    void toggle(const QString& right) {
        QListWidget* l = w->rightsList();
        QListWidgetItem* item = l->findItems(right, Qt::MatchExactly).value(0);
        QVERIFY(item);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(item).center());
        QTest::keyClick(l, Qt::Key_Space);
    }
    // Chooses the operator in the open list with the arrow keys, as the list offers them.
    void choose(const QString& name) {
        QComboBox* c = w->operatorList();
        const int target = c->findText(name);
        QVERIFY(target >= 0);
        c->setFocus();
        while (c->currentIndex() < target) QTest::keyClick(c, Qt::Key_Down);
        while (c->currentIndex() > target) QTest::keyClick(c, Qt::Key_Up);
    }
    QStringList stored(const QString& name) {
        const RecordSet rs = db.conn().query("SELECT nr FROM czy WHERE name=? ORDER BY nr", {name});
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, 0).toString();
        return out;
    }
};

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

}  // namespace

class TestOperators : public QObject {
    Q_OBJECT

private slots:
    // A new operator is stored with a hashed password, no rights and not built-in, and is shown at once in
    // the grid and the list; the built-in operator is never shown.
    void addOperator() {
        OperatorDriver d;
        QVERIFY(d.w);
        QCOMPARE(d.w->windowTitle(), QString("操作员设置"));
        QVERIFY(d.gridNames().isEmpty());
        QVERIFY(d.listNames().isEmpty());
        d.add("Lily", "pw1", "pw1");
        QCOMPARE(d.prompter.texts(), QStringList{"操作员增加完成。"});
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Question);
        QVERIFY(!d.w->isAdding());
        QCOMPARE(d.gridNames(), QStringList{"Lily"});
        QCOMPARE(d.listNames(), QStringList{"Lily"});
        const RecordSet rs = d.db.conn().query("SELECT czy_pass, sys_tag FROM czyzd WHERE czy_name='Lily'");
        QCOMPARE(rs.rowCount(), 1);
        QVERIFY(rs.value(0, 0).toString().startsWith("$argon2id$"));
        QCOMPARE(rs.value(0, 1).toInt(), 0);
        QVERIFY(d.stored("Lily").isEmpty());
        QVERIFY(d.canLogIn("Lily", "pw1"));
        QVERIFY(!d.canLogIn("Lily", "pw1 "));
    }

    // A name typed on the adding tab and saved without 增加 first is added after the same checks; one
    // without its password is not saved as a change of rights but refused with what to do.
    void typedNameSavedWithoutAdd() {
        OperatorDriver d;
        d.add("Lily", "pw1", "pw1");
        d.prompter.clear();
        QTest::mouseClick(d.text(1), Qt::LeftButton);
        d.text(1)->clear();
        typeText(d.text(1), "Mona");
        d.text(2)->clear();
        d.text(3)->clear();
        d.click("save");
        QCOMPARE(d.prompter.texts(),
                 QStringList{"操作员“Mona”尚未增加：请先按“增加”，输入姓名、口令和确认口令后再保存。"});
        QCOMPARE(d.count("SELECT count(*) FROM czyzd WHERE czy_name='Mona'"), 0);
        d.prompter.clear();
        QTest::mouseClick(d.text(2), Qt::LeftButton);
        typeText(d.text(2), "pw2");
        QTest::mouseClick(d.text(3), Qt::LeftButton);
        typeText(d.text(3), "pw3");
        d.click("save");
        QCOMPARE(d.prompter.texts(), QStringList{"口令输入不一致，请重新输入"});
        QCOMPARE(d.count("SELECT count(*) FROM czyzd WHERE czy_name='Mona'"), 0);
        d.prompter.clear();
        d.text(3)->clear();
        QTest::mouseClick(d.text(3), Qt::LeftButton);
        typeText(d.text(3), "pw2");
        d.click("save");
        QCOMPARE(d.prompter.texts(), QStringList{"操作员增加完成。"});
        QCOMPARE(d.gridNames(), (QStringList{"Lily", "Mona"}));
        QVERIFY(d.canLogIn("Mona", "pw2"));
    }

    // A name is stored without the blanks around it, up to 20 characters; he logs in under it.
    void nameStoredTrimmed() {
        OperatorDriver d;
        d.add("  Amy Li ", "a", "a");
        QCOMPARE(d.prompter.texts(), QStringList{"操作员增加完成。"});
        QCOMPARE(d.gridNames(), QStringList{"Amy Li"});
        QVERIFY(d.w->grid()->selectionModel()->isRowSelected(0, {}));  // the new operator is chosen
        QCOMPARE(d.count("SELECT count(*) FROM czyzd WHERE czy_name='Amy Li'"), 1);
        d.add(QString(20, QChar(0x5f20)), "b", "b");
        QCOMPARE(d.prompter.last(), QString("操作员增加完成。"));
        QCOMPARE(d.gridNames(), (QStringList{"Amy Li", QString(20, QChar(0x5f20))}));
        QVERIFY(d.canLogIn("Amy Li", "a"));
        QCOMPARE(OperatorLogin::identity(OperatorLogin::operators(d.db.conn()), "amy li "), QString("Amy Li"));
    }

    // Duplicate names (a built-in one too) and mismatched confirmations are refused; an empty name or
    // password does nothing and the window stays adding; nothing is written in any of these cases.
    void refusedAdds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("built-in name") << "system" << "a" << "a" << "操作员姓名重复，请重新输入。";
        QTest::newRow("existing name") << "Lily" << "b" << "b" << "操作员姓名重复，请重新输入。";
        QTest::newRow("empty name") << "" << "a" << "a" << "";
        QTest::newRow("empty password") << "Tom" << "" << "" << "";
        QTest::newRow("mismatch") << "Tom" << "abc" << "abd" << "口令输入不一致，请重新输入";
        // One person, one name: blanks around it, letter case and full-width letters make no new name.
        QTest::newRow("built-in name, trailing blank") << "system " << "a" << "a" << "操作员姓名重复，请重新输入。";
        QTest::newRow("built-in name, capitals") << "SYSTEM" << "a" << "a" << "操作员姓名重复，请重新输入。";
        QTest::newRow("existing name, other case") << " lily" << "b" << "b" << "操作员姓名重复，请重新输入。";
        QTest::newRow("existing name, full width") << "Ｌｉｌｙ" << "b" << "b" << "操作员姓名重复，请重新输入。";
        QTest::newRow("blanks only") << "   " << "a" << "a" << "操作员姓名不能为空！";
        QTest::newRow("ideographic blank") << "\u3000" << "a" << "a" << "操作员姓名不能为空！";
        QTest::newRow("tab inside") << "To\tm" << "a" << "a" << "操作员姓名不能包含控制字符！";
        // Look-alikes are the same name: letters of other scripts or small capitals that show as the same.
        QTest::newRow("Cyrillic dze") << "\u0455ystem" << "a" << "a" << "操作员姓名重复，请重新输入。";
        QTest::newRow("Cyrillic u") << "s\u0443stem" << "a" << "a" << "操作员姓名重复，请重新输入。";
        QTest::newRow("small capital s") << "\ua731ystem" << "a" << "a" << "操作员姓名重复，请重新输入。";
        QTest::newRow("Cyrillic i in Lily") << "L\u0456ly" << "b" << "b" << "操作员姓名重复，请重新输入。";
        QTest::newRow("zero-width space") << "system\u200b" << "a" << "a" << "操作员姓名不能包含不可见字符！";
        QTest::newRow("right-to-left override") << "Li\u202ely" << "a" << "a" << "操作员姓名不能包含不可见字符！";
        QTest::newRow("too long") << QString(21, 'x') << "a" << "a" << "操作员姓名不能超过20个字符！";
    }
    void refusedAdds() {
        QFETCH(QString, name);
        QFETCH(QString, pw);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        OperatorDriver d;
        d.add("Lily", "x", "x");
        d.prompter.clear();
        const int before = d.count("SELECT count(*) FROM czyzd");
        d.add(name, pw, confirm);
        QCOMPARE(d.prompter.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(d.prompter.messages.last().icon,
                     message.startsWith("口令") ? MsgIcon::Critical : MsgIcon::Exclamation);
        QVERIFY(d.w->isAdding());
        QCOMPARE(d.count("SELECT count(*) FROM czyzd"), before);
        QCOMPARE(d.gridNames(), QStringList{"Lily"});
    }

    // Rights: shown when the tab is chosen and when an operator is chosen in the list; "全选" checks and
    // unchecks all; saving twice leaves one row per checked item; saving none removes every right; the
    // operator then logs in with exactly the saved rights.
    void rights() {
        OperatorDriver d;
        d.add("Amy", "a", "a");
        d.add("Bob", "b", "b");
        d.db.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('Bob', 3, '单据查询')");
        d.prompter.clear();
        d.tab(1);
        QCOMPARE(d.w->operatorList()->currentText(), QString("Amy"));
        QVERIFY(d.w->checkedRights().isEmpty());
        d.choose("Bob");
        QCOMPARE(d.w->checkedRights(), QStringList{"单据查询"});

        d.choose("Amy");
        d.toggle("填制入库单");
        d.toggle("单据汇总");
        QCOMPARE(d.w->checkedRights(), (QStringList{"填制入库单", "单据汇总"}));
        d.click("save");
        d.click("save");
        QCOMPARE(d.prompter.texts(), (QStringList{"操作员权限修改完成。", "操作员权限修改完成。"}));
        QCOMPARE(d.stored("Amy"), sorted({"填制入库单", "单据汇总"}));
        QCOMPARE(d.count("SELECT count(*) FROM czy WHERE name='Amy' AND czy_id=(SELECT czy_no FROM czyzd "
                         "WHERE czy_name='Amy')"), 2);
        QCOMPARE(d.stored("Bob"), QStringList{"单据查询"});

        auto* all = d.w->findChild<QCheckBox*>("Check1");
        QTest::mouseClick(all, Qt::LeftButton);
        QCOMPARE(d.w->checkedRights().size(), allRights().size());
        d.click("save");
        QCOMPARE(d.stored("Amy").size(), allRights().size());
        QTest::mouseClick(all, Qt::LeftButton);
        QVERIFY(d.w->checkedRights().isEmpty());
        d.choose("Bob");
        d.choose("Amy");
        QCOMPARE(d.w->checkedRights().size(), allRights().size());  // shown from the database again
        QTest::mouseClick(all, Qt::LeftButton);
        QTest::mouseClick(all, Qt::LeftButton);
        d.click("save");
        QVERIFY(d.stored("Amy").isEmpty());

        d.choose("Bob");
        d.toggle("部门结存表");
        d.click("save");
        // Bob logs in with exactly his rights.
        d.prompter.dialogs["frmLogin"] = [](QDialog& dlg) {
            dlg.findChild<QComboBox*>("combname")->setEditText("Bob");
            dlg.findChild<QLineEdit*>("txtPassword")->setText("b");
            dlg.findChild<QPushButton*>("cmdOK")->click();
            return dlg.result();
        };
        QVERIFY(d.main.login());
        QStringList enabled;
        for (QAction* a : d.main.rightsActions())
            if (a->isEnabled()) enabled << a->objectName();
        QCOMPARE(sorted(enabled), sorted({"单据查询", "部门结存表"}));
    }

    // A name typed by hand that is no listed operator (or a built-in one) gets no rights.
    void rightsOfUnknownName() {
        OperatorDriver d;
        d.add("Amy", "a", "a");
        d.prompter.clear();
        d.tab(1);
        const QStringList systemRights = d.stored("system");
        for (const QString& typed : {QString("ghost"), QString("system")}) {
            d.w->operatorList()->setEditText(typed);
            d.toggle("单据查询");
            d.click("save");
            QCOMPARE(d.prompter.last(), "人员列表中没有操作员'" + typed + "'，请重新选择。");
        }
        QVERIFY(d.stored("ghost").isEmpty());
        QCOMPARE(d.stored("system"), systemRights);
    }

    // Deleting asks first; No keeps the operator; Yes removes him with his rights, and a new operator of
    // the same name starts with no rights. The operator logged in cannot be deleted.
    void deleteOperator() {
        OperatorDriver d;
        d.add("Amy", "a", "a");
        d.add("Bob", "b", "b");
        d.db.conn().exec("INSERT INTO czy(name, czy_id, nr) VALUES ('Amy', 2, '单据查询'), ('Amy', 2, '单据汇总')");
        d.prompter.clear();
        d.w->grid()->selectRow(0);
        d.prompter.answers = {MsgResult::No};
        d.click("delete");
        QCOMPARE(d.prompter.texts(), QStringList{"确认删除当前记录吗?"});
        QCOMPARE(d.prompter.messages.last().buttons, MsgButtons::YesNo);
        QCOMPARE(d.prompter.messages.last().defaultButton, MsgResult::No);
        QCOMPARE(d.gridNames(), (QStringList{"Amy", "Bob"}));

        // Amy's rights are on show when she is deleted: the list then shows Bob's, and saving keeps them.
        d.tab(1);
        QCOMPARE(d.w->operatorList()->currentText(), QString("Amy"));
        QCOMPARE(d.w->checkedRights(), (QStringList{"单据查询", "单据汇总"}));
        // The rights tab deletes the operator chosen there (not the row left current in the hidden list),
        // and names him.
        d.w->grid()->selectRow(1);
        d.prompter.clear();
        d.prompter.answers = {MsgResult::No};
        d.click("delete");
        QCOMPARE(d.prompter.texts(), QStringList{"确认删除操作员'Amy'及其权限吗?"});
        QCOMPARE(d.gridNames(), (QStringList{"Amy", "Bob"}));
        d.click("delete");  // Yes
        QCOMPARE(d.gridNames(), QStringList{"Bob"});
        QCOMPARE(d.listNames(), QStringList{"Bob"});
        QCOMPARE(d.count("SELECT count(*) FROM czyzd WHERE czy_name='Amy'"), 0);
        QVERIFY(d.stored("Amy").isEmpty());
        QCOMPARE(d.w->operatorList()->currentText(), QString("Bob"));
        QVERIFY(d.w->checkedRights().isEmpty());
        d.click("save");
        QCOMPARE(d.prompter.last(), QString("操作员权限修改完成。"));
        QVERIFY(d.stored("Bob").isEmpty());

        d.add("Amy", "new", "new");
        QVERIFY(d.canLogIn("Amy", "new"));
        QVERIFY(OperatorLogin::rights(d.db.conn(), "Amy").isEmpty());

        // Bob is logged in: his row cannot be deleted, and no question is asked.
        d.db.session().current_operator = "Bob";
        d.prompter.clear();
        d.w->grid()->selectRow(0);
        QCOMPARE(d.gridNames().value(0), QString("Bob"));
        d.click("delete");
        QCOMPARE(d.prompter.texts(), QStringList{"不能删除正在使用系统的操作员'Bob'。"});
        QCOMPARE(d.count("SELECT count(*) FROM czyzd WHERE czy_name='Bob'"), 1);
    }
};

QTEST_MAIN(TestOperators)
#include "test_operators.moc"
