/*
 * Defines the command-line options and checks how they combine. One table lists every option with
 * its names, value name and help; small functions give each command its own option name,
 * positional count and usage line. applicable says which options fit a command, an export or
 * import WHAT, and a voucher kind. commandOf picks the single command among the given names,
 * refusal rejects an option or extra argument that does not fit, and helpText builds the help from
 * the same tables, so the help and the refusals agree.
 */
#include "app/commandoptions.h"

#include "app/exportcommand.h"
#include "exchange/importer.h"

#include <QSet>

namespace tv {

namespace {

// Prefixes each name with -- and joins them with the Chinese enumeration comma, as in
// "--export、--import".
QString listed(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << QStringLiteral("--") + n;
    return out.join(QStringLiteral("、"));
}

// The import kinds' words, from the import's own table.
const QStringList& importTargets() {
    // The function-local static is built once, on first use, and then shared by refusal and
    // helpText.
    static const QStringList t = exchange::importWords();
    return t;
}

const QStringList& voucherKinds() {
    static const QStringList k{QStringLiteral("stock-in"), QStringLiteral("return"), QStringLiteral("transfer"),
                               QStringLiteral("loss")};
    return k;
}

// The long name of each command's own option.
QString commandName(CommandOptions::Command c) {
    using C = CommandOptions::Command;
    // Start has no option of its own and gets an empty name. commandOf skips it, and refusal names
    // it 启动程序.
    switch (c) {
    case C::Check: return QStringLiteral("check");
    case C::Export: return QStringLiteral("export");
    case C::Import: return QStringLiteral("import");
    case C::Labels: return QStringLiteral("labels");
    case C::Backup: return QStringLiteral("backup");
    case C::Restore: return QStringLiteral("restore");
    case C::CopyDatabase: return QStringLiteral("copy-database");
    case C::CreateDatabase: return QStringLiteral("create-database");
    case C::PartitionDatabase: return QStringLiteral("partition-database");
    case C::Rekey: return QStringLiteral("rekey");
    case C::Version: return QStringLiteral("version");
    case C::Help: return QStringLiteral("help");
    case C::Start: break;
    }
    return {};
}

// The positional arguments each command takes.
int positionalsOf(CommandOptions::Command c) {
    using C = CommandOptions::Command;
    // These counts are the most positionals a command accepts and are used only to refuse extra
    // arguments. Export and Import take FILE; CopyDatabase and Restore take two paths.
    switch (c) {
    case C::Export:
    case C::Import: return 1;
    case C::CopyDatabase:
    case C::Restore: return 2;
    default: return 0;
    }
}

QString usageOf(CommandOptions::Command c) {
    using C = CommandOptions::Command;
    switch (c) {
    case C::Start: return QStringLiteral("tallyvane [--install-demo]");
    case C::Export: return QStringLiteral("tallyvane --export WHAT FILE [选项] --user NAME [--database FILE|SERVER]");
    case C::Import: return QStringLiteral("tallyvane --import WHAT FILE [选项] --user NAME [--database FILE|SERVER]");
    case C::Labels:
        return QStringLiteral("tallyvane --labels FILE.pdf --goods CODE[,CODE…] | --category CODE "
                              "[--layout 40x30|50x30|a4-3x8|a4-3x11] [--copies N] --user NAME [--database FILE|SERVER]");
    case C::Check: return QStringLiteral("tallyvane --check --user NAME [--database FILE|SERVER]");
    case C::Backup: return QStringLiteral("tallyvane --backup [--to FOLDER] [--keep N] --user NAME [--database FILE|SERVER]");
    case C::Restore: return QStringLiteral("tallyvane --restore BACKUP TO [--database FILE] [--key-file KEYFILE]");
    case C::CopyDatabase: return QStringLiteral("tallyvane --copy-database FROM TO [--key-file KEYFILE]");
    case C::CreateDatabase: return QStringLiteral("tallyvane --create-database FILE|SERVER [--demo] [--key-file KEYFILE]");
    case C::PartitionDatabase: return QStringLiteral("tallyvane --partition-database SERVER --user NAME");
    case C::Rekey: return QStringLiteral("tallyvane --rekey [--key-file KEYFILE] --user NAME [--database FILE]");
    case C::Version: return QStringLiteral("tallyvane --version");
    case C::Help: return QStringLiteral("tallyvane --help");
    }
    return {};
}

// This order is the order of the help's usage lines and of the parts of each option's scope.
// commandOf keeps the last command found in this order.
constexpr CommandOptions::Command kCommands[] = {
    CommandOptions::Command::Start,        CommandOptions::Command::Export,         CommandOptions::Command::Import,
    CommandOptions::Command::Labels,       CommandOptions::Command::Check,          CommandOptions::Command::Backup,
    CommandOptions::Command::Restore,      CommandOptions::Command::CopyDatabase,
    CommandOptions::Command::CreateDatabase, CommandOptions::Command::PartitionDatabase,
    CommandOptions::Command::Rekey,        CommandOptions::Command::Version,          CommandOptions::Command::Help};

}  // namespace

const QList<CommandOptions::Option>& CommandOptions::all() {
    // Each entry holds names (the first is the canonical long name, any others are aliases such as
    // v, h and ?), a value name (empty for a switch), the help text, and a fourth field set on the
    // command options. helpText uses that field to decide whether to append the option's scope.
    static const QList<Option> o{
        {{QStringLiteral("export")}, QStringLiteral("WHAT"),
         QStringLiteral("把列表或结果导出到 FILE（.xlsx 或 .csv，按扩展名；use 也可导出图表为 .png）；WHAT 为 %1")
             .arg(ExportCommand::targets().join(QStringLiteral("、"))),
         true},
        {{QStringLiteral("import")}, QStringLiteral("WHAT"),
         QStringLiteral("从 FILE（.xlsx 或 .csv）导入；WHAT 为 %1").arg(importTargets().join(QStringLiteral("、"))), true},
        {{QStringLiteral("labels")}, QStringLiteral("FILE"),
         QStringLiteral("把 --goods 或 --category 的商品标签写成 PDF 文件 FILE（需要“商品设置”权限）"), true},
        {{QStringLiteral("check")}, {}, QStringLiteral("账务检查：发现的问题每行一条，无问题时退出码为 0"), true},
        {{QStringLiteral("backup")}, {},
         QStringLiteral("数据备份（需要“数据备份”权限），与菜单的备份相同：数据文件写成加密的备份文件，"
                        "服务器上的数据库用 pg_dump 写成备份文件；备份经校验后才算做成"), true},
        {{QStringLiteral("restore")}, {},
         QStringLiteral("把备份 BACKUP 恢复为新的数据库 TO（已有的不改写）：数据文件的备份恢复为新的数据文件，"
                        "服务器的备份用 pg_restore 恢复到服务器上的新数据库；恢复后做账务检查"), true},
        {{QStringLiteral("copy-database")}, {},
         QStringLiteral("把整个数据库从 FROM 复制到新的 TO（数据文件或服务器），复制后核对行数和合计"), true},
        {{QStringLiteral("create-database")}, QStringLiteral("FILE|SERVER"),
         QStringLiteral("写一个新的数据库（数据文件，或服务器：postgresql://…、service=服务名）；已有的不覆盖。"
                        "新的数据文件用随机生成的密钥加密，密钥保存在本机（桌面钥匙环或只有本人可读的密钥文件）"), true},
        {{QStringLiteral("partition-database")}, QStringLiteral("SERVER"),
         QStringLiteral("把服务器上较早建立的数据库改为按会计年度分区（需要“数据库初始化”权限）：单据和单据行每个会计年度"
                        "一个分区，另有一个默认分区；一个事务内完成，已分区的不改动"), true},
        {{QStringLiteral("rekey")}, {},
         QStringLiteral("更换数据文件的密钥（需要“数据库初始化”权限）：新密钥随机生成，或取自 --key-file；"
                        "新密钥保存在本机，原有的备份仍用原密钥"), true},
        {{QStringLiteral("version"), QStringLiteral("v")}, {}, QStringLiteral("显示程序的版本"), true},
        {{QStringLiteral("help"), QStringLiteral("h"), QStringLiteral("?")}, {}, QStringLiteral("显示本帮助"), true},
        {{QStringLiteral("user")}, QStringLiteral("NAME"), QStringLiteral("操作员姓名；口令从标准输入读入")},
        {{QStringLiteral("database")}, QStringLiteral("FILE|SERVER"),
         QStringLiteral("本次使用的数据库：数据文件，或服务器（postgresql://…、service=服务名）；"
                        "不给时用设置中的数据库。恢复时为备份所来自的数据文件，用它的密钥打开备份")},
        {{QStringLiteral("kind")}, QStringLiteral("KIND"),
         QStringLiteral("单据类型：stock-in（入库，缺省）、return（退货，与入库同查）、transfer（调拨）、loss（报损）")},
        {{QStringLiteral("from")}, QStringLiteral("DATE"), QStringLiteral("单据日期从（含）")},
        {{QStringLiteral("to")}, QStringLiteral("DATE|FOLDER"),
         QStringLiteral("导出时为单据日期到（含）；备份时为备份写入的文件夹（缺省：数据文件所在的文件夹，"
                        "服务器的数据库为本人的文档文件夹）")},
        {{QStringLiteral("keep")}, QStringLiteral("N"),
         QStringLiteral("备份后只留下这个数据库最新的 N 个备份，删除文件夹中它更早的备份（只删本程序按 data 日期 .bak/.dump "
                        "命名、并能确认属于这个数据库的备份，不动其他文件）")},
        {{QStringLiteral("posting")}, QStringLiteral("STATE"),
         QStringLiteral("记账状态：all（全部，缺省）、posted（已记账）、unposted（未记账）；"
                        "reorder 只有 all（包括未记账）和 posted（只含已记账）")},
        {{QStringLiteral("store")}, QStringLiteral("CODE"), QStringLiteral("仓库编码")},
        {{QStringLiteral("supplier")}, QStringLiteral("CODE"), QStringLiteral("供应商编码")},
        {{QStringLiteral("purchasing")}, QStringLiteral("CODE"), QStringLiteral("采购部门编码")},
        {{QStringLiteral("dept-in")}, QStringLiteral("CODE"), QStringLiteral("调入部门编码（报损单：领用部门编码）")},
        {{QStringLiteral("dept-out")}, QStringLiteral("CODE"), QStringLiteral("调出部门编码")},
        {{QStringLiteral("goods")}, QStringLiteral("CODE"), QStringLiteral("商品编码（--labels：可用逗号分隔多个编码）")},
        {{QStringLiteral("measure")}, QStringLiteral("MEASURE"),
         QStringLiteral("导出 use 时按 amount（金额，缺省）或 quantity（数量，须给 --goods 商品或类别编码）")},
        {{QStringLiteral("months")}, QStringLiteral("N"),
         QStringLiteral("导出 reorder 时月均用量所按的月数（1 到 36，缺省 3）")},
        {{QStringLiteral("category")}, QStringLiteral("CODE"), QStringLiteral("商品类别编码：该类别下的全部商品")},
        {{QStringLiteral("layout")}, QStringLiteral("LAYOUT"),
         QStringLiteral("标签版式：40x30（缺省）、50x30（热敏标签，每页一张）、a4-3x8、a4-3x11（A4 标签纸）")},
        {{QStringLiteral("copies")}, QStringLiteral("N"), QStringLiteral("每个商品的标签张数（1 到 99，缺省 1）")},
        {{QStringLiteral("hand-number")}, QStringLiteral("TEXT"), QStringLiteral("手工单号")},
        {{QStringLiteral("number-from")}, QStringLiteral("N"), QStringLiteral("单据号从（含）")},
        {{QStringLiteral("number-to")}, QStringLiteral("N"), QStringLiteral("单据号到（含）")},
        {{QStringLiteral("price-from")}, QStringLiteral("PRICE"), QStringLiteral("单价从（含）")},
        {{QStringLiteral("price-to")}, QStringLiteral("PRICE"), QStringLiteral("单价到（含）")},
        {{QStringLiteral("department")}, QStringLiteral("CODE"),
         QStringLiteral("部门编码：导出 opening 时为该部门的期初数据，stock-balance 时为该部门的结存（缺省为第一个仓库）；"
                        "stocktake 时为该仓库最近的盘点单；导入 opening 时为文件没有仓库编码列时的仓库，导入 counts 时为盘点的仓库")},
        {{QStringLiteral("date")}, QStringLiteral("DATE"), QStringLiteral("结存日期（缺省为今天）")},
        {{QStringLiteral("include-unposted")}, {}, QStringLiteral("结存（movement：收发和结存）包括未记账的单据")},
        {{QStringLiteral("month")}, {}, QStringLiteral("导出 movement 时按月（缺省按日）")},
        {{QStringLiteral("include-zero")}, {}, QStringLiteral("结存包括为零的数据")},
        {{QStringLiteral("with-book")}, {}, QStringLiteral("导出 stocktake 时列出账面数量（缺省为盲盘表）")},
        {{QStringLiteral("encoding")}, QStringLiteral("ENCODING"),
         QStringLiteral("CSV 文件的编码：utf-8（带字节顺序标记，缺省）或 gb18030")},
        {{QStringLiteral("update")}, {}, QStringLiteral("更新已有记录（不给时已有的编码拒绝）")},
        {{QStringLiteral("sheet")}, QStringLiteral("NAME"), QStringLiteral("导入的工作表（缺省为第一个工作表）")},
        {{QStringLiteral("good-rows-only")}, {}, QStringLiteral("有错误的行不导入，只导入正确的行")},
        {{QStringLiteral("complete")}, {},
         QStringLiteral("导入 counts 后完成盘点：差异生成报损单和盘盈单（需要“完成盘点”权限）")},
        {{QStringLiteral("demo")}, {}, QStringLiteral("同时写入示例数据")},
        {{QStringLiteral("key-file")}, QStringLiteral("KEYFILE"),
         QStringLiteral("新数据文件的密钥取自 KEYFILE 的第一行（口令，或 x'64 位十六进制' 的原始密钥），不随机生成；"
                        "恢复时为打开备份的密钥（密钥恢复单上的密钥）")},
        {{QStringLiteral("install-demo")}, {},
         QStringLiteral("尚未设置数据文件时，建立示例数据文件并记下它的位置，然后启动程序")},
    };
    return o;
}

QString CommandOptions::canonicalName(const QString& name) {
    // Looks the name up in every entry's names, so "v" gives "version" and "?" gives "help". An
    // unknown name is returned unchanged for refusal to report.
    for (const Option& o : all())
        if (o.names.contains(name)) return o.names.constFirst();
    return name;
}

bool CommandOptions::isSwitch(const QString& name) {
    // True only for a known option with no value name; an unknown name is not a switch.
    for (const Option& o : all())
        if (o.names.contains(name)) return o.valueName.isEmpty();
    return false;
}

Refusable<CommandOptions::Command> CommandOptions::commandOf(const QStringList& given) {
    QStringList named;
    Command found = Command::Start;
    // Collects every command whose own name is among the given names. found ends as the last one
    // in kCommands order, or Start when none is given.
    for (const Command c : kCommands) {
        const QString name = commandName(c);
        if (name.isEmpty() || !given.contains(name)) continue;
        named << name;
        found = c;
    }
    // --help with anything else is still the help: it is what one asks when unsure of the rest.
    if (named.contains(QStringLiteral("help"))) return Command::Help;
    // Two commands together, say check and backup, are refused naming both:
    // "一次只能用一个命令：--check、--backup".
    if (named.size() > 1) return refused(QStringLiteral("一次只能用一个命令：%1").arg(listed(named)));
    return found;
}

QStringList CommandOptions::applicable(Command command, const QString& what, const QString& kind) {
    // L turns a list of ASCII literals into a QStringList.
    const auto L = [](std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* n : names) out << QString::fromLatin1(n);
        return out;
    };
    switch (command) {
    case Command::Start: return L({"install-demo"});
    case Command::Check: return L({"user", "database"});
    case Command::Backup: return L({"user", "database", "to", "keep"});
    case Command::Restore: return L({"database", "key-file"});
    case Command::Labels: return L({"user", "database", "goods", "category", "layout", "copies"});
    case Command::CreateDatabase: return L({"demo", "key-file"});
    case Command::CopyDatabase: return L({"key-file"});
    case Command::PartitionDatabase: return L({"user"});
    case Command::Rekey: return L({"user", "database", "key-file"});
    case Command::Import: {
        // These are the options every import takes; department and complete depend on the kind
        // found in the import's own table.
        QStringList o = L({"user", "database", "update", "sheet", "good-rows-only"});
        // A kind whose file may leave its store out takes the store as --department.
        if (const exchange::ImportKind* k = exchange::findImportKind(what))
            for (const exchange::ImportField& f : k->fields)
                if (f.orDefaultStore) o << QStringLiteral("department");
        // The kind is looked up again for its own flags. removeDuplicates then drops the second
        // department added when both the field check and storeGiven add it.
        if (const exchange::ImportKind* k = exchange::findImportKind(what)) {
            if (k->storeGiven) o << QStringLiteral("department");
            if (k->completes) o << QStringLiteral("complete");
        }
        o.removeDuplicates();
        return o;
    }
    case Command::Export: {
        // Every export takes user, database and encoding. Each WHAT adds its own filters, and an
        // unknown WHAT adds none.
        QStringList o = L({"user", "database", "encoding"});
        if (what == QLatin1String("opening")) o << QStringLiteral("department");
        if (what == QLatin1String("stock-balance")) o << L({"department", "date", "include-unposted", "include-zero"});
        if (what == QLatin1String("stock-alerts")) o << QStringLiteral("date");
        if (what == QLatin1String("use")) o << L({"from", "to", "posting", "goods", "measure"});
        if (what == QLatin1String("reorder")) o << L({"store", "months", "posting"});
        if (what == QLatin1String("movement")) o << L({"goods", "store", "from", "to", "month", "include-unposted"});
        if (what == QLatin1String("stocktake")) o << L({"department", "with-book"});
        // For query and summary the kind decides the department filters. An empty, stock-in or
        // return kind falls to the last branch: store, supplier and purchasing.
        if (what == QLatin1String("query") || what == QLatin1String("summary")) {
            o << L({"kind", "from", "to", "posting"});
            // The summary groups by department and goods item: it has no line filters.
            if (what == QLatin1String("query")) o << L({"goods", "hand-number", "number-from", "number-to", "price-from", "price-to"});
            // The department filters of each kind, as its window has them.
            if (kind == QLatin1String("transfer"))
                o << L({"dept-in", "dept-out"});
            else if (kind == QLatin1String("loss"))
                o << L({"store", "dept-in"});
            else
                o << L({"store", "supplier", "purchasing"});
        }
        return o;
    }
    case Command::Version:
    // Version and Help take no options and fall through to the empty list.
    case Command::Help: break;
    }
    return {};
}

