// The voucher query and its result window as the operator uses them: lists and kind switch, the query
// button, repeated queries, titles and the loss and transfer totals, refusals, lazy reading, and the query report.
#include "reportdata.h"
#include "printing/planpainter.h"
#include "printing/reportlayout.h"
#include "reports/mergedgrid.h"
#include "reports/voucherquerywindow.h"
#include "widgets/recordsetmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace tv;
using namespace tv::test;

namespace {

struct Fixture {
    TestDb db;
    RecordingPrompter prompter;
    Fixture() { addReportData(db.conn()); }
    // A result window a query opened on its own outlives the query window: it goes before its database.
    ~Fixture() {
        QList<QPointer<QWidget>> left;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (!t->parentWidget()) left << t;
        for (const QPointer<QWidget>& t : left) delete t.data();
    }
};

// Chooses a name in a data list as the operator does: from its drop-down.
void choose(QComboBox* box, const QString& name) {
    const int i = box->findText(name);
    QVERIFY(i >= 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
}

void clickKind(VoucherQueryWindow& w, int i) { QTest::mouseClick(w.kindOption(i), Qt::LeftButton, {}, QPoint(5, 5)); }

void query(VoucherQueryWindow& w) { QTest::mouseClick(w.queryButton(), Qt::LeftButton); }

// Stock-in voucher 9 with count lines of goods whose counts run 1, 2, …, count, and the query of every
// stock-in line shown; its result window.
QueryResultWindow* queryLongVoucher(Fixture& f, VoucherQueryWindow& w, const char* goods, int count) {
    QList<ReportLine> lines;
    for (int i = 0; i < count; ++i) lines.append({goods, "0201", 1, double(i + 1), 1});
    addReportVoucher(f.db.conn(), "1", 9, "2026-12-10", true, "0101", "0101", lines);
    w.show();
    query(w);
    return w.resultWindow();
}

QStringList titles(RecordSetModel* m) {
    QStringList t;
    for (int c = 0; c < m->columnCount(); ++c) t << m->headerData(c, Qt::Horizontal).toString();
    return t;
}

QString pdfText(const report::PagePlan& plan) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("r.pdf");
    if (!report::PlanPainter::exportPdf(plan, pdf)) return {};
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(' ');
}

// What the grid shows on screen, with its fixed columns over it.
struct Screen {
    QTableView* grid;
    QImage image;
    explicit Screen(QTableView* g) : grid(g), image(g->grab().toImage()) {}
    QRect cell(int row, int column) const {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        return QRect(grid->viewport()->mapTo(grid, r.topLeft()), r.size());
    }
    // Dark pixels (text) inside a cell, away from its edges.
    int ink(const QRect& r) const {
        int n = 0;
        for (int y = r.top() + 3; y < r.bottom() - 2; ++y)
            for (int x = r.left() + 3; x < r.right() - 2; ++x) n += qGray(image.pixel(x, y)) < 128;
        return n;
    }
    int ink(int row, int column) const { return ink(cell(row, column)); }
    // Whether a rule runs under the cell: its bottom line differs from the cell's inside.
    bool ruleBelow(int row, int column) const {
        const QRect r = cell(row, column);
        int differs = 0, all = 0;
        for (int x = r.left() + 3; x < r.right() - 2; ++x, ++all)
            differs += image.pixel(x, r.bottom()) != image.pixel(r.left() + 2, r.bottom() - 3);
        return differs * 10 > all * 8;
    }
    QImage part(const QRect& r) const { return image.copy(r); }
};

}  // namespace

class TestVoucherQueryWindow : public QObject {
    Q_OBJECT
private slots:
    void startsWithTodaysMonthAndTheStockInLayout();
    void kindSwitchClearsTheSupplier();
    void enterQueriesAndEscCloses();
    void queryOpensAndRepeatedQueryReplacesTheResult();
    void totalsOfLossAndTransferNoneForStockIn();
    void reportPrintsTheRowsTheWindowHolds();
    void malformedFilterIsRefusedNamingTheField();
    void largeResultOpensWithItsFirstRows();
    void mergedCellsAndFixedColumns();
    void reportsPerKind();
    void summaryDialogAndResult();
    void summaryReport();
    void goodsBoxTakesCodeShortCodeOrName();
};

