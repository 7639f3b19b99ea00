// The reports on a PostgreSQL server whose vouchers are partitioned by accounting year, at 1,000,000 and
// 10,000,000 voucher lines (argument 1 or 10): the stock balance, the voucher query's first screen, the
// summary of a year and the ledger check. The 1M database is the generated large data (three years,
// 2024–2026) copied to the server by the program's copy, which partitions it; the 10M one is the same
// database with 27 more years of history before it (1997–2023, the three years' vouchers again every
// three years, dates and years moved back), every period of it closed, its closings and seals written
// again as closing writes them. The same business a year, ten times the history: the period closings
// and the partitions are to keep every report within 1.5 times its 1M time.
// Each benchmark times, in the same iterations, its floor (its "Floor:" line); "ratio" is program time /
// floor time, "bare_ms" the floor's time per run, "lines" the database's voucher lines.
//
// The cluster is a throwaway one started here (as tests/pgcluster.sh does). Loading the 10M database
// takes a while: with TALLYVANE_BENCH_PGDIR=DIR the cluster lives in DIR, is stopped (not removed) at the
// end and started again by the next run, which finds the databases loaded.
#include "benchcluster.h"
#include "largedata.h"
#include "paired.h"
#include "core/onhand/periodclosings.h"
#include "core/reports/voucherquery.h"
#include "core/reports/vouchersummary.h"
#include "core/session/session.h"
#include "core/stock/ledgercheck.h"
#include "core/stock/stockbalance.h"
#include "store/connection.h"
#include "store/databasecopy.h"
#include "store/pgconnection.h"
#include "store/yearpartitions.h"
#include "widgets/recordsetmodel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace tv;

namespace {

using bench::cluster;
using bench::paired;
const QDate kToday(2026, 12, 13);
// The history added before the generated three years: nine more blocks of three years.
constexpr int kBlocks = 9;

void say(const char* format, const QString& a = {}, double b = 0) {
    std::printf(format, a.toUtf8().constData(), b);
    std::fflush(stdout);
}

bool databaseExists(const QString& name) {
    auto c = PgConnection::open(cluster().server());
    return c->scalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname=?"), {name}).toInt() > 0 &&
           PgConnection::open(cluster().database(name))->tableExists(QStringLiteral("ledger_seal"));
}

// The generated three years, copied from the cached file by the program's copy (partitioned on the way).
void load1M() {
    if (databaseExists(QStringLiteral("years1m"))) return;
    QElapsedTimer t;
    t.start();
    const QString text = cluster().database(QStringLiteral("years1m"));
    PgConnection::createDatabase(text);
    auto file = Connection::open(bench::largeDatabase(), bench::largeDatabaseKey());
    auto conn = PgConnection::open(text);
    DatabaseCopy::run(*file, *conn);
    conn->execScript(QStringLiteral("ANALYZE"));
    say("loaded %s: %.1f s\n", QStringLiteral("1M"), t.elapsed() / 1000.0);
}

// The 1M database with kBlocks times its three years of history before it.
void load10M() {
    if (databaseExists(QStringLiteral("years10m"))) return;
    QElapsedTimer t;
    t.start();
    {
        auto server = PgConnection::open(cluster().server());
        server->execScript(QStringLiteral("DROP DATABASE IF EXISTS years10m_part"));
        server->execScript(QStringLiteral("CREATE DATABASE years10m_part TEMPLATE years1m"));
    }
    {
        auto c = PgConnection::open(cluster().database(QStringLiteral("years10m_part")));
        Transaction tx(*c);
        const int first = 2024 - 3 * kBlocks;
        for (int y = first; y < 2024; ++y)
            for (int m = 1; m <= 12; ++m) {
                const QDate f(y, m, 1);
                c->exec(QStringLiteral("INSERT INTO kjrl(year, ye, ksrc, jsrc, bj) VALUES (?,?,?,?,1)"),
                        {y, m, f, f.addMonths(1).addDays(-1)});
            }
        YearPartitions::ensure(*c);
        // The seals and closings are written again for the whole history below; without seals the
        // triggers log nothing while the history goes in.
        c->execScript(QStringLiteral("DELETE FROM ledger_seal_finding; DELETE FROM ledger_seal; DELETE FROM qmjc"));
        const qint64 codeStep = c->scalar(QStringLiteral("SELECT max(id) + 1 FROM code")).toLongLong();
        const qint64 lineStep = c->scalar(QStringLiteral("SELECT max(id) + 1 FROM ckv")).toLongLong();
        const QString moved = QStringLiteral("to_char(rc::date - make_interval(years => ?), 'YYYY-MM-DD')");
        for (int k = 1; k <= kBlocks; ++k) {
            c->exec(QStringLiteral("INSERT INTO code(id, dj_id, voucher_n, wlcode, bmcode, bj, rc, mark_c, \"check\", keep_acc, "
                                   "abs, year, month) SELECT id + ?, dj_id, voucher_n, wlcode, bmcode, bj, %1, mark_c, "
                                   "\"check\", keep_acc, abs, year - ?, month FROM code WHERE year BETWEEN 2024 AND 2026")
                        .arg(moved),
                    {codeStep * k, 3 * k, 3 * k});
            c->exec(QStringLiteral("INSERT INTO ckv(id, dj_id, rc, year, month, headcode, ckcode, spdw, count, price, amount, "
                                   "abs, bj, vals, pair_id) SELECT id + ?, dj_id, %1, year - ?, month, headcode, ckcode, "
                                   "spdw, count, price, amount, abs, bj, vals, pair_id + ? FROM ckv WHERE year BETWEEN "
                                   "2024 AND 2026")
                        .arg(moved),
                    {lineStep * k, 3 * k, 3 * k, lineStep * k});
            say("  history block %s of 9: %.1f s\n", QString::number(k), t.elapsed() / 1000.0);
        }
        for (const char* table : {"code", "ckv"})
            c->query(QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'id'), (SELECT max(id) FROM %1))").arg(QLatin1String(table)),
                     {QString::fromLatin1(table)});
        // Sealing 27 years at once pairs millions of transfer rows in one statement: with the server's
        // default work_mem its NOT IN over them is not hashed and takes hours (closing one period at a time,
        // as the program does, never asks that much).
        c->execScript(QStringLiteral("SET work_mem = '1GB'"));
        PeriodClosings::update(*c);
        say("  closings: %s%.1f s\n", QString(), t.elapsed() / 1000.0);
        LedgerCheck::seal(*c);
        say("  seals: %s%.1f s\n", QString(), t.elapsed() / 1000.0);
        tx.commit();
        c->execScript(QStringLiteral("ANALYZE"));
    }
    auto server = PgConnection::open(cluster().server());
    server->execScript(QStringLiteral("ALTER DATABASE years10m_part RENAME TO years10m"));
    say("loaded %s: %.1f s\n", QStringLiteral("10M"), t.elapsed() / 1000.0);
}

