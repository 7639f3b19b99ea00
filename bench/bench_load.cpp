// Fifty operators on one PostgreSQL server at once, on the 1,000,000-line generated data: each operator is a
// program of its own (this one, started again with --load-client) with its own connection, logged in with
// its own name and password, and for a fixed time does what operators do, at an operator's pace:
//  - a new stock-in (5 lines), transfer (3 lines) and loss (3 lines) voucher, each through the voucher
//    store's save as the voucher window calls it (the stock question first for the transfer and the loss,
//    answered yes as an operator would; the number drawn when the voucher is begun);
//  - an edit of its own unposted stock-in (a line's quantity raised), the delete of one loss in three and
//    the posting (记账) of one transfer in two;
//  - one report in turn: the stock balance of its store, the voucher query's first screen (count, sums and
//    the first 50 rows), the voucher summary of the month.
// Each program writes down what the program acknowledged (saves with their number, lines and quantity,
// edits, deletes, postings) and every refusal or error an operator would have been shown. Afterwards the
// benchmark checks the database: no number twice in a period, every acknowledged save there with its lines
// and quantity, every delete gone, every posting kept, and the ledger check (LedgerCheck) finds nothing it
// did not find before. A failed check fails the benchmark with what is wrong.
//
// Floor: the same operator's work alone (one program) on the same data in the same run; its save median
// and 99th percentile stand beside the fifty operators'.
//
// Counters: p50_ms/p99_ms the new-voucher save with all operators (the benchmark's time is p50),
// solo_p50_ms/solo_p99_ms alone, saves_per_s new and edited vouchers stored per second by all,
// edit_p50_ms, balance_ms/query_ms/summary_ms the reports' medians with all (solo_balance_ms alone), shown
// the refusals and errors the operators met (0 unless something is wrong), renumbered the new vouchers stored
// under another number than the one drawn when they were begun (the operator is told), lock_waiting and
// lock_waiting_max the operators' server sessions waiting for a lock another holds (mean and most of the
// samples taken five times a second).
//
// Size (never run by CI: benchmarks are not in scripts/test): TALLYVANE_LOAD_CLIENTS (default 50; the
// throwaway cluster takes 60 connections), TALLYVANE_LOAD_SECONDS (each phase, default 60),
// TALLYVANE_LOAD_PAUSE_MS (an operator's pause after each action, default 1000; 0 makes a stress test).
// TALLYVANE_LOAD_RUNS the repetitions (default 3; min, median and max reported). The whole run, about 12
// minutes besides the first generation of the data:
//     cmake --build build --target bench_load && build/bench/bench_load
//     TALLYVANE_LOAD_CLIENTS=8 TALLYVANE_LOAD_SECONDS=20 TALLYVANE_LOAD_RUNS=1 build/bench/bench_load
#include "benchcluster.h"
#include "largedata.h"
#include "core/admin/operatoradmin.h"
#include "core/admin/operatorlogin.h"
#include "core/reports/voucherquery.h"
#include "core/reports/vouchersummary.h"
#include "core/session/serverdatabase.h"
#include "core/session/session.h"
#include "core/stock/ledgercheck.h"
#include "core/stock/stockbalance.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/numbering.h"
#include "core/vouchers/postinglock.h"
#include "core/vouchers/voucherstore.h"
#include "store/connection.h"
#include "store/dberror.h"
#include "store/rights.h"
#include "widgets/prompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tv;

namespace {

using Clock = std::chrono::steady_clock;

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= 0 ? v : fallback;
}
int clients() { return std::max(1, envInt("TALLYVANE_LOAD_CLIENTS", 50)); }
int phaseSeconds() { return std::max(1, envInt("TALLYVANE_LOAD_SECONDS", 60)); }
int pauseMs() { return envInt("TALLYVANE_LOAD_PAUSE_MS", 1000); }

QString operatorName(int client) { return QStringLiteral("load%1").arg(client + 1, 2, 10, QLatin1Char('0')); }

// Any message the core would show is something an operator met: the client writes it down.
class RecordingPrompter : public Prompter {
public:
    MsgResult message(QWidget*, const QString& text, MsgIcon, MsgButtons, MsgResult, const QString&) override {
        throw std::runtime_error("shown: " + text.toStdString());
    }
};

