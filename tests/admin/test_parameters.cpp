#include "admin/parameterwindow.h"
#include "core/session/appsettings.h"
#include "core/session/programfolder.h"
#include "core/admin/systemparameterstore.h"
#include "core/vouchers/scanentry.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/testdb.h"
#include "shell/desktopwindow.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "shell/windowtable.h"
#include "store/databasebuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace tv;

namespace {

QLabel* label(QWidget* w, const QString& name) { return w->findChild<QLabel*>(name); }
QLineEdit* box(QWidget* w, int i) { return w->findChild<QLineEdit*>(QStringLiteral("Txtspzd_%1").arg(i)); }

void clickSave(QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("Cmduser"), Qt::LeftButton); }

QString stored(Connection& c, const QString& sm) {
    return c.scalar("SELECT valuenr FROM stcs WHERE sm=?", {sm}).toString();
}

// The parameter window over a database whose empty values are filled, its messages recorded.
struct ParameterForm {
    test::TestDb db;
    std::unique_ptr<test::RecordingPrompter> p;
    std::unique_ptr<ParameterWindow> w;
    ParameterForm() {
        db.conn().exec("UPDATE stcs SET valuenr='x' WHERE valuenr=''");
        p = std::make_unique<test::RecordingPrompter>();
        w = std::make_unique<ParameterWindow>(db.session());
    }
    // The row of the parameter of that caption; -1 when the window lists none.
    int row(const QString& caption) const {
        for (int i = 0; i < w->rowCount(); ++i)
            if (label(w.get(), QStringLiteral("Labspzd_%1").arg(i))->text() == caption) return i;
        return -1;
    }
    // Types value into that row and saves; a value accepted is stored, one refused says refusal and the
    // stored value stays kept.
    void save(int row, const QString& value, const QString& refusal, const QString& kept) {
        box(w.get(), row)->setText(value);
        clickSave(w.get());
        const QString sm = label(w.get(), QStringLiteral("Labspzd_%1").arg(row))->text();
        if (refusal.isEmpty()) {
            QCOMPARE(p->texts(), QStringList{"正确参数保存完成！"});
            QCOMPARE(stored(db.conn(), sm), value);
        } else {
            QCOMPARE(p->texts(), (QStringList{refusal, "正确参数保存完成！"}));
            QCOMPARE(stored(db.conn(), sm), kept);
        }
    }
};

int answerLogin(QDialog& d) {
    d.findChild<QComboBox*>("combname")->setEditText("system");
    d.findChild<QLineEdit*>("txtPassword")->setText("system");
    d.findChild<QPushButton*>("cmdOK")->click();
    return d.result();
}

}  // namespace

class TestParameters : public QObject {
    Q_OBJECT
    std::unique_ptr<test::IsolatedProgram> m_program;

private slots:
    void initTestCase() {
        m_program = std::make_unique<test::IsolatedProgram>();
    }

    // A database without stcs: opening the window creates the table with its columns and the one
    // company-name row, says so, and shows that row; the next opening repairs nothing.
    void missingTableIsCreated() {
        test::TestDb db;
        db.conn().exec("DROP TABLE stcs");
        test::RecordingPrompter p;
        {
            ParameterWindow w(db.session());
            QCOMPARE(p.texts(), QStringList{"系统参数表创建完成"});
            QCOMPARE(p.messages[0].icon, MsgIcon::Exclamation);
            QCOMPARE(w.rowCount(), 1);
            QCOMPARE(label(&w, "Labspzd_0")->text(), QString("公司名称"));
            QCOMPARE(box(&w, 0)->text(), QString("Morvane"));
            QCOMPARE(label(&w, "Labsm_0")->text(), QString("界面中显示的公司名称"));
            QVERIFY(!label(&w, "Labsm_0")->isHidden());
            QCOMPARE(box(&w, 0)->toolTip(), QString("界面中显示的公司名称"));
        }
        const RecordSet rs = db.conn().query("SELECT id, sm, valuenr, lx, xh, ToolTipText FROM stcs");
        QCOMPARE(rs.rowCount(), 1);
        QCOMPARE(rs.value(0, "lx").toString(), QString("st"));
        QCOMPARE(rs.value(0, "xh").toInt(), 1);
        // The new row gets the next number of its own counter.
        db.conn().exec("INSERT INTO stcs(sm, valuenr, lx) VALUES ('地址', 'x', 'st')");
        QCOMPARE(db.conn().scalar("SELECT count(DISTINCT id) FROM stcs").toInt(), 2);
        p.clear();
        ParameterWindow again(db.session());
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(again.rowCount(), 2);
    }

