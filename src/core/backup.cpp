#include "core/backup.h"

#include "core/session.h"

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

}  // namespace

QString Backup::fileName(const QDateTime& when) {
    const QDate d = when.date();
    return QStringLiteral("data%1%2%3%4.bak").arg(d.year()).arg(d.month()).arg(d.day()).arg(when.time().hour());
}

QString Backup::destination(const QString& folder, const QDateTime& when) {
    const QDir dir(folder);
    const QString base = fileName(when);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : base.chopped(4) + QStringLiteral("_%1.bak").arg(n);
        const QFileInfo fi(dir.filePath(name));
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
    const QString dest = destination(folder, when);
    // Written under a passing name first: an earlier backup of the same name survives a failed one.
    const QString part = dest + QStringLiteral(".part");
    try {
        session.db_conn().backupTo(part);
    } catch (const std::exception& e) {
        r.reason = QString::fromUtf8(e.what());
        return r;
    }
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(dest).toStdString(), ec);
    if (ec) {
        QFile::remove(part);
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
