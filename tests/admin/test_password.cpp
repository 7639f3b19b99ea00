// The password change driven as an operator does: mouse and keys in the real window, results in czyzd.
#include "adminfixture.h"
#include "admin/passwordwindow.h"
#include "shell/logindialog.h"
#include "store/passwordhash.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace tv;
using namespace tv::test;

namespace {

struct PasswordDriver : AdminFixture {
    PasswordWindow* w = nullptr;

    bool openWindow() {
        w = qobject_cast<PasswordWindow*>(open("口令变更"));
        return w != nullptr;
    }
    QLineEdit* box(int i) const { return w->box(i); }
    // Clicks into the box, replaces its text by typing, then presses Enter.
    void typeEnter(int i, const QString& text) {
        QTest::mouseClick(box(i), Qt::LeftButton);
        box(i)->clear();
        typeText(box(i), text);
        QTest::keyClick(box(i), Qt::Key_Return);
    }
    // Old, new and repetition, each ended with Enter, then a click on the confirm button.
    void changeTo(const QString& old, const QString& fresh, const QString& again) {
        typeEnter(0, old);
        if (!w || !isOpen("frm_czy_password")) return;
        typeEnter(1, fresh);
        typeEnter(2, again);
        QTest::mouseClick(w->confirmButton(), Qt::LeftButton);
    }
};

}  // namespace

