/*
 * Drives start-up and the location dialog against a PostgreSQL server named in the settings as a
 * connection string. Each test makes its own PgTestDb, fills it with deliver where the program's
 * rows are needed, stores the engine through AppSettings, and answers dialogs through a
 * RecordingPrompter keyed by dialog objectName. Failures of the server are expected in the
 * location dialog as a one-line reason, and a refused choice in the dialog as one message with the
 * settings unchanged. One IsolatedProgram holds the settings for the whole class; init clears them
 * and stores a fixed file location that later checks prove untouched.
 */
#include "core/session/appsettings.h"
#include "core/session/passwordvault.h"
#include "core/session/session.h"
#include "fixtures/isolatedsettings.h"
#include "fixtures/pgtestdb.h"
#include "fixtures/testdb.h"
#include "core/session/programfolder.h"
#include "shell/locationdialog.h"
#include "shell/mainwindow.h"
#include "shell/startup.h"
#include "store/databasebuilder.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace tv;
using test::PgTestDb;

namespace {

// Fills the login dialog with operator system and its password, clicks OK and returns the dialog's
// result as the answer; it depends on the objectNames combname, txtPassword and cmdOK.
int answerLogin(QDialog& d) {
    d.findChild<QComboBox*>("combname")->setEditText("system");
    d.findChild<QLineEdit*>("txtPassword")->setText("system");
    d.findChild<QPushButton*>("cmdOK")->click();
    return d.result();
}

// A server database as delivered: the schema and the metadata rows.
void deliver(PgTestDb& db) { DatabaseBuilder::writeMetadata(db.conn(), "system", QDate(2026, 12, 13)); }

// A connection string that cannot succeed, a socket directory that does not exist and port 1, used
// both in the settings and typed into the dialog.
const QString kUnreachable = "host=/nonexistent/socket/dir port=1 user=postgres dbname=stock";

// Clicks by objectName with a real mouse event, so the dialog must be shown; a missing or hidden
// button fails with its name, and that QVERIFY2 returns from this helper only, not from the
// calling test.
void click(QWidget* dialog, const char* name) {
    auto* w = dialog->findChild<QAbstractButton*>(name);
    QVERIFY2(w && w->isVisible(), name);
    QTest::mouseClick(w, Qt::LeftButton);
}

// Replaces the service text the way a user would, by click, select all, Delete and typing, so the
// field receives key events rather than a setText.
void typeService(QWidget* dialog, const QString& text) {
    auto* box = dialog->findChild<QLineEdit*>("txtService");
    QVERIFY(box && box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// A keyring double: what was kept and what was asked for.
class RecordingVault : public PasswordVault {
public:
    // The double is installed in the constructor and removed in the destructor, so PasswordVault
    // uses it exactly for the scope that declares it.
    RecordingVault() { PasswordVault::install(this); }
    ~RecordingVault() override { PasswordVault::install(nullptr); }
    // Records every service asked for, whether found or not, and answers only with a password kept
    // under that exact string.
    std::optional<QString> read(const QString& service) override {
        reads << service;
        return kept.contains(service) ? std::optional<QString>(kept.value(service)) : std::nullopt;
    }
    // With refuse set nothing is kept and a refusal is returned; otherwise the password is stored
    // under the service, replacing any earlier one, and nullopt means it was kept.
    std::optional<Refusal> write(const QString& service, const QString& password) override {
        if (refuse) return refused("locked");
        kept.insert(service, password);
        return std::nullopt;
    }
    QMap<QString, QString> kept;
    QStringList reads;
    bool refuse = false;
};

// Concatenates every readable file under the isolated config directory, subfolders included, so a
// test can search all stored settings text whichever file it landed in.
QString settingsText(const test::IsolatedSettings& s) {
    QString all;
    QDirIterator it(s.configDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
}

}  // namespace

// The program on a PostgreSQL server: start-up from the settings, and the location dialog's engine choice.
class TestServerLocation : public QObject {
    Q_OBJECT
    std::unique_ptr<test::IsolatedProgram> m_program;

private slots:
    // One isolated program for the whole class; every test shares it and init resets its settings.
    void initTestCase() {
        m_program = std::make_unique<test::IsolatedProgram>();
    }
    void init() {
        m_program->settings().clear();
        // A fixed file location is stored before each test so the server tests can show the file
        // keys survive a change of engine.
        AppSettings::setLocation("/data/stores/", "stock.db");
    }

    // The settings name a server: start-up opens it, reads its parameters and the operator logs in;
    // the file's location keys are not touched.
    void startsOnTheServer() {
        TV_REQUIRE_PG();
        PgTestDb db;
        deliver(db);
        // The company name is changed on the server, so the session parameter checked below can
        // only have come from this database.
        db.conn().exec("UPDATE stcs SET valuenr='服务器上的单位' WHERE sm='公司名称'");
        AppSettings::setDatabaseEngine(AppSettings::Engine::Server, db.conninfo());
        test::RecordingPrompter p;
        // Only the login is answered; dialogsRun then proves no other dialog appeared.
        p.dialogs["frmLogin"] = answerLogin;
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QCOMPARE(p.dialogsRun, QStringList{"frmLogin"});
        QVERIFY(p.messages.isEmpty());
        QVERIFY(s.session().db_conn().fileName().startsWith("PostgreSQL"));
        QVERIFY2(s.mainWindow()->windowTitle().contains("服务器 " + db.conninfo()),
                 qPrintable(s.mainWindow()->windowTitle()));
        QCOMPARE(s.session().current_operator, QString("system"));
        QCOMPARE(s.session().params.sys_company, QString("服务器上的单位"));
        // The file location stored in init is still there after a server start.
        QCOMPARE(AppSettings::path(), QString("/data/stores/"));
        QCOMPARE(AppSettings::data(), QString("stock.db"));
        s.mainWindow()->close();
    }

    // database/read_only on the server as on the file: the notice after the login, no operator-log
    // entries, and whatever still tries to write is refused by the server, also after a reconnect.
    void readOnlySettingOnTheServer() {
        TV_REQUIRE_PG();
        PgTestDb db;
        deliver(db);
        AppSettings::setDatabaseEngine(AppSettings::Engine::Server, db.conninfo());
        // The read-only flag is written straight into the settings the program reads, under the
        // same organisation and application names.
        QSettings("Quillmere", "Quillmere").setValue("database/read_only", true);
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = answerLogin;
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        QCOMPARE(p.texts(), QStringList{Startup::readOnlyNotice()});
        QVERIFY(s.mainWindow()->readOnlyShown());
        Connection& c = s.session().db_conn();
        QVERIFY(c.isReadOnly());
        // True only when the write throws a DbError of kind ReadOnly; a successful write or
        // another error kind gives false.
        auto refusedWrite = [&] {
            try {
                c.exec("UPDATE stcs SET valuenr='x' WHERE sm='公司名称'");
            } catch (const DbError& e) {
                return e.kind() == DbError::Kind::ReadOnly;
            }
            return false;
        };
        QVERIFY(refusedWrite());
        // A lost connection comes back read-only.
        const qint64 backend = c.scalar("SELECT pg_backend_pid()").toLongLong();
        db.conn().exec("SELECT pg_terminate_backend(?)", {backend});
        QVERIFY_THROWS_EXCEPTION(DbError, c.scalar("SELECT 1"));
        QVERIFY(refusedWrite());
        s.mainWindow()->close();
        // No rows in czyrz and an unchanged company name show that nothing was written during the
        // whole session.
        QCOMPARE(db.conn().scalar("SELECT count(*) FROM czyrz").toInt(), 0);
        QVERIFY(db.conn().scalar("SELECT valuenr FROM stcs WHERE sm='公司名称'").toString() != "x");
    }

    // A server that cannot be used reaches the location dialog with the reason in one line, as the file
    // does, without a message box; the settings stay as they were.
    void serverFailuresReachLocationDialog_data() {
        // Each row gives a damage to apply and a fragment the dialog's reason must contain.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cannot connect") << "unreachable" << "无法连接数据库服务器";
        QTest::newRow("empty database") << "empty" << "不是本程序的数据库：缺少表 ztinfo";
        QTest::newRow("missing table") << "drop stcs" << "不是本程序的数据库：缺少表 stcs";
        QTest::newRow("unreadable parameter") << "param" << "服务器上的数据库有误";
    }
    void serverFailuresReachLocationDialog() {
        TV_REQUIRE_PG();
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        // Only the empty case passes false, and deliver is never called for it, so it ends up
        // without the ztinfo table the reason names.
        PgTestDb db(damage != "empty");
        QString service = db.conninfo();
        if (damage == "unreachable") service = kUnreachable;
        // deliver is only needed where the failure comes after the tables are found: a dropped
        // table or a bad parameter row.
        if (damage.startsWith("drop ") || damage == "param") deliver(db);
        // mid(5) removes the "drop " prefix, so "drop stcs" runs DROP TABLE stcs CASCADE.
        if (damage.startsWith("drop ")) db.conn().execScript("DROP TABLE " + damage.mid(5) + " CASCADE");
        // A non-numeric value goes into the 灯光控制 row, which start-up reads as a flag, giving the
        // parameter-error reason.
        if (damage == "param") db.conn().exec("UPDATE stcs SET valuenr='abc' WHERE sm='灯光控制'");
        AppSettings::setDatabaseEngine(AppSettings::Engine::Server, service);

        test::RecordingPrompter p;
        QString shown;
        // The dialog answers Accepted without choosing anything and the run still ends; shown
        // keeps the reason label for the checks.
        p.dialogs["Frm_pathset"] = [&](QDialog& d) {
            shown = d.findChild<QLabel*>("lblReason")->text();
            return int(QDialog::Accepted);
        };
        p.dialogs["frmLogin"] = answerLogin;
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Ended);
        QCOMPARE(p.dialogsRun, QStringList{"Frm_pathset"});
        // The reason must name both the cause and the service that was tried.
        QVERIFY2(shown.contains(reason) && shown.contains(service), qPrintable(shown));
        QVERIFY(!shown.contains('\n'));
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(AppSettings::databaseEngine(), AppSettings::Engine::Server);
        QCOMPARE(AppSettings::databaseService(), service);
        QCOMPARE(AppSettings::path(), QString("/data/stores/"));
    }

    // A password in the settings is refused with a message, and nothing connects with it.
    void passwordInSettingsIsRefused() {
        TV_REQUIRE_PG();
        PgTestDb db;
        deliver(db);
        // A password appended to a working connection string must be rejected before any
        // connection is made.
        AppSettings::setDatabaseEngine(AppSettings::Engine::Server, db.conninfo() + " password=secret");
        test::RecordingPrompter p;
        QString shown, offered = "unset";
        p.dialogs["Frm_pathset"] = [&](QDialog& d) {
            shown = d.findChild<QLabel*>("lblReason")->text();
            offered = d.findChild<QLineEdit*>("txtService")->text();
            // Rejecting ends the run at the dialog.
            return int(QDialog::Rejected);
        };
        p.dialogs["frmLogin"] = answerLogin;
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Ended);
        QCOMPARE(p.messages.size(), 1);
        QVERIFY2(p.last().contains("含有口令") && p.last().contains(".pgpass"), qPrintable(p.last()));
        QVERIFY(!p.last().contains("secret") && !shown.contains("secret"));
        QCOMPARE(offered, QString());  // the text with the password is not shown again
        QCOMPARE(p.dialogsRun, QStringList{"Frm_pathset"});
        // No main window and a closed session show that nothing connected with that password.
        QVERIFY(!s.mainWindow());
        QVERIFY(!s.session().isOpen());
    }

    // The operator chooses the server with the mouse: a password, an unreachable server and a database
    // that is not ours are refused in words and nothing is stored; a good one is stored and ends the
    // program, the file's keys kept. Choosing the file again switches back to the same file.
    void dialogSwitchesEngineWithTheMouse() {
        TV_REQUIRE_PG();
        PgTestDb good;
        deliver(good);
        PgTestDb notOurs(false);
        test::RecordingPrompter p;
        {
            // The dialog is built directly, outside Startup; the prompter still collects its
            // messages.
            LocationDialog d("/data/stores/", "stock.db");
            // The spy counts requests to end the program; each refused choice must leave it at
            // zero.
            QSignalSpy ends(&d, &LocationDialog::programEndRequested);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QVERIFY(d.findChild<QRadioButton*>("optFile")->isChecked());
            QVERIFY(!d.findChild<QLineEdit*>("txtService")->isVisible());
            click(&d, "optServer");
            QVERIFY(!d.findChild<QLineEdit*>("Text1")->isVisible());
            // No keyring: nowhere to keep a typed password, so no box for one.
            QVERIFY(!d.findChild<QLineEdit*>("txtServerPassword")->isVisible());

            // Each pair is a service to type and a fragment the single resulting message must
            // contain.
            const QStringList refused[] = {{good.conninfo() + " password=secret", "含有口令"},
                                           {kUnreachable, "无法连接数据库服务器"},
                                           {notOurs.conninfo(), "不是本程序的数据库"}};
            for (const QStringList& c : refused) {
                // Clearing before each attempt lets every iteration expect exactly one message.
                p.clear();
                typeService(&d, c[0]);
                click(&d, "cmdOK");
                QCOMPARE(p.messages.size(), 1);
                QVERIFY2(p.last().contains(c[1]) && !p.last().contains("secret"), qPrintable(p.last()));
                QVERIFY(d.isVisible());
                QCOMPARE(AppSettings::databaseEngine(), AppSettings::Engine::File);
                QCOMPARE(AppSettings::databaseService(), QString());
            }
            QCOMPARE(ends.count(), 0);

            p.clear();
            typeService(&d, good.conninfo());
            d.grab().save(QDir::temp().filePath("tallyvane-location-server.png"));
            click(&d, "cmdOK");
            QVERIFY(p.messages.isEmpty());
            QCOMPARE(d.result(), int(LocationDialog::Chosen));
            QCOMPARE(ends.count(), 1);
            QCOMPARE(AppSettings::databaseEngine(), AppSettings::Engine::Server);
            QCOMPARE(AppSettings::databaseService(), good.conninfo());
            QCOMPARE(AppSettings::path(), QString("/data/stores/"));
            QCOMPARE(AppSettings::data(), QString("stock.db"));
        }
        {
            // A second dialog reads the stored settings, so it opens with the server chosen and
            // the stored service filled in.
            LocationDialog d("/data/stores/", "stock.db");
            QSignalSpy ends(&d, &LocationDialog::programEndRequested);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QVERIFY(d.findChild<QRadioButton*>("optServer")->isChecked());
            QCOMPARE(d.findChild<QLineEdit*>("txtService")->text(), good.conninfo());
            click(&d, "optFile");
            // Switching back shows the path joined from the kept path and name, so the file keys
            // survived the server choice.
            QCOMPARE(d.findChild<QLineEdit*>("Text1")->text(), QString("/data/stores/stock.db"));
            d.grab().save(QDir::temp().filePath("tallyvane-location-file.png"));
            click(&d, "cmdOK");
            QCOMPARE(d.result(), int(LocationDialog::Chosen));
            QCOMPARE(ends.count(), 1);
            QCOMPARE(AppSettings::databaseEngine(), AppSettings::Engine::File);
            QCOMPARE(AppSettings::path(), QString("/data/stores/"));
            QVERIFY(p.messages.isEmpty());
        }
    }

    // With a keyring, a password typed beside the service is tried, then kept in the keyring and never in
    // the settings; start-up asks the keyring for it. A keyring that refuses leaves the settings as they were.
    // The server checks the password (the role tv_clerk logs in with one): a wrong one is refused in words
    // that do not repeat it, and nothing is kept.
    void keyringKeepsThePassword() {
        TV_REQUIRE_PG();
        PgTestDb db;
        deliver(db);
        // A known password, so messages and settings files can be searched for it.
        const QString password = "Pw-in-keyring-71";
        // Creates the login role tv_clerk, ignoring duplicate_object so a role left by an earlier
        // run is reused with its password reset; the grants let it use the delivered tables.
        db.conn().execScript(QStringLiteral(
            "DO $$ BEGIN CREATE ROLE tv_clerk LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$; "
            "ALTER ROLE tv_clerk PASSWORD '%1'; "
            "GRANT ALL ON ALL TABLES IN SCHEMA public TO tv_clerk; "
            "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO tv_clerk").arg(password));
        // The clerk's string is the fixture's with the user swapped; the QVERIFY catches a fixture
        // string quoted differently, where nothing would be replaced.
        const QString clerk = QString(db.conninfo()).replace("user='postgres'", "user='tv_clerk'");
        QVERIFY(clerk.contains("user='tv_clerk'"));
        // From here on a vault is installed, so the dialog shows the password box.
        RecordingVault vault;
        test::RecordingPrompter p;
        p.dialogs["frmLogin"] = answerLogin;
        {
            LocationDialog d("/data/stores/", "stock.db");
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            click(&d, "optServer");
            typeService(&d, clerk);
            // A wrong password for the clerk: the server refuses it, one message results, nothing
            // is kept and the engine stays on file.
            QTest::keyClicks(d.findChild<QLineEdit*>("txtServerPassword"), "Wrong-pw-5");
            click(&d, "cmdOK");
            QCOMPARE(p.messages.size(), 1);
            QVERIFY2(!p.last().contains("Wrong-pw-5"), qPrintable(p.last()));
            QVERIFY(d.isVisible());
            QVERIFY(vault.kept.isEmpty());
            QCOMPARE(AppSettings::databaseEngine(), AppSettings::Engine::File);
            p.clear();
        }
        // Refusing comes first, then accepting, so only the second round may store anything.
        for (bool refuse : {true, false}) {
            vault.refuse = refuse;
            LocationDialog d("/data/stores/", "stock.db");
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            click(&d, "optServer");
            typeService(&d, clerk);
            auto* box = d.findChild<QLineEdit*>("txtServerPassword");
            QVERIFY(box->isVisible());
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClicks(box, password);
            if (!refuse) d.grab().save(QDir::temp().filePath("tallyvane-location-keyring.png"));
            click(&d, "cmdOK");
            if (refuse) {
                QCOMPARE(p.messages.size(), 1);
                QVERIFY2(p.last().contains("钥匙环") && !p.last().contains(password), qPrintable(p.last()));
                QVERIFY(d.isVisible());
                QCOMPARE(AppSettings::databaseEngine(), AppSettings::Engine::File);
                p.clear();
            } else {
                QVERIFY(p.messages.isEmpty());
                QCOMPARE(d.result(), int(LocationDialog::Chosen));
            }
        }
        // Exactly one entry, service string to password, written by the accepting round alone.
        QCOMPARE(vault.kept, (QMap<QString, QString>{{clerk, password}}));
        QCOMPARE(AppSettings::databaseService(), clerk);
        // The password is in no settings file, while the server choice itself is stored there.
        QVERIFY(!settingsText(m_program->settings()).contains(password));
        QVERIFY(settingsText(m_program->settings()).contains("postgresql"));

        // Reads are cleared so only start-up's lookups are counted.
        vault.reads.clear();
        Startup s;
        QCOMPARE(s.run(), Startup::Outcome::Running);
        // Start-up asks the keyring exactly once, under the stored service string.
        QCOMPARE(vault.reads, QStringList{clerk});
        s.mainWindow()->close();
    }
};

QTEST_MAIN(TestServerLocation)
#include "test_serverlocation.moc"
