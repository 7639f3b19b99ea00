// Voucher costs on the large database (20,000 goods, 200 departments, 1,000,000 voucher lines): each
// benchmark times the program's path and, in the same iterations, the bare statements through the
// engine's C API that do the same work; the counter "ratio" is program time / bare time.
//   - save of a 100-line stock-in voucher (checks, header, lines, one transaction) vs the bare inserts;
//   - save of a 100-line loss voucher with the stock check on issue (负库存 禁止) vs the bare statements of
//     the same checked save (and the same save without the check, 允许, beside it);
//   - the browse tab's header list (record set and model) vs a bare step loop over the same SELECT;
//   - Find by hand number (one indexed query) vs the same query bare, and the old reload-and-scan.
#include "core/vouchers/numbering.h"
#include "core/session/session.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/voucherstore.h"
#include "largedata.h"
#include "paired.h"
#include "store/connection.h"
#include "widgets/recordsetmodel.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tv;

namespace {

using bench::Clock;
using bench::seconds;

const int kSaveLines = 100;

// A private copy of the large database (saves write to it), a session on it and a bare handle of its own.
class Large {
public:
    static Large& instance() {
        static Large l;
        return l;
    }
    Session& session() { return m_session; }
    Connection& conn() { return m_session.db_conn(); }
    sqlite3* bare() { return m_bare; }
    QStringList goods;
    QStringList units;
    QList<double> prices;
    QString store;

private:
    Large() {
        if (!m_dir.isValid()) throw std::runtime_error("no temporary folder");
        const bench::LargeDataSpec spec;
        const QString file = bench::largeDatabaseCopy(m_dir.path(), spec);
        m_session.setConnection(Connection::open(file, bench::largeDatabaseKey()));
        m_session.setClock([spec] { return QDateTime(spec.today, QTime(10, 0)); });
        m_session.loadCodeStructure();
        m_session.load_system_parameters();
        m_session.current_operator = QStringLiteral("system");
        m_session.openLookups();
        const RecordSet g = conn().query(
            QStringLiteral("SELECT headcode, spdw, spdj FROM spzd WHERE zzbj=1 ORDER BY headcode LIMIT ?"), {kSaveLines});
        for (int r = 0; r < g.rowCount(); ++r) {
            goods << g.value(r, 0).toString();
            units << g.value(r, 1).toString();
            prices << g.value(r, 2).toDouble();
        }
        store = bench::largeDataDepartments(spec).stores.first();
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_bare, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("bare open failed");
        const QByteArray key = bench::largeDatabaseKey().toUtf8();
        sqlite3_key(m_bare, key.constData(), key.size());
        sqlite3_busy_timeout(m_bare, 5000);
    }
    ~Large() { sqlite3_close(m_bare); }

    QTemporaryDir m_dir;
    Session m_session;
    sqlite3* m_bare = nullptr;
};

void check(sqlite3* db, int rc, int expected = SQLITE_OK) {
    if (rc != expected) throw std::runtime_error(sqlite3_errmsg(db));
}

void bareExec(sqlite3* db, const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// The rows a save writes, inserted bare: header, then the lines with one prepared statement.
void bareSave(sqlite3* db, Large& l, int number, int year, const QByteArray& month) {
    bareExec(db, "BEGIN");
    sqlite3_stmt* h = nullptr;
    check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO code(dj_id, rc, mark_c, year, month, wlcode, bmcode, bj) "
                                 "VALUES (?,?,?,?,?,?,?,'1')",
                                 -1, &h, nullptr));
    const QByteArray store = l.store.toUtf8();
    sqlite3_bind_int(h, 1, number);
    sqlite3_bind_text(h, 2, "2026-12-13", -1, SQLITE_STATIC);
    sqlite3_bind_text(h, 3, "system", -1, SQLITE_STATIC);
    sqlite3_bind_int(h, 4, year);
    sqlite3_bind_text(h, 5, month.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_null(h, 6);
    sqlite3_bind_text(h, 7, store.constData(), -1, SQLITE_TRANSIENT);
    check(db, sqlite3_step(h), SQLITE_DONE);
    sqlite3_finalize(h);
    sqlite3_stmt* s = nullptr;
    check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO ckv(headcode, ckcode, spdw, price, count, amount, dj_id, year, month, rc) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?)",
                                 -1, &s, nullptr));
    for (int i = 0; i < kSaveLines; ++i) {
        const QByteArray goods = l.goods[i % l.goods.size()].toUtf8();
        const QByteArray unit = l.units[i % l.units.size()].toUtf8();
        sqlite3_bind_text(s, 1, goods.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, store.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, unit.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 4, l.prices[i % l.prices.size()]);
        sqlite3_bind_int(s, 5, i + 1);
        sqlite3_bind_double(s, 6, (i + 1) * l.prices[i % l.prices.size()]);
        sqlite3_bind_int(s, 7, number);
        sqlite3_bind_int(s, 8, year);
        sqlite3_bind_text(s, 9, month.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 10, "2026-12-13", -1, SQLITE_STATIC);
        check(db, sqlite3_step(s), SQLITE_DONE);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    bareExec(db, "COMMIT");
}

