// Choosing a department in the opening-balance window on 20,000 goods items: the missing empty lines
// are created and all lines are read. Timed beside the bare statements (the same INSERT ... SELECT and
// SELECT through the engine's C API) in the same run; the counter "ratio" is program / bare.
#include "core/stock/openingbalances.h"
#include "largedata.h"
#include "paired.h"
#include "store/connection.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace tv;

namespace {

// Process-wide holder of one private copy of the large database, opened twice on the same file:
// once through the program's Connection and once as a bare engine handle for the baseline.
class LargeDb {
public:
    static LargeDb& instance() {
        // Function-local static: it is built on the first call, which the benchmark makes before
        // its timed loop, and it is destroyed at program exit.
        static LargeDb db;
        return db;
    }
    Connection& conn() { return *m_conn; }
    // The bare engine handle on the same file, for the baseline.
    sqlite3* bare() const { return m_bare; }
    bench::LargeDataDepartments departments;
    ~LargeDb() { sqlite3_close(m_bare); }

private:
    LargeDb() {
        const bench::LargeDataSpec spec;
        // The benchmark deletes and inserts lines, so it works on a copy in its own temporary
        // directory.
        const QString file = bench::largeDatabaseCopy(m_dir.path(), spec);
        m_conn = Connection::open(file, bench::largeDatabaseKey());
        departments = bench::largeDataDepartments(spec);
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_bare, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the bare handle");
        const QByteArray key = bench::largeDatabaseKey().toUtf8();
        sqlite3_key(m_bare, key.constData(), int(key.size()));
        // Both handles write the same file, so the bare one waits up to 5000 ms for a lock held by
        // the other.
        sqlite3_busy_timeout(m_bare, 5000);
    }
    sqlite3* m_bare = nullptr;
    QTemporaryDir m_dir;
    // Declared after m_dir, so the connection is destroyed before the temporary directory is
    // removed.
    std::unique_ptr<Connection> m_conn;
};

void check(int rc, sqlite3* db) {
    // SQLITE_DONE (an INSERT's step) and SQLITE_ROW count as success; any other code throws with
    // the handle's message.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The bare statements: create the missing lines, then read every line with its goods name.
int bareSelect(sqlite3* db, const QByteArray& dept) {
    const QByteArray opening = QStringLiteral("期初").toUtf8();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* ins = nullptr;
    // Adds one empty line per goods item with zzbj=1 that has none for this department and month;
    // ?1 and ?2 are each used twice. The month is compared after trim, so stored values with
    // padding still match. For arg 1 it inserts nothing.
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO spye(headcode, bj, month, ckcode) SELECT spzd.headcode, '0', ?1, ?2 FROM spzd "
                             "WHERE spzd.zzbj=1 AND NOT EXISTS (SELECT 1 FROM spye WHERE spye.headcode=spzd.headcode "
                             "AND spye.ckcode=?2 AND trim(spye.month)=?1)",
                             -1, &ins, nullptr),
          db);
    sqlite3_bind_text(ins, 1, opening.constData(), int(opening.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, dept.constData(), int(dept.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(ins), db);
    sqlite3_finalize(ins);
    sqlite3_stmt* sel = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT id, headcode, name, ckcode, count, price, amount FROM spyeview WHERE ckcode=? "
                             "ORDER BY headcode, id",
                             -1, &sel, nullptr),
          db);
    sqlite3_bind_text(sel, 1, dept.constData(), int(dept.size()), SQLITE_TRANSIENT);
    int rows = 0;
    double sum = 0;
    // Every column is read: text by pointer and byte length, anything else as a double. The sum
    // and DoNotOptimize keep the compiler from dropping these reads; for example, a name of 6
    // bytes adds 6.
    while (sqlite3_step(sel) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < 7; ++c) {
            if (sqlite3_column_type(sel, c) == SQLITE_TEXT) {
                benchmark::DoNotOptimize(sqlite3_column_text(sel, c));
                sum += sqlite3_column_bytes(sel, c);
            } else
                sum += sqlite3_column_double(sel, c);
        }
    }
    sqlite3_finalize(sel);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    benchmark::DoNotOptimize(sum);
    return rows;
}

// Arg 0: a using department without lines (all 20,000 are created); arg 1: the busiest store, which
// has a line for every goods item already.
void BM_SelectDepartment(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    const bool fresh = state.range(0) == 0;
    const QString dept = fresh ? db.departments.using_.first() : db.departments.stores.first();
    Connection& conn = db.conn();
    OpeningBalances ob(conn);
    using Clock = std::chrono::steady_clock;
    double program = 0, bare = 0;
    int rows = 0;
    for (auto _ : state) {
        // Removes the department's lines outside the timing, so each timed run of arg 0 creates
        // all 20,000 again.
        if (fresh) conn.exec(QStringLiteral("DELETE FROM spye WHERE ckcode=?"), {dept});
        auto t0 = Clock::now();
        const RecordSet rs = ob.loadDepartment(dept);
        const double p = std::chrono::duration<double>(Clock::now() - t0).count();
        rows = rs.rowCount();

        // The bare run starts from the same empty state.
        if (fresh) conn.exec(QStringLiteral("DELETE FROM spye WHERE ckcode=?"), {dept});
        t0 = Clock::now();
        const int bareRows = bareSelect(db.bare(), dept.toUtf8());
        const double b = std::chrono::duration<double>(Clock::now() - t0).count();
        // Equal row counts show that both sides read the same lines.
        if (bareRows != rows) throw std::runtime_error("program and bare statements read different lines");

        // Manual time reports only the program's time; the bare time only feeds the counters.
        state.SetIterationTime(p);
        program += p;
        bare += b;
    }
    state.counters["lines"] = rows;
    // This is the average per iteration: for example, 0.05 s over 10 iterations gives 5 ms.
    state.counters["bare_ms"] = bare * 1000.0 / double(state.iterations());
    // The ratio is program total over bare total, and 0 if no bare time was measured.
    state.counters["ratio"] = bare > 0 ? program / bare : 0;
}
BENCHMARK(BM_SelectDepartment)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv);
}
