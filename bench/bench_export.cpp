// 数据导出 on the large database: the 112,000-line query result and the 20,000-goods dictionary to .xlsx and
// .csv through the windows' export, each beside its floor in the same iterations. The windows' rows are
// read once before timing and both sides start from the same texts in memory (the cells as the grid shows
// them). "ratio" is export time / floor time.
// Floor (.xlsx): libxlsxwriter's own calls in constant memory, the library the export writes with, alone.
// Floor (.csv): the same bytes encoded straight into one buffer and written with one call: nothing plainer
// can produce the file.
//
// BM_ExportPeakMemory: the peak memory the export of a query result of about 10,000 and 100,000 lines
// adds (in a child process of its own, so nothing else counts): flat as the rows grow. The .csv sides
// write the same bytes (checked after timing).
#include "largedata.h"
#include "paired.h"
#include "peakmemory.h"
#include "core/terms/dictionarykind.h"
#include "core/session/session.h"
#include "core/reports/voucherquery.h"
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
#include <string>
#include <memory>
#include <unistd.h>

using namespace tv;

namespace {

QTemporaryDir& out() {
    static QTemporaryDir dir;
    return dir;
}

std::unique_ptr<Session> openSession(int cacheMb) {
    Connection::Options options;
    options.cacheMb = cacheMb;
    options.readOnly = true;  // an export only reads: other benchmarks may write the shared file meanwhile
    auto session = std::make_unique<Session>(Connection::open(bench::largeDatabase(), bench::largeDatabaseKey(), options));
    session->loadCodeStructure();
    session->load_system_parameters();
    session->current_operator = QStringLiteral("system");
    session->openLookups();
    return session;
}

Session& session() {
    static std::unique_ptr<Session> s = openSession(64);
    return *s;
}

// The same cells with libxlsxwriter's own calls (constant memory), from the same texts: the title block
// and the heading row as text, then by column kind figures as numbers (digit grouping dropped), dates
// as dates, everything else as text; the totals row.
void bareXlsx(const exchange::ExportTable& t, const QList<QString>& cells, const QString& file) {
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(file).constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    const int width = int(t.columns.size());
    lxw_row_t row = 0;
    auto cell = [&](int c, const QString& text) {
        if (text.isEmpty()) return;
        switch (t.columns[c].kind) {
        case exchange::CellKind::Number: {
            bool ok = false;
            const double v = QString(text).remove(QLatin1Char(',')).toDouble(&ok);
            if (ok) return void(worksheet_write_number(ws, row, lxw_col_t(c), v, nullptr));
            break;
        }
        case exchange::CellKind::Date: {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid()) {
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                return void(worksheet_write_datetime(ws, row, lxw_col_t(c), &dt, nullptr));
            }
            break;
        }
        default: break;
        }
        worksheet_write_string(ws, row, lxw_col_t(c), text.toUtf8().constData(), nullptr);
    };
    worksheet_write_string(ws, row++, 0, t.title.toUtf8().constData(), nullptr);
    for (const QString& h : t.headLines) worksheet_write_string(ws, row++, 0, h.toUtf8().constData(), nullptr);
    for (int c = 0; c < width; ++c) worksheet_write_string(ws, row, lxw_col_t(c), t.columns[c].title.toUtf8().constData(), nullptr);
    ++row;
    for (int r = 0; r < t.rows; ++r, ++row)
        for (int c = 0; c < width; ++c) cell(c, cells[r * width + c]);
    for (int c = 0; c < t.totals.size() && c < width; ++c) cell(c, t.totals[c]);
    workbook_close(wb);
}

