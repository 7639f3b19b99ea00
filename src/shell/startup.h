#pragma once
#include "core/session/databasekeys.h"

#include <QString>
#include <functional>
#include <memory>

namespace tv {

class MainWindow;
class Session;

// The program's start-up: read the database location from the settings (asking for it on the first
// run), open the database (the file, or the server when the settings choose it), load the code structure and the system parameters, show the main window
// with the splash, and log in. Any failure on the way shows the location dialog with the reason in
// one line; what the operator chooses there is stored for the next start.
class Startup {
public:
    enum class Outcome {
        Running,  // the main window is open with an operator logged in
        Ended     // the program is to end
    };
    // configure: called with the new main window before the login (registers the child windows).
    using Configure = std::function<void(MainWindow&)>;

    explicit Startup(Configure configure = {});
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    Outcome run();

    Session& session() { return *m_session; }
    MainWindow* mainWindow() const { return m_main.get(); }
    // Why the database could not be opened (empty when start-up did not fail).
    QString failureReason() const { return m_reason; }

    // One line for the operator: a missing file, a wrong key, a missing table or other damage (a damaged file
    // says so and points to the backups).
    static QString describeFailure(const std::exception& error, const QString& file);
    // The one message at start-up when the database cannot be written.
    static QString readOnlyNotice();
    // The question when the database chosen is a backup (file: its full name).
    static QString backupQuestion(const QString& file);
    // The file a new database goes to in folder: name, or name with a number added when that is taken.
    static QString freeFileName(const QString& folder, const QString& name);
    // Attempts at opening a database that another program keeps locked.
    static constexpr int kOpenAttempts = 3;

private:
    // Shows the location dialog modally and stores the location; returns the dialog's result.
    int askLocation(const QString& reason);
    // First start: the choice of a new empty database, the demo database or the location dialog. False
    // when the program is to end.
    bool firstStart();
    // Writes a new database (with the sample data when demo is set) into the user's data folder, or keeps
    // the demo database already there, and stores its location. False with a message when it failed.
    bool createInDataFolder(bool demo);
    // Opens the database and loads the code structure and parameters, retrying while it is locked.
    void openDatabase(const QString& file);
    Outcome fail(const std::exception& error, const QString& file);
    // Opens the file with the keys kept here, else with the key the operator types from its recovery
    // sheet (asked again after a wrong one, until he cancels: then the error of the kept keys is thrown).
    DatabaseKeys::Opened openWithKey(const QString& file, const Connection::Options& options, bool remember);
    // After the login: a file still on the shared key is offered a key of its own, once, to an operator
    // with the right 数据库初始化.
    void offerOwnKey();
    // A backup chosen as the database: says so and offers to copy it to a new database file first. False
    // when the operator cancels; file then names the database to open (the copy, or the backup itself).
    bool settleBackupChoice(QString& file);

    Configure m_configure;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<MainWindow> m_main;  // destroyed before the session it uses
    QString m_reason;
    bool m_sharedKey = false;  // the open file's key is the shared one
};

}  // namespace tv
