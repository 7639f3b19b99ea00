#include "app/demoinstall.h"

#include "core/appsettings.h"
#include "store/connection.h"
#include "store/databasebuilder.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tv {

QString DemoInstall::demoFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("demo.db"));
}

bool DemoInstall::createDatabase(const QString& file, bool demo, QString* error) {
    if (QFileInfo::exists(file)) {
        if (error) *error = QStringLiteral("文件已存在，未改写: %1").arg(file);
        return false;
    }
    const QString part = file + QStringLiteral(".part");
    try {
        QFile::remove(part);
        const QString key = AppSettings::databaseKey();
        DatabaseBuilder::createDelivered(part, key, AppSettings::initialPassword(), QDate::currentDate());
        if (demo) {
            auto conn = Connection::open(part, key);
            DatabaseBuilder::addDemoData(*conn, QDate::currentDate());
        }
        // Only a complete database takes the final name.
        if (!QFile::rename(part, file))
            throw std::runtime_error(QStringLiteral("无法写入 %1").arg(file).toStdString());
    } catch (const std::exception& e) {
        QFile::remove(part);
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool DemoInstall::installIfUnset(QString* error) {
    if (AppSettings::path() != QLatin1String(AppSettings::kUnset)) return true;
    const QString file = demoFile();
    const QFileInfo fi(file);
    try {
        if (!fi.exists()) {
            if (!QDir().mkpath(fi.absolutePath()))
                throw std::runtime_error(QStringLiteral("无法建立文件夹 %1").arg(fi.absolutePath()).toStdString());
            const QString part = file + QStringLiteral(".part");
            QFile::remove(part);
            const QString key = AppSettings::databaseKey();
            DatabaseBuilder::createDelivered(part, key, AppSettings::initialPassword(), QDate::currentDate());
            {
                auto conn = Connection::open(part, key);
                DatabaseBuilder::addDemoData(*conn, QDate::currentDate());
            }
            // Only a complete database takes the final name.
            if (!QFile::rename(part, file))
                throw std::runtime_error(QStringLiteral("无法写入 %1").arg(file).toStdString());
        }
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    AppSettings::setLocation(fi.absolutePath() + '/', fi.fileName());
    return true;
}

}  // namespace tv