// ---------------------------------------------------------------------------------------------------
// One operator (the program started with --load-client).

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

class Operator {
public:
    Operator(Session& s, int client, QFile& out) : m_s(s), m_client(client), m_out(out) {
        Connection& c = s.db_conn();
        const bench::LargeDataDepartments d = bench::largeDataDepartments();
        // Ten stores in turn; each operator its own goods items, so that the stock rule's locks of one store
        // and goods item are not what the operators wait for (the period's numbering is).
        m_store = d.stores.at(client % std::min<qsizetype>(10, d.stores.size()));
        m_using = d.using_.at(client % d.using_.size());
        m_purchasing = d.purchasing.at(client % d.purchasing.size());
        m_supplier = c.scalar(QStringLiteral("SELECT min(wlcode) FROM wlzd WHERE zzbj=1 AND lsr='01'")).toString();
        const RecordSet g = c.query(QStringLiteral("SELECT headcode, spdw, spdj FROM spzd WHERE zzbj=1 ORDER BY headcode "
                                                   "LIMIT 40 OFFSET ?"),
                                    {client * 40});
        for (int r = 0; r < g.rowCount(); ++r)
            m_goods.push_back({g.value(r, 0).toString(), g.value(r, 1).toString(), g.value(r, 2).toDouble()});
        if (m_goods.size() < 5 || m_supplier.isEmpty()) throw std::runtime_error("the generated data lacks goods or suppliers");
    }

    // Rounds of work until the deadline.
    void run(Clock::time_point deadline) {
        VoucherStore stockIn(m_s, VoucherKind::stockIn());
        VoucherStore transfer(m_s, VoucherKind::transfer());
        VoucherStore loss(m_s, VoucherKind::loss());
        for (int round = 0; Clock::now() < deadline; ++round) {
            // New vouchers of the three kinds.
            VoucherHeader in = begin(m_supplier, m_purchasing);
            QList<VoucherLine> inLines = lines(round, 5, 20, m_store);
            if (!saveNew(stockIn, in, inLines)) continue;
            pause();
            VoucherHeader tr = begin(m_store, m_using);
            if (!saveNew(transfer, tr, lines(round, 3, 1, QString()))) continue;
            pause();
            VoucherHeader ls = begin(QString(), m_store);
            if (!saveNew(loss, ls, lines(round + 2, 3, 1, QString()))) continue;
            pause();
            // The stock-in opened again and a quantity raised.
            edit(stockIn, in);
            pause();
            if (round % 3 == 2) {
                remove(loss, ls);
                pause();
            }
            if (round % 2 == 1) {
                post(transfer, tr);
                pause();
            }
            report(round % 3);
            pause();
        }
    }

private:
    struct Goods {
        QString code, unit;
        double price;
    };

    void pause() const {
        if (pauseMs() > 0) QThread::msleep(pauseMs());
    }
    void write(const QString& line) {
        m_out.write(line.toUtf8() + '\n');
        m_out.flush();
    }
    void shown(const QString& what, const QString& text) {
        write(QStringLiteral("X\t%1\t%2").arg(what, QString(text).replace('\n', ' ').replace('\t', ' ')));
    }

    // New: the number drawn as the window draws it.
    VoucherHeader begin(const QString& party, const QString& dept) {
        VoucherHeader h;
        std::optional<Period> p;
        h.number = maxDj_id(m_s.db_conn(), m_s.today(), &p);
        h.date = m_s.today();
        h.maker = m_s.current_operator;
        h.year = p ? p->year : 0;
        h.period = p ? p->ye : 0;
        h.party = party;
        h.dept = dept;
        return h;
    }
    QList<VoucherLine> lines(int round, int count, double quantity, const QString& store) const {
        QList<VoucherLine> grid;
        for (int l = 0; l < count; ++l) {
            const Goods& g = m_goods[size_t((round * 5 + l) % int(m_goods.size()))];
            VoucherLine line;
            line.headcode = g.code;
            line.ckcode = store;
            line.spdw = g.unit;
            line.count = quantity + l;
            line.price = g.price;
            line.amount = std::round((quantity + l) * g.price * 100) / 100;
            grid << line;
        }
        return grid;
    }
    static double quantityOf(const QList<VoucherLine>& grid) {
        double q = 0;
        for (const VoucherLine& l : grid) q += l.count.value_or(0);
        return q;
    }

