// 商品收发走势: every point's balance is the stock balance's on generated data (closed and open periods,
// unposted vouchers, lines without a header); the day's receipts, issues and vouchers of a small set; the
// window: a click in the chart chooses the day, a double click on a listed voucher opens it.
#include "largedata.h"
#include "reportdata.h"
#include "fixtures/pgtestdb.h"
#include "core/reports/goodsmovement.h"
#include "core/stock/stockbalance.h"
#include "printing/goodsmovementchart.h"
#include "reports/goodsmovementwindow.h"
#include "shell/mainwindow.h"
#include "shell/windowtable.h"
#include "store/databasecopy.h"
#include "voucher/voucherwindow.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;
using Step = GoodsMovement::Step;

namespace {

qint64 cents(double v) { return qRound64(v * 100.0); }
qint64 tenThousandths(double v) { return qRound64(v * 10000.0); }

// The generated set of the stock balance's test: two years of vouchers of every kind, posted or not, some
// lines without a header, the periods before the last four closed (their closings kept).
bench::LargeDataSpec smallSpec() {
    bench::LargeDataSpec s;
    s.goods = 40;
    s.departments = 10;
    s.suppliers = 4;
    s.vouchers = 1500;
    s.linesPerVoucher = 4;
    s.years = 2;
    s.openMonths = 4;
    s.openingPercent = 60;
    s.seed = 11;
    return s;
}

struct LargeDb {
    QTemporaryDir work;
    std::unique_ptr<Connection> file;
    std::unique_ptr<PgTestDb> server;
    Connection* conn = nullptr;
    explicit LargeDb(const bench::LargeDataSpec& spec) {
        file = Connection::open(bench::largeDatabaseCopy(work.path(), spec), bench::largeDatabaseKey());
        conn = file.get();
        if (!onServer()) return;
        server = std::make_unique<PgTestDb>(false);
        DatabaseCopy::run(*file, server->conn());
        conn = &server->conn();
    }
};

// 部门结存表's closing of one goods item (结存数量, 结存金额) at the end of a date.
GoodsMovement::Figure stockBalance(Connection& c, const QString& store, const QString& goods, const QDate& date,
                                   bool unposted) {
    const StockBalance::Result r = StockBalance::compute(c, store, date, unposted, true);
    const int row = r.rows.indexOf(QStringLiteral("headcode"), goods);
    if (row < 0) return {};
    return {r.rows.value(row, QStringLiteral("结存数量")).toDouble(), r.rows.value(row, QStringLiteral("结存金额")).toDouble()};
}

GoodsMovement::Filter filterOf(const QString& goods, const QString& store, const QString& from, const QString& to,
                               Step step, bool unposted) {
    GoodsMovement::Filter f;
    f.goods = goods;
    f.store = store;
    f.dateFrom = from;
    f.dateTo = to;
    f.step = step;
    f.includeUnposted = unposted;
    return f;
}

const GoodsMovement::Point* pointOn(const GoodsMovement::Result& r, const QDate& day) {
    for (const GoodsMovement::Point& p : r.points)
        if (p.first <= day && day <= p.last) return &p;
    return nullptr;
}

// On addReportData: a transfer of 4 A4复印纸 from 分库 into 总仓库 (12-10), a loss of 1 in 总仓库 and a
// stock-in of 3 from 华兴纸业 (12-11), and an unposted stock-in of 7 in November (11-28).
void addMovement(Connection& c) {
    addReportData(c);
    addReportVoucher(c, "5", 20, "2026-12-10", true, QVariant(), QVariant(),
                     {{"0101001", "0201", 1, 4, 2}, {"0101001", "0202", -1, 4, 2}});
    c.exec("UPDATE ckv SET pair_id=(SELECT id FROM ckv WHERE dj_id=20 AND bj='5' AND vals=1) "
           "WHERE dj_id=20 AND bj='5' AND vals=-1");
    addReportVoucher(c, "6", 21, "2026-12-11", true, QVariant(), "0201", {{"0101001", "0201", -1, 1, 2}});
    addReportVoucher(c, "1", 22, "2026-12-11", true, "0102", "0101", {{"0101001", "0201", 1, 3, 2}});
    addReportVoucher(c, "1", 23, "2026-11-28", false, "0102", "0101", {{"0101001", "0201", 1, 7, 2}});
}

}  // namespace

