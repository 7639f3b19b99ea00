// The system initialisation driven through its window: the two questions, the deletes with their progress
// lines, all or nothing, and the look-ups refreshed afterwards.
#include "adminfixture.h"
#include "admin/initialisationwindow.h"
#include "core/admin/initialisation.h"
#include "widgets/flatpickdialog.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

using namespace tv;
using namespace tv::test;

namespace {

const QStringList kEmptied{"wlzd", "bmzd", "spzd", "code", "ckv", "spye"};
const QStringList kKept{"ztinfo", "kjrl", "czyzd", "czy", "czyrz", "stcs", "dh_codedict"};
const QStringList kLines{"往来单位 数据删除完成!", "部门 数据删除完成!", "商品编码 数据删除完成!",
                         "入库,出库, 数据删除完成!", "库存余额 数据删除完成!"};

// Every row of the table, as text.
QStringList contents(Connection& c, const QString& table) {
    const RecordSet rs = c.query("SELECT * FROM " + table);
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList cells;
        for (int col = 0; col < rs.columnCount(); ++col) cells << rs.value(r, col).toString();
        out << cells.join('|');
    }
    out.sort();
    return out;
}

QMap<QString, QStringList> snapshot(Connection& c) {
    QMap<QString, QStringList> m;
    for (const QString& t : kEmptied + kKept) m[t] = contents(c, t);
    return m;
}

struct InitDriver : AdminFixture {
    InitDriver() : AdminFixture(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true) {}
    InitialisationWindow* w = nullptr;
    bool openWindow() {
        w = qobject_cast<InitialisationWindow*>(open("数据库初始化"));
        return w != nullptr;
    }
    void run() { QTest::mouseClick(w->findChild<QPushButton*>("Cmd_qy"), Qt::LeftButton); }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < w->progressList()->count(); ++i) out << w->progressList()->item(i)->text();
        return out;
    }
};

}  // namespace

class TestInitialisation : public QObject {
    Q_OBJECT

private slots:
    // No to the second question deletes nothing, even after a backup was made.
    void noDeletesNothing() {
        InitDriver d;
        const auto before = snapshot(d.db.conn());
        QVERIFY(d.openWindow());
        QCOMPARE(d.w->windowTitle(), QString("系统初始化"));
        // A server database is backed up by the server: there the backup is declined.
        const bool file = !test::onServer();
        d.prompter.answers = file ? QList<MsgResult>{MsgResult::Yes, MsgResult::Ok, MsgResult::No}
                                  : QList<MsgResult>{MsgResult::No, MsgResult::No};
        d.run();
        const QString bak = QFileInfo(d.db.dir() + "/data2026121310.bak").absoluteFilePath();
        QCOMPARE(d.prompter.texts(), file ? (QStringList{Initialisation::backupQuestion(),
                                                         "数据备份完成!\n备份文件：" + bak,
                                                         Initialisation::confirmQuestion()})
                                          : (QStringList{Initialisation::backupQuestion(),
                                                         Initialisation::confirmQuestion()}));
        QCOMPARE(d.prompter.messages[0].icon, MsgIcon::Information);
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Exclamation);
        QCOMPARE(d.prompter.messages.last().defaultButton, MsgResult::No);
        QCOMPARE(snapshot(d.db.conn()), before);
        QVERIFY(d.lines().isEmpty());
        QCOMPARE(QDir(d.db.dir()).entryList({"*.bak"}).size(), file ? 1 : 0);
    }

    // Yes empties the business tables and leaves the others as they were, with the five lines in order;
    // running it again works on the empty tables. The window writes no log entry.
    void yesEmptiesTheBusinessData() {
        InitDriver d;
        const auto before = snapshot(d.db.conn());
        for (const QString& t : kEmptied) QVERIFY2(!before[t].isEmpty(), qPrintable(t));
        QVERIFY(d.openWindow());
        d.prompter.answers = {MsgResult::No, MsgResult::Yes};
        d.run();
        QCOMPARE(d.prompter.texts(), (QStringList{Initialisation::backupQuestion(), Initialisation::confirmQuestion(),
                                                 "初始化完成！"}));
        QCOMPARE(d.lines(), kLines);
        const auto after = snapshot(d.db.conn());
        for (const QString& t : kEmptied) QVERIFY2(after[t].isEmpty(), qPrintable(t));
        for (const QString& t : kKept) QCOMPARE(after[t], before[t]);
        QVERIFY(QDir(d.db.dir()).entryList({"*.bak"}).isEmpty());

        d.prompter.clear();
        d.prompter.answers = {MsgResult::No, MsgResult::Yes};
        d.run();
        QCOMPARE(d.prompter.last(), QString("初始化完成！"));
        QCOMPARE(d.lines(), kLines + kLines);
        QCOMPARE(snapshot(d.db.conn()), after);
    }

    // An engine error in the middle (the goods delete) leaves every table as it was and no progress line.
    void failureRollsBack() {
        InitDriver d;
        refuseRows(d.db.conn(), "DELETE", "spzd", "1=1", "goods are locked");
        const auto before = snapshot(d.db.conn());
        QVERIFY(d.openWindow());
        d.prompter.answers = {MsgResult::No, MsgResult::Yes};
        d.run();
        QCOMPARE(d.prompter.messages.size(), 3);
        QVERIFY2(d.prompter.last().contains("goods are locked"), qPrintable(d.prompter.last()));
        QCOMPARE(d.prompter.messages.last().icon, MsgIcon::Critical);
        QCOMPARE(snapshot(d.db.conn()), before);
        QVERIFY(d.lines().isEmpty());
    }

    // An open voucher window is closed first; afterwards the pickers offer no deleted supplier or
    // department, without a new login.
    void lookupsRefreshed() {
        InitDriver d;
        QVERIFY(!d.db.session().rs_gysbm.isEmpty());
        QVERIFY(!d.db.session().rs_lybm.isEmpty());
        QVERIFY(d.open("填制入库单"));
        QVERIFY(d.isOpen("frmSprk"));
        QVERIFY(d.openWindow());
        d.prompter.answers = {MsgResult::No, MsgResult::Yes};
        d.run();
        QCOMPARE(d.prompter.last(), QString("初始化完成！"));
        QTRY_VERIFY(!d.isOpen("frmSprk"));
        QVERIFY(d.db.session().rs_gysbm.isEmpty());
        QVERIFY(d.db.session().rs_cgbm.isEmpty());
        QVERIFY(d.db.session().rs_lybm.isEmpty());
        for (auto list : {FlatPickDialog::List::Suppliers, FlatPickDialog::List::PurchasingDepts,
                          FlatPickDialog::List::UsingDepts}) {
            FlatPickDialog pick(d.db.session(), list);
            QCOMPARE(pick.grid()->model()->rowCount(), 0);
        }
        QVERIFY(d.open("填制入库单"));
    }
};

QTEST_MAIN(TestInitialisation)
#include "test_initialisation.moc"
