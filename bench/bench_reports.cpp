// Reports on the large database (20,000 goods, 200 departments, 1,000,000 voucher lines over three years):
// each benchmark times the program's path and, in the same iterations, its floor: the best plain way to do
// the same work on the same data (each benchmark's "Floor:" line says which). The counter "ratio" is
// program time / floor time, "bare_ms" the floor's time per run.
#include "largedata.h"
#include "paired.h"
#include "core/reports/departmentuse.h"
#include "core/reports/goodsmovement.h"
#include "core/stock/stockbalance.h"
#include "core/reports/voucherquery.h"
#include "core/reports/vouchersummary.h"
#include "store/connection.h"
#include "widgets/recordsetmodel.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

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


// The bare engine beside the program: the same file opened through the C API with the same key and page
// cache, statements stepped by hand and grouped in a client hash map (the floor for grouping on this side).
// One handle a file.
sqlite3* bareDb(const QString& file) {
    static std::map<QString, sqlite3*> handles;
    sqlite3*& h = handles[file];
    if (h) return h;
    if (sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("bare open failed");
    const QByteArray key = bench::largeDatabaseKey().toUtf8();
    sqlite3_key(h, key.constData(), key.size());
    sqlite3_exec(h, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    return h;
}

sqlite3* bareDb() {
    static sqlite3* h = bareDb(bench::largeDatabase());
    return h;
}

// Steps one statement, its parameters bound by type, calling row(st) for each row.
template <class Row>
void each(sqlite3* db, const char* sql, const QVariantList& params, Row row) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong: sqlite3_bind_int64(st, i + 1, v.toLongLong()); break;
        case QMetaType::Double: sqlite3_bind_double(st, i + 1, v.toDouble()); break;
        case QMetaType::QDate: {
            const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(st, i + 1, t.constData(), t.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, i + 1, t.constData(), t.size(), SQLITE_TRANSIENT);
        }
        }
    }
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
    sqlite3_finalize(st);
}

template <class Row>
void each(const char* sql, const QVariantList& params, Row row) {
    each(bareDb(), sql, params, row);
}

std::string text(sqlite3_stmt* st, int c) {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return t ? std::string(t, size_t(sqlite3_column_bytes(st, c))) : std::string();
}

// Name and unit by goods code (or name by department code): the dictionary read in full.
std::unordered_map<std::string, std::pair<std::string, std::string>> bareNames(sqlite3* db, const char* sql) {
    std::unordered_map<std::string, std::pair<std::string, std::string>> names;
    each(db, sql, {}, [&](sqlite3_stmt* st) {
        names.emplace(text(st, 0), std::make_pair(text(st, 1), sqlite3_column_count(st) > 2 ? text(st, 2) : std::string()));
    });
    return names;
}

std::unordered_map<std::string, std::pair<std::string, std::string>> bareNames(const char* sql) {
    return bareNames(bareDb(), sql);
}

struct BareRow {
    std::string code, name, unit;
    double v[8];
};

struct BareBalance {
    std::vector<BareRow> rows;  // the rows listed: closing amount not 0.00, code order
    std::array<double, 8> totals{};
};

