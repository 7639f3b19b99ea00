#include "core/terms/codestructure.h"
#include "core/stock/openingbalances.h"
#include "fixtures/testdb.h"
#include "masterdata/openingbalancewindow.h"
#include "printing/openingbalanceprint.h"
#include "printing/reportpreview.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace tv;

namespace {

// Two departments that hold stock, one purchasing department, and goods 0101001..0101003 under the
// parents 01 and 0101 (written out of code order).
void addDictionaries(test::TestDb& db) {
    Connection& c = db.conn();
    c.exec("INSERT INTO bmzd(bmcode, name, cg, bmsm, point_h, zzbj) VALUES ('01', '中心仓库', 2, '仓库', 1, 1)");
    c.exec("INSERT INTO bmzd(bmcode, name, cg, bmsm, point_h, zzbj) VALUES ('02', '食堂', 3, '营业部门', 1, 1)");
    c.exec("INSERT INTO bmzd(bmcode, name, cg, bmsm, point_h, zzbj) VALUES ('03', '采购科', 1, '采购', 1, 1)");
    c.exec("INSERT INTO spzd(headcode, name, point_h, zzbj) VALUES ('01', '文具', 1, 0)");
    c.exec("INSERT INTO spzd(headcode, name, point_h, zzbj) VALUES ('0101', '书写', 2, 0)");
    c.exec("INSERT INTO spzd(headcode, name, point_h, zzbj) VALUES ('0101003', '尺子', 3, 1)");
    c.exec("INSERT INTO spzd(headcode, name, point_h, zzbj) VALUES ('0101001', '铅笔', 3, 1)");
    c.exec("INSERT INTO spzd(headcode, name, point_h, zzbj) VALUES ('0101002', '橡皮', 3, 1)");
    test::settleDictionaries(c);
    db.session().openLookups();
}

QStringList column(const RecordSet& rs, const QString& name) {
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, name).toString();
    return out;
}

// Closes (or reopens) the period of that year and number as the settings window does.
void setClosed(Connection& c, int year, int ye, bool closed) {
    for (const Period& p : AccountingCalendar::load(c))
        if (p.year == year && p.ye == ye) AccountingCalendar::setClosed(c, p, closed, "system");
}

// Every opening line as stored.
QStringList openingRows(Connection& c) {
    QStringList out;
    const RecordSet rs = c.query("SELECT id, ckcode, headcode, count, price, amount FROM spye ORDER BY id");
    for (int r = 0; r < rs.rowCount(); ++r) {
        QStringList row;
        for (int i = 0; i < rs.columnCount(); ++i) row << rs.value(r, i).toString();
        out << row.join('|');
    }
    return out;
}

const QString kClosedRefusal = QStringLiteral("已有结账的会计期间（2026年11月），期初数据不能修改！");

int spyeCount(Connection& c, const QString& where = "1=1") {
    return c.scalar("SELECT count(*) FROM spye WHERE " + where).toInt();
}

QString pdfText(const QString& file) {
    QProcess p;
    p.start("pdftotext", {"-layout", file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The opening-balance window on screen and active, so that focus and keys behave as for a user.
struct Shown {
    std::unique_ptr<OpeningBalanceWindow> w;
    explicit Shown(Session& s) : w(std::make_unique<OpeningBalanceWindow>(s)) {
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get())) qWarning("window not active");
    }
    OpeningBalanceWindow* operator->() const { return w.get(); }
    QLineEdit* box(int i) const { return w->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(i)); }
    QAction* action(const char* key) const { return w->findChild<QAction*>(key); }
    QToolButton* move(int i) const { return w->findChild<QToolButton*>(QStringLiteral("CmdMove_%1").arg(i)); }
    QTableView* grid(const char* name) const { return w->findChild<QTableView*>(name); }
    // Types into a box that has the focus, then presses Enter.
    void type(int i, const QString& text) const {
        QLineEdit* b = box(i);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(b));
        b->selectAll();
        QTest::keyClicks(b, text);
        QTest::keyClick(b, Qt::Key_Return);
    }
    // Quantity, price and amount of the current line, Enter after each.
    void enterLine(const QString& count, const QString& price, const QString& amount = {}) const {
        box(2)->setFocus();
        type(2, count);
        type(3, price);
        if (!amount.isNull()) {
            box(4)->setText(amount);
        }
        QTest::keyClick(box(4), Qt::Key_Return);
    }
    QString cell(const char* grid, int row, int col) const {
        return this->grid(grid)->model()->index(row, col).data().toString();
    }
};

}  // namespace

