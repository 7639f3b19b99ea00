#include "fixtures/testdb.h"
#include "widgets/clickablelabel.h"
#include "shell/desktopwindow.h"
#include "shell/locationdialog.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "core/admin/operatorlogin.h"
#include "core/admin/loginbrake.h"
#include "shell/windowtable.h"
#include "reports/stockbalancewindow.h"
#include "reports/voucherquerywindow.h"
#include "widgets/childwindow.h"
#include "core/session/programfolder.h"
#include "store/passwordhash.h"
#include "store/rights.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

void addOperator(Connection& c, const QString& name, const QVariant& password, const QStringList& rights) {
    const qint64 id = c.insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES (?, ?, 0)",
                               {name, password.isNull() ? QVariant() : QVariant(passwordhash::hash(password.toString()))},
                               "czy_no");
    for (const QString& r : rights) c.exec("INSERT INTO czy(name, czy_id, nr) VALUES (?, ?, ?)", {name, id, r});
}

int answerLogin(QDialog& d, const QString& name, const QString& password) {
    d.findChild<QComboBox*>("combname")->setEditText(name);
    d.findChild<QLineEdit*>("txtPassword")->setText(password);
    d.findChild<QPushButton*>("cmdOK")->click();
    return d.result();
}

// The right that enables a menu item: its window's, or the item's own name.
QString rightOf(const QAction* a) {
    const WindowEntry* e = windowEntryOfAction(a->objectName());
    return e && !e->right.isEmpty() ? e->right : a->objectName();
}

QStringList enabledRights(const MainWindow& m) {
    QStringList out;
    for (QAction* a : m.rightsActions())
        if (a->isEnabled()) out << a->objectName();
    out.sort();
    return out;
}

