// The stock balance window as the operator uses it: department and date, Find, messages, totals, the
// two title rows, activation, and the balance report's page plan and PDF.
#include "core/records/usedmarks.h"
#include "fixtures/testdb.h"
#include "printing/planpainter.h"
#include "printing/reportlayout.h"
#include "reports/stockbalancewindow.h"
#include "reports/tworowheader.h"
#include "widgets/exportsource.h"
#include "widgets/recordsetmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QProcess>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

// Each test builds its own Fixture, so every window starts from the same database: four
// departments where only '02' has zzbj 0, three goods with opening balances (paper 10 at 20 = 200,
// pens 5 at 1 = 5, staples 4 at 0 = 0), then a receipt of 6 papers on the 2nd and a write-off of 5
// pens on the 3rd.
struct Fixture {
    TestDb db;
    RecordingPrompter prompter;
    Fixture() {
        Connection& c = db.conn();
        c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('02','仓库',2,0),('0201','总仓库',2,1),"
               "('0202','分库',2,1),('0301','教务处',3,1)");
        c.exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES ('0101001','A4复印纸','包',1),"
               "('0101002','中性笔','支',1),('0101003','订书钉','盒',1)");
        c.exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
               "('0101001','0201','期初','0',10,20,200),('0101002','0201','期初','0',5,1,5),"
               "('0101003','0201','期初','0',4,0,0)");
        settleDictionaries(c);
        voucher("1", 1, "2026-12-02", {{"0101001", "0201", 1, 6, 20}});
        voucher("6", 2, "2026-12-03", {{"0101002", "0201", -1, 5, 1}});
    }
    // Writes one header row in code and one ckv line per tuple (goods, department, vals, count,
    // price), with amount = count * price; for example {"0101001","0201",1,6,20} stores amount
    // 120. The month is stored as text from QDate::month, so "2026-12-02" gives year 2026 and
    // month "12".
    void voucher(const QString& bj, int number, const QString& date,
                 const QList<std::tuple<QString, QString, int, double, double>>& lines) {
        const QDate d = QDate::fromString(date, Qt::ISODate);
        db.conn().exec("INSERT INTO code(dj_id, bj, rc, mark_c, keep_acc, year, month) VALUES (?,?,?,?,?,?,?)",
                       {number, bj, date, "system", "system", d.year(), QString::number(d.month())});
        for (const auto& [goods, dept, vals, count, price] : lines)
            db.conn().exec("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, count, price, amount, bj, vals) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                           {number, date, d.year(), QString::number(d.month()), goods, dept, count, price,
                            count * price, bj, vals});
        UsedMarks::markVoucher(db.conn(), {bj, d.year(), QString::number(d.month()), number});  // as a save marks them
    }
};

// Clicks the toolbar widget of the action whose object name is key; if the action is missing,
// QVERIFY fails and returns before the click, so no null widget is clicked.
void press(QWidget* window, const char* key) {
    auto* bar = window->findChild<QToolBar*>("Toolbar");
    QAction* a = bar->findChild<QAction*>(QString::fromLatin1(key));
    QVERIFY(a);
    QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
}

// Types the text into the department box's editor and presses Return there, which is how the
// window is made to resolve a code or a name into a department.
void enterDepartment(StockBalanceWindow& w, const QString& text) {
    w.departmentBox()->setEditText(text);
    w.departmentBox()->lineEdit()->setFocus();
    QTest::keyClick(w.departmentBox()->lineEdit(), Qt::Key_Return);
}

// The eight total boxes in index order; the numbers in findFillsGridAndTotals show them as count
// and amount pairs for the previous balance, receipts, write-offs and balance.
QStringList totals(StockBalanceWindow& w) {
    QStringList t;
    for (int i = 0; i < 8; ++i) t << w.totalBox(i)->text();
    return t;
}

}  // namespace

// QtTest runs the private slots in the order they are declared; no state carries over between them
// because each one makes a fresh Fixture and window.
class TestStockBalanceWindow : public QObject {
    Q_OBJECT
private slots:
    void findFillsGridAndTotals();
    void departmentByCodeOrName();
    void nothingFoundKeepsThePreviousResult();
    void malformedDateIsRefused();
    void activationSelectsTheFirstDepartmentAgain();
    void printingBeforeComputingIsRefused();
    void reportPlanAndPdf();
    void windowTableOpensItThroughTheWaitWindow();
    void exportCarriesTheWindowsTitleHeadingsAndCodes();
};