// A session on one of the two databases, as the program opens it.
Session& session(int millions) {
    static std::map<int, std::unique_ptr<Session>> sessions;
    std::unique_ptr<Session>& s = sessions[millions];
    if (!s) {
        s = std::make_unique<Session>();
        s->setConnection(PgConnection::open(cluster().database(millions == 1 ? QStringLiteral("years1m")
                                                                             : QStringLiteral("years10m"))));
        s->setClock([] { return QDateTime(kToday, QTime(10, 0)); });
        s->loadCodeStructure();
    }
    return *s;
}

void label(benchmark::State& state, Connection& c) {
    state.counters["lines"] = c.scalar(QStringLiteral("SELECT count(*) FROM ckv")).toDouble();
    state.SetLabel(state.range(0) == 1 ? "1M lines" : "10M lines");
}

const QString& busiestStore() {
    static const QString code = bench::largeDataDepartments().stores.first();
    return code;
}

// Stock balance of the busiest store late in an open period, posted vouchers only, zero rows hidden.
// Floor: one statement on the server from the same starting point (the opening balances, the last
// closing before the period, the lines after it and the period's posted lines), grouped there, with the
// names and in code order: the fewest rows any way of computing this balance reads.
void BM_StockBalance(benchmark::State& state) {
    Connection& c = session(int(state.range(0))).db_conn();
    const QDate date(2026, 11, 20);
    const QDate start(2026, 11, 1);
    const std::optional<PeriodClosings::Base> base = PeriodClosings::baseBefore(c, start);
    if (!base) {
        state.SkipWithError("no closing before the period");
        return;
    }
    const QString floorSql = QStringLiteral(
        "SELECT t.headcode, spzd.name, spzd.spdw, t.a, t.b, t.c, t.d, t.e, t.f FROM (SELECT headcode, sum(a) AS a, "
        "sum(b) AS b, sum(c) AS c, sum(d) AS d, sum(e) AS e, sum(f) AS f FROM ("
        " SELECT headcode, count AS a, amount AS b, 0 AS c, 0 AS d, 0 AS e, 0 AS f FROM spye WHERE ckcode=? AND trim(month)='期初'"
        " UNION ALL SELECT headcode, count, amount, 0, 0, 0, 0 FROM qmjc WHERE year=? AND ye=? AND ckcode=?"
        " UNION ALL SELECT headcode, count * vals, amount * vals, 0, 0, 0, 0 FROM ckv WHERE ckcode=? AND rc>? AND rc<?"
        " UNION ALL SELECT ckv.headcode, 0, 0, CASE WHEN ckv.bj<>'6' THEN ckv.count * ckv.vals ELSE 0 END,"
        " CASE WHEN ckv.bj<>'6' THEN ckv.amount * ckv.vals ELSE 0 END, CASE WHEN ckv.bj='6' THEN ckv.count ELSE 0 END,"
        " CASE WHEN ckv.bj='6' THEN ckv.amount ELSE 0 END FROM ckv INNER JOIN code ON code.dj_id=ckv.dj_id AND"
        " code.year=ckv.year AND code.month=ckv.month AND code.bj=ckv.bj WHERE ckv.ckcode=? AND ckv.rc>=? AND ckv.rc<=?"
        " AND code.keep_acc IS NOT NULL) u GROUP BY headcode) t LEFT JOIN spzd ON spzd.headcode=t.headcode"
        " WHERE round((t.b + t.d - t.f)::numeric, 2) <> 0 ORDER BY t.headcode");
    const QVariantList floorParams{busiestStore(), base->year, base->ye, busiestStore(), busiestStore(), base->end, start,
                                   busiestStore(), start, date};
    int rows = 0, floorRows = 0;
    paired(
        state, [&] { rows = StockBalance::compute(c, busiestStore(), date, false, false).rows.rowCount(); },
        [&] { floorRows = c.query(floorSql, floorParams).rowCount(); });
    // The floor rounds in SQL: the two counts are shown side by side rather than required equal.
    state.counters["goods"] = rows;
    state.counters["floor_goods"] = floorRows;
    label(state, c);
}