    // The voucher window's save: the stock question first when the voucher lowers a store (yes), then the save.
    bool saveNew(VoucherStore& store, VoucherHeader& h, const QList<VoucherLine>& grid) {
        const auto t0 = Clock::now();
        try {
            if (store.kind().bj != QStringLiteral("1")) store.acceptShortfalls(store.stockShortfalls(h, grid, VoucherStore::SaveMode::New));
            const VoucherStore::SaveResult r = store.save(h, grid, VoucherStore::SaveMode::New);
            const double ms = msSince(t0);
            if (!r.ok()) {
                shown(QStringLiteral("save"), r.refusal ? r.refusal->refusal.text : QStringLiteral("refused"));
                return false;
            }
            // S kind code_id dj_id year month stored-rows quantity ms renumbered
            const int rows = store.kind().bj == QStringLiteral("5") ? 2 * int(grid.size()) : int(grid.size());
            write(QStringLiteral("S\t%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9")
                      .arg(store.kind().bj)
                      .arg(r.codeId)
                      .arg(r.dj_id)
                      .arg(h.year)
                      .arg(h.month())
                      .arg(rows)
                      .arg(quantityOf(grid))
                      .arg(ms, 0, 'f', 3)
                      .arg(r.renumbered ? 1 : 0));
            return true;
        } catch (const std::exception& e) {
            shown(QStringLiteral("save"), QString::fromUtf8(e.what()));
            return false;
        }
    }

    void edit(VoucherStore& store, VoucherHeader& h) {
        const auto t0 = Clock::now();
        try {
            QList<VoucherLine> grid = store.loadLines(h).lines;
            if (grid.isEmpty()) {
                shown(QStringLiteral("edit"), QStringLiteral("the saved voucher has no lines"));
                return;
            }
            grid[0].count = *grid[0].count + 1;
            grid[0].amount = std::round(*grid[0].count * *grid[0].price * 100) / 100;
            const VoucherStore::SaveResult r = store.save(h, grid, VoucherStore::SaveMode::Edit);
            if (!r.ok()) {
                shown(QStringLiteral("edit"), r.refusal ? r.refusal->refusal.text : QStringLiteral("refused"));
                return;
            }
            write(QStringLiteral("E\t%1\t%2\t%3\t%4").arg(store.kind().bj).arg(h.codeId).arg(quantityOf(grid)).arg(msSince(t0), 0, 'f', 3));
        } catch (const std::exception& e) {
            shown(QStringLiteral("edit"), QString::fromUtf8(e.what()));
        }
    }

    void remove(VoucherStore& store, const VoucherHeader& h) {
        const auto t0 = Clock::now();
        try {
            store.acceptShortfalls(store.deleteShortfalls(h, std::nullopt));
            if (auto refusal = store.deleteVoucher(h)) {
                shown(QStringLiteral("delete"), refusal->text);
                return;
            }
            write(QStringLiteral("D\t%1\t%2\t%3\t%4\t%5\t%6")
                      .arg(store.kind().bj)
                      .arg(h.codeId)
                      .arg(h.number)
                      .arg(h.year)
                      .arg(h.month())
                      .arg(msSince(t0), 0, 'f', 3));
        } catch (const std::exception& e) {
            shown(QStringLiteral("delete"), QString::fromUtf8(e.what()));
        }
    }

    void post(VoucherStore& store, const VoucherHeader& h) {
        const auto t0 = Clock::now();
        try {
            if (auto refusal = PostingLock::post(m_s, store.kind(), h.codeId)) {
                shown(QStringLiteral("post"), refusal->text);
                return;
            }
            write(QStringLiteral("P\t%1\t%2\t%3").arg(store.kind().bj).arg(h.codeId).arg(msSince(t0), 0, 'f', 3));
        } catch (const std::exception& e) {
            shown(QStringLiteral("post"), QString::fromUtf8(e.what()));
        }
    }

