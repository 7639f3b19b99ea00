// Voucher storage on a large database: 2,000 vouchers of 10 lines over 24 periods (all four kinds, the
// transfers with their partner rows). Measures what the voucher window does on every New, load, Save
// and Find.
#include "widgets/prompter.h"
#include "samplelines.h"
#include "core/session/session.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "core/vouchers/numbering.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/voucherstore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <stdexcept>

using namespace tv;

namespace {

const QDate kToday(2026, 12, 13);
const int kVouchers = 2000;
const int kLinesPerVoucher = 10;
const int kPeriods = 24;

// Any message during a benchmark is a failure of the benchmark itself.
class ThrowingPrompter : public Prompter {
public:
    MsgResult message(QWidget*, const QString& text, MsgIcon, MsgButtons, MsgResult, const QString&) override {
        throw std::runtime_error(text.toStdString());
    }
};

struct Goods {
    QString code, unit;
    double price;
};

// A temporary delivered database with the demo master data and the generated vouchers, and a logged-in
// session on it. Built once for all benchmarks.
class LargeDb {
public:
    static LargeDb& instance() {
        static LargeDb db;
        return db;
    }
    Session& session() { return m_session; }
    Connection& conn() { return m_session.db_conn(); }
    // A stored voucher of the kind: the middle one of its header list (ten lines).
    VoucherHeader sampleHeader(const VoucherKind& kind) {
        VoucherStore store(m_session, kind);
        const RecordSet h = store.headers();
        return store.headerFromRow(h, h.rowCount() / 2);
    }
    QList<Goods> goods;
    QStringList stores;
    QStringList buyers;  // purchasing departments (position 3 of stock-in and return)

private:
    LargeDb() {
        const QString file = m_dir.filePath("bench.db");
        DatabaseBuilder::createDelivered(file, "906", "system", kToday);
        auto conn = Connection::open(file, "906");
        DatabaseBuilder::addDemoData(*conn, kToday);
        m_session.setConnection(std::move(conn));
        m_session.setClock([] { return QDateTime(kToday, QTime(10, 0)); });
        m_session.loadCodeStructure();
        m_session.load_system_parameters();
        m_session.current_operator = QStringLiteral("system");
        m_session.openLookups();
        generate();
        // The generated issues leave stores short: the saves below are measured without the stock check,
        // which BM_SaveNewVoucherStockChecked measures.
        m_session.db_conn().exec(QStringLiteral("UPDATE stcs SET valuenr=? WHERE sm=?"), {QStringLiteral("允许"), QStringLiteral("负库存")});
    }

