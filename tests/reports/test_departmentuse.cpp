// 部门领用分析: what the using departments took by transfer per month, checked against the voucher
// summary on generated vouchers; the window with its chart, refusals, picture and print.
#include "reportdata.h"
#include "core/reports/departmentuse.h"
#include "core/reports/vouchersummary.h"
#include "printing/departmentusechart.h"
#include "reports/departmentusewindow.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedBarSeries>
#include <QtTest>

using namespace tv;
using namespace tv::test;
using Kind = VoucherQuery::Kind;

namespace {

qint64 cents(double v) { return qRound64(v * 100.0); }

const QStringList kUsing{"0301", "0302", "0303"};
const QStringList kStores{"0201", "0202"};
const QStringList kGoods{"0101001", "0101002", "0102001", "0102002"};

// Two stores, three using departments, four goods items in two categories; a stock-in of plenty into both
// stores, then a year of transfers with prices in cents: from a store to a using department, now and then
// back to a store or on to another using department (never more than the sender holds), posted or not.
void addGeneratedUse(Connection& c, quint32 seed) {
    c.exec("INSERT INTO bmzd(bmcode, name, cg, zzbj) VALUES ('0101','采购一组',1,1),('0201','总仓库',2,1),"
           "('0202','分库',2,1),('0301','教务处',3,1),('0302','财务室',3,1),('0303','后勤处',3,1)");
    c.exec("INSERT INTO wlzd(wlcode, name, lsr, zzbj) VALUES ('0101','文达办公','01',1)");
    c.exec("INSERT INTO spzd(headcode, name, spdw, zzbj) VALUES ('0101','纸张','',0),('0102','笔','',0),"
           "('0101001','A4复印纸','包',1),('0101002','B5复印纸','包',1),('0102001','中性笔','支',1),('0102002','铅笔','支',1)");
    settleDictionaries(c);
    int number = 1;
    QList<ReportLine> plenty;
    for (const QString& s : kStores)
        for (const QString& g : kGoods) plenty << ReportLine{g, s, 1, 100000, 1.25};
    addReportVoucher(c, "1", number++, "2026-01-01", true, "0101", "0101", plenty);

    QRandomGenerator rng(seed);
    QMap<QPair<QString, QString>, double> held;  // (department, goods) -> quantity
    QDate day(2026, 1, 2);
    for (int i = 0; i < 160; ++i, day = day.addDays(int(rng.bounded(3)))) {
        const QString goods = kGoods[int(rng.bounded(int(kGoods.size())))];
        const QString dept = kUsing[int(rng.bounded(int(kUsing.size())))];
        const double price = double(rng.bounded(100, 2000)) / 100.0;  // 1.00 .. 19.99
        QString from = kStores[int(rng.bounded(int(kStores.size())))], to = dept;
        double count = double(rng.bounded(1, 30));
        const int turn = int(rng.bounded(10));
        if (turn >= 7 && held.value({dept, goods}) >= 1) {
            // Back to a store (7, 8) or on to another using department (9).
            from = dept;
            to = turn == 9 ? kUsing[(kUsing.indexOf(dept) + 1) % kUsing.size()] : kStores[turn - 7];
            count = qMin(count, std::floor(held.value({dept, goods})));
        }
        held[{from, goods}] -= count;
        held[{to, goods}] += count;
        addReportVoucher(c, "5", number++, day.toString(Qt::ISODate), rng.bounded(4) != 0, QVariant(), QVariant(),
                         {{goods, to, 1, count, price}, {goods, from, -1, count, price}});
    }
}

DepartmentUse::Filter spanOf(const QString& from, const QString& to) {
    DepartmentUse::Filter f;
    f.dateFrom = from;
    f.dateTo = to;
    return f;
}

// The summary of transfers over a span: per department and per goods item, in cents, of the using
// departments only (the figure the finance office compares against).
struct SummaryFigures {
    QMap<QString, qint64> depts, goods;
    qint64 total = 0;
};
SummaryFigures summaryOf(Connection& c, const QString& from, const QString& to, VoucherQuery::Posting posting,
                         const QString& prefix = QString(), bool quantity = false) {
    VoucherQuery::Filter f;
    f.kind = Kind::Transfer;
    f.dateFrom = from;
    f.dateTo = to;
    f.posting = posting;
    const VoucherSummary::Result r = VoucherSummary::compute(c, f);
    SummaryFigures out;
    for (int i = 0; i < r.rows.rowCount(); ++i) {
        const QString dept = r.rows.value(i, "ckcode").toString(), goods = r.rows.value(i, "headcode").toString();
        if (!kUsing.contains(dept) || !goods.startsWith(prefix)) continue;
        const qint64 v = cents(r.rows.value(i, quantity ? "count" : "amount").toDouble());
        out.depts[dept] += v;
        out.goods[goods] += v;
        out.total += v;
    }
    return out;
}

QMap<QString, qint64> figuresOf(const QList<DepartmentUse::Series>& series, int month = -1) {
    QMap<QString, qint64> out;
    for (const DepartmentUse::Series& s : series) out[s.code] = cents(month < 0 ? s.total : s.months[month]);
    return out;
}

}  // namespace

