// The demo script that takes the README's pictures drives windows by the objectNames of their controls.
#include "app/demoscript.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace tv;

class TestDemoScript : public QObject {
    Q_OBJECT
private slots:
    // It waits for a window that opens later, fills a box (Chinese text with blanks), presses Enter in it,
    // clicks a button, triggers an action that has no button, and saves the window's picture; the steps
    // after quit are not done.
    void stepsDriveTheWindowByName() {
        QWidget w;
        w.setObjectName("frmDemo");
        auto* box = new QLineEdit(&w);
        box->setObjectName("txtName");
        auto* ok = new QPushButton("OK", &w);
        ok->setObjectName("cmdOK");
        auto* layout = new QVBoxLayout(&w);
        layout->addWidget(box);
        layout->addWidget(ok);
        auto* find = new QAction("查询", &w);
        find->setObjectName("Find");
        w.addAction(find);
        QString entered;
        int clicks = 0, found = 0;
        connect(box, &QLineEdit::returnPressed, this, [&] { entered = box->text(); });
        connect(ok, &QPushButton::clicked, this, [&] { ++clicks; });
        connect(find, &QAction::triggered, this, [&] { ++found; });
        w.resize(300, 120);
        QTimer::singleShot(400, &w, [&] { w.show(); });

        QTemporaryDir dir;
        const QString picture = dir.filePath("window.png");
        DemoScript d;
        QSignalSpy done(&d, &DemoScript::finished);
        d.run({"# the window comes later", "wait frmDemo", "text txtName 张三 李四", "key txtName Return",
               "click cmdOK", "", "click Find", "shoot " + picture + " txtName", "quit", "click cmdOK"});
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().toInt(), 0);
        QCOMPARE(entered, QStringLiteral("张三 李四"));
        QCOMPARE(clicks, 1);
        QCOMPARE(found, 1);
        const QImage shot(picture);
        QVERIFY(!shot.isNull());
        QVERIFY(shot.width() >= 300 && shot.height() >= 120);
    }

    // A control that does not come in time, a disabled action and a step it does not know end the script
    // with status 3; nothing after them is done.
    void aStepThatCannotBeDoneEndsTheScript_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("no such control") << "click cmdMissing";
        QTest::newRow("disabled action") << "click Find";
        QTest::newRow("unknown step") << "drag cmdOK";
        QTest::newRow("key without a name") << "key cmdOK NoSuchKey";
    }
    void aStepThatCannotBeDoneEndsTheScript() {
        QFETCH(QString, step);
        QWidget w;
        auto* ok = new QPushButton("OK", &w);
        ok->setObjectName("cmdOK");
        auto* find = new QAction("查询", &w);
        find->setObjectName("Find");
        find->setEnabled(false);
        w.addAction(find);
        int clicks = 0;
        connect(ok, &QPushButton::clicked, this, [&] { ++clicks; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DemoScript d;
        d.setWaitLimit(300);
        QSignalSpy done(&d, &DemoScript::finished);
        d.run({step, "click cmdOK"});
        QVERIFY(done.wait(5000));
        QCOMPARE(done.first().first().toInt(), 3);
        QTest::qWait(400);
        QCOMPARE(clicks, 0);
        QCOMPARE(done.size(), 1);
    }
};

QTEST_MAIN(TestDemoScript)
#include "test_demoscript.moc"
