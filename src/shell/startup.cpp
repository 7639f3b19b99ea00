/*
 * Drives the start-up: reads the stored location, settles a first run or a chosen backup file, and
 * opens the file or server database. A file is opened with its key, retrying while it is locked
 * and asking for a typed key when no kept key fits, and its schema is brought up to date. Then the
 * main window is built, the operator logs in, and a file still on the shared key is offered one of
 * its own. Any std::exception on the way reaches run's catch, where fail turns it into one line,
 * closes the main window if it was made and shows the location dialog.
 */
#include "shell/startup.h"

#include "core/session/appsettings.h"
#include "core/admin/backup.h"
#include "core/session/databasekeys.h"
#include "core/admin/operatorlogin.h"
#include "core/stock/openingbalances.h"
#include "core/onhand/periodclosings.h"
#include "core/session/serverdatabase.h"
#include "shell/databasekeydialog.h"
#include "shell/firststartdialog.h"
#include "shell/locationdialog.h"
#include "shell/mainwindow.h"
#include "widgets/prompter.h"
#include "core/session/session.h"
#include "store/connection.h"
#include "store/dberror.h"
#include "store/databasebuilder.h"
#include "store/schema.h"
#include "widgets/helpmanual.h"

#include <QApplication>
#include <QDir>
#include <QDate>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace tv {

// The session exists before any main window, so the location and connection can be set on it
// first.
Startup::Startup(Configure configure) : m_configure(std::move(configure)), m_session(std::make_unique<Session>()) {}

Startup::~Startup() {
    // Child windows write their log entries while the session is still open.
    m_main.reset();
}

// Picks the message by the DbError kind; a different exception, or a kind not listed, gets the
// generic 数据文件有误 line with the error text folded to one line by simplified().
QString Startup::describeFailure(const std::exception& error, const QString& file) {
    const auto* db = dynamic_cast<const DbError*>(&error);
    const QString message = db ? db->message() : QString::fromUtf8(error.what());
    if (db) {
        switch (db->kind()) {
        case DbErrorKind::MissingFile:
            return QStringLiteral("无法打开数据文件：文件不存在或无法读取（%1）").arg(file);
        case DbErrorKind::NotADatabaseOrWrongKey:
            return QStringLiteral("无法打开数据文件：数据库口令错误或不是数据文件（%1）").arg(file);
        case DbErrorKind::MissingTable:
            return QStringLiteral("数据文件缺少表 %1（%2）").arg(db->subject(), file);
        case DbErrorKind::Busy:
            return QStringLiteral("数据文件正被其他程序占用，多次等待后仍未能打开，请稍后再启动（%1）").arg(file);
        case DbErrorKind::Io:
            return QStringLiteral("读取数据文件时出错（磁盘或网络共享）：%1（%2）").arg(message.simplified(), file);
        default: break;
        }
    }
    return QStringLiteral("数据文件有误：%1（%2）").arg(message.simplified(), file);
}

// The dialog's result is returned as it is; the file location it shows is written to the session
// and the settings whenever its engine is File, whether it was accepted or not.
int Startup::askLocation(const QString& reason) {
    Session& s = *m_session;
    LocationDialog dialog(s.db_path, s.db_name, reason);
    const int result = Prompter::instance().exec(dialog);
    // The server's settings are stored by the dialog itself; the file's location stays as it was then.
    if (dialog.engine() == AppSettings::Engine::File) {
        s.db_path = dialog.path();
        s.db_name = dialog.data();
        AppSettings::setLocation(s.db_path, s.db_name);
    }
    return result;
}

// The server's own wording is used when a server is set, else describeFailure. A main window that
// was already made is closed, together with its splash, before the modal location dialog. The
// result is always Ended.
Startup::Outcome Startup::fail(const std::exception& error, const QString& file) {
    m_reason = m_session->db_server.isEmpty() ? describeFailure(error, file)
                                              : ServerDatabase::describeFailure(error, m_session->db_server);
    if (m_main) {
        m_main->closeSplash();
        m_main->close();
    }
    askLocation(m_reason);
    return Outcome::Ended;
}

QString Startup::readOnlyNotice() {
    return QStringLiteral("数据库以只读方式打开（文件或所在文件夹不能写入，或设置中选了只读）：可以查询和打印，"
                          "但保存、删除等修改都不能进行，操作员日志也不会记录。");
}

