/*
 * Puts a demo database in place on first run and writes new databases for the command line.
 * installIfUnset() acts only while the stored location is still the unset marker: it creates
 * demo.db with sample data if that file is missing, then stores its folder and file name as the
 * location.
 */
#include "app/demoinstall.h"

#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tv {

// The demo database's path: demo.db in the user's writable application data folder.
QString DemoInstall::demoFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("demo.db"));
}

// The result of DatabaseKeys::create carries a refusal only when nothing could be written, and
// that refusal is passed on.
std::optional<Refusal> DemoInstall::createDatabase(const QString& file, bool demo, const QString& key) {
    return DatabaseKeys::create(file, demo, QDate::currentDate(), key).refusal;
}

std::optional<Refusal> DemoInstall::installIfUnset() {
    if (AppSettings::path() != QLatin1String(AppSettings::kUnset)) return std::nullopt;
    const QString file = demoFile();
    const QFileInfo fi(file);
    // An existing demo.db is kept as it is and only its location is stored.
    if (!fi.exists())
        if (auto made = DatabaseKeys::create(file, true, QDate::currentDate()); !made) return made.refusal;
    // The folder is stored with a trailing '/', separately from the file name.
    AppSettings::setLocation(fi.absolutePath() + '/', fi.fileName());
    return std::nullopt;
}

}  // namespace tv