// Save of a new 100-line stock-in voucher through the store vs the same rows inserted bare.
void BM_Save100Lines(benchmark::State& state) {
    Large& l = Large::instance();
    VoucherStore store(l.session(), VoucherKind::stockIn());
    QList<VoucherLine> grid;
    for (int i = 0; i < kSaveLines; ++i) {
        VoucherLine line;
        line.headcode = l.goods[i % l.goods.size()];
        line.goodsName = QStringLiteral("x");
        line.ckcode = l.store;
        line.deptName = QStringLiteral("y");
        line.spdw = l.units[i % l.units.size()];
        line.count = i + 1;
        line.price = l.prices[i % l.prices.size()];
        line.amount = (i + 1) * l.prices[i % l.prices.size()];
        grid << line;
    }
    const QString supplier = l.session().rs_gysbm.value(0, QStringLiteral("wlcode")).toString();
    const QString buyer = l.session().rs_cgbm.value(0, QStringLiteral("bmcode")).toString();
    bench::PairedTimes times;
    for (auto _ : state) {
        std::optional<Period> drawn;
        maxDj_id(l.conn(), l.session().today(), &drawn);
        const Period p = drawn.value_or(Period{});
        const auto t0 = Clock::now();
        bareSave(l.bare(), l, nextNumber(l.conn(), p.year, p.month()), p.year, p.month().toUtf8());
        const auto t1 = Clock::now();
        // The window's number is drawn after the bare rows went in, as a new voucher's number is drawn when
        // it is begun: the save finds it free and keeps it (no renumbering in the timed part).
        std::optional<Period> found;
        VoucherHeader h;
        h.number = maxDj_id(l.conn(), l.session().today(), &found);
        h.party = supplier;
        h.dept = buyer;
        h.date = l.session().today();
        h.maker = QStringLiteral("system");
        h.year = p.year;
        h.period = p.ye;
        const auto t1b = Clock::now();
        const VoucherStore::SaveResult r = store.save(h, grid, VoucherStore::SaveMode::New);
        const auto t2 = Clock::now();
        if (!r.ok()) {
            state.SkipWithError(r.refusal ? qPrintable(r.refusal->refusal.text) : "save refused");
            break;
        }
        if (r.renumbered) {
            state.SkipWithError("the save renumbered the voucher");
            break;
        }
        times.add(state, seconds(t0, t1), seconds(t1b, t2));
    }
    times.setCounters(state);
}
BENCHMARK(BM_Save100Lines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The bare statements of a checked save of a loss voucher out of `store` on `date`, in one transaction: the
// parameter 负库存, the last closed period with closings; per goods item what the store holds before the
// date (opening balance, closing, the lines since) and by day from the date on, the running quantity with
// the loss taken checked never to fall below zero; then the header and the lines. False when refused.
bool bareCheckedLoss(sqlite3* db, const QByteArray& store, const std::vector<QByteArray>& goods, double count,
                     int number, int year, const QByteArray& month, const QByteArray& date) {
    bareExec(db, "BEGIN");
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr));
        return st;
    };
    sqlite3_stmt* mode = prepare("SELECT valuenr FROM stcs WHERE sm='负库存' AND lx='st' ORDER BY id");
    const bool checked =
        sqlite3_step(mode) == SQLITE_ROW && std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "允许") != 0;
    sqlite3_finalize(mode);
    bool refused = false;
    if (checked) {
        sqlite3_stmt* base = prepare("SELECT year, ye, jsrc FROM kjrl WHERE bj=1 AND jsrc<? AND EXISTS (SELECT 1 FROM "
                                     "qmjc WHERE qmjc.year=kjrl.year AND qmjc.ye=kjrl.ye) ORDER BY jsrc DESC LIMIT 1");
        sqlite3_bind_text(base, 1, date.constData(), int(date.size()), SQLITE_STATIC);
        int baseYear = 0, baseYe = 0;
        QByteArray baseEnd;
        if (sqlite3_step(base) == SQLITE_ROW) {
            baseYear = sqlite3_column_int(base, 0);
            baseYe = sqlite3_column_int(base, 1);
            baseEnd = reinterpret_cast<const char*>(sqlite3_column_text(base, 2));
        }
        sqlite3_finalize(base);
        sqlite3_stmt* before = prepare(
            "SELECT (SELECT total(count) FROM spye WHERE ckcode=?1 AND headcode=?2 AND trim(month)='期初') + (SELECT "
            "total(count) FROM qmjc WHERE year=?3 AND ye=?4 AND ckcode=?1 AND headcode=?2) + (SELECT total(count * vals) "
            "FROM ckv WHERE ckcode=?1 AND headcode=?2 AND rc>?5 AND rc<?6)");
        sqlite3_stmt* days = prepare(
            "SELECT rc, total(count * vals) FROM ckv WHERE ckcode=?1 AND headcode=?2 AND rc>=?3 GROUP BY rc ORDER BY rc");
        for (const QByteArray& g : goods) {
            sqlite3_bind_text(before, 1, store.constData(), int(store.size()), SQLITE_STATIC);
            sqlite3_bind_text(before, 2, g.constData(), int(g.size()), SQLITE_STATIC);
            sqlite3_bind_int(before, 3, baseYear);
            sqlite3_bind_int(before, 4, baseYe);
            sqlite3_bind_text(before, 5, baseEnd.constData(), int(baseEnd.size()), SQLITE_STATIC);
            sqlite3_bind_text(before, 6, date.constData(), int(date.size()), SQLITE_STATIC);
            check(db, sqlite3_step(before), SQLITE_ROW);
            double held = sqlite3_column_double(before, 0);
            sqlite3_reset(before);
            double worst = held - count;
            sqlite3_bind_text(days, 1, store.constData(), int(store.size()), SQLITE_STATIC);
            sqlite3_bind_text(days, 2, g.constData(), int(g.size()), SQLITE_STATIC);
            sqlite3_bind_text(days, 3, date.constData(), int(date.size()), SQLITE_STATIC);
            while (sqlite3_step(days) == SQLITE_ROW) {
                held += sqlite3_column_double(days, 1);
                worst = std::min(worst, held - count);
            }
            sqlite3_reset(days);
            refused = refused || worst < -1e-7;
        }
        sqlite3_finalize(before);
        sqlite3_finalize(days);
    }
    if (refused) {
        bareExec(db, "ROLLBACK");
        return false;
    }
    sqlite3_stmt* h = prepare("INSERT INTO code(dj_id, rc, mark_c, year, month, bmcode, bj) VALUES (?,?,'system',?,?,?,'6')");
    sqlite3_bind_int(h, 1, number);
    sqlite3_bind_text(h, 2, date.constData(), int(date.size()), SQLITE_STATIC);
    sqlite3_bind_int(h, 3, year);
    sqlite3_bind_text(h, 4, month.constData(), int(month.size()), SQLITE_STATIC);
    sqlite3_bind_text(h, 5, store.constData(), int(store.size()), SQLITE_STATIC);
    check(db, sqlite3_step(h), SQLITE_DONE);
    sqlite3_finalize(h);
    sqlite3_stmt* s = prepare("INSERT INTO ckv(headcode, ckcode, spdw, price, count, amount, dj_id, year, month, rc, bj, "
                              "vals) VALUES (?,?,'个',1,?,?,?,?,?,?,'6',-1)");
    for (const QByteArray& g : goods) {
        sqlite3_bind_text(s, 1, g.constData(), int(g.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, store.constData(), int(store.size()), SQLITE_STATIC);
        sqlite3_bind_double(s, 3, count);
        sqlite3_bind_double(s, 4, count);
        sqlite3_bind_int(s, 5, number);
        sqlite3_bind_int(s, 6, year);
        sqlite3_bind_text(s, 7, month.constData(), int(month.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 8, date.constData(), int(date.size()), SQLITE_STATIC);
        check(db, sqlite3_step(s), SQLITE_DONE);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    bareExec(db, "COMMIT");
    return true;
}

// A 100-line loss voucher out of the busiest store (every goods item holds enough), saved with the stock
// check (负库存 禁止). "unchecked_ms" is the same save without it (允许) in the same iterations, and
// "vs_unchecked" checked / unchecked. Argument 0: without the index the check reads through
// (ckv_store_goods, dropped from this private copy for the run; as before there was one), 1: with it.
// Floor: the bare statements of the same checked save through the C API (each item's quantity from the last
// closings and the lines since, by day from the date on, then one prepared insert a row): the fewest rows
// a save that keeps the stock rule reads and writes.
void BM_SaveStockChecked(benchmark::State& state) {
    Large& l = Large::instance();
    Connection& c = l.conn();
    c.execScript(state.range(0) == 0 ? QStringLiteral("DROP INDEX IF EXISTS ckv_store_goods")
                                     : QStringLiteral("CREATE INDEX IF NOT EXISTS ckv_store_goods ON ckv(ckcode, headcode, rc, vals, count, amount)"));
    VoucherStore store(l.session(), VoucherKind::loss());
    const RecordSet stocked = c.query(QStringLiteral("SELECT headcode FROM ckv WHERE ckcode=? GROUP BY headcode "
                                                     "HAVING sum(count * vals) > 100 ORDER BY headcode LIMIT ?"),
                                      {l.store, kSaveLines});
    QList<VoucherLine> grid;
    std::vector<QByteArray> bareGoods;
    const double count = 0.01;
    for (int i = 0; i < stocked.rowCount(); ++i) {
        VoucherLine line;
        line.headcode = stocked.value(i, 0).toString();
        line.spdw = QStringLiteral("个");
        line.count = count;
        line.price = 1;
        line.amount = count;
        grid << line;
        bareGoods.push_back(line.headcode.toUtf8());
    }
    if (grid.size() < kSaveLines) {
        state.SkipWithError("too few goods in stock in the store");
        return;
    }
    auto rule = [&](const char* value) {
        c.exec(QStringLiteral("UPDATE stcs SET valuenr=? WHERE sm=?"), {QString::fromUtf8(value), QStringLiteral("负库存")});
    };
    auto saveOne = [&](double* took) {
        VoucherHeader h;
        std::optional<Period> p;
        h.number = maxDj_id(c, l.session().today(), &p);
        h.dept = l.store;
        h.date = l.session().today();
        h.maker = QStringLiteral("system");
        h.year = p ? p->year : 0;
        h.period = p ? p->ye : 0;
        const auto t0 = Clock::now();
        const VoucherStore::SaveResult r = store.save(h, grid, VoucherStore::SaveMode::New);
        *took += seconds(t0, Clock::now());
        return r.ok();
    };
    const QByteArray storeCode = l.store.toUtf8();
    const QByteArray date = l.session().today().toString(Qt::ISODate).toUtf8();
    bench::PairedTimes times;
    double unchecked = 0;
    for (auto _ : state) {
        rule("允许");
        if (!saveOne(&unchecked)) {
            state.SkipWithError("save refused");
            break;
        }
        rule("禁止");
        std::optional<Period> p;
        maxDj_id(c, l.session().today(), &p);
        const Period period = p.value_or(Period{});
        const int number = nextNumber(c, period.year, period.month());
        const auto t0 = Clock::now();
        const bool bareSaved = bareCheckedLoss(l.bare(), storeCode, bareGoods, count, number, period.year,
                                               period.month().toUtf8(), date);
        const auto t1 = Clock::now();
        if (!bareSaved) {
            state.SkipWithError("the bare save refused by its stock check");
            break;
        }
        double checked = 0;
        if (!saveOne(&checked)) {
            state.SkipWithError("save refused by the stock check");
            break;
        }
        times.add(state, seconds(t0, t1), checked);
    }
    rule("提示");
    times.setCounters(state);
    const double checkedMs = times.runs() ? double(state.counters["bare_ms"]) * double(state.counters["ratio"]) : 0;
    state.counters["unchecked_ms"] = times.runs() ? unchecked / double(times.runs()) * 1000.0 : 0;
    state.counters["vs_unchecked"] = unchecked > 0 ? checkedMs / (unchecked / double(times.runs()) * 1000.0) : 0;
}
BENCHMARK(BM_SaveStockChecked)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The browse tab's header list of the stock-in kind: the record set read and handed to the model (which
// fetches its first batch only), vs a bare step loop reading every column of the same SELECT.
void BM_HeaderList(benchmark::State& state) {
    Large& l = Large::instance();
    VoucherStore store(l.session(), VoucherKind::stockIn());
    RecordSetModel model;
    sqlite3_stmt* st = nullptr;
    check(l.bare(), sqlite3_prepare_v2(l.bare(),
                                       "SELECT * FROM code WHERE bj=? ORDER BY year, length(month), month, dj_id",
                                       -1, &st, nullptr));
    bench::PairedTimes times;
    int rows = 0;
    // The two sides take turns going first, so that neither always finds the caches as the other left them.
    for (auto _ : state) {
        auto bare = [&] {
            sqlite3_bind_text(st, 1, "1", -1, SQLITE_STATIC);
            int bareRows = 0;
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                ++bareRows;
            }
            sqlite3_reset(st);
            return bareRows;
        };
        auto program = [&] {
            model.setRecordSet(store.headers());
            benchmark::DoNotOptimize(model.rowCount());
            return model.totalRows();
        };
        const bool bareFirst = times.runs() % 2 == 0;
        const auto t0 = Clock::now();
        const int first = bareFirst ? bare() : program();
        const auto t1 = Clock::now();
        const int second = bareFirst ? program() : bare();
        const auto t2 = Clock::now();
        rows = bareFirst ? second : first;
        if (first != second) {
            state.SkipWithError("bare and program read different header counts");
            break;
        }
        times.add(state, bareFirst ? seconds(t0, t1) : seconds(t1, t2), bareFirst ? seconds(t1, t2) : seconds(t0, t1));
    }
    sqlite3_finalize(st);
    state.counters["vouchers"] = rows;
    times.setCounters(state);
}
BENCHMARK(BM_HeaderList)->UseManualTime()->Unit(benchmark::kMillisecond);

// Find by hand number: the store's one query (hand number, then voucher number) vs the same lookup bare.
// The counter "scan_ms" is the former way: reload the header list and scan it.
void BM_FindByHandNumber(benchmark::State& state) {
    Large& l = Large::instance();
    VoucherStore store(l.session(), VoucherKind::stockIn());
    const qint64 hand = l.conn()
                            .scalar(QStringLiteral("SELECT voucher_n FROM code WHERE bj=? AND voucher_n IS NOT NULL "
                                                   "ORDER BY id DESC LIMIT 1"),
                                    {QStringLiteral("1")})
                            .toLongLong();
    if (hand == 0) {
        state.SkipWithError("no hand number in the data");
        return;
    }
    const QString text = QString::number(hand);
    sqlite3_stmt* st = nullptr;
    check(l.bare(), sqlite3_prepare_v2(l.bare(),
                                       "SELECT id FROM code WHERE bj=? AND voucher_n=? ORDER BY year, "
                                       "CAST(month AS INTEGER), dj_id LIMIT 1",
                                       -1, &st, nullptr));
    bench::PairedTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sqlite3_bind_text(st, 1, "1", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, hand);
        qint64 bareId = 0;
        if (sqlite3_step(st) == SQLITE_ROW) bareId = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        const auto t1 = Clock::now();
        const qint64 id = store.findCodeId(text);
        const auto t2 = Clock::now();
        if (id == 0 || id != bareId) {
            state.SkipWithError("find and bare lookup disagree");
            break;
        }
        times.add(state, seconds(t0, t1), seconds(t1, t2));
    }
    sqlite3_finalize(st);
    // The former Find: the whole header list reloaded, then scanned for the hand number.
    const auto s0 = Clock::now();
    const RecordSet all = store.headers();
    const int row = all.indexOf(QStringLiteral("voucher_n"), text);
    const auto s1 = Clock::now();
    benchmark::DoNotOptimize(row);
    state.counters["scan_ms"] = seconds(s0, s1) * 1000.0;
    times.setCounters(state, "bare_us", 1e6);
}
BENCHMARK(BM_FindByHandNumber)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv);
}
