#include "core/session/programfolder.h"

#include <QDir>
#include <QtTest>

using namespace tv;

// An installed program reads its own files (manual, pictures, identity file) from <prefix>/share/tallyvane,
// found from the executable's folder; run where it was built it reads them beside the executable.
class TestInstallation : public QObject {
    Q_OBJECT

private slots:
    void programFolderOfAnExecutable_data() {
        QTest::addColumn<QString>("executableFolder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("installed") << "prefix/bin" << "prefix/share/tallyvane";
        QTest::newRow("installed, folder given with ..") << "prefix/other/../bin" << "prefix/share/tallyvane";
        QTest::newRow("a bin without the program's files") << "bare/bin" << "bare/bin";
        QTest::newRow("build tree") << "build/src/app" << "build/src/app";
    }
    void programFolderOfAnExecutable() {
        QFETCH(QString, executableFolder);
        QFETCH(QString, expected);
        QTemporaryDir root;
        const QDir r(root.path());
        for (const char* folder : {"prefix/bin", "prefix/other", "prefix/share/tallyvane", "bare/bin", "bare/share",
                                   "build/src/app", "build/src/share/tallyvane"})
            QVERIFY(r.mkpath(folder));
        QCOMPARE(QDir::cleanPath(programFolderOf(r.filePath(executableFolder))), QDir::cleanPath(r.filePath(expected)));
    }
};

QTEST_GUILESS_MAIN(TestInstallation)
#include "test_installation.moc"
