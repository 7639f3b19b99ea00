// Opening the goods dictionary on the large database (20,000 goods, 1,000,000 voucher lines): the usage
// refresh and the browse list, beside the bare set-based UPDATE and SELECT timed in the same run.
#include "core/dictionaries/codedictionary.h"
#include "core/terms/dictionarykind.h"
#include "core/session/session.h"
#include "largedata.h"
#include "paired.h"
#include "store/connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace tv;

namespace {

class Db {
public:
    static Db& instance() {
        static Db db;
        return db;
    }
    Session session;
    Connection& conn() { return session.db_conn(); }

private:
    Db() {
        // A private copy: the refresh writes used_tag.
        const QString file = bench::largeDatabaseCopy(m_dir.path());
        session.setConnection(Connection::open(file, bench::largeDatabaseKey()));
        session.loadCodeStructure();
    }
    QTemporaryDir m_dir;
};

void resetUsage(Connection& c) { c.exec(QStringLiteral("UPDATE spzd SET used_tag=0")); }

double baselineMs(Connection& c) {
    resetUsage(c);
    QElapsedTimer t;
    t.start();
    // The whole in-use rule: a parent, a goods item with lines, or one with a non-zero opening balance.
    c.exec(QStringLiteral("UPDATE spzd SET used_tag=1 WHERE used_tag=0 AND "
                          "(zzbj=0 OR EXISTS (SELECT 1 FROM ckv WHERE ckv.headcode=spzd.headcode) OR "
                          "EXISTS (SELECT 1 FROM spye WHERE spye.headcode=spzd.headcode AND "
                          "(coalesce(spye.count,0)<>0 OR coalesce(spye.amount,0)<>0)))"));
    RecordSet rs = c.query(QStringLiteral("SELECT * FROM spzd ORDER BY headcode"));
    benchmark::DoNotOptimize(rs);
    return t.nsecsElapsed() / 1e6;
}

double windowDataMs(Session& s) {
    resetUsage(s.db_conn());
    QElapsedTimer t;
    t.start();
    CodeDictionary goods(s.db_conn(), DictionaryKind::goods(), s.spkm_struct);
    if (goods.count() > 0) goods.refreshUsage();
    RecordSet rs = goods.browseList();
    benchmark::DoNotOptimize(rs);
    return t.nsecsElapsed() / 1e6;
}

void BM_OpenGoodsDictionary(benchmark::State& state) {
    Db& db = Db::instance();
    const int goods = db.conn().scalar(QStringLiteral("SELECT count(*) FROM spzd")).toInt();
    const int lines = db.conn().scalar(QStringLiteral("SELECT count(*) FROM ckv")).toInt();
    double ours = 0, bare = 0;
    int n = 0;
    for (auto _ : state) {
        // Alternating order, so neither side always finds the pages warm.
        double a = 0, b = 0;
        if (n % 2 == 0) {
            a = windowDataMs(db.session);
            b = baselineMs(db.conn());
        } else {
            b = baselineMs(db.conn());
            a = windowDataMs(db.session);
        }
        ours += a;
        bare += b;
        ++n;
        state.SetIterationTime(a / 1000.0);
    }
    const double ratio = bare > 0 ? ours / bare : 0;
    state.counters["goods"] = goods;
    state.counters["lines"] = lines;
    state.counters["baseline_ms"] = bare / n;
    state.counters["ratio"] = ratio;
    std::printf("open goods dictionary: %.1f ms, bare UPDATE+SELECT %.1f ms, ratio %.2f (target <= 2)\n", ours / n,
                bare / n, ratio);
}
BENCHMARK(BM_OpenGoodsDictionary)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv);
}
