#include "fixtures/pgtestdb.h"
#include "widgets/serverwaitdialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tv;
using test::PgTestDb;

// The windows' wait for a slow server: a dialog in front says what is waited for, and its 取消, clicked
// with the mouse, stops the statement on the server; the program goes on.
class TestServerWait : public QObject {
    Q_OBJECT
private slots:
    void cancelKeyStopsTheWait() {
        TV_REQUIRE_PG();
        PgTestDb db;
        PgConnection& c = db.conn();
        ServerWaitDialog waiter;
        ServerWait::install(&waiter);
        QString shown;
        QTimer clicker;
        connect(&clicker, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("Frm_serverWait")) return;
            shown = dialog->findChild<QLabel*>()->text();
            QPushButton* cancel = dialog->findChild<QPushButton*>();
            QCOMPARE(cancel->text(), QString("取消"));
            QTest::mouseClick(cancel, Qt::LeftButton);
            clicker.stop();
        });
        clicker.start(100);
        try {
            c.scalar("SELECT pg_sleep(60)");
            QFAIL("the cancelled statement came back as answered");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QString("已取消：数据库服务器上的这项操作已经停止，没有保存任何数据。"));
        }
        QVERIFY2(shown.startsWith("正在等待数据库服务器答复…\n已等待 "), qPrintable(shown));
        QCoreApplication::processEvents();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(c.scalar("SELECT 2").toInt(), 2);
    }
};

QTEST_MAIN(TestServerWait)
#include "test_serverwait.moc"
