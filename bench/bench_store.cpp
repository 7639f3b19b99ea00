// What the store costs on the large database (1,000,000 voucher lines), each beside the bare SQLCipher
// calls doing the same work in the same run:
// - a 100-line save through Connection (prepared statements kept per SQL text) against one statement
//   prepared by hand, bound and stepped;
// - the stock-in header list read into a RecordSet (one block of cells) against a bare step loop, and
//   against the earlier layout of one vector per row;
// - a store's quarterly movement read again and again with the engine's default page cache and with the
//   program's 64 MB cache, against a plain (unencrypted) copy of the file.
// The ratio counters are "time / bare time"; the targets are a save within 1.1 and repeated reads near 1.
#include "largedata.h"
#include "paired.h"
#include "core/session/session.h"
#include "core/vouchers/voucherheaderlist.h"
#include "store/connection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>

using namespace tv;

namespace {

const char* kInsertLine =
    "INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, count, price, amount, abs, bj, vals) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";
// The voucher window's header list, in voucher order (the index code_kind_order gives it).
const char* kHeaders = "SELECT * FROM code WHERE bj=? ORDER BY year, length(month), month, dj_id";
const char* kMovement =
    "SELECT headcode, sum(count*vals), sum(amount*vals) FROM ckv WHERE ckcode=? AND rc>=? AND rc<=? "
    "GROUP BY headcode";

class Data {
public:
    static Data& instance() {
        static Data d;
        return d;
    }
    QString file;       // private encrypted copy
    QString plainFile;  // the same data unencrypted
    QString store;      // the busiest store

private:
    Data() {
        file = bench::largeDatabaseCopy(m_dir.path());
        store = bench::largeDataDepartments().stores.first();
        plainFile = m_dir.filePath("plain.db");
        sqlite3* db = open(file, true);
        // ATTACH opens with the main file's flags, which do not create: the plain copy starts as an empty file.
        QFile empty(plainFile);
        if (!empty.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot create the plain copy");
        empty.close();
        const QByteArray attach = "ATTACH DATABASE '" + plainFile.toUtf8() + "' AS plaintext KEY ''";
        exec(db, attach.constData());
        exec(db, "SELECT sqlcipher_export('plaintext')");
        exec(db, "DETACH DATABASE plaintext");
        sqlite3_close(db);
    }

public:
    static sqlite3* open(const QString& f, bool encrypted) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(f.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("open");
        if (encrypted) {
            const QByteArray k = bench::largeDatabaseKey().toUtf8();
            sqlite3_key(db, k.constData(), k.size());
        }
        exec(db, "SELECT count(*) FROM sqlite_master");
        return db;
    }
    static void exec(sqlite3* db, const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string m = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }

private:
    QTemporaryDir m_dir;
};

// One benchmark's wall time per iteration, kept so the program's variant can report its ratio.
double g_bareSave = 0, g_bareHeaders = 0, g_plainReads = 0;

double perIteration(benchmark::State& state, std::chrono::steady_clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() / double(state.iterations());
}

// ------------------------------------------------------------------ a 100-line save

void BM_Save100Lines_Bare(benchmark::State& state) {
    sqlite3* db = Data::open(Data::instance().file, true);
    const QByteArray store = Data::instance().store.toUtf8();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        Data::exec(db, "BEGIN IMMEDIATE");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kInsertLine, -1, &st, nullptr);
        for (int l = 0; l < 100; ++l) {
            sqlite3_bind_int64(st, 1, 999999);
            sqlite3_bind_text(st, 2, "2026-12-13", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 3, 2026);
            sqlite3_bind_text(st, 4, "12", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, "0101001", -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 6, store.constData(), store.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 7, "包", -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 8, l + 1);
            sqlite3_bind_double(st, 9, 24.5);
            sqlite3_bind_double(st, 10, (l + 1) * 24.5);
            sqlite3_bind_null(st, 11);
            sqlite3_bind_text(st, 12, "1", -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 13, 1);
            if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("insert");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Data::exec(db, "ROLLBACK");
        total += std::chrono::steady_clock::now() - t0;
    }
    g_bareSave = perIteration(state, total);
    sqlite3_close(db);
}

void BM_Save100Lines_Connection(benchmark::State& state) {
    auto conn = Connection::open(Data::instance().file, bench::largeDatabaseKey());
    const QString store = Data::instance().store;
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            Transaction tx(*conn);  // rolled back, as the bare loop does
            for (int l = 0; l < 100; ++l)
                conn->insert(QString::fromLatin1(kInsertLine),
                             {999999, QStringLiteral("2026-12-13"), 2026, QStringLiteral("12"), QStringLiteral("0101001"),
                              store, QStringLiteral("包"), double(l + 1), 24.5, (l + 1) * 24.5, QVariant(),
                              QStringLiteral("1"), 1});
        }
        total += std::chrono::steady_clock::now() - t0;
    }
    if (g_bareSave > 0) state.counters["ratio_to_bare"] = perIteration(state, total) / g_bareSave;
}

// ------------------------------------------------------------------ the header list

// Steps through the stock-in headers bare: onRow(statement, column count) at each row; the row count.
template <class OnRow>
qint64 forEachHeader(sqlite3* db, OnRow onRow) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kHeaders, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "1", -1, SQLITE_TRANSIENT);
    const int n = sqlite3_column_count(st);
    qint64 rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        onRow(st, n);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