// A small stand-in child window that can refuse to close.
class Child : public QWidget {
public:
    explicit Child(QWidget* parent) : QWidget(parent) { setWindowTitle("child"); }
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* e) override {
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

// A child window holding typed input, as a voucher window does: closing asks whether to save it, and a
// save is made in the name of the operator logged in at that moment.
class Typed : public ChildWindow {
public:
    Typed(Session& s, QWidget* parent, QStringList& savedBy)
        : ChildWindow(s, "frmSprk", "typed", parent, Logging::NotLogged), m_savedBy(savedBy) {}
    bool hasUnsavedInput() const override { return m_dirty; }
    bool resolveUnsavedInput() override {
        switch (msgBox("是否保存?", MsgIcon::Question, MsgButtons::YesNoCancel, this)) {
        case MsgResult::Yes: m_savedBy << session().current_operator; break;
        case MsgResult::No: break;
        default: return false;
        }
        m_dirty = false;
        return true;
    }

private:
    QStringList& m_savedBy;
    bool m_dirty = true;
};

using WindowFactory = WindowHost::WindowFactory;

// A form of a fixed size, as the query forms are.
WindowFactory fixedForm(QSize size) {
    return [size](Session&, QWidget* parent) {
        auto* c = new Child(parent);
        c->setFixedSize(size);
        return c;
    };
}

// A resizable window with a list of `columns` columns 100 pixels wide, designed at 400x300.
WindowFactory listWindow(int columns) {
    return [columns](Session&, QWidget* parent) {
        auto* c = new Child(parent);
        auto* grid = new QTableWidget(3, columns, c);
        for (int i = 0; i < columns; ++i) grid->setColumnWidth(i, 100);
        (new QVBoxLayout(c))->addWidget(grid);
        c->resize(400, 300);
        return c;
    };
}

// The operator log's place taken by a window with a text box holding "abc": where the window keys
// (Ctrl+X, Ctrl+S) meet the clipboard's.
void registerLogWithTextBox(MainWindow& m, QLineEdit*& box) {
    m.registerWindow("Frm_czyrz", [&box](Session&, QWidget* parent) {
        auto* c = new Child(parent);
        box = new QLineEdit("abc", c);
        return c;
    });
}

// The main window shown and holding the keyboard.
bool showActive(MainWindow& m) {
    m.show();
    m.activateWindow();
    return QTest::qWaitForWindowActive(&m);
}

// A fixed-size form in front of maximised windows: at its own size, not maximised, whole inside the
// work area and the active window.
void verifyFormAtItsSize(MainWindow& m, QMdiSubWindow* form, QSize size) {
    QVERIFY(form);
    QCOMPARE(form->widget()->size(), size);
    QVERIFY(!form->isMaximized());
    QVERIFY(m.mdiArea()->viewport()->rect().contains(form->geometry()));
    QCOMPARE(m.mdiArea()->activeSubWindow(), form);
}

// The visible child windows of the work area whose window is a W, whatever the registry knows of them.
template <class W>
int shown(const MainWindow& m) {
    int n = 0;
    for (QMdiSubWindow* s : m.mdiArea()->subWindowList())
        n += !s->isHidden() && qobject_cast<W*>(s->widget()) != nullptr;
    return n;
}

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;
    std::unique_ptr<test::TestDb> m_db;

private slots:
    // One database for every case: the cases change only the session, which init() resets.
    void initTestCase() {
        setProgramFolder(m_programDir.path());
        m_db = std::make_unique<test::TestDb>();
        Connection& c = m_db->conn();
        addOperator(c, "Abel", "Abc123", {});
        addOperator(c, "Bea", "pw", {"填制入库单", "单据查询"});
        addOperator(c, "Cai", "pw", {"数据库初始华"});
        addOperator(c, "Dan", "pw", {"数据库初始化", "不存在的权限"});
        addOperator(c, "Nil", QVariant(), allRights());
    }
    void init() {
        m_db->session().current_operator.clear();
        m_db->setNow(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)));
        // Each case starts without wrong passwords counted by the ones before.
        m_db->conn().exec("DELETE FROM login_failure");
    }
    void cleanupTestCase() { m_db.reset(); }

    // The login dialog's timer closes the splash and restores the pointer half a second after load.
    void timerClosesSplash() {
        MainWindow m(m_db->session());
        m.startUp();
        QVERIFY(m.splash() && m.splash()->isVisible());
        QVERIFY(QApplication::overrideCursor());
        LoginDialog d(m_db->session(), &m);
        QVERIFY(m.splash());
        QTRY_VERIFY_WITH_TIMEOUT(!m.splash(), 2000);
        QVERIFY(!QApplication::overrideCursor());
    }

    // Every menu item with its caption, short-cut key and starting state.
    void menusAsDelivered() {
        MainWindow m(m_db->session());
        struct Item {
            const char* menu;
            const char* caption;
            const char* name;
            const char* key;
            bool start;
        };
        const Item items[] = {
            {"文件(&F)", "打印设置", "打印设置", "", true},
            {"文件(&F)", "重新登陆", "重新登陆", "", true},
            {"文件(&F)", "退出", "退出", "Ctrl+Q", true},
            {"基础设置(&T)", "&1.初始设置", "初始设置", "Ctrl+U", false},
            {"基础设置(&T)", "&2.供应商设置", "供应商设置", "", false},
            {"基础设置(&T)", "&3.部门设置", "部门设置", "", false},
            {"基础设置(&T)", "&4.商品设置", "商品设置", "", false},
            {"基础设置(&T)", "&5.期初数据录入", "期初数据录入", "", false},
            {"单据处理(&D)", "&1.填制入库单", "填制入库单", "Ctrl+X", false},
            {"单据处理(&D)", "&2.填制退货单", "填制退货单", "Ctrl+S", false},
            {"单据处理(&D)", "&3.填制调拨单", "填制调拨单", "", false},
            {"单据处理(&D)", "&4.填制报损单", "填制报损单", "", false},
            {"单据处理(&D)", "&5.填制盘盈单", "填制盘盈单", "", false},
            {"单据处理(&D)", "&6.盘点", "盘点", "", false},
            {"数据查询(&S)", "&1.单据查询", "单据查询", "", false},
            {"数据查询(&S)", "&2.单据汇总", "单据汇总", "", false},
            {"数据查询(&S)", "&3.部门结存表", "部门结存表", "", false},
            {"数据查询(&S)", "&4.库存预警", "库存预警", "", false},
            {"数据查询(&S)", "&5.采购建议", "采购建议", "", false},
            {"系统设置(&M)", "&1.操作员设置", "操作员设置", "", false},
            {"系统设置(&M)", "&2.操作员日志", "操作员日志", "", false},
            {"系统设置(&M)", "&3.口令变更", "口令变更", "", true},
            {"系统设置(&M)", "&4.数据备份", "数据备份", "", false},
            {"系统设置(&M)", "&5.系统参数设置", "系统参数设置", "", false},
            {"系统设置(&M)", "选择数据库", "选择数据库", "", false},
            {"系统设置(&M)", "数据库初始华", "数据库初始化", "", false},
            {"系统设置(&M)", "账务检查", "账务检查", "", false},
            {"帮助(&H)", "内容", "内容", "", true},
            {"帮助(&H)", "索引", "索引", "", true},
            {"帮助(&H)", "技术支持", "技术支持", "", true},
            {"帮助(&H)", "关于Quillmere", "关于", "", true},
        };
        QStringList menus;
        for (QAction* a : m.menuBar()->actions()) menus << a->text();
        QCOMPARE(menus, (QStringList{"文件(&F)", "基础设置(&T)", "单据处理(&D)", "数据查询(&S)", "系统设置(&M)",
                                     "帮助(&H)"}));
        for (const Item& it : items) {
            QAction* a = m.action(QString::fromUtf8(it.name));
            QVERIFY2(a, it.name);
            QCOMPARE(a->text(), QString::fromUtf8(it.caption));
            QCOMPARE(a->shortcut(), QKeySequence(QString::fromLatin1(it.key)));
            QCOMPARE(a->isEnabled(), it.start);
            bool inMenu = false;
            for (QAction* ma : m.menuBar()->actions())
                if (ma->text() == QString::fromUtf8(it.menu) && ma->menu()->actions().contains(a)) inMenu = true;
            QVERIFY2(inMenu, it.name);
        }
        // Every right names exactly one item, but 记账 and 取消记账: the voucher windows' keys check them, and
        // 完成盘点: the count window's key; and 数据库初始化 also gates 数据库密钥 (the database file's key).
        const QStringList keyRights{"记账", "取消记账", "完成盘点"};
        QCOMPARE(m.rightsActions().size(), allRights().size() - keyRights.size() + 1);
        QVERIFY(m.rightsActions().contains(m.action("数据库密钥")));
        for (const QString& r : allRights())
            QVERIFY2(keyRights.contains(r) ? !m.action(r) : m.action(r) && m.rightsActions().contains(m.action(r)),
                     qPrintable(r));
        QCOMPARE(m.panelText(1), QString("数据管理系统"));
        QCOMPARE(m.panelText(2), QString("管理人:"));
        QCOMPARE(m.panelText(6), QString("10:00:00"));
        QCOMPARE(m.panelText(7), QString("2026-12-13"));
        m_db->setNow(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7)));
        QTest::qWait(1100);
        QCOMPARE(m.panelText(6), QString("09:05:07"));
        QCOMPARE(m.panelText(7), QString("2026-12-14"));
    }

    // The password is compared exactly; the name designates one operator however it is typed (blanks
    // around it, letter case, full-width letters): he is logged in under his stored name, never as a
    // second person. A look-alike an older program stored beside "system" is himself, with his own
    // password and rights.
    void passwords_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("identity");  // empty: refused
        QTest::addColumn<bool>("lookAlike");    // "SYSTEM" stored beside "system"
        QTest::newRow("delivered operator") << "system" << "system" << "system" << false;
        QTest::newRow("letter case differs") << "system" << "System" << "" << false;
        QTest::newRow("trailing blank") << "system" << "system " << "" << false;
        QTest::newRow("mixed case exact") << "Abel" << "Abc123" << "Abel" << false;
        QTest::newRow("mixed case lowered") << "Abel" << "abc123" << "" << false;
        QTest::newRow("empty password") << "Abel" << "" << "" << false;
        QTest::newRow("unknown name") << "nobody" << "system" << "" << false;
        QTest::newRow("name in other case") << "abel" << "Abc123" << "Abel" << false;
        QTest::newRow("name in capitals") << "SYSTEM" << "system" << "system" << false;
        QTest::newRow("name with blanks") << " system " << "system" << "system" << false;
        QTest::newRow("full-width name") << "ｓｙｓｔｅｍ" << "system" << "system" << false;
        QTest::newRow("blank name") << "  " << "system" << "" << false;
        QTest::newRow("stored look-alike") << "SYSTEM" << "other" << "SYSTEM" << true;
        QTest::newRow("stored look-alike, system's password") << "SYSTEM" << "system" << "" << true;
        QTest::newRow("beside a look-alike") << "system " << "system" << "system" << true;
        QTest::newRow("null password, empty box") << "Nil" << "" << "" << false;
        QTest::newRow("null password, any text") << "Nil" << "x" << "" << false;
    }
    void passwords() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, identity);
        QFETCH(bool, lookAlike);
        test::RecordingPrompter p;
        Connection& c = m_db->conn();
        if (lookAlike) addOperator(c, "SYSTEM", "other", {"数据库初始化"});
        const auto drop = qScopeGuard([&c] {
            c.exec("DELETE FROM czy WHERE name='SYSTEM'");
            c.exec("DELETE FROM czyzd WHERE czy_name='SYSTEM'");
        });
        MainWindow m(m_db->session());
        LoginDialog d(m_db->session(), &m);
        QCOMPARE(d.findChild<QComboBox*>("combname")->currentText(), QString("system"));  // first row chosen
        QVERIFY(d.findChild<QLabel*>("Label1")->text().contains("system"));
        QCOMPARE(answerLogin(d, name, typed) == QDialog::Accepted, !identity.isEmpty());
        if (!identity.isEmpty()) {
            QVERIFY(p.messages.isEmpty());
            QCOMPARE(m_db->session().current_operator, identity);
            // His rights, not the look-alike's.
            QStringList own;
            for (QAction* a : m.rightsActions())
                if (OperatorLogin::rights(c, identity).contains(rightOf(a))) own << a->objectName();
            own.sort();
            QCOMPARE(enabledRights(m), own);
            if (identity == "system") QVERIFY(own.size() > 1);
            if (identity == "SYSTEM") QCOMPARE(own, (QStringList{"数据库初始化", "数据库密钥"}));
        } else {
            QCOMPARE(p.texts(), QStringList{"口令错误!"});
            QCOMPARE(p.messages.last().icon, MsgIcon::Critical);
            QCOMPARE(m_db->session().current_operator, QString());
            QVERIFY(enabledRights(m).isEmpty());
        }
    }

    // After three wrong passwords in a row each further try waits longer (1 s, then 2 s, 4 s …): the window
    // says how long and refuses, without looking at the password, until the session's clock has passed the
    // wait; it never sleeps. Every wrong password is in the operator log, the name that is nobody's under
    // no name. The count is in the database: another program on it is braked too; the right password
    // clears it.
    void wrongPasswordsBrake() {
        const QDateTime start(QDate(2026, 12, 13), QTime(10, 0, 0));
        // The log entries of this case: those after the ones the cases before wrote.
        const qint64 since = m_db->conn().scalar("SELECT coalesce(max(tag), 0) FROM czyrz").toLongLong();
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        LoginDialog d(m_db->session(), &m);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 3; ++i) QCOMPARE(answerLogin(d, "Bea", "wrong"), 0);
        QCOMPARE(p.texts(), (QStringList{"口令错误!", "口令错误!", "口令错误! 请 1 秒后再试。"}));
        p.clear();
        // The right password too soon, by another spelling of the name: refused all the same.
        QCOMPARE(answerLogin(d, " bea", "pw"), 0);
        QCOMPARE(p.texts(), QStringList{"口令错误的次数过多，请 1 秒后再试。"});
        QCOMPARE(p.messages.last().icon, MsgIcon::Critical);
        QCOMPARE(m_db->session().current_operator, QString());
        m_db->setNow(start.addSecs(1));
        QCOMPARE(answerLogin(d, "Bea", "wrong"), 0);
        QCOMPARE(p.texts().last(), QString("口令错误! 请 2 秒后再试。"));

        // Another program on the database, one second later: still a second to wait.
        auto other = m_db->otherSession();
        other->setClock([start] { return start.addSecs(2); });
        const RecordSet operators = OperatorLogin::operators(other->db_conn());
        OperatorLogin::Attempt a = OperatorLogin::attempt(*other, operators, "Bea", "pw");
        QCOMPARE(a.outcome, OperatorLogin::Attempt::Outcome::Wait);
        QCOMPARE(a.waitSeconds, 1);
        // A name that is nobody's is braked as well, and not written anywhere.
        for (int i = 0; i < 4; ++i) a = OperatorLogin::attempt(*other, operators, "Zed-secret", "x");
        QCOMPARE(a.outcome, OperatorLogin::Attempt::Outcome::Wait);
        QCOMPARE(m_db->conn().scalar("SELECT count(*) FROM login_failure WHERE name LIKE '%Zed%'").toInt(), 0);
        QCOMPARE(m_db->conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm LIKE '%Zed%' OR czyname LIKE '%Zed%'").toInt(), 0);
        QCOMPARE(m_db->conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='登录失败：没有这个操作员' AND tag>?", {since}).toInt(), 3);

        m_db->setNow(start.addSecs(3));
        p.clear();
        QCOMPARE(answerLogin(d, "Bea", "pw"), int(QDialog::Accepted));
        QVERIFY(p.texts().isEmpty());
        QCOMPARE(m_db->session().current_operator, QString("Bea"));
        QCOMPARE(m_db->conn().scalar("SELECT count(*) FROM login_failure WHERE name='Bea'").toInt(), 0);
        QCOMPARE(m_db->conn().scalar("SELECT count(*) FROM czyrz WHERE czyname='Bea' AND czyxm LIKE '登录失败：口令错误%' AND tag>?",
                                     {since}).toInt(),
                 4);
        QCOMPARE(m_db->conn().scalar("SELECT czyxm FROM czyrz WHERE czyname='Bea' ORDER BY tag DESC").toString(),
                 QString("登录失败：口令错误（连续第 4 次）"));
        QVERIFY(timer.elapsed() < 30000);
    }

    // The waits double from the fourth try on and stop growing at a quarter of an hour.
    void brakeWaits() {
        QCOMPARE((QList<int>{LoginBrake::waitAfter(0), LoginBrake::waitAfter(2), LoginBrake::waitAfter(3),
                             LoginBrake::waitAfter(4), LoginBrake::waitAfter(8), LoginBrake::waitAfter(13),
                             LoginBrake::waitAfter(1000)}),
                 (QList<int>{0, 0, 1, 2, 32, 900, 900}));
        QCOMPARE(LoginBrake::waitWords(900), QString("请 15 分钟后再试"));
        QCOMPARE(LoginBrake::waitWords(64), QString("请 1 分 4 秒后再试"));
    }

    // After "口令错误!" the wrong password is selected: the next keys replace it.
    void wrongPasswordIsReplacedByRetyping() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        LoginDialog d(m_db->session(), &m);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* box = d.findChild<QLineEdit*>("txtPassword");
        QTest::keyClicks(box, "wrong");
        QTest::mouseClick(d.findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        QCOMPARE(p.texts(), QStringList{"口令错误!"});
        QTest::keyClicks(box, "system");
        QCOMPARE(box->text(), QString("system"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // The splash is in front of the login dialog until the dialog's timer closes it.
    void splashInFrontOfLogin() {
        MainWindow m(m_db->session());
        m.startUp();
        QStringList order;
        struct Recorder : QObject {
            QStringList* order;
            QObject* dialog = nullptr;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (o == dialog && e->type() == QEvent::Show) *order << "dialog shown";
                if (o != dialog && e->type() == QEvent::ZOrderChange) *order << "splash raised";
                return false;
            }
        } rec;
        rec.order = &order;
        m.splash()->installEventFilter(&rec);
        LoginDialog d(m_db->session(), &m);
        rec.dialog = &d;
        d.installEventFilter(&rec);
        d.show();
        QVERIFY(order.contains("dialog shown"));
        QCOMPARE(order.last(), QString("splash raised"));
        QVERIFY(m.splash()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m.splash(), 2000);
    }

    // After the login the main window has the keyboard, even without a window manager.
    void mainWindowHasTheKeyboardAfterLogin() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        m.show();
        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.show();
            d.activateWindow();
            if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
            return answerLogin(d, "system", "system");
        };
        QVERIFY(m.login());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&m));
    }

    // The menu's short-cut keys open their windows wherever the focus is in the main window, also in a
    // text box that would take Ctrl+X as Cut; a disabled item leaves the key to the text box.
    void menuShortcutKeys_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("boxAfter");
        const QStringList both{"填制入库单", "填制退货单"};
        QTest::newRow("desktop Ctrl+X") << "desktop" << int(Qt::Key_X) << both << "frmSprk" << "abc";
        QTest::newRow("desktop Ctrl+S") << "desktop" << int(Qt::Key_S) << both << "frmSprkth" << "abc";
        QTest::newRow("text box Ctrl+X") << "box" << int(Qt::Key_X) << both << "frmSprk" << "abc";
        QTest::newRow("text box Ctrl+S") << "box" << int(Qt::Key_S) << both << "frmSprkth" << "abc";
        QTest::newRow("text box Ctrl+X, item disabled") << "box" << int(Qt::Key_X) << QStringList{"填制退货单"} << ""
                                                        << "";
        QTest::newRow("desktop Ctrl+S, item disabled") << "desktop" << int(Qt::Key_S) << QStringList{"填制入库单"} << ""
                                                       << "abc";
    }
    void menuShortcutKeys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QStringList, rights);
        QFETCH(QString, opens);
        QFETCH(QString, boxAfter);
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        for (const char* w : {"frmSprk", "frmSprkth"})
            m.registerWindow(w, [](Session&, QWidget* parent) { return new Child(parent); });
        QLineEdit* box = nullptr;
        registerLogWithTextBox(m, box);
        QVERIFY(showActive(m));
        m.showDesktop();
        m.applyRights(rights + QStringList{"操作员日志"});
        QVERIFY(m.openWindow("Frm_czyrz") && box);
        QWidget* target = box;
        if (focus == "desktop") {
            m.showDesktop();
            if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
            target = m.desktop();
        } else {
            box->selectAll();
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
        }
        QApplication::clipboard()->setText("kept");
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
        for (const char* w : {"frmSprk", "frmSprkth"})
            QCOMPARE(bool(m.findWindow(w)), opens == w);
        QCOMPARE(box->text(), boxAfter);
        // A key that opened a window cut nothing: the clipboard holds what it held.
        QCOMPARE(QApplication::clipboard()->text(), QString(boxAfter.isEmpty() ? "abc" : "kept"));
    }

    // In a text box Cut, Copy and Paste stay at hand beside the window keys: Shift+Delete, Ctrl+Insert,
    // Shift+Insert and the box's context menu. Ctrl+X opens 填制入库单, and the Ctrl+V that follows with
    // nothing on the clipboard leaves the selected text where it is.
    void clipboardKeysInTextBoxes() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        m.registerWindow("frmSprk", [](Session&, QWidget* parent) { return new Child(parent); });
        QLineEdit* box = nullptr;
        registerLogWithTextBox(m, box);
        QVERIFY(showActive(m));
        m.applyRights({"填制入库单", "操作员日志"});
        QMdiSubWindow* logSub = m.openWindow("Frm_czyrz");
        QVERIFY(logSub && box);
        auto focusBox = [&] {
            m.mdiArea()->setActiveSubWindow(logSub);
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
        };
        QApplication::clipboard()->clear();
        focusBox();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(m.findWindow("frmSprk"));
        focusBox();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QString("abc"));

        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(box->text(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QString("abc"));
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(box->text(), QString("abcabc"));
        box->setSelection(0, 2);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("ab"));
        QVERIFY(m.findWindow("frmSprk") && !m.findWindow("frmSprkth"));

        // The context menu: Cut, Copy and Paste, usable.
        QCOMPARE(box->contextMenuPolicy(), Qt::DefaultContextMenu);
        box->setSelection(0, 3);
        std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        // The menu's items are known by their captions, in whatever language the box shows them.
        auto item = [&](const char* caption) -> QAction* {
            const QString text = QCoreApplication::translate("QLineEdit", caption);
            for (QAction* a : menu->actions())
                if (a->text().section('\t', 0, 0) == text && a->isEnabled()) return a;
            return nullptr;
        };
        QVERIFY(item("Cu&t") && item("&Copy") && item("&Paste"));
        item("Cu&t")->trigger();
        QCOMPARE(box->text(), QString("abc"));
        QCOMPARE(QApplication::clipboard()->text(), QString("abc"));
    }

    // An operator with two rights gets exactly those items (plus the always-enabled ones); the desktop
    // opens only the windows of enabled items.
    void rightsAndDesktop() {
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Bea", "pw"); };
        MainWindow m(m_db->session());
        QStringList opened;
        for (const auto& s : DesktopWindow::shortcuts())
            m.registerWindow(s.window, [&opened, s](Session&, QWidget* parent) {
                opened << s.window;
                return new Child(parent);
            });
        m.startUp();
        QVERIFY(m.login());
        QCOMPARE(enabledRights(m), (QStringList{"单据查询", "填制入库单"}));
        for (const char* n : {"打印设置", "重新登陆", "退出", "口令变更", "关于"}) QVERIFY(m.action(n)->isEnabled());
        QCOMPARE(m.panelText(1), QString("Quillmere"));
        QCOMPARE(m.panelText(2), QString("操做员:Bea"));
        QCOMPARE(m_db->session().current_operator, QString("Bea"));
        QVERIFY(m_db->session().lookupsOpen);

        DesktopWindow* d = m.desktop();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->companyText(), m_db->session().params.sys_company);
        for (const auto& s : DesktopWindow::shortcuts()) {
            ClickableLabel* l = d->shortcutLabel(s.window);
            QVERIFY2(l, qPrintable(s.window));
            QCOMPARE(l->text(), s.caption);
            QTest::mouseClick(l, Qt::LeftButton);
        }
        QCOMPARE(opened, (QStringList{"frmSprk", "Form_djcs"}));
        // Shortcuts of disabled items are shown dimmed.
        QCOMPARE(d->shortcutLabel("frmSprk")->property("available").toBool(), true);
        QCOMPARE(d->shortcutLabel("frmSprkth")->property("available").toBool(), false);
        QVERIFY(p.messages.isEmpty());
        QVERIFY(m.findWindow("frmSprk") && m.findWindow("Form_djcs"));
        QVERIFY(!m.findWindow("frmSprkth"));
    }

    void spellingOfInitialisationRight() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Cai", "pw"); };
        QVERIFY(m.login());
        QVERIFY(enabledRights(m).isEmpty());  // "数据库初始华" enables nothing
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Dan", "pw"); };
        QVERIFY(m.login());
        QCOMPARE(enabledRights(m), (QStringList{"数据库初始化", "数据库密钥"}));  // the right gates both
        QCOMPARE(m.action("数据库初始化")->text(), QString("数据库初始华"));
    }

    // A re-login keeps the window that was in front in front of the desktop, and closes the location
    // dialog (it holds no input) when the new operator lacks the right to it.
    void reloginKeepsTheFrontWindowAndClosesTheLocationDialog() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        for (const char* w : {"frmSprk", "Form_djcs"})
            m.registerWindow(w, [](Session&, QWidget* parent) { return new Child(parent); });
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        m.startUp();
        QVERIFY(m.login());
        QMdiSubWindow* query = m.openWindow("Form_djcs");
        QMdiSubWindow* stockIn = m.openWindow("frmSprk");
        QVERIFY(query && stockIn);
        m.action("选择数据库")->trigger();
        QPointer<LocationDialog> location = m.findChild<LocationDialog*>();
        QVERIFY(location && location->isVisible());

        m.action("重新登陆")->trigger();
        QCOMPARE(m.mdiArea()->currentSubWindow(), stockIn);
        QVERIFY(location && location->isVisible());  // system keeps the right

        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Bea", "pw"); };
        m.action("重新登陆")->trigger();
        QTRY_VERIFY(!location || !location->isVisible());
        QVERIFY(!m.hasEnded());
        QCOMPARE(m.mdiArea()->currentSubWindow(), stockIn);
        QVERIFY(m.findWindow("Form_djcs"));
        QCOMPARE(p.messages.size(), 0);
    }

    // A re-login applies exactly the new operator's rights; cancel on the re-login ends the program.
    void reloginReplacesRights() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        m.registerWindow("Frm_czyrz", [](Session&, QWidget* parent) { return new Child(parent); });
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        m.startUp();
        QVERIFY(m.login());
        // 记账, 取消记账 and 完成盘点 are no menu items; 数据库初始化 enables two.
        QCOMPARE(enabledRights(m).size(), allRights().size() - 3 + 1);

        // Windows opened under system's rights: one closes, one refuses (unsaved input).
        m.registerWindow("frmSpckBs", [](Session&, QWidget* parent) {
            auto* c = new Child(parent);
            c->refuse = true;
            return c;
        });
        QMdiSubWindow* log = m.openWindow("Frm_czyrz");
        QMdiSubWindow* loss = m.openWindow("frmSpckBs");
        QVERIFY(log && loss);

        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Bea", "pw"); };
        m.action("重新登陆")->trigger();
        QCOMPARE(p.dialogsRun.size(), 2);
        // Bea has neither right: the log window is gone, the refusing one is left disabled.
        QTRY_VERIFY(!m.findWindow("Frm_czyrz"));
        QVERIFY(m.findWindow("frmSpckBs"));
        QVERIFY(!loss->widget()->isEnabled());
        QCOMPARE(enabledRights(m), (QStringList{"单据查询", "填制入库单"}));
        QCOMPARE(m.panelText(2), QString("操做员:Bea"));
        QCOMPARE(m_db->session().current_operator, QString("Bea"));
        // The desktop now refuses what Bea may not open.
        QTest::mouseClick(m.desktop()->shortcutLabel("frmSprkth"), Qt::LeftButton);
        QVERIFY(!m.findWindow("frmSprkth"));
        // An operator with the right gets the window back in use.
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        m.action("重新登陆")->trigger();
        QVERIFY(loss->widget()->isEnabled());
        static_cast<Child*>(loss->widget())->refuse = false;

        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.findChild<QPushButton*>("cmdCancel")->click();
            return d.result();
        };
        m.action("重新登陆")->trigger();
        QVERIFY(m.hasEnded());
        QVERIFY(!m.isVisible());
    }

    // The window registry: unregistered names do nothing, one window per name, closing the main
    // window closes the children first and stops when one refuses.
    void registryAndClosing() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        m.show();
        QVERIFY(!m.openWindow("Form_set"));
        m.applyRights(allRights());
        m.action("初始设置")->trigger();  // not registered: nothing happens
        QVERIFY(m.mdiArea()->subWindowList().isEmpty());

        int made = 0;
        Child* child = nullptr;
        m.registerWindow("Frm_czyrz", [&](Session&, QWidget* parent) {
            ++made;
            child = new Child(parent);
            return child;
        });
        m.action("操作员日志")->trigger();
        QMdiSubWindow* sub = m.findWindow("Frm_czyrz");
        QVERIFY(sub);
        QCOMPARE(sub->windowTitle(), QString("child"));
        QCOMPARE(m.openWindow("Frm_czyrz"), sub);
        QCOMPARE(made, 1);
        QCOMPARE(m.mdiArea()->activeSubWindow(), sub);
        QCOMPARE(MainWindow::of(child), &m);
        // The file menu lists the open child windows.
        emit m.menu("文件")->aboutToShow();
        QVERIFY(m.menu("文件")->actions().last()->text().endsWith("child"));

        // A factory that throws shows the error and opens nothing.
        m.registerWindow("Form_djcs", [](Session&, QWidget*) -> QWidget* { throw DbError(3021, "D"); });
        QVERIFY(!m.openWindow("Form_djcs"));
        QCOMPARE(p.texts(), QStringList{"错误号 3021D，退出"});

        child->refuse = true;
        QVERIFY(!m.endProgram());
        QVERIFY(m.isVisible());
        QVERIFY(!m.hasEnded());
        child->refuse = false;
        m.action("退出")->trigger();
        QVERIFY(m.hasEnded());
        QVERIFY(!m.isVisible());
    }

    // Closing a child window brings the window used before it forward; the desktop, which fills the
    // whole area, must not come up over the windows still open.
    void closingAWindowKeepsTheOthersInFrontOfTheDesktop() {
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        MainWindow m(m_db->session());
        m.registerWindow("Frm_czyrz", [](Session&, QWidget* parent) { return new Child(parent); });
        m.registerWindow("frmSprk", [](Session&, QWidget* parent) { return new Child(parent); });
        m.startUp();
        QVERIFY(m.login());
        QMdiSubWindow* log = m.openWindow("Frm_czyrz");
        QMdiSubWindow* voucher = m.openWindow("frmSprk");
        QVERIFY(log && voucher);
        QCOMPARE(m.mdiArea()->activeSubWindow(), voucher);
        voucher->close();
        QTRY_VERIFY(!m.findWindow("frmSprk"));
        QTRY_COMPARE(m.mdiArea()->activeSubWindow(), log);
        QCOMPARE(m.mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), log);
        // The desktop still comes to the front when asked for (re-login).
        m.showDesktop();
        QCOMPARE(m.mdiArea()->activeSubWindow(), m.desktopSubWindow());
    }


    // A fixed-size form opened while a maximised window is in front keeps its own size, whole inside the
    // area, instead of being maximised with it; a resizable window opened then is maximised as usual.
    void fixedSizeFormOverAMaximisedWindowKeepsItsSize() {
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        MainWindow m(m_db->session());
        m.registerWindow("Form_sfjcxs", [](Session&, QWidget* parent) { return new Child(parent); });
        m.registerWindow("Form_djcs", fixedForm(QSize(500, 300)));
        m.registerWindow("frmSprk", [](Session&, QWidget* parent) { return new Child(parent); });
        m.resize(1200, 800);
        m.startUp();
        QVERIFY(m.login());
        QMdiSubWindow* balance = m.openWindow("Form_sfjcxs");
        QVERIFY(balance);
        balance->showMaximized();
        QMdiSubWindow* query = m.openWindow("Form_djcs");
        verifyFormAtItsSize(m, query, QSize(500, 300));
        if (QTest::currentTestFailed()) return;
        QMdiSubWindow* voucher = m.openWindow("frmSprk");
        voucher->showMaximized();
        QVERIFY(voucher->isMaximized());
        // Closing the maximised window brings the form forward at its own size, not maximised in its turn
        // (as the query form comes back when its maximised result window closes).
        voucher->close();
        QTRY_COMPARE(m.mdiArea()->activeSubWindow(), query);
        QTest::qWait(20);
        verifyFormAtItsSize(m, query, QSize(500, 300));
    }
    // A child window opens wide enough for the columns of its lists (maximised when the area is smaller)
    // and at the size its operator last gave it; a fixed-size form opened over maximised windows leaves
    // them maximised, and closing it brings back the window used before it, not the desktop.
    void childWindowSizesAndMaximisedWindowsKept() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        m.registerWindow("Form_bmbmdy", listWindow(9));    // 900 pixels of columns
        m.registerWindow("Form_wlbmdy", listWindow(20));   // more than the area
        m.registerWindow("frmSprk", listWindow(2));
        m.registerWindow("Form_djcs", fixedForm(QSize(400, 250)));
        m.resize(1200, 800);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        m.showDesktop();
        const QRect area = m.mdiArea()->viewport()->rect();
        QVERIFY(area.width() > 1000 && area.width() < 2000);

        QMdiSubWindow* depts = m.openWindow("Form_bmbmdy");
        QVERIFY(!depts->isMaximized());
        auto* grid = depts->widget()->findChild<QTableWidget*>();
        QVERIFY2(grid->viewport()->width() >= 900, qPrintable(QString::number(grid->viewport()->width())));
        QVERIFY(area.contains(depts->geometry()));
        QMdiSubWindow* partners = m.openWindow("Form_wlbmdy");
        QVERIFY(partners->isMaximized());

        // The size the operator gives a window is its size the next time.
        depts->resize(1000, 420);
        depts->close();
        QTRY_VERIFY(!m.findWindow("Form_bmbmdy"));
        depts = m.openWindow("Form_bmbmdy");
        QCOMPARE(depts->size(), QSize(1000, 420));
        depts->showMaximized();
        depts->close();
        QTRY_VERIFY(!m.findWindow("Form_bmbmdy"));
        depts = m.openWindow("Form_bmbmdy");
        QVERIFY(depts->isMaximized());

        // Two maximised windows stay maximised under a fixed-size form, which keeps its size.
        QVERIFY(partners->isMaximized());
        QCOMPARE(m.mdiArea()->activeSubWindow(), depts);
        m.showDesktop();  // the desktop shortcut was used to open the form
        QMdiSubWindow* query = m.openWindow("Form_djcs");
        verifyFormAtItsSize(m, query, QSize(400, 250));
        if (QTest::currentTestFailed()) return;
        QVERIFY(depts->isMaximized() && partners->isMaximized());
        query->close();
        QTRY_VERIFY(!m.findWindow("Form_djcs"));
        QTRY_COMPARE(m.mdiArea()->activeSubWindow(), depts);
        QCOMPARE(m.mdiArea()->subWindowList(QMdiArea::StackingOrder).last(), depts);
        // The desktop went back under every window, the other maximised one included.
        QCOMPARE(m.mdiArea()->subWindowList(QMdiArea::StackingOrder).first(), m.desktopSubWindow());
        QVERIFY(depts->isMaximized() && partners->isMaximized());
    }

    // The windows a window opens (the query's and the summary's results) are in the registry like those
    // of the menu: a re-login of an operator without their right closes them, as it does the stock balance.
    void resultWindowsFollowTheRights() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        registerWindows(m);
        m.resize(1100, 760);
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        m.startUp();
        QVERIFY(m.login());
        auto* query = qobject_cast<VoucherQueryWindow*>(m.openWindow("Form_djcs")->widget());
        QVERIFY(query && query->sql_cs());
        QVERIFY(m.findWindow("Form_csjg"));
        QCOMPARE(m.findWindow("Form_csjg")->widget(), query->resultWindow());
        auto* summary = qobject_cast<VoucherQueryWindow*>(m.openWindow("Form_djhz")->widget());
        QVERIFY(summary && summary->sql_cs());
        QVERIFY(m.findWindow("Form_hzjg"));
        QVERIFY(m.openWindow("Form_sfjcxs_wait"));
        QCOMPARE(shown<QueryResultWindow>(m), 1);
        QCOMPARE(shown<SummaryResultWindow>(m), 1);
        QCOMPARE(shown<StockBalanceWindow>(m), 1);
        // A second query brings the same result window back, still registered.
        QVERIFY(query->sql_cs());
        QCOMPARE(shown<QueryResultWindow>(m), 1);
        QCOMPARE(m.findWindow("Form_csjg")->widget(), query->resultWindow());

        // Bea may query, not summarise nor see the stock balance.
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Bea", "pw"); };
        m.action("重新登陆")->trigger();
        QTRY_COMPARE(shown<SummaryResultWindow>(m), 0);
        QTRY_COMPARE(shown<StockBalanceWindow>(m), 0);
        QCOMPARE(shown<QueryResultWindow>(m), 1);
        // Cai may do neither: nothing of the query is left to read or print.
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Cai", "pw"); };
        m.action("重新登陆")->trigger();
        QTRY_COMPARE(shown<QueryResultWindow>(m), 0);
        QTRY_COMPARE(shown<VoucherQueryWindow>(m), 0);
        QCOMPARE(p.messages.size(), 0);
    }

    // Unsaved input is settled by the operator who typed it, before the re-login: the question comes
    // while he is still logged in (a save is his), and 取消 keeps his window and him logged in.
    void reloginAsksAboutUnsavedInputFirst() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        QStringList savedBy;
        m.registerWindow("frmSprk", [&](Session& s, QWidget* parent) { return new Typed(s, parent, savedBy); });
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        m.startUp();
        QVERIFY(m.login());
        QVERIFY(m.openWindow("frmSprk"));
        m.showDesktop();

        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "Cai", "pw"); };
        p.answers = {MsgResult::Cancel};
        m.action("重新登陆")->trigger();
        QCOMPARE(p.texts(), QStringList{"是否保存?"});
        QCOMPARE(p.dialogsRun.size(), 1);  // no login dialog: the re-login did not happen
        QCOMPARE(m_db->session().current_operator, QString("system"));
        QVERIFY(m.findWindow("frmSprk"));
        QVERIFY(m.findWindow("frmSprk")->widget()->isEnabled());
        QCOMPARE(m.mdiArea()->activeSubWindow(), m.findWindow("frmSprk"));  // brought forward to be asked about
        QVERIFY(savedBy.isEmpty());

        // Saved: in system's name, then Cai logs in; the window is gone.
        p.answers = {MsgResult::Yes};
        m.action("重新登陆")->trigger();
        QCOMPARE(p.texts(), (QStringList{"是否保存?", "是否保存?"}));
        QCOMPARE(savedBy, QStringList{"system"});
        QCOMPARE(p.dialogsRun.size(), 2);
        QCOMPARE(m_db->session().current_operator, QString("Cai"));
        QTRY_VERIFY(!m.findWindow("frmSprk"));
        QVERIFY(!m.hasEnded());
    }

    // "打印设置" runs the print dialog; cancelling it is silent.
    void printSettingsCancelIsSilent() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        m.action("打印设置")->trigger();
        QCOMPARE(p.dialogsRun, QStringList{"dlgPrintSetup"});
        QVERIFY(p.messages.isEmpty());
    }
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"
