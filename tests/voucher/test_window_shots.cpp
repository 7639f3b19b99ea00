// Screens of the voucher windows for looking at them (saved when TV_SHOTS names a folder).
#include "fixtures/testdb.h"
#include "voucher/voucherwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using namespace tv;

class TestWindowShots : public QObject {
    Q_OBJECT
private slots:
    void stockInAndTransfer() {
        test::TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        test::RecordingPrompter prompter;
        const QString dir = qEnvironmentVariable("TV_SHOTS");
        for (const VoucherKind* kind : {&VoucherKind::stockIn(), &VoucherKind::transfer(), &VoucherKind::loss()}) {
            VoucherWindow w(db.session(), *kind);
            w.resize(900, 600);
            w.show();
            QApplication::setActiveWindow(&w);
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QCOMPARE(w.objectName(), kind->windowName);
            QCOMPARE(w.windowTitle(), kind->caption);
            w.moveTo(3);  // the last stored voucher of the kind
            QVERIFY(!w.headerText(0).isEmpty());
            if (!dir.isEmpty()) w.grab().save(dir + "/" + kind->windowName + ".png");
            w.actionNew();
            if (!dir.isEmpty()) w.grab().save(dir + "/" + kind->windowName + "_new.png");
        }
    }
};

QTEST_MAIN(TestWindowShots)
#include "test_window_shots.moc"
