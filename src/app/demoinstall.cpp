#include "app/demoinstall.h"

#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tv {

QString DemoInstall::demoFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("demo.db"));
}

bool DemoInstall::createDatabase(const QString& file, bool demo, const QString& key, QString* error) {
    return !DatabaseKeys::create(file, demo, QDate::currentDate(), key, error).isEmpty();
}

bool DemoInstall::installIfUnset(QString* error) {
    if (AppSettings::path() != QLatin1String(AppSettings::kUnset)) return true;
    const QString file = demoFile();
    const QFileInfo fi(file);
    if (!fi.exists() && DatabaseKeys::create(file, true, QDate::currentDate(), {}, error).isEmpty()) return false;
    AppSettings::setLocation(fi.absolutePath() + '/', fi.fileName());
    return true;
}

}  // namespace tv
