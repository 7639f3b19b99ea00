/*
 * Imports a file's rows into the database the same way the windows' 导入 does. Wrong use is caught
 * before any login and gives exit 2. The operator is then logged in under the import kind's own
 * right. The importer first checks every row into a plan, and only then is the plan written. With
 * --complete, the store's open count is completed afterwards. Every path ends in one exit code
 * plus the lines to print, and any exception is turned into a refusal line.
 */
#include "app/importcommand.h"

#include "app/commandline.h"
#include "core/session/session.h"
#include "core/stock/stocktake.h"
#include "exchange/exporttable.h"
#include "exchange/importer.h"
#include "exchange/sheetreader.h"

#include <QFileInfo>

namespace tv {

int ImportCommand::run(std::FILE* in, QStringList* lines) {
    using namespace exchange;
    if (what.isEmpty() || file.isEmpty()) {
        *lines << QStringLiteral("用法: tallyvane --import WHAT FILE [--update] --user 操作员（口令从标准输入读入）");
        return 2;
    }
    const ImportKind* kind = findImportKind(what);
    if (!kind) {
        *lines << QStringLiteral("不能导入“%1”：可导入的有 %2").arg(what, importWords().join(QStringLiteral("、")));
        return 2;
    }
    // The format is checked before the login, so a file that can never be read does not cost the
    // operator a password prompt.
    if (formatOf(file) == Format::Unknown) {
        *lines << QStringLiteral("只能导入 .xlsx 或 .csv 文件！");
        return 2;
    }
    // A CSV file has one sheet: the option would be ignored.
    if (!sheet.isEmpty() && formatOf(file) != Format::Xlsx) {
        *lines << QStringLiteral("选项 --sheet 只用于 .xlsx 文件！");
        return 2;
    }
    Session session;
    QString refusal;
    // A nonzero result from loginForCommand is already the exit code, and refusal holds its line.
    if (const int refused = loginForCommand(session, in, user, database, kind->right, QStringLiteral("导入"), &refusal)) {
        *lines << refusal;
        return refused;
    }
    try {
        const Refusable<SheetRows> head = readSheetHead(file, sheet);
        if (!head) {
            *lines << head.why();
            return 1;
        }
        const SheetRows& rows = head.value;
        ImportOptions options;
        options.update = update;
        options.defaultStore = department;
        options.expectedRows = rows.expectedRows;
        Importer importer(session, *kind, options);
        // The check gives each row a fate (add, change, same or refuse) and collects missing
        // headings and a failure into the plan. Nothing is written until importer.write is called.
        const ImportPlan plan = importer.check(fileRows(file, rows.sheet), mapHeadings(*kind, rows));
        const int refused = plan.count(Fate::Refuse);
        // Missing headings or a failure always refuse the whole file. Refused rows do so only
        // without --good-rows-only. For example, 3 refused rows and no switch print each error,
        // then "有 3 行数据有错误", and return 1.
        if (!plan.missing.isEmpty() || plan.failure || (refused > 0 && !goodRowsOnly)) {
            *lines << plan.errorLines();
            if (plan.missing.isEmpty() && !plan.failure)
                *lines << QStringLiteral("有 %1 行数据有错误，未导入任何数据！").arg(refused);
            return 1;
        }
        int written = 0;
        if (auto r = importer.write(plan, goodRowsOnly, &written)) {
            *lines << r->text;
            return 1;
        }
        // With --good-rows-only, the good rows have been written, and the refused rows' errors are
        // printed ahead of the summary.
        if (refused > 0) *lines << plan.errorLines();
        QString completed;
        if (complete && kind->completes) {
            // The count the rows went into, completed under its own right: its differences become vouchers.
            session.openLookups();  // the vouchers' department look-up
            Stocktake stocktake(session);
            // An id of 0 means the trimmed store code has no count in progress.
            const qint64 id = stocktake.openCountOf(department.trimmed());
            if (id == 0) {
                *lines << QStringLiteral("仓库 %1 没有盘点中的盘点单，不能完成盘点！").arg(department);
                return 1;
            }
            const Stocktake::Completed c = stocktake.complete(id);
            // The counted quantities are already written at this point, so the message says the
            // import itself succeeded.
            if (c.refusal) {
                *lines << QStringLiteral("盘点数已导入，完成盘点未成功：") + c.refusal->text.trimmed();
                return 1;
            }
            QStringList made;
            if (c.loss) made << QStringLiteral("报损单 %1 号").arg(c.loss->dj_id);
            if (c.gain) made << QStringLiteral("盘盈单 %1 号").arg(c.gain->dj_id);
            completed = QStringLiteral("；盘点单 %1 已完成%2")
                            .arg(stocktake.load(id).header.number)
                            .arg(made.isEmpty() ? QStringLiteral("，没有差异") : QStringLiteral("，生成 ") + made.join(QStringLiteral("、")));
        }
        // The 不变 figure appears only when some rows were unchanged.
        const int same = plan.count(Fate::Same);
        *lines << (same == 0 ? QStringLiteral("已导入%1 %2 条（新增 %3，修改 %4，拒绝 %5）")
                                   .arg(kind->name)
                                   .arg(written)
                                   .arg(plan.count(Fate::Add))
                                   .arg(plan.count(Fate::Change))
                                   .arg(refused)
                             : QStringLiteral("已导入%1 %2 条（新增 %3，修改 %4，不变 %5，拒绝 %6）")
                                   .arg(kind->name)
                                   .arg(written)
                                   .arg(plan.count(Fate::Add))
                                   .arg(plan.count(Fate::Change))
                                   .arg(same)
                                   .arg(refused));
        // The completion clause joins the summary just appended, so the success output stays a
        // single line.
        lines->last() += completed;
        return 0;
    } catch (const std::bad_alloc&) {
        *lines << unreadableText(file);
        return 1;
    } catch (const std::exception& e) {
        *lines << QString::fromUtf8(e.what()).simplified();
        return 1;
    } catch (...) {
        *lines << unreadableText(file);
        return 1;
    }
}

}  // namespace tv