void TestVoucherQueryWindow::startsWithTodaysMonthAndTheStockInLayout() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    w.show();
    QCOMPARE(w.field("Txtdate_0")->text(), QStringLiteral("2026-12-1"));
    QCOMPARE(w.field("Txtdate_1")->text(), QStringLiteral("2026-12-13"));
    QVERIFY(w.kindOption(0)->isChecked());
    QVERIFY(w.postingOption(0)->isChecked());
    QVERIFY(w.list(0)->isVisible() && w.list(1)->isVisible() && w.list(3)->isVisible());
    QVERIFY(!w.list(4)->isVisible() && !w.list(5)->isVisible());
    QCOMPARE(w.list(0)->toolTip(), QStringLiteral("如果为空为全部"));
    QVERIFY(w.list(0)->currentText().isEmpty());
    // Tab follows the rows as laid out (hidden lists skipped), then the options, then the buttons.
    QApplication::setActiveWindow(&w);
    w.field("Txtdate_0")->setFocus();
    QStringList order;
    for (int i = 0; i < 16; ++i) {
        QWidget* at = QApplication::focusWidget();
        QVERIFY(at);
        order << at->objectName();
        QTest::keyClick(at, Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"Txtdate_0", "Txtdate_1", "Txtsgh", "DataComb_0", "DataComb_1", "DataComb_3",
                                 "Txtspmc", "Txtdj_0", "Txtdj_1", "Txtdj_2", "Txtdj_3", "Optijz_0", "Optidj_0",
                                 "CmdYes", "CmdNo", "Txtdate_0"}));
}

void TestVoucherQueryWindow::kindSwitchClearsTheSupplier() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    w.show();
    choose(w.list(0), QStringLiteral("华兴纸业"));
    QCOMPARE(w.filter().supplier, QStringLiteral("0102"));
    clickKind(w, 1);
    QVERIFY(!w.list(0)->isEnabled());
    QVERIFY(w.list(4)->isVisible());
    clickKind(w, 0);
    QVERIFY(w.list(0)->isEnabled());
    QVERIFY(w.list(0)->currentText().isEmpty());
    QVERIFY(w.filter().supplier.isEmpty());
    // Transfer: store list disabled and its code cleared; both department lists shown.
    choose(w.list(3), QStringLiteral("分库"));
    QCOMPARE(w.filter().store, QStringLiteral("0202"));
    clickKind(w, 2);
    QVERIFY(!w.list(3)->isEnabled());
    QVERIFY(w.filter().store.isEmpty());
    QVERIFY(w.list(3)->currentText().isEmpty());  // no store name left that would not filter
    QVERIFY(w.list(4)->isVisible() && w.list(5)->isVisible());
    // Leaving a list with its text emptied forgets its code.
    choose(w.list(4), QStringLiteral("教务处"));
    QCOMPARE(w.filter().deptIn, QStringLiteral("0301"));
    w.list(4)->setEditText(QString());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.list(4)->lineEdit(), &out);
    QVERIFY(w.filter().deptIn.isEmpty());
}

// Enter wherever the focus is (a text box, a list, an option) queries; Esc closes the dialog.
void TestVoucherQueryWindow::enterQueriesAndEscCloses() {
    for (const auto mode : {VoucherQueryWindow::Mode::Query, VoucherQueryWindow::Mode::Summary}) {
        Fixture f;
        QMdiArea area;
        auto* w = new VoucherQueryWindow(f.db.session(), mode);
        QPointer<QMdiSubWindow> sub = area.addSubWindow(w);
        sub->show();
        area.show();
        auto shown = [&]() -> ResultFrame* {
            if (mode == VoucherQueryWindow::Mode::Query) return w->resultWindow();
            return w->summaryWindow();
        };
        const QList<QWidget*> targets{w->field("Txtdate_1"), w->list(0)->lineEdit(), w->postingOption(1)};
        for (QWidget* target : targets) {
            if (ResultFrame* r = shown()) r->closeWindow();
            QTRY_VERIFY(!shown());
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            QVERIFY2(shown(), qPrintable(target->objectName()));
        }
        // Enter in a list just emptied (not left): every supplier, not the one picked before.
        const bool isQuery = mode == VoucherQueryWindow::Mode::Query;
        auto rows = [&] { return isQuery ? w->resultWindow()->model()->rowCount() : w->summaryWindow()->model()->rowCount(); };
        choose(w->list(0), QStringLiteral("华兴纸业"));
        QTest::keyClick(w->list(0)->lineEdit(), Qt::Key_Return);
        QCOMPARE(rows(), 1);
        w->list(0)->setEditText(QString());
        QTest::keyClick(w->list(0)->lineEdit(), Qt::Key_Return);
        QCOMPARE(rows(), isQuery ? 3 : 2);
        QVERIFY(f.prompter.messages.isEmpty());
        QTest::keyClick(w->field("Txtdate_0"), Qt::Key_Escape);
        QTRY_VERIFY(!sub || sub->isHidden());
    }
}