class TestOpeningBalances : public QObject {
    Q_OBJECT

private slots:
    // A department without lines gets one empty opening line per final-level goods item, in code
    // order; loading again creates nothing; a goods item added later gets its line and the stored
    // lines are untouched; other departments are not touched.
    void loadingCreatesMissingLines() {
        test::TestDb db;
        addDictionaries(db);
        Connection& c = db.conn();
        OpeningBalances ob(c);
        RecordSet rs = ob.loadDepartment("01");
        QCOMPARE(column(rs, "headcode"), (QStringList{"0101001", "0101002", "0101003"}));
        QCOMPARE(column(rs, "name"), (QStringList{"铅笔", "橡皮", "尺子"}));
        QVERIFY(rs.value(0, "count").isNull());
        QCOMPARE(spyeCount(c, "ckcode='01' AND month='期初' AND bj='0'"), 3);
        QCOMPARE(spyeCount(c, "ckcode='02'"), 0);

        ob.storeLine(rs.value(1, "id").toLongLong(), {5, 2, 10});
        c.exec("INSERT INTO spzd(headcode, name, point_h, zzbj) VALUES ('0101000', '钢笔', 3, 1)");
        rs = ob.loadDepartment("01");
        QCOMPARE(column(rs, "headcode"), (QStringList{"0101000", "0101001", "0101002", "0101003"}));
        QCOMPARE(rs.value(2, "count").toDouble(), 5.0);
        QCOMPARE(rs.value(2, "amount").toDouble(), 10.0);
        QCOMPARE(spyeCount(c), 4);
        // A second line of an item stays one of two; nothing is added for it.
        ob.addLine("0101002", "01", {1, 3, 3});
        QCOMPARE(ob.loadDepartment("01").rowCount(), 5);
        QCOMPARE(spyeCount(c), 5);
    }

    // Once a period is closed the opening balances are fixed: storing, adding and deleting a line are
    // refused naming the earliest closed period, and loading a store makes no line; reopening December
    // leaves November closed, reopening November too makes them editable again.
    void closedPeriodsFixTheOpeningBalances() {
        test::TestDb db;
        addDictionaries(db);
        Connection& c = db.conn();
        c.exec("DELETE FROM kjrl WHERE ksrc<'2026-11-01'");  // the calendar starts with November 2026
        OpeningBalances ob(c);
        const qint64 id = ob.loadDepartment("01").value(0, "id").toLongLong();
        QVERIFY(!ob.storeLine(id, {2, 3, 6}));
        setClosed(c, 2026, 12, true);
        QCOMPARE(OpeningBalances::changeRefusal(c).value_or(Refusal{}).text, kClosedRefusal);
        const QStringList before = openingRows(c);
        QCOMPARE(ob.storeLine(id, {5, 3, 15}).value_or(Refusal{}).text, kClosedRefusal);
        QCOMPARE(ob.addLine("0101001", "01", {1, 1, 1}).value_or(Refusal{}).text, kClosedRefusal);
        QCOMPARE(ob.deleteLine(id).value_or(Refusal{}).text, kClosedRefusal);
        c.exec("INSERT INTO spzd(headcode, name, point_h, zzbj) VALUES ('0101004', '圆规', 3, 1)");
        QCOMPARE(ob.loadDepartment("01").rowCount(), 3);
        QCOMPARE(ob.loadDepartment("02").rowCount(), 0);
        QCOMPARE(openingRows(c), before);

        setClosed(c, 2026, 12, false);
        QCOMPARE(ob.storeLine(id, {5, 3, 15}).value_or(Refusal{}).text, kClosedRefusal);
        setClosed(c, 2026, 11, false);
        QVERIFY(!OpeningBalances::changeRefusal(c));
        QVERIFY(!ob.storeLine(id, {5, 3, 15}));
        QCOMPARE(c.scalar("SELECT count FROM spye WHERE id=?", {id}).toDouble(), 5.0);
        QCOMPARE(ob.loadDepartment("01").rowCount(), 4);
    }