class TestPassword : public QObject {
    Q_OBJECT

private slots:
    // Always enabled, opened for the logged-in operator, writes no log entry; confirm is disabled until
    // Enter is pressed in the repetition box.
    void opensForTheOperator() {
        PasswordDriver d;
        d.main.applyRights({});
        QVERIFY(d.main.action("口令变更")->isEnabled());
        QVERIFY(d.openWindow());
        QCOMPARE(d.w->windowTitle(), QString("操作员口令变更"));
        QCOMPARE(d.count("SELECT count(*) FROM czyrz"), 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(d.box(i)->echoMode(), QLineEdit::Password);
            QCOMPARE(d.box(i)->maxLength(), 9);
        }
        QVERIFY(!d.w->confirmButton()->isEnabled());
        QTest::mouseClick(d.w->confirmButton(), Qt::LeftButton);
        QVERIFY(d.prompter.messages.isEmpty());
        QVERIFY(d.canLogIn("system", "system"));
        d.typeEnter(0, "system");
        d.typeEnter(1, "abc");
        QVERIFY(!d.w->confirmButton()->isEnabled());
        d.typeEnter(2, "abc");
        QVERIFY(d.w->confirmButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), d.w->confirmButton());
        // Esc closes without a change.
        QTest::keyClick(d.w->confirmButton(), Qt::Key_Escape);
        QTRY_VERIFY(!d.isOpen("frm_czy_password"));
        QVERIFY(d.canLogIn("system", "system"));
        QVERIFY(d.prompter.messages.isEmpty());
    }

    // Filled by the mouse and Tab alone, the three boxes enable the confirmation; the click checks them all
    // again. The window's messages are titled 口令变更.
    void confirmEnabledWhenTheBoxesAreFilled() {
        PasswordDriver d;
        QVERIFY(d.openWindow());
        QTest::mouseClick(d.box(0), Qt::LeftButton);
        typeText(d.box(0), "system");
        QTest::keyClick(d.box(0), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), d.box(1));
        typeText(d.box(1), "tab1");
        QVERIFY(!d.w->confirmButton()->isEnabled());
        QTest::mouseClick(d.box(2), Qt::LeftButton);
        typeText(d.box(2), "tab2");
        QVERIFY(d.w->confirmButton()->isEnabled());
        QTest::mouseClick(d.w->confirmButton(), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"新口令两次不一致,请重新输入!"});
        QCOMPARE(d.prompter.messages.last().title, QString("口令变更"));
        QVERIFY(d.canLogIn("system", "system"));
        // Retyping the repetition with the mouse enables it again; the change goes through.
        QTest::mouseClick(d.box(2), Qt::LeftButton);
        d.box(2)->clear();
        typeText(d.box(2), "tab1");
        QVERIFY(d.w->confirmButton()->isEnabled());
        QTest::mouseClick(d.w->confirmButton(), Qt::LeftButton);
        QCOMPARE(d.prompter.last(), QString("变更口令成功，按任意键返回！"));
        QCOMPARE(d.prompter.messages.last().title, QString("口令变更"));
        QVERIFY(d.canLogIn("system", "tab1"));
    }

    // Two wrong old passwords are refused and the focus returns to the old-password box; the third try,
    // right, lets the change through; the stored value is a hash, never the text.
    void wrongTwiceThenRight() {
        PasswordDriver d;
        QVERIFY(d.openWindow());
        for (int i = 1; i <= 2; ++i) {
            d.typeEnter(0, "wrong");
            QCOMPARE(d.prompter.messages.size(), i);
            QCOMPARE(d.prompter.last(), QString("输入原口令不正确,请重新输入!"));
            QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
            QCOMPARE(d.prompter.messages.last().title, QString("口令变更"));
            QCOMPARE(QApplication::focusWidget(), d.box(0));
            QCOMPARE(d.w->findChild<QLineEdit*>("Txt_password_3")->text(), QString::number(i));
        }
        d.prompter.clear();
        d.changeTo("system", "new1", "new1");
        QCOMPARE(d.prompter.texts(), QStringList{"变更口令成功，按任意键返回！"});
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Information);
        QTRY_VERIFY(!d.isOpen("frm_czy_password"));
        QVERIFY(d.canLogIn("system", "new1"));
        QVERIFY(!d.canLogIn("system", "system"));
        const QString stored = d.db.conn().scalar("SELECT czy_pass FROM czyzd WHERE czy_name='system'").toString();
        QVERIFY(stored.startsWith("$argon2id$"));
        QVERIFY(!stored.contains("new1"));
    }

    // The third wrong old password closes the window with the refusal naming the operator; nothing changes.
    // Reopening starts counting again.
    void threeWrongClose() {
        PasswordDriver d;
        d.db.conn().exec("INSERT INTO czyzd(czy_name, czy_pass) VALUES ('王敏', ?)",
                         {passwordhash::hash("123")});
        d.db.session().current_operator = "王敏";
        QVERIFY(d.openWindow());
        d.typeEnter(0, "1");
        d.typeEnter(0, "12");
        d.typeEnter(0, "1234");
        QCOMPARE(d.prompter.texts(), (QStringList{"输入原口令不正确,请重新输入!", "输入原口令不正确,请重新输入!",
                                                 "对不起,您无权变更操作员'王敏'的口令!"}));
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
        QTRY_VERIFY(!d.isOpen("frm_czy_password"));
        QVERIFY(d.canLogIn("王敏", "123"));

        d.prompter.clear();
        QVERIFY(d.openWindow());
        d.typeEnter(0, "x");
        QCOMPARE(d.prompter.texts(), QStringList{"输入原口令不正确,请重新输入!"});
        QVERIFY(d.isOpen("frm_czy_password"));
    }

    // The old password is accepted with blanks around it; mismatched new entries are refused with the
    // focus in the new-password box and the confirm button disabled; a new password with a trailing blank
    // must be typed exactly at the next login.
    void trimmedOldMismatchAndTrailingBlank() {
        PasswordDriver d;
        QVERIFY(d.openWindow());
        d.changeTo("  system ", "abc", "abd");
        QCOMPARE(d.prompter.texts(), QStringList{"新口令两次不一致,请重新输入!"});
        QCOMPARE(QApplication::focusWidget(), d.box(1));
        QVERIFY(!d.w->confirmButton()->isEnabled());
        QVERIFY(d.canLogIn("system", "system"));

        // A repetition that differs from the new password by a trailing blank is a mismatch too: either
        // text stored would leave the operator unsure of his password.
        d.prompter.clear();
        d.typeEnter(1, "pw");
        d.typeEnter(2, "pw ");
        QTest::mouseClick(d.w->confirmButton(), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"新口令两次不一致,请重新输入!"});
        QVERIFY(!d.w->confirmButton()->isEnabled());
        QVERIFY(d.canLogIn("system", "system"));
        QVERIFY(!d.canLogIn("system", "pw") && !d.canLogIn("system", "pw "));

        d.prompter.clear();
        d.typeEnter(1, "pw ");
        d.typeEnter(2, "pw ");
        QTest::mouseClick(d.w->confirmButton(), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"变更口令成功，按任意键返回！"});
        QVERIFY(d.canLogIn("system", "pw "));
        QVERIFY(!d.canLogIn("system", "pw"));
    }

    // Going straight to the repetition box (never entering the new-password box) does not skip the
    // old-password check: confirm checks it again.
    void confirmChecksTheOldPassword() {
        PasswordDriver d;
        QVERIFY(d.openWindow());
        QTest::mouseClick(d.box(0), Qt::LeftButton);
        typeText(d.box(0), "guess");
        d.box(1)->setText("new");  // set without entering the box
        d.typeEnter(2, "new");
        QTest::mouseClick(d.w->confirmButton(), Qt::LeftButton);
        QCOMPARE(d.prompter.texts(), QStringList{"输入原口令不正确,请重新输入!"});
        QVERIFY(d.canLogIn("system", "system"));
        QVERIFY(!d.canLogIn("system", "new"));
    }

    // Two operators whose names differ only in a trailing blank: each changes his own password.
    void namesDifferingInBlanks_data() {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("other");
        QTest::newRow("trailing blank") << "Amy " << "Amy";
        QTest::newRow("without it") << "Amy" << "Amy ";
    }
    void namesDifferingInBlanks() {
        QFETCH(QString, me);
        QFETCH(QString, other);
        PasswordDriver d;
        // The later row is the one logged in.
        for (const QString& name : {other, me})
            d.db.conn().exec("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES (?, ?, 0)",
                             {name, passwordhash::hash(name == me ? "mine" : "theirs")});
        d.db.session().current_operator = me;
        QVERIFY(d.openWindow());
        d.changeTo("mine", "fresh", "fresh");
        QCOMPARE(d.prompter.texts(), QStringList{"变更口令成功，按任意键返回！"});
        QVERIFY(d.canLogIn(me, "fresh"));
        QVERIFY(d.canLogIn(other, "theirs"));
    }

    // A re-login by another operator closes the window opened for the earlier one; the same operator
    // logging in again keeps it.
    void reloginClosesForAnotherOperator() {
        PasswordDriver d;
        d.db.conn().exec("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES (?, ?, 0)",
                         {QString("Amy"), passwordhash::hash("a")});
        QVERIFY(d.openWindow());
        struct Login {
            QString name, pw;
            bool staysOpen;
        };
        for (const Login& l : {Login{"system", "system", true}, Login{"Amy", "a", false}}) {
            const QString name = l.name, pw = l.pw;
            const bool staysOpen = l.staysOpen;
            d.prompter.dialogs["frmLogin"] = [name, pw](QDialog& dlg) {
                dlg.findChild<QComboBox*>("combname")->setEditText(name);
                dlg.findChild<QLineEdit*>("txtPassword")->setText(pw);
                dlg.findChild<QPushButton*>("cmdOK")->click();
                return dlg.result();
            };
            QVERIFY(d.main.login());
            QCOMPARE(d.db.session().current_operator, name);
            QTRY_COMPARE(d.isOpen("frm_czy_password"), staysOpen);
        }
        QVERIFY(d.canLogIn("system", "system"));
    }

    // The login hint names the delivered password while "system" still has it and goes away once it has
    // been changed.
    // The password hash behind it runs only once the dialog has been painted, so it does not delay the
    // dialog's first appearance: until then the hint is hidden.
    void loginHintFollowsThePassword() {
        PasswordDriver d;
        {
            LoginDialog login(d.db.session(), &d.main);
            auto* hint = login.findChild<QLabel*>("Label1");
            QVERIFY(hint->isHidden());
            const int before = login.height();
            login.show();
            QTRY_VERIFY(!hint->isHidden());
            QVERIFY(hint->text().contains("system"));
            QVERIFY(login.height() > before);  // the dialog grew by the hint instead of squeezing it
        }
        QVERIFY(d.openWindow());
        d.changeTo("system", "s3cret", "s3cret");
        LoginDialog login(d.db.session(), &d.main);
        auto* hint = login.findChild<QLabel*>("Label1");
        login.show();
        QTRY_VERIFY(hint->text().isEmpty());
        QVERIFY(hint->isHidden());
    }
};

QTEST_MAIN(TestPassword)
#include "test_password.moc"
