// 库存预警 and 账务检查 on the large database (20,000 goods, 200 departments, 1,000,000 voucher lines over
// three years), each beside its floor in the same iterations: the best plain way to do the same work on the
// same data, through the engine's C API on the same file with the same key and page cache. "ratio" is
// program time / floor time, "bare_ms" the floor's time per run. Targets: the ledger check within 2.5 times
// one full pass over the lines, and flat as the closed periods grow.
#include "largedata.h"
#include "paired.h"
#include "core/stock/ledgercheck.h"
#include "core/session/session.h"
#include "core/stock/stockalerts.h"
#include "store/connection.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace tv;

namespace {

using bench::paired;

// The large database: 1,000,000 lines over three years; TALLYVANE_BENCH_YEARS=9 gives the same shape over
// nine years (3,000,000 lines, 8.5 times the closed periods), to see the check stay flat.
const bench::LargeDataSpec& spec() {
    static const bench::LargeDataSpec s = [] {
        bench::LargeDataSpec d;
        const int years = qEnvironmentVariableIntValue("TALLYVANE_BENCH_YEARS");
        if (years > 0) {
            d.vouchers = d.vouchers / d.years * years;
            d.years = years;
        }
        return d;
    }();
    return s;
}

// The large database as the program opens it (the settings' default page cache), with its code structure.
Session& session() {
    static std::unique_ptr<Session> s = [] {
        auto session = std::make_unique<Session>();
        Connection::Options options;
        options.cacheMb = 64;
        session->setConnection(Connection::open(bench::largeDatabase(spec()), bench::largeDatabaseKey(), options));
        session->loadCodeStructure();
        return session;
    }();
    return *s;
}

// The same file through the C API, read-only, with the same key and page cache.
sqlite3* bareDb() {
    static sqlite3* db = [] {
        sqlite3* h = nullptr;
        if (sqlite3_open_v2(bench::largeDatabase(spec()).toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("bare open failed");
        const QByteArray key = bench::largeDatabaseKey().toUtf8();
        sqlite3_key(h, key.constData(), key.size());
        sqlite3_exec(h, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
        return h;
    }();
    return db;
}

// Steps one statement with text parameters, calling row(st) for each row.
template <class Row>
void each(const char* sql, const std::vector<std::string>& params, Row row) {
    sqlite3* db = bareDb();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, int(i) + 1, params[i].data(), int(params[i].size()), SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) row(st);
    sqlite3_finalize(st);
}

std::string text(sqlite3_stmt* st, int c) {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return t ? std::string(t, size_t(sqlite3_column_bytes(st, c))) : std::string();
}

const QDate kToday(2026, 12, 13);

// Codes numbered in the order read, found by their bytes without a copy.
class Numbered {
public:
    void add(std::string code) { m_codes.push_back(std::move(code)); }
    void index() {
        m_index.reserve(m_codes.size());
        for (size_t i = 0; i < m_codes.size(); ++i) m_index.emplace(m_codes[i], int(i));
    }
    int find(sqlite3_stmt* st, int c) const {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        if (!t) return -1;
        const auto it = m_index.find(std::string_view(t, size_t(sqlite3_column_bytes(st, c))));
        return it == m_index.end() ? -1 : it->second;
    }
    // The numbers in code order.
    std::vector<int> ordered() const {
        std::vector<int> o(m_codes.size());
        for (size_t i = 0; i < o.size(); ++i) o[i] = int(i);
        std::sort(o.begin(), o.end(), [this](int a, int b) { return m_codes[size_t(a)] < m_codes[size_t(b)]; });
        return o;
    }
    size_t size() const { return m_codes.size(); }

private:
    std::vector<std::string> m_codes;
    std::unordered_map<std::string_view, int> m_index;
};

// The alerts by plain means: the goods with a limit and the stores, numbered; then every store's stock
// read as the stock balance reads one store's (opening balances, the last closings before the period and
// the lines after them, the period's lines with their header, posted or not), the quantities summed in one
// array over every store and goods item; each item a store held checked against its limits, in code
// order. Returns the number of alerts.
int bareAlerts(const std::string& date) {
    Numbered goods, stores;
    std::vector<std::pair<double, double>> limits;
    each("SELECT headcode, sp_mix, sp_max FROM spzd WHERE coalesce(sp_mix,0)<>0 OR coalesce(sp_max,0)<>0", {},
         [&](sqlite3_stmt* st) {
             goods.add(text(st, 0));
             limits.emplace_back(sqlite3_column_double(st, 1), sqlite3_column_double(st, 2));
         });
    each("SELECT bmcode FROM bmzd WHERE cg=2 AND zzbj=1", {}, [&](sqlite3_stmt* st) { stores.add(text(st, 0)); });
    goods.index();
    stores.index();
    std::string start = date.substr(0, 4) + "-01-01";
    each("SELECT ksrc FROM kjrl WHERE year=? AND ksrc<=? AND jsrc>=? ORDER BY ksrc LIMIT 1", {date.substr(0, 4), date, date},
         [&](sqlite3_stmt* st) { start = text(st, 0); });
    std::string baseYear, baseYe, baseEnd;
    each("SELECT year, ye, jsrc FROM kjrl WHERE bj=1 AND jsrc<? AND EXISTS (SELECT 1 FROM qmjc WHERE "
         "qmjc.year=kjrl.year AND qmjc.ye=kjrl.ye) ORDER BY jsrc DESC LIMIT 1",
         {start}, [&](sqlite3_stmt* st) {
             baseYear = text(st, 0);
             baseYe = text(st, 1);
             baseEnd = text(st, 2);
         });
    const size_t nGoods = goods.size();
    std::vector<double> quantity(stores.size() * nGoods, 0.0);
    std::vector<char> held(quantity.size(), 0);
    const auto add = [&](sqlite3_stmt* st, double q, bool holds) {
        const int s = stores.find(st, 0), g = goods.find(st, 1);
        if (s < 0 || g < 0) return;
        const size_t k = size_t(s) * nGoods + size_t(g);
        quantity[k] += q;
        held[k] = char(held[k] || holds);
    };
    const char* inStores = " ckcode IN (SELECT bmcode FROM bmzd WHERE cg=2 AND zzbj=1)";
    each((std::string("SELECT ckcode, headcode, count, amount FROM spye WHERE trim(month)='期初' AND") + inStores).c_str(), {},
         [&](sqlite3_stmt* st) {
             add(st, sqlite3_column_double(st, 2), sqlite3_column_double(st, 2) != 0 || sqlite3_column_double(st, 3) != 0);
         });
    if (!baseEnd.empty()) {
        each((std::string("SELECT ckcode, headcode, count FROM qmjc WHERE year=? AND ye=? AND") + inStores).c_str(),
             {baseYear, baseYe}, [&](sqlite3_stmt* st) { add(st, sqlite3_column_double(st, 2), true); });
        each((std::string("SELECT ckcode, headcode, count * vals FROM ckv WHERE rc>? AND rc<? AND") + inStores).c_str(),
             {baseEnd, start}, [&](sqlite3_stmt* st) { add(st, sqlite3_column_double(st, 2), true); });
    } else {
        each((std::string("SELECT ckcode, headcode, count * vals FROM ckv WHERE rc<? AND") + inStores).c_str(), {start},
             [&](sqlite3_stmt* st) { add(st, sqlite3_column_double(st, 2), true); });
    }
    each("SELECT ckv.ckcode, ckv.headcode, CASE WHEN ckv.bj='6' THEN -ckv.count ELSE ckv.count * ckv.vals END FROM ckv "
         "INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND code.bj=ckv.bj "
         "WHERE ckv.rc>=? AND ckv.rc<=? AND ckv.ckcode IN (SELECT bmcode FROM bmzd WHERE cg=2 AND zzbj=1)",
         {start, date}, [&](sqlite3_stmt* st) { add(st, sqlite3_column_double(st, 2), true); });
    // The alerts, in store and goods code order.
    int alerts = 0;
    const std::vector<int> goodsOrder = goods.ordered();
    for (int s : stores.ordered())
        for (int g : goodsOrder) {
            const size_t k = size_t(s) * nGoods + size_t(g);
            if (!held[k]) continue;
            const double q = std::round(quantity[k] * 10000.0) / 10000.0;
            const auto [low, high] = limits[size_t(g)];
            if ((low != 0 && q < low) || (high != 0 && q > high)) ++alerts;
        }
    return alerts;
}

// The alerts of every store on today's date, unposted vouchers included.
// Floor: every store's stock read as the program reads it (the same closings, the lines after them, the
// period's lines) through the C API, summed in one array by store and goods number and checked against
// the limits: the fewest rows any way of finding every store's alerts reads, summed with no grouping.
void BM_StockAlerts(benchmark::State& state) {
    const std::string date = kToday.toString(Qt::ISODate).toStdString();
    int rows = StockAlerts::compute(session().db_conn(), kToday, true).rowCount();
    if (bareAlerts(date) != rows) {
        state.SkipWithError("the floor finds other alerts than the program");
        return;
    }
    paired(
        state, [&] { rows = StockAlerts::compute(session().db_conn(), kToday, true).rowCount(); },
        [&] { benchmark::DoNotOptimize(bareAlerts(date)); });
    state.counters["alerts"] = rows;
}
BENCHMARK(BM_StockAlerts)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The ledger check on today's date as it runs day to day: the closed periods were checked when they were
// closed (the generator seals them as closing does), so it reports their kept findings and checks the open
// periods' lines and every dictionary.
// Floor: one full pass over the lines through the C API, the count and the sums of every ckv row's figures:
// what a check of every line could at best do, and what the check must now stay well under.
void BM_LedgerCheck(benchmark::State& state) {
    qsizetype findings = 0;
    double lines = 0;
    if (session().db_conn().scalar(QStringLiteral("SELECT count(*) FROM ledger_seal")).toInt() == 0) {
        state.SkipWithError("the large database has no seals");
        return;
    }
    // TALLYVANE_BENCH_VERIFY=1: the findings must be those of the whole check (a copy without its seals,
    // opened for reading only so that it is not sealed again).
    if (qEnvironmentVariableIntValue("TALLYVANE_BENCH_VERIFY") == 1) {
        auto lines = [](Session& s) {
            QStringList out;
            for (const LedgerFinding& f : LedgerCheck::run(s, kToday)) out << f.line();
            out.sort();
            return out;
        };
        QTemporaryDir dir;
        const QString copy = bench::largeDatabaseCopy(dir.path(), spec());
        Connection::open(copy, bench::largeDatabaseKey())->execScript(QStringLiteral("DELETE FROM ledger_seal_finding; DELETE FROM ledger_seal"));
        Session whole;
        Connection::Options readOnly;
        readOnly.readOnly = true;
        whole.setConnection(Connection::open(copy, bench::largeDatabaseKey(), readOnly));
        whole.loadCodeStructure();
        const QStringList expected = lines(whole), sealed = lines(session());
        std::printf("whole check %lld findings, with the seals %lld\n", qint64(expected.size()), qint64(sealed.size()));
        if (expected != sealed) {
            state.SkipWithError("the sealed check finds other findings than the whole check");
            return;
        }
    }
    paired(
        state, [&] { findings = LedgerCheck::run(session(), kToday).size(); },
        [&] {
            each("SELECT count(*), total(count), total(amount), total(price), total(vals) FROM ckv", {},
                 [&](sqlite3_stmt* st) {
                     lines = sqlite3_column_double(st, 0);
                     benchmark::DoNotOptimize(sqlite3_column_double(st, 1) + sqlite3_column_double(st, 2) +
                                              sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4));
                 });
        });
    state.counters["findings"] = double(findings);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_LedgerCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv);
}