void TestVoucherQueryWindow::queryOpensAndRepeatedQueryReplacesTheResult() {
    Fixture f;
    QMdiArea area;
    area.resize(1200, 800);
    auto* w = new VoucherQueryWindow(f.db.session());
    area.addSubWindow(w)->show();
    area.show();
    query(*w);
    QVERIFY(f.prompter.messages.isEmpty());
    QueryResultWindow* r = w->resultWindow();
    QVERIFY(r);
    QCOMPARE(r->titleText(), QStringLiteral("入 库 单"));
    QCOMPARE(r->model()->rowCount(), 3);
    QCOMPARE(titles(r->model()).value(0), QStringLiteral(" 日 期"));
    QCOMPARE(titles(r->model()).value(6), QStringLiteral("采购部门"));
    QCOMPARE(r->model()->cellText(0, 7), QStringLiteral("10.00"));
    QCOMPARE(area.activeSubWindow()->widget(), r);
    auto* resultSub = qobject_cast<QMdiSubWindow*>(r->parentWidget());
    QVERIFY(resultSub->isMaximized());
    // Again with a transfer: the same result window, new rows and titles, maximised again in front of
    // the dialog that came forward at its own size (as the main window brings a fixed-size form back).
    clickKind(*w, 2);
    auto* dialogSub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    area.setActiveSubWindow(dialogSub);
    dialogSub->showNormal();
    QVERIFY(!resultSub->isMaximized());
    query(*w);
    QCOMPARE(w->resultWindow(), r);
    QVERIFY(resultSub->isMaximized());
    QCOMPARE(r->titleText(), QStringLiteral("调 拔 单"));
    QCOMPARE(r->model()->rowCount(), 4);
    QCOMPARE(r->model()->cellText(1, 5), QStringLiteral("-5.00"));
    QCOMPARE(area.activeSubWindow()->widget(), r);
    // Take a look: runs with TV_SHOTS=dir keep pictures of both windows.
    if (const QString shots = qEnvironmentVariable("TV_SHOTS"); !shots.isEmpty()) {
        w->grab().save(shots + "/voucherquery.png");
        r->grab().save(shots + "/queryresult.png");
    }
    // The form closed while its result stays open, then opened again: its query replaces that result
    // instead of opening a second result window beside it.
    dialogSub->setAttribute(Qt::WA_DeleteOnClose);
    QVERIFY(dialogSub->close());
    QTRY_COMPARE(area.subWindowList().size(), 1);
    auto* again = new VoucherQueryWindow(f.db.session());
    area.addSubWindow(again)->show();
    query(*again);
    QCOMPARE(again->resultWindow(), r);
    QCOMPARE(area.subWindowList().size(), 2);
    QCOMPARE(r->titleText(), QStringLiteral("入 库 单"));
    QCOMPARE(r->model()->rowCount(), 3);
    QCOMPARE(area.activeSubWindow()->widget(), r);
}

