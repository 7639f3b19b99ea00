// 数据导出 on the large database: the 112,000-line query result and the 20,000-goods dictionary to .xlsx and
// .csv through the windows' export, each beside the bare cost of writing the same cells, in the same
// iterations: with libxlsxwriter's own calls (constant memory) for .xlsx, with a plain buffered writer for
// .csv. The windows read their rows once before timing (they hold what they showed), so both sides write
// cells already in memory. "ratio" is export time / bare time.
//
// BM_ExportPeakMemory: the peak memory the writer adds while it writes a table of n generated rows (in a
// child process of its own, so nothing else counts): flat as the rows grow.
#include "largedata.h"
#include "paired.h"
#include "peakmemory.h"
#include "core/dictionarykind.h"
#include "core/session.h"
#include "core/voucherquery.h"
#include "exchange/exporttable.h"
#include "masterdata/codedictionarywindow.h"
#include "reports/voucherquerywindow.h"
#include "store/connection.h"
#include "widgets/exportsource.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <memory>

using namespace tv;

namespace {

QTemporaryDir& out() {
    static QTemporaryDir dir;
    return dir;
}

Session& session() {
    static std::unique_ptr<Session> s = [] {
        Connection::Options options;
        options.cacheMb = 64;
        options.readOnly = true;  // an export only reads: other benchmarks may write the shared file meanwhile
        auto session = std::make_unique<Session>(
            Connection::open(bench::largeDatabase(), bench::largeDatabaseKey(), options));
        session->loadCodeStructure();
        session->load_system_parameters();
        session->current_operator = QStringLiteral("system");
        session->openLookups();
        return session;
    }();
    return *s;
}

// The cells of a table as typed values, for the bare writers.
struct BareCells {
    int columns = 0;
    QList<exchange::CellKind> kinds;
    QList<QByteArray> text;  // UTF-8, row after row
    QList<double> number;
    QList<bool> isNumber;
};

BareCells bareCells(const exchange::ExportTable& t) {
    BareCells b;
    b.columns = int(t.columns.size());
    for (const auto& c : t.columns) b.kinds << c.kind;
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < b.columns; ++c) {
            const QString s = t.cell(r, c);
            bool ok = false;
            const double v = b.kinds[c] == exchange::CellKind::Number ? exchange::shownNumber(s, &ok) : 0;
            b.text << s.toUtf8();
            b.number << v;
            b.isNumber << ok;
        }
    return b;
}

void bareXlsx(const BareCells& b, const QString& file) {
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(file).constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    const int rows = b.columns ? int(b.text.size()) / b.columns : 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < b.columns; ++c) {
            const int i = r * b.columns + c;
            if (b.text[i].isEmpty()) continue;
            if (b.isNumber[i])
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), b.number[i], nullptr);
            else
                worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), b.text[i].constData(), nullptr);
        }
    workbook_close(wb);
}

void bareCsv(const BareCells& b, const QString& file) {
    std::FILE* f = std::fopen(QFile::encodeName(file).constData(), "wb");
    static char buffer[1 << 16];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    const int rows = b.columns ? int(b.text.size()) / b.columns : 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < b.columns; ++c) {
            if (c) std::fputc(',', f);
            const QByteArray& t = b.text[r * b.columns + c];
            std::fwrite(t.constData(), 1, size_t(t.size()), f);
        }
        std::fputs("\r\n", f);
    }
    std::fclose(f);
}

// The window's table with its cells read once and kept as the grid shows them: the export mechanism and the
// bare writers then start from the same texts in memory. window_ms: the same export reading the cells
// through the window's model (the grid's own formatting of each cell) instead.
struct Captured {
    exchange::ExportTable table;
    QList<QString> cells;
    double windowMs = 0;
};

Captured capture(const ExportSource& source) {
    Captured c;
    const exchange::ExportTable live = exportTableOf(source, session());
    c.table = live;
    const int width = int(live.columns.size());
    for (int r = 0; r < live.rows; ++r)
        for (int col = 0; col < width; ++col) c.cells << live.cell(r, col);
    const auto t0 = bench::Clock::now();
    exchange::writeTable(live, out().filePath(QStringLiteral("window.xlsx")), {});
    c.windowMs = bench::seconds(t0, bench::Clock::now()) * 1000.0;
    const QList<QString>* cells = &c.cells;
    c.table.cell = [cells, width](int r, int col) { return cells->at(r * width + col); };
    return c;
}

