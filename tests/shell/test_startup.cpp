#include "app/demoinstall.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/testdb.h"
#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "shell/desktopwindow.h"
#include "shell/locationdialog.h"
#include "shell/mainwindow.h"
#include "core/session/programfolder.h"
#include "core/session/session.h"
#include "shell/startup.h"
#include "shell/windowtable.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/dberror.h"
#include "store/passwordhash.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QToolButton>
#include <QtTest>
#include <chrono>
#include <thread>

using namespace tv;

namespace {

// Answers the login dialog with the operator and password.
int answerLogin(QDialog& d, const QString& name, const QString& password) {
    d.findChild<QComboBox*>("combname")->setEditText(name);
    d.findChild<QLineEdit*>("txtPassword")->setText(password);
    d.findChild<QPushButton*>("cmdOK")->click();
    return d.result();
}

// Writes a delivered database file on the shared key and returns its name. The offer of a key of its
// own was made already (sharedKeyOfferedOnce is about the offer; the other tests about other things).
QString deliveredFile(const QTemporaryDir& dir, const QString& name = "stock.db", bool offered = true) {
    const QString f = dir.filePath(name);
    DatabaseBuilder::createDelivered(f, "906", "system", QDate(2026, 12, 13));
    if (offered) AppSettings::declineKeyChange(f);
    return f;
}

// Answers the first-start choice with the button of that objectName, clicked as a user does.
std::function<int(QDialog&)> firstStartChoice(const char* button) {
    return [button](QDialog& d) {
        d.show();
        auto* b = d.findChild<QPushButton*>(button);
        if (!b) return -1;
        QTest::mouseClick(b, Qt::LeftButton);
        return d.result();
    };
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<test::IsolatedProgram> m_program;

private slots:
    void initTestCase() {
        m_program = std::make_unique<test::IsolatedProgram>();
    }
    void init() { m_program->settings().clear(); }

    // No location stored: the first-start choice comes first; 打开已有数据库/连接服务器 shows the location
    // dialog; the file chosen is stored and the program ends; the next start opens that file and reaches
    // the login.
    void firstRunChoosesFileThenStarts() {
        QTemporaryDir dir;
        const QString file = deliveredFile(dir);
        {
            test::RecordingPrompter p;
            QString reason = "unset";
            p.files = {file};
            p.dialogs["Frm_firststart"] = firstStartChoice("cmdOpen");
            p.dialogs["Frm_pathset"] = [&](QDialog& d) {
                reason = static_cast<LocationDialog&>(d).reason();
                d.findChild<QToolButton*>("cmdBrowse")->click();
                return d.result();
            };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Ended);
            QCOMPARE(p.dialogsRun, (QStringList{"Frm_firststart", "Frm_pathset"}));
            QCOMPARE(reason, QString());
            QVERIFY(!s.mainWindow());  // no database access before the location is known
            QVERIFY(p.messages.isEmpty());
        }
        QCOMPARE(AppSettings::path(), dir.path() + '/');
        QCOMPARE(AppSettings::data(), QString("stock.db"));

        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QCOMPARE(p.dialogsRun, QStringList{"frmLogin"});
        MainWindow* m = s.mainWindow();
        QVERIFY(m && m->isVisible());
        QVERIFY(m->windowTitle().endsWith(dir.path() + "/stock.db"));
        QCOMPARE(s.session().current_operator, QString("system"));
        QCOMPARE(s.session().gys_struct.size(), 4);
        QVERIFY(s.session().gys_struct[0] > 0);
        QVERIFY(s.session().lookupsOpen);
        QVERIFY(m->desktop() && m->desktop()->isVisible());
        QTRY_VERIFY(!m->splash());
        QCOMPARE(s.failureReason(), QString());
    }

    // A database made before an index was added has it after the program opened it.
    void startUpCreatesAMissingIndex() {
        QTemporaryDir dir;
        const QString file = deliveredFile(dir);
        Connection::open(file, "906")->execScript("DROP INDEX ckv_kind_order");
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QCOMPARE(s.session().db_conn().scalar("SELECT count(*) FROM sqlite_master WHERE name='ckv_kind_order'").toInt(), 1);
    }