// The stock balance by plain means, from the same starting point as the program: the period's start, the
// last closed period before it that has closings (qmjc), the opening balances, that period's closings and
// the lines after it, then the period's posted lines; grouped in a hash map, names, code order, totals
// over every row, rows that close at 0.00 left out.
BareBalance bareStockBalanceHashed(sqlite3* db, const QString& store, const QDate& date) {
    QDate start;
    each(db, "SELECT ksrc FROM kjrl WHERE year=? AND ksrc<=? AND jsrc>=? ORDER BY ksrc", {date.year(), date, date},
         [&](sqlite3_stmt* st) {
             if (!start.isValid()) start = QDate::fromString(QString::fromStdString(text(st, 0)), Qt::ISODate);
         });
    if (!start.isValid()) start = QDate(date.year(), 1, 1);
    int baseYear = 0, baseYe = 0;
    QDate baseEnd;
    each(db,
         "SELECT year, ye, jsrc FROM kjrl WHERE bj=1 AND jsrc<? AND EXISTS (SELECT 1 FROM qmjc WHERE "
         "qmjc.year=kjrl.year AND qmjc.ye=kjrl.ye) ORDER BY jsrc DESC LIMIT 1",
         {start}, [&](sqlite3_stmt* st) {
             baseYear = sqlite3_column_int(st, 0);
             baseYe = sqlite3_column_int(st, 1);
             baseEnd = QDate::fromString(QString::fromStdString(text(st, 2)), Qt::ISODate);
         });
    std::unordered_map<std::string, std::array<double, 6>> g;
    g.reserve(32768);
    const auto opening = [&](sqlite3_stmt* st) {
        auto& f = g[text(st, 0)];
        f[0] += sqlite3_column_double(st, 1);
        f[1] += sqlite3_column_double(st, 2);
    };
    each(db, "SELECT headcode, count, amount FROM spye WHERE ckcode=? AND trim(month)='期初'", {store}, opening);
    if (baseEnd.isValid()) {
        each(db, "SELECT headcode, count, amount FROM qmjc WHERE year=? AND ye=? AND ckcode=?", {baseYear, baseYe, store},
             opening);
        each(db, "SELECT headcode, count * vals, amount * vals FROM ckv WHERE ckcode=? AND rc>? AND rc<?",
             {store, baseEnd, start}, opening);
    } else {
        each(db, "SELECT headcode, count * vals, amount * vals FROM ckv WHERE ckcode=? AND rc<?", {store, start}, opening);
    }
    each(db,
         "SELECT ckv.headcode, ckv.bj='6', ckv.count, ckv.amount, ckv.vals FROM ckv INNER JOIN code ON "
         "code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND code.bj=ckv.bj "
         "WHERE ckv.ckcode=? AND ckv.rc>=? AND ckv.rc<=? AND code.keep_acc IS NOT NULL",
         {store, start, date}, [&](sqlite3_stmt* st) {
             auto& f = g[text(st, 0)];
             if (sqlite3_column_int(st, 1)) {
                 f[4] += sqlite3_column_double(st, 2);
                 f[5] += sqlite3_column_double(st, 3);
             } else {
                 f[2] += sqlite3_column_double(st, 2) * sqlite3_column_double(st, 4);
                 f[3] += sqlite3_column_double(st, 3) * sqlite3_column_double(st, 4);
             }
         });
    const auto names = bareNames(db, "SELECT headcode, name, spdw FROM spzd");
    BareBalance out;
    out.rows.reserve(g.size());
    for (const auto& [code, f] : g) {
        BareRow r{code, {}, {}, {f[0], f[1], f[2], f[3], f[4], f[5], f[0] + f[2] - f[4], f[1] + f[3] - f[5]}};
        for (int i = 0; i < 8; ++i) out.totals[size_t(i)] += r.v[i];
        if (std::fabs(r.v[7]) < 0.005) continue;
        const auto n = names.find(code);
        if (n != names.end()) {
            r.name = n->second.first;
            r.unit = n->second.second;
        }
        out.rows.push_back(std::move(r));
    }
    std::sort(out.rows.begin(), out.rows.end(), [](const BareRow& a, const BareRow& b) { return a.code < b.code; });
    return out;
}

// The program's balance, the floor's and the grouped statement over the whole history list the same rows
// and the same closing totals (to the cent): the closings are what the lines before them add up to.
bool sameBalance(const StockBalance::Result& program, const BareBalance& floor, int historyRows,
                 const std::array<double, 8>& historyTotals) {
    if (program.rows.rowCount() != int(floor.rows.size()) || historyRows != int(floor.rows.size())) return false;
    for (size_t i = 0; i < 8; ++i)
        if (std::fabs(program.totals[i] - floor.totals[i]) > 0.01 || std::fabs(historyTotals[i] - floor.totals[i]) > 0.01)
            return false;
    return true;
}