    // 负库存 = 禁止: an opening balance may not drop below what its store issued since (a loss of 4 from
    // an opening of 5 leaves 1, so 4 is the least the opening may be); a line of the same pair that stays
    // counts; deleting the line is refused the same way. Under 允许 it is stored.
    void openingBelowWhatWasIssuedIsRefused() {
        test::TestDb db;
        addDictionaries(db);
        Connection& c = db.conn();
        OpeningBalances ob(c);
        const qint64 id = ob.loadDepartment("01").value(0, "id").toLongLong();
        QVERIFY(!ob.storeLine(id, {5, 2, 10}));
        c.exec("INSERT INTO code(dj_id, bmcode, bj, rc, mark_c, year, month) VALUES (1, '01', '6', '2026-12-10', 'system', "
               "2026, '12')");
        c.exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
               "VALUES (1, '2026-12-10', 2026, '12', '0101001', '01', 4, 2, 8, '6', -1)");
        c.exec("UPDATE stcs SET valuenr=? WHERE sm=?", {QStringLiteral("禁止"), QStringLiteral("负库存")});
        QCOMPARE(ob.storeLine(id, {3, 2, 6}).value_or(Refusal{}).text, QStringLiteral("铅笔 在 中心仓库 的结存将为 -1，不能保存！"));
        QCOMPARE(c.scalar("SELECT count FROM spye WHERE id=?", {id}).toDouble(), 5.0);
        QVERIFY(!ob.storeLine(id, {4, 2, 8}));
        QVERIFY(ob.deleteLine(id));
        qint64 second = 0;
        QVERIFY(!ob.addLine("0101001", "01", {1, 2, 2}, &second));
        QVERIFY(!ob.storeLine(id, {3, 2, 6}));  // 3 + 1 still covers the 4 issued
        c.exec("UPDATE stcs SET valuenr=? WHERE sm=?", {QStringLiteral("允许"), QStringLiteral("负库存")});
        QVERIFY(!ob.deleteLine(id));
    }

    // A line stored or added with a balance marks its goods item and its store used, in the line's own
    // transaction (a mark that fails stores nothing); a line of zeros marks nothing.
    void storedLinesMarkTheirEntriesUsed() {
        test::TestDb db;
        addDictionaries(db);
        Connection& c = db.conn();
        OpeningBalances ob(c);
        const RecordSet rs = ob.loadDepartment("01");
        auto used = [&c](const QString& table, const QString& column, const QString& code) {
            return c.scalar(QStringLiteral("SELECT used_tag FROM %1 WHERE %2=?").arg(table, column), {code}).toInt();
        };
        QVERIFY(!ob.storeLine(rs.value(0, "id").toLongLong(), {0, 2, 0}));
        QCOMPARE(used("spzd", "headcode", "0101001"), 0);
        QCOMPARE(used("bmzd", "bmcode", "01"), 0);
        QVERIFY(!ob.storeLine(rs.value(0, "id").toLongLong(), {3, 2, 6}));
        QCOMPARE(used("spzd", "headcode", "0101001"), 1);
        QCOMPARE(used("bmzd", "bmcode", "01"), 1);
        QVERIFY(!ob.addLine("0101002", "02", {1, 4, 4}));
        QCOMPARE(used("spzd", "headcode", "0101002"), 1);
        QCOMPARE(used("bmzd", "bmcode", "02"), 1);
        QCOMPARE(used("spzd", "headcode", "0101003"), 0);

        test::refuseRows(c, "UPDATE", "spzd", "NEW.used_tag=1", "mark refused");
        QVERIFY_THROWS_EXCEPTION(DbError, ob.storeLine(rs.value(2, "id").toLongLong(), {5, 1, 5}));
        QVERIFY(c.scalar("SELECT count FROM spye WHERE id=?", {rs.value(2, "id")}).isNull());
        QVERIFY_THROWS_EXCEPTION(DbError, ob.addLine("0101003", "01", {5, 1, 5}));
        QCOMPARE(spyeCount(c, "headcode='0101003'"), 1);
    }

    // The window on a closed period: the value boxes are read-only, and a typed key, Enter, Add, Delete and
    // 导入 show why and change nothing. A period closed while the window is open refuses the next store and
    // leaves the window read-only with the stored values; reopened, the store loaded again is editable.
    void windowIsReadOnlyWhileClosed() {
        test::TestDb db;
        addDictionaries(db);
        Connection& c = db.conn();
        c.exec("DELETE FROM kjrl WHERE ksrc<'2026-11-01'");
        OpeningBalances(c).loadDepartment("01");
        c.exec("UPDATE spye SET count=2, price=3, amount=6 WHERE headcode='0101001'");
        test::RecordingPrompter p;
        Shown w(db.session());
        QVERIFY(!w->isReadOnly());
        w.box(2)->setFocus();
        w.type(2, "5");
        setClosed(*db.connect(), 2026, 11, true);  // in the settings window of another operator
        QTest::keyClick(w.box(3), Qt::Key_Return);
        QTest::keyClick(w.box(4), Qt::Key_Return);
        QCOMPARE(p.texts(), QStringList{kClosedRefusal});
        QVERIFY(w->isReadOnly());
        QCOMPARE(w.box(2)->text(), QString("2"));
        QVERIFY(!w->hasUnsavedInput());
        const QStringList before = openingRows(c);

        struct Attempt {
            const char* what;
            std::function<void()> run;
        };
        p.files = {QDir(db.dir()).filePath("opening.csv")};
        const Attempt attempts[] = {
            {"typing", [&] { QTest::keyClick(w.box(2), Qt::Key_7); }},
            {"backspace", [&] { QTest::keyClick(w.box(3), Qt::Key_Backspace); }},
            {"enter", [&] { QTest::keyClick(w.box(4), Qt::Key_Return); }},
            {"add", [&] { w.action("Add")->trigger(); }},
            {"delete", [&] { w.action("Dele")->trigger(); }},
            {"import", [&] { w.action("Go")->trigger(); }},
        };
        for (const Attempt& a : attempts) {
            p.clear();
            w.box(2)->setFocus();
            a.run();
            QVERIFY2(p.texts() == QStringList{kClosedRefusal}, a.what);
            QVERIFY2(!w->isAdding() && w.box(2)->text() == "2" && w.box(3)->text() == "3", a.what);
        }
        QCOMPARE(p.files.size(), 1);  // no file was asked for
        QVERIFY(p.dialogsRun.isEmpty());
        QCOMPARE(openingRows(c), before);

        setClosed(c, 2026, 11, false);
        w->loadDepartment();
        QVERIFY(!w->isReadOnly());
        QVERIFY(!w.box(2)->isReadOnly());
        p.clear();
        w.enterLine("7", "3");
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(c.scalar("SELECT count FROM spye WHERE headcode='0101001'").toDouble(), 7.0);
    }

    void amountText_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");  // null: no amount
        QTest::newRow("3 x 2.5") << "3" << "2.5" << "7.5";
        QTest::newRow("cents") << "0.1" << "3" << "0.3";
        QTest::newRow("whole") << "4" << "2.5" << "10";
        QTest::newRow("rounded to the cent") << "3" << "0.333" << "1";
        QTest::newRow("negative") << "-2" << "1.25" << "-2.5";
        QTest::newRow("not a number") << "abc" << "2" << QString();
        QTest::newRow("inf") << "2" << "inf" << QString();
        QTest::newRow("too big") << "1e999" << "1" << QString();
        QTest::newRow("overflow") << "1e200" << "1e200" << QString();
    }
    void amountText() {
        QFETCH(QString, count);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        const auto got = OpeningBalances::amountText(count, price);
        if (amount.isNull()) QVERIFY(!got);
        else QCOMPARE(got.value_or("none"), amount);
    }

    // The window on a department: lines in code order, navigation on the first line, browse state.
    // Quantity 3 and price 2.5 give amount 7.5 when the price box is left; Enter in the amount box
    // stores the line and goes on to the next; on the last line it stays there.
    void enterLines() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        QCOMPARE(w->windowTitle(), QString("商品期初余额"));
        auto* dept = w->findChild<QComboBox*>("cmbcode");
        QCOMPARE(dept->count(), 2);  // stores and using departments, not purchasing
        QCOMPARE(dept->currentText(), QString("中心仓库"));
        QCOMPARE(w->lines().rowCount(), 3);
        QTableView* dy = w.grid("daGridDy");
        QCOMPARE(dy->model()->headerData(0, Qt::Horizontal).toString(), QString("   商品名称"));
        QCOMPARE(dy->model()->headerData(1, Qt::Horizontal).toString(), QString("   数     量"));
        QCOMPARE(w.grid("DaGridLy")->model()->columnCount(), 4);
        QCOMPARE(w.box(0)->text(), QString("0101001"));
        QCOMPARE(w.box(1)->text(), QString("铅笔"));
        QVERIFY(w.box(0)->isReadOnly() && w.box(1)->isReadOnly());
        QVERIFY(!w.move(0)->isEnabled() && !w.move(1)->isEnabled());
        QVERIFY(w.move(2)->isEnabled() && w.move(3)->isEnabled());
        QVERIFY(!w.action("Save")->isEnabled() && w.action("Add")->isEnabled() && w.action("Dele")->isEnabled());
        QVERIFY(w.action("Go")->isVisible());
        QCOMPARE(w.action("Go")->toolTip(), QString("数据导入"));

        w.box(2)->setFocus();
        w.type(2, "3");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(3)));
        w.type(3, "2.5");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(4)));
        QCOMPARE(w.box(4)->text(), QString("7.5"));
        QTest::keyClick(w.box(4), Qt::Key_Return);
        QVERIFY(p.messages.isEmpty());
        const RecordSet first = db.conn().query("SELECT count, price, amount FROM spye WHERE headcode='0101001'");
        QCOMPARE(first.value(0, "count").toDouble(), 3.0);
        QCOMPARE(first.value(0, "price").toDouble(), 2.5);
        QCOMPARE(first.value(0, "amount").toDouble(), 7.5);
        QCOMPARE(w->currentLine(), 1);
        QCOMPARE(w.box(0)->text(), QString("0101002"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(2)));
        QCOMPARE(w.cell("daGridDy", 0, 1), QString("3"));
        QCOMPARE(w.cell("DaGridLy", 0, 3), QString("7.5"));

        QTest::mouseClick(w.move(3), Qt::LeftButton);
        QCOMPARE(w->currentLine(), 2);
        QVERIFY(!w.move(3)->isEnabled() && w.move(0)->isEnabled());
        w.enterLine("4", "1.25", "5");
        QCOMPARE(w->currentLine(), 2);
        QCOMPARE(w.box(0)->text(), QString("0101003"));
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE headcode='0101003'").toDouble(), 5.0);
        QCOMPARE(w.cell("DaGridLy", 2, 1), QString("4"));
        QVERIFY(p.messages.isEmpty());
        // A typed amount is kept as typed: only leaving the quantity or price box computes it.
        w.enterLine("2", "3", "5.9");
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE headcode='0101003'").toDouble(), 5.9);
        // For looking at the window by eye: TV_SHOTS=<folder> keeps screenshots of both tabs there.
        if (const QString dir = qEnvironmentVariable("TV_SHOTS"); !dir.isEmpty()) {
            w->grab().save(dir + "/opening-entry.png");
            w->findChild<QTabWidget*>("SSTab1")->setCurrentIndex(1);
            w->grab().save(dir + "/opening-browse.png");
        }
    }

    // A quantity and price typed with the price box never left: the line stored by the Save button (a
    // click takes no focus), by Ctrl+W, or on closing carries their product as amount, not an old one.
    void amountOfAPriceStillInItsBox_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Add and Save clicked") << "click";
        QTest::newRow("Ctrl+N and Ctrl+W") << "keys";
        QTest::newRow("changed line, window closed") << "close";
    }
    void amountOfAPriceStillInItsBox() {
        QFETCH(QString, how);
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        db.conn().exec("UPDATE spye SET count=1, price=2, amount=2");
        test::settleDictionaries(db.conn());
        w->loadDepartment();
        auto* bar = w->findChild<QToolBar*>("Toolbar");
        if (how == "click") QTest::mouseClick(bar->widgetForAction(w.action("Add")), Qt::LeftButton);
        if (how == "keys") QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.w.get(),
                                           Qt::Key_N, Qt::ControlModifier);
        if (how != "close") QVERIFY(w->isAdding());
        w.box(2)->setFocus();
        w.type(2, "4");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(3)));
        w.box(3)->selectAll();
        QTest::keyClicks(w.box(3), "2.5");
        if (how == "click") QTest::mouseClick(bar->widgetForAction(w.action("Save")), Qt::LeftButton);
        if (how == "keys") QTest::keyClick(w.box(3), Qt::Key_W, Qt::ControlModifier);
        if (how == "close") QVERIFY(w->close());  // asked, Yes
        const QString where = how == "close" ? "id=(SELECT min(id) FROM spye WHERE headcode='0101001')"
                                             : "id=(SELECT max(id) FROM spye)";
        const RecordSet line = db.conn().query("SELECT count, price, amount FROM spye WHERE " + where);
        QCOMPARE(line.value(0, "count").toDouble(), 4.0);
        QCOMPARE(line.value(0, "price").toDouble(), 2.5);
        QCOMPARE(line.value(0, "amount").toDouble(), 10.0);
        QCOMPARE(spyeCount(db.conn()), how == "close" ? 3 : 4);
    }

    // Large figures show as the operator typed them in the panel and both lists, not as 1e+06.
    void largeFiguresShowInFull() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        w.enterLine("100000", "10");
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE headcode='0101001'").toDouble(), 1000000.0);
        QTest::mouseClick(w.move(0), Qt::LeftButton);
        QCOMPARE(w.box(2)->text(), QString("100000"));
        QCOMPARE(w.box(4)->text(), QString("1000000"));
        QCOMPARE(w.cell("daGridDy", 0, 1), QString("100000"));
        QCOMPARE(w.cell("DaGridLy", 0, 3), QString("1000000"));
        QVERIFY(!w->hasUnsavedInput());
    }

    // Empty, non-numeric and non-finite values are refused naming the box, the focus goes to it and
    // nothing is written; the lists keep showing the stored values.
    void refusedValues_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("box");
        QTest::newRow("letters") << "abc" << "2" << "1" << "数量必须是数字！" << 2;
        QTest::newRow("inf price") << "1" << "inf" << "1" << "单价必须是数字！" << 3;
        QTest::newRow("nan amount") << "1" << "2" << "nan" << "金额必须是数字！" << 4;
        QTest::newRow("1e999 amount") << "1" << "2" << "1e999" << "金额必须是数字！" << 4;
        QTest::newRow("empty quantity") << "" << "2" << "1" << "数量不能为空！" << 2;
        QTest::newRow("empty amount") << "1" << "2" << "" << "金额不能为空！" << 4;
        QTest::newRow("quantity 1e13") << "1e13" << "2" << "1" << "数量超出范围（绝对值不能大于999999999999.99）！" << 2;
        QTest::newRow("price -1e308") << "1" << "-1e308" << "1" << "单价超出范围（绝对值不能大于999999999999.99）！" << 3;
        QTest::newRow("amount 1e15") << "1" << "2" << "1000000000000000" << "金额超出范围（绝对值不能大于999999999999.99）！" << 4;
    }
    void refusedValues() {
        QFETCH(QString, count);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QFETCH(int, box);
        test::TestDb db;
        addDictionaries(db);
        OpeningBalances(db.conn()).loadDepartment("01");
        db.conn().exec("UPDATE spye SET count=8, price=1, amount=8 WHERE headcode='0101001'");
        test::settleDictionaries(db.conn());
        test::RecordingPrompter p;
        Shown w(db.session());
        w.box(2)->setText(count);
        w.box(3)->setText(price);
        w.box(4)->setText(amount);
        w.box(4)->setFocus();
        QTest::keyClick(w.box(4), Qt::Key_Return);
        QCOMPARE(p.texts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(box)));
        QCOMPARE(db.conn().scalar("SELECT count FROM spye WHERE headcode='0101001'").toDouble(), 8.0);
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE headcode='0101001'").toDouble(), 8.0);
        QCOMPARE(w->currentLine(), 0);
        QCOMPARE(w.cell("daGridDy", 0, 1), QString("8"));
    }

    // The rules take only goods items and stores of the dictionaries, and figures a sum can hold.
    void rulesRefuseCodesAndFiguresOutsideTheDictionaries() {
        test::TestDb db;
        addDictionaries(db);
        Connection& c = db.conn();
        OpeningBalances ob(c);
        QCOMPARE(ob.loadDepartment("99").rowCount(), 0);
        QCOMPARE(ob.loadDepartment("03").rowCount(), 0);
        QCOMPARE(spyeCount(c), 0);
        const struct {
            const char* goods;
            const char* dept;
            OpeningValues values;
            const char* message;
        } cases[] = {{"0101", "01", {1, 1, 1}, "商品编码输入错误！"},
                     {"0109009", "01", {1, 1, 1}, "商品编码输入错误！"},
                     {"0101001", "99", {1, 1, 1}, "部门编码输入错误！"},
                     {"0101001", "03", {1, 1, 1}, "部门编码输入错误！"},  // a purchasing department holds no stock
                     {"0101001", "01", {1e308, 1, 1}, "数量超出范围（绝对值不能大于999999999999.99）！"},
                     {"0101001", "01", {1, 1, -1e13}, "金额超出范围（绝对值不能大于999999999999.99）！"}};
        for (const auto& k : cases) {
            const auto r = ob.addLine(k.goods, k.dept, k.values);
            QCOMPARE(r.value_or(Refusal{}).text, QString::fromUtf8(k.message));
        }
        QCOMPARE(spyeCount(c), 0);
        qint64 id = 0;
        QVERIFY(!ob.addLine("0101001", "01", {2, 3, 6}, &id));
        QCOMPARE(ob.line(id).value(0, "amount").toDouble(), 6.0);
        QCOMPARE(ob.storeLine(id, {1, 1e300, 1}).value_or(Refusal{}).field, int(OpeningField::Price));
        QCOMPARE(ob.line(id).value(0, "price").toDouble(), 3.0);
    }

    // Values typed on a line are stored when another line is chosen (a click in either list, a
    // navigation button, Find, Add), never dropped; the chosen line is then current.
    void typedValuesAreStoredWhenTheLineIsLeft_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("left list clicked") << "daGridDy";
        QTest::newRow("full list clicked") << "DaGridLy";
        QTest::newRow("next button") << "next";
        QTest::newRow("Find") << "find";
        QTest::newRow("Add") << "add";
    }
    void typedValuesAreStoredWhenTheLineIsLeft() {
        QFETCH(QString, how);
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        w.box(2)->setFocus();
        w.type(2, "6");
        w.type(3, "2");
        QCOMPARE(w.box(4)->text(), QString("12"));
        if (how.startsWith("Da") || how.startsWith("da")) {
            QTableView* g = w.grid(how.toLatin1().constData());
            w->findChild<QTabWidget*>("SSTab1")->setCurrentWidget(g->parentWidget());
            const QRect cell = g->visualRect(g->model()->index(2, 0));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        } else if (how == "next") {
            QTest::mouseClick(w.move(2), Qt::LeftButton);
        } else if (how == "find") {
            p.inputs = {"0101003"};
            w.action("Find")->trigger();
        } else {
            w.action("Add")->trigger();
        }
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.texts().join('|')));
        const RecordSet line = db.conn().query("SELECT count, price, amount FROM spye WHERE headcode='0101001'");
        QCOMPARE(line.value(0, "count").toDouble(), 6.0);
        QCOMPARE(line.value(0, "price").toDouble(), 2.0);
        QCOMPARE(line.value(0, "amount").toDouble(), 12.0);
        const int expected = how == "next" ? 1 : how == "add" ? 0 : 2;
        QCOMPARE(w->currentLine(), expected);
        QCOMPARE(w->isAdding(), how == "add");
        QCOMPARE(w.cell("daGridDy", 0, 1), QString("6"));
    }

    // A typed value that cannot be stored keeps the line: the refusal names it, the typed values stay
    // in the panel; Esc gives them up and the line can be left.
    void refusedValuesKeepTheLineUntilEsc() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        w.box(2)->setFocus();
        w.type(2, "x");
        QTest::mouseClick(w.move(2), Qt::LeftButton);
        QCOMPARE(p.texts(), QStringList{"数量必须是数字！"});
        QCOMPARE(w->currentLine(), 0);
        QCOMPARE(w.box(2)->text(), QString("x"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(2)));
        QTest::keyClick(w.box(2), Qt::Key_Escape);
        QCOMPARE(w.box(2)->text(), QString());
        QVERIFY(!w->hasUnsavedInput());
        p.clear();
        QTest::mouseClick(w.move(2), Qt::LeftButton);
        QVERIFY(p.messages.isEmpty());
        QCOMPARE(w->currentLine(), 1);
        QCOMPARE(spyeCount(db.conn(), "count IS NOT NULL"), 0);
    }

    // Choosing another store with typed values asks as closing does: Cancel keeps the store and the
    // values, No gives them up, Yes stores them.
    void otherStoreAsksAboutTypedValues() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        auto* dept = w->findChild<QComboBox*>("cmbcode");
        auto choose = [&](int index) {
            dept->setCurrentIndex(index);
            emit dept->activated(index);
        };
        w.box(2)->setText("6");
        w.box(3)->setText("2");
        w.box(4)->setText("12");
        p.answers = {MsgResult::Cancel};
        choose(1);
        QCOMPARE(p.texts(), QStringList{"当前行的期初数据尚未保存，是否保存？"});
        QCOMPARE(w->department(), QString("01"));
        QCOMPARE(w.box(4)->text(), QString("12"));
        p.answers = {MsgResult::No};
        choose(1);
        QCOMPARE(w->department(), QString("02"));
        QCOMPARE(spyeCount(db.conn(), "count IS NOT NULL"), 0);
        w.box(2)->setText("1");
        w.box(3)->setText("5");
        w.box(4)->setText("5");
        p.answers = {MsgResult::Yes};
        choose(0);
        QCOMPARE(w->department(), QString("01"));
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE ckcode='02' AND headcode='0101001'").toDouble(), 5.0);
    }

    // A box reached by Enter or a click shows its value selected: typing replaces it (118 becomes 120,
    // not 118120); F2 puts the caret at the end to change it in place.
    void typingReplacesTheValueOfABoxReached() {
        test::TestDb db;
        addDictionaries(db);
        OpeningBalances(db.conn()).loadDepartment("01");
        db.conn().exec("UPDATE spye SET count=2, price=118, amount=236 WHERE headcode='0101001'");
        test::settleDictionaries(db.conn());
        test::RecordingPrompter p;
        Shown w(db.session());
        QTest::mouseClick(w.box(2), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(2)));
        QTest::keyClicks(w.box(2), "3");
        QCOMPARE(w.box(2)->text(), QString("3"));
        QTest::keyClick(w.box(2), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(3)));
        QTest::keyClicks(w.box(3), "120");
        QCOMPARE(w.box(3)->text(), QString("120"));
        QTest::keyClick(w.box(3), Qt::Key_Return);
        QCOMPARE(w.box(4)->text(), QString("360"));
        // Tab back to the price box and F2: the caret goes to the end of the value.
        QTest::keyClick(w.box(4), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(3)));
        QTest::keyClick(w.box(3), Qt::Key_F2);
        QTest::keyClicks(w.box(3), "5");
        QCOMPARE(w.box(3)->text(), QString("1205"));
        // A click into the box that has the focus places the caret as usual.
        QTest::mouseClick(w.box(3), Qt::LeftButton);
        QVERIFY(!w.box(3)->hasSelectedText());
    }

    // Enter in an empty price box warns and keeps the focus.
    void emptyPrice() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        w.box(3)->setFocus();
        QTest::keyClick(w.box(3), Qt::Key_Return);
        QCOMPARE(p.texts(), QStringList{"单价不能为空！"});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(3)));
    }

    // Add then Save makes a second line for the same goods item and department; Delete asks and
    // removes only that row; Find goes to a goods code or says there is none.
    void addDeleteFind() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        QTest::mouseClick(w.move(2), Qt::LeftButton);  // 0101002
        w.enterLine("2", "3");
        QCOMPARE(w->currentLine(), 2);
        QTest::mouseClick(w.move(1), Qt::LeftButton);
        QCOMPARE(w.box(0)->text(), QString("0101002"));

        w.action("Add")->trigger();
        QVERIFY(w->isAdding());
        QVERIFY(w.action("Save")->isEnabled());
        QVERIFY(!w.action("Dele")->isEnabled() && !w.action("Add")->isEnabled() && !w.action("PrintView")->isEnabled());
        QCOMPARE(w.box(0)->text(), QString("0101002"));
        QCOMPARE(w.box(2)->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.box(2)));
        w.type(2, "1");
        w.type(3, "4");
        QCOMPARE(w.box(4)->text(), QString("4"));
        w.action("Save")->trigger();
        QVERIFY(p.messages.isEmpty());
        QVERIFY(!w->isAdding());
        QCOMPARE(spyeCount(db.conn(), "headcode='0101002' AND ckcode='01' AND month='期初' AND bj='0'"), 2);
        QCOMPARE(w->lines().rowCount(), 4);
        QCOMPARE(w.box(2)->text(), QString("1"));
        QCOMPARE(w.cell("DaGridLy", w->currentLine(), 3), QString("4"));
        const qint64 newId = w->lines().value(w->currentLine(), "id").toLongLong();

        // Delete: No keeps it; Yes removes only that row and the line after it becomes current.
        p.answers = {MsgResult::No};
        w.action("Dele")->trigger();
        QCOMPARE(p.messages.last().text, QString("是否删除当前记录"));
        QCOMPARE(p.messages.last().buttons, MsgButtons::YesNo);
        QCOMPARE(spyeCount(db.conn()), 4);
        const int row = w->currentLine();
        w.action("Dele")->trigger();
        QCOMPARE(spyeCount(db.conn()), 3);
        QCOMPARE(spyeCount(db.conn(), "id=" + QString::number(newId)), 0);
        QCOMPARE(db.conn().scalar("SELECT count FROM spye WHERE headcode='0101002'").toDouble(), 2.0);
        QCOMPARE(w->currentLine(), row);
        QCOMPARE(w.box(0)->text(), QString("0101003"));

        p.clear();
        p.inputs = {"0101001"};
        w.action("Find")->trigger();
        QCOMPARE(p.inputPrompts, QStringList{"请输入商品编码:"});  // the lines are found by goods code
        QCOMPARE(w->currentLine(), 0);
        p.inputs = {"9999"};
        w.action("Find")->trigger();
        QCOMPARE(p.texts(), QStringList{"无符合条件记录"});
        QCOMPARE(w->currentLine(), 0);
    }

    // Choosing another department in the list loads its lines, creating them.
    void otherDepartment() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        auto* dept = w->findChild<QComboBox*>("cmbcode");
        dept->setFocus();
        QTest::keyClick(dept, Qt::Key_Down);
        QCOMPARE(w->department(), QString("02"));
        QCOMPARE(spyeCount(db.conn(), "ckcode='02'"), 3);
        QCOMPARE(w->lines().value(0, "ckcode").toString(), QString("02"));
        QCOMPARE(w.box(0)->text(), QString("0101001"));
    }

    // Closing with typed but unstored values asks: Cancel stays, Yes stores and closes.
    void unsavedOnClose() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        Shown w(db.session());
        w.box(2)->setText("6");
        w.box(3)->setText("2");
        w.box(4)->setText("12");
        p.answers = {MsgResult::Cancel};
        QVERIFY(!w->close());
        QCOMPARE(p.texts(), QStringList{"当前行的期初数据尚未保存，是否保存？"});
        QVERIFY(w->close());  // Yes
        QCOMPARE(db.conn().scalar("SELECT amount FROM spye WHERE headcode='0101001'").toDouble(), 12.0);
    }

    // The list: department name, lines and the totals of quantity and amount; preview and PDF.
    void report() {
        test::TestDb db;
        addDictionaries(db);
        OpeningBalances ob(db.conn());
        RecordSet rs = ob.loadDepartment("01");
        ob.storeLine(rs.value(0, "id").toLongLong(), {3, 2.5, 7.5});
        ob.storeLine(rs.value(2, "id").toLongLong(), {4, 1.25, 5});
        ob.addLine("0101003", "01", {1, 100.1, 100.1});
        rs = ob.lines("01");
        const report::PagePlan plan = openingBalancePlan(rs, "中心仓库", QDate(2026, 12, 13));
        QCOMPARE(plan.pageCount(), 1);
        QCOMPARE(plan.textsOf(0, "label2"), QStringList{"中心仓库"});
        QCOMPARE(plan.textsOf(0, "name"), (QStringList{"铅笔", "橡皮", "尺子", "尺子"}));
        QCOMPARE(plan.textsOf(0, "amount"), (QStringList{"7.50", "", "5.00", "100.10"}));
        QCOMPARE(plan.textsOf(0, "sumCount"), QStringList{"8.00"});
        QCOMPARE(plan.textsOf(0, "sumAmount"), QStringList{"112.60"});
        QCOMPARE(plan.textsOf(0, "pageNumber"), QStringList{"第1页 共1页"});
        QCOMPARE(plan.textsOf(0, "printStamp"), QStringList{"打印 2026-12-13   操作员 "});
        const QStringList texts = plan.texts(0);
        for (const char* t : {"商品期初余额", "商 品 名 称", "数     量", "单     价", "金    额", "合      计"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);

        // Many lines run over several pages; the total is on the last one and counts every line.
        db.conn().exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) "
                       "SELECT headcode, ckcode, month, bj, 1, 1, 1 FROM spye");
        for (int i = 0; i < 5; ++i)
            db.conn().exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) "
                           "SELECT headcode, ckcode, month, bj, 1, 1, 1 FROM spye");
        test::settleDictionaries(db.conn());
        rs = ob.lines("01");
        const report::PagePlan big = openingBalancePlan(rs, "中心仓库", QDate(2026, 12, 13));
        QVERIFY(big.pageCount() > 1);
        double sum = 0;
        for (int r = 0; r < rs.rowCount(); ++r) sum += rs.value(r, "amount").toDouble();
        QCOMPARE(big.textsOf(big.pageCount() - 1, "sumAmount"), QStringList{QString::number(sum, 'f', 2)});
        QCOMPARE(big.textsOf(0, "pageNumber"), QStringList{QString("第1页 共%1页").arg(big.pageCount())});

        // Through the window: preview, then PDF from the preview.
        test::RecordingPrompter p;
        Shown w(db.session());
        w.action("PrintView")->trigger();
        auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeWindow());
        if (!preview)
            for (QWidget* tl : QApplication::topLevelWidgets())
                if (auto* r = qobject_cast<report::ReportPreview*>(tl)) preview = r;
        QVERIFY(preview);
        QCOMPARE(preview->pageCount(), big.pageCount());
        // The window's print carries the session's time and operator.
        QCOMPARE(preview->plan().textsOf(big.pageCount() - 1, "printStamp"),
                 QStringList{QStringLiteral("打印 2026-12-13 10:00  操作员 system")});
        QTemporaryDir dir;
        p.files << dir.filePath("qcye.pdf");
        QVERIFY(preview->exportPdf());
        QVERIFY(QFileInfo(dir.filePath("qcye.pdf")).size() > 0);
        if (const QString shots = qEnvironmentVariable("TV_SHOTS"); !shots.isEmpty())
            QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "2", dir.filePath("qcye.pdf"),
                                           shots + "/opening-report"});
        const QString text = pdfText(dir.filePath("qcye.pdf"));
        if (!text.isEmpty()) {
            QVERIFY(text.contains(QStringLiteral("商品期初余额")));
            QVERIFY(text.contains(QStringLiteral("中心仓库")));
        }
        preview->close();
    }

    // The menu item shows the wait window, which opens the opening balances as a child window of the
    // main window and goes away; the item again brings the open window forward.
    void openedFromMenu() {
        test::TestDb db;
        addDictionaries(db);
        test::RecordingPrompter p;
        MainWindow m(db.session());
        registerWindows(m);
        m.show();
        m.applyRights({"期初数据录入"});
        m.action("期初数据录入")->trigger();
        QTRY_VERIFY(m.findWindow("Form_spqclr_wait"));
        QMdiSubWindow* sub = m.findWindow("Form_spqclr_wait");
        QCOMPARE(sub->widget()->objectName(), QString("Form_spqclr"));
        QCOMPARE(sub->windowTitle(), QString("商品期初余额"));
        QTRY_VERIFY(!m.findChild<QWidget*>("Form_spqclr_wait"));
        QCOMPARE(spyeCount(db.conn(), "ckcode='01'"), 3);
        m.action("期初数据录入")->trigger();
        QCOMPARE(m.findWindow("Form_spqclr_wait"), sub);
        QTest::qWait(20);
        QCOMPARE(m.findChildren<OpeningBalanceWindow*>().size(), 1);
        QVERIFY(p.messages.isEmpty());
    }
};

QTEST_MAIN(TestOpeningBalances)
#include "test_openingbalances.moc"