void TestStockBalanceWindow::findFillsGridAndTotals() {
    Fixture f;
    StockBalanceWindow w(f.db.session());
    w.show();
    // Before any input, the window shows the first department of the list, its code, and
    // 2026-12-13 as the date.
    QCOMPARE(w.departmentBox()->currentText(), QStringLiteral("总仓库"));
    QCOMPARE(w.codeBox()->text(), QStringLiteral("0201"));
    QCOMPARE(w.dateBox()->text(), QStringLiteral("2026-12-13"));
    QCOMPARE(w.header()->upper().value(1), QStringLiteral(" 上期"));
    QCOMPARE(w.header()->upperSpan(1), qMakePair(1, 2));
    QCOMPARE(w.header()->upperSpan(0), qMakePair(0, 0));
    press(&w, "Find");
    QVERIFY(f.prompter.messages.isEmpty());
    // Paper: 10 + 6 received = 16, 320.00; pens: 5 - 5 written off = 0; staples: amount 0 hidden.
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.model()->cellText(0, 0), QStringLiteral("A4复印纸"));
    QCOMPARE(w.model()->cellText(0, 3), QStringLiteral("6.00"));
    QCOMPARE(w.model()->cellText(0, 8), QStringLiteral("320.00"));
    // Totals include rows the grid hides: previous 19 = 10 + 5 + 4 and 205 = 200 + 5 + 0, receipts
    // 6 and 120, write-offs 5 and 5, balance 20 = 16 + 0 + 4 and 320.
    QCOMPARE(totals(w), QStringList({"19.00", "205.00", "6.00", "120.00", "5.00", "5.00", "20.00", "320.00"}));
    // The zero rows with "包括为零的数据".
    w.findChild<QCheckBox*>("Check_ck")->setChecked(true);
    press(&w, "Find");
    // With the box checked, the pens (balance 0) and the staples (amount 0) are listed as well.
    QCOMPARE(w.model()->rowCount(), 3);
    // In a narrow window the figures scroll sideways; the goods name stays where it was.
    w.resize(600, 400);
    QTest::qWait(20);
    QTableView* g = w.grid();
    QVERIFY(g->horizontalScrollBar()->maximum() > 0);
    // The name cell's rectangle is mapped from viewport to view coordinates so that grab()
    // captures exactly that cell's pixels.
    const QRect cell = g->visualRect(w.model()->index(0, 0));
    const QRect name(g->viewport()->mapTo(g, cell.topLeft()), cell.size());
    const QImage before = g->grab(name).toImage();
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    QTest::qWait(20);
    // After scrolling to the far right, the column under that x is no longer column 0, yet the
    // pixels are unchanged, so the name column is drawn in place over the scrolled figures.
    QVERIFY(g->columnAt(cell.center().x()) > 0);
    QCOMPARE(g->grab(name).toImage(), before);
}

void TestStockBalanceWindow::departmentByCodeOrName() {
    Fixture f;
    StockBalanceWindow w(f.db.session());
    w.show();
    enterDepartment(w, "0301");
    QCOMPARE(w.departmentBox()->currentText(), QStringLiteral("教务处"));
    QCOMPARE(w.codeBox()->text(), QStringLiteral("0301"));
    enterDepartment(w, QStringLiteral("分库"));
    QCOMPARE(w.codeBox()->text(), QStringLiteral("0202"));
    QVERIFY(f.prompter.messages.isEmpty());
    // A parent entry is no department of the list.
    enterDepartment(w, "02");
    QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("仓库错误，请重新输入！")});
    QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Critical);
    QCOMPARE(w.codeBox()->text(), QStringLiteral("0202"));
    // Find with a department that is not one: the same message, nothing computed.
    press(&w, "Find");
    // Find shows the same message again, which makes two in total, and leaves the model empty.
    QCOMPARE(f.prompter.messages.size(), 2);
    QCOMPARE(w.model()->rowCount(), 0);
}

void TestStockBalanceWindow::nothingFoundKeepsThePreviousResult() {
    Fixture f;
    StockBalanceWindow w(f.db.session());
    w.show();
    press(&w, "Find");
    QCOMPARE(w.model()->rowCount(), 1);
    // 0202 has no opening balance and no voucher lines, so Find finds nothing.
    enterDepartment(w, "0202");
    press(&w, "Find");
    QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("本月无业务发生！")});
    QCOMPARE(f.prompter.messages.last().icon, MsgIcon::Exclamation);
    // The earlier result stays: still one row and a balance amount of 320.00.
    QCOMPARE(w.model()->rowCount(), 1);
    QCOMPARE(w.totalBox(7)->text(), QStringLiteral("320.00"));
}

