/*
 * Reads and writes the per-user settings through QSettings under one organisation and application
 * name. Each accessor opens a fresh QSettings object and reads or writes one group of keys. The
 * setters that go through save() sync at once and narrow the file's permissions; the other setters
 * leave the writing to QSettings. Getters supply defaults, and for the two helper programs they
 * search the PATH when nothing is stored.
 */
#include "core/session/appsettings.h"

#include "store/privatefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tv {

namespace {
// A new object on every call; QSettings objects with the same names share one store within the
// process, so a value set through one is read through the next.
QSettings store() { return QSettings(QStringLiteral("Quillmere"), QStringLiteral("Quillmere")); }

// Writes the settings out, readable by their owner only (they name the database and the server).
void save(QSettings& s) {
    // sync first so the file is written, and exists, before its permissions are narrowed.
    s.sync();
    privatefile::restrict(s.fileName());
}

// The first name found on the PATH wins, in the order given; the result is empty when none is
// installed.
QString firstProgram(const QStringList& names) {
    for (const QString& n : names) {
        const QString p = QStandardPaths::findExecutable(n);
        if (!p.isEmpty()) return p;
    }
    return {};
}
}  // namespace

// kUnset is returned when the key is absent.
QString AppSettings::path() { return store().value("main_path/path", kUnset).toString(); }
QString AppSettings::data() { return store().value("main_path/data", kUnset).toString(); }

void AppSettings::setLocation(const QString& path, const QString& data) {
    auto s = store();
    s.setValue("main_path/path", path);
    s.setValue("main_path/data", data);
    save(s);
}

QString AppSettings::databaseFile(const QString& path, const QString& data) {
    QString p = path;
    while (p.endsWith('/') || p.endsWith('\\')) p.chop(1);
    return QDir::cleanPath(p + '/' + data);
}

AppSettings::Engine AppSettings::databaseEngine() {
    // Only "postgresql", trimmed and in any case, selects the server; a missing key or any other
    // value means the file.
    return store().value("database/engine", "sqlite").toString().trimmed().compare("postgresql", Qt::CaseInsensitive) == 0
               ? Engine::Server
               : Engine::File;
}

QString AppSettings::databaseService() { return store().value("database/service").toString().trimmed(); }

void AppSettings::setDatabaseEngine(Engine engine, const QString& service) {
    auto s = store();
    s.setValue("database/engine", engine == Engine::Server ? "postgresql" : "sqlite");
    // Choosing the file leaves any stored service in place, so switching back to the server finds
    // it again.
    if (engine == Engine::Server) s.setValue("database/service", service.trimmed());
    save(s);
}

QString AppSettings::databaseKey() { return store().value("database/key", "906").toString(); }
void AppSettings::keepPrivate() {
    QSettings s = store();
    // There is nothing to restrict until the file has been written once.
    if (QFileInfo::exists(s.fileName())) privatefile::restrict(s.fileName());
}

bool AppSettings::keyChangeDeclined(const QString& file) {
    // Paths are compared after cleanPath, so "a//b.db" and "a/b.db" count as the same file.
    return store().value("database/key_offered").toStringList().contains(QDir::cleanPath(file));
}

void AppSettings::declineKeyChange(const QString& file) {
    auto s = store();
    QStringList files = s.value("database/key_offered").toStringList();
    // A file already listed is not added twice.
    if (!files.contains(QDir::cleanPath(file))) files << QDir::cleanPath(file);
    s.setValue("database/key_offered", files);
    save(s);
}

int AppSettings::databaseCacheMb() {
    bool ok = false;
    const int mb = store().value("database/cache_mb", 64).toInt(&ok);
    // An unreadable or negative value falls back to 64, and large ones are capped: "abc" or -5
    // gives 64, 10000 gives 4096, and 0 stays 0.
    return ok && mb >= 0 ? qMin(mb, 4096) : 64;
}

bool AppSettings::databaseReadOnly() { return store().value("database/read_only", false).toBool(); }

bool AppSettings::reportsOnStandby() { return store().value("database/reports_on_standby", false).toBool(); }

void AppSettings::setReportsOnStandby(bool on) { store().setValue("database/reports_on_standby", on); }

QString AppSettings::initialPassword() {
    return store().value("database/initial_password", "system").toString();
}

QString AppSettings::calculatorProgram() {
    const QString v = store().value("programs/calculator").toString();
    // A stored program wins even if it is no longer installed; only an empty value starts the
    // search.
    return v.isEmpty() ? firstProgram({"gnome-calculator", "kcalc", "galculator", "qalculate-gtk", "xcalc"}) : v;
}

QString AppSettings::systemInfoProgram() {
    const QString v = store().value("programs/sysinfo").toString();
    return v.isEmpty() ? firstProgram({"hardinfo", "gnome-system-monitor", "ksysguard", "xfce4-taskmanager"}) : v;
}

QSize AppSettings::windowSize(const QString& window) {
    return store().value(QStringLiteral("windows/%1/size").arg(window)).toSize();
}

bool AppSettings::windowMaximised(const QString& window) {
    return store().value(QStringLiteral("windows/%1/maximised").arg(window), false).toBool();
}

void AppSettings::setWindowSize(const QString& window, const QSize& size, bool maximised) {
    QSettings s = store();
    // An invalid size is not stored, so the size kept before stays.
    if (size.isValid()) s.setValue(QStringLiteral("windows/%1/size").arg(window), size);
    s.setValue(QStringLiteral("windows/%1/maximised").arg(window), maximised);
}

QString AppSettings::labelChoice(const QString& key, const QString& fallback) {
    return store().value(QStringLiteral("labels/") + key, fallback).toString();
}

void AppSettings::setLabelChoice(const QString& key, const QString& value) {
    QSettings s = store();
    s.setValue(QStringLiteral("labels/") + key, value);
}

}  // namespace tv