    void report(int which) {
        static const char* names[] = {"balance", "query", "summary"};
        const auto t0 = Clock::now();
        const QDate today = m_s.today();
        try {
            Connection& c = m_s.reportConn();
            if (which == 0) {
                StockBalance::compute(c, m_store, today, true, false);
            } else {
                VoucherQuery::Filter f;
                f.kind = VoucherQuery::Kind::StockIn;
                f.dateFrom = QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
                f.dateTo = today.toString(Qt::ISODate);
                f.store = m_store;
                if (which == 1) {
                    // The query window: the count and sums, then the grid's first screen.
                    VoucherQuery::Reader reader(c, f, true);
                    reader.rows(0, 50);
                } else {
                    VoucherSummary::compute(c, f);
                }
            }
            write(QStringLiteral("R\t%1\t%2").arg(QLatin1String(names[which])).arg(msSince(t0), 0, 'f', 3));
        } catch (const std::exception& e) {
            shown(QLatin1String(names[which]), QString::fromUtf8(e.what()));
        }
    }

    Session& m_s;
    int m_client;
    QFile& m_out;
    QString m_store, m_using, m_purchasing, m_supplier;
    std::vector<Goods> m_goods;
};

// --load-client CONNINFO CLIENT SECONDS OUTFILE; the password on the first line of standard input, then
// "ready" on standard output once logged in, and the work begins at the line "go".
int clientMain(const QString& conninfo, int client, int seconds, const QString& outPath) {
    RecordingPrompter prompter;
    Prompter::install(&prompter);
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
    std::string password, go;
    std::getline(std::cin, password);
    try {
        Session s(ServerDatabase::open(conninfo));
        const QDate today = bench::LargeDataSpec().today;
        s.setClock([today] { return QDateTime(today, QTime(10, 0)); });
        s.loadCodeStructure();
        s.load_system_parameters();
        // The login dialog's way.
        const OperatorLogin::Attempt a =
            OperatorLogin::attempt(s, OperatorLogin::operators(s.db_conn()), operatorName(client), QString::fromStdString(password));
        if (a.outcome != OperatorLogin::Attempt::Outcome::Accepted) throw std::runtime_error(a.text().toStdString());
        s.openLookups();
        s.current_operator = a.name;
        Operator op(s, client, out);
        std::printf("ready\n");
        std::fflush(stdout);
        std::getline(std::cin, go);
        op.run(Clock::now() + std::chrono::seconds(seconds));
    } catch (const std::exception& e) {
        out.write(QStringLiteral("X\tclient\t%1\n").arg(QString::fromUtf8(e.what()).simplified()).toUtf8());
        std::printf("failed\n");
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// The benchmark: the operators started, their records read and checked against the database.

struct Load {
    QString conninfo;
    std::unique_ptr<Session> session;  // the checker's, logged in as system
    QSet<QString> findingsBefore;      // the ledger check's on the loaded data
    int duplicatesBefore = 0;
    QString password;
};
Load& load() {
    static Load l;
    return l;
}

// What the operators of one phase did, as they wrote it down.
struct PhaseRecords {
    struct Saved {
        QString bj;
        qint64 codeId = 0;
        int dj_id = 0, year = 0;
        QString month;
        int rows = 0;
        double quantity = 0;
        bool deleted = false, posted = false;
    };
    std::vector<Saved> saves;  // in the order the clients wrote them
    std::vector<double> saveMs, editMs;
    std::map<QString, std::vector<double>> reportMs;
    std::vector<double> lockWaiting;  // sessions waiting for a lock, per sample
    QStringList shown;
    int renumbered = 0, edits = 0, deletes = 0, posts = 0;
};

void readRecords(const QString& path, PhaseRecords& rec) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        rec.shown << QStringLiteral("no records in %1").arg(path);
        return;
    }
    QHash<qint64, size_t> byId;
    while (!f.atEnd()) {
        const QStringList p = QString::fromUtf8(f.readLine()).trimmed().split('\t');
        const QString& t = p.value(0);
        if (t == QLatin1String("S") && p.size() == 10) {
            PhaseRecords::Saved s{p[1], p[2].toLongLong(), p[3].toInt(), p[4].toInt(), p[5], p[6].toInt(), p[7].toDouble()};
            byId.insert(s.codeId, rec.saves.size());
            rec.saves.push_back(s);
            rec.saveMs.push_back(p[8].toDouble());
            rec.renumbered += p[9].toInt();
        } else if (t == QLatin1String("E") && p.size() == 5 && byId.contains(p[2].toLongLong())) {
            rec.saves[byId.value(p[2].toLongLong())].quantity = p[3].toDouble();
            rec.editMs.push_back(p[4].toDouble());
            ++rec.edits;
        } else if (t == QLatin1String("D") && p.size() == 7 && byId.contains(p[2].toLongLong())) {
            rec.saves[byId.value(p[2].toLongLong())].deleted = true;
            ++rec.deletes;
        } else if (t == QLatin1String("P") && p.size() == 4 && byId.contains(p[2].toLongLong())) {
            rec.saves[byId.value(p[2].toLongLong())].posted = true;
            ++rec.posts;
        } else if (t == QLatin1String("R") && p.size() == 3) {
            rec.reportMs[p[1]].push_back(p[2].toDouble());
        } else if (t == QLatin1String("X")) {
            rec.shown << p.mid(1).join(QStringLiteral(": "));
        } else if (!t.isEmpty()) {
            rec.shown << QStringLiteral("unreadable record: ") + p.join(' ');
        }
    }
}