QString CommandOptions::refusal(Command command, const QString& what, const QString& kind, const QStringList& given,
                                int positionals) {
    // Help accepts anything given with it, matching commandOf.
    if (command == Command::Help) return {};
    // A WHAT or kind the command does not know is refused by the command itself, naming what there is.
    if (command == Command::Export && !ExportCommand::targets().contains(what)) return {};
    if (command == Command::Import && !importTargets().contains(what)) return {};
    // Only query and summary take --kind, so only their kind is checked and shown in the scope.
    const bool voucherResult = what == QLatin1String("query") || what == QLatin1String("summary");
    if (command == Command::Export && voucherResult && !kind.isEmpty() && !voucherKinds().contains(kind)) return {};

    const QString own = commandName(command);
    const QStringList allowed = applicable(command, what, kind);
    // The scope names what the refusal is about, for example "--export query --kind loss", or 启动程序
    // for a plain start.
    QString scope = own.isEmpty() ? QStringLiteral("启动程序") : QStringLiteral("--") + own;
    if (!what.isEmpty()) scope += QLatin1Char(' ') + what;
    if (command == Command::Export && voucherResult && !kind.isEmpty()) scope += QStringLiteral(" --kind ") + kind;
    // The first given name that is neither the command's own name nor applicable is refused,
    // listing the allowed options or 无 when none apply. For example, keep with --check gives "选项
    // --keep 不适用于 --check；适用的选项：--user、--database".
    for (const QString& name : given) {
        if (name == own || allowed.contains(name)) continue;
        return QStringLiteral("选项 --%1 不适用于 %2；适用的选项：%3")
            .arg(name, scope, allowed.isEmpty() ? QStringLiteral("无") : listed(allowed));
    }
    // FILE of an export or import, FROM TO of a copy, BACKUP TO of a restore; a missing one is the command's
    // usage message.
    if (positionals > positionalsOf(command))
        return QStringLiteral("多余的参数：%1 的用法是 %2").arg(scope, usageOf(command));
    return {};
}

