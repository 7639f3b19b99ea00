// 数据导入 of 20,000 goods items (and then 20,000 opening lines) from .xlsx (as the program exports it, and
// goods also as Excel and LibreOffice write one, with shared strings) and .csv into an empty database
// file, each beside the bare cost of inserting the same rows with prepared INSERT statements in one
// transaction, in the same iteration on a database of its own. The import's time covers reading the file,
// mapping its headings, checking every row against the database and writing them with the derived
// columns recomputed. "ratio" is import time / bare time.
//
// BM_ImportPeakMemory: the peak memory an import of 2,000 and of 20,000 goods rows adds (in a child
// process of its own, so nothing else counts), beside what the bare inserts of the same rows add
// (bare_peak_kb: the database's own page cache and transaction grow with the rows).
//
// BM_ImportClaimedRowsPeakMemory: the peak memory of checking and writing a small .xlsx of three goods
// rows whose sheet claims ten million rows (its <dimension>) and holds megabytes of other markup: the
// room made for rows follows what the file's bytes can hold, not the claim.
#include "core/session/session.h"
#include "exchange/exporttable.h"
#include "exchange/importer.h"
#include "exchange/sheetreader.h"
#include "store/connection.h"
#include "store/databasebuilder.h"
#include "paired.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <chrono>
#include <memory>

using namespace tv;
using namespace tv::exchange;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

QTemporaryDir& out() {
    static QTemporaryDir dir;
    return dir;
}

struct GoodsRow {
    QString code, name, spjm, spdw;
    double max = 0, min = 0, price = 0;
    int level = 0;
    bool leaf = false;
};

// 10 categories × 20 sub-categories × 100 items (20,000 items, codes 2-2-3) and their 210 parents.
const QList<GoodsRow>& goodsRows() {
    static const QList<GoodsRow> rows = [] {
        QList<GoodsRow> r;
        for (int a = 1; a <= 10; ++a) {
            const QString ca = QString::number(a).rightJustified(2, '0');
            r << GoodsRow{ca, QStringLiteral("类别%1").arg(ca), QStringLiteral("LB"), {}, 0, 0, 0, 1, false};
            for (int b = 1; b <= 20; ++b) {
                const QString cb = ca + QString::number(b).rightJustified(2, '0');
                r << GoodsRow{cb, QStringLiteral("小类%1").arg(cb), QStringLiteral("XL"), {}, 0, 0, 0, 2, false};
                for (int c = 1; c <= 100; ++c) {
                    const QString cc = cb + QString::number(c).rightJustified(3, '0');
                    r << GoodsRow{cc, QStringLiteral("商品%1").arg(cc), QStringLiteral("SP%1").arg(c), QStringLiteral("个"),
                                  double(100 + c), double(c), 1.25 * c, 3, true};
                }
            }
        }
        return r;
    }();
    return rows;
}

// The goods rows (or the first `rows` of them) as a workbook that shares its strings, as Excel and
// LibreOffice write one (the program's own export writes them inline).
QString goodsSharedFile(int rows) {
    const QString file = out().filePath(QStringLiteral("goods-shared%1.xlsx").arg(rows < 0 ? QString() : QString::number(rows)));
    if (QFile::exists(file)) return file;
    const QList<GoodsRow>& all = goodsRows();
    lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    int c = 0;
    for (const char* h : {"商品编码", "商品名称", "商品简码", "计量单位", "最高储量", "最低储量", "商品销售价"})
        worksheet_write_string(ws, 0, lxw_col_t(c++), h, nullptr);
    lxw_row_t r = 1;
    for (const GoodsRow& g : all.first(rows < 0 ? all.size() : rows)) {
        worksheet_write_string(ws, r, 0, g.code.toUtf8().constData(), nullptr);
        worksheet_write_string(ws, r, 1, g.name.toUtf8().constData(), nullptr);
        worksheet_write_string(ws, r, 2, g.spjm.toUtf8().constData(), nullptr);
        if (g.leaf) {
            worksheet_write_string(ws, r, 3, g.spdw.toUtf8().constData(), nullptr);
            worksheet_write_number(ws, r, 4, g.max, nullptr);
            worksheet_write_number(ws, r, 5, g.min, nullptr);
            worksheet_write_number(ws, r, 6, g.price, nullptr);
        }
        ++r;
    }
    workbook_close(wb);
    return file;
}

