#include "fixtures/testdb.h"
#include "core/session/programfolder.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "widgets/helpmanual.h"
#include "widgets/helpwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QScrollBar>
#include "store/rights.h"

#include <QSet>
#include <QtTest>

using namespace tv;

// 帮助 and F1: the manual opens in the program's help window at the section of the window they were pressed
// in, without a browser. The browser (在浏览器中打开) is replaced by a recorder of the address asked for.
class TestHelp : public QObject {
    Q_OBJECT
    QTemporaryDir m_programDir;
    std::unique_ptr<test::TestDb> m_db;
    QList<QUrl> m_asked;

    QUrl manualAt(const QString& section) const {
        QUrl u = QUrl::fromLocalFile(m_programDir.filePath("manual/index.html"));
        if (!section.isEmpty()) u.setFragment(section);
        return u;
    }

    // Opens the window through the main window, puts the keyboard focus on its widget of that objectName
    // (the window itself when empty) and presses F1 there.
    QWidget* pressF1In(MainWindow& m, const QString& window, const QString& focus) {
        QMdiSubWindow* sub = m.openWindow(window);
        if (!sub) return nullptr;
        QWidget* target = focus.isEmpty() ? sub->widget() : sub->widget()->findChild<QWidget*>(focus);
        if (!target) return nullptr;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_F1);
        return target;
    }

