#pragma once
#include <QSize>
#include <QString>

namespace tv {

// The per-user settings store: database location, database key and helper programs.
// Application "Quillmere", section "main_path", keys "path" and "data" ("25" = not set).
class AppSettings {
public:
    static constexpr const char* kUnset = "25";

    static QString path();
    static QString data();
    static void setLocation(const QString& path, const QString& data);
    // Makes the settings file readable by its owner only (settings written here are kept so).
    static void keepPrivate();
    // Full file name of the database from path + data; separators doubled at the join count once.
    static QString databaseFile(const QString& path, const QString& data);

    // Which engine holds the data (database/engine): the encrypted file (the default) or a PostgreSQL
    // server named by databaseService().
    enum class Engine { File, Server };
    static Engine databaseEngine();
    // database/service: a service name of pg_service.conf or a connection text without a password.
    static QString databaseService();
    // Stores the engine and, for the server, the service; the file location keys stay as they are.
    static void setDatabaseEngine(Engine engine, const QString& service = QString());

    // The key shared by database files made before each had a key of its own (default "906"): they open
    // with it and are offered a key of their own (see DatabaseKeys).
    static QString databaseKey();
    // Whether the offer of a key of its own was already made for that file (database/key_offered).
    static bool keyChangeDeclined(const QString& file);
    static void declineKeyChange(const QString& file);
    // Page cache of the program's connection in MiB (database/cache_mb, default 64): repeated reads of a
    // report do not decrypt the same pages again.
    static int databaseCacheMb();
    // Opens the database for reading only (database/read_only, default false), e.g. a reviewer's copy.
    static bool databaseReadOnly();
    // Whether reports read from a standby of the server's list of hosts (database/reports_on_standby,
    // default false: everything on the primary).
    static bool reportsOnStandby();
    static void setReportsOnStandby(bool on);
    static QString initialPassword();    // the delivered password of the operator "system"
    static QString calculatorProgram();  // default: a calculator found on the machine
    static QString systemInfoProgram();  // default: a system-information program found on the machine

    // The size an operator gave a child window (section windows, key <window name>/size; invalid when
    // none), and whether he left it maximised (<window name>/maximised).
    static QSize windowSize(const QString& window);
    static bool windowMaximised(const QString& window);
    static void setWindowSize(const QString& window, const QSize& size, bool maximised);
    // A choice of the label print the operator made last (section labels: kind, layout, qr, per_unit);
    // fallback when none was made.
    static QString labelChoice(const QString& key, const QString& fallback);
    static void setLabelChoice(const QString& key, const QString& value);
};

}  // namespace tv