QString Startup::backupQuestion(const QString& file) {
    return QStringLiteral("所选的数据文件是一个备份文件：%1\n直接使用它，每次保存都会改动这个备份。\n"
                          "是否先把它复制为一个新的数据文件，以后使用新的文件？\n"
                          "（选\"否\"直接使用备份文件，选\"取消\"不打开它）")
        .arg(QDir::toNativeSeparators(file));
}

// Yes copies the backup to a new file and opens the copy; No leaves file as it is, so the backup
// itself is opened; Cancel or closing the box returns false. Yes is the default button.
bool Startup::settleBackupChoice(QString& file) {
    Session& s = *m_session;
    switch (msgBox(backupQuestion(file), MsgIcon::Question, MsgButtons::YesNoCancel, nullptr, MsgResult::Yes)) {
    case MsgResult::Yes: break;
    case MsgResult::No: return true;
    default: return false;
    }
    const QFileInfo backup(file);
    // The first proposal is the backup's name with its last suffix replaced by .db, in the same
    // folder: a.bak gives a.db.
    QString proposed = backup.absoluteDir().filePath(backup.completeBaseName() + QStringLiteral(".db"));
    // Repeats until a name is accepted. A file that already exists, or a name Backup::isBackupName
    // accepts, is refused with a message and becomes the next proposal; an empty answer (cancel)
    // returns false.
    for (;;) {
        const QString target = Prompter::instance().saveFileName(nullptr, QStringLiteral("复制为新的数据文件"),
                                                                 QStringLiteral("数据文件 (*.db);;所有文件 (*)"), proposed);
        if (target.isEmpty()) return false;
        const QFileInfo fi(target);
        if (fi.exists() || Backup::isBackupName(target)) {
            msgBox(fi.exists() ? QStringLiteral("文件已存在，未改写：%1\n请另选一个文件名。").arg(QDir::toNativeSeparators(target))
                               : QStringLiteral("新的数据文件不能以 .bak 结尾：%1").arg(QDir::toNativeSeparators(target)),
                   MsgIcon::Exclamation);
            proposed = target;
            continue;
        }
        // A checked copy through the engine (keyed like the backup), read from the backup without changing it.
        ConnectionOptions options;
        options.readOnly = true;
        // Passes false for remember, unlike the open in openDatabase; a wrong key still goes
        // through the typed-key prompt in openWithKey.
        const DatabaseKeys::Opened backupFile = openWithKey(file, options, false);
        // A key that is not the shared one is kept under the target's path before the copy is
        // written. A refusal is thrown as a runtime_error with its text, which run's catch hands
        // to fail.
        if (!DatabaseKeys::isShared(backupFile.key)) {
            if (const std::optional<Refusal> refusal = DatabaseKeys::keep(target, backupFile.key))
                throw std::runtime_error(refusal->text.toStdString());
        }
        backupFile.conn->backupTo(target);
        // db_path gets a trailing slash, as in createInDataFolder. file is rebuilt from the stored
        // pair, so the caller opens the copy and not the backup.
        s.db_path = fi.absolutePath() + '/';
        s.db_name = fi.fileName();
        AppSettings::setLocation(s.db_path, s.db_name);
        file = AppSettings::databaseFile(s.db_path, s.db_name);
        return true;
    }
}

namespace {

// A database made before a table, index, parameter or right was added gets it now (not when it cannot be
// written); a table that keeps figures of the closed periods gets them at once.
void bringUpToDate(Connection& conn) {
    // Only names that ensureIndexes reports as newly made trigger the fill-ins, so a database that
    // already had those tables is not filled again on later starts.
    const QStringList created = schema::ensureIndexes(conn);
    if (created.contains(QStringLiteral("qmjc"))) PeriodClosings::update(conn);
    if (created.contains(QStringLiteral("qcjc"))) OpeningBalances::keepClosingTotals(conn);
    DatabaseBuilder::bringUpToDate(conn);  // parameters and rights added since
}

}  // namespace