void TestVoucherQueryWindow::totalsOfLossAndTransferNoneForStockIn() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    w.show();
    clickKind(w, 1);
    query(w);
    QueryResultWindow* r = w.resultWindow();
    QCOMPARE(r->totalTexts(), QStringList({QStringLiteral("数  量"), "3", QStringLiteral("金   额"), "8"}));
    // The goods name once: the result's second copy of it is no column of the grid.
    QCOMPARE(r->model()->columnCount(), 11);
    QCOMPARE(r->model()->headerData(3, Qt::Horizontal).toString().trimmed(), QStringLiteral("商品名称"));
    QCOMPARE(r->model()->headerData(5, Qt::Horizontal).toString().trimmed(), QStringLiteral("数  量"));
    // No rows: the totals show 0.
    w.field("Txtdate_0")->setText("2027-1-1");
    w.field("Txtdate_1")->clear();
    query(w);
    QCOMPARE(r->model()->rowCount(), 0);
    QCOMPARE(r->totalTexts().value(1), QStringLiteral("0"));
    // A transfer totals each transfer once: 5 at 2 and 3 at 4 moved, each listed for both departments.
    clickKind(w, 2);
    w.field("Txtdate_0")->clear();
    query(w);
    QCOMPARE(r->model()->rowCount(), 4);
    QCOMPARE(r->totalTexts(), QStringList({QStringLiteral("数  量"), "8", QStringLiteral("金   额"), "22"}));
    clickKind(w, 0);
    query(w);
    QCOMPARE(r->totalTexts(), QStringList({"", "", "", ""}));
    QVERIFY(!r->grid()->isColumnHidden(5));
}

void TestVoucherQueryWindow::malformedFilterIsRefusedNamingTheField() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    w.show();
    w.field("Txtdj_2")->setText("12,5");
    query(w);
    QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("单    价  请输入数字！")});
    QVERIFY(!w.resultWindow());
    w.field("Txtdj_2")->setText("1.5");
    query(w);
    QCOMPARE(f.prompter.messages.size(), 1);
    QVERIFY(w.resultWindow());
}

void TestVoucherQueryWindow::largeResultOpensWithItsFirstRows() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    QueryResultWindow* r = queryLongVoucher(f, w, "0101001", 600);
    RecordSetModel* m = r->model();
    // Every line counts at once; the rows are read in order as the grid reaches them, wherever it jumps.
    QCOMPARE(m->rowCount(), 603);
    QCOMPARE(m->cellText(602, 7), QStringLiteral("600.00"));
    QCOMPARE(m->cellText(300, 7), QStringLiteral("298.00"));
    QCOMPARE(m->cellText(2, 1), QStringLiteral("2"));
    QCOMPARE(m->cellText(3, 3), QStringLiteral("A4复印纸"));
    r->resize(900, 500);
    QTest::qWait(20);
    r->grid()->scrollToBottom();
    QTest::qWait(20);
    QCOMPARE(r->grid()->indexAt(QPoint(5, r->grid()->viewport()->height() - 5)).data().toString(),
             QStringLiteral("2026-12-10"));
    // Inside the long voucher the first visible row still says its date and number; the rows under it merge.
    const Screen s(r->grid());
    const int top = r->grid()->rowAt(0);
    QVERIFY2(top > 300, qPrintable(QString::number(top)));
    QVERIFY(s.ink(top, 0) > 0 && s.ink(top, 1) > 0);
    QVERIFY(s.ink(top + 1, 0) == 0 && s.ink(top + 1, 1) == 0);
    // A line deleted after the query is not listed when its page is read: the lines after it move up and
    // the count stays as counted, the last row empty.
    query(w);
    f.db.conn().exec("DELETE FROM ckv WHERE dj_id=9 AND count=599");
    QCOMPARE(m->rowCount(), 603);
    QCOMPARE(m->cellText(600, 7), QStringLiteral("598.00"));
    QCOMPARE(m->cellText(601, 7), QStringLiteral("600.00"));
    QCOMPARE(m->cellText(602, 7), QString());
    QVERIFY(f.prompter.messages.isEmpty());
}

