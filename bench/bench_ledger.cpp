// 库存预警 and 账务检查 on the large database (20,000 goods, 200 departments, 1,000,000 voucher lines over
// three years), each beside the stock balance's bare statement for the busiest store in the same
// iterations: "ratio" is program time / bare time, "bare_ms" the bare statement's time per run. Targets:
// the alerts in about the time of one stock balance; the whole ledger check within 3 s.
#include "largedata.h"
#include "paired.h"
#include "core/stock/ledgercheck.h"
#include "core/session/session.h"
#include "core/stock/stockalerts.h"
#include "store/connection.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tv;

namespace {

using bench::paired;

// The large database as the program opens it (the settings' default page cache), with its code structure.
Session& session() {
    static std::unique_ptr<Session> s = [] {
        auto session = std::make_unique<Session>();
        Connection::Options options;
        options.cacheMb = 64;
        session->setConnection(Connection::open(bench::largeDatabase(), bench::largeDatabaseKey(), options));
        session->loadCodeStructure();
        return session;
    }();
    return *s;
}

const QDate kToday(2026, 12, 13);

void bareBalance() { bench::bareStockBalance(session().db_conn(), bench::largeDataDepartments().stores.first(), kToday); }

void BM_StockAlerts(benchmark::State& state) {
    int rows = 0;
    paired(state, [&] { rows = StockAlerts::compute(session().db_conn(), kToday, true).rowCount(); }, bareBalance);
    state.counters["alerts"] = rows;
}
BENCHMARK(BM_StockAlerts)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_LedgerCheck(benchmark::State& state) {
    qsizetype findings = 0;
    paired(state, [&] { findings = LedgerCheck::run(session(), kToday).size(); }, bareBalance);
    state.counters["findings"] = double(findings);
}
BENCHMARK(BM_LedgerCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv);
}