    // Three parameters in record order (not by xh); other kinds are not shown; a row without a
    // description hides it. Clearing the second and saving refuses it by name, stores the other two
    // (a quote as typed) and ends with the closing message; the session follows the table.
    void threeParametersSave() {
        test::TestDb db;
        Connection& c = db.conn();
        c.exec("DELETE FROM stcs");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh, ToolTipText) VALUES ('公司名称', '甲', 'st', 3, '名称')");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh, ToolTipText) VALUES ('地址', '乙路', 'st', 1, NULL)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh, ToolTipText) VALUES ('其他', 'z', 'zz', 0, NULL)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh, ToolTipText) VALUES ('电话', '123', 'st', 2, '电话号码')");
        test::RecordingPrompter p;
        ParameterWindow w(db.session());
        QCOMPARE(w.rowCount(), 3);
        QStringList labels;
        for (int i = 0; i < 3; ++i) labels << label(&w, QStringLiteral("Labspzd_%1").arg(i))->text();
        QCOMPARE(labels, (QStringList{"公司名称", "地址", "电话"}));
        QVERIFY(label(&w, "Labsm_1")->isHidden());
        QCOMPARE(label(&w, "Labsm_2")->text(), QString("电话号码"));

        box(&w, 0)->setText("O'Brien & 子");
        box(&w, 1)->clear();
        box(&w, 2)->setText("0571-1");
        clickSave(&w);
        QCOMPARE(p.texts(), (QStringList{"地址参数不能为空！",
                                         "正确参数保存完成！\n新的公司名称“O'Brien & 子”在下次启动程序后显示。"}));
        QCOMPARE(stored(c, "公司名称"), QString("O'Brien & 子"));
        QCOMPARE(stored(c, "地址"), QString("乙路"));
        QCOMPARE(stored(c, "电话"), QString("0571-1"));
        QCOMPARE(stored(c, "其他"), QString("z"));
        QCOMPARE(box(&w, 1)->echoMode(), QLineEdit::Normal);
        QCOMPARE(db.session().params.sys_company, QString("O'Brien & 子"));
    }

    // A switch start-up reads as true/false takes only what it can read; a refused switch keeps its
    // stored value and start-up still reads the table.
    void switchValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("false lower") << "false" << true;
        QTest::newRow("number") << "1" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("word") << "是" << false;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("not a number") << "nan" << false;
        QTest::newRow("infinite") << "inf" << false;
        QTest::newRow("decimal") << "0.5" << true;
    }
    void switchValues() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        ParameterForm f;
        const int row = f.row("灯光控制");
        QVERIFY(row >= 0);
        // The deposit password is not shown in clear.
        for (int i = 0; i < f.w->rowCount(); ++i)
            QCOMPARE(box(f.w.get(), i)->echoMode(), i == f.row("存款口令") ? QLineEdit::Password : QLineEdit::Normal);
        f.save(row, value, accepted ? QString() : QStringLiteral("灯光控制参数只能是 True、False 或数字！"),
               QStringLiteral("False"));
        f.db.session().load_system_parameters();
    }

    // 负库存 (the stock check of issuing vouchers) takes one of its three words only.
    void stockRuleValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("允许") << "允许" << true;
        QTest::newRow("禁止") << "禁止" << true;
        QTest::newRow("提示") << "提示" << true;
        QTest::newRow("other word") << "不许" << false;
        QTest::newRow("switch") << "True" << false;
    }
    void stockRuleValues() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        ParameterForm f;
        const int row = f.row("负库存");
        QVERIFY(row >= 0);
        QCOMPARE(box(f.w.get(), row)->text(), QString("提示"));  // the delivered value
        f.save(row, value, accepted ? QString() : QStringLiteral("负库存参数只能是 允许、提示 或 禁止！"),
               QStringLiteral("提示"));
    }

    // 扫码累加 (what a scan of the line above's goods item does in a voucher) is 是 or 否.
    void scanAddsValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("否") << "否" << true;
        QTest::newRow("是") << "是" << true;
        QTest::newRow("switch") << "False" << false;
    }
    void scanAddsValues() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        ParameterForm f;
        const int row = f.row("扫码累加");
        QVERIFY(row >= 0);
        QCOMPARE(box(f.w.get(), row)->text(), QString("是"));  // the delivered value
        f.save(row, value, accepted ? QString() : QStringLiteral("扫码累加参数只能是 是 或 否！"), QStringLiteral("是"));
        QCOMPARE(ScanEntry::addsToLineAbove(f.db.conn()), accepted ? value == "是" : true);
    }

    // The yes/no parameters are check boxes: a click stores True or False, as start-up reads them; a
    // stored number shows as its switch.
    void switchesAreCheckBoxes() {
        test::TestDb db;
        Connection& c = db.conn();
        c.exec("DELETE FROM stcs");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('公司名称', '甲', 'st', 1)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('灯光控制', 'False', 'st', 2)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('账单是否预览', '1', 'st', 3)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('打印时是否要选择打印机', 'True', 'st', 4)");
        test::RecordingPrompter p;
        ParameterWindow w(db.session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(box(&w, 0)->isVisible());
        QVERIFY(!w.findChild<QCheckBox*>("Chkspzd_0"));
        QList<QCheckBox*> checks;
        for (int i = 1; i <= 3; ++i) {
            auto* check = w.findChild<QCheckBox*>(QStringLiteral("Chkspzd_%1").arg(i));
            QVERIFY(check && check->isVisible());
            QVERIFY(!box(&w, i)->isVisible());
            checks << check;
        }
        QCOMPARE(checks[0]->isChecked(), false);
        QCOMPARE(checks[1]->isChecked(), true);
        QCOMPARE(checks[2]->isChecked(), true);
        QTest::mouseClick(checks[0], Qt::LeftButton);
        QTest::mouseClick(checks[2], Qt::LeftButton);
        clickSave(&w);
        QCOMPARE(p.texts(), QStringList{"正确参数保存完成！"});
        QCOMPARE(stored(c, "灯光控制"), QString("True"));
        QCOMPARE(stored(c, "账单是否预览"), QString("1"));
        QCOMPARE(stored(c, "打印时是否要选择打印机"), QString("False"));
        QVERIFY(db.session().params.sys_light_control);
        QVERIFY(!db.session().params.sys_choose_printer);
    }

    // A value the column cannot hold (50 characters) or with a control character is refused with the
    // parameter's name (and the limit) on both engines; the values beside it are saved; 50 characters
    // are kept whole. A switch's number stays within the range of every figure.
    void valuesTheColumnCannotHold() {
        test::TestDb db;
        Connection& c = db.conn();
        c.exec("DELETE FROM stcs");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('公司名称', '甲', 'st', 1)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('地址', '乙路', 'st', 2)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('电话', '123', 'st', 3)");
        c.exec("INSERT INTO stcs(sm, valuenr, lx, xh) VALUES ('灯光控制', 'False', 'st', 4)");
        test::RecordingPrompter p;
        ParameterWindow w(db.session());
        box(&w, 0)->setText(QString(52, QChar(0x6c34)));
        box(&w, 1)->setText(QString(50, QChar(0x8def)));
        box(&w, 2)->setText("0571\t88");
        box(&w, 3)->setText("1e308");
        clickSave(&w);
        QCOMPARE(p.texts(), (QStringList{"公司名称参数不能超过50个字符！", "电话参数不能包含控制字符！",
                                         "灯光控制参数超出范围（绝对值不能大于999999999999.99）！",
                                         "正确参数保存完成！"}));
        QCOMPARE(stored(c, "公司名称"), QString("甲"));
        QCOMPARE(stored(c, "地址"), QString(50, QChar(0x8def)));
        QCOMPARE(stored(c, "电话"), QString("123"));
        QCOMPARE(stored(c, "灯光控制"), QString("False"));
        // A NUL, pasted, is refused like any control character.
        p.clear();
        box(&w, 0)->setText(QString("乙") + QChar(0) + "丙");
        box(&w, 2)->setText("0571-88");
        box(&w, 3)->setText("2");
        clickSave(&w);
        QCOMPARE(p.texts(), (QStringList{"公司名称参数不能包含控制字符！", "正确参数保存完成！"}));
        QCOMPARE(stored(c, "公司名称"), QString("甲"));
        QCOMPARE(stored(c, "电话"), QString("0571-88"));
        QCOMPARE(stored(c, "灯光控制"), QString("2"));
    }

    // The server connection lost while the window was open (the server restarted): the save says in
    // words that nothing was saved; the connection is open again and the next save stores the value.
    void saveAfterLostServerConnection() {
        if (!test::onServer()) QSKIP("a server connection only");
        test::TestDb db;
        db.conn().exec("UPDATE stcs SET valuenr='x' WHERE valuenr=''");
        test::RecordingPrompter p;
        ParameterWindow w(db.session());
        const QString before = stored(db.conn(), "公司名称");
        auto admin = db.connect();
        const QVariant pid = db.conn().scalar("SELECT pg_backend_pid()");
        admin->scalar("SELECT pg_terminate_backend(?)", {pid});
        QTRY_COMPARE(admin->scalar("SELECT count(*) FROM pg_stat_activity WHERE pid=?", {pid}).toInt(), 0);
        box(&w, 0)->setText("青石一中");
        clickSave(&w);
        QCOMPARE(p.texts().size(), 1);
        QVERIFY2(p.last().startsWith("与数据库服务器的连接中断（服务器可能已重新启动），本次操作没有保存任何数据；"
                                     "已重新连接，请再做一次。"),
                 qPrintable(p.last()));
        QCOMPARE(admin->scalar("SELECT valuenr FROM stcs WHERE sm='公司名称'").toString(), before);
        p.clear();
        clickSave(&w);
        QCOMPARE(p.texts().join('|'), QString("正确参数保存完成！\n新的公司名称“青石一中”在下次启动程序后显示。"));
        QCOMPARE(stored(db.conn(), "公司名称"), QString("青石一中"));
    }

    // Saved from the menu while the program runs: the desktop keeps the name it started with; after a
    // restart it shows the new one. The window is a window of its own, not a child window.
    void companyNameAfterRestart() {
        QTemporaryDir dir;
        DatabaseBuilder::createDelivered(dir.filePath("stock.db"), "906", "system", QDate(2026, 12, 13));
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = answerLogin;
        {
            Startup s(registerWindows);
            QCOMPARE(s.run(), Startup::Outcome::Running);
            MainWindow* m = s.mainWindow();
            QCOMPARE(m->desktop()->companyText(), QString("本单位"));
            m->action("系统参数设置")->trigger();
            auto* w = m->findChild<ParameterWindow*>("FrmstcsSET");
            QVERIFY(w && w->isVisible() && w->isWindow());
            QVERIFY(!m->findWindow("FrmstcsSET"));
            m->action("系统参数设置")->trigger();
            QCOMPARE(m->findChildren<ParameterWindow*>().size(), 1);
            QCOMPARE(box(w, 0)->text(), QString("本单位"));
            box(w, 0)->setText("青石一中");
            clickSave(w);
            QCOMPARE(p.last(), QString("正确参数保存完成！\n新的公司名称“青石一中”在下次启动程序后显示。"));
            p.clear();
            clickSave(w);
            QCOMPARE(p.last(), QString("正确参数保存完成！"));
            QCOMPARE(m->desktop()->companyText(), QString("本单位"));
            QTest::mouseClick(w->findChild<QPushButton*>("Command1"), Qt::LeftButton);
            QTRY_VERIFY(!m->findChild<ParameterWindow*>("FrmstcsSET"));
        }
        Startup s(registerWindows);
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QCOMPARE(s.mainWindow()->desktop()->companyText(), QString("青石一中"));
    }

    // An operator who logs in without the right loses the open window, as with child windows.
    void closedForOperatorWithoutRight() {
        test::TestDb db;
        test::RecordingPrompter p;
        MainWindow m(db.session());
        registerWindows(m);
        m.applyRights({"系统参数设置"});
        m.action("系统参数设置")->trigger();
        QVERIFY(m.findChild<ParameterWindow*>("FrmstcsSET"));
        emit m.loggedIn("system");
        QVERIFY(m.findChild<ParameterWindow*>("FrmstcsSET"));
        m.applyRights({"操作员日志"});
        emit m.loggedIn("张三");
        QTRY_VERIFY(!m.findChild<ParameterWindow*>("FrmstcsSET"));
    }
};

QTEST_MAIN(TestParameters)
#include "test_parameters.moc"
