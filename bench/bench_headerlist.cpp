// The voucher window's header list opened on a growing history: 100,000, 1,000,000 and 3,000,000 voucher
// lines (vouchers of 10 lines; 3M over 9 years, the same business a year). Opening is what the window reads
// when the operator goes to a voucher at one end of the list with the browse grid in sight: the list's
// count, the header, and the grid's page holding it (VoucherHeaderList::kPage rows at most). Arguments:
// years, vouchers, end (0 the first voucher, 1 the last). "lines" and "headers" give the size, "rows" the
// rows read, "sealed" 1 when the closed periods' header counts kept with their seals stand for them (the
// generator closes all but the last three months and seals them), so that only the headers dated after the
// last sealed day are counted.
// Floor: the bare statement reading the same rows (the page at that end of the stock-in list, in voucher
// order through the index) stepped through the C API; the program adds the count and its key reads.
#include "largedata.h"
#include "paired.h"
#include "core/session/session.h"
#include "core/stock/ledgercheck.h"
#include "core/vouchers/voucherheaderlist.h"
#include "store/connection.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>

using namespace tv;

namespace {

bench::LargeDataSpec specOf(const benchmark::State& state) {
    bench::LargeDataSpec spec;
    spec.years = int(state.range(0));
    spec.vouchers = int(state.range(1));
    return spec;
}

sqlite3* bareDb(const QString& file) {
    static std::map<QString, sqlite3*> open;
    sqlite3*& db = open[file];
    if (!db) {
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("open");
        const QByteArray k = bench::largeDatabaseKey().toUtf8();
        sqlite3_key(db, k.constData(), k.size());
    }
    return db;
}

// The rows of one end of the stock-in list, stepped bare; the ids in list order.
QList<qint64> bareEnd(sqlite3* db, bool last, int rows) {
    const char* sql = last ? "SELECT * FROM code WHERE bj=? ORDER BY year DESC, length(month) DESC, month DESC, dj_id DESC LIMIT ?"
                           : "SELECT * FROM code WHERE bj=? ORDER BY year, length(month), month, dj_id LIMIT ?";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_bind_text(st, 1, "1", -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 2, rows);
    const int n = sqlite3_column_count(st);
    QList<qint64> ids;
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ids << sqlite3_column_int64(st, 0);
        for (int i = 1; i < n; ++i) bytes += sqlite3_column_bytes(st, i);
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(st);
    if (last) std::reverse(ids.begin(), ids.end());
    return ids;
}

struct Opened {
    int count = 0;
    QList<qint64> ids;  // the page shown
};

Opened openList(Session& session, bool last) {
    VoucherHeaderList list(session, QStringLiteral("1"));
    list.reload();
    Opened o;
    o.count = list.rowCount();
    if (last) list.setPosition(o.count - 1);
    const int first = list.position() / VoucherHeaderList::kPage * VoucherHeaderList::kPage;
    const RecordSet page = list.rows(first, VoucherHeaderList::kPage);
    for (int r = 0; r < page.rowCount(); ++r) o.ids << page.value(r, 0).toLongLong();
    return o;
}

void BM_HeaderListOpen(benchmark::State& state) {
    const bench::LargeDataSpec spec = specOf(state);
    const bool last = state.range(2) != 0;
    const QString file = bench::largeDatabase(spec);
    static std::map<QString, std::unique_ptr<Session>> sessions;
    std::unique_ptr<Session>& session = sessions[file];
    if (!session) session = std::make_unique<Session>(Connection::open(file, bench::largeDatabaseKey()));
    const Opened check = openList(*session, last);
    const QList<qint64> bare = bareEnd(bareDb(file), last, int(check.ids.size()));
    if (check.ids != bare || check.ids.isEmpty()) {
        state.SkipWithError("the program's page is not the bare statement's rows");
        return;
    }
    const int rows = int(bare.size());
    bench::paired(
        state, [&] { benchmark::DoNotOptimize(openList(*session, last).ids.size()); },
        [&] { benchmark::DoNotOptimize(bareEnd(bareDb(file), last, rows).size()); });
    state.counters["lines"] = session->db_conn().scalar(QStringLiteral("SELECT count(*) FROM ckv")).toDouble();
    state.counters["headers"] = check.count;
    state.counters["rows"] = rows;
    state.counters["sealed"] = LedgerCheck::headerCount(session->db_conn(), QStringLiteral("1")).sealed ? 1 : 0;
}
BENCHMARK(BM_HeaderListOpen)
    ->ArgsProduct({{3}, {10000, 100000}, {0, 1}})
    ->Args({9, 300000, 0})
    ->Args({9, 300000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The whole list read at once, as the window read it before: the growth the page reading removes.
void BM_HeaderListReadAll(benchmark::State& state) {
    const QString file = bench::largeDatabase(specOf(state));
    auto conn = Connection::open(file, bench::largeDatabaseKey());
    for (auto _ : state) benchmark::DoNotOptimize(VoucherHeaderList::readAll(*conn, QStringLiteral("1")).rowCount());
}
BENCHMARK(BM_HeaderListReadAll)->Args({3, 10000})->Args({3, 100000})->Args({9, 300000})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