    // "确定(&Y)" without choosing stores "25" for both keys; opening that fails and the dialog shows
    // again, now saying why.
    void firstRunOkWithoutChoosingFailsToDialogAgain() {
        test::RecordingPrompter p;
        QStringList reasons;
        p.dialogs["Frm_firststart"] = firstStartChoice("cmdOpen");
        p.dialogs["Frm_pathset"] = [&](QDialog& d) {
            reasons << static_cast<LocationDialog&>(d).reason();
            d.findChild<QPushButton*>("cmdOK")->click();
            return d.result();
        };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Ended);
        QCOMPARE(p.dialogsRun, (QStringList{"Frm_firststart", "Frm_pathset", "Frm_pathset"}));
        QCOMPARE(reasons.size(), 2);
        QVERIFY(reasons[0].isEmpty());
        QVERIFY2(reasons[1].contains("文件不存在"), qPrintable(reasons[1]));
        QCOMPARE(AppSettings::path(), QString("25"));
        QCOMPARE(AppSettings::data(), QString("25"));
        QVERIFY(p.messages.isEmpty());
    }

    // 关闭 in the first-start choice, or in the location dialog after it, ends the program with nothing stored.
    void firstRunCloseEndsProgram() {
        {
            test::RecordingPrompter p;
            p.dialogs["Frm_firststart"] = firstStartChoice("cmdClose");
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Ended);
            QCOMPARE(p.dialogsRun, QStringList{"Frm_firststart"});
        }
        test::RecordingPrompter p;
        p.dialogs["Frm_firststart"] = firstStartChoice("cmdOpen");
        p.dialogs["Frm_pathset"] = [](QDialog& d) {
            d.findChild<QPushButton*>("cmdClose")->click();
            return d.result();
        };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Ended);
        QCOMPARE(p.dialogsRun, (QStringList{"Frm_firststart", "Frm_pathset"}));
        QCOMPARE(AppSettings::path(), QString("25"));
    }

    // 新建空数据库: a new database as delivered in the user's data folder, its location stored, its recovery
    // sheet shown once (saved here with the mouse: an owner-only file holding the key that opens the
    // database), the operator told where it is and how to log in; the login follows. A file already of
    // that name is never overwritten: the new one gets a free name beside it.
    void firstRunNewEmptyDatabase() {
        const QString folder = m_program->settings().dataDir() + "/Quillmere/Quillmere";
        QVERIFY(QDir().mkpath(folder));
        QFile taken(folder + "/stock.db");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("someone's data");
        taken.close();

        test::RecordingPrompter p;
        QTemporaryDir elsewhere;
        const QString sheetFile = elsewhere.filePath("sheet.txt");
        p.dialogs["Frm_firststart"] = firstStartChoice("cmdNew");
        p.dialogs["frmDatabaseKey"] = [&](QDialog& d) {
            d.show();
            p.files = {sheetFile};
            QTest::mouseClick(d.findChild<QPushButton*>("cmdSave"), Qt::LeftButton);
            QTest::mouseClick(d.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
            return d.result();
        };
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QCOMPARE(p.dialogsRun, (QStringList{"Frm_firststart", "frmDatabaseKey", "frmLogin"}));
        QFile sheet(sheetFile);
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        QCOMPARE(sheet.permissions() & 0x0077, QFileDevice::Permissions());
        const QString sheetText = QString::fromUtf8(sheet.readAll());
        const QRegularExpressionMatch keyLine = QRegularExpression("\n    ((?:[0-9A-F]{4} ){15}[0-9A-F]{4})\n").match(sheetText);
        QVERIFY2(keyLine.hasMatch(), qPrintable(sheetText));
        QVERIFY(Connection::open(folder + "/stock2.db", DatabaseKeys::fromTyped(keyLine.captured(1)))->scalar("SELECT count(*) FROM czyzd").toInt() == 1);
        QVERIFY(p.texts().first().startsWith("密钥恢复单已保存："));
        p.messages.removeFirst();
        QCOMPARE(AppSettings::path(), folder + '/');
        QCOMPARE(AppSettings::data(), QString("stock2.db"));
        QCOMPARE(p.texts(), QStringList{"已新建空数据库：" + folder + "/stock2.db\n请以操作员 system 登录（初始口令 system），"
                                        "先在 基础设置 → 初始设置 中设置编码结构和会计期间。"});
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("someone's data"));
        Connection& c = s.session().db_conn();
        QCOMPARE(c.scalar("SELECT count(*) FROM czyzd").toInt(), 1);
        QCOMPARE(c.scalar("SELECT count(*) FROM code").toInt(), 0);
        QVERIFY(!QFileInfo::exists(folder + "/stock2.db.part"));
    }

    // 打开演示数据库: the demo database (sample goods and vouchers) is written once into the user's data
    // folder and opened; chosen again on a later first start, the one there is kept with what was entered.
    void firstRunDemoDatabase() {
        const QString file = m_program->settings().dataDir() + "/Quillmere/Quillmere/demo.db";
        QVERIFY(!QFileInfo::exists(file));
        for (int round = 0; round < 2; ++round) {
            m_program->settings().clear();
            test::RecordingPrompter p;
            p.dialogs["Frm_firststart"] = firstStartChoice("cmdDemo");
            p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "王敏", "123"); };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Running);
            QCOMPARE(p.dialogsRun, (QStringList{"Frm_firststart", "frmLogin"}));
            QVERIFY(p.messages.isEmpty());
            QCOMPARE(AppSettings::databaseFile(AppSettings::path(), AppSettings::data()), file);
            Connection& c = s.session().db_conn();
            QVERIFY(c.scalar("SELECT count(*) FROM code").toInt() > 0);
            if (round == 0) c.exec("UPDATE code SET abs=? WHERE id=(SELECT min(id) FROM code)", {"试用改名"});
            else QCOMPARE(c.scalar("SELECT count(*) FROM code WHERE abs=?", {"试用改名"}).toInt(), 1);
        }
    }

    // A file from another machine: the keys kept here do not open it, so its key is asked for; a wrong
    // one asks again, the one from its recovery sheet (typed in groups) opens it and is kept for the next
    // start, which asks nothing.
    void keyTypedFromTheRecoverySheet() {
        QTemporaryDir dir;
        const QString file = dir.filePath("moved.db");
        const QString key = DatabaseKeys::generate();
        DatabaseBuilder::createDelivered(file, key, "system", QDate(2026, 12, 13));
        AppSettings::setLocation(dir.path() + '/', "moved.db");
        {
            test::RecordingPrompter p;
            p.inputs = {"1234", DatabaseKeys::forSheet(key)};
            p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Running);
            QCOMPARE(p.inputPrompts.size(), 2);
            QVERIFY(p.inputPrompts[0].contains(file));
            QVERIFY(p.inputPrompts[1].startsWith("输入的密钥不能打开这个数据文件"));
            QCOMPARE(p.inputTitles[0], QString("数据库密钥"));
            QVERIFY(p.messages.isEmpty());  // a file on a key of its own is offered nothing
        }
        QCOMPARE(DatabaseKeys::kept(file), key);
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QVERIFY(p.inputPrompts.isEmpty());
    }

    // A file on the shared key is offered a key of its own after the login of an operator with the right
    // 数据库初始化, once: accepted, the file is re-encrypted (the shared key stops opening it), the new
    // sheet is shown, and the change is in the operator log. An operator without the right is not asked.
    void sharedKeyOfferedOnce() {
        QTemporaryDir dir;
        const QString file = deliveredFile(dir, "stock.db", false);
        {
            auto c = Connection::open(file, "906");
            c->exec("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('李明', ?, 0)", {passwordhash::hash("li")});
        }
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        {
            test::RecordingPrompter p;
            p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "李明", "li"); };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Running);
            QVERIFY(p.messages.isEmpty());
        }
        {
            test::RecordingPrompter p;
            p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
            p.dialogs["frmDatabaseKey"] = [](QDialog& d) {
                d.show();
                QTest::mouseClick(d.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
                return d.result();
            };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Running);
            QCOMPARE(p.messages.size(), 2);
            QVERIFY(p.messages[0].text.contains("公开密钥"));
            QVERIFY(p.messages[1].text.startsWith("密钥恢复单还没有打印或保存"));
            QCOMPARE(p.dialogsRun, (QStringList{"frmLogin", "frmDatabaseKey"}));
            QCOMPARE(s.session().db_conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm='更换数据库密钥'").toInt(), 1);
        }
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::open(file, "906"));
        QVERIFY(Connection::open(file, DatabaseKeys::kept(file))->scalar("SELECT count(*) FROM czyzd").toInt() == 2);

        // Declined elsewhere: another file on the shared key, answered No, is not asked again.
        const QString other = deliveredFile(dir, "other.db", false);
        AppSettings::setLocation(dir.path() + '/', "other.db");
        for (int round = 0; round < 2; ++round) {
            test::RecordingPrompter p;
            p.answers = {MsgResult::No};
            p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Running);
            QCOMPARE(p.messages.size(), round == 0 ? 1 : 0);
        }
        QVERIFY(Connection::open(other, "906")->scalar("SELECT count(*) FROM czyzd").toInt() == 1);
    }

    // 系统设置 → 数据库密钥: the open file's recovery sheet with its key in groups; 更换密钥 (clicked) gives
    // the file a new key, shown at once, and the old key no longer opens it. An operator without the
    // right 数据库初始化 finds the item greyed.
    void databaseKeyFromTheMenu() {
        QTemporaryDir dir;
        const QString file = dir.filePath("own.db");
        QString error;
        const QString key = DatabaseKeys::create(file, false, QDate(2026, 12, 14)).value;
        AppSettings::setLocation(dir.path() + '/', "own.db");
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        QStringList shown;
        p.dialogs["frmDatabaseKey"] = [&](QDialog& d) {
            d.show();
            auto* keyLabel = d.findChild<QLabel*>("lblKey");
            shown << keyLabel->text();
            QTest::mouseClick(d.findChild<QPushButton*>("cmdChange"), Qt::LeftButton);
            shown << keyLabel->text();
            QTest::mouseClick(d.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
            return d.result();
        };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QAction* item = s.mainWindow()->action("数据库密钥");
        QVERIFY(item && item->isEnabled());
        item->trigger();
        QCOMPARE(shown.size(), 2);
        const QStringList groups = DatabaseKeys::forSheet(key).split(' ');
        QCOMPARE(shown[0], groups.mid(0, 8).join(' ') + '\n' + groups.mid(8).join(' '));
        const QString fresh = DatabaseKeys::kept(file);
        QVERIFY(fresh != key);
        QCOMPARE(shown[1].remove('\n').remove(' '), DatabaseKeys::forSheet(fresh).remove(' '));
        QCOMPARE(p.texts().size(), 2);  // the change asked first; closing before printing or saving asked
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::open(file, key));
        QCOMPARE(s.session().db_conn().scalar("SELECT count(*) FROM czyzd").toInt(), 1);  // still at work

        s.mainWindow()->applyRights({});
        QVERIFY(!item->isEnabled());
    }

    // Each way the stored database can fail reaches the location dialog, without a message box,
    // with the reason in one line; the stored location stays as it was.
    void failuresReachLocationDialog_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing" << "文件不存在";
        QTest::newRow("wrong key") << "key" << "口令错误";
        QTest::newRow("not a database") << "garbage" << "不是数据文件";
        QTest::newRow("cut at a page") << "cut page" << "可能已损坏";
        QTest::newRow("cut within a page") << "cut within" << "可能已损坏";
        QTest::newRow("missing ztinfo") << "drop ztinfo" << "缺少表 ztinfo";
        QTest::newRow("missing stcs") << "drop stcs" << "缺少表 stcs";
        QTest::newRow("missing czyzd (login load)") << "drop czyzd" << "缺少表 czyzd";
        QTest::newRow("unreadable parameter") << "param" << "数据文件有误";
    }
    void failuresReachLocationDialog() {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString file = dir.filePath("stock.db");
        if (damage != "missing") deliveredFile(dir);
        if (damage == "key") {
            QSettings("Quillmere", "Quillmere").setValue("database/key", "907");
        } else if (damage == "garbage") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, 'x'));
        } else if (damage.startsWith("cut ")) {
            QFile f(file);
            const qint64 pages = f.size() / 1024;
            QVERIFY(pages > 4);
            QVERIFY(f.resize(pages / 2 * 1024 + (damage == "cut within" ? 512 : 0)));
        } else if (damage.startsWith("drop ")) {
            auto c = Connection::open(file, "906");
            c->exec("DROP TABLE " + damage.mid(5));
        } else if (damage == "param") {
            auto c = Connection::open(file, "906");
            QCOMPARE(c->exec("UPDATE stcs SET valuenr='abc' WHERE sm='灯光控制'"), 1);
        }
        AppSettings::setLocation(dir.path() + '/', "stock.db");

        test::RecordingPrompter p;
        QString shown;
        bool reasonVisible = false;
        p.dialogs["Frm_pathset"] = [&](QDialog& d) {
            shown = d.findChild<QLabel*>("lblReason")->text();
            reasonVisible = !d.findChild<QLabel*>("lblReason")->isHidden();
            return int(QDialog::Accepted);
        };
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Ended);
        QCOMPARE(p.dialogsRun, QStringList{"Frm_pathset"});
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        if (damage.startsWith("cut ")) {
            // A file of ours cut short is not a wrong key: the way back is a backup.
            QVERIFY2(!shown.contains("口令") && shown.contains("备份"), qPrintable(shown));
        }
        QVERIFY(reasonVisible);
        QVERIFY(!shown.contains('\n'));
        QCOMPARE(s.failureReason(), shown);
        QVERIFY(p.messages.isEmpty());
        if (s.mainWindow()) QVERIFY(!s.mainWindow()->isVisible());
        QCOMPARE(AppSettings::path(), dir.path() + '/');
        QCOMPARE(AppSettings::data(), QString("stock.db"));
        QSettings("Quillmere", "Quillmere").remove("database/key");
    }

    // A backup chosen as the database: the operator is told before it is opened and may work on a copy
    // of it (checked, stored as the location); the backup itself stays as it was. 取消 opens nothing.
    void backupChosenAsDatabase() {
        QTemporaryDir dir;
        const QString bak = deliveredFile(dir, "data2026121310.bak");
        auto bytes = [](const QString& f) {
            QFile file(f);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes(bak);
        AppSettings::setLocation(dir.path() + '/', "data2026121310.bak");
        const QString question = Startup::backupQuestion(bak);
        QVERIFY(question.contains("备份文件") && question.contains(bak));
        {
            test::RecordingPrompter p;
            p.answers = {MsgResult::Cancel};
            QString shown;
            p.dialogs["Frm_pathset"] = [&](QDialog& d) {
                shown = static_cast<LocationDialog&>(d).reason();
                return int(QDialog::Rejected);
            };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Ended);
            QCOMPARE(p.texts(), QStringList{question});
            QCOMPARE(p.messages.first().buttons, MsgButtons::YesNoCancel);
            QCOMPARE(p.dialogsRun, QStringList{"Frm_pathset"});
            QVERIFY2(shown.contains("备份文件"), qPrintable(shown));
        }
        const QString restored = dir.filePath("restored.db");
        AppSettings::declineKeyChange(restored);  // a copy on the shared key is offered its own: not here
        AppSettings::declineKeyChange(bak);
        {
            test::RecordingPrompter p;
            p.answers = {MsgResult::Yes};
            p.files = {restored};
            p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Running);
            QCOMPARE(p.texts(), QStringList{question});
            QCOMPARE(p.proposedFiles, QStringList{dir.filePath("data2026121310.db")});
            QCOMPARE(QFileInfo(s.session().db_conn().fileName()).fileName(), QString("restored.db"));
            QCOMPARE(AppSettings::data(), QString("restored.db"));
            QCOMPARE(AppSettings::path(), dir.path() + '/');
            s.session().db_conn().exec("INSERT INTO wlzd(wlcode, name, zzbj) VALUES ('01', 'A', 1)");
        }
        QCOMPARE(bytes(bak), before);
        QCOMPARE(Connection::open(restored, "906")->scalar("SELECT count(*) FROM wlzd").toInt(), 1);
        QCOMPARE(Connection::open(bak, "906")->scalar("SELECT count(*) FROM wlzd").toInt(), 0);
        {
            // 否: the backup itself, as chosen.
            AppSettings::setLocation(dir.path() + '/', "data2026121310.bak");
            test::RecordingPrompter p;
            p.answers = {MsgResult::No};
            p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
            Startup s;
            QCOMPARE(s.run(), Startup::Outcome::Running);
            QCOMPARE(p.texts(), QStringList{question});
            QVERIFY(p.proposedFiles.isEmpty());
            QCOMPARE(QFileInfo(s.session().db_conn().fileName()).fileName(), QString("data2026121310.bak"));
        }
    }

    // Choosing another file from the failure dialog stores it for the next start.
    void failureDialogChoiceIsStored() {
        QTemporaryDir dir;
        const QString good = deliveredFile(dir, "good.db");
        AppSettings::setLocation(dir.path() + "/gone/", "stock.db");
        test::RecordingPrompter p;
        p.files = {good};
        p.dialogs["Frm_pathset"] = [](QDialog& d) {
            d.findChild<QToolButton*>("cmdBrowse")->click();
            return d.result();
        };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Ended);
        QCOMPARE(AppSettings::path(), dir.path() + '/');
        QCOMPARE(AppSettings::data(), QString("good.db"));
    }

    // Cancel at the first login ends the program.
    void loginCancelEnds() {
        QTemporaryDir dir;
        deliveredFile(dir);
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.findChild<QPushButton*>("cmdCancel")->click();
            return d.result();
        };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Ended);
        QVERIFY(s.mainWindow()->hasEnded());
        QVERIFY(!s.mainWindow()->isVisible());
    }

    // A database that cannot be written: one message after the login, a lasting notice in the status
    // bar, windows open without writing the operator log, and a save is refused in words.
    void readOnlyDatabaseSaysSo() {
        QTemporaryDir dir;
        const QString file = deliveredFile(dir);
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        Connection::open(file, "906")->exec("INSERT INTO bmzd(bmcode, name, zzbj, cg) VALUES ('01', '总仓库', 1, '2')");
        QSettings("Quillmere", "Quillmere").setValue("database/read_only", true);
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s(registerWindows);
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QCOMPARE(p.texts(), QStringList{Startup::readOnlyNotice()});
        QVERIFY(s.mainWindow()->readOnlyShown());
        // Windows open to be read, without an error about what they would have written.
        for (const char* window : {"Frm_czyrz", "Form_bmbmdy"}) {
            QVERIFY2(s.mainWindow()->openWindow(window), window);
            QVERIFY(s.mainWindow()->findWindow(window)->close());
        }
        QCOMPARE(p.texts().join('\n'), Startup::readOnlyNotice());
        s.mainWindow()->close();
        auto check = Connection::open(file, "906");
        QCOMPARE(check->scalar("SELECT count(*) FROM czyrz").toInt(), 0);
    }

    // An ordinary start shows no read-only notice.
    void writableDatabaseHasNoNotice() {
        QTemporaryDir dir;
        deliveredFile(dir);
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QVERIFY(p.messages.isEmpty());
        QVERIFY(!s.mainWindow()->readOnlyShown());
    }

    // The server's client library is opened on the first use of a server: a program on the database file
    // runs without it (and without the libraries it brings).
    void fileStartUpLeavesTheServerLibraryUnloaded() {
        const auto libpqMapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libpq.so");
        };
        if (libpqMapped()) QSKIP("an earlier test of this run spoke to the server");
        QTemporaryDir dir;
        deliveredFile(dir);
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QVERIFY(!libpqMapped());
    }

    // Another program in the middle of a save: start-up waits for it and reaches the login.
    void startWhileAnotherProgramSaves() {
        QTemporaryDir dir;
        const QString file = deliveredFile(dir);
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        auto writer = Connection::open(file, "906");
        writer->execScript("BEGIN EXCLUSIVE");
        writer->exec("INSERT INTO czyrz(czyname, czyxm) VALUES ('other', 'x')");
        std::thread finish([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            writer->execScript("COMMIT");
        });
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        const Startup::Outcome outcome = s.run();
        finish.join();
        QCOMPARE(p.dialogsRun, QStringList{"frmLogin"});
        QCOMPARE(outcome, Startup::Outcome::Running);
    }

    // Unreadable picture files in the program folder fall back to the built-in ones.
    void brokenPicturesNeverFail() {
        QTemporaryDir dir;
        deliveredFile(dir);
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        for (const char* name : {"backvelk.wmf", "backsd.wmf", "active.bmp"}) {
            QFile f(m_program->filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        for (const char* name : {"backvelk.wmf", "backsd.wmf", "active.bmp"}) QFile::remove(m_program->filePath(name));
    }

    // "选择数据库": the dialog is not modal; choosing a file stores it and ends the program.
    void selectDatabaseFromMenu() {
        QTemporaryDir dir;
        deliveredFile(dir);
        const QString other = deliveredFile(dir, "other.db");
        AppSettings::setLocation(dir.path() + '/', "stock.db");
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        MainWindow* m = s.mainWindow();
        m->action("选择数据库")->trigger();
        auto* dlg = m->findChild<LocationDialog*>("Frm_pathset");
        QVERIFY(dlg && dlg->isVisible() && !dlg->isModal());
        QCOMPARE(dlg->findChild<QLineEdit*>("Text1")->text(), dir.path() + "/stock.db");
        // "确定(&Y)" changes nothing.
        dlg->findChild<QPushButton*>("cmdOK")->click();
        QTest::qWait(10);
        QVERIFY(!m->hasEnded());
        m->action("选择数据库")->trigger();
        dlg = m->findChild<LocationDialog*>("Frm_pathset");
        QVERIFY(dlg);
        p.files = {other};
        dlg->findChild<QToolButton*>("cmdBrowse")->click();
        QTRY_VERIFY(m->hasEnded());
        QCOMPARE(AppSettings::data(), QString("other.db"));
        QCOMPARE(AppSettings::path(), dir.path() + '/');
    }

    // Start-up reads the code structure and the eight parameters of kind "st": names are compared
    // trimmed, unknown names and other kinds are skipped, the later of two rows wins; the code
    // structure cannot hold a Null.
    void codeStructureAndParameters() {
        test::TestDb db;
        Connection& c = db.conn();
        c.exec("UPDATE ztinfo SET gys_cd=2, gys_1=3, gys_2=4, gys_3=0, ly_cd=1, ly_1=5, spkm_cd=3, spkm_6=0");
        c.exec("UPDATE stcs SET valuenr='旧名称' WHERE sm='公司名称'");
        c.exec("INSERT INTO stcs(sm, valuenr, lx) VALUES ('  公司名称  ', '  青石一中 ', 'st')");
        c.exec("INSERT INTO stcs(sm, valuenr, lx) VALUES ('地址', '别的种类', 'zz')");
        c.exec("INSERT INTO stcs(sm, valuenr, lx) VALUES ('不认识', 'x', 'st')");
        c.exec("UPDATE stcs SET valuenr='1' WHERE sm='灯光控制'");
        c.exec("UPDATE stcs SET valuenr=' 存 ' WHERE sm='存款口令'");
        Session& s = db.session();
        s.loadCodeStructure();
        s.load_system_parameters();
        QCOMPARE(s.gys_struct, (QVector<int>{2, 3, 4, 0}));
        QCOMPARE(s.ly_struct.at(0), 1);
        QCOMPARE(s.ly_struct.at(1), 5);
        QCOMPARE(s.spkm_struct.size(), 7);
        QCOMPARE(s.params.sys_company, QStringLiteral("青石一中"));
        QCOMPARE(s.params.sys_address, QString());
        QVERIFY(s.params.sys_light_control);
        QVERIFY(s.params.sys_bill_preview);
        QVERIFY(!s.params.sys_choose_printer);
        QCOMPARE(s.params.sys_deposit_code, QStringLiteral(" 存 "));

        QVERIFY_THROWS_EXCEPTION(DbError, c.exec("UPDATE ztinfo SET ly_2=NULL"));
    }

    // The installer's part of the run command: with no location stored, a demo database is written
    // to the application data folder and its location stored; a stored location is left alone.
    void installDemo() {
        const std::optional<Refusal> refusal = DemoInstall::installIfUnset();
        QVERIFY2(!refusal, qPrintable(refusal ? refusal->text : QString()));
        const QString file = DemoInstall::demoFile();
        QVERIFY(file.startsWith(m_program->settings().dataDir()));
        QVERIFY(QFile::exists(file));
        QCOMPARE(AppSettings::path() + AppSettings::data(), file);
        QVERIFY(AppSettings::path().endsWith('/'));

        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = [](QDialog& d) { return answerLogin(d, "system", "system"); };
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QVERIFY(s.session().rs_gysbm.rowCount() > 0);
        QVERIFY(s.session().rs_lybm.rowCount() > 0);

        // A stored location is kept, and an existing demo file is not rewritten.
        AppSettings::setLocation("/elsewhere/", "x.db");
        QVERIFY(!DemoInstall::installIfUnset());
        QCOMPARE(AppSettings::path(), QString("/elsewhere/"));
        const QDateTime written = QFileInfo(file).lastModified();
        AppSettings::setLocation("25", "25");
        QVERIFY(!DemoInstall::installIfUnset());
        QCOMPARE(QFileInfo(file).lastModified(), written);
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
