// Laying out a long list report (the size of a year's voucher query) into a page plan.
#include "core/terms/numberformat.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"

#include <benchmark/benchmark.h>

using namespace tv;
using namespace tv::report;

namespace {

// Times the layout of a long list report into a page plan, and the number formatting such a report
// uses. rows builds n made-up voucher lines whose seven column names are the ones listDesign's
// detail fields bind. listDesign builds a page header with title, captions and a rule, a one-row
// detail, a page footer and a report footer with two sums. BM_LayoutList builds both once outside
// the timed loop, so only ReportLayout::layout is timed.
RecordSet rows(int n) {
    QVector<QVector<QVariant>> data;
    data.reserve(n);
    // Dates cycle month 1 to 12 and day 1 to 28, so every date exists: i=30 gives "2026-7-3";
    // dj_id is i/3, so three lines per voucher.
    for (int i = 0; i < n; ++i)
        data.append({QStringLiteral("2026-%1-%2").arg(1 + i % 12).arg(1 + i % 28), i / 3, QStringLiteral("商品%1").arg(i % 400),
                     QStringLiteral("一号仓库"), (i % 50) * 1.5, 3.25 + i % 7, (i % 50) * 1.5 * (3.25 + i % 7)});
    return RecordSet({"rc", "dj_id", "name", "bm", "count", "price", "amount"}, data);
}

ReportDesign listDesign() {
    ReportDesign d;
    d.title = QStringLiteral("入库单");
    ReportSection& ph = d.pageHeader();
    ph.height = 1000;
    ph.addLabel("title", QStringLiteral("入库单"), 0, 0, d.bodyWidth(), 500, Qt::AlignCenter).setPointSize(16);
    const char* captions[] = {"日  期", "单据号", "商品名称", "部  门", "数   量", "单  价", "金  额"};
    // These widths add up to 9600, which x reaches after the loop and which sets the rules' length
    // and the date's left edge (6600).
    const int widths[] = {1300, 900, 2200, 1500, 1300, 1100, 1300};
    const char* columns[] = {"rc", "dj_id", "name", "bm", "count", "price", "amount"};
    int x = 0;
    ReportSection& dt = d.detail();
    dt.height = 300;
    for (int i = 0; i < 7; ++i) {
        ph.addLabel(QStringLiteral("cap%1").arg(i), QString::fromUtf8(captions[i]), x, 600, widths[i], 350, Qt::AlignCenter);
        // Columns 4 to 6 (count, price, amount) get "0.00" and right alignment.
        const bool number = i >= 4;
        dt.addField(QStringLiteral("f%1").arg(i), QString::fromLatin1(columns[i]), x + 40, 0, widths[i] - 80, 300,
                    number ? QStringLiteral("0.00") : QString(),
                    number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        x += widths[i];
    }
    ph.addLine("rule", 0, 980, x, 980);
    dt.addLine("rowRule", 0, 300, x, 300);
    ReportSection& pf = d.pageFooter();
    pf.height = 400;
    pf.addSpecial("page", QStringLiteral("第%p页 共%P页"), 0, 0, 3000, 400);
    pf.addSpecial("date", QStringLiteral("打印日期%d"), x - 3000, 0, 3000, 400, Qt::AlignRight | Qt::AlignVCenter);
    ReportSection& rf = d.reportFooter();
    rf.height = 400;
    rf.addLabel("total", QStringLiteral("合   计"), 0, 0, 1300, 400);
    // 5900 is the sum of the first four widths and 8300 adds count's and price's, so each sum sits
    // under its column; change them with the widths.
    rf.addSum("sumCount", "count", 5900, 0, 1300, 400, "0.00");
    rf.addSum("sumAmount", "amount", 8300, 0, 1300, 400, "0.00");
    return d;
}

void BM_LayoutList(benchmark::State& state) {
    const RecordSet data = rows(int(state.range(0)));
    const ReportDesign design = listDesign();
    int pages = 0;
    for (auto _ : state) {
        PagePlan plan = ReportLayout::layout(design, data, QDate(2026, 12, 13));
        pages = plan.pageCount();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["pages"] = pages;
    // Counting rows as items gives a rate of lines laid out per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayoutList)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_FormatNumber(benchmark::State& state) {
    double v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatNumber(v, QStringLiteral("#,##0.00")));
        // The value grows each iteration, so calls format different numbers with more digit
        // groups.
        v += 1234.567;
    }
}
BENCHMARK(BM_FormatNumber);

}  // namespace

BENCHMARK_MAIN();