void TestStockBalanceWindow::malformedDateIsRefused() {
    Fixture f;
    StockBalanceWindow w(f.db.session());
    w.show();
    // An impossible month, text holding SQL, and an empty string must each give exactly one
    // message beginning with 日期 and must compute nothing.
    for (const QString& bad : {QStringLiteral("2026-13-01"), QStringLiteral("1'); DROP TABLE ckv; --"), QString()}) {
        f.prompter.clear();
        w.dateBox()->setText(bad);
        press(&w, "Find");
        QCOMPARE(f.prompter.messages.size(), 1);
        QVERIFY2(f.prompter.last().startsWith(QStringLiteral("日期")), qPrintable(f.prompter.last()));
        QCOMPARE(w.model()->rowCount(), 0);
    }
    // ckv still existing shows that the second input was not executed as a statement.
    QVERIFY(f.db.conn().tableExists("ckv"));
    // Still usable: a good date computes.
    f.prompter.clear();
    // A day written with one digit is accepted.
    w.dateBox()->setText("2026-12-2");
    press(&w, "Find");
    QVERIFY(f.prompter.messages.isEmpty());
    QCOMPARE(w.totalBox(2)->text(), QStringLiteral("6.00"));
    QCOMPARE(w.totalBox(4)->text(), QStringLiteral("0.00"));  // the loss of the 3rd is after the date
}

void TestStockBalanceWindow::activationSelectsTheFirstDepartmentAgain() {
    Fixture f;
    QMdiArea area;
    area.resize(1200, 800);
    auto* w = new StockBalanceWindow(f.db.session());
    QMdiSubWindow* sub = area.addSubWindow(w);
    auto* other = area.addSubWindow(new QWidget);
    area.show();
    sub->show();
    area.setActiveSubWindow(sub);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Inside the MDI area the window opens maximized.
    QVERIFY(sub->isMaximized());
    enterDepartment(*w, "0202");
    QCOMPARE(w->codeBox()->text(), QStringLiteral("0202"));
    other->show();
    area.setActiveSubWindow(other);
    // Leaving the window and returning to it resets the department to the first one of the list,
    // dropping the 0202 chosen before.
    area.setActiveSubWindow(sub);
    QCOMPARE(w->departmentBox()->currentText(), QStringLiteral("总仓库"));
    QCOMPARE(w->codeBox()->text(), QStringLiteral("0201"));
}

void TestStockBalanceWindow::printingBeforeComputingIsRefused() {
    Fixture f;
    StockBalanceWindow w(f.db.session());
    w.show();
    auto previews = [] {
        int n = 0;
        // Counts visible top-level widgets other than the balance window itself, so any preview or
        // print window that opened would raise the count.
        for (QWidget* t : QApplication::topLevelWidgets()) n += t->isVisible() && t->objectName() != "Form_sfjcxs";
        return n;
    };
    const int before = previews();
    press(&w, "PrintView");
    press(&w, "print");
    // Preview and print are both refused with the same message while nothing has been computed,
    // and no dialog is run.
    QCOMPARE(f.prompter.texts(), QStringList(2, QStringLiteral("请先计算结存！")));
    QCOMPARE(f.prompter.messages.first().icon, MsgIcon::Exclamation);
    QVERIFY(f.prompter.dialogsRun.isEmpty());
    QCOMPARE(previews(), before);
    // After a computation the print dialog comes.
    press(&w, "Find");
    f.prompter.clear();
    // The hook rejects the print dialog at once, so the test neither blocks nor prints; dialogsRun
    // records that the dialog was reached.
    f.prompter.dialogs["printDialog"] = [](QDialog&) { return int(QDialog::Rejected); };
    press(&w, "print");
    QVERIFY(f.prompter.messages.isEmpty());
    QCOMPARE(f.prompter.dialogsRun, QStringList{"printDialog"});
}

