// Reports on the large database (20,000 goods, 200 departments, 1,000,000 voucher lines over three years):
// each benchmark times the program's path and, in the same iterations, the bare SQL that computes the same
// figures; the counter "ratio" is program time / bare time, "bare_ms" the bare time per run.
#include "largedata.h"
#include "paired.h"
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
sqlite3* bareDb() {
    static sqlite3* db = [] {
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(bench::largeDatabase().toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("bare open failed");
        const QByteArray key = bench::largeDatabaseKey().toUtf8();
        sqlite3_key(h, key.constData(), key.size());
        sqlite3_exec(h, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
        return h;
    }();
    return db;
}

// Steps one statement, its parameters bound by type, calling row(st) for each row.
template <class Row>
void each(const char* sql, const QVariantList& params, Row row) {
    sqlite3* db = bareDb();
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

std::string text(sqlite3_stmt* st, int c) {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return t ? std::string(t, size_t(sqlite3_column_bytes(st, c))) : std::string();
}

// Name and unit by goods code (or name by department code): the dictionary read in full.
std::unordered_map<std::string, std::pair<std::string, std::string>> bareNames(const char* sql) {
    std::unordered_map<std::string, std::pair<std::string, std::string>> names;
    each(sql, {}, [&](sqlite3_stmt* st) {
        names.emplace(text(st, 0), std::make_pair(text(st, 1), sqlite3_column_count(st) > 2 ? text(st, 2) : std::string()));
    });
    return names;
}

struct BareRow {
    std::string code, name, unit;
    double v[8];
};

// The stock balance by plain means: period start, the three reads grouped in a hash map, names, code
// order, totals over every row, rows that close at 0.00 left out. Returns the rows listed.
std::vector<BareRow> bareStockBalanceHashed(const QString& store, const QDate& date) {
    QDate start;
    each("SELECT ksrc FROM kjrl WHERE year=? AND ksrc<=? AND jsrc>=? ORDER BY ksrc", {date.year(), date, date},
         [&](sqlite3_stmt* st) {
             if (!start.isValid()) start = QDate::fromString(QString::fromStdString(text(st, 0)), Qt::ISODate);
         });
    if (!start.isValid()) start = QDate(date.year(), 1, 1);
    std::unordered_map<std::string, std::array<double, 6>> g;
    g.reserve(32768);
    each("SELECT headcode, count, amount FROM spye WHERE ckcode=? AND trim(month)='期初'", {store}, [&](sqlite3_stmt* st) {
        auto& f = g[text(st, 0)];
        f[0] += sqlite3_column_double(st, 1);
        f[1] += sqlite3_column_double(st, 2);
    });
    each("SELECT headcode, count * vals, amount * vals FROM ckv WHERE ckcode=? AND rc<?", {store, start},
         [&](sqlite3_stmt* st) {
             auto& f = g[text(st, 0)];
             f[0] += sqlite3_column_double(st, 1);
             f[1] += sqlite3_column_double(st, 2);
         });
    each("SELECT ckv.headcode, ckv.bj='6', ckv.count, ckv.amount, ckv.vals FROM ckv INNER JOIN code ON "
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
    const auto names = bareNames("SELECT headcode, name, spdw FROM spzd");
    std::vector<BareRow> rows;
    rows.reserve(g.size());
    std::array<double, 8> totals{};
    for (const auto& [code, f] : g) {
        BareRow r{code, {}, {}, {f[0], f[1], f[2], f[3], f[4], f[5], f[0] + f[2] - f[4], f[1] + f[3] - f[5]}};
        for (int i = 0; i < 8; ++i) totals[size_t(i)] += r.v[i];
        if (std::fabs(r.v[7]) < 0.005) continue;
        const auto n = names.find(code);
        if (n != names.end()) {
            r.name = n->second.first;
            r.unit = n->second.second;
        }
        rows.push_back(std::move(r));
    }
    std::sort(rows.begin(), rows.end(), [](const BareRow& a, const BareRow& b) { return a.code < b.code; });
    benchmark::DoNotOptimize(totals);
    return rows;
}

// Stock balance of the busiest store on a date late in a period, posted vouchers only, zero rows hidden,
// beside the hash-grouping floor ("bare_ms", the ratio's base) and the one grouped SELECT of the same rows
// ("sql_ms"). Both bare sides are checked to list the program's rows.
void BM_StockBalance(benchmark::State& state) {
    Connection& c = db();
    const QDate date(2026, 11, 20);
    int rows = 0;
    std::vector<BareRow> bare;
    double sql = 0;
    int sqlRows = 0;
    int64_t n = 0;
    paired(
        state,
        [&] {
            const StockBalance::Result r = StockBalance::compute(c, busiestStore(), date, false, false);
            rows = r.rows.rowCount();
        },
        [&] {
            bare = bareStockBalanceHashed(busiestStore(), date);
            const auto t = Clock::now();
            sqlRows = bench::bareStockBalance(c, busiestStore(), date);
            sql += seconds(t, Clock::now());
            ++n;
        });
    // The bare time is the floor's alone; the statement's is reported beside it.
    state.counters["sql_ms"] = n ? sql / double(n) * 1000.0 : 0;
    if (n && state.counters["bare_ms"] > 0) {
        const double floorMs = double(state.counters["bare_ms"]) - sql / double(n) * 1000.0;
        state.counters["ratio"] = state.counters["ratio"] * double(state.counters["bare_ms"]) / floorMs;
        state.counters["bare_ms"] = floorMs;
    }
    if (rows != int(bare.size()) || rows != sqlRows) state.SkipWithError("a bare side lists other rows than the program");
    state.counters["goods"] = rows;
}
BENCHMARK(BM_StockBalance)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Growth: the busiest store's balance on a date of an open period, on 1,000,000 lines over 3 years and
// on 3,000,000 over 9 (the same business a year: the history before the last closed period three times
// as long). The program starts from the last closed period's closings, so that both cost the same; beside
// it the bare grouped statement over every line since the beginning, whose cost follows the history.
void BM_StockBalanceGrowth(benchmark::State& state) {
    bench::LargeDataSpec spec;
    spec.years = int(state.range(0));
    spec.vouchers = 100000 * spec.years / 3;
    static std::map<int, std::unique_ptr<Connection>> conns;
    std::unique_ptr<Connection>& conn = conns[spec.years];
    if (!conn) {
        Connection::Options options;
        options.cacheMb = 64;
        conn = Connection::open(bench::largeDatabase(spec), bench::largeDatabaseKey(), options);
    }
    const QString store = bench::largeDataDepartments(spec).stores.first();
    const QDate date = spec.today;
    int rows = 0, bareRows = 0;
    paired(
        state,
        [&] { rows = StockBalance::compute(*conn, store, date, false, false).rows.rowCount(); },
        [&] { bareRows = bench::bareStockBalance(*conn, store, date); });
    if (rows != bareRows) state.SkipWithError("the bare side lists other rows than the program");
    state.counters["lines"] = conn->scalar(QStringLiteral("SELECT max(id) FROM ckv")).toDouble();
    state.counters["goods"] = rows;
}
BENCHMARK(BM_StockBalanceGrowth)->Arg(3)->Arg(9)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Summary of the stock-in kind (with returns) over one year, all posting states, beside the hash-grouping
// floor: one read of the lines grouped per department and goods item, weighted price (the average line
// price where the quantity nets to zero), names, code order.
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

// The bare first screen of a stock-in query: the count of the lines, and the first 30 rows read in index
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
// grid's first page read in index order and its first 30 rows of every column formatted. Beside it the
// bare count and first 30 rows in index order ("bare_ms", the ratio's base; checked once to be the
// program's first 30 rows). The argument is the months the dates span (8: about 112,000 lines), so that
// the ratio shows whether the cost follows the size of the result.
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
            benchmark::DoNotOptimize(c.scalar(bare.count.sql, bare.count.params));
            const RecordSet r = c.query(bare.rows.sql, bare.rows.params);
            benchmark::DoNotOptimize(r.rowCount());
        });
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_QueryFirstScreen)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The database is generated or found before anything is timed.
    return tv::bench::runBenchmarks(argc, argv, [] { db(); });
}