// A stock-in query of one month (December 2025) to its first screen, as the result window does it: the
// count of the lines, then the grid's first page and its first 30 rows of every column formatted.
// Floor: the count of the lines alone (the same condition, one statement): no screen can show the
// result's size with less.
void BM_QueryFirstScreen(benchmark::State& state) {
    Connection& c = session(int(state.range(0))).db_conn();
    VoucherQuery::Filter f;
    f.kind = VoucherQuery::Kind::StockIn;
    f.dateFrom = "2025-12-01";
    f.dateTo = "2025-12-31";
    const VoucherQuery::Statement cond = VoucherQuery::fromWhere(f);
    const QString countSql = QStringLiteral("SELECT count(*)") + cond.sql;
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
        [&] { benchmark::DoNotOptimize(c.scalar(countSql, cond.params).toLongLong()); });
    label(state, c);
}

// Summary of the stock-in kind (with returns) over 2025, all posting states.
// Floor: one statement grouping the same lines per department and goods item on the server, with the
// names and in code order: every line of the year read once, nothing else.
void BM_SummaryOneYear(benchmark::State& state) {
    Connection& c = session(int(state.range(0))).db_conn();
    VoucherQuery::Filter f;
    f.kind = VoucherQuery::Kind::StockIn;
    f.dateFrom = "2025-01-01";
    f.dateTo = "2025-12-31";
    const VoucherQuery::Statement cond = VoucherQuery::fromWhere(f);
    const QString floorSql = QStringLiteral("SELECT g.ckcode, g.headcode, spzd.name, bmzd.name, g.n, g.a FROM (SELECT ckv.ckcode, "
                                            "ckv.headcode, sum(ckv.count * ckv.vals) AS n, sum(ckv.amount * ckv.vals) AS a") +
                             cond.sql +
                             QStringLiteral(" GROUP BY ckv.ckcode, ckv.headcode) g LEFT JOIN spzd ON spzd.headcode=g.headcode "
                                            "LEFT JOIN bmzd ON bmzd.bmcode=g.ckcode ORDER BY g.ckcode, g.headcode");
    int rows = 0, floorRows = 0;
    paired(
        state, [&] { rows = VoucherSummary::compute(c, f).rows.rowCount(); },
        [&] { floorRows = c.query(floorSql, cond.params).rowCount(); });
    if (rows != floorRows) state.SkipWithError("the floor lists other rows than the program");
    state.counters["rows"] = rows;
    label(state, c);
}

// The ledger check on today's date as it runs day to day: the closed periods were checked (sealed) when
// they were closed, so it reports their kept findings and checks the open periods and the dictionaries.
// Floor: one pass over every line on the server, the count and the sums of every ckv row's figures: what
// a check of every line could at best do.
void BM_LedgerCheck(benchmark::State& state) {
    Session& s = session(int(state.range(0)));
    qsizetype findings = 0;
    paired(
        state, [&] { findings = LedgerCheck::run(s, kToday).size(); },
        [&] {
            benchmark::DoNotOptimize(s.db_conn()
                                         .query(QStringLiteral("SELECT count(*), sum(count), sum(amount), sum(price), sum(vals) FROM ckv"))
                                         .rowCount());
        });
    state.counters["findings"] = double(findings);
    label(state, s.db_conn());
}

}  // namespace

BENCHMARK(BM_StockBalance)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QueryFirstScreen)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SummaryOneYear)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LedgerCheck)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!bench::startCluster()) return 0;
    int code = 0;
    try {
        load1M();
        load10M();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        code = 1;
    }
    benchmark::Shutdown();
    cluster().stop();
    return code;
}
