/*
 * programFolder returns the folder set through setProgramFolder when it is non-empty, and the
 * executable's folder otherwise. The setting is held in one function-local static.
 */
#include "core/programfolder.h"

#include <QCoreApplication>

namespace tv {

namespace {
QString& overrideFolder() {
    static QString f;
    return f;
}
}  // namespace

QString programFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) { overrideFolder() = folder; }

}  // namespace tv
