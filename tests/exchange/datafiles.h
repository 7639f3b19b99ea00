#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace tv::test {

// A file of tests/exchange/data (files other programs wrote, and bad files): beside this header, which the
// compiler names from the build folder (the parent of the test's own folder).
inline QString data(const char* name) {
    const QString source = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).filePath(QString::fromUtf8(__FILE__));
    return QFileInfo(source).absoluteDir().filePath(QStringLiteral("data/") + QLatin1String(name));
}

}  // namespace tv::test