void TestVoucherQueryWindow::mergedCellsAndFixedColumns() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    w.show();
    query(w);
    QueryResultWindow* r = w.resultWindow();
    r->resize(760, 420);
    QTest::qWait(20);
    QTableView* g = r->grid();
    // Rows: voucher 1 (two lines on 12-02), the return 2 on 12-05.
    QCOMPARE(r->model()->cellText(1, 3), QStringLiteral("中性笔"));
    Screen s(g);
    // The second line of voucher 1 shows its date, number, hand number, supplier and purchasing
    // department merged with the first line's; its goods, store and figures are its own.
    for (int column : {0, 1, 2, 4})
        QVERIFY2(s.ink(0, column) > 0 && s.ink(1, column) == 0 && s.ink(2, column) > 0, qPrintable(QString::number(column)));
    for (int column : {3, 5, 7}) QVERIFY2(s.ink(1, column) > 0, qPrintable(QString::number(column)));
    QVERIFY(!s.ruleBelow(0, 0) && !s.ruleBelow(0, 1));
    QVERIFY(s.ruleBelow(0, 3) && s.ruleBelow(1, 0));
    // Scrolled sideways to the end the four fixed columns stay where they were; the others move.
    const QRect fixedGoods = s.cell(0, 3), supplier = s.cell(0, 4);
    QVERIFY(g->horizontalScrollBar()->maximum() > 0);
    g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
    QTest::qWait(20);
    const Screen after(g);
    QCOMPARE(after.part(fixedGoods), s.part(fixedGoods));
    QVERIFY(after.ink(fixedGoods) > 0);
    QVERIFY(after.part(supplier) != s.part(supplier));
    QCOMPARE(r->fixedColumns()->count(), 4);
    // The transfer keeps three columns fixed.
    clickKind(w, 2);
    query(w);
    QCOMPARE(r->fixedColumns()->count(), 3);

    // The summary: a department's rows show one department cell; two columns fixed.
    addReportVoucher(f.db.conn(), "1", 20, "2026-12-11", true, "0101", "0101", {{"0101002", "0201", 1, 1, 4}});
    VoucherQueryWindow d(f.db.session(), VoucherQueryWindow::Mode::Summary);
    d.show();
    query(d);
    SummaryResultWindow* sr = d.summaryWindow();
    sr->resize(760, 420);
    QTest::qWait(20);
    QCOMPARE(sr->model()->cellText(0, 1), QStringLiteral("总仓库"));
    QCOMPARE(sr->model()->cellText(1, 1), QStringLiteral("总仓库"));
    const Screen sum(sr->grid());
    QVERIFY(sum.ink(0, 1) > 0 && sum.ink(1, 1) == 0 && sum.ink(2, 1) > 0);
    QVERIFY(sum.ink(1, 0) > 0);
    QCOMPARE(sr->fixedColumns()->count(), 2);
    QVERIFY(sr->fixedColumns()->overlay()->isVisible());
    // Take a look: QT_QPA_PLATFORM=offscreen TV_SHOTS=dir runs keep pictures of both grids.
    if (const QString shots = qEnvironmentVariable("TV_SHOTS"); !shots.isEmpty()) {
        s.image.save(shots + "/query-merged.png");
        after.image.save(shots + "/query-scrolled.png");
        sum.image.save(shots + "/summary-merged.png");
    }
}

void TestVoucherQueryWindow::reportsPerKind() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    w.show();
    struct Case {
        int kind;
        QString title, captionA;
        bool showB;
        QStringList counts;
        QString sumCount;
    };
    const QList<Case> cases{
        {1, QStringLiteral("报 损 单"), QStringLiteral("部    门"), false, {"2.00", "1.00"}, "3.00"},
        // The stock-in total is net of the return; a transfer's total counts each transfer once.
        {0, QStringLiteral("入库单"), QStringLiteral("供应商"), true, {"10.00", "30.00", "10.00"}, "30.00"},
        {2, QStringLiteral("调 拔 单"), QStringLiteral("部    门"), false, {"5.00", "-5.00", "3.00", "-3.00"}, "8.00"},
    };
    for (const Case& c : cases) {
        clickKind(w, c.kind);
        query(w);
        QueryResultWindow* r = w.resultWindow();
        const auto plan = report::ReportLayout::layout(r->reportDesign(), r->reportData(), QDate(2026, 12, 13));
        QCOMPARE(plan.textsOf(0, "lblTitle"), QStringList{c.title});
        QCOMPARE(plan.textsOf(0, "lblA"), QStringList{c.captionA});
        QCOMPARE(plan.textsOf(0, "lblB"), c.showB ? QStringList{QStringLiteral("部  门")} : QStringList{});
        QCOMPARE(plan.textsOf(0, "txtCount"), c.counts);
        QCOMPARE(plan.textsOf(0, "sumCount"), QStringList{c.sumCount});
        QCOMPARE(plan.textsOf(0, "lblTotal"),
                 QStringList{c.kind == 0 ? QStringLiteral("合计(减退货)") : QStringLiteral("合   计")});
        const QString text = pdfText(plan);
        QVERIFY2(text.contains(QString(c.title).remove(QLatin1Char(' '))), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("A4复印纸")), qPrintable(text));
        QVERIFY2(text.contains(c.sumCount), qPrintable(text));
    }
    // The report prints the lines the grid lists, not a voucher saved since the query.
    clickKind(w, 0);
    query(w);
    addReportVoucher(f.db.conn(), "1", 30, "2026-12-12", true, "0101", "0101", {{"0101002", "0201", 1, 7, 1}});
    QueryResultWindow* r = w.resultWindow();
    const auto plan = report::ReportLayout::layout(r->reportDesign(), r->reportData(), QDate(2026, 12, 13));
    QCOMPARE(plan.textsOf(0, "txtCount"), QStringList({"10.00", "30.00", "10.00"}));
    QCOMPARE(plan.textsOf(0, "sumCount"), QStringList{"30.00"});
    // The transfer report's amount total is what was moved: 5 at 2 and 3 at 4, not both rows of each.
    clickKind(w, 2);
    query(w);
    const auto transfer = report::ReportLayout::layout(r->reportDesign(), r->reportData(), QDate(2026, 12, 13));
    QCOMPARE(transfer.textsOf(0, "sumAmount"), QStringList{"22.00"});
}