void BM_HeaderList_Bare(benchmark::State& state) {
    sqlite3* db = Data::open(Data::instance().file, true);
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        qint64 bytes = 0;
        const qint64 rows = forEachHeader(db, [&bytes](sqlite3_stmt* st, int n) {
            for (int i = 0; i < n; ++i) bytes += sqlite3_column_bytes(st, i);
        });
        benchmark::DoNotOptimize(bytes);
        state.counters["rows"] = double(rows);
        total += std::chrono::steady_clock::now() - t0;
    }
    g_bareHeaders = perIteration(state, total);
    sqlite3_close(db);
}

// The whole stock-in header list read into a RecordSet (VoucherHeaderList::readAll, as VoucherStore::headers
// reads it), checked to be the bare rows. The voucher window reads it by pages (bench_headerlist).
void BM_HeaderList_RecordSet(benchmark::State& state) {
    Session session(Connection::open(Data::instance().file, bench::largeDatabaseKey()));
    const RecordSet program = VoucherHeaderList::readAll(session.db_conn(), QStringLiteral("1"));
    const RecordSet bare = session.db_conn().query(QString::fromLatin1(kHeaders), {QStringLiteral("1")});
    bool same = program.rowCount() == bare.rowCount();
    for (int r = 0; same && r < bare.rowCount(); ++r) same = program.row(r) == bare.row(r);
    if (!same) {
        state.SkipWithError("the program's list is not the bare statement's");
        return;
    }
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(VoucherHeaderList::readAll(session.db_conn(), QStringLiteral("1")).rowCount());
        total += std::chrono::steady_clock::now() - t0;
    }
    if (g_bareHeaders > 0) state.counters["ratio_to_bare"] = perIteration(state, total) / g_bareHeaders;
}

// What a Save or Cancel of the voucher shown costs the list: the voucher read again and its row replaced
// (here the middle one).
void BM_HeaderList_RefreshOne(benchmark::State& state) {
    Session session(Connection::open(Data::instance().file, bench::largeDatabaseKey()));
    VoucherHeaderList list(session, QStringLiteral("1"));
    list.reload();
    list.setPosition(list.rowCount() / 2);
    const qint64 id = list.currentId();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        list.refresh(id);
        benchmark::DoNotOptimize(list.position());
        total += std::chrono::steady_clock::now() - t0;
    }
    if (g_bareHeaders > 0) state.counters["ratio_to_bare"] = perIteration(state, total) / g_bareHeaders;
    state.counters["rows"] = double(list.rowCount());
}

// The earlier layout, for comparison: every row a vector of its own.
void BM_HeaderList_RowVectors(benchmark::State& state) {
    sqlite3* db = Data::open(Data::instance().file, true);
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QVector<QVector<QVariant>> rows;
        forEachHeader(db, [&rows](sqlite3_stmt* st, int n) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER: row[i] = qlonglong(sqlite3_column_int64(st, i)); break;
                case SQLITE_FLOAT: row[i] = sqlite3_column_double(st, i); break;
                case SQLITE_TEXT:
                    row[i] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                               sqlite3_column_bytes(st, i));
                    break;
                default: break;
                }
            }
            rows.push_back(std::move(row));
        });
        benchmark::DoNotOptimize(rows.size());
        total += std::chrono::steady_clock::now() - t0;
    }
    if (g_bareHeaders > 0) state.counters["ratio_to_bare"] = perIteration(state, total) / g_bareHeaders;
    sqlite3_close(db);
}

// ------------------------------------------------------------------ repeated reads and the page cache

void BM_RepeatedReads_PlainFile(benchmark::State& state) {
    sqlite3* db = Data::open(Data::instance().plainFile, false);
    const QByteArray store = Data::instance().store.toUtf8();
    std::chrono::steady_clock::duration total{};
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kMovement, -1, &st, nullptr);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        sqlite3_bind_text(st, 1, store.constData(), store.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, "2026-07-01", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, "2026-09-30", -1, SQLITE_TRANSIENT);
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_double(st, 2);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        total += std::chrono::steady_clock::now() - t0;
    }
    sqlite3_finalize(st);
    g_plainReads = perIteration(state, total);
    sqlite3_close(db);
}

void repeatedReads(benchmark::State& state, int cacheMb) {
    Connection::Options o;
    o.cacheMb = cacheMb;
    auto conn = Connection::open(Data::instance().file, bench::largeDatabaseKey(), o);
    const QString store = Data::instance().store;
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        RecordSet rs = conn->query(QString::fromLatin1(kMovement),
                                   {store, QStringLiteral("2026-07-01"), QStringLiteral("2026-09-30")});
        benchmark::DoNotOptimize(rs.rowCount());
        total += std::chrono::steady_clock::now() - t0;
    }
    if (g_plainReads > 0) state.counters["ratio_to_plain"] = perIteration(state, total) / g_plainReads;
}

void BM_RepeatedReads_DefaultCache(benchmark::State& state) { repeatedReads(state, 0); }
void BM_RepeatedReads_Cache64MB(benchmark::State& state) { repeatedReads(state, 64); }

}  // namespace

// Each baseline runs just before the variants that report a ratio to it.
BENCHMARK(BM_Save100Lines_Bare)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_Save100Lines_Connection)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_HeaderList_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderList_RecordSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderList_RefreshOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderList_RowVectors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedReads_PlainFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedReads_DefaultCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedReads_Cache64MB)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv, [] { Data::instance(); });
}