// The goods rows (or the first `rows` of them: parents come before their items) as a file; ".shared.xlsx":
// a workbook that shares its strings.
QString goodsFile(const QString& suffix, int rows = -1) {
    if (suffix == QLatin1String(".shared.xlsx")) return goodsSharedFile(rows);
    const QString file = out().filePath(QStringLiteral("goods%1").arg(rows < 0 ? QString() : QString::number(rows)) + suffix);
    if (QFile::exists(file)) return file;
    const QList<GoodsRow> g = rows < 0 ? goodsRows() : goodsRows().mid(0, rows);
    ExportTable t;
    t.title = QStringLiteral("商品");
    for (const char* h : {"商品编码", "商品名称", "商品简码", "计量单位", "最高储量", "最低储量", "商品销售价"})
        t.columns << ExportColumn{QString::fromUtf8(h), CellKind::Text, 2, 10};
    t.columns[0].kind = CellKind::Code;
    for (int i = 4; i < 7; ++i) t.columns[i] = ExportColumn{t.columns[i].title, CellKind::Number, -1, 10};
    t.rows = int(g.size());
    t.cell = [g](int r, int c) -> QString {
        const GoodsRow& x = g.at(r);
        switch (c) {
        case 0: return x.code;
        case 1: return x.name;
        case 2: return x.spjm;
        case 3: return x.spdw;
        case 4: return x.leaf ? QString::number(x.max) : QString();
        case 5: return x.leaf ? QString::number(x.min) : QString();
        default: return x.leaf ? QString::number(x.price) : QString();
        }
    };
    writeTable(t, file, {});
    return file;
}

QString openingFile(const QString& suffix) {
    const QString file = out().filePath(QStringLiteral("opening") + suffix);
    if (QFile::exists(file)) return file;
    QList<const GoodsRow*> leaves;
    for (const GoodsRow& g : goodsRows())
        if (g.leaf) leaves << &g;
    ExportTable t;
    t.title = QStringLiteral("期初数据");
    t.columns << ExportColumn{QStringLiteral("仓库编码"), CellKind::Code, 2, 10} << ExportColumn{QStringLiteral("商品编码"), CellKind::Code, 2, 10}
              << ExportColumn{QStringLiteral("数量"), CellKind::Number, -1, 10} << ExportColumn{QStringLiteral("单价"), CellKind::Number, -1, 10}
              << ExportColumn{QStringLiteral("金额"), CellKind::Number, -1, 10};
    t.rows = int(leaves.size());
    t.cell = [leaves](int r, int c) -> QString {
        const GoodsRow& x = *leaves.at(r);
        switch (c) {
        case 0: return QStringLiteral("0201");
        case 1: return x.code;
        case 2: return QString::number(x.min);
        case 3: return QString::number(x.price);
        default: return QString::number(x.min * x.price, 'f', 2);
        }
    };
    writeTable(t, file, {});
    return file;
}

// A fresh delivered database file with a session logged in as system, and the stores 02/0201.
std::unique_ptr<Session> freshDatabase(const QString& name) {
    const QString file = out().filePath(name);
    QFile::remove(file);
    DatabaseBuilder::createDelivered(file, QStringLiteral("906"), QStringLiteral("system"), QDate(2026, 12, 13));
    auto s = std::make_unique<Session>(Connection::open(file, QStringLiteral("906")));
    s->loadCodeStructure();
    s->load_system_parameters();
    s->current_operator = QStringLiteral("system");
    s->db_conn().exec(QStringLiteral("INSERT INTO bmzd(bmcode, name, cg, bmsm, point_h, zzbj, used_tag) VALUES "
                                     "('02', '仓库', 2, '仓库', 1, 0, 1), ('0201', '一号仓库', 2, '仓库', 2, 1, 0)"));
    return s;
}