// Runs `count` operators for the phase's time; their records.
PhaseRecords runPhase(int count, int seconds, const QTemporaryDir& dir) {
    std::vector<std::unique_ptr<QProcess>> procs;
    QStringList files;
    for (int c = 0; c < count; ++c) {
        files << dir.filePath(QStringLiteral("client%1.txt").arg(c));
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--load-client"), load().conninfo, QString::number(c), QString::number(seconds), files.last()});
        procs.push_back(std::move(p));
    }
    for (auto& p : procs) {
        p->waitForStarted(60000);
        p->write(load().password.toUtf8() + '\n');
        // QProcess sends what was written only while it waits on that process.
        p->waitForBytesWritten(10000);
    }
    // Every operator logged in before the clock starts.
    for (auto& p : procs) {
        while (!p->canReadLine() && p->state() == QProcess::Running) p->waitForReadyRead(1000);
        p->readLine();
    }
    for (auto& p : procs) {
        p->write("go\n");
        p->waitForBytesWritten(10000);
    }
    // While they work, five times a second: how many of their server sessions wait for a lock another holds.
    PhaseRecords rec;
    Connection& checker = load().session->db_conn();
    const auto limit = Clock::now() + std::chrono::seconds(seconds + 300);
    for (;;) {
        bool running = false;
        for (auto& p : procs)
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(5)) running = true;
        if (!running || Clock::now() > limit) break;
        rec.lockWaiting.push_back(checker
                                      .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                             "datname=current_database() AND wait_event_type='Lock'"))
                                      .toDouble());
        QThread::msleep(200);
    }
    for (int c = 0; c < count; ++c) {
        readRecords(files[c], rec);
        if (procs[size_t(c)]->exitStatus() != QProcess::NormalExit || procs[size_t(c)]->exitCode() != 0)
            rec.shown << QStringLiteral("operator %1 ended with %2").arg(c + 1).arg(procs[size_t(c)]->exitCode());
    }
    return rec;
}

// Nearest rank: the smallest time that q of the times do not exceed.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto rank = size_t(std::ceil(q * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

int duplicateNumbers(Connection& c) {
    return c.scalar(QStringLiteral("SELECT count(*) FROM (SELECT year, month, dj_id FROM code GROUP BY year, month, dj_id "
                                   "HAVING count(*) > 1) d"))
        .toInt();
}

QSet<QString> ledgerFindings(Session& s) {
    QSet<QString> out;
    for (const LedgerFinding& f : LedgerCheck::run(s, s.today())) out.insert(f.line());
    return out;
}

