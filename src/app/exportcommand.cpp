/*
 * Runs the --export command: it checks the arguments, logs in, builds the report table a window
 * would show, writes it to .xlsx or .csv, and records the export in the operator log. Usage errors
 * are found before login and return 2. Refusals from the checks or from writing return 1, as do
 * exceptions, whose message is passed on. For use and movement, a .png file name writes the
 * chart's picture in place of a table. The voucher filter is read from the options once and feeds
 * the query, summary, use and movement reports.
 */
#include "app/exportcommand.h"

#include "app/commandline.h"

#include "core/dictionaries/codedictionary.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/fieldcheck.h"
#include "core/stock/openingbalances.h"
#include "core/session/operatorlog.h"
#include "core/stock/reorderlist.h"
#include "core/stock/stockalerts.h"
#include "core/stock/stockbalance.h"
#include "core/stock/stocktake.h"
#include "core/session/oplog.h"
#include "core/session/session.h"
#include "core/reports/voucherquery.h"
#include "core/reports/departmentuse.h"
#include "core/reports/goodsmovement.h"
#include "core/reports/vouchersummary.h"
#include "exchange/exporttable.h"
#include "printing/departmentusechart.h"
#include "printing/goodsmovementchart.h"
#include "shell/windowtable.h"
#include "store/connection.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace tv {

namespace {

// Empty, "stock-in" and "return" all give StockIn. Any other word sets *ok false, and the StockIn
// returned then is not used.
VoucherQuery::Kind kindOf(const QString& text, bool* ok) {
    *ok = true;
    if (text.isEmpty() || text == QLatin1String("stock-in") || text == QLatin1String("return"))
        return VoucherQuery::Kind::StockIn;
    if (text == QLatin1String("loss")) return VoucherQuery::Kind::Loss;
    if (text == QLatin1String("transfer")) return VoucherQuery::Kind::Transfer;
    *ok = false;
    return VoucherQuery::Kind::StockIn;
}

}  // namespace

// The list is built once, on the first call, and shared afterwards.
const QStringList& ExportCommand::targets() {
    static const QStringList t = exportTargets();
    return t;
}

// The right needed to export what, taken from the window that shows it; empty when no window entry
// has that export word.
QString ExportCommand::rightOf(const QString& what) {
    const WindowEntry* e = windowEntryOfExport(what);
    return e ? e->right : QString();
}