QString CommandOptions::helpText() {
    QString text = QStringLiteral("用法:\n");
    // Adds one usage line per command, in kCommands order.
    for (const Command c : kCommands) text += QStringLiteral("  ") + usageOf(c) + QLatin1Char('\n');
    text += QStringLiteral("--export、--import、--labels、--check、--backup 从标准输入读入操作员的口令；操作员要有对应窗口的权限。\n"
                           "选项只用于所列的命令，别的命令给了会被拒绝。\n\n选项:\n");
    // Where each option applies, from the same table the refusal uses.
    auto scopeOf = [](const QString& name) {
        // scopeOf finds each command, WHAT and kind whose applicable list holds the option, so the
        // help comes from the same table refusal checks.
        QStringList parts;
        for (const Command c : kCommands) {
            // A command without targets is tried with a single empty WHAT.
            const QStringList whats = c == Command::Export   ? ExportCommand::targets()
                                      : c == Command::Import ? importTargets()
                                                             : QStringList{QString()};
            QStringList hit;
            for (const QString& w : whats) {
                const bool voucherResult = w == QLatin1String("query") || w == QLatin1String("summary");
                QStringList kinds;
                for (const QString& k : voucherResult ? voucherKinds() : QStringList{QString()})
                    if (applicable(c, w, k).contains(name)) kinds << k;
                if (kinds.isEmpty()) continue;
                // A voucher result lists its kinds only when some kinds lack the option. store
                // applies to query with stock-in, return and loss but not transfer, so it shows as
                // query（--kind stock-in|return|loss）.
                if (voucherResult && kinds.size() < voucherKinds().size())
                    hit << QStringLiteral("%1（--kind %2）").arg(w, kinds.join(QLatin1Char('|')));
                else
                    hit << w;
            }
            if (hit.isEmpty()) continue;
            const QString command = c == Command::Start ? QStringLiteral("启动程序") : QStringLiteral("--") + commandName(c);
            // When every WHAT of the command takes the option, or the command has no WHAT, only
            // the command is named; otherwise the matching WHATs follow it.
            parts << (hit == whats || hit == QStringList{QString()} ? command
                                                                     : command + QLatin1Char(' ') + hit.join(QStringLiteral("、")));
        }
        return parts.join(QStringLiteral("；"));
    };
    for (const Option& o : all()) {
        QStringList forms;
        // One-letter names print with a single dash, as -v and -h; longer names get two dashes.
        for (const QString& n : o.names) forms << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString head = QStringLiteral("  ") + forms.join(QStringLiteral(", "));
        if (!o.valueName.isEmpty()) head += QLatin1Char(' ') + o.valueName;
        text += head + QLatin1Char('\n') + QStringLiteral("      ") + o.help;
        // Only options without the command flag get the （用于 …） scope.
        if (!o.isCommand) text += QStringLiteral("（用于 %1）").arg(scopeOf(o.names.constFirst()));
        text += QLatin1Char('\n');
    }
    return text;
}

QString CommandOptions::versionText() {
    // TV_VERSION must be defined by the build as a string literal, because QStringLiteral accepts
    // only a literal.
    return QStringLiteral("tallyvane %1").arg(QStringLiteral(TV_VERSION));
}

}  // namespace tv