// What the database does not agree with in the records; empty when all is well.
QStringList check(const PhaseRecords& rec) {
    Session& s = *load().session;
    Connection& c = s.db_conn();
    QStringList wrong;
    if (const int d = duplicateNumbers(c); d != load().duplicatesBefore)
        wrong << QStringLiteral("%1 numbers stored twice in a period (%2 before)").arg(d).arg(load().duplicatesBefore);
    for (const PhaseRecords::Saved& v : rec.saves) {
        const QString what = QStringLiteral("voucher %1 %2 (%3-%4, code.id %5)").arg(v.bj).arg(v.dj_id).arg(v.year).arg(v.month).arg(v.codeId);
        const RecordSet h = c.query(QStringLiteral("SELECT dj_id, bj, year, month, keep_acc FROM code WHERE id=?"), {v.codeId});
        const RecordSet l = c.query(QStringLiteral("SELECT count(*), sum(CASE WHEN vals=1 OR bj<>'5' THEN count ELSE 0 END) FROM ckv "
                                                   "WHERE dj_id=? AND year=? AND month=? AND bj=?"),
                                    {v.dj_id, v.year, v.month, v.bj});
        if (v.deleted) {
            // Its number may have gone to a later voucher of the kind: then the lines are that one's.
            const bool numberReused =
                c.scalar(QStringLiteral("SELECT count(*) FROM code WHERE dj_id=? AND year=? AND month=? AND bj=?"),
                         {v.dj_id, v.year, v.month, v.bj})
                    .toInt() > 0;
            if (h.rowCount() > 0 || (l.value(0, 0).toInt() > 0 && !numberReused))
                wrong << what + QStringLiteral(": deleted, still there");
            continue;
        }
        if (h.rowCount() != 1 || h.value(0, 0).toInt() != v.dj_id || h.value(0, 1).toString() != v.bj ||
            h.value(0, 2).toInt() != v.year || h.value(0, 3).toString() != v.month) {
            wrong << what + QStringLiteral(": acknowledged, header missing or other");
            continue;
        }
        if (l.value(0, 0).toInt() != v.rows)
            wrong << what + QStringLiteral(": %1 line rows stored, %2 acknowledged").arg(l.value(0, 0).toInt()).arg(v.rows);
        else if (std::abs(l.value(0, 1).toDouble() - v.quantity) > 1e-6)
            wrong << what + QStringLiteral(": quantity %1 stored, %2 acknowledged").arg(l.value(0, 1).toDouble()).arg(v.quantity);
        if (v.posted && h.value(0, 4).toString().isEmpty()) wrong << what + QStringLiteral(": posted, not kept");
    }
    const QSet<QString> now = ledgerFindings(s);
    for (const QString& f : now)
        if (!load().findingsBefore.contains(f)) wrong << QStringLiteral("ledger check: ") + f;
    return wrong;
}

void BM_FiftyOperators(benchmark::State& state) {
    const int n = clients(), seconds = phaseSeconds();
    for (auto _ : state) {
        QTemporaryDir dir;
        PhaseRecords solo = runPhase(1, seconds, dir);
        PhaseRecords all = runPhase(n, seconds, dir);
        QStringList wrong = check(solo) + check(all);
        QStringList shown = solo.shown + all.shown;
        if (!shown.isEmpty()) {
            shown.removeDuplicates();
            std::fprintf(stderr, "%lld messages shown to operators, e.g.:\n  %s\n", qlonglong((solo.shown + all.shown).size()),
                         shown.mid(0, 10).join(QStringLiteral("\n  ")).toUtf8().constData());
        }
        if (!wrong.isEmpty()) {
            std::fprintf(stderr, "%lld faults:\n  %s\n", qlonglong(wrong.size()),
                         wrong.mid(0, 20).join(QStringLiteral("\n  ")).toUtf8().constData());
            state.SkipWithError("the database does not hold what the operators were told");
        }
        state.SetIterationTime(percentile(all.saveMs, 0.5) / 1000.0);
        state.counters["p50_ms"] = percentile(all.saveMs, 0.5);
        state.counters["p99_ms"] = percentile(all.saveMs, 0.99);
        state.counters["solo_p50_ms"] = percentile(solo.saveMs, 0.5);
        state.counters["solo_p99_ms"] = percentile(solo.saveMs, 0.99);
        state.counters["max_ms"] = percentile(all.saveMs, 1.0);
        state.counters["saves_per_s"] = double(all.saves.size() + size_t(all.edits)) / seconds;
        state.counters["solo_saves_per_s"] = double(solo.saves.size() + size_t(solo.edits)) / seconds;
        state.counters["edit_p50_ms"] = percentile(all.editMs, 0.5);
        state.counters["balance_ms"] = percentile(all.reportMs["balance"], 0.5);
        state.counters["query_ms"] = percentile(all.reportMs["query"], 0.5);
        state.counters["summary_ms"] = percentile(all.reportMs["summary"], 0.5);
        state.counters["solo_balance_ms"] = percentile(solo.reportMs["balance"], 0.5);
        state.counters["lock_waiting"] =
            all.lockWaiting.empty() ? 0 : std::accumulate(all.lockWaiting.begin(), all.lockWaiting.end(), 0.0) / double(all.lockWaiting.size());
        state.counters["lock_waiting_max"] = percentile(all.lockWaiting, 1.0);
        state.counters["saves"] = double(all.saves.size());
        state.counters["renumbered"] = all.renumbered;
        state.counters["deletes"] = all.deletes;
        state.counters["posts"] = all.posts;
        state.counters["shown"] = double(solo.shown.size() + all.shown.size());
        state.counters["faults"] = double(wrong.size());
    }
    state.SetLabel(QStringLiteral("%1 operators, %2 s, pause %3 ms").arg(n).arg(seconds).arg(pauseMs()).toStdString());
}