// UTF-16 text appended to `out` as UTF-8 (an unpaired surrogate as U+FFFD, as Qt encodes it); with
// `dropCommas`, without its commas.
void appendUtf8(std::string& out, const QChar* p, const QChar* end, bool dropCommas) {
    for (; p < end; ++p) {
        char32_t c = p->unicode();
        if (c < 0x80) {
            if (!(dropCommas && c == ',')) out.push_back(char(c));
            continue;
        }
        if (QChar::isHighSurrogate(c) && p + 1 < end && p[1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), p[1].unicode());
            ++p;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The same file as the export's .csv, from the same texts, built in one buffer and written with one call:
// the byte-order mark, the title block, the heading row, each cell encoded to UTF-8 straight into the
// buffer and quoted when it holds a separator, a quote or a line break (RFC 4180), figures without digit
// grouping (and then without surrounding blanks), the totals row.
void bareCsv(const exchange::ExportTable& t, const QList<QString>& cells, const QString& file) {
    const int width = int(t.columns.size());
    std::string buf;
    buf.reserve(size_t(t.rows + 8) * size_t(width) * 12 + 4096);
    buf.append("\xEF\xBB\xBF");
    auto field = [&buf](int c, const QString& text, bool number) {
        if (c) buf.push_back(',');
        const QChar* from = text.constData();
        const QChar* to = from + text.size();
        const bool grouped = number && text.contains(QLatin1Char(','));
        if (grouped) {
            const auto blank = [](QChar ch) { return ch.unicode() == u' ' || (ch.unicode() >= u'\t' && ch.unicode() <= u'\r'); };
            while (from < to && blank(*from)) ++from;
            while (to > from && blank(to[-1])) --to;
        }
        const size_t at = buf.size();
        appendUtf8(buf, from, to, grouped);
        if (buf.find_first_of(",\"\r\n", at) != std::string::npos) {
            std::string quoted = "\"";
            for (size_t i = at; i < buf.size(); ++i) {
                if (buf[i] == '"') quoted.push_back('"');
                quoted.push_back(buf[i]);
            }
            quoted.push_back('"');
            buf.replace(at, std::string::npos, quoted);
        }
    };
    field(0, t.title, false);
    buf.append("\r\n");
    for (const QString& h : t.headLines) {
        field(0, h, false);
        buf.append("\r\n");
    }
    for (int c = 0; c < width; ++c) field(c, t.columns[c].title, false);
    buf.append("\r\n");
    for (int r = 0; r < t.rows; ++r) {
        for (int c = 0; c < width; ++c) field(c, cells[r * width + c], t.columns[c].kind == exchange::CellKind::Number);
        buf.append("\r\n");
    }
    if (!t.totals.isEmpty()) {
        for (int c = 0; c < width; ++c) field(c, t.totals.value(c), t.columns[c].kind == exchange::CellKind::Number);
        buf.append("\r\n");
    }
    std::FILE* f = std::fopen(QFile::encodeName(file).constData(), "wb");
    std::fwrite(buf.data(), 1, buf.size(), f);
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
    const QString program = out().filePath(QStringLiteral("program.") + ext);
    const QString plain = out().filePath(QStringLiteral("bare.") + ext);
    const bool xlsx = QLatin1String(ext) == QLatin1String("xlsx");
    bench::paired(
        state, [&] { exchange::writeTable(table, program, {}); },
        [&] { xlsx ? bareXlsx(table, captured.cells, plain) : bareCsv(table, captured.cells, plain); });
    // The .csv sides write the same bytes.
    if (!xlsx) {
        QFile a(program), b(plain);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            state.SkipWithError("the export's .csv and the bare writer's differ");
    }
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

// The window's own export (数据导出: the window's table, its rows read as the export reaches them) beside
// the same export written straight from the rows already in memory (the captured texts): what reading the
// rows again costs the window's export. "ratio" is window path / rows path.
void runWindowPath(benchmark::State& state, const ExportSource& window, const Captured& captured, const char* ext) {
    const QString viaWindow = out().filePath(QStringLiteral("window.") + ext);
    const QString viaRows = out().filePath(QStringLiteral("rows.") + ext);
    bench::paired(
        state, [&] { exchange::writeTable(exportTableOf(window, session()), viaWindow, {}); },
        [&] { exchange::writeTable(captured.table, viaRows, {}); });
    state.counters["rows"] = captured.table.rows;
}

void BM_ExportQuery(benchmark::State& state, const char* ext) { runPaired(state, queryCells(), ext); }
void BM_ExportGoods(benchmark::State& state, const char* ext) { runPaired(state, goodsCells(), ext); }
BENCHMARK_CAPTURE(BM_ExportQuery, xlsx, "xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ExportQuery, csv, "csv")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
// The query window's table with its rows read by one plain statement (the result's own select, joins and
// order, no ranges) and held: the rows a window would hold if it kept them all.
struct HeldRows : ExportSource {
    ReportTable table;
    QString exportTitle() const override { return table.title; }
    std::optional<ReportTable> exportReport() const override { return table; }
};

void BM_ExportQueryWindowPath(benchmark::State& state, const char* ext) {
    const Captured& c = queryCells();
    runWindowPath(state, *g_query, c, ext);
    // one_statement_ratio: the window's export beside the same export from rows read again by one
    // statement in the same iteration. Floor: the export cannot start from rows in memory, since the window
    // keeps only the pages it shows (memory stays flat, BM_ExportPeakMemory); one statement over the same
    // lines, joins and order is the plainest way to read them again.
    VoucherQuery::Filter f;
    f.kind = VoucherQuery::Kind::StockIn;
    f.dateFrom = QStringLiteral("2025-12-01");
    f.dateTo = QStringLiteral("2026-07-31");
    const QString viaWindow = out().filePath(QStringLiteral("window.") + ext);
    const QString viaStatement = out().filePath(QStringLiteral("statement.") + ext);
    double windowS = 0, statementS = 0;
    for (int i = 0; i < 3; ++i) {
        auto t0 = bench::Clock::now();
        exchange::writeTable(exportTableOf(*g_query, session()), viaWindow, {});
        auto t1 = bench::Clock::now();
        HeldRows held;
        held.table = *g_query->exportReport();
        held.table.range = {};
        const VoucherQuery::Statement st = VoucherQuery::statement(f, 0);
        held.table.rows = session().reportConn().query(st.sql, st.params);
        exchange::writeTable(exportTableOf(held, session()), viaStatement, {});
        auto t2 = bench::Clock::now();
        windowS += bench::seconds(t0, t1);
        statementS += bench::seconds(t1, t2);
    }
    state.counters["one_statement_ms"] = statementS / 3 * 1000.0;
    state.counters["one_statement_ratio"] = windowS / statementS;
    if (QLatin1String(ext) == QLatin1String("csv")) {
        QFile a(viaWindow), b(viaStatement);
        const auto body = [](QFile& f) {  // after the title block's four lines, whose export time differs
            f.open(QIODevice::ReadOnly);
            const QByteArray all = f.readAll();
            qsizetype at = 0;
            for (int line = 0; line < 4 && at >= 0; ++line) at = all.indexOf('\n', at + 1);
            return at < 0 ? QByteArray() : all.mid(at);
        };
        const QByteArray wa = body(a), wb = body(b);
        if (wa != wb || wa.size() < 1000) {
            std::fprintf(stderr, "%s\n---\n%s\n", wa.left(400).constData(), wb.left(400).constData());
            state.SkipWithError("the two exports differ");
        }
    }
}
void BM_ExportGoodsWindowPath(benchmark::State& state, const char* ext) {
    const Captured& c = goodsCells();
    runWindowPath(state, *g_goods, c, ext);
}
BENCHMARK_CAPTURE(BM_ExportQueryWindowPath, xlsx, "xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ExportQueryWindowPath, csv, "csv")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ExportGoodsWindowPath, xlsx, "xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ExportGoodsWindowPath, csv, "csv")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ExportGoods, xlsx, "xlsx")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(BM_ExportGoods, csv, "csv")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Peak memory (kB) the export of a stock-in query result adds, from the window's table to the closed
// file, in a child process of its own: the window shows the result first (as the operator sees it before
// pressing 导出), then the export reads its rows through the query's reader a range at a time. The child
// opens the file with the engine's small default page cache: the program's 64 MB cache fills with the
// pages any reading touches, up to its bound, whatever the export holds.
struct MemoryFigure {
    long peakKb = -1;
    int rows = 0;
};

MemoryFigure queryPeak(const QString& dateTo, const char* ext) {
    int pipefd[2];
    MemoryFigure figure;
    // The row count comes back beside the peak through a pipe of its own.
    if (pipe(pipefd) != 0) return figure;
    figure.peakKb = bench::childPeakKb(
        [&] {
            struct Prepared {
                std::unique_ptr<Session> session;
                std::unique_ptr<QueryResultWindow> window;
            };
            Prepared p{openSession(0), nullptr};
            p.window = std::make_unique<QueryResultWindow>(*p.session);
            auto& w = p.window;
            VoucherQuery::Filter f;
            f.kind = VoucherQuery::Kind::StockIn;
            f.dateFrom = QStringLiteral("2025-12-01");
            f.dateTo = dateTo;
            w->setResult(f);
            return p;
        },
        [&](const auto& p) {
            const exchange::ExportTable t = exportTableOf(*p.window, *p.session);
            exchange::writeTable(t, out().filePath(QStringLiteral("memory.") + ext), {});
            const int rows = t.rows;
            if (write(pipefd[1], &rows, sizeof rows) != sizeof rows) _exit(1);
        });
    close(pipefd[1]);
    if (read(pipefd[0], &figure.rows, sizeof figure.rows) != sizeof figure.rows) figure.rows = 0;
    close(pipefd[0]);
    return figure;
}

// The stock-in lines of 2025-12-01 to 2025-12-22 (about 10,000) and to 2026-07-05 (about 100,000).
void BM_ExportPeakMemory(benchmark::State& state, const char* ext) {
    const QString dateTo = state.range(0) == 10000 ? QStringLiteral("2025-12-22") : QStringLiteral("2026-07-05");
    MemoryFigure figure;
    for (auto _ : state) figure = queryPeak(dateTo, ext);
    state.counters["rows"] = figure.rows;
    state.counters["peak_kb"] = double(figure.peakKb);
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
