#include "core/backup.h"

#include "core/appsettings.h"
#include "core/session.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace tv {

namespace {

bool sameHour(const QDateTime& a, const QDateTime& b) {
    return a.date() == b.date() && a.time().hour() == b.time().hour();
}

// The same file, also when reached by another path or through a link.
bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), ec);
    return same && !ec;
}

// A file the engine wrote with what it keeps beside it while writing.
void removeWithJournal(const QString& file) {
    QFile::remove(file);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
}

// A part not written for this long is left from a backup that never finished; a younger one may be another
// program's backup under way on the same folder.
constexpr qint64 kStalePartSecs = 10 * 60;

void removeStaleParts(const QString& folder) {
    const QDateTime limit = QDateTime::currentDateTime().addSecs(-kStalePartSecs);
    const QFileInfoList parts = QDir(folder).entryInfoList({QStringLiteral("data*.bak.part"), QStringLiteral("data*.bak.part-*")},
                                                           QDir::Files | QDir::Hidden);
    for (const QFileInfo& fi : parts)
        if (fi.lastModified() < limit) QFile::remove(fi.absoluteFilePath());
}

// The copy is for restoring with this program: it must open with the program's database key and hold
// its tables. Throws when it does not.
void checkRestorable(const QString& copy) {
    ConnectionOptions options;
    options.readOnly = true;
    auto conn = Connection::open(copy, AppSettings::databaseKey(), options);
    for (const QString& t : schema::requiredTables())
        if (!conn->tableExists(t)) throw DbError(DbErrorKind::MissingTable, 0, QStringLiteral("缺少表 %1").arg(t), t);
}

}  // namespace

bool Backup::isBackupName(const QString& file) {
    return QFileInfo(file).fileName().endsWith(QLatin1String(".bak"), Qt::CaseInsensitive);
}

QString Backup::fileName(const QDateTime& when) {
    const QDate d = when.date();
    return QStringLiteral("data%1%2%3%4.bak").arg(d.year()).arg(d.month()).arg(d.day()).arg(when.time().hour());
}

QString Backup::destination(const QString& folder, const QDateTime& when, const QString& openFile) {
    const QDir dir(folder);
    const QString base = fileName(when);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : base.chopped(4) + QStringLiteral("_%1.bak").arg(n);
        const QFileInfo fi(dir.filePath(name));
        if (!openFile.isEmpty() && (sameFile(fi.absoluteFilePath(), openFile) ||
                                    sameFile(fi.absoluteFilePath() + QStringLiteral(".part"), openFile)))
            continue;
        // A backup's file time is the moment it was made (set when it is written).
        if (!fi.exists() || (fi.isFile() && sameHour(fi.lastModified(), when))) return fi.absoluteFilePath();
    }
}

Backup::Result Backup::run(Session& session) {
    Result r;
    const QDateTime when = session.now();
    QString folder = session.db_path;
    if (folder.isEmpty()) folder = QFileInfo(session.db_conn().fileName()).absolutePath();
    const QFileInfo dirInfo(folder);
    if (!dirInfo.isDir() || !dirInfo.isWritable()) {
        r.reason = QStringLiteral("备份文件夹不存在或不可写: %1").arg(QDir::toNativeSeparators(folder));
        return r;
    }
    removeStaleParts(folder);
    const QString openFile = session.db_conn().fileName();
    const QString dest = destination(folder, when, openFile);
    // Written under a passing name first: an earlier backup of the same name survives a failed one.
    const QString part = dest + QStringLiteral(".part");
    try {
        session.db_conn().backupTo(part);
    } catch (const std::exception& e) {
        removeWithJournal(part);
        r.reason = QString::fromUtf8(e.what());
        return r;
    }
    try {
        checkRestorable(part);
    } catch (const std::exception& e) {
        removeWithJournal(part);
        r.reason = QStringLiteral("备份文件校验失败，不能用本程序的数据库口令打开为本程序的数据库: %1 (%2)")
                       .arg(dest, QString::fromUtf8(e.what()));
        return r;
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(dest).toStdString(), ec);
    if (ec) {
        removeWithJournal(part);
        r.reason = QStringLiteral("无法写入备份文件: %1 (%2)").arg(dest, QString::fromLocal8Bit(ec.message().c_str()));
        return r;
    }
    QFile f(dest);
    if (f.open(QIODevice::ReadOnly)) f.setFileTime(when, QFileDevice::FileModificationTime);
    r.ok = true;
    r.file = dest;
    return r;
}

}  // namespace tv