// Every counter's minimum and maximum over the repetitions, beside the mean and median.
double minOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The data and the operators, before anything is timed.
void prepare() {
    Load& l = load();
    std::unique_ptr<Connection> file = Connection::open(bench::largeDatabase(), bench::largeDatabaseKey());
    l.conninfo = bench::loadLargeIntoServer(*file, QStringLiteral("load"));
    l.session = std::make_unique<Session>(ServerDatabase::open(l.conninfo));
    Session& s = *l.session;
    const QDate today = bench::LargeDataSpec().today;
    s.setClock([today] { return QDateTime(today, QTime(10, 0)); });
    s.loadCodeStructure();
    s.load_system_parameters();
    s.openLookups();
    s.current_operator = QStringLiteral("system");
    // One throwaway password for all the benchmark's operators, never written anywhere.
    l.password = QStringLiteral("load-%1").arg(QRandomGenerator::system()->generate64(), 0, 36);
    OperatorAdmin admin(s.db_conn());
    const QStringList rights{QStringLiteral("填制入库单"), QStringLiteral("填制调拨单"), QStringLiteral("填制报损单"),
                             QStringLiteral("记账"),       QStringLiteral("单据查询"),   QStringLiteral("单据汇总"),
                             QStringLiteral("部门结存表")};
    for (int c = 0; c < clients(); ++c) {
        const auto added = admin.addOperator(operatorName(c), l.password, l.password);
        if (added.outcome != OperatorAdmin::AddOutcome::Added) throw std::runtime_error("operator not added");
        if (auto refusal = admin.saveRights(added.name, rights)) throw std::runtime_error(refusal->text.toStdString());
    }
    QElapsedTimer t;
    t.start();
    l.findingsBefore = ledgerFindings(s);
    l.duplicatesBefore = duplicateNumbers(s.db_conn());
    std::printf("%d operators added; the ledger check finds %lld on the loaded data (%.1f s)\n", clients(),
                qlonglong(l.findingsBefore.size()), t.elapsed() / 1000.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && qstrcmp(argv[1], "--load-client") == 0) {
        QCoreApplication app(argc, argv);
        return clientMain(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                          QString::fromLocal8Bit(argv[5]));
    }
    QCoreApplication app(argc, argv);
    RecordingPrompter prompter;
    Prompter::install(&prompter);
    benchmark::RegisterBenchmark("BM_FiftyOperators", BM_FiftyOperators)
        ->Iterations(1)
        ->Repetitions(std::max(1, envInt("TALLYVANE_LOAD_RUNS", 3)))
        ->ComputeStatistics("min", minOf)
        ->ComputeStatistics("max", maxOf)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!bench::startCluster()) return 0;
    try {
        prepare();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "set-up failed: %s\n", e.what());
        bench::cluster().stop();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    load().session.reset();
    bench::cluster().stop();
    return 0;
}
