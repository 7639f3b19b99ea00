#include "fixtures/testdb.h"
#include "core/session/programfolder.h"
#include "masterdata/codedictionarywindow.h"
#include "shell/desktopwindow.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "widgets/helpmanual.h"
#include "widgets/helpwindow.h"
#include "store/rights.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

namespace {

QStringList g_ambiguous;
QtMessageHandler g_previous = nullptr;
void noteAmbiguous(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("Ambiguous"))) g_ambiguous << text;
    g_previous(type, context, text);
}

// The keys a tooltip names ("保存 Ctrl+W", "新增 (Ctrl+N)", "计算器 F9").
QList<QKeySequence> keysNamed(const QString& tip) {
    static const QRegularExpression re(QStringLiteral("((?:Ctrl|Alt|Shift)\\+(?:F\\d{1,2}|[A-Z0-9])|\\bF\\d{1,2}\\b)"));
    QList<QKeySequence> out;
    for (auto it = re.globalMatch(tip); it.hasNext();) out << QKeySequence(it.next().captured(1));
    return out;
}

void press(QWidget* target, const QKeySequence& key) {
    const QKeyCombination k = key[0];
    QTest::keyClick(target, k.key(), k.keyboardModifiers());
}

// Every visible action of a window, from its own list and its widgets' (toolbars, menus).
QList<QAction*> actionsOf(QWidget* window) {
    QList<QAction*> out;
    QList<QWidget*> widgets{window};
    widgets += window->findChildren<QWidget*>();
    for (QWidget* w : std::as_const(widgets))
        for (QAction* a : w->actions())
            if (a->isVisible() && !out.contains(a)) out << a;
    return out;
}

bool closes(const QAction* a) {
    return a->text() == QLatin1String("退出") || a->objectName() == QLatin1String("exit") ||
           a->objectName() == QLatin1String("Quit");
}

// Where a user's keys land in a window: a text box that takes typing when there is one, else the window.
QWidget* typingPlace(QWidget* window) {
    for (QLineEdit* e : window->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly() && e->focusPolicy() != Qt::NoFocus) return e;
    return window;
}

}  // namespace

// The keys of the menu and of the child windows as a user presses them in the main window: each does one
// thing wherever the focus is, the window's own key before the menu's.
class TestKeys : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;
    std::unique_ptr<test::TestDb> m_db;

    bool loggedIn(MainWindow& m, test::RecordingPrompter& p) {
        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.findChild<QComboBox*>("combname")->setEditText("system");
            d.findChild<QLineEdit*>("txtPassword")->setText("system");
            d.findChild<QPushButton*>("cmdOK")->click();
            return d.result();
        };
        m.show();
        m.activateWindow();
        if (!QTest::qWaitForWindowActive(&m)) return false;
        return m.login();
    }
    // The child window in front once the menu item has opened it (through a wait window for some).
    QMdiSubWindow* openByMenu(MainWindow& m, const QString& item) {
        m.action(item)->trigger();
        QMdiSubWindow* sub = nullptr;
        // Waited for without a verdict: the caller checks what came in front.
        (void)QTest::qWaitFor([&] {
            sub = m.mdiArea()->activeSubWindow();
            return sub && sub != m.desktopSubWindow() && sub->widget() &&
                   !sub->widget()->objectName().endsWith(QLatin1String("_wait"));
        }, 10000);
        return sub && sub != m.desktopSubWindow() ? sub : nullptr;
    }
    void closeStrayWindows(MainWindow& m) {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != &m && t->isVisible() && !qobject_cast<QMenu*>(t)) t->close();
        QApplication::processEvents();
    }

