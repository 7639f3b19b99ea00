/*
 * Checks how the identity texts in "appreadme.txt" are read and shown: ClsAppname's seven fields
 * with and without the file, the splash window's texts, picture loading from the program folder,
 * and the About dialog with its system-information button. initTestCase points the program folder
 * at a private temporary folder for the whole run. cleanup deletes the identity file after every
 * case, so each case sees the built-in values unless it writes its own file first.
 */
#include "fixtures/isolatedsettings.h"
#include "fixtures/testdb.h"
#include "shell/aboutdialog.h"
#include "core/session/clsappname.h"
#include "widgets/picture.h"
#include "core/session/programfolder.h"
#include "shell/splashwindow.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;

class TestIdentity : public QObject {
    Q_OBJECT
    std::unique_ptr<test::IsolatedSettings> m_settings;
    // Serves as the program folder for every case; it is deleted with the test object.
    QTemporaryDir m_programDir;

    // Truncates, so a short file fully replaces a longer one; a failed QVERIFY returns from this
    // helper only, and the calling case goes on.
    void writeIdentity(const QByteArray& bytes) {
        QFile f(m_programDir.filePath("appreadme.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase() {
        m_settings = std::make_unique<test::IsolatedSettings>();
        setProgramFolder(m_programDir.path());
    }
    void cleanup() { QFile::remove(m_programDir.filePath("appreadme.txt")); }

    void identityFile_data() {
        const ClsAppname def;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");  // appname, ver, co, email, tel, add, home
        const QStringList defaults{def.strAppname(), def.strAppVer(), def.strCo(), def.strEmail(),
                                   def.strTel(),     def.strAdd(),    def.strHome()};
        // Both rows expect the built-in values; identityFile writes nothing for the "no file" tag,
        // while "empty file" writes zero bytes.
        QTest::newRow("no file") << QByteArray() << defaults;
        QTest::newRow("empty file") << QByteArray("") << defaults;
        QTest::newRow("three lines")
            << QByteArray("仓储管家\nV9.9\n北城物资公司\n")
            << QStringList{"仓储管家", "V9.9", "北城物资公司", def.strEmail(), def.strTel(), def.strAdd(), def.strHome()};
        // Only the first seven lines count and the carriage returns are dropped: "h" and "i" are
        // ignored.
        QTest::newRow("crlf, more than seven lines")
            << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\n")
            << QStringList{"a", "b", "c", "d", "e", "f", "g"};
        // The same kind of text encoded as GB18030 instead of UTF-8 must decode to the same
        // strings.
        QStringEncoder gb("GB18030");
        QTest::newRow("GB18030") << QByteArray(gb(QStringLiteral("库存系统\nV2\n南方公司")))
                                 << QStringList{"库存系统", "V2", "南方公司", def.strEmail(), def.strTel(), def.strAdd(),
                                                def.strHome()};
    }
    void identityFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        if (QTest::currentDataTag() != QByteArray("no file")) writeIdentity(bytes);
        ClsAppname a;
        a.GetAppInfo();
        const QStringList got{a.strAppname(), a.strAppVer(), a.strCo(), a.strEmail(), a.strTel(), a.strAdd(), a.strHome()};
        QCOMPARE(got, expected);
        // A new ClsAppname on which GetAppInfo was not called keeps its built-in version, whatever
        // the file holds.
        QCOMPARE(ClsAppname().strAppVer(), QString("V3.1"));
        QVERIFY(!a.strCoE().isEmpty());
    }

    // Without "active.bmp" (or with a broken one) the splash still shows its texts.
    void splashShowsIdentity() {
        writeIdentity("仓储管家\nV9.9\n北城物资公司\n");
        {
            SplashWindow s;
            QCOMPARE(s.objectName(), QString("Frm_active"));
            QCOMPARE(s.productText(), QString("仓储管家"));
            QCOMPARE(s.companyText(), QString("北城物资公司"));
            QVERIFY(!s.grab().isNull());
        }
        // A file of the right name that is not a bitmap must not stop the splash or blank its
        // texts.
        QFile f(m_programDir.filePath("active.bmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("broken");
        f.close();
        SplashWindow s;
        QCOMPARE(s.productText(), QString("仓储管家"));
        QFile::remove(m_programDir.filePath("active.bmp"));
    }

    // A readable picture file in the program folder replaces the built-in one.
    void pictureFileReplacesBuiltIn() {
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(m_programDir.filePath("cz.png")));
        // The PNG content is given a .gif name, so the loader must read by content, not by
        // extension.
        QVERIFY(QFile::rename(m_programDir.filePath("cz.png"), m_programDir.filePath("cz.gif")));
        const QImage got = Picture::load("cz.gif", QSize(20, 20)).toImage();
        // The 10x10 image is scaled to the requested 20x20.
        QCOMPARE(got.size(), QSize(20, 20));
        QCOMPARE(QColor(got.pixel(10, 10)), QColor(Qt::red));
        QFile::remove(m_programDir.filePath("cz.gif"));
        // With the file removed, the built-in picture is used, and its centre pixel is not red.
        QVERIFY(QColor(Picture::load("cz.gif", QSize(20, 20)).toImage().pixel(10, 10)) != QColor(Qt::red));
        QVERIFY(Picture::load("nothing.wmf").isNull());
    }

    void aboutBox() {
        writeIdentity("仓储管家\nV9.9\n北城物资公司\nkf@example.cn\n");
        AboutDialog d;
        QCOMPARE(d.objectName(), QString("frmAbout"));
        QCOMPARE(d.windowTitle(), QString("关于Quillmere"));
        QCOMPARE(d.findChild<QLabel*>("lblTitle")->text(), QString("Quillmere"));
        QCOMPARE(d.findChild<QLabel*>("lblCompany")->text(), QString("北城物资公司"));
        QCOMPARE(d.findChild<QLabel*>("lblEmail")->text(), QString("kf@example.cn"));
        // The file has only four lines, so the telephone stays at its built-in value.
        QCOMPARE(d.findChild<QLabel*>("lblTel")->text(), ClsAppname().strTel());
        QCOMPARE(d.findChild<QPushButton*>("cmdSysInfo")->text(), QString("系统信息(&S)..."));

    }

    // The system-information button runs the program of the setting programs/sysinfo; without a program
    // that can run it is not shown.
    void aboutBoxSystemInformation() {
        test::RecordingPrompter p;
        QSettings("Quillmere", "Quillmere").setValue("programs/sysinfo", "/nonexistent/sysinfo");
        {
            AboutDialog d;
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QVERIFY(!d.findChild<QPushButton*>("cmdSysInfo")->isVisible());
        }
        QTemporaryDir dir;
        const QString script = dir.filePath("sysinfo.sh");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QString("#!/bin/sh\ntouch '%1'\n").arg(dir.filePath("ran")).toUtf8());
        f.close();
        // Owner execute permission is needed for the script to run.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSettings("Quillmere", "Quillmere").setValue("programs/sysinfo", script);
        AboutDialog d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* button = d.findChild<QPushButton*>("cmdSysInfo");
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        // QTRY polls because the program runs separately and finishes later.
        QTRY_VERIFY(QFile::exists(dir.filePath("ran")));
        QVERIFY(p.messages.isEmpty());
    }
};

QTEST_MAIN(TestIdentity)
#include "test_identity.moc"