private slots:
    void initTestCase() {
        QVERIFY(QDir(m_programDir.path()).mkpath("manual"));
        QFile f(m_programDir.filePath("manual/index.html"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<html></html>");
        f.close();
        setProgramFolder(m_programDir.path());
        HelpManual::setOpener([this](const QUrl& u) {
            m_asked << u;
            return true;
        });
        m_db = std::make_unique<test::TestDb>();
    }
    void init() { m_asked.clear(); }
    void cleanupTestCase() {
        HelpManual::setOpener({});
        m_db.reset();
    }

    // F1 in a voucher's header box, in a level box of the initial settings, in the voucher query's date box
    // and on the operators' list: each asks for the manual at its own window's section.
    void f1OpensTheWindowsSection_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("section");
        QTest::newRow("stock-in voucher") << "frmSprk" << "Txtspzd_1" << "frmSprk";
        QTest::newRow("transfer voucher") << "frmSpcktb" << "" << "frmSpcktb";
        QTest::newRow("initial settings") << "Form_set" << "" << "Form_set";
        QTest::newRow("voucher query") << "Form_djcs" << "" << "Form_djcs";
        QTest::newRow("operators") << "Frm_czyset" << "" << "Frm_czyset";
        QTest::newRow("stocktake") << "frmSppd" << "TxtGoods" << "frmSppd";
    }
    void f1OpensTheWindowsSection() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(QString, section);
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        registerWindows(m);
        m.show();
        QVERIFY(pressF1In(m, window, focus));
        QVERIFY(HelpWindow::current() && HelpWindow::current()->isVisible());
        QCOMPARE(HelpWindow::current()->browser()->source(), manualAt(section));
        QVERIFY(m_asked.isEmpty());
        QVERIFY(p.messages.isEmpty());
        HelpWindow::current()->close();
    }

    // With windows open, the one in front decides: F1 on the main window itself (its work area), 帮助 →
    // 内容 and the voucher toolbar's 帮助 key ask for that window's section; 帮助 → 索引 for the start
    // of the manual (its table of contents).
    void menuAndToolbarHelp() {
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        registerWindows(m);
        m.show();
        QVERIFY(m.openWindow("Form_set"));
        QMdiSubWindow* voucher = m.openWindow("frmSprkth");
        QVERIFY(voucher);
        m.mdiArea()->setActiveSubWindow(voucher);

        QList<QUrl> shown;
        auto shownNow = [&] { shown << (HelpWindow::current() ? HelpWindow::current()->browser()->source() : QUrl()); };
        QTest::keyClick(m.mdiArea(), Qt::Key_F1);
        shownNow();
        m.action("内容")->trigger();
        shownNow();
        auto* toolbar = voucher->widget()->findChild<QToolBar*>("Toolbar1");
        QVERIFY(toolbar);
        QAction* help = toolbar->findChild<QAction*>("help");
        QVERIFY(help && help->isEnabled());
        QTest::mouseClick(toolbar->widgetForAction(help), Qt::LeftButton);
        shownNow();
        m.action("索引")->trigger();
        shownNow();
        QCOMPARE(shown, (QList<QUrl>{manualAt("frmSprkth"), manualAt("frmSprkth"), manualAt("frmSprkth"), manualAt({})}));
        QVERIFY(m_asked.isEmpty());
        QVERIFY(p.messages.isEmpty());
        HelpWindow::current()->close();
    }

    // F1 reaches a modal dialog too: in the login dialog's name box it asks for the login section.
    void f1InTheLoginDialog() {
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.show();
            QTest::keyClick(d.findChild<QComboBox*>("combname"), Qt::Key_F1);
            // The help window belongs to the dialog, which would otherwise block it.
            if (!HelpWindow::current() || HelpWindow::current()->window()->parentWidget() != &d) return -1;
            return int(QDialog::Rejected);
        };
        MainWindow m(m_db->session());
        m.login();
        QVERIFY(m_asked.isEmpty());
        QVERIFY(!HelpWindow::current());  // it went with the dialog
    }

    // Without the manual in the program folder nothing is asked of the browser and the operator is told.
    void missingManualIsSaid() {
        QTemporaryDir empty;
        setProgramFolder(empty.path());
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        m.action("内容")->trigger();
        setProgramFolder(m_programDir.path());
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(p.texts(), QStringList{"找不到使用手册：" + empty.filePath("manual/index.html")});
    }

    // The help window over the manual the build renders: its contents go to a section, back and forward
    // return, the search finds a word in the page and says when it is not there, 打印 asks for the printer,
    // 在浏览器中打开 hands the section on to the browser; 帮助 in 商品期初余额 opens its section.
    void helpWindowOverTheManual() {
        setProgramFolder(QFileInfo(TALLYVANE_BIN).dir().path());
        auto restore = qScopeGuard([&] { setProgramFolder(m_programDir.path()); });
        test::RecordingPrompter p;
        MainWindow m(m_db->session());
        registerWindows(m);
        m.show();
        QMdiSubWindow* opening = m.openWindow("Form_spqclr_wait");
        Q_UNUSED(opening);
        QTRY_VERIFY(m.findWindow("Form_spqclr_wait"));
        QWidget* ow = m.findWindow("Form_spqclr_wait")->widget();
        auto* bar = ow->findChild<QToolBar*>();
        QAction* help = ow->findChild<QAction*>("Help");
        QVERIFY(bar && help && help->isEnabled());
        QTest::mouseClick(bar->widgetForAction(help), Qt::LeftButton);
        HelpWindow* h = HelpWindow::current();
        QVERIFY(h && h->isVisible());
        QCOMPARE(h->section(), QString("Form_spqclr"));
        const int atOpening = h->browser()->verticalScrollBar()->value();
        QVERIFY(atOpening > 0);

        // The contents: chapters with their sections; a click goes to 单据查询.
        QVERIFY(h->contents()->topLevelItemCount() >= 9);
        const QList<QTreeWidgetItem*> found = h->contents()->findItems("单据查询", Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 1);
        h->contents()->scrollToItem(found[0]);
        QTest::mouseClick(h->contents()->viewport(), Qt::LeftButton, {},
                          h->contents()->visualItemRect(found[0]).center());
        QCOMPARE(h->section(), QString("Form_djcs"));
        QVERIFY(h->browser()->verticalScrollBar()->value() > atOpening);
        auto* hb = h->findChild<QToolBar*>("Toolbar");
        QTest::mouseClick(hb->widgetForAction(h->findChild<QAction*>("back")), Qt::LeftButton);
        QCOMPARE(h->section(), QString("Form_spqclr"));
        QTest::mouseClick(hb->widgetForAction(h->findChild<QAction*>("forward")), Qt::LeftButton);
        QCOMPARE(h->section(), QString("Form_djcs"));

        auto* find = h->findChild<QLineEdit*>("txtFind");
        find->setFocus();
        find->setText("结账");
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(h->browser()->textCursor().selectedText(), QString("结账"));
        QVERIFY(p.messages.isEmpty());
        const int atFound = h->browser()->verticalScrollBar()->value();
        find->setText("没有这个词");
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(p.texts(), QStringList{"手册里找不到“没有这个词”。"});
        QCOMPARE(h->browser()->verticalScrollBar()->value(), atFound);

        QTest::mouseClick(hb->widgetForAction(h->findChild<QAction*>("print")), Qt::LeftButton);
        QCOMPARE(p.dialogsRun, QStringList{"dlgPrintHelp"});
        QTest::mouseClick(hb->widgetForAction(h->findChild<QAction*>("browser")), Qt::LeftButton);
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].fragment(), QString("Form_djcs"));
        if (qEnvironmentVariableIsSet("TV_SHOTS")) h->grab().save(qEnvironmentVariable("TV_SHOTS") + "/help.png");
        h->close();
    }

    // The manual's table of the menus, as the rendered manual shows it (a table, not Markdown's bars), names
    // every item of every menu, in the menu's order, with its key.
    void manualMenuTableIsTheProgramsMenus() {
        QFile f(QFileInfo(TALLYVANE_BIN).dir().filePath("manual/index.html"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QString html = QString::fromUtf8(f.readAll());
        QVERIFY2(!html.contains(QStringLiteral("|---")), "a table of the manual is left as Markdown");
        MainWindow m(m_db->session());
        int menus = 0;
        for (QAction* top : m.menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (!menu) continue;
            ++menus;
            const QString name = menu->objectName();
            // The row as the rendered table shows it: the menu in its first cell, the items in its second.
            const QRegularExpression row(QStringLiteral("<tr>\\s*<td>\\s*%1\\s*</td>\\s*<td>([^<]+)</td>\\s*</tr>").arg(name));
            const QRegularExpressionMatch hit = row.match(html);
            QVERIFY2(hit.hasMatch(), qPrintable(name));
            QStringList written, keys;
            for (QString item : hit.captured(1).split(QStringLiteral("、"))) {
                item = item.trimmed();
                if (item.startsWith(QStringLiteral("以及"))) continue;  // the list of open windows
                const QRegularExpressionMatch key = QRegularExpression(QStringLiteral("（(Ctrl\\+\\w)）")).match(item);
                item = item.section(QStringLiteral("（"), 0, 0).trimmed();
                written << item;
                if (key.hasMatch()) keys << item + ' ' + key.captured(1);
            }
            QStringList items, itemKeys;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || a->objectName().isEmpty()) continue;
                items << a->objectName();
                if (!a->shortcut().isEmpty()) itemKeys << a->objectName() + ' ' + a->shortcut().toString();
            }
            QCOMPARE(written, items);
            QCOMPARE(keys, itemKeys);
        }
        QCOMPARE(menus, 6);
    }

    // The manual the build renders has a section for every window of the program: each window's anchor
    // is in it, and every entry of the window table names its section (F1 finds it there).
    void everyWindowHasASectionInTheManual() {
        QFile f(QFileInfo(TALLYVANE_BIN).dir().filePath("manual/index.html"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QString html = QString::fromUtf8(f.readAll());
        MainWindow m(m_db->session());
        registerWindows(m);
        QStringList windows{"Frm_firststart", "Frm_pathset", "frmLogin", "form_main", "FrmsD", "ReportPreview",
                            "Form_csjg", "Form_hzjg", "Form_sfjcxs", "Form_spqclr", "frmLabelPrint"};
        for (const WindowEntry& e : windowTable()) {
            QVERIFY2(!e.section.isEmpty(), qPrintable(e.name));
            windows << e.name;
        }
        for (const QString& w : windows) {
            const QString section = HelpManual::section(w);
            QVERIFY2(!section.isEmpty(), qPrintable(w));
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(section)), qPrintable(w));
        }
    }

    // Every window of the table is gated by a right the operator editor offers (but 口令变更, each
    // operator's own), every right offered gates a window or a voucher key, and each word of --export
    // names one window.
    void everyWindowHasARight() {
        const QStringList rightless{"frm_czy_password"};
        QSet<QString> gating;
        QStringList exports;
        for (const WindowEntry& e : windowTable()) {
            if (rightless.contains(e.name)) {
                QVERIFY2(e.right.isEmpty(), qPrintable(e.name));
                continue;
            }
            QVERIFY2(!e.right.isEmpty(), qPrintable(e.name + " has no right"));
            QVERIFY2(allRights().contains(e.right), qPrintable(e.name + ": " + e.right + " is no right"));
            gating << e.right;
            if (!e.exportAs.isEmpty()) {
                QVERIFY2(!exports.contains(e.exportAs), qPrintable(e.exportAs));
                exports << e.exportAs;
            }
        }
        for (const QString& r : allRights())
            QVERIFY2(gating.contains(r) || r == QStringLiteral("记账") || r == QStringLiteral("取消记账") ||
                         r == QStringLiteral("完成盘点"),
                     qPrintable(r));
        QCOMPARE(exports, exportTargets());
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
