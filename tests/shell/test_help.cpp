#include "fixtures/testdb.h"
#include "core/programfolder.h"
#include "shell/logindialog.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "widgets/helpmanual.h"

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
#include <QToolBar>
#include <QtTest>

using namespace tv;

// 帮助 and F1: the manual opens at the section of the window they were pressed in. The browser is replaced
// by a recorder of the address asked for.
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
        QCOMPARE(m_asked, QList<QUrl>{manualAt(section)});
        QVERIFY(p.messages.isEmpty());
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

        QTest::keyClick(m.mdiArea(), Qt::Key_F1);
        m.action("内容")->trigger();
        auto* toolbar = voucher->widget()->findChild<QToolBar*>("Toolbar1");
        QVERIFY(toolbar);
        QAction* help = toolbar->findChild<QAction*>("help");
        QVERIFY(help && help->isEnabled());
        QTest::mouseClick(toolbar->widgetForAction(help), Qt::LeftButton);
        m.action("索引")->trigger();
        QCOMPARE(m_asked, (QList<QUrl>{manualAt("frmSprkth"), manualAt("frmSprkth"), manualAt("frmSprkth"), manualAt({})}));
        QVERIFY(p.messages.isEmpty());
    }

    // F1 reaches a modal dialog too: in the login dialog's name box it asks for the login section.
    void f1InTheLoginDialog() {
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.show();
            QTest::keyClick(d.findChild<QComboBox*>("combname"), Qt::Key_F1);
            return int(QDialog::Rejected);
        };
        MainWindow m(m_db->session());
        m.login();
        QCOMPARE(m_asked, QList<QUrl>{manualAt("frmLogin")});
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

    // The manual the build renders has a section for every window of the program: each window's anchor
    // is in it.
    void everyWindowHasASectionInTheManual() {
        QFile f(QFileInfo(TALLYVANE_BIN).dir().filePath("manual/index.html"));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QString html = QString::fromUtf8(f.readAll());
        QStringList windows{"Frm_firststart", "Frm_pathset", "frmLogin", "form_main", "FrmsD", "ReportPreview",
                            "Form_csjg", "Form_hzjg", "Form_sfjcxs", "Form_spqclr"};
        for (const WindowEntry& e : windowTable()) windows << e.name;
        for (const QString& w : windows) {
            const QString section = HelpManual::section(w);
            QVERIFY2(!section.isEmpty(), qPrintable(w));
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(section)), qPrintable(w));
        }
    }
};

QTEST_MAIN(TestHelp)
#include "test_help.moc"