class TestGoodsMovement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_cache.isValid());
        qputenv("TALLYVANE_BENCH_DIR", m_cache.path().toUtf8());
    }

    // By month over closed and open periods, by day across period starts, in one store and in all, posted
    // only and with unposted vouchers: the balance at the end of every point is 部门结存表's on its last day,
    // so the last point is the balance at the span's end.
    void everyPointIsTheStockBalance() {
        const bench::LargeDataSpec spec = smallSpec();
        LargeDb large(spec);
        Connection& c = *large.conn;
        const QString store = bench::largeDataDepartments(spec).stores.first();
        // The goods item that moves most in that store.
        const QString goods =
            c.query("SELECT headcode, count(*) FROM ckv WHERE ckcode=? GROUP BY headcode ORDER BY 2 DESC, 1", {store})
                .value(0, 0)
                .toString();
        QVERIFY(!goods.isEmpty());
        struct Span {
            QString from, to;
            Step step;
        };
        const QList<Span> spans{{"2025-02-10", "2026-12-13", Step::Month}, {"2026-07-20", "2026-09-10", Step::Day}};
        int moved = 0, carried = 0;
        for (const QString& where : {store, QString()})
            for (const Span& span : spans)
                for (bool unposted : {false, true}) {
                    const auto f = filterOf(goods, where, span.from, span.to, span.step, unposted);
                    QVERIFY(!GoodsMovement::check(c, f));
                    const GoodsMovement::Result r = GoodsMovement::compute(c, f);
                    QCOMPARE(r.points.last().last, QDate::fromString(span.to, Qt::ISODate));
                    for (const GoodsMovement::Point& p : r.points) {
                        const GoodsMovement::Figure b = stockBalance(c, where, goods, p.last, unposted);
                        const QString at = QStringLiteral("%1 %2 %3").arg(where, p.last.toString(Qt::ISODate)).arg(unposted);
                        QVERIFY2(tenThousandths(p.balance.count) == tenThousandths(b.count),
                                 qPrintable(at + QStringLiteral(": %1 != %2").arg(p.balance.count).arg(b.count)));
                        QVERIFY2(cents(p.balance.amount) == cents(b.amount), qPrintable(at));
                        if (p.received.count != 0 || p.issued.count != 0) ++moved;
                        if (p.carried.count != 0) ++carried;
                    }
                }
        QVERIFY(moved > 20);
        QVERIFY(carried > 0);  // unposted vouchers of earlier periods show at a period's start
    }

    // What each day received and issued: stock-in, gain and a transfer in are received; a return, a
    // transfer out and a loss are issued; unposted vouchers only when asked. The day's vouchers.
    void receiptsIssuesAndVouchersOfADay() {
        TestDb db;
        Connection& c = db.conn();
        addMovement(c);
        const auto posted = filterOf("0101001", "0201", "2026-11-25", "2026-12-13", Step::Day, false);
        QVERIFY(!GoodsMovement::check(c, posted));
        const GoodsMovement::Result r = GoodsMovement::compute(c, posted);
        QCOMPARE(r.points.size(), 19);
        QCOMPARE(r.goodsName, QStringLiteral("A4复印纸"));
        // day -> received, issued, carried, balance (quantities)
        const QList<std::tuple<QString, double, double, double, double>> days{
            {"2026-11-28", 0, 0, 0, 0},   // unposted
            {"2026-12-01", 0, 0, 7, 7},   // the new period's opening takes November's unposted stock-in
            {"2026-12-02", 10, 0, 0, 17},  {"2026-12-05", 0, 0, 0, 17},  // the return is unposted
            {"2026-12-08", 0, 5, 0, 12},   {"2026-12-10", 4, 0, 0, 16}, {"2026-12-11", 3, 1, 0, 18},
            {"2026-12-13", 0, 0, 0, 18}};
        for (const auto& [day, in, out, carried, balance] : days) {
            const GoodsMovement::Point* p = pointOn(r, QDate::fromString(day, Qt::ISODate));
            QVERIFY(p);
            QCOMPARE(p->received.count, in);
            QCOMPARE(p->issued.count, out);
            QCOMPARE(p->carried.count, carried);
            QCOMPARE(p->balance.count, balance);
        }
        QCOMPARE(cents(r.points.last().balance.amount), 3600);
        QCOMPARE(r.closing().count, stockBalance(c, "0201", "0101001", QDate(2026, 12, 13), false).count);
        const ReportTable t = GoodsMovement::table(r, GoodsMovement::words(r, posted));
        QCOMPARE(t.columns.value(5).title, QStringLiteral("期初调整数量"));
        QCOMPARE(t.text(t.rows, 0, 0), QStringLiteral("期初"));
        QCOMPARE(t.totals, (QStringList{"合计", "17.00", "34.00", "6.00", "12.00", "7.00", "14.00", "18.00", "36.00"}));

        // With the unposted vouchers: November's stock-in on its day, the return issued on 12-05.
        const auto all = filterOf("0101001", "0201", "2026-11-25", "2026-12-13", Step::Day, true);
        const GoodsMovement::Result u = GoodsMovement::compute(c, all);
        QCOMPARE(pointOn(u, QDate(2026, 11, 28))->received.count, 7.0);
        QCOMPARE(pointOn(u, QDate(2026, 12, 5))->issued.count, 10.0);
        QVERIFY(!u.anyCarried());
        QCOMPARE(u.closing().count, 8.0);
        QCOMPARE(u.closing().count, stockBalance(c, "0201", "0101001", QDate(2026, 12, 13), true).count);

        // By month: one point for December's days of the span.
        const GoodsMovement::Result m =
            GoodsMovement::compute(c, filterOf("0101001", "0201", "2026-12-01", "2026-12-13", Step::Month, false));
        QCOMPARE(m.points.size(), 1);
        QCOMPARE(m.opening.count, 7.0);
        QCOMPARE(m.points[0].received.count, 17.0);
        QCOMPARE(m.points[0].issued.count, 6.0);
        QCOMPARE(m.points[0].last, QDate(2026, 12, 13));

        // The vouchers of 12-11 (loss, stock-in) and of 12-10 in every store: the transfer once per store.
        QList<GoodsMovement::Voucher> v = GoodsMovement::vouchers(c, posted, QDate(2026, 12, 11), QDate(2026, 12, 11));
        const RecordSet rows = GoodsMovement::voucherRows(v);
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.row(0), (QVector<QVariant>{"商品报损单", 21, "2026-12-11", "总仓库", "", "已记账", QVariant(), 1.0}));
        QCOMPARE(rows.row(1), (QVector<QVariant>{"入库单", 22, "2026-12-11", "总仓库", "华兴纸业", "已记账", 3.0, QVariant()}));
        v = GoodsMovement::vouchers(c, filterOf("0101001", "", "", "", Step::Day, false), QDate(2026, 12, 10),
                                    QDate(2026, 12, 10));
        QCOMPARE(v.size(), 2);
        QCOMPARE(v[0].storeName, QStringLiteral("总仓库"));
        QCOMPARE(v[0].other, QStringLiteral("分库"));
        QCOMPARE(v[0].in, 4.0);
        QCOMPARE(v[1].storeName, QStringLiteral("分库"));
        QCOMPARE(v[1].other, QStringLiteral("总仓库"));
        QCOMPARE(v[1].out, 4.0);
        QVERIFY(v[0].codeId != 0 && v[0].codeId == v[1].codeId);
    }

    void refusals_data() {
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("month");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("no goods") << "" << "" << "2026-12-01" << "2026-12-31" << false << int(GoodsMovement::Goods)
                                  << "请输入商品！";
        QTest::newRow("unknown goods") << "0199" << "" << "2026-12-01" << "2026-12-31" << false
                                       << int(GoodsMovement::Goods) << "商品编码 0199 不存在！";
        QTest::newRow("purchasing department") << "0101001" << "0101" << "2026-12-01" << "2026-12-31" << false
                                               << int(GoodsMovement::Store) << "仓库错误，请重新输入！";
        QTest::newRow("backwards") << "0101001" << "" << "2026-12-31" << "2026-12-01" << false
                                   << int(GoodsMovement::DateTo) << "结束日期不能早于开始日期！";
        QTest::newRow("a year and a day of days") << "0101001" << "" << "2025-12-01" << "2026-12-02" << false
                                                  << int(GoodsMovement::DateTo) << "按日分析时期间不能超过366天！";
        QTest::newRow("too many months") << "0101001" << "" << "2024-01-01" << "2027-01-01" << true
                                         << int(GoodsMovement::DateTo) << "分析期间不能超过36个月！";
    }
    void refusals() {
        QFETCH(QString, goods);
        QFETCH(QString, store);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, month);
        QFETCH(int, field);
        QFETCH(QString, text);
        TestDb db;
        addReportData(db.conn());
        const auto refusal =
            GoodsMovement::check(db.conn(), filterOf(goods, store, from, to, month ? Step::Month : Step::Day, false));
        QVERIFY(refusal);
        QCOMPARE(refusal->text, text);
        QCOMPARE(refusal->field, field);
    }

    // The window from the menu: the chart's series, a mouse click on a day lists its vouchers, a double
    // click on one opens it in its voucher window; the row of the figures chooses too; picture and print.
    void windowChoosesADayAndOpensItsVoucher() {
        TestDb db;
        Connection& c = db.conn();
        addMovement(c);
        c.exec("UPDATE spzd SET sp_mix=2, sp_max=20 WHERE headcode='0101001'");
        RecordingPrompter p;
        MainWindow m(db.session());
        registerWindows(m);
        p.dialogs["frmLogin"] = [](QDialog& d) {
            d.findChild<QComboBox*>("combname")->setEditText("system");
            d.findChild<QLineEdit*>("txtPassword")->setText("system");
            d.findChild<QPushButton*>("cmdOK")->click();
            return d.result();
        };
        m.startUp();
        QVERIFY(m.login());
        m.action("商品收发走势")->trigger();
        QMdiSubWindow* sub = m.findWindow("Form_spsfzs");
        QVERIFY(sub);
        auto* w = qobject_cast<GoodsMovementWindow*>(sub->widget());
        QVERIFY(w);
        w->storeBox()->setCurrentIndex(w->storeBox()->findData("0201"));
        w->dateBox(0)->setText("2026-12-01");
        w->dateBox(1)->setText("2026-12-13");
        w->goodsBox()->setText("A4复印纸");  // by name
        QTest::keyClick(w->goodsBox(), Qt::Key_Return);
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.last()));
        QCOMPARE(w->goodsBox()->text(), QStringLiteral("0101001"));
        QCOMPARE(w->result().points.size(), 13);

        // Bars hatched two ways, the balance line, the two limits named with their figures.
        QChart* chart = w->chartView()->chart();
        QStringList names;
        QBarSeries* bars = nullptr;
        QLineSeries* balance = nullptr;
        for (QAbstractSeries* s : chart->series()) {
            if (!s->name().isEmpty()) names << s->name();
            if (auto* b = qobject_cast<QBarSeries*>(s)) bars = b;
            if (s->name() == GoodsMovementChart::balanceName()) balance = qobject_cast<QLineSeries*>(s);
        }
        QCOMPARE(names, (QStringList{"结存数量", "最低储量 2", "最高储量 20"}));
        QVERIFY(bars && balance);
        QCOMPARE(bars->count(), 2);
        QVERIFY(bars->barSets()[0]->brush().style() != bars->barSets()[1]->brush().style());
        QCOMPARE(balance->at(12).y(), 18.0);

        // A click on 12-10 (position 9) in the chart.
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        sub->showMaximized();
        QCoreApplication::processEvents();
        QChartView* view = w->chartView();
        const QPointF at = chart->mapToPosition(QPointF(9, balance->at(9).y()), balance);
        const QPoint click = view->mapFromScene(chart->mapToScene(at));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, click);
        QCOMPARE(w->selectedPoint(), 9);
        QCOMPARE(w->grid()->currentIndex().row(), 10);  // after the opening's row
        QTableView* list = w->voucherGrid();
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("商品调拨单"));
        QCOMPARE(list->model()->index(0, 4).data().toString(), QStringLiteral("分库"));

        const QRect cell = list->visualRect(list->model()->index(0, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QMdiSubWindow* voucherSub = m.findWindow("frmSpcktb");
        QVERIFY(voucherSub);
        auto* v = qobject_cast<VoucherWindow*>(voucherSub->widget());
        QCOMPARE(v->headerText(0), QStringLiteral("20"));
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.last()));

        // The keyboard's way: the row of 12-11 in the figures.
        w->grid()->setCurrentIndex(w->grid()->model()->index(11, 0));
        QCOMPARE(w->selectedPoint(), 10);
        QCOMPARE(list->model()->rowCount(), 2);

        const QString png = QDir(db.dir()).filePath("movement.png");
        p.files << png;
        QTest::mouseClick(w->pictureButton(), Qt::LeftButton);
        QCOMPARE(QImage(png).size(), QSize(1600, 900));
        const report::PagePlan plan =
            goodsMovementPlan(w->result(), w->table(), report::PrintStamp{QDate(2026, 12, 13), QTime(9, 0), "system"});
        QCOMPARE(plan.pageCount(), 2);
        const report::PlanItem* picture = plan.find(0, "chart");
        QVERIFY(picture && !picture->picture.isNull());
        QVERIFY(plan.texts(1).contains("2026-12-10"));
    }

private:
    QTemporaryDir m_cache;
};

QTEST_MAIN(TestGoodsMovement)
#include "test_goodsmovement.moc"
