#include "core/session/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tv {

namespace {
QString& overrideFolder() {
    static QString f;
    return f;
}
}  // namespace

QString programFolderOf(const QString& executableFolder) {
    const QDir bin(executableFolder);
    if (bin.dirName() == QLatin1String("bin")) {
        // Found through the prefix the executable was installed under, never through the working folder.
        const QFileInfo share(bin.absoluteFilePath(QStringLiteral("../share/tallyvane")));
        if (share.isDir()) return QDir::cleanPath(share.absoluteFilePath());
    }
    return executableFolder;
}

QString programFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    return programFolderOf(QCoreApplication::applicationDirPath());
}

void setProgramFolder(const QString& folder) { overrideFolder() = folder; }

}  // namespace tv