class TestDepartmentUse : public QObject {
    Q_OBJECT
private slots:
    // Over the year, each month, posted only, and in quantities of one category: every department's and
    // goods item's figure is the voucher summary's of the same span to the cent; the ranking is by size.
    void agreesWithTheSummary() {
        TestDb db;
        Connection& c = db.conn();
        addGeneratedUse(c, 40);
        using P = VoucherQuery::Posting;

        const DepartmentUse::Result year = DepartmentUse::compute(c, spanOf("2026-01-01", "2026-12-31"));
        const SummaryFigures sum = summaryOf(c, "2026-01-01", "2026-12-31", P::All);
        QVERIFY(sum.total != 0);
        QCOMPARE(year.months.size(), 12);
        QCOMPARE(figuresOf(year.departments), sum.depts);
        QCOMPARE(figuresOf(year.goods), sum.goods);
        QCOMPARE(cents(year.total), sum.total);
        for (int i = 1; i < year.departments.size(); ++i) {
            QVERIFY(year.departments[i - 1].total >= year.departments[i].total);
            QCOMPARE(year.departments[i].rank, i + 1);
        }
        double shares = 0;
        for (const auto& d : year.departments) shares += d.share;
        QCOMPARE(qRound(shares * 1000), 1000);

        for (int m = 0; m < 12; ++m) {
            const QDate first(2026, m + 1, 1);
            const SummaryFigures month = summaryOf(c, first.toString(Qt::ISODate),
                                                   first.addMonths(1).addDays(-1).toString(Qt::ISODate), P::All);
            QMap<QString, qint64> ours = figuresOf(year.departments, m);
            // A department without transfers that month shows 0 where the summary has no row.
            for (auto it = ours.begin(); it != ours.end();)
                it = it.value() == 0 && !month.depts.contains(it.key()) ? ours.erase(it) : std::next(it);
            QCOMPARE(ours, month.depts);
            QCOMPARE(cents(year.monthTotals[m]), month.total);
        }

        // A span inside months, posted vouchers only.
        DepartmentUse::Filter posted = spanOf("2026-03-15", "2026-08-10");
        posted.posting = P::Posted;
        const DepartmentUse::Result p = DepartmentUse::compute(c, posted);
        QCOMPARE(p.months.size(), 6);
        QCOMPARE(figuresOf(p.departments), summaryOf(c, "2026-03-15", "2026-08-10", P::Posted).depts);

        // Quantities of the category 笔 (0102): its two items only.
        DepartmentUse::Filter pens = spanOf("2026-01-01", "2026-12-31");
        pens.goods = "0102";
        pens.measure = DepartmentUse::Measure::Quantity;
        QVERIFY(!DepartmentUse::check(c, pens));
        const DepartmentUse::Result q = DepartmentUse::compute(c, pens);
        const SummaryFigures qs = summaryOf(c, "2026-01-01", "2026-12-31", P::All, "0102", true);
        QCOMPARE(figuresOf(q.departments), qs.depts);
        QCOMPARE(figuresOf(q.goods).keys(), QStringList({"0102001", "0102002"}));
    }