    void generate() {
        Connection& db = conn();
        const RecordSet g = db.query(QStringLiteral("SELECT headcode, spdw, spdj FROM spzd WHERE zzbj=1 ORDER BY headcode"));
        for (int r = 0; r < g.rowCount(); ++r)
            goods.append({g.value(r, 0).toString(), g.value(r, 1).toString(), g.value(r, 2).toDouble()});
        const RecordSet s = m_session.rs_lybm;
        for (int r = 0; r < s.rowCount(); ++r) stores << s.value(r, QStringLiteral("bmcode")).toString();
        const RecordSet b = m_session.rs_cgbm;
        for (int r = 0; r < b.rowCount(); ++r) buyers << b.value(r, QStringLiteral("bmcode")).toString();
        if (goods.isEmpty() || stores.size() < 2 || buyers.isEmpty()) throw std::runtime_error("demo master data missing");

        static const char* kinds[] = {"1", "2", "5", "6"};
        Transaction tx(db);
        int handNumber = 50000;
        for (int v = 0; v < kVouchers; ++v) {
            const QDate day = kToday.addMonths(-(v % kPeriods)).addDays(-(v % 10));
            const std::optional<Period> p = periodOf(db, day);
            if (!p) throw std::runtime_error("calendar does not cover the generated dates");
            const int number = nextNumber(db, p->year, p->month());
            const QString kind = QString::fromLatin1(kinds[v % 4]);
            const QString dept = stores[v % stores.size()];
            const QString other = stores[(v + 1) % stores.size()];
            db.exec(QStringLiteral("INSERT INTO code(dj_id, voucher_n, wlcode, bmcode, bj, rc, mark_c, year, month) "
                                   "VALUES (?,?,?,?,?,?,?,?,?)"),
                    {number, ++handNumber, kind == "1" || kind == "2" ? QVariant(QStringLiteral("0101")) : QVariant(),
                     kind == "5"                   ? QVariant()
                     : kind == "1" || kind == "2" ? QVariant(buyers[v % buyers.size()])
                                                  : QVariant(dept),
                     kind, day.toString(Qt::ISODate),
                     QStringLiteral("system"), p->year, p->month()});
            for (int l = 0; l < kLinesPerVoucher; ++l) {
                const Goods& gd = goods[(v * 7 + l) % goods.size()];
                const int count = 1 + (v + l) % 20;
                const int vals = kind == "1" || kind == "5" ? 1 : -1;
                const QVariantList common{number, day.toString(Qt::ISODate), p->year, p->month(), gd.code, gd.unit,
                                          count, gd.price, count * gd.price, kind};
                const qint64 shown =
                    db.insert(QStringLiteral("INSERT INTO ckv(dj_id, rc, year, month, headcode, spdw, count, price, amount, "
                                             "bj, ckcode, vals) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                              QVariantList(common) << dept << vals);
                if (kind == "5") {
                    db.exec(QStringLiteral("INSERT INTO ckv(dj_id, rc, year, month, headcode, spdw, count, price, "
                                           "amount, bj, ckcode, vals, pair_id) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                            QVariantList(common) << other << -1 << shown);
                }
            }
        }
        tx.commit();
        db.exec(QStringLiteral("ANALYZE"));
    }

    QTemporaryDir m_dir;
    Session m_session;
};

const VoucherKind& kindOf(int64_t i) {
    switch (i) {
    case 0: return VoucherKind::stockIn();
    case 1: return VoucherKind::returns();
    case 2: return VoucherKind::transfer();
    default: return VoucherKind::loss();
    }
}

// New: the next number of today's period.
void BM_MaxDjId(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    int number = 0;
    for (auto _ : state) {
        std::optional<Period> p;
        number = maxDj_id(db.conn(), kToday, &p);
        benchmark::DoNotOptimize(number);
    }
    state.counters["number"] = number;
}
BENCHMARK(BM_MaxDjId)->Unit(benchmark::kMicrosecond);

// New, Save, Cancel and Find reload the window's header list (rs_code of its kind).
void BM_Headers(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    VoucherStore store(db.session(), kindOf(state.range(0)));
    int rows = 0;
    for (auto _ : state) {
        const RecordSet h = store.headers();
        rows = h.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["vouchers"] = rows;
}
BENCHMARK(BM_Headers)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// load_lines: one voucher's lines with goods and department names, and its total.
void BM_LoadLines(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    const VoucherKind& kind = kindOf(state.range(0));
    VoucherStore store(db.session(), kind);
    const VoucherHeader header = db.sampleHeader(kind);
    int lines = 0;
    for (auto _ : state) {
        const LoadedLines loaded = store.loadLines(header);
        lines = loaded.lines.size();
        benchmark::DoNotOptimize(loaded.total);
    }
    if (lines != kLinesPerVoucher) state.SkipWithError("the sample voucher did not load its ten lines");
    state.counters["lines"] = lines;
}
BENCHMARK(BM_LoadLines)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The header of a new voucher of `kind` dated today with the next free number.
VoucherHeader newHeader(LargeDb& db, const VoucherKind& kind) {
    VoucherHeader h;
    std::optional<Period> p;
    h.number = maxDj_id(db.conn(), kToday, &p);
    h.party = kind.pos2Lookup == VoucherKind::Lookup::Suppliers ? QStringLiteral("0101") : db.stores[1];
    h.dept = kind.pos3Lookup == VoucherKind::Lookup::PurchasingDepts ? db.buyers[0] : db.stores[0];
    h.date = kToday;
    h.maker = QStringLiteral("system");
    h.year = p->year;
    h.period = p->ye;
    if (kind.id == VoucherKind::Id::Loss) h.party.clear();
    return h;
}

// Save of a new 10-line voucher (header check, line checks, one transaction; transfer with partners).
void BM_SaveNewVoucher(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    const VoucherKind& kind = kindOf(state.range(0));
    VoucherStore store(db.session(), kind);
    const QList<VoucherLine> grid = bench::sampleLines(db.goods, db.stores[0], kLinesPerVoucher);
    for (auto _ : state) {
        state.PauseTiming();
        VoucherHeader h = newHeader(db, kind);
        state.ResumeTiming();
        const VoucherStore::SaveResult r = store.save(h, grid, VoucherStore::SaveMode::New);
        if (!r.ok()) {
            state.SkipWithError(("save refused: " + (r.refusal ? r.refusal->refusal.text : QString())).toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_SaveNewVoucher)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The same ten-line save of a loss, return or transfer with the stock check asked first, as the window
// does under 负库存 = 提示 (the shortfalls found, accepted, and checked again in the save's
// transaction), beside the save without the check (负库存 = 允许). The voucher history row is written in
// both.
void BM_SaveNewVoucherStockChecked(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    const bool checked = state.range(1) != 0;
    db.conn().exec(QStringLiteral("UPDATE stcs SET valuenr=? WHERE sm=?"),
                   {checked ? QStringLiteral("提示") : QStringLiteral("允许"), QStringLiteral("负库存")});
    const VoucherKind& kind = kindOf(state.range(0));
    VoucherStore store(db.session(), kind);
    const QList<VoucherLine> grid = bench::sampleLines(db.goods, db.stores[0], kLinesPerVoucher);
    int asked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        VoucherHeader h = newHeader(db, kind);
        state.ResumeTiming();
        const QList<StockCheck::Shortfall> shortfalls = store.stockShortfalls(h, grid, VoucherStore::SaveMode::New);
        asked += int(shortfalls.size());
        store.acceptShortfalls(shortfalls);
        const VoucherStore::SaveResult r = store.save(h, grid, VoucherStore::SaveMode::New);
        if (!r.ok()) {
            state.SkipWithError(("save refused: " + (r.refusal ? r.refusal->refusal.text : QString())).toStdString().c_str());
            break;
        }
    }
    state.counters["asked"] = asked;
    db.conn().exec(QStringLiteral("UPDATE stcs SET valuenr=? WHERE sm=?"), {QStringLiteral("允许"), QStringLiteral("负库存")});
}
BENCHMARK(BM_SaveNewVoucherStockChecked)->ArgsProduct({{1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Save of an edited stored voucher (every line updated; the transfer's partners with them).
void BM_SaveEditedVoucher(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    const VoucherKind& kind = kindOf(state.range(0));
    VoucherStore store(db.session(), kind);
    VoucherHeader h = db.sampleHeader(kind);
    LoadedLines loaded = store.loadLines(h);
    if (!loaded.pos2.isEmpty()) h.party = loaded.pos2;
    if (!loaded.pos3.isEmpty()) h.dept = loaded.pos3;
    int i = 0;
    for (auto _ : state) {
        loaded.lines[0].count = 1 + (++i % 9);
        loaded.lines[0].amount = (1 + (i % 9)) * loaded.lines[0].price.value_or(0);
        const VoucherStore::SaveResult r = store.save(h, loaded.lines, VoucherStore::SaveMode::Edit);
        if (!r.ok()) {
            state.SkipWithError(("save refused: " + (r.refusal ? r.refusal->refusal.text : QString())).toStdString().c_str());
            break;
        }
    }
}
BENCHMARK(BM_SaveEditedVoucher)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// Find: the hand number (last generated voucher of the kind), else the number, in one query.
void BM_FindByHandNumber(benchmark::State& state) {
    LargeDb& db = LargeDb::instance();
    VoucherStore store(db.session(), VoucherKind::stockIn());
    const QString hand =
        db.conn().scalar(QStringLiteral("SELECT max(voucher_n) FROM code WHERE bj=?"), {QStringLiteral("1")}).toString();
    qint64 id = 0;
    for (auto _ : state) {
        id = store.findCodeId(hand);
        benchmark::DoNotOptimize(id);
    }
    if (id == 0) state.SkipWithError("hand number not found");
}
BENCHMARK(BM_FindByHandNumber)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ThrowingPrompter prompter;
    Prompter::install(&prompter);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Prompter::install(nullptr);
    return 0;
}