void runPaired(benchmark::State& state, const Captured& captured, const char* ext) {
    const exchange::ExportTable& table = captured.table;
    const BareCells bare = bareCells(table);
    const QString program = out().filePath(QStringLiteral("program.") + ext);
    const QString plain = out().filePath(QStringLiteral("bare.") + ext);
    const bool xlsx = QLatin1String(ext) == QLatin1String("xlsx");
    bench::paired(
        state, [&] { exchange::writeTable(table, program, {}); },
        [&] { xlsx ? bareXlsx(bare, plain) : bareCsv(bare, plain); });
    state.counters["rows"] = table.rows;
    state.counters["file_kb"] = double(QFileInfo(program).size()) / 1024.0;
    state.counters["window_xlsx_ms"] = captured.windowMs;
}

std::unique_ptr<QueryResultWindow> g_query;
std::unique_ptr<CodeDictionaryWindow> g_goods;

// The stock-in query of 2025-12-01 .. 2026-07-31: about 112,000 lines.
const Captured& queryCells() {
    static const Captured c = [] {
        g_query = std::make_unique<QueryResultWindow>(session());
        VoucherQuery::Filter f;
        f.kind = VoucherQuery::Kind::StockIn;
        f.dateFrom = QStringLiteral("2025-12-01");
        f.dateTo = QStringLiteral("2026-07-31");
        g_query->setResult(f);
        return capture(*g_query);
    }();
    return c;
}

const Captured& goodsCells() {
    static const Captured c = [] {
        g_goods = std::make_unique<CodeDictionaryWindow>(session(), DictionaryKind::goods());
        return capture(*g_goods);
    }();
    return c;
}

void BM_ExportQuery(benchmark::State& state, const char* ext) { runPaired(state, queryCells(), ext); }
void BM_ExportGoods(benchmark::State& state, const char* ext) { runPaired(state, goodsCells(), ext); }
BENCHMARK_CAPTURE(BM_ExportQuery, xlsx, "xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ExportQuery, csv, "csv")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ExportGoods, xlsx, "xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ExportGoods, csv, "csv")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Peak memory (kB) the writer adds while it writes `rows` generated rows of twelve columns.
long peakKb(int rows, const char* ext) {
    auto table = [rows] {
        exchange::ExportTable t;
        t.title = QStringLiteral("单据查询");
        for (int c = 0; c < 12; ++c)
            t.columns << exchange::ExportColumn{QStringLiteral("列%1").arg(c),
                                                c == 0 ? exchange::CellKind::Date
                                                : c >= 7 && c <= 9 ? exchange::CellKind::Number
                                                                   : exchange::CellKind::Text,
                                                2, 10};
        t.rows = rows;
        t.cell = [](int r, int c) {
            if (c == 0) return QDate(2026, 1, 1).addDays(r % 365).toString(Qt::ISODate);
            if (c >= 7 && c <= 9) return QString::number((r % 1000) * 1.25 + c, 'f', 2);
            return QStringLiteral("商品名称%1-%2").arg(r).arg(c);
        };
        return t;
    };
    return bench::childPeakKb(table, [rows, ext](const exchange::ExportTable& t) {
        exchange::writeTable(t, out().filePath(QStringLiteral("memory%1.").arg(rows) + ext), {});
    });
}

void BM_ExportPeakMemory(benchmark::State& state, const char* ext) {
    const int rows = int(state.range(0));
    long peak = 0;
    for (auto _ : state) peak = peakKb(rows, ext);
    state.counters["rows"] = rows;
    state.counters["peak_kb"] = double(peak);
}
BENCHMARK_CAPTURE(BM_ExportPeakMemory, xlsx, "xlsx")->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportPeakMemory, csv, "csv")->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = tv::bench::runBenchmarks(argc, argv);
    // The windows go before the application object.
    g_query.reset();
    g_goods.reset();
    return status;
}