void Startup::openDatabase(const QString& file) {
    Session& s = *m_session;
    // A server database has no retry loop and no key handling; m_sharedKey stays false, so
    // offerOwnKey skips it too.
    if (!s.db_server.isEmpty()) {
        // The server makes a busy operator's lock wait itself (lock_timeout).
        s.setConnection(ServerDatabase::open(s.db_server, AppSettings::databaseReadOnly()));
        ServerDatabase::attachReports(s);
        s.loadCodeStructure();
        s.load_system_parameters();
        bringUpToDate(s.db_conn());
        return;
    }
    // Cache size and read-only come from the settings; the same options are used for every
    // attempt.
    Connection::Options options;
    options.cacheMb = AppSettings::databaseCacheMb();
    options.readOnly = AppSettings::databaseReadOnly();
    // Another program saving on the same file holds its lock for a moment: each attempt waits for it
    // (the busy timeout), and a start-up that still meets it tries again before giving up.
    for (int attempt = 1;; ++attempt) {
        try {
            DatabaseKeys::Opened opened = openWithKey(file, options, true);
            // Set on each successful open, so offerOwnKey knows whether the file is still on the
            // shared key.
            m_sharedKey = DatabaseKeys::isShared(opened.key);
            s.setConnection(std::move(opened.conn));
            s.loadCodeStructure();
            s.load_system_parameters();
            bringUpToDate(s.db_conn());
            return;
        } catch (const DbError& e) {
            if (e.kind() != DbErrorKind::Busy || attempt >= kOpenAttempts) throw;
            // Cleared before sleeping, so the next attempt starts with no connection rather than a
            // half-loaded one.
            s.setConnection(nullptr);
            QThread::msleep(200);
        }
    }
}

// First tries only the kept keys (empty typed list). Only a wrong-key or not-a-database error
// leads to asking the operator, with the attempt number passed to the dialog. A wrong typed key
// asks again, and any other error kind is thrown as it is.
DatabaseKeys::Opened Startup::openWithKey(const QString& file, const Connection::Options& options, bool remember) {
    try {
        return DatabaseKeys::open(file, options, {}, remember);
    } catch (const DbError& e) {
        if (e.kind() != DbErrorKind::NotADatabaseOrWrongKey) throw;
        // None of the keys kept here fits: the operator may have the file's recovery sheet.
        for (int attempt = 1;; ++attempt) {
            const QString typed = DatabaseKeyDialog::askKey(file, attempt);
            // This bare throw rethrows e, the error from the kept keys, because it sits in e's
            // handler and outside the handler for again.
            if (typed.isEmpty()) throw;
            try {
                return DatabaseKeys::open(file, options, {typed}, remember);
            } catch (const DbError& again) {
                if (again.kind() != DbErrorKind::NotADatabaseOrWrongKey) throw;
            }
        }
    }
}

// Returns at once for a server, a read-only session, a file not on the shared key, a file already
// declined, or an operator without 数据库初始化. The decline is recorded before the question, so neither
// No nor a later failed change brings the question back.
void Startup::offerOwnKey() {
    Session& s = *m_session;
    const QString file = AppSettings::databaseFile(s.db_path, s.db_name);
    if (!m_sharedKey || !s.db_server.isEmpty() || s.isReadOnly() || AppSettings::keyChangeDeclined(file) ||
        !OperatorLogin::rights(s.db_conn(), s.current_operator).contains(QStringLiteral("数据库初始化")))
        return;
    // Asked once per file; 系统设置 → 数据库密钥 makes the change later.
    AppSettings::declineKeyChange(file);
    if (msgBox(QStringLiteral("这个数据文件仍使用所有副本共用的公开密钥：任何拿到文件的人都能读出其中的数据。\n"
                              "是否现在为它换上一个只属于它的随机密钥？（以后也可以在 系统设置 → 数据库密钥 中更换）"),
               MsgIcon::Question, MsgButtons::YesNo, m_main.get(), MsgResult::Yes) != MsgResult::Yes)
        return;
    // A failed or cancelled change leaves m_sharedKey true; only after a successful one is the
    // recovery sheet for the newly kept key shown.
    if (!DatabaseKeyDialog::changeKey(s, m_main.get(), false)) return;
    m_sharedKey = false;
    DatabaseKeyDialog sheet(file, DatabaseKeys::kept(file), DatabaseKeyDialog::Use::NewDatabase, nullptr, m_main.get());
    Prompter::instance().exec(sheet);
}

// Counts up from 2 until neither the name nor its .part companion exists in the folder: with
// stock.db taken, the result is stock2.db, then stock3.db.
QString Startup::freeFileName(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QFileInfo fi(name);
    QString candidate = name;
    for (int n = 2; QFileInfo::exists(dir.filePath(candidate)) ||
                    QFileInfo::exists(dir.filePath(candidate + QStringLiteral(".part")));
         ++n)
        candidate = QStringLiteral("%1%2.%3").arg(fi.completeBaseName()).arg(n).arg(fi.suffix());
    return candidate;
}