// A line deleted after the window has shown it still prints as listed; a line gone before the window
// ever read its row prints no empty row.
void TestVoucherQueryWindow::reportPrintsTheRowsTheWindowHolds() {
    Fixture f;
    VoucherQueryWindow w(f.db.session());
    QueryResultWindow* r = queryLongVoucher(f, w, "0101002", 400);
    RecordSetModel* m = r->model();
    QCOMPARE(m->rowCount(), 403);
    QCOMPARE(m->cellText(1, 7), QStringLiteral("30.00"));  // the first rows are on screen
    f.db.conn().exec("DELETE FROM ckv WHERE dj_id=1 AND count=30");
    f.db.conn().exec("DELETE FROM ckv WHERE dj_id=9 AND count=390");  // row 392: not read yet
    const auto plan = report::ReportLayout::layout(r->reportDesign(), r->reportData(), QDate(2026, 12, 13));
    QStringList counts, goods;
    for (int page = 0; page < plan.pageCount(); ++page) {
        counts += plan.textsOf(page, "txtCount");
        goods += plan.textsOf(page, "txtGoods");
    }
    QCOMPARE(counts.size(), 402);
    QCOMPARE(counts.mid(0, 4), QStringList({"10.00", "30.00", "10.00", "1.00"}));
    QCOMPARE(goods.value(1), QStringLiteral("中性笔"));
    QVERIFY(!counts.contains(QString()));
    QVERIFY(!counts.contains(QStringLiteral("390.00")));
    QVERIFY(!goods.contains(QString()));
    // Printing read the rows the grid had not shown: the grid shows the same from now on (the lines after
    // the deleted one moved up, the last row is empty).
    QCOMPARE(m->cellText(1, 7), QStringLiteral("30.00"));
    QCOMPARE(m->cellText(401, 7), QStringLiteral("400.00"));
    QCOMPARE(m->cellText(402, 7), QString());
}

