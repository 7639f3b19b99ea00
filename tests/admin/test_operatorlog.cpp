/*
 * Tests the operator log kept in table czyrz. log_open and log_close write and close entries
 * stamped with the test database's clock. OperatorLog::displayTime turns stored times into 12-hour
 * text with the locale's AM/PM text. OperatorLogWindow lists closed entries and deletes them after
 * a Yes/No question. Each test builds its own TestDb at a fixed time and moves the clock with
 * setNow before the step whose time it checks; the last test opens the window from the main
 * window's menu and checks where it lands in the MDI area.
 */
#include "core/session/operatorlog.h"
#include "admin/operatorlogwindow.h"
#include "shell/windowtable.h"
#include "fixtures/testdb.h"
#include "shell/mainwindow.h"
#include "core/session/oplog.h"

#include <QAction>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QtTest>

using namespace tv;

namespace {

// Reads every column of row r as display text, so one compare checks a whole grid row.
QStringList row(QTableView* g, int r) {
    QStringList out;
    for (int c = 0; c < g->model()->columnCount(); ++c) out << g->model()->index(r, c).data().toString();
    return out;
}

// Counts czyrz rows for a raw SQL condition pasted after WHERE; the text goes in as written, so
// tests pass only literal conditions.
int count(Connection& c, const QString& where) {
    return c.scalar("SELECT count(*) FROM czyrz WHERE " + where).toInt();
}

}  // namespace

class TestOperatorLog : public QObject {
    Q_OBJECT

private slots:
    // Opening and closing a window writes one entry with the operator, the caption and both times;
    // log_close closes every open entry of the caption, whoever opened it.
    void openAndClose() {
        // The clock is fixed at 09:00:00, so every entry opened before setNow gets that init_time.
        test::TestDb db(QDateTime(QDate(2026, 12, 13), QTime(9, 0, 0)));
        Session& s = db.session();
        log_open(s, "入库单");
        s.current_operator = "张三";
        log_open(s, "入库单");
        log_open(s, "单据查询");
        // Three open entries: 入库单 by two operators and 单据查询 by 张三.
        QCOMPARE(count(db.conn(), "last_time IS NULL"), 3);
        db.setNow(QDateTime(QDate(2026, 12, 13), QTime(16, 11, 5)));
        // Closes both 入库单 entries with the 16:11:05 stamp, while 单据查询 stays open.
        log_close(s, "入库单");
        // The test expects the system entry at index 0 and 张三's at index 1.
        const RecordSet rs = OperatorLog::closedEntries(db.conn());
        QCOMPARE(rs.rowCount(), 2);
        QCOMPARE(rs.value(0, "czyname").toString(), QString("system"));
        QCOMPARE(rs.value(1, "czyname").toString(), QString("张三"));
        QCOMPARE(rs.value(0, "czyxm").toString(), QString("入库单"));
        QCOMPARE(rs.value(0, "init_time").toString(), QString("2026-12-13 09:00:00"));
        QCOMPARE(rs.value(0, "last_time").toString(), QString("2026-12-13 16:11:05"));
        QCOMPARE(count(db.conn(), "last_time IS NULL AND czyxm='单据查询'"), 1);
    }

