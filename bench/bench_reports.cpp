// Reports on the large database (20,000 goods, 200 departments, 1,000,000 voucher lines over three years):
// each benchmark times the program's path and, in the same iterations, the bare SQL that computes the same
// figures; the counter "ratio" is program time / bare time, "bare_ms" the bare time per run.
#include "largedata.h"
#include "paired.h"
#include "core/stockbalance.h"
#include "core/voucherquery.h"
#include "core/vouchersummary.h"
#include "store/connection.h"
#include "widgets/recordsetmodel.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace tv;

namespace {

using bench::Clock;
using bench::paired;
using bench::seconds;

Connection& db() {
    static std::unique_ptr<Connection> conn = [] {
        const QString file = bench::largeDatabase();
        // As the program opens it: the page cache of the settings' default (database/cache_mb = 64).
        Connection::Options options;
        options.cacheMb = 64;
        return Connection::open(file, bench::largeDatabaseKey(), options);
    }();
    return *conn;
}

const QString& busiestStore() {
    static const QString code = bench::largeDataDepartments().stores.first();
    return code;
}


// Stock balance of the busiest store on a date late in a period, posted vouchers only, zero rows hidden.
void BM_StockBalance(benchmark::State& state) {
    Connection& c = db();
    const QDate date(2026, 11, 20), start(2026, 11, 1);
    int rows = 0;
    paired(
        state,
        [&] {
            const StockBalance::Result r = StockBalance::compute(c, busiestStore(), date, false, false);
            rows = r.rows.rowCount();
        },
        [&] {
            benchmark::DoNotOptimize(bench::bareStockBalance(c, busiestStore(), start, date));
        });
    state.counters["goods"] = rows;
}
BENCHMARK(BM_StockBalance)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Summary of the stock-in kind (with returns) over one year, all posting states.
void BM_SummaryOneYear(benchmark::State& state) {
    Connection& c = db();
    VoucherQuery::Filter f;
    f.kind = VoucherQuery::Kind::StockIn;
    f.dateFrom = "2025-01-01";
    f.dateTo = "2025-12-31";
    int rows = 0;
    paired(
        state,
        [&] {
            const VoucherSummary::Result r = VoucherSummary::compute(c, f);
            rows = r.rows.rowCount();
        },
        [&] {
            const RecordSet r = c.query(
                "SELECT ckv.ckcode, ckv.headcode, sum(ckv.count * ckv.vals), avg(ckv.price), sum(ckv.amount * ckv.vals) "
                "FROM ckv INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND "
                "code.bj=ckv.bj WHERE ckv.bj IN ('1','2') AND ckv.rc>=? AND ckv.rc<=? GROUP BY ckv.ckcode, ckv.headcode",
                {QDate(2025, 1, 1), QDate(2025, 12, 31)});
            benchmark::DoNotOptimize(r.rowCount());
        });
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SummaryOneYear)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A stock-in query of about 100,000 lines to its first screen, as the result window does it: the ordered
// keys of every line, then the first page of rows read by key and the grid's first 30 cells of every column
// formatted. Beside it the bare SELECT of those 30 rows ("bare_ms", the ratio's base) and the bare
// statement of the ordered keys alone ("keys_ms").
void BM_QueryFirstScreen(benchmark::State& state) {
    Connection& c = db();
    VoucherQuery::Filter f;
    f.kind = VoucherQuery::Kind::StockIn;
    f.dateFrom = "2025-12-01";
    f.dateTo = "2026-07-31";
    const qint64 lines = VoucherQuery::totals(c, f).rows;
    const VoucherQuery::Statement bare = VoucherQuery::statement(f, 30);
    const VoucherQuery::Statement bareKeys = VoucherQuery::keyStatement(f);
    double prog = 0, base = 0, keys = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const RecordSet r = c.query(bare.sql, bare.params);
        benchmark::DoNotOptimize(r.rowCount());
        const auto t1 = Clock::now();
        const RecordSet k = c.query(bareKeys.sql, bareKeys.params);
        benchmark::DoNotOptimize(k.rowCount());
        const auto t2 = Clock::now();
        {
            const QVector<qint64> ids = VoucherQuery::keys(c, f);
            RecordSetModel model;
            model.setPagedSource(VoucherQuery::columns(f.kind), int(ids.size()), [&](int first, int count) {
                return VoucherQuery::rows(c, f, ids.mid(first, count));
            });
            for (int row = 0; row < 30; ++row)
                for (int col = 0; col < model.columnCount(); ++col) benchmark::DoNotOptimize(model.cellText(row, col));
        }
        const auto t3 = Clock::now();
        base += seconds(t0, t1);
        keys += seconds(t1, t2);
        prog += seconds(t2, t3);
        state.SetIterationTime(seconds(t2, t3));
        ++n;
    }
    state.counters["bare_ms"] = n ? base / double(n) * 1000.0 : 0;
    state.counters["ratio"] = base > 0 ? prog / base : 0;
    state.counters["lines"] = double(lines);
    state.counters["keys_ms"] = n ? keys / double(n) * 1000.0 : 0;
}
BENCHMARK(BM_QueryFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    db();  // generate or find the database before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
