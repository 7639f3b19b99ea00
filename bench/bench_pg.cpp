// The PostgreSQL server beside the encrypted file, over a Unix socket to a throwaway cluster this program
// starts itself (as tests/pgcluster.sh does; skipped with a message when the server programs are absent):
//  - a new 10-line stock-in voucher saved by the voucher store, on each engine;
//  - the stock balance of the busiest store on the 1,000,000-line generated data, on each engine;
//  - the voucher window's header list opened at the last stock-in voucher on the same data, on each engine.
// Every benchmark times, in the same iterations, the bare SQL doing the same work on the same engine; the
// counter "ratio" is program time / bare time and "bare_ms" the bare time per run. The file's and the
// server's rows of one benchmark side by side give the engines' ratio.
#include "benchcluster.h"
#include "largedata.h"
#include "core/reports/departmentuse.h"
#include "samplelines.h"
#include "paired.h"
#include "core/vouchers/numbering.h"
#include "core/session/session.h"
#include "core/session/serverdatabase.h"
#include "core/stock/ledgercheck.h"
#include "core/stock/stockbalance.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/voucherheaderlist.h"
#include "core/vouchers/voucherstore.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "store/databasecopy.h"
#include "store/pgconnection.h"
#include "widgets/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace tv;

namespace {

using bench::Clock;
using bench::paired;
using bench::seconds;
const QDate kToday(2026, 12, 13);

class ThrowingPrompter : public Prompter {
public:
    MsgResult message(QWidget*, const QString& text, MsgIcon, MsgButtons, MsgResult, const QString&) override {
        throw std::runtime_error(text.toStdString());
    }
};

using bench::cluster;

// A delivered database with the sample data and a logged-in session, on the file (0) or the server (1).
class SaveDb {
public:
    static SaveDb& on(int engine) {
        static SaveDb file(0), server(1);
        return engine == 0 ? file : server;
    }
    Session session;
    QStringList stores;
    QString purchasing;  // the stock-in voucher's purchasing department
    struct Goods {
        QString code, unit;
        double price;
    };
    QList<Goods> goods;

private:
    explicit SaveDb(int engine) {
        if (engine == 0) {
            const QString file = m_dir.filePath(QStringLiteral("save.db"));
            DatabaseBuilder::createDelivered(file, QStringLiteral("906"), QStringLiteral("system"), kToday);
            auto conn = Connection::open(file, QStringLiteral("906"));
            DatabaseBuilder::addDemoData(*conn, kToday);
            session.setConnection(std::move(conn));
        } else {
            const QString text = cluster().database(QStringLiteral("save"));
            if (auto refusal = ServerDatabase::create(text, true, kToday)) throw std::runtime_error(refusal->text.toStdString());
            session.setConnection(ServerDatabase::open(text));
        }
        session.setClock([] { return QDateTime(kToday, QTime(10, 0)); });
        session.loadCodeStructure();
        session.load_system_parameters();
        session.current_operator = QStringLiteral("system");
        session.openLookups();
        const RecordSet g = session.db_conn().query(
            QStringLiteral("SELECT headcode, spdw, spdj FROM spzd WHERE zzbj=1 ORDER BY headcode"));
        for (int r = 0; r < g.rowCount(); ++r)
            goods.append({g.value(r, 0).toString(), g.value(r, 1).toString(), g.value(r, 2).toDouble()});
        for (int r = 0; r < session.rs_lybm.rowCount(); ++r)
            stores << session.rs_lybm.value(r, QStringLiteral("bmcode")).toString();
        if (session.rs_cgbm.rowCount() > 0) purchasing = session.rs_cgbm.value(0, QStringLiteral("bmcode")).toString();
        if (goods.isEmpty() || stores.size() < 2 || purchasing.isEmpty()) throw std::runtime_error("sample master data missing");
    }
    QTemporaryDir m_dir;
};

// A new 10-line stock-in voucher through VoucherStore::save (checks, numbering, the writes committed
// together), beside the bare work for the same rows: on the server one data-modifying statement that
// draws the number and inserts the header and the lines from arrays; on the file the header and line
// inserts in one transaction. The number is drawn when the voucher is begun, as the window draws it, so
// outside the timed save. On the server "round_trips" counts the requests one save sends.
// Argument 2: on the server, the save inside a transaction the caller opened, where it takes the path of
// the file (one statement after the other), as every server save did before it was sent in one request.
void BM_Save10Lines(benchmark::State& state) {
    const bool stepwise = state.range(0) == 2;
    SaveDb& db = SaveDb::on(stepwise ? 1 : int(state.range(0)));
    Connection& c = db.session.db_conn();
    auto* server = dynamic_cast<PgConnection*>(&c);
    VoucherStore store(db.session, VoucherKind::stockIn());
    const QList<VoucherLine> grid = bench::sampleLines(db.goods, db.stores[0], 10);
    std::optional<Period> p;
    int nextDrawn = maxDj_id(c, kToday, &p);
    int bareNumber = 0;
    bool refused = false;
    qint64 trips = 0, saves = 0;
    QStringList goods, depts, units;
    QString prices = QStringLiteral("{"), counts = QStringLiteral("{"), amounts = QStringLiteral("{");
    for (const VoucherLine& l : grid) {
        goods << l.headcode;
        depts << l.ckcode;
        units << l.spdw;
        const QString sep = prices.size() > 1 ? QStringLiteral(",") : QString();
        prices += sep + QString::number(*l.price, 'g', 17);
        counts += sep + QString::number(*l.count, 'g', 17);
        amounts += sep + QString::number(*l.amount, 'g', 17);
    }
    auto array = [](const QStringList& items) { return QStringLiteral("{\"") + items.join(QStringLiteral("\",\"")) + QStringLiteral("\"}"); };
    const QVariantList bareArrays{array(goods), array(depts), array(units), prices + '}', counts + '}', amounts + '}'};
    paired(
        state,
        [&] {
            VoucherHeader h;
            h.number = nextDrawn;
            h.party = QStringLiteral("0101");
            h.dept = db.purchasing;
            h.date = kToday;
            h.maker = QStringLiteral("system");
            h.year = p->year;
            h.period = p->ye;
            const qint64 before = server ? server->roundTrips() : 0;
            std::optional<Transaction> outer;
            if (stepwise) outer.emplace(c);
            const VoucherStore::SaveResult r = store.save(h, grid, VoucherStore::SaveMode::New);
            if (outer) outer->commit();
            if (server) trips += server->roundTrips() - before;
            ++saves;
            nextDrawn = r.dj_id + 1;
            if (!r.ok() && !refused) {
                refused = true;
                std::fprintf(stderr, "save refused: %s\n",
                             r.refusal ? r.refusal->refusal.text.toUtf8().constData() : "(no reason)");
            }
        },
        [&] {
            // Numbered in a year of its own, so that the program's numbering does not see these rows; the
            // number is drawn here too, as the program draws its own.
            if (server) {
                bareNumber = c.query(QStringLiteral(
                    "WITH num AS (SELECT coalesce(max(dj_id), 0) + 1 AS dj_id FROM code WHERE year = 1900 AND month = '1'), "
                    "hdr AS (INSERT INTO code(dj_id, wlcode, bmcode, bj, rc, mark_c, year, month) "
                    "SELECT dj_id, $1::text, $2::text, '1', $3::text, 'system', 1900, '1' FROM num RETURNING dj_id), "
                    "l AS (INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, count, price, amount, bj, vals) "
                    "SELECT hdr.dj_id, $3::text, 1900, '1', g, d, u, n, pr, a, '1', 1 FROM hdr, "
                    "unnest($4::text[], $5::text[], $6::text[], $7::float8[], $8::float8[], $9::float8[]) AS x(g, d, u, pr, n, a)) "
                    "SELECT dj_id FROM hdr"),
                    QVariantList{QStringLiteral("0101"), db.purchasing, kToday} << bareArrays)
                                 .value(0, 0)
                                 .toInt();
                return;
            }
            Transaction tx(c);
            bareNumber = c.scalar(QStringLiteral("SELECT coalesce(max(dj_id), 0) + 1 FROM code WHERE year=? AND month=?"),
                                  {1900, QStringLiteral("1")})
                             .toInt();
            c.exec(QStringLiteral("INSERT INTO code(dj_id, wlcode, bmcode, bj, rc, mark_c, year, month) "
                                  "VALUES (?,?,?,?,?,?,?,?)"),
                   {bareNumber, QStringLiteral("0101"), db.purchasing, QStringLiteral("1"), kToday, QStringLiteral("system"),
                    1900, QStringLiteral("1")});
            for (const VoucherLine& l : grid)
                c.exec(QStringLiteral("INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, count, price, "
                                      "amount, bj, vals) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {bareNumber, kToday, 1900, QStringLiteral("1"), l.headcode, l.ckcode, l.spdw, *l.count, *l.price,
                        *l.amount, QStringLiteral("1"), 1});
            tx.commit();
        });
    if (refused) state.SkipWithError("save refused");
    if (server && saves > 0) state.counters["round_trips"] = double(trips) / double(saves);
    state.SetLabel(state.range(0) == 0 ? "file" : stepwise ? "server, statement by statement" : "server (socket)");
}

// The 1,000,000-line database on each engine: the generated file, and the server loaded from it by COPY.
Connection& largeDb(int engine) {
    static std::unique_ptr<Connection> file = [] {
        return Connection::open(bench::largeDatabase(), bench::largeDatabaseKey());
    }();
    if (engine == 0) return *file;
    static std::unique_ptr<Connection> server = [] {
        return PgConnection::open(bench::loadLargeIntoServer(*file, QStringLiteral("large")));
    }();
    return *server;
}

// Stock balance of the busiest store, posted vouchers only, zero rows hidden, beside the period look-up and
// one grouped SELECT of the same rows (closing columns, names, order) with their totals.
void BM_StockBalance1M(benchmark::State& state) {
    Connection& c = largeDb(int(state.range(0)));
    const QString store = bench::largeDataDepartments().stores.first();
    const QDate date(2026, 11, 20);
    int rows = 0, bareRows = 0;
    paired(
        state,
        [&] { rows = StockBalance::compute(c, store, date, false, false).rows.rowCount(); },
        [&] { bareRows = bench::bareStockBalance(c, store, date); });
    if (rows != bareRows) state.SkipWithError("the bare statement lists other rows than the program");
    state.counters["goods"] = rows;
    state.SetLabel(state.range(0) == 0 ? "file" : "server (socket)");
}

// 部门领用分析 over a year, every goods item, by amount, on each engine. Floor: not a bare statement but the
// stock balance of the busiest store (BM_StockBalance1M's work) on the same engine, timed in the same
// iterations; the chart is to open within 1.5 times the balance's time ("ratio").
void BM_DepartmentUse1M(benchmark::State& state) {
    Connection& c = largeDb(int(state.range(0)));
    const QString store = bench::largeDataDepartments().stores.first();
    DepartmentUse::Filter f;
    f.dateFrom = QStringLiteral("2026-01-01");
    f.dateTo = QStringLiteral("2026-12-31");
    int departments = 0;
    paired(
        state, [&] { departments = int(DepartmentUse::compute(c, f).departments.size()); },
        [&] { benchmark::DoNotOptimize(StockBalance::compute(c, store, QDate(2026, 11, 20), false, false).rows.rowCount()); });
    state.counters["departments"] = departments;
    state.SetLabel(state.range(0) == 0 ? "file" : "server (socket)");
}

// The voucher window's header list of the stock-in kind opened at its last voucher, on a session of its own
// over the 1,000,000-line data: the count (the closed periods' counts kept with their seals and the headers
// dated after them; "sealed" 1 when those counts stood), the first header, the grid's last page. Beside it
// the bare statement reading the same page (the kind's last headers in voucher order through the index).
void BM_HeaderListOpen1M(benchmark::State& state) {
    const int engine = int(state.range(0));
    Connection& c = largeDb(engine);
    static std::unique_ptr<Session> sessions[2];
    std::unique_ptr<Session>& s = sessions[engine];
    if (!s)
        s = std::make_unique<Session>(engine == 0 ? Connection::open(bench::largeDatabase(), bench::largeDatabaseKey())
                                                  : PgConnection::open(cluster().database(QStringLiteral("large"))));
    const QString bj = QStringLiteral("1");
    QList<qint64> shown;
    int count = 0;
    auto open = [&] {
        VoucherHeaderList list(*s, bj);
        list.reload();
        count = list.rowCount();
        list.setPosition(count - 1);
        const int first = (count - 1) / VoucherHeaderList::kPage * VoucherHeaderList::kPage;
        const RecordSet page = list.rows(first, VoucherHeaderList::kPage);
        shown.clear();
        for (int r = 0; r < page.rowCount(); ++r) shown << page.value(r, 0).toLongLong();
    };
    open();
    const int rows = int(shown.size());
    QList<qint64> bare;
    auto bareOpen = [&] {
        const RecordSet rs = c.query(QStringLiteral("SELECT * FROM code WHERE bj=? ORDER BY year DESC, length(month) DESC, "
                                                    "month DESC, dj_id DESC LIMIT ?"),
                                     {bj, rows});
        bare.clear();
        for (int r = rs.rowCount() - 1; r >= 0; --r) bare << rs.value(r, 0).toLongLong();
    };
    bareOpen();
    if (bare != shown || shown.isEmpty()) {
        state.SkipWithError("the program's page is not the bare statement's rows");
        return;
    }
    paired(state, open, bareOpen);
    state.counters["headers"] = count;
    state.counters["rows"] = rows;
    state.counters["sealed"] = LedgerCheck::headerCount(s->db_conn(), bj).sealed ? 1 : 0;
    state.SetLabel(engine == 0 ? "file" : "server (socket)");
}

}  // namespace

BENCHMARK(BM_HeaderListOpen1M)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save10Lines)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StockBalance1M)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DepartmentUse1M)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ThrowingPrompter prompter;
    Prompter::install(&prompter);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!bench::startCluster()) return 0;
    try {
        // The save databases are set up before anything is timed; the large ones by the first benchmark that
        // uses them (outside its timed part), so that a run of the save alone does not load them.
        SaveDb::on(0);
        SaveDb::on(1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "set-up failed: %s\n", e.what());
        cluster().stop();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connections go before the server does.
    cluster().stop();
    return 0;
}