void TestVoucherQueryWindow::summaryDialogAndResult() {
    Fixture f;
    VoucherQueryWindow w(f.db.session(), VoucherQueryWindow::Mode::Summary);
    w.show();
    QCOMPARE(w.objectName(), QStringLiteral("Form_djhz"));
    QCOMPARE(w.windowTitle(), QStringLiteral("单据汇总"));
    QVERIFY(!w.field("Txtsgh")->isVisible() && !w.field("Txtspmc")->isVisible() && !w.field("Txtdj_2")->isVisible());
    // Stock-in: the using-department list is shown but disabled; the store list holds stores only.
    QVERIFY(w.list(4)->isVisible() && !w.list(4)->isEnabled());
    QCOMPARE(w.list(3)->count(), 2);
    w.field("Txtdate_0")->clear();
    query(w);
    SummaryResultWindow* r = w.summaryWindow();
    QVERIFY(r);
    QCOMPARE(r->titleText(), QStringLiteral("入 库 单"));
    QCOMPARE(r->model()->rowCount(), 2);
    QCOMPARE(r->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("     商品名称"));
    QCOMPARE(r->model()->cellText(1, 1), QStringLiteral("分库"));
    QCOMPARE(r->model()->cellText(1, 3), QStringLiteral("4.00"));
    QCOMPARE(r->totalBox(0)->text(), QStringLiteral("30.00"));
    QCOMPARE(r->totalBox(1)->text(), QStringLiteral("120.00"));
    // Transfer: "调入部门" is DataComb(5), "调出部门" DataComb(4); what arrived in 教务处.
    clickKind(w, 2);
    QCOMPARE(w.listLabel(5)->text(), QStringLiteral("调入部门"));
    QCOMPARE(w.listLabel(4)->text(), QStringLiteral("调出部门"));
    QVERIFY(!w.list(0)->isEnabled() && !w.list(3)->isEnabled());
    choose(w.list(5), QStringLiteral("教务处"));
    query(w);
    QCOMPARE(w.summaryWindow(), r);
    QCOMPARE(r->titleText(), QStringLiteral("调 拔 单"));
    QCOMPARE(r->model()->rowCount(), 1);
    QCOMPARE(r->model()->cellText(0, 1), QStringLiteral("教务处"));
    QCOMPARE(r->model()->cellText(0, 2), QStringLiteral("5.00"));
    QCOMPARE(r->totalBox(0)->text(), QStringLiteral("5.00"));
    // Nothing found in a window that showed a summary: the totals of the earlier one go with its rows.
    w.field("Txtdate_0")->setText("2027-1-1");
    query(w);
    QCOMPARE(r->model()->rowCount(), 0);
    QCOMPARE(r->totalBox(0)->text() + r->totalBox(1)->text(), QString());
    QVERIFY(f.prompter.messages.isEmpty());
    // The dialog holds the operator-log entry; its result window writes none.
    QCOMPARE(f.db.conn().scalar("SELECT count(*) FROM czyrz WHERE czyxm=?", {QStringLiteral("单据汇总")}).toInt(), 1);
}

void TestVoucherQueryWindow::summaryReport() {
    Fixture f;
    VoucherQueryWindow w(f.db.session(), VoucherQueryWindow::Mode::Summary);
    w.show();
    // Nothing found: a new result window leaves its totals empty.
    w.field("Txtdate_0")->setText("2027-1-1");
    query(w);
    QCOMPARE(w.summaryWindow()->model()->rowCount(), 0);
    QVERIFY(w.summaryWindow()->totalBox(0)->text().isEmpty());
    w.field("Txtdate_0")->setText("2026-12-1");
    w.field("Txtdate_1")->setText("2026-12-31");
    choose(w.list(0), QStringLiteral("文达办公"));
    query(w);
    SummaryResultWindow* r = w.summaryWindow();
    const auto plan = report::ReportLayout::layout(r->reportDesign(), r->reportData(), QDate(2026, 12, 13));
    QCOMPARE(plan.textsOf(0, "lblTitle"), QStringList{QStringLiteral("入 库 单 汇 总")});
    QCOMPARE(plan.textsOf(0, "lblCaption1"), QStringList{QStringLiteral("供应商")});
    QCOMPARE(plan.textsOf(0, "lblValue1"), QStringList{QStringLiteral("文达办公")});
    QCOMPARE(plan.textsOf(0, "lblCaption2"), QStringList{QString()});  // no purchasing department chosen
    QCOMPARE(plan.textsOf(0, "lblDateFrom"), QStringList{"2026-12-1"});
    QCOMPARE(plan.textsOf(0, "txtName"), QStringList({QStringLiteral("A4复印纸"), QStringLiteral("中性笔")}));
    QCOMPARE(plan.textsOf(0, "sumAmount"), QStringList{"140.00"});
    const QString text = pdfText(plan);
    for (const QString& s : {QStringLiteral("入库单汇总"), QStringLiteral("文达办公"), QStringLiteral("合计:"),
                             QStringLiteral("140.00")})
        QVERIFY2(text.contains(s), qPrintable(s + "\n" + text));
}