// The bare cost: the goods rows (or the first `rows` of them) through one prepared INSERT each, in one
// transaction.
void bareGoods(Connection& c, int rows = -1) {
    Transaction tx(c);
    const QString sql = QStringLiteral("INSERT INTO spzd(headcode, name, spjm, spdw, sp_max, sp_mix, spsj, point_h, zzbj, used_tag) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    const QList<GoodsRow>& all = goodsRows();
    for (const GoodsRow& g : all.first(rows < 0 ? all.size() : rows))
        c.exec(sql, {g.code, g.name, g.spjm, g.spdw.isEmpty() ? QVariant() : QVariant(g.spdw),
                     g.leaf ? QVariant(g.max) : QVariant(), g.leaf ? QVariant(g.min) : QVariant(),
                     g.leaf ? QVariant(g.price) : QVariant(), g.level, g.leaf ? 1 : 0});
    tx.commit();
}

void bareOpening(Connection& c) {
    Transaction tx(c);
    const QString sql = QStringLiteral("INSERT INTO spye(count, price, amount, headcode, ckcode, month, bj) VALUES (?, ?, ?, ?, '0201', '期初', '0')");
    for (const GoodsRow& g : goodsRows())
        if (g.leaf) c.exec(sql, {g.min, g.price, std::round(g.min * g.price * 100) / 100, g.code});
    // Goods and stores with a balance are in use, as the import leaves them.
    c.exec(QStringLiteral("UPDATE spzd SET used_tag=1 WHERE used_tag=0 AND headcode IN "
                          "(SELECT headcode FROM spye WHERE coalesce(count,0)<>0 OR coalesce(amount,0)<>0)"));
    c.exec(QStringLiteral("UPDATE bmzd SET used_tag=1 WHERE used_tag=0 AND bmcode IN "
                          "(SELECT ckcode FROM spye WHERE coalesce(count,0)<>0 OR coalesce(amount,0)<>0)"));
    tx.commit();
}

void runImport(Session& s, const ImportKind& target, const QString& file) {
    const auto t0 = Clock::now();
    const Refusable<SheetRows> read = readSheetHead(file);
    if (!read) throw std::runtime_error(read.why().toStdString());
    const SheetRows& head = read.value;
    const auto t1 = Clock::now();
    ImportOptions options;
    options.expectedRows = head.expectedRows;
    Importer importer(s, target, options);
    const ImportPlan plan = importer.check(fileRows(file), mapHeadings(target, head));
    if (plan.failure) throw std::runtime_error(plan.failure->text.toStdString());
    const auto t2 = Clock::now();
    if (auto r = importer.write(plan, false)) throw std::runtime_error(r->text.toStdString());
    const auto t3 = Clock::now();
    if (qEnvironmentVariableIsSet("TV_BENCH_PHASES"))
        fprintf(stderr, "headings %.0f read+check %.0f write %.0f ms\n", seconds(t0, t1) * 1000, seconds(t1, t2) * 1000, seconds(t2, t3) * 1000);
}

void BM_ImportGoods(benchmark::State& state, const char* suffix) {
    const QString file = goodsFile(QString::fromLatin1(suffix));
    double prog = 0, base = 0;
    int n = 0;
    for (auto _ : state) {
        auto bare = freshDatabase(QStringLiteral("bare.db"));
        auto imp = freshDatabase(QStringLiteral("import.db"));
        const auto t0 = Clock::now();
        bareGoods(bare->db_conn());
        const auto t1 = Clock::now();
        runImport(*imp, importKind("goods"), file);
        const auto t2 = Clock::now();
        base += seconds(t0, t1);
        prog += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
        ++n;
        if (imp->db_conn().scalar(QStringLiteral("SELECT count(*) FROM spzd")).toInt() != goodsRows().size())
            state.SkipWithError("not every goods row was imported");
    }
    state.counters["bare_ms"] = n ? base / n * 1000.0 : 0;
    state.counters["ratio"] = base > 0 ? prog / base : 0;
}

void BM_ImportOpening(benchmark::State& state, const char* suffix) {
    const QString file = openingFile(QString::fromLatin1(suffix));
    double prog = 0, base = 0;
    int n = 0;
    for (auto _ : state) {
        auto bare = freshDatabase(QStringLiteral("bare.db"));
        auto imp = freshDatabase(QStringLiteral("import.db"));
        bareGoods(bare->db_conn());
        bareGoods(imp->db_conn());
        const auto t0 = Clock::now();
        bareOpening(bare->db_conn());
        const auto t1 = Clock::now();
        runImport(*imp, importKind("opening"), file);
        const auto t2 = Clock::now();
        base += seconds(t0, t1);
        prog += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
        ++n;
        if (imp->db_conn().scalar(QStringLiteral("SELECT count(*) FROM spye")).toInt() != 20000)
            state.SkipWithError("not every opening line was imported");
    }
    state.counters["bare_ms"] = n ? base / n * 1000.0 : 0;
    state.counters["ratio"] = base > 0 ? prog / base : 0;
}

// Peak memory (kB) an import of the first `rows` goods rows adds, from reading the file to the commit.
long importPeakKb(int rows, const char* suffix) {
    const QString file = goodsFile(QString::fromLatin1(suffix), rows);
    return bench::childPeakKb([] { return freshDatabase(QStringLiteral("memory.db")); },
                              [file](const std::unique_ptr<Session>& s) { runImport(*s, importKind("goods"), file); });
}

// The same for the bare inserts of those rows: what the database itself takes (its page cache, the
// transaction's pages) as it grows.
long barePeakKb(int rows) {
    (void)goodsRows();  // made before the peak is reset, as the import's file is
    return bench::childPeakKb([] { return freshDatabase(QStringLiteral("memory.db")); },
                              [rows](const std::unique_ptr<Session>& s) { bareGoods(s->db_conn(), rows); });
}

void BM_ImportPeakMemory(benchmark::State& state, const char* suffix) {
    const int rows = int(state.range(0));
    long peak = 0, bare = 0;
    for (auto _ : state) {
        peak = importPeakKb(rows, suffix);
        bare = barePeakKb(rows);
    }
    state.counters["rows"] = rows;
    state.counters["peak_kb"] = double(peak);
    state.counters["bare_peak_kb"] = double(bare);
}

}  // namespace