    void displayTime_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const QLocale l;
        // 16:11:05 is shown as 04:11:05 with the PM text, so the 12-hour hour is zero-padded.
        QTest::newRow("afternoon") << "2026-12-13 16:11:05" << "2026-12-13 04:11:05 " + l.pmText();
        QTest::newRow("morning") << "2026-01-02 09:08:07" << "2026-01-02 09:08:07 " + l.amText();
        // Hour 0 becomes 12 with the AM text, and the next row shows that 12:00 takes the PM text.
        QTest::newRow("just after midnight") << "2026-01-02 00:05:00" << "2026-01-02 12:05:00 " + l.amText();
        QTest::newRow("noon") << "2026-01-02 12:00:00" << "2026-01-02 12:00:00 " + l.pmText();
        // Text that does not parse as a time comes back unchanged.
        QTest::newRow("not a time") << "abc" << "abc";
    }
    void displayTime() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(OperatorLog::displayTime(stored), shown);
        // The overload with an explicit locale is checked only for the afternoon row.
        const QLocale zh(QLocale::Chinese, QLocale::China);
        if (stored == "2026-12-13 16:11:05")
            QCOMPARE(OperatorLog::displayTime(stored, zh), "2026-12-13 04:11:05 " + zh.pmText());
    }

    // The window lists only closed entries; "del" answered No keeps them, Yes deletes them and keeps
    // the open entries (its own among them); the grid is then empty.
    void windowListsAndDeletes() {
        test::TestDb db(QDateTime(QDate(2026, 12, 13), QTime(15, 0, 0)));
        Session& s = db.session();
        log_open(s, "入库单");
        db.setNow(QDateTime(QDate(2026, 12, 13), QTime(16, 11, 5)));
        log_close(s, "入库单");
        // This entry must survive the delete below.
        log_open(s, "退货单");  // stays open

        test::RecordingPrompter p;
        auto* w = new OperatorLogWindow(s);
        QTableView* g = w->findChild<QTableView*>("MSGrid");
        QVERIFY(g);
        QStringList heads;
        for (int c = 0; c < g->model()->columnCount(); ++c) heads << g->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(heads, (QStringList{"序号", "操作员姓名", "内  容", "开始时间", "结束时间"}));
        QCOMPARE(g->model()->rowCount(), 1);
        // The first column is a running number from 1, and both times are shown as displayTime
        // gives them.
        QCOMPARE(row(g, 0), (QStringList{"1", "system", "入库单", "2026-12-13 03:00:00 " + QLocale().pmText(),
                                        "2026-12-13 04:11:05 " + QLocale().pmText()}));
        QCOMPARE(count(db.conn(), "czyxm='操作员日志' AND last_time IS NULL"), 1);
        for (const char* key : {"del", "printer_view", "printer", "help", "ppp", "exit"})
            QVERIFY2(w->findChild<QAction*>(key), key);

        // The first delete question is answered No.
        p.answers = {MsgResult::No};
        w->findChild<QAction*>("del")->trigger();
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, QString("确认删除所有日志吗?"));
        QCOMPARE(p.messages[0].icon, MsgIcon::Question);
        QCOMPARE(p.messages[0].buttons, MsgButtons::YesNo);
        QCOMPARE(p.messages[0].defaultButton, MsgResult::No);  // a stray Enter keeps the log
        QCOMPARE(g->model()->rowCount(), 1);
        QCOMPARE(count(db.conn(), "1=1"), 3);

        w->findChild<QAction*>("del")->trigger();  // Yes
        QCOMPARE(g->model()->rowCount(), 0);
        // Emptying the grid keeps all five headers.
        QCOMPARE(g->model()->columnCount(), 5);
        QCOMPARE(g->model()->headerData(2, Qt::Horizontal).toString(), QString("内  容"));
        QCOMPARE(count(db.conn(), "last_time IS NOT NULL"), 0);
        QCOMPARE(count(db.conn(), "last_time IS NULL"), 2);  // 退货单 and the log window itself

        db.setNow(QDateTime(QDate(2026, 12, 13), QTime(17, 0, 0)));
        // Destroying the window closes its own entry at the clock's current time, 17:00:00.
        delete w;
        QCOMPARE(db.conn().scalar("SELECT last_time FROM czyrz WHERE czyxm='操作员日志'").toString(),
                 QString("2026-12-13 17:00:00"));
    }

    // Registered by the application: the menu item opens the window, "exit" closes it and its entry.
    void openedFromMenu() {
        test::TestDb db;
        MainWindow m(db.session());
        registerWindows(m);
        m.show();
        // The right is granted before the menu action is triggered.
        m.applyRights({"操作员日志"});
        m.action("操作员日志")->trigger();
        QMdiSubWindow* sub = m.findWindow("Frm_czyrz");
        QVERIFY(sub);
        QCOMPARE(sub->windowTitle(), QString("操作员日志"));
        QCOMPARE(sub->widget()->objectName(), QString("Frm_czyrz"));
        // The window is opened without a maximise button.
        QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(sub->y(), 0);
        sub->widget()->findChild<QAction*>("exit")->trigger();
        // QTRY retries until the window is gone, because the close is not immediate.
        QTRY_VERIFY(!m.findWindow("Frm_czyrz"));
        QTRY_COMPARE(count(db.conn(), "czyxm='操作员日志' AND last_time IS NOT NULL"), 1);

        // Opened over a maximised window it is still at the top, centred across the work area.
        m.resize(1100, 760);
        m.applyRights({"操作员日志", "操作员设置"});
        m.action("操作员设置")->trigger();
        QTRY_VERIFY(m.findWindow("Frm_czyset") && m.findWindow("Frm_czyset")->isMaximized());
        m.action("操作员日志")->trigger();
        sub = m.findWindow("Frm_czyrz");
        QVERIFY(sub);
        // A short wait lets the placement settle before the position is read.
        QTest::qWait(50);
        QCOMPARE(sub->y(), 0);
        // The window is centred in the viewport: a 1000-wide viewport and a 600-wide window give x
        // = 200, and a window wider than the viewport gives 0.
        QCOMPARE(sub->x(), std::max(0, (sub->mdiArea()->viewport()->width() - sub->width()) / 2));
    }
};

QTEST_MAIN(TestOperatorLog)
#include "test_operatorlog.moc"