int ExportCommand::run(std::FILE* in, QString* message) {
    // The usage message says the password is read from standard input.
    if (what.isEmpty() || file.isEmpty()) {
        *message = QStringLiteral("用法: tallyvane --export WHAT FILE [条件] --user 操作员（口令从标准输入读入）");
        return 2;
    }
    // Unknown words are refused with the list of known ones joined, before any other check, so the
    // later branches only see known targets.
    if (!targets().contains(what)) {
        *message = QStringLiteral("不能导出“%1”：可导出的有 %2").arg(what, targets().join(QStringLiteral("、")));
        return 2;
    }
    // The charts' pictures go to .png as well.
    const bool picture = (what == QLatin1String("use") || what == QLatin1String("movement")) && file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    // A .png is accepted only when picture is true; for any other target, an unknown extension is
    // refused.
    if (exchange::formatOf(file) == exchange::Format::Unknown && !picture) {
        *message = QStringLiteral("只能导出为 .xlsx 或 .csv 文件！");
        return 2;
    }
    const QString encoding = filters.value(QStringLiteral("encoding")).toLower();
    // An .xlsx file has no encoding to choose: the option would be ignored.
    if (filters.contains(QStringLiteral("encoding")) && exchange::formatOf(file) != exchange::Format::Csv) {
        *message = QStringLiteral("选项 --encoding 只用于 .csv 文件！");
        return 2;
    }
    // An empty encoding is allowed here and later written as UTF-8.
    if (!encoding.isEmpty() && encoding != QLatin1String("utf-8") && encoding != QLatin1String("utf8") &&
        encoding != QLatin1String("gb18030")) {
        *message = QStringLiteral("编码只能是 utf-8 或 gb18030！");
        return 2;
    }
    bool kindOk = true;
    // The kind is checked for every target, even those that never use it, so a bad word is always
    // refused.
    const VoucherQuery::Kind kind = kindOf(filters.value(QStringLiteral("kind")), &kindOk);
    if (!kindOk) {
        *message = QStringLiteral("单据类型只能是 stock-in、return、transfer 或 loss！");
        return 2;
    }
    // Missing --posting means all. reorder refuses unposted further on.
    const QString posting = filters.value(QStringLiteral("posting"), QStringLiteral("all"));
    if (posting != QLatin1String("all") && posting != QLatin1String("posted") && posting != QLatin1String("unposted")) {
        *message = QStringLiteral("记账状态只能是 all、posted 或 unposted！");
        return 2;
    }
    Session session;
    // loginForCommand returns a nonzero exit status (and fills message) when the login fails; 0
    // goes on.
    if (const int refused = loginForCommand(session, in, user, database, rightOf(what), QStringLiteral("导出"), message))
        return refused;
    try {
        // Every report below reads through the session's lookups, so they are opened before any
        // branch.
        session.openLookups();

        VoucherQuery::Filter f;
        f.kind = kind;
        f.posting = posting == QLatin1String("posted")     ? VoucherQuery::Posting::Posted
                    : posting == QLatin1String("unposted") ? VoucherQuery::Posting::Unposted
                                                           : VoucherQuery::Posting::All;
        f.dateFrom = filters.value(QStringLiteral("from"));
        f.dateTo = filters.value(QStringLiteral("to"));
        f.handNumber = filters.value(QStringLiteral("hand-number"));
        f.supplier = filters.value(QStringLiteral("supplier"));
        f.purchasing = filters.value(QStringLiteral("purchasing"));
        f.store = filters.value(QStringLiteral("store"));
        f.deptIn = filters.value(QStringLiteral("dept-in"));
        f.deptOut = filters.value(QStringLiteral("dept-out"));
        f.goods = filters.value(QStringLiteral("goods"));
        f.numberFrom = filters.value(QStringLiteral("number-from"));
        f.numberTo = filters.value(QStringLiteral("number-to"));
        f.priceFrom = filters.value(QStringLiteral("price-from"));
        f.priceTo = filters.value(QStringLiteral("price-to"));
        // Only these two targets run the voucher filter check here; use and movement have their
        // own checks.
        if (what == QLatin1String("query") || what == QLatin1String("summary")) {
            if (auto refusal = VoucherQuery::check(f)) {
                *message = commandLine(refusal->text);
                return 1;
            }
        }

        // The table of core the window shows, made from the filters without a window.
        std::optional<ReportTable> report;
        // Read where the windows read their reports: a standby when one is set (报表服务器).
        Connection& db = session.reportConn();
        // The three code dictionaries share one branch; any other word gives nullptr and is
        // matched by name below.
        const DictionaryKind* dictionary = what == QLatin1String("goods")         ? &DictionaryKind::goods()
                                           : what == QLatin1String("departments") ? &DictionaryKind::departments()
                                           : what == QLatin1String("suppliers")   ? &DictionaryKind::suppliers()
                                                                                  : nullptr;
        if (dictionary) {
            CodeDictionary list(db, *dictionary, session.structureOf(dictionary->structure));
            report = CodeDictionary::table(*dictionary, list.browseList());
        } else if (what == QLatin1String("operator-log")) {
            report = OperatorLog::table(db);
        } else if (what == QLatin1String("query")) {
            report = VoucherQuery::table(db, f);
        } else if (what == QLatin1String("summary")) {
            report = VoucherSummary::table(f.kind, VoucherSummary::compute(db, f), VoucherSummary::texts(db, f));
        } else if (what == QLatin1String("opening")) {
            // The department given, else the first, as the window opens on it.
            const RecordSet& stores = session.rs_lybm;
            const QString dept = filters.value(QStringLiteral("department"));
            // Picks the row of the department: "" with stores gives row 0, "D01" gives the row
            // whose bmcode is D01, and an unknown code stays at -1 and is refused. With no
            // department given and no stores, the export goes on with an empty table and no name.
            int row = dept.isEmpty() && stores.rowCount() > 0 ? 0 : -1;
            for (int r = 0; r < stores.rowCount() && row < 0; ++r)
                if (stores.value(r, QStringLiteral("bmcode")).toString() == dept) row = r;
            if (row < 0 && !dept.isEmpty()) {
                *message = QStringLiteral("部门编码 %1 不存在！").arg(dept);
                return 1;
            }
            const QString code = row < 0 ? QString() : stores.value(row, QStringLiteral("bmcode")).toString();
            report = OpeningBalances::table(code.isEmpty() ? RecordSet() : OpeningBalances(db).loadDepartment(code),
                                            row < 0 ? QString() : stores.value(row, QStringLiteral("name")).toString());
        } else if (what == QLatin1String("stock-balance")) {
            // Without --department the first store, as the window opens on it.
            const RecordSet stores = StockBalance::departments(db);
            StockBalance::Filter b;
            b.department = filters.value(QStringLiteral("department"));
            // The first store from StockBalance::departments is used when --department is missing.
            if (b.department.isEmpty() && stores.rowCount() > 0) b.department = stores.value(0, QStringLiteral("bmcode")).toString();
            // The date defaults to the session's today in yyyy-MM-dd form, so a missing --date and
            // a typed one are read the same way.
            b.date = filters.value(QStringLiteral("date"), session.today().toString(QStringLiteral("yyyy-MM-dd")));
            b.includeUnposted = filters.contains(QStringLiteral("include-unposted"));
            b.includeZero = filters.contains(QStringLiteral("include-zero"));
            StockBalance::Report r = StockBalance::report(db, stores, b);
            if (r.refusal) {
                *message = commandLine(r.refusal->text);
                return 1;
            }
            report = std::move(r.table);
        } else if (what == QLatin1String("stock-alerts")) {
            StockAlerts::Filter a;
            const QString date = filters.value(QStringLiteral("date"), session.today().toString(QStringLiteral("yyyy-MM-dd")));
            // The date is checked as a 10-character DATE field before parseDateText reads it, so a
            // bad date gives the field's refusal, not a wrong report.
            if (auto refusal = checkField(QStringLiteral("DATE"), 10, date, QStringLiteral("日期"), QStringLiteral("1"))) {
                *message = commandLine(refusal->text);
                return 1;
            }
            a.date = parseDateText(date);  // unposted vouchers counted, as the window opens
            report = StockAlerts::table(db, a);
        } else if (what == QLatin1String("use")) {
            DepartmentUse::Filter u;
            u.dateFrom = f.dateFrom;
            u.dateTo = f.dateTo;
            u.posting = f.posting;
            u.goods = f.goods;
            // An unknown --measure is a usage error (2), unlike the data checks below, which
            // return 1.
            const QString measure = filters.value(QStringLiteral("measure"), QStringLiteral("amount"));
            if (measure != QLatin1String("amount") && measure != QLatin1String("quantity")) {
                *message = QStringLiteral("--measure 只能是 amount 或 quantity！");
                return 2;
            }
            u.measure = measure == QLatin1String("quantity") ? DepartmentUse::Measure::Quantity : DepartmentUse::Measure::Amount;
            if (auto refusal = DepartmentUse::check(db, u)) {
                *message = commandLine(refusal->text);
                return 1;
            }
            const DepartmentUse::Result use = DepartmentUse::compute(db, u);
            const QStringList words = DepartmentUse::words(db, u);
            if (picture) {
                const QString target = QFileInfo(file).absoluteFilePath();
                // The chart is written before anything is logged, so a failed write leaves no log
                // entry.
                if (!DepartmentUseChart::image(use, DepartmentUseChart::title(words)).save(target, "PNG")) {
                    *message = QStringLiteral("图片不能写入 %1！").arg(QDir::toNativeSeparators(target));
                    return 1;
                }
                const QString entry = QStringLiteral("数据导出 %1").arg(DepartmentUse::table(use, words).title);
                // The export is logged with an open and a close entry carrying the same text, as
                // for a table. It returns 0 before the table is written, so a .png never becomes a
                // table file.
                log_open(session, entry);
                log_close(session, entry);
                *message = QStringLiteral("已导出图表到 %1").arg(QDir::toNativeSeparators(target));
                return 0;
            }
            report = DepartmentUse::table(use, words);
        } else if (what == QLatin1String("reorder")) {
            // As the window opens: today, every store unless --store, three months, unposted vouchers counted
            // unless --posting posted.
            ReorderList::Filter r;
            r.date = session.today();
            r.store = filters.value(QStringLiteral("store"));
            // Refused here and not in the general check, because unposted means nothing for a
            // reorder list.
            if (posting == QLatin1String("unposted")) {
                *message = QStringLiteral("导出 reorder 时记账状态只能是 all 或 posted！");
                return 2;
            }
            r.includeUnposted = posting != QLatin1String("posted");
            if (filters.contains(QStringLiteral("months"))) {
                bool ok = false;
                r.months = filters.value(QStringLiteral("months")).toInt(&ok);
                // A value that is not a number becomes 0, which ReorderList::check refuses;
                // without --months, r.months keeps its default.
                if (!ok) r.months = 0;  // refused by the check, as a number outside the range
            }
            if (auto refusal = ReorderList::check(db, r)) {
                *message = commandLine(refusal->text);
                return 1;
            }
            report = ReorderList::table(ReorderList::compute(db, r), ReorderList::words(db, r));
        } else if (what == QLatin1String("movement")) {
            GoodsMovement::Filter m;
            m.goods = f.goods;
            m.store = f.store;
            m.dateFrom = f.dateFrom;
            m.dateTo = f.dateTo;
            // Steps by month only with the --month switch, otherwise by day.
            m.step = filters.contains(QStringLiteral("month")) ? GoodsMovement::Step::Month : GoodsMovement::Step::Day;
            m.includeUnposted = filters.contains(QStringLiteral("include-unposted"));
            if (auto refusal = GoodsMovement::check(db, m)) {
                *message = commandLine(refusal->text);
                return 1;
            }
            const GoodsMovement::Result movement = GoodsMovement::compute(db, m);
            const QStringList words = GoodsMovement::words(movement, m);
            if (picture) {
                const QString target = QFileInfo(file).absoluteFilePath();
                if (!GoodsMovementChart::image(movement, GoodsMovementChart::title(words)).save(target, "PNG")) {
                    *message = QStringLiteral("图片不能写入 %1！").arg(QDir::toNativeSeparators(target));
                    return 1;
                }
                const QString entry = QStringLiteral("数据导出 %1").arg(GoodsMovement::table(movement, words).title);
                // Same open-and-close logging as the use chart, and also returning before any
                // table is written.
                log_open(session, entry);
                log_close(session, entry);
                *message = QStringLiteral("已导出图表到 %1").arg(QDir::toNativeSeparators(target));
                return 0;
            }
            report = GoodsMovement::table(movement, words);
        } else if (what == QLatin1String("stocktake")) {
            // The store's latest count: a count in progress as its (blind) count sheet to fill in, a completed
            // one with its differences.
            const QString dept = filters.value(QStringLiteral("department"));
            Stocktake stocktake(session);
            // No department gives id 0 and is refused like a store with no count; the message then
            // names an empty code.
            const qint64 id = dept.isEmpty() ? 0 : stocktake.latestCountOf(dept);
            if (id == 0) {
                *message = QStringLiteral("仓库 %1 没有盘点单！").arg(dept);
                return 1;
            }
            const Stocktake::Sheet sheet = stocktake.load(id);
            // The second argument is true for a completed count, or when --with-book is given for
            // a count in progress.
            report = Stocktake::table(sheet, sheet.header.state == Stocktake::State::Completed ||
                                                 filters.contains(QStringLiteral("with-book")));
        }
        // Only a target word that passed the check at the start but has no branch above reaches
        // this.
        if (!report) {  // a word of the window table this command does not know yet
            *message = QStringLiteral("不能导出“%1”").arg(what);
            return 2;
        }
        const exchange::ExportTable table = exchange::exportTable(*report, session);
        const QString title = report->title;
        exchange::WriteOptions options;
        // Any encoding other than gb18030 (utf-8, utf8 or none) is written as UTF-8.
        options.encoding = encoding == QLatin1String("gb18030") ? exchange::Encoding::Gb18030 : exchange::Encoding::Utf8;
        const QString target = QFileInfo(file).absoluteFilePath();
        // The refusal text from writeTable is passed on as it is, without commandLine().
        if (const auto written = exchange::writeTable(table, target, options); !written) {
            *message = written.refusal->text;
            return 1;
        }
        // The title comes from the report, so the log names what was exported, not the command
        // word.
        const QString entry = QStringLiteral("数据导出 %1").arg(title);
        log_open(session, entry);
        log_close(session, entry);
        *message = QStringLiteral("已导出 %1 行到 %2").arg(table.rows).arg(QDir::toNativeSeparators(target));
        // Read on a standby that lags: the scheduled report's own line says how old its data is.
        if (const QString note = session.reportNote(); !note.isEmpty()) *message += '\n' + note;
        return 0;
    } catch (const std::exception& e) {
        *message = QString::fromUtf8(e.what()).simplified();
        return 1;
    }
}

}  // namespace tv