namespace {

// Three goods rows under a sheet that claims ten million, padded with 100,000 column widths (3 MB that
// pack into a few kilobytes).
QString claimedRowsFile() {
    const QString file = out().filePath(QStringLiteral("claims.xlsx"));
    if (QFile::exists(file)) return file;
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    auto cell = [](const char* ref, const char* text) {
        return "<c r=\"" + QByteArray(ref) + "\" t=\"inlineStr\"><is><t>" + QByteArray(text) + "</t></is></c>";
    };
    QByteArray rows = "<row r=\"1\">" + cell("A1", "商品编码") + cell("B1", "商品名称") + cell("C1", "计量单位") + "</row>";
    rows += "<row r=\"2\">" + cell("A2", "90") + cell("B2", "类别") + "</row>";
    rows += "<row r=\"3\">" + cell("A3", "9001") + cell("B3", "小类") + "</row>";
    rows += "<row r=\"4\">" + cell("A4", "9001001") + cell("B4", "商品") + cell("C4", "个") + "</row>";
    const QList<std::pair<const char*, QByteArray>> parts{
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                        "Id=\"r1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"商品\" r:id=\"s\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                       "<Relationship Id=\"s\" Type=\"" + rel + "/worksheet\" Target=\"sheet.xml\"/></Relationships>"},
        {"xl/sheet.xml", "<worksheet><dimension ref=\"A1:J10000000\"/><cols>" +
                             QByteArray("<col min=\"1\" max=\"1\" width=\"9\"/>").repeated(100000) + "</cols><sheetData>" + rows +
                             "</sheetData></worksheet>"}};
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot write the claiming workbook");
    for (const auto& [name, bytes] : parts)
        zip_file_add(z, name, zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
    if (zip_close(z) != 0) throw std::runtime_error("cannot write the claiming workbook");
    return file;
}

void BM_ImportClaimedRowsPeakMemory(benchmark::State& state) {
    const QString file = claimedRowsFile();
    long peak = 0;
    for (auto _ : state)
        peak = bench::childPeakKb([] { return freshDatabase(QStringLiteral("memory.db")); },
                                  [file](const std::unique_ptr<Session>& s) { runImport(*s, importKind("goods"), file); });
    state.counters["file_kb"] = double(QFileInfo(file).size()) / 1024.0;
    state.counters["peak_kb"] = double(peak);
}

}  // namespace

BENCHMARK(BM_ImportClaimedRowsPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportPeakMemory, xlsx, ".xlsx")->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportPeakMemory, csv, ".csv")->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportPeakMemory, xlsx_shared_strings, ".shared.xlsx")->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportGoods, xlsx, ".xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportGoods, csv, ".csv")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportGoods, xlsx_shared_strings, ".shared.xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportOpening, xlsx, ".xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ImportOpening, csv, ".csv")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tv::bench::runBenchmarks(argc, argv);
}