// The demo always uses the fixed name demo.db and is created only when no such file exists; a new
// empty database takes the first free stock.db name. The location is stored on every successful
// path, an existing demo included.
bool Startup::createInDataFolder(bool demo) {
    Session& s = *m_session;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An existing demo database is opened as it is: what was entered in it is the user's.
    const QString name = demo ? QStringLiteral("demo.db") : freeFileName(folder, QStringLiteral("stock.db"));
    const QString file = QDir(folder).filePath(name);
    if (!(demo && QFileInfo(file).isFile())) {
        // Created with today's date; made holds either the new key or the reason for refusal,
        // which is shown and returns false so that firstStart asks again.
        const Refusable<QString> made = DatabaseKeys::create(file, demo, QDate::currentDate());
        if (!made) {
            msgBox(QStringLiteral("未能建立数据文件 %1：%2").arg(QDir::toNativeSeparators(file), made.why()), MsgIcon::Critical);
            return false;
        }
        const QString& key = made.value;
        // A demo database skips both the key sheet and the first-login message.
        if (!demo) {
            // Shown once, now: without the sheet a copy of the file cannot be opened elsewhere.
            DatabaseKeyDialog sheet(file, key, DatabaseKeyDialog::Use::NewDatabase);
            Prompter::instance().exec(sheet);
            msgBox(QStringLiteral("已新建空数据库：%1\n请以操作员 system 登录（初始口令 %2），"
                                  "先在 基础设置 → 初始设置 中设置编码结构和会计期间。")
                       .arg(QDir::toNativeSeparators(file), AppSettings::initialPassword()));
        }
    }
    s.db_path = folder + '/';
    s.db_name = name;
    AppSettings::setLocation(s.db_path, s.db_name);
    return true;
}

// Loops on the first-start choice. A failed creation shows the dialog again; an existing database
// returns whether the location dialog was accepted; any other result, such as closing the dialog,
// returns false.
bool Startup::firstStart() {
    for (;;) {
        FirstStartDialog dialog(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        switch (Prompter::instance().exec(dialog)) {
        case FirstStartDialog::NewDatabase:
            if (createInDataFolder(false)) return true;
            break;  // said why; choose again
        case FirstStartDialog::DemoDatabase:
            if (createInDataFolder(true)) return true;
            break;
        case FirstStartDialog::ExistingDatabase:
            return askLocation(QString()) == QDialog::Accepted;
        default:
            return false;
        }
    }
}

// Order matters: the database is open before the main window exists, and configure registers the
// windows before startUp and login. Any std::exception becomes Ended through fail, with the file
// name known so far, which is empty when the error comes before the file name is computed.
Startup::Outcome Startup::run() {
    Session& s = *m_session;
    HelpManual::enableF1();
    QString file;
    try {
        s.db_path = AppSettings::path();
        s.db_name = AppSettings::data();
        if (AppSettings::databaseEngine() == AppSettings::Engine::Server) {
            const QString service = AppSettings::databaseService();
            // A password in the settings is refused before anything connects with it.
            if (auto refusal = ServerDatabase::checkText(service)) {
                m_reason = refusal->text;
                msgBox(refusal->text, refusal->icon);
                askLocation(m_reason);
                return Outcome::Ended;
            }
            s.db_server = service;
        }
        // Only a file location can be unset; with a server service set, the first-run dialogs are
        // skipped.
        if (s.db_server.isEmpty() && s.db_path == QLatin1String(AppSettings::kUnset)) {
            // First run: no location stored yet.
            if (!firstStart()) return Outcome::Ended;
        }
        file = AppSettings::databaseFile(s.db_path, s.db_name);
        // Only an existing file with a backup name raises the question; settleBackupChoice may
        // change file to the copy's path.
        if (s.db_server.isEmpty() && Backup::isBackupName(file) && QFileInfo(file).isFile() &&
            !settleBackupChoice(file)) {
            m_reason = QStringLiteral("所选的数据文件是备份文件，未打开（%1）").arg(file);
            askLocation(m_reason);
            return Outcome::Ended;
        }
        openDatabase(file);

        m_main = std::make_unique<MainWindow>(s);
        if (m_configure) m_configure(*m_main);
        m_main->startUp();
        // A cancelled login has already closed the main window; it stays owned by m_main until
        // Startup is destroyed.
        if (!m_main->login()) return Outcome::Ended;
        if (s.isReadOnly())
            msgBox(readOnlyNotice(), MsgIcon::Exclamation, MsgButtons::Ok, m_main.get());
        // Runs last, so its question comes after the read-only notice and is judged by the rights
        // of the operator who has just logged in.
        offerOwnKey();
        return Outcome::Running;
    } catch (const std::exception& e) {
        return fail(e, file);
    }
}

}  // namespace tv