// The 商品名称 box takes a goods code, a scanned barcode, a short code or (part of) a name; several items matching are
// offered in the short-code list; a text no goods item matches is said so and queries nothing.
void TestVoucherQueryWindow::goodsBoxTakesCodeShortCodeOrName() {
    Fixture f;
    f.db.conn().exec("UPDATE spzd SET spjm='ZXB' WHERE headcode='0101002'");
    f.db.conn().exec("UPDATE spzd SET sptm='6901234567014' WHERE headcode='0101001'");
    f.db.conn().exec("INSERT INTO spzd(headcode, name, spjm, spdw, zzbj) VALUES ('0101003', ?, 'ZXBX', '支', 1)",
                     {QStringLiteral("中性笔芯")});
    settleDictionaries(f.db.conn());
    QMdiArea area;
    area.resize(1200, 800);
    auto* w = new VoucherQueryWindow(f.db.session());
    area.addSubWindow(w)->show();
    area.show();
    QApplication::setActiveWindow(&area);
    QVERIFY(QTest::qWaitForWindowActive(&area));
    QLineEdit* goods = w->field("Txtspmc");
    auto typeAndQuery = [&](const QString& text) {
        QTest::mouseClick(goods, Qt::LeftButton);
        goods->selectAll();
        QTest::keyClick(goods, Qt::Key_Delete);
        if (text.front().unicode() < 128) QTest::keyClicks(goods, text);
        else goods->insert(text);
        query(*w);
    };
    const struct {
        QString text;
        int rows;
    } cases[] = {{"0101001", 2}, {"6901234567014", 2}, {"zxb", 1}, {QStringLiteral("中性笔"), 1}, {QStringLiteral("复印"), 2}};
    for (const auto& c : cases) {
        typeAndQuery(c.text);
        QVERIFY2(f.prompter.messages.isEmpty(), qPrintable(f.prompter.texts().join('|')));
        QVERIFY(w->resultWindow());
        QCOMPARE(w->resultWindow()->model()->rowCount(), c.rows);
        QCOMPARE(goods->text(), c.text);
    }
    // Two items whose names hold 笔: the list offers both; Down and Enter take the second (no line).
    QStringList offered;
    f.prompter.dialogs["Form_spjm"] = [&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("DataList1");
        for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text().section(' ', 0, 0);
        d.show();
        if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        return d.result();
    };
    typeAndQuery(QStringLiteral("笔"));
    QCOMPARE(offered, (QStringList{QStringLiteral("中性笔"), QStringLiteral("中性笔芯")}));
    QCOMPARE(w->resultWindow()->model()->rowCount(), 0);
    f.prompter.dialogs["Form_spjm"] = [&](QDialog& d) {
        d.show();
        if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
        QTest::keyClick(d.findChild<QListWidget*>("DataList1"), Qt::Key_Return);
        return d.result();
    };
    typeAndQuery(QStringLiteral("笔"));
    QCOMPARE(w->resultWindow()->model()->rowCount(), 1);
    // Nothing matches: said, and the result stays as it was.
    typeAndQuery(QStringLiteral("篮球"));
    QCOMPARE(f.prompter.texts(), QStringList{"没有与“篮球”相符的商品，请输入商品条码、编码、简码或名称！"});
    QCOMPARE(w->resultWindow()->model()->rowCount(), 1);
    QCOMPARE(QApplication::focusWidget(), goods);
    // A scanner: the barcode's digits and Enter, as fast as keys go, find the item of that barcode.
    f.db.conn().exec("UPDATE spzd SET sptm='6901234567892' WHERE headcode='0101001'");
    f.prompter.clear();
    goods->selectAll();
    QTest::keyClick(goods, Qt::Key_Delete);
    QTest::keyClicks(goods, "6901234567892");
    QTest::keyClick(goods, Qt::Key_Return);
    query(*w);
    QVERIFY2(f.prompter.messages.isEmpty(), qPrintable(f.prompter.texts().join('|')));
    QCOMPARE(w->resultWindow()->model()->rowCount(), 2);  // as by its code 0101001
}

QTEST_MAIN(TestVoucherQueryWindow)
#include "test_voucherquerywindow.moc"