void TestStockBalanceWindow::reportPlanAndPdf() {
    Fixture f;
    StockBalanceWindow w(f.db.session());
    w.show();
    // Zero rows are included, so the plan lists all three goods in grid order.
    w.findChild<QCheckBox*>("Check_ck")->setChecked(true);
    press(&w, "Find");
    // The report date comes from the QDate passed here and appears as lblDate.
    const auto plan = report::ReportLayout::layout(w.reportDesign(), w.printRecord(), QDate(2026, 12, 13));
    QCOMPARE(plan.pageCount(), 1);
    QCOMPARE(plan.textsOf(0, "lblTitle"), QStringList{QStringLiteral("部门结存表")});
    QCOMPARE(plan.textsOf(0, "lblDept"), QStringList{QStringLiteral("总仓库")});
    QCOMPARE(plan.textsOf(0, "lblDate"), QStringList{QStringLiteral("2026-12-13")});
    QCOMPARE(plan.textsOf(0, "txtName"), QStringList({QStringLiteral("A4复印纸"), QStringLiteral("中性笔"),
                                                      QStringLiteral("订书钉")}));
    QCOMPARE(plan.textsOf(0, QStringLiteral("txt结存金额")), QStringList({"320.00", "0.00", "0.00"}));
    QCOMPARE(plan.textsOf(0, "total7"), QStringList{"320.00"});
    // total4 is the written-off amount of the pens, 5 at 1.
    QCOMPARE(plan.textsOf(0, "total4"), QStringList{"5.00"});
    QTemporaryDir dir;
    const QString pdf = dir.filePath("sfjc.pdf");
    QVERIFY(report::PlanPainter::exportPdf(plan, pdf));
    QProcess p;
    // The PDF text is read back with the external pdftotext tool, waiting up to 30 seconds for it
    // to finish.
    p.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    // pdftotext gives the blanks inside captions as it likes: compare without them.
    const QString text = QString::fromUtf8(p.readAllStandardOutput()).remove(' ');
    for (const QString& s : {QStringLiteral("部门结存表"), QStringLiteral("总仓库"), QStringLiteral("上期结余"),
                             QStringLiteral("A4复印纸"), QStringLiteral("320.00"), QStringLiteral("合计：")})
        QVERIFY2(text.contains(s), qPrintable(s + "\n" + text));
    // Take a look: QT_QPA_PLATFORM=offscreen TV_SHOTS=dir runs keep a picture of the window.
    if (const QString shots = qEnvironmentVariable("TV_SHOTS"); !shots.isEmpty()) {
        w.resize(1100, 600);
        w.grab().save(shots + "/stockbalance.png");
        QFile::copy(pdf, shots + "/stockbalance.pdf");
    }
}

void TestStockBalanceWindow::windowTableOpensItThroughTheWaitWindow() {
    Fixture f;
    // The returned window is owned by the unique_ptr; once it returns, no visible top-level widget
    // may still carry the wait window's object name.
    std::unique_ptr<QWidget> w(openStockBalanceWithWait(f.db.session(), nullptr));
    QCOMPARE(w->objectName(), QStringLiteral("Form_sfjcxs"));
    QCOMPARE(w->windowTitle(), QStringLiteral("收发结存"));
    QVERIFY(!QApplication::topLevelWidgets().isEmpty());
    for (QWidget* t : QApplication::topLevelWidgets())
        QVERIFY(t->objectName() != QStringLiteral("Form_sfjcxs_wait") || !t->isVisible());
}

// The export says what the window says: its title 结存账, the headings of its two rows (领入, 报损, 结余), and
// the goods code before the name the grid shows alone, so that two goods of one name are told apart.
void TestStockBalanceWindow::exportCarriesTheWindowsTitleHeadingsAndCodes() {
    Fixture f;
    // A second goods item has the same name as the paper, with an opening balance of 2 at 100 =
    // 200, so only its code tells the two grid rows apart.
    f.db.conn().exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES ('0101004','A4复印纸','箱',1)");
    f.db.conn().exec("INSERT INTO spye(headcode, ckcode, month, bj, count, price, amount) VALUES "
                     "('0101004','0201','期初','0',2,100,200)");
    settleDictionaries(f.db.conn());
    StockBalanceWindow w(f.db.session());
    w.show();
    press(&w, "Find");
    QVERIFY(f.prompter.messages.isEmpty());
    const exchange::ExportTable t = exportTableOf(w, f.db.session());
    QCOMPARE(t.title, QStringLiteral("结存账"));
    QStringList titles;
    for (const exchange::ExportColumn& c : t.columns) titles << c.title;
    QCOMPARE(titles, (QStringList{"商品编码", "商品名称", "上期数量", "上期金额", "领入数量", "领入金额", "报损数量",
                                  "报损金额", "结余数量", "结余金额"}));
    // Only the two papers are exported: the pens' balance is 0 and the staples' amount is 0, so
    // both stay hidden, as in the grid.
    QCOMPARE(t.rows, 2);
    QCOMPARE((QStringList{t.cell(0, 0), t.cell(0, 1), t.cell(1, 0), t.cell(1, 1)}),
             (QStringList{"0101001", "A4复印纸", "0101004", "A4复印纸"}));
}

// QTEST_MAIN creates a full QApplication, which the widget tests need.
QTEST_MAIN(TestStockBalanceWindow)
#include "test_stockbalancewindow.moc"