private slots:
    void initTestCase() {
        setProgramFolder(m_programDir.path());
        QVERIFY(QDir(m_programDir.path()).mkpath("manual"));
        QFile manual(m_programDir.filePath("manual/index.html"));
        QVERIFY(manual.open(QIODevice::WriteOnly));
        manual.write("<html><body>manual</body></html>");
        manual.close();
        // 计算器 starts a program that ends at once.
        QSettings(QStringLiteral("Quillmere"), QStringLiteral("Quillmere")).setValue("programs/calculator", "true");
        g_previous = qInstallMessageHandler(noteAmbiguous);
    }
    void init() {
        m_db = std::make_unique<test::TestDb>(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        g_ambiguous.clear();
    }
    void cleanup() {
        m_db.reset();
        QVERIFY2(g_ambiguous.isEmpty(), qPrintable(g_ambiguous.join('\n')));
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // Every window the menu opens, every key its tooltips name: the tooltip's key is the action's key, and
    // pressed in the window's text box (or on the window) it runs that action once and no menu item; the
    // closing key (退出) last closes the window, not the program.
    void everyWindowsKeysRunTheirActions() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        registerWindows(m);
        QVERIFY(loggedIn(m, p));
        int menuRuns = 0;
        for (QAction* a : m.findChildren<QAction*>())
            if (!a->objectName().isEmpty()) connect(a, &QAction::triggered, &m, [&menuRuns] { ++menuRuns; });

        QStringList skip{"数据备份", "系统参数设置", "选择数据库", "数据库初始化"};  // no child window / erases
        QStringList pressedKeys;
        for (const WindowEntry& e : windowTable()) {
            if (!e.factory || skip.contains(e.action) || e.name == QLatin1String("Form_spbmdy")) continue;
            QMdiSubWindow* opened = openByMenu(m, e.action);
            QVERIFY2(opened, qPrintable(e.action));
            QPointer<QMdiSubWindow> sub(opened);
            QWidget* w = sub->widget();
            const QString where = w->objectName();
            const QList<QAction*> actions = actionsOf(w);
            QList<QAction*> pending, closing;
            bool namesF1 = false;
            for (QAction* a : actions) {
                for (const QKeySequence& k : keysNamed(a->toolTip())) {
                    // F1 is the program's help key everywhere (not an action's): pressed below.
                    if (k == QKeySequence(Qt::Key_F1)) {
                        namesF1 = true;
                        continue;
                    }
                    QVERIFY2(a->shortcuts().contains(k),
                             qPrintable(QString("%1: %2 names %3").arg(where, a->toolTip(), k.toString())));
                }
                if (a->shortcut().isEmpty()) continue;
                (closes(a) ? closing : pending) << a;
            }
            // Round after round, every key whose action is enabled by then (增加 enables 保存 and 撤销...).
            for (int round = 0; round < 4 && !pending.isEmpty(); ++round) {
                for (QAction* a : QList<QAction*>(pending)) {
                    if (!sub) break;
                    if (!a->isEnabled()) continue;
                    m.mdiArea()->setActiveSubWindow(sub);
                    QWidget* target = typingPlace(w);
                    target->setFocus();
                    QSignalSpy ran(a, &QAction::triggered);
                    const int menuBefore = menuRuns;
                    press(target, a->shortcut());
                    QVERIFY2(ran.count() == 1, qPrintable(QString("%1: %2 did not run %3")
                                                              .arg(where, a->shortcut().toString(), a->text())));
                    QVERIFY2(menuRuns == menuBefore, qPrintable(where + ": a menu item ran too"));
                    pressedKeys << where + ' ' + a->shortcut().toString();
                    pending.removeOne(a);
                    closeStrayWindows(m);
                    QVERIFY2(sub, qPrintable(where + " closed on " + a->text()));
                }
            }
            if (namesF1) {
                m.mdiArea()->setActiveSubWindow(sub);
                QWidget* target = typingPlace(w);
                target->setFocus();
                press(target, QKeySequence(Qt::Key_F1));
                QVERIFY2(HelpWindow::current() && HelpWindow::current()->section() == HelpManual::section(where),
                         qPrintable(where + ": F1 did not show its section"));
                pressedKeys << where + " F1";
                closeStrayWindows(m);
            }
            bool closedByKey = false;
            for (QAction* a : closing) {
                if (!sub || !a->isEnabled()) continue;  // (期初数据录入 still adding: 退出 waits for 保存)
                m.mdiArea()->setActiveSubWindow(sub);
                QWidget* target = typingPlace(w);
                target->setFocus();
                press(target, a->shortcut());
                pressedKeys << where + ' ' + a->shortcut().toString();
                closedByKey = true;
            }
            if (closedByKey) {
                QTRY_VERIFY2(!sub, qPrintable(where + ": 退出 left it open"));
                QVERIFY(!m.hasEnded());
            } else if (sub) {
                p.answers = {MsgResult::No};
                sub->close();
                p.answers.clear();
            }
            closeStrayWindows(m);
        }
        // The windows name their keys: the voucher's, the dictionaries', the settings' and the results' export.
        for (const char* k : {"frmSprk Ctrl+W", "Form_bmbmdy Ctrl+W", "Form_spqclr F1", "Form_set F1", "Form_bmbmdy Ctrl+U", "Form_wlbmdy Ctrl+U",
                              "Form_set Ctrl+W", "Form_set F9", "Form_set Ctrl+Q", "Frm_czyrz Ctrl+E"})
            QVERIFY2(pressedKeys.contains(QString::fromUtf8(k)), k);
    }

    // The cases a new storekeeper met, with what lands in the database: Ctrl+W stores a department typed in
    // 部门设置, Ctrl+U drops a supplier typed in 供应商设置 (not 初始设置 from the menu), Ctrl+Q closes
    // 初始设置 and, with only the desktop left, ends the program; Ctrl+U on the desktop opens 初始设置.
    void windowKeysBeforeTheMenus() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        registerWindows(m);
        QVERIFY(loggedIn(m, p));
        Connection& c = m_db->conn();

        QMdiSubWindow* dept = openByMenu(m, "部门设置");
        QVERIFY(dept);
        auto* dw = qobject_cast<CodeDictionaryWindow*>(dept->widget());
        QVERIFY(dw);
        QTest::keyClick(dw->box(0), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(dw->isAdding());
        const QString code = dw->box(0)->text();
        dw->box(1)->setFocus();
        dw->box(1)->setText(QStringLiteral("键盘部"));
        dw->box(2)->setText("2");
        QTest::keyClick(dw->box(1), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(c.scalar("SELECT name FROM bmzd WHERE bmcode = ?", {code}).toString(), QStringLiteral("键盘部"));
        QVERIFY(m.findWindow("Form_bmbmdy"));  // Ctrl+W stored, it did not close the window

        QMdiSubWindow* sup = openByMenu(m, "供应商设置");
        QVERIFY(sup);
        auto* sw = qobject_cast<CodeDictionaryWindow*>(sup->widget());
        const int suppliers = c.scalar("SELECT count(*) FROM wlzd").toInt();
        QTest::keyClick(sw->box(0), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(sw->isAdding());
        sw->box(1)->setFocus();
        sw->box(1)->setText(QStringLiteral("不要的供应商"));
        QTest::keyClick(sw->box(1), Qt::Key_U, Qt::ControlModifier);
        QVERIFY(!sw->isAdding());
        QVERIFY(!m.findWindow("Form_set"));
        QCOMPARE(c.scalar("SELECT count(*) FROM wlzd").toInt(), suppliers);

        QMdiSubWindow* set = openByMenu(m, "初始设置");
        QVERIFY(set);
        QTest::keyClick(set->widget(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!m.findWindow("Form_set"));
        QVERIFY(!m.hasEnded());

        // The desktop in front: the menu's keys.
        m.showDesktop();
        QTest::keyClick(m.desktop(), Qt::Key_U, Qt::ControlModifier);
        QTRY_VERIFY(m.findWindow("Form_set"));
        QVERIFY(m.findWindow("Form_set")->close());
        m.showDesktop();
        p.answers = {MsgResult::No, MsgResult::No};  // nothing typed is kept
        QTest::keyClick(m.desktop(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(m.hasEnded());
    }

    // Alt+S in 单据查询 presses its "S.查询" button (the query's result opens), not the 数据查询(S) menu; on the
    // desktop Alt+S still opens that menu.
    void windowMnemonicsBeforeTheMenuBar() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        registerWindows(m);
        QVERIFY(loggedIn(m, p));
        QMdiSubWindow* query = openByMenu(m, "单据查询");
        QVERIFY(query);
        auto* button = query->widget()->findChild<QAbstractButton*>("CmdYes");
        QVERIFY(button);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QLineEdit* box = typingPlace(query->widget())->inherits("QLineEdit")
                             ? static_cast<QLineEdit*>(typingPlace(query->widget())) : nullptr;
        QWidget* target = box ? static_cast<QWidget*>(box) : query->widget();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!m.menu("数据查询")->isVisible());
    }
};

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