// Stock balance of the busiest store on a date late in a period, posted vouchers only, zero rows hidden.
// Floor: the same closing and the lines after it, read through the C API and grouped in a client hash map:
// the fewest rows any way of computing this balance reads, with nothing else done.
void BM_StockBalance(benchmark::State& state) {
    Connection& c = db();
    const QDate date(2026, 11, 20);
    {
        std::array<double, 8> historyTotals{};
        const int historyRows = bench::bareStockBalance(c, busiestStore(), date, &historyTotals);
        if (!sameBalance(StockBalance::compute(c, busiestStore(), date, false, false),
                         bareStockBalanceHashed(bareDb(), busiestStore(), date), historyRows, historyTotals)) {
            state.SkipWithError("the floor or the whole history gives another balance than the program");
            return;
        }
    }
    int rows = 0;
    paired(
        state, [&] { rows = StockBalance::compute(c, busiestStore(), date, false, false).rows.rowCount(); },
        [&] { benchmark::DoNotOptimize(bareStockBalanceHashed(bareDb(), busiestStore(), date).rows.size()); });
    state.counters["goods"] = rows;
}
BENCHMARK(BM_StockBalance)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Growth: the busiest store's balance on a date of an open period, on about 100,000 lines and 1,000,000
// over 3 years and 3,000,000 over 9 (arguments: years, vouchers of 10 lines; from 1M to 3M the same
// business a year, the history before the last closed period three times as long). The benchmark's time is
// the program's at each size, "lines" the size.
// Floor: the same closing and the lines after it through the C API, grouped in a client hash map (as in
// BM_StockBalance): it grows with the lines since the closing only, so a ratio that grows shows the
// program reading what the floor does not.
void BM_StockBalanceGrowth(benchmark::State& state) {
    bench::LargeDataSpec spec;
    spec.years = int(state.range(0));
    spec.vouchers = int(state.range(1));
    static std::map<std::pair<int, int>, std::unique_ptr<Connection>> conns;
    std::unique_ptr<Connection>& conn = conns[{spec.years, spec.vouchers}];
    const QString file = bench::largeDatabase(spec);
    if (!conn) {
        Connection::Options options;
        options.cacheMb = 64;
        conn = Connection::open(file, bench::largeDatabaseKey(), options);
    }
    const QString store = bench::largeDataDepartments(spec).stores.first();
    const QDate date = spec.today;
    {
        std::array<double, 8> historyTotals{};
        const int historyRows = bench::bareStockBalance(*conn, store, date, &historyTotals);
        if (!sameBalance(StockBalance::compute(*conn, store, date, false, false),
                         bareStockBalanceHashed(bareDb(file), store, date), historyRows, historyTotals)) {
            state.SkipWithError("the floor or the whole history gives another balance than the program");
            return;
        }
    }
    int rows = 0;
    paired(
        state, [&] { rows = StockBalance::compute(*conn, store, date, false, false).rows.rowCount(); },
        [&] { benchmark::DoNotOptimize(bareStockBalanceHashed(bareDb(file), store, date).rows.size()); });
    state.counters["lines"] = conn->scalar(QStringLiteral("SELECT count(*) FROM ckv")).toDouble();
    state.counters["goods"] = rows;
}
BENCHMARK(BM_StockBalanceGrowth)
    ->Args({3, 10000})
    ->Args({3, 100000})
    ->Args({9, 300000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// Summary of the stock-in kind (with returns) over one year, all posting states.
// Floor: one read of the year's lines through the C API grouped per department and goods item in a client
// hash map, weighted price (the average line price where the quantity nets to zero), names, code order:
// every line must be read once, and a hash map groups them with no sort on the engine's side.
void BM_SummaryOneYear(benchmark::State& state) {
    Connection& c = db();
    VoucherQuery::Filter f;
    f.kind = VoucherQuery::Kind::StockIn;
    f.dateFrom = "2025-01-01";
    f.dateTo = "2025-12-31";
    const VoucherQuery::Statement cond = VoucherQuery::fromWhere(f);
    const QByteArray lines =
        ("SELECT ckv.ckcode, ckv.headcode, ckv.count * ckv.vals, ckv.price, ckv.amount * ckv.vals" + cond.sql).toUtf8();
    int rows = 0, bareRows = 0;
    paired(
        state,
        [&] {
            const VoucherSummary::Result r = VoucherSummary::compute(c, f);
            rows = r.rows.rowCount();
        },
        [&] {
            struct G {
                double count = 0, amount = 0, prices = 0;
                int priced = 0;
            };
            std::unordered_map<std::string, G> g;
            each(lines.constData(), cond.params, [&](sqlite3_stmt* st) {
                G& x = g[text(st, 0) + '\x01' + text(st, 1)];
                x.count += sqlite3_column_double(st, 2);
                x.amount += sqlite3_column_double(st, 4);
                if (sqlite3_column_type(st, 3) != SQLITE_NULL) {
                    x.prices += sqlite3_column_double(st, 3);
                    ++x.priced;
                }
            });
            const auto goods = bareNames("SELECT headcode, name FROM spzd");
            const auto depts = bareNames("SELECT bmcode, name FROM bmzd");
            struct Out {
                std::string key, goods, dept;
                double count, price, amount;
            };
            std::vector<Out> out;
            out.reserve(g.size());
            double count = 0, amount = 0;
            for (const auto& [key, x] : g) {
                const size_t cut = key.find('\x01');
                const auto gn = goods.find(key.substr(cut + 1));
                const auto dn = depts.find(key.substr(0, cut));
                const double price = std::fabs(x.count) >= 0.00005 ? x.amount / x.count
                                                                   : x.priced ? x.prices / x.priced : 0;
                out.push_back({key, gn == goods.end() ? std::string() : gn->second.first,
                               dn == depts.end() ? std::string() : dn->second.first, x.count, price, x.amount});
                count += x.count;
                amount += x.amount;
            }
            std::sort(out.begin(), out.end(), [](const Out& a, const Out& b) { return a.key < b.key; });
            benchmark::DoNotOptimize(count + amount);
            bareRows = int(out.size());
        });
    if (rows != bareRows) state.SkipWithError("the bare side lists other rows than the program");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_SummaryOneYear)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The first screen of a stock-in query by plain means, to check the program's against: the count of the
// lines, and the first 30 rows read in index
// order (per kind the covering index ckv_kind_order gives date order; the two kinds' first 30 merged), their
// columns as the program shows them.
struct BareFirstScreen {
    VoucherQuery::Statement count, rows;
};

BareFirstScreen bareFirstScreen(const VoucherQuery::Filter& f) {
    BareFirstScreen b;
    const VoucherQuery::Statement cond = VoucherQuery::fromWhere(f);
    b.count = {QStringLiteral("SELECT count(*)") + cond.sql, cond.params};
    const QString join = QStringLiteral(
        " FROM ckv INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND "
        "code.bj=ckv.bj WHERE ckv.bj=? AND ckv.rc>=? AND ckv.rc<=? ORDER BY ckv.rc, ckv.dj_id, ckv.year, ckv.month, "
        "ckv.id LIMIT 30");
    const QString firstIds = QStringLiteral("ckv.id IN (SELECT id FROM (SELECT ckv.id") + join +
                             QStringLiteral(") UNION ALL SELECT id FROM (SELECT ckv.id") + join + QStringLiteral(")) AND ");
    // The program's row statement, its lines limited to those first ids (stock-in rows take no parameter
    // before the WHERE).
    b.rows = VoucherQuery::statement(f, 30);
    const int where = int(b.rows.sql.indexOf(QStringLiteral(" WHERE ")));
    b.rows.sql.insert(where + 7, firstIds);
    const QVariantList ids{QStringLiteral("1"), f.dateFrom, f.dateTo, QStringLiteral("2"), f.dateFrom, f.dateTo};
    b.rows.params = ids + b.rows.params;
    return b;
}

// A stock-in query to its first screen, as the result window does it: the count of the lines, then the
// grid's first page read in index order and its first 30 rows of every column formatted. The argument is
// the months the dates span (8: about 112,000 lines), so that the ratio shows whether the cost follows the
// size of the result. Checked once before timing: the first 30 rows in index order are the program's.
// Floor: the count of the lines alone through the C API: no screen can show the result's size with less,
// and the 30 rows after it cost next to nothing beside it.
void BM_QueryFirstScreen(benchmark::State& state) {
    Connection& c = db();
    VoucherQuery::Filter f;
    f.kind = VoucherQuery::Kind::StockIn;
    f.dateFrom = "2025-12-01";
    f.dateTo = QDate(2025, 12, 1).addMonths(int(state.range(0))).addDays(-1).toString(Qt::ISODate);
    const qint64 lines = VoucherQuery::count(c, f);
    const BareFirstScreen bare = bareFirstScreen(f);
    {
        const RecordSet program = VoucherQuery::run(c, f, 30);
        const RecordSet first = c.query(bare.rows.sql, bare.rows.params);
        VoucherQuery::Reader reader(c, f, false);
        const RecordSet paged = reader.rows(0, 30);
        bool same = program.rowCount() == first.rowCount() && program.rowCount() == 30 && paged.rowCount() == 30;
        for (int r = 0; same && r < program.rowCount(); ++r)
            same = program.row(r) == first.row(r) && program.row(r) == paged.row(r).mid(0, program.columnCount());
        if (!same || c.scalar(bare.count.sql, bare.count.params).toLongLong() != lines) {
            state.SkipWithError("the bare first screen is not the program's");
            return;
        }
    }
    const QByteArray countSql = bare.count.sql.toUtf8();
    paired(
        state,
        [&] {
            auto reader = std::make_shared<VoucherQuery::Reader>(c, f, false);
            RecordSetModel model;
            model.setPagedSource(VoucherQuery::columns(f.kind), int(reader->rowCount()),
                                 [reader](int first, int count) { return reader->rows(first, count); });
            for (int row = 0; row < 30; ++row)
                for (int col = 0; col < model.columnCount(); ++col) benchmark::DoNotOptimize(model.cellText(row, col));
        },
        [&] {
            each(countSql.constData(), bare.count.params,
                 [](sqlite3_stmt* st) { benchmark::DoNotOptimize(sqlite3_column_int64(st, 0)); });
        });
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_QueryFirstScreen)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 部门领用分析 over a whole year, every goods item, by amount: what the chart window computes when it opens.
// Floor: not a bare engine here but the stock balance of the busiest store (BM_StockBalance's work), timed in
// the same iterations; the chart is to open within 1.5 times the balance's time ("ratio").
void BM_DepartmentUseOneYear(benchmark::State& state) {
    Connection& c = db();
    DepartmentUse::Filter f;
    f.dateFrom = QStringLiteral("2026-01-01");
    f.dateTo = QStringLiteral("2026-12-31");
    int departments = 0;
    paired(
        state, [&] { departments = int(DepartmentUse::compute(c, f).departments.size()); },
        [&] {
            benchmark::DoNotOptimize(
                StockBalance::compute(c, busiestStore(), QDate(2026, 11, 20), false, false).rows.rowCount());
        });
    state.counters["departments"] = departments;
}
BENCHMARK(BM_DepartmentUseOneYear)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 商品收发走势 of the goods item that moves most in the busiest store, up to the stock balance's date: by day
// over 30 days (argument 0) or by month over a year (1), in that store, with its table: what the chart
// window computes when Find is pressed.
// Floor: not a bare engine here but the stock balance of the same store on the same date (BM_StockBalance's
// work), timed in the same iterations; the chart is to open within 1.5 times the balance's time ("ratio").
void BM_GoodsMovement(benchmark::State& state) {
    Connection& c = db();
    const QDate date(2026, 11, 20);
    static const QString goods =
        c.query(QStringLiteral("SELECT headcode FROM ckv WHERE ckcode=? GROUP BY headcode ORDER BY count(*) DESC, headcode"),
                {busiestStore()})
            .value(0, 0)
            .toString();
    GoodsMovement::Filter f;
    f.goods = goods;
    f.store = busiestStore();
    f.dateTo = date.toString(Qt::ISODate);
    const bool month = state.range(0) == 1;
    f.step = month ? GoodsMovement::Step::Month : GoodsMovement::Step::Day;
    f.dateFrom = (month ? QDate(2025, 12, 1) : date.addDays(-29)).toString(Qt::ISODate);
    {
        // The last point is the balance's figure of the item.
        const GoodsMovement::Result r = GoodsMovement::compute(c, f);
        const StockBalance::Result b = StockBalance::compute(c, busiestStore(), date, false, true);
        const int row = b.rows.indexOf(QStringLiteral("headcode"), goods);
        if (row < 0 || std::llround(r.closing().amount * 100) !=
                           std::llround(b.rows.value(row, QStringLiteral("结存金额")).toDouble() * 100)) {
            state.SkipWithError("the movement's last point is not the stock balance");
            return;
        }
        state.counters["points"] = double(r.points.size());
    }
    paired(
        state,
        [&] {
            const GoodsMovement::Result r = GoodsMovement::compute(c, f);
            benchmark::DoNotOptimize(GoodsMovement::table(r, GoodsMovement::words(r, f)).rowCount());
        },
        [&] {
            benchmark::DoNotOptimize(
                StockBalance::compute(c, busiestStore(), date, false, false).rows.rowCount());
        });
}
// A fixed count of iterations: the benchmark's time is the program's, far below the floor's, and a minimum
// time of it would run the floor thousands of times.
BENCHMARK(BM_GoodsMovement)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The database is generated or found before anything is timed.
    return tv::bench::runBenchmarks(argc, argv, [] { db(); });
}