    // The demo database: its transfers to the five using departments over two periods.
    void agreesWithTheSummaryOnTheDemoData() {
        TestDb db(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), true);
        Connection& c = db.conn();
        const DepartmentUse::Result r = DepartmentUse::compute(c, spanOf("2026-01-01", "2026-12-31"));
        QVERIFY(r.any());
        VoucherQuery::Filter f;
        f.kind = Kind::Transfer;
        f.dateFrom = "2026-01-01";
        f.dateTo = "2026-12-31";
        const VoucherSummary::Result s = VoucherSummary::compute(c, f);
        QMap<QString, qint64> depts;
        for (int i = 0; i < s.rows.rowCount(); ++i)
            if (s.rows.value(i, "ckcode").toString().startsWith("03"))  // the demo's using departments
                depts[s.rows.value(i, "ckcode").toString()] += cents(s.rows.value(i, "amount").toDouble());
        QCOMPARE(figuresOf(r.departments), depts);
    }

    // What a transfer between stores, a store's own lines and the dates outside the span add: nothing.
    // The table carries a row per department and goods item with the months as columns and the totals.
    void onlyUsingDepartmentsInTheSpan() {
        TestDb db;
        Connection& c = db.conn();
        addReportData(c);  // 5 A4复印纸 at 2 to 教务处 (12-08, posted), 3 中性笔 at 4 to 财务室 (12-09)
        addReportVoucher(c, "5", 20, "2026-12-20", true, QVariant(), QVariant(),
                         {{"0101001", "0202", 1, 2, 2}, {"0101001", "0201", -1, 2, 2}});  // store to store
        addReportVoucher(c, "5", 21, "2026-11-30", true, QVariant(), QVariant(),
                         {{"0101001", "0301", 1, 1, 2}, {"0101001", "0201", -1, 1, 2}});  // before the span
        addReportVoucher(c, "5", 22, "2026-12-21", true, QVariant(), QVariant(),
                         {{"0101001", "0201", 1, 1, 2}, {"0101001", "0301", -1, 1, 2}});  // 教务处 gives 1 back
        const DepartmentUse::Filter f = spanOf("2026-12-01", "2026-12-31");
        const DepartmentUse::Result r = DepartmentUse::compute(c, f);
        QCOMPARE(figuresOf(r.departments), (QMap<QString, qint64>{{"0301", 800}, {"0302", 1200}}));
        QCOMPARE(r.departments[0].code, QStringLiteral("0302"));  // the larger first
        QCOMPARE(r.departments[0].share, 0.6);

        const ReportTable t = DepartmentUse::table(r, DepartmentUse::words(c, f));
        QCOMPARE(t.title, QStringLiteral("部门领用分析"));
        QCOMPARE(t.filters, QStringList({"2026-12-01 至 2026-12-31", "按金额"}));
        QStringList heads;
        for (const ReportColumn& col : t.columns) heads << col.title;
        QCOMPARE(heads, QStringList({"分类", "编码", "名称", "2026-12", "合计", "占比(%)", "名次"}));
        QCOMPARE(t.rowCount(), 4);
        QCOMPARE(t.text(t.rows, 0, 2), QStringLiteral("财务室"));
        QCOMPARE(t.text(t.rows, 0, 5), QStringLiteral("60.00"));
        QCOMPARE(t.text(t.rows, 2, 0), QStringLiteral("商品"));
        QCOMPARE(t.totals.value(4), QStringLiteral("20.00"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<bool>("quantity");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("no date") << "" << "2026-12-31" << "" << false << int(DepartmentUse::DateFrom) << "日  期 请输入日期！";
        QTest::newRow("backwards") << "2026-12-31" << "2026-12-01" << "" << false << int(DepartmentUse::DateTo)
                                   << "结束日期不能早于开始日期！";
        QTest::newRow("too long") << "2024-01-01" << "2027-01-01" << "" << false << int(DepartmentUse::DateTo)
                                  << "分析期间不能超过36个月！";
        QTest::newRow("unknown goods") << "2026-01-01" << "2026-12-31" << "0199" << false << int(DepartmentUse::Goods)
                                       << "商品编码 0199 不存在！";
        QTest::newRow("quantity of everything") << "2026-01-01" << "2026-12-31" << "" << true
                                                << int(DepartmentUse::MeasureField) << "按数量分析时请选择一个商品或商品类别！";
    }
    void refusals() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, goods);
        QFETCH(bool, quantity);
        QFETCH(int, field);
        QFETCH(QString, text);
        TestDb db;
        addReportData(db.conn());
        DepartmentUse::Filter f = spanOf(from, to);
        f.goods = goods;
        f.measure = quantity ? DepartmentUse::Measure::Quantity : DepartmentUse::Measure::Amount;
        const auto refusal = DepartmentUse::check(db.conn(), f);
        QVERIFY(refusal);
        QCOMPARE(refusal->text, text);
        QCOMPARE(refusal->field, field);
    }

    // The window: Find draws a bar per month with a part per department; a refusal is told and leaves the
    // figures; 保存图片 writes the chart as a PNG; the print has the chart on its first page.
    void window() {
        TestDb db;
        Connection& c = db.conn();
        addGeneratedUse(c, 7);
        RecordingPrompter p;
        DepartmentUseWindow w(db.session());
        w.dateBox(0)->setText("2026-01-01");
        w.dateBox(1)->setText("2026-06-30");
        QTest::keyClick(w.dateBox(1), Qt::Key_Return);  // Enter in a date box computes, as Find does
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.last()));
        auto* series = qobject_cast<QStackedBarSeries*>(w.chartView()->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->count(), 3);  // the three using departments
        QCOMPARE(series->barSets().value(0)->count(), 6);
        QCOMPARE(series->barSets().value(0)->label(), w.result().departments[0].name);
        // Parts told apart by their hatching as well as their colour.
        QSet<int> patterns;
        for (QBarSet* s : series->barSets()) patterns.insert(int(s->brush().style()));
        QCOMPARE(patterns.size(), 3);
        QVERIFY(w.totalLabel()->text().startsWith(QStringLiteral("合计 金额：")));
        QCOMPARE(w.table().rowCount(), 3 + 4);

        // Quantities without a goods item: refused, the figures stay.
        w.measureBox()->setCurrentIndex(1);
        w.runAction("Find");
        QCOMPARE(p.texts(), QStringList{"按数量分析时请选择一个商品或商品类别！"});
        QCOMPARE(w.result().measure, DepartmentUse::Measure::Amount);
        w.goodsBox()->setText("0101001");
        w.runAction("Find");
        QCOMPARE(w.result().measure, DepartmentUse::Measure::Quantity);
        QCOMPARE(w.result().goods.size(), 1);

        const QString png = QDir(db.dir()).filePath("use.png");
        p.files << png;
        QTest::mouseClick(w.pictureButton(), Qt::LeftButton);
        QImage picture(png);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), QSize(1600, 900));

        const report::PagePlan plan =
            departmentUsePlan(w.result(), w.table(), report::PrintStamp{QDate(2026, 12, 31), QTime(9, 0), "system"});
        QCOMPARE(plan.pageCount(), 2);
        const report::PlanItem* chart = plan.find(0, "chart");
        QVERIFY(chart && chart->type == report::PlanItem::Type::Picture && !chart->picture.isNull());
        QVERIFY(plan.texts(0).contains("第1页 共2页"));
        QVERIFY(plan.texts(1).contains(w.result().departments[0].name));
    }
};

QTEST_MAIN(TestDepartmentUse)
#include "test_departmentuse.moc"
