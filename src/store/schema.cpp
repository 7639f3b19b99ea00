#include "store/schema.h"

#include "store/connection.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <vector>

namespace tv::schema {

namespace {

// Column types, written per engine by columnType(): booleans are integers 0/1, dates text 'YYYY-MM-DD',
// times text 'YYYY-MM-DD HH:MM:SS' local, numbers double precision (never PostgreSQL's 7-digit real),
// counters an integer key the engine numbers.
enum class T { Text, Int, Num, Counter, Char50, Now };

struct Column {
    const char* name;
    T type;
    const char* extra = "";  // NOT NULL, DEFAULT, UNIQUE, PRIMARY KEY: the same on both engines
};

struct Table {
    const char* name;
    std::vector<Column> columns;
    const char* tail = nullptr;  // table constraint, e.g. a composite key
};

const std::vector<Table>& tables() {
    static const std::vector<Table> t = {
        {"ztinfo",
         {{"gys_cd", T::Int, "NOT NULL"}, {"gys_1", T::Int, "NOT NULL"}, {"gys_2", T::Int, "NOT NULL"},
          {"gys_3", T::Int, "NOT NULL"}, {"ly_cd", T::Int, "NOT NULL"}, {"ly_1", T::Int, "NOT NULL"},
          {"ly_2", T::Int, "NOT NULL"}, {"ly_3", T::Int, "NOT NULL"}, {"spkm_cd", T::Int, "NOT NULL"},
          {"spkm_1", T::Int, "NOT NULL"}, {"spkm_2", T::Int, "NOT NULL"}, {"spkm_3", T::Int, "NOT NULL"},
          {"spkm_4", T::Int, "NOT NULL"}, {"spkm_5", T::Int, "NOT NULL"}, {"spkm_6", T::Int, "NOT NULL"}}},
        {"kjrl",
         {{"year", T::Int, "NOT NULL"}, {"ye", T::Int, "NOT NULL"}, {"ksrc", T::Text, "NOT NULL"},
          {"jsrc", T::Text, "NOT NULL"}, {"bj", T::Int, "NOT NULL DEFAULT 0"}},
         "PRIMARY KEY (year, ye)"},
        {"bmzd",
         {{"bmcode", T::Text, "PRIMARY KEY"}, {"name", T::Text}, {"cg", T::Int}, {"bmsm", T::Text}, {"fzr", T::Text},
          {"dh", T::Text}, {"point_h", T::Int}, {"zzbj", T::Int, "NOT NULL DEFAULT 0"},
          {"used_tag", T::Int, "NOT NULL DEFAULT 0"}}},
        {"wlzd",
         {{"wlcode", T::Text, "PRIMARY KEY"}, {"name", T::Text}, {"lsr", T::Text}, {"dh", T::Text}, {"cz", T::Text},
          {"yddh", T::Text}, {"ch", T::Text}, {"dz", T::Text}, {"frdb", T::Text}, {"zh", T::Text}, {"sh", T::Text},
          {"point_h", T::Int}, {"zzbj", T::Int, "NOT NULL DEFAULT 0"}, {"used_tag", T::Int, "NOT NULL DEFAULT 0"}}},
        {"spzd",
         {{"headcode", T::Text, "PRIMARY KEY"}, {"name", T::Text}, {"spjm", T::Text}, {"spdw", T::Text},
          {"sp_max", T::Num}, {"sp_mix", T::Num}, {"spgg", T::Text}, {"spcd", T::Text}, {"spbzqx", T::Num},
          {"spsj", T::Num}, {"spdj", T::Num}, {"bm_name", T::Text}, {"point_h", T::Int},
          {"zzbj", T::Int, "NOT NULL DEFAULT 0"}, {"used_tag", T::Int, "NOT NULL DEFAULT 0"},
          // The goods item's barcode (条码) as the scanner reads it; NULL when it has none.
          {"sptm", T::Text}}},
        {"spye",
         {{"id", T::Counter}, {"headcode", T::Text}, {"ckcode", T::Text}, {"month", T::Text}, {"bj", T::Text},
          {"count", T::Num}, {"price", T::Num}, {"amount", T::Num}}},
        {"code",
         {{"id", T::Counter}, {"dj_id", T::Int, "NOT NULL"}, {"voucher_n", T::Int}, {"wlcode", T::Text},
          {"bmcode", T::Text}, {"bj", T::Text, "NOT NULL DEFAULT '1'"}, {"rc", T::Text}, {"mark_c", T::Text},
          {"check", T::Text}, {"keep_acc", T::Text}, {"abs", T::Text}, {"year", T::Int, "NOT NULL"},
          {"month", T::Text, "NOT NULL"}, {"save_token", T::Text}}},
        {"ckv",
         {{"id", T::Counter}, {"dj_id", T::Int, "NOT NULL"}, {"rc", T::Text}, {"year", T::Int, "NOT NULL"},
          {"month", T::Text, "NOT NULL"}, {"headcode", T::Text}, {"ckcode", T::Text}, {"spdw", T::Text},
          {"count", T::Num}, {"price", T::Num}, {"amount", T::Num}, {"abs", T::Text},
          {"bj", T::Text, "NOT NULL DEFAULT '1'"}, {"vals", T::Int, "NOT NULL DEFAULT 1"}, {"pair_id", T::Int}}},
        {"czyzd",
         {{"czy_no", T::Counter}, {"czy_name", T::Text, "NOT NULL UNIQUE"}, {"czy_pass", T::Text},
          {"sys_tag", T::Int, "NOT NULL DEFAULT 0"}}},
        {"czy", {{"name", T::Text, "NOT NULL"}, {"czy_id", T::Int}, {"nr", T::Text, "NOT NULL"}}},
        {"czyrz",
         {{"tag", T::Counter}, {"czyname", T::Text}, {"czyxm", T::Text}, {"init_time", T::Now},
          {"last_time", T::Text}}},
        {"stcs",
         {{"id", T::Counter}, {"sm", T::Char50}, {"valuenr", T::Char50}, {"lx", T::Char50}, {"xh", T::Int},
          {"ToolTipText", T::Char50}}},
        {"dh_codedict",
         {{"table_code", T::Text, "NOT NULL"}, {"can_show", T::Text}, {"xh", T::Int}, {"colm_code", T::Text},
          {"colm_name", T::Text}, {"colm_type", T::Text}, {"colm_cd", T::Int}, {"nullbj", T::Text},
          {"CHECK_value", T::Text}}},
        {"schema_info", {{"version", T::Int, "NOT NULL"}}},
        // The closings of the closed periods (core/periodclosings): per period, store and goods item.
        {"qmjc",
         {{"year", T::Int, "NOT NULL"}, {"ye", T::Int, "NOT NULL"}, {"ckcode", T::Text, "NOT NULL"},
          {"headcode", T::Text, "NOT NULL"}, {"count", T::Num, "NOT NULL DEFAULT 0"},
          {"amount", T::Num, "NOT NULL DEFAULT 0"}},
         "PRIMARY KEY (year, ye, ckcode, headcode)"},
        // What each save, edit, line delete, voucher delete, posting and unposting did to a voucher (see
        // core/records/voucherhistory.h). The program only ever adds rows.
        {"voucher_history",
         {{"id", T::Counter}, {"czyname", T::Text}, {"changed_at", T::Text, "NOT NULL"}, {"action", T::Text, "NOT NULL"},
          {"bj", T::Text}, {"year", T::Int}, {"month", T::Text}, {"dj_id", T::Int}, {"rc", T::Text},
          {"before_json", T::Text}, {"after_json", T::Text}}},
        // The identity of every write other than a new voucher's (whose identity is code.save_token): a
        // write whose commit may have reached the server is looked up here before it is made again.
        {"save_token", {{"token", T::Text, "NOT NULL PRIMARY KEY"}, {"action", T::Text}, {"done_at", T::Text}}},
        // The opening balances as they stood when the first period was closed (core/openingbalances): per
        // store and goods item the quantity and amount of its opening lines, and, under the empty store and
        // goods codes, those of every opening line (its row says that they were kept). Emptied when no period
        // is closed any more.
        {"qcjc",
         {{"ckcode", T::Text, "NOT NULL"}, {"headcode", T::Text, "NOT NULL"}, {"count", T::Num, "NOT NULL DEFAULT 0"},
          {"amount", T::Num, "NOT NULL DEFAULT 0"}},
         "PRIMARY KEY (ckcode, headcode)"},
        // The wrong passwords in a row per operator name and the time of the last (core/loginbrake): what the
        // next try waits for, shared by every process.
        {"login_failure",
         {{"name", T::Text, "NOT NULL PRIMARY KEY"}, {"failures", T::Int, "NOT NULL DEFAULT 0"}, {"last_failure", T::Text}}},
        // The stocktakes (core/stock/stocktake): one row per count of a store on a date. state 0 盘点中,
        // 1 已完成, 2 已作废; category a goods code whose items alone were listed (empty: all); counter who
        // counted, as the operator typed it; end_mark the voucher history's last id when it was completed;
        // the loss and gain vouchers a completion made (their period and number, NULL when none).
        {"stocktake",
         {{"id", T::Counter}, {"number", T::Int, "NOT NULL UNIQUE"}, {"ckcode", T::Text, "NOT NULL"},
          {"rc", T::Text, "NOT NULL"}, {"category", T::Text}, {"state", T::Int, "NOT NULL DEFAULT 0"},
          {"started_by", T::Text}, {"started_at", T::Text}, {"counter", T::Text}, {"completed_by", T::Text},
          {"completed_at", T::Text}, {"end_mark", T::Int}, {"loss_year", T::Int}, {"loss_month", T::Text}, {"loss_dj_id", T::Int},
          {"gain_year", T::Int}, {"gain_month", T::Text}, {"gain_dj_id", T::Int}}},
        // A count's lines, one per goods item: the book quantity and amount when the line was made and the
        // voucher history's last id then (book_mark); the counted quantity (NULL until entered) with the
        // history's last id, operator and time of its entry; the price a difference is valued at; added
        // 1 for an item found that was not listed. moved, diff and diff_amount are written on completion.
        {"stocktake_line",
         {{"id", T::Counter}, {"stocktake_id", T::Int, "NOT NULL"}, {"headcode", T::Text, "NOT NULL"},
          {"book_count", T::Num, "NOT NULL DEFAULT 0"}, {"book_amount", T::Num, "NOT NULL DEFAULT 0"},
          {"price", T::Num, "NOT NULL DEFAULT 0"}, {"book_mark", T::Int, "NOT NULL DEFAULT 0"}, {"count", T::Num},
          {"count_mark", T::Int}, {"counted_by", T::Text}, {"counted_at", T::Text},
          {"added", T::Int, "NOT NULL DEFAULT 0"}, {"moved", T::Num}, {"diff", T::Num}, {"diff_amount", T::Num}},
         "UNIQUE (stocktake_id, headcode)"},
        // The closed periods the ledger check has checked (core/stock/ledgercheck): checked once when they
        // are closed, afterwards only what changed in them. One row per period (year, month as the vouchers
        // carry them) with its dates then, the time and the number of findings; the last closed period's
        // row also keeps the row count and sums of its closings (qmjc) as they were written.
        {"ledger_seal",
         {{"year", T::Int, "NOT NULL"}, {"month", T::Text, "NOT NULL"}, {"ksrc", T::Text, "NOT NULL"},
          {"jsrc", T::Text, "NOT NULL"}, {"sealed_at", T::Text}, {"findings", T::Int, "NOT NULL DEFAULT 0"},
          {"closing_rows", T::Int}, {"closing_count", T::Num}, {"closing_amount", T::Num}},
         "PRIMARY KEY (year, month)"},
        // The findings of a period when it was checked at its closing, as the check reports them (item:
        // 检查项目; the voucher's period, number, kind, date and header row; or the entry).
        {"ledger_seal_finding",
         {{"id", T::Counter}, {"year", T::Int, "NOT NULL"}, {"month", T::Text, "NOT NULL"}, {"item", T::Text},
          {"text", T::Text}, {"advice", T::Text}, {"number", T::Int}, {"v_year", T::Int}, {"v_month", T::Text},
          {"bj", T::Text}, {"rc", T::Text}, {"code_id", T::Int}, {"entry", T::Text}}},
        // Rows of the lines and headers written after their period was checked at its
        // closing (the triggers ledger_seal_*): the table, the row's id, INSERT / UPDATE / DELETE and the
        // row's period and date (before and after an update: one row each). The program writes nothing in
        // a closed period, so this stays empty unless the file or server is written to from outside.
        {"ledger_seal_change",
         {{"id", T::Counter}, {"tbl", T::Text, "NOT NULL"}, {"row_id", T::Int}, {"what", T::Text, "NOT NULL"},
          {"year", T::Int}, {"month", T::Text}, {"rc", T::Text}, {"changed_at", T::Now}}},
        // The headers (code) of each kind dated in a sealed period's days, counted when it was sealed: those
        // dated after the previous seal's last day up to its own (the first seal: up to its last day). A row
        // for every kind of voucher, 0 included. The voucher window's header list adds them up instead of
        // counting the closed history again, while nothing of it was written since (ledger_seal_change).
        {"ledger_seal_count",
         {{"year", T::Int, "NOT NULL"}, {"month", T::Text, "NOT NULL"}, {"bj", T::Text, "NOT NULL"},
          {"headers", T::Int, "NOT NULL DEFAULT 0"}},
         "PRIMARY KEY (year, month, bj)"},
    };
    return t;
}

// Per-connection scratch tables: empty at rest, each user fills, reads and empties them in one operation.
const std::vector<Table>& scratchTables() {
    static const std::vector<Table> t = {
        {"djdy",
         {{"id", T::Counter}, {"dj_id", T::Int}, {"headcode", T::Text}, {"spdw", T::Text}, {"count", T::Num}, {"price", T::Num},
          {"amount", T::Num}}},
        // The stores and goods items a write moves, for the stock rule's reads (core/stockcheck).
        {"stock_pairs", {{"store", T::Text}, {"goods", T::Text}}},
        {"hz", {{"ckcode", T::Text}, {"headcode", T::Text}, {"count", T::Num}, {"price", T::Num}, {"amount", T::Num}}},
        {"sfjctemp",
         {{"headcode", T::Text}, {"jysl", T::Num, "DEFAULT 0"}, {"jyje", T::Num, "DEFAULT 0"},
          {"rksl", T::Num, "DEFAULT 0"}, {"rkje", T::Num, "DEFAULT 0"}, {"cksl", T::Num, "DEFAULT 0"},
          {"ckje", T::Num, "DEFAULT 0"}}},
        {"sfjctemp1",
         {{"headcode", T::Text}, {"上期数量", T::Num}, {"上期金额", T::Num}, {"入库数量", T::Num}, {"入库金额", T::Num},
          {"出库数量", T::Num}, {"出库金额", T::Num}, {"结存数量", T::Num}, {"结存金额", T::Num}}},
    };
    return t;
}

QString columnType(T type, Dialect d) {
    const bool pg = d == Dialect::PostgreSQL;
    switch (type) {
    case T::Text: return QStringLiteral("TEXT");
    case T::Int: return pg ? QStringLiteral("integer") : QStringLiteral("INTEGER");
    case T::Num: return pg ? QStringLiteral("double precision") : QStringLiteral("REAL");
    case T::Counter:
        return pg ? QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case T::Char50: return QStringLiteral("VARCHAR(50)");
    case T::Now:
        return pg ? QStringLiteral("TEXT DEFAULT (to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'))")
                  : QStringLiteral("TEXT DEFAULT (datetime('now','localtime'))");
    }
    return {};
}

// Reserved words are quoted; every other name is written bare, so that PostgreSQL folds it to lower
// case exactly as it folds the bare names of the statements.
QString columnName(const char* name) {
    const QString n = QString::fromUtf8(name);
    return n == QLatin1String("check") ? QStringLiteral("\"check\"") : n;
}

// Whether the layout being written partitions the voucher tables (false: the layout before partitions).
bool byYear(const Table& t, Dialect d, bool partitions = true) {
    return partitions && d == Dialect::PostgreSQL && yearTables().contains(QString::fromUtf8(t.name));
}

// On the server the voucher headers and lines are partitioned by accounting year: a partitioned table's
// keys hold the partition key, so their counter is keyed together with the year. `name` replaces the
// table's own name (the conversion builds the new table beside the old one).
QString createTable(const Table& t, Dialect d, bool temp, const QString& name = QString(), bool partitions = true) {
    const bool partitioned = byYear(t, d, partitions);
    QStringList parts;
    for (const Column& c : t.columns) {
        QString type = columnType(c.type, d);
        if (partitioned && c.type == T::Counter) type = QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY");
        QString col = columnName(c.name) + ' ' + type;
        if (*c.extra) col += ' ' + QString::fromUtf8(c.extra);
        parts << col;
    }
    if (t.tail) parts << QString::fromUtf8(t.tail);
    if (partitioned) parts << QStringLiteral("PRIMARY KEY (id, year)");
    QString head = temp ? QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ") : QStringLiteral("CREATE TABLE ");
    return head + (name.isEmpty() ? QString::fromUtf8(t.name) : name) + QStringLiteral(" (\n  ") +
           parts.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)") +
           (partitioned ? QStringLiteral(" PARTITION BY RANGE (year)") : QString());
}

// A transfer's partner (-1) row points at its shown (+1) row through pair_id.
// The stock balance reads a store's lines from ckv_store_date alone (it covers the figures it sums);
// the query and the summary of a kind over a date range start from ckv_kind_order, which also holds
// the query's order (date, number, line) and the keys of the header, so that the ordered line keys of
// a query come from the index without reading the lines.
// 账务检查 sums every line per store and goods item in that order from ckv_store_goods (no sort), and
// finds the lines of a voucher by period, number and kind, and the vouchers of the lines, from
// ckv_voucher_kind. The closings of a period are read in code order with their figures from qmjc_figures
// (库存预警 for the stores, 账务检查 all of them). 账务检查 pairs the transfer rows from ckv_transfer alone: only
// they are in it, with what pairing compares (bj leads although it is always '5': the file's planner takes a
// partial index as covering and over ckv_kind_order only so).
// The voucher window's header list of a kind is in voucher order, year, period, number: code_kind_order
// gives it (periods are "1".."12": by length, then text).
// The stock check on saving an issue sums one store's lines of one goods item: ckv_store_goods covers it too.
// The voucher window's Find looks a voucher of a kind up by its hand number, earliest year first
// (code_hand_number; with the year in it the planner prefers it to code_kind for that order).
// The header list counts a kind's headers dated after the last sealed day (and those without a date) on
// code_kind_date, the sealed ones kept in ledger_seal_count.
// A scanned barcode finds its goods item through spzd_sptm, which also keeps two items from sharing one
// (an item without a barcode holds NULL, which both engines let repeat).
const char* kIndexes = R"SQL(
CREATE UNIQUE INDEX code_period_number ON code(year, month, dj_id);
CREATE UNIQUE INDEX code_save_token ON code(save_token);
CREATE INDEX code_kind ON code(bj, year, month);
CREATE INDEX code_kind_order ON code(bj, year, length(month), month, dj_id);
CREATE INDEX code_hand_number ON code(voucher_n, bj, year);
CREATE INDEX ckv_voucher ON ckv(dj_id, year, month);
CREATE INDEX ckv_store_date ON ckv(ckcode, rc, headcode, bj, vals, count, amount);
CREATE INDEX ckv_kind_order ON ckv(bj, rc, dj_id, year, month);
CREATE INDEX ckv_goods ON ckv(headcode);
CREATE INDEX ckv_pair ON ckv(pair_id);
CREATE INDEX ckv_transfer ON ckv(bj, pair_id, vals, headcode, count, amount, id) WHERE bj='5';
CREATE INDEX ckv_store_goods ON ckv(ckcode, headcode, rc, vals, count, amount);
CREATE INDEX ckv_voucher_kind ON ckv(year, month, dj_id, bj, rc);
CREATE INDEX qmjc_figures ON qmjc(year, ye, ckcode, headcode, count, amount);
CREATE INDEX spye_goods ON spye(headcode, ckcode);
CREATE INDEX spye_store ON spye(ckcode);
CREATE INDEX czy_name ON czy(name);
CREATE INDEX czyrz_open ON czyrz(czyxm, last_time);
CREATE INDEX bmzd_dh ON bmzd(dh);
CREATE INDEX wlzd_dh ON wlzd(dh);
CREATE INDEX spzd_spjm ON spzd(spjm);
CREATE INDEX spzd_name ON spzd(name);
CREATE UNIQUE INDEX spzd_sptm ON spzd(sptm);
CREATE INDEX kjrl_dates ON kjrl(ksrc, jsrc);
CREATE INDEX code_date ON code(rc);
CREATE INDEX code_kind_date ON code(bj, rc);
CREATE INDEX voucher_history_voucher ON voucher_history(bj, year, month, dj_id);
CREATE INDEX voucher_history_time ON voucher_history(changed_at);
CREATE UNIQUE INDEX stocktake_open ON stocktake(ckcode) WHERE state=0;
)SQL";

// Tables added after the first layout: a database made before gets them when it is opened.
const QStringList& addedTables() {
    static const QStringList t{QStringLiteral("qmjc"), QStringLiteral("voucher_history"), QStringLiteral("save_token"),
                               QStringLiteral("qcjc"), QStringLiteral("login_failure"),
                               QStringLiteral("stocktake"), QStringLiteral("stocktake_line"),
                               QStringLiteral("ledger_seal"), QStringLiteral("ledger_seal_finding"),
                               QStringLiteral("ledger_seal_change"), QStringLiteral("ledger_seal_count")};
    return t;
}

// Columns added to a table of the first layout after it: a database made before gets them when it is
// opened (table, column).
const QList<QPair<QString, QString>>& addedColumns() {
    static const QList<QPair<QString, QString>> c{{QStringLiteral("code"), QStringLiteral("save_token")},
                                                  {QStringLiteral("spzd"), QStringLiteral("sptm")}};
    return c;
}

// Indexes an earlier layout had and this one replaced: dropped when a database is opened.
const char* const kRetiredIndexes[] = {"ckv_kind_date"};

// Lines of stock-in and return vouchers, and of transfer and loss vouchers, with their names.
const char* kViews = R"SQL(
CREATE VIEW ckvview AS
SELECT ckv.id AS id, ckv.rc AS rc, ckv.dj_id AS dj_id, code.voucher_n AS voucher_n,
       spzd.name AS "spzd.name", wlzd.name AS "wlzd.name", bmzd_1.name AS "bmzd_1.name",
       bmzd.name AS "bmzd.name", ckv.count AS count, ckv.price AS price, ckv.amount AS amount,
       ckv.vals AS vals, code.mark_c AS mark_c, code."check" AS "check", code.keep_acc AS keep_acc,
       code.wlcode AS wlcode, code.bmcode AS bmcode, ckv.ckcode AS ckcode, ckv.headcode AS headcode,
       ckv.spdw AS spdw, ckv.abs AS abs, ckv.year AS year, ckv.month AS month, ckv.bj AS bj
FROM ckv
INNER JOIN code ON code.dj_id = ckv.dj_id AND code.year = ckv.year AND code.month = ckv.month
                AND code.bj = ckv.bj
LEFT JOIN spzd ON spzd.headcode = ckv.headcode
LEFT JOIN wlzd ON wlzd.wlcode = code.wlcode
LEFT JOIN bmzd AS bmzd_1 ON bmzd_1.bmcode = ckv.ckcode
LEFT JOIN bmzd ON bmzd.bmcode = code.bmcode
WHERE ckv.bj IN ('1', '2');

CREATE VIEW ckvbstbview AS
SELECT ckv.id AS id, ckv.rc AS rc, ckv.dj_id AS dj_id, code.voucher_n AS voucher_n,
       spzd.name AS "spzd.name", bmzd.name AS "bmzd.name", ckv.count AS count, ckv.price AS price,
       ckv.amount AS amount, ckv.vals AS vals, code.mark_c AS mark_c, code."check" AS "check",
       code.keep_acc AS keep_acc, ckv.ckcode AS ckcode, ckv.headcode AS headcode, ckv.spdw AS spdw,
       ckv.abs AS abs, code.bj AS "code.bj", ckv.bj AS "ckv.bj", ckv.year AS year, ckv.month AS month,
       code.bmcode AS bmcode
FROM ckv
INNER JOIN code ON code.dj_id = ckv.dj_id AND code.year = ckv.year AND code.month = ckv.month
                AND code.bj = ckv.bj
LEFT JOIN spzd ON spzd.headcode = ckv.headcode
LEFT JOIN bmzd ON bmzd.bmcode = ckv.ckcode
WHERE ckv.bj IN ('5', '6');

CREATE VIEW spyeview AS
SELECT spye.id AS id, spye.headcode AS headcode, spzd.name AS name, spye.ckcode AS ckcode,
       spye.count AS count, spye.price AS price, spye.amount AS amount
FROM spye LEFT JOIN spzd ON spzd.headcode = spye.headcode
WHERE trim(spye.month) = '期初';
)SQL";

// The tables whose rows the ledger check reads by period and the triggers that log a write to a checked
// (sealed) period into ledger_seal_change: a line or header whose date is on or before the last sealed
// day or whose period is a sealed one (old row and new row each). The opening balances need none: the
// check compares them with the totals kept at the first closing on every run.
const char* const kSealedTables[] = {"ckv", "code"};

QString sqliteTrigger(const QString& table, const QString& op) {
    const auto sealed = [&](const QString& row) {
        return QStringLiteral("(%1.rc <= (SELECT max(jsrc) FROM ledger_seal) OR EXISTS (SELECT 1 FROM ledger_seal s WHERE "
                              "s.year=%1.year AND s.month=%1.month))")
            .arg(row);
    };
    const auto log = [&](const QString& row) {
        return QStringLiteral("INSERT INTO ledger_seal_change(tbl, row_id, what, year, month, rc) SELECT '%1', %2.id, '%3', "
                              "%2.year, %2.month, %2.rc WHERE %4;")
            .arg(table, row, op, sealed(row));
    };
    QString when, body;
    if (op == QLatin1String("INSERT")) {
        when = sealed(QStringLiteral("NEW"));
        body = log(QStringLiteral("NEW"));
    } else if (op == QLatin1String("DELETE")) {
        when = sealed(QStringLiteral("OLD"));
        body = log(QStringLiteral("OLD"));
    } else {
        when = sealed(QStringLiteral("OLD")) + QStringLiteral(" OR ") + sealed(QStringLiteral("NEW"));
        body = log(QStringLiteral("OLD")) + QLatin1Char(' ') + log(QStringLiteral("NEW"));
    }
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS ledger_seal_%1_%2 AFTER %3 ON %1 WHEN %4 BEGIN %5 END")
        .arg(table, op.toLower(), op, when, body);
}

// The server's: one function for both tables (a trigger's WHEN there takes no subquery). The trigger
// names its table: on a table partitioned by year TG_TABLE_NAME is the partition's name (ckv_y2026).
const char* kPgSealLog = R"SQL(CREATE OR REPLACE FUNCTION ledger_seal_log() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE
  sealed_to text;
  tbl text := CASE WHEN TG_NARGS > 0 THEN TG_ARGV[0] ELSE TG_TABLE_NAME END;
BEGIN
  SELECT max(jsrc) INTO sealed_to FROM ledger_seal;
  IF sealed_to IS NULL THEN
    RETURN NULL;
  END IF;
  IF TG_OP <> 'INSERT' THEN
    IF OLD.rc <= sealed_to OR EXISTS (SELECT 1 FROM ledger_seal s WHERE s.year=OLD.year AND s.month=OLD.month) THEN
      INSERT INTO ledger_seal_change(tbl, row_id, what, year, month, rc) VALUES (tbl, OLD.id, TG_OP, OLD.year, OLD.month, OLD.rc);
    END IF;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    IF NEW.rc <= sealed_to OR EXISTS (SELECT 1 FROM ledger_seal s WHERE s.year=NEW.year AND s.month=NEW.month) THEN
      INSERT INTO ledger_seal_change(tbl, row_id, what, year, month, rc) VALUES (tbl, NEW.id, TG_OP, NEW.year, NEW.month, NEW.rc);
    END IF;
  END IF;
  RETURN NULL;
END
$f$)SQL";

}  // namespace

QStringList sealTriggerNames(Dialect d) {
    QStringList out;
    for (const char* table : kSealedTables) {
        const QString t = QString::fromLatin1(table);
        if (d == Dialect::PostgreSQL)
            out << QStringLiteral("ledger_seal_") + t;
        else
            for (const char* op : {"insert", "update", "delete"}) out << QStringLiteral("ledger_seal_%1_%2").arg(t, QLatin1String(op));
    }
    return out;
}

QStringList sealTriggerStatements(Dialect d) {
    QStringList out;
    if (d == Dialect::PostgreSQL) {
        out << QString::fromUtf8(kPgSealLog);
        for (const char* table : kSealedTables)
            out << QStringLiteral("CREATE TRIGGER ledger_seal_%1 AFTER INSERT OR UPDATE OR DELETE ON %1 FOR EACH ROW EXECUTE "
                                  "FUNCTION ledger_seal_log('%1')")
                       .arg(QLatin1String(table));
        return out;
    }
    for (const char* table : kSealedTables)
        for (const char* op : {"INSERT", "UPDATE", "DELETE"}) out << sqliteTrigger(QString::fromLatin1(table), QLatin1String(op));
    return out;
}

namespace {
// The present (enabled) triggers among `names` (a list of quoted names) or, when empty, of every seal
// trigger: `what` of them. On the server a partitioned table's own, not the copies its partitions carry.
QString presentTriggers(Dialect d, const QString& what, const QString& names) {
    const QString which = names.isEmpty() ? QStringLiteral("LIKE 'ledger_seal%'") : QStringLiteral("IN (%1)").arg(names);
    return d == Dialect::PostgreSQL
               ? QStringLiteral("SELECT %1 FROM pg_trigger t JOIN pg_class c ON c.oid=t.tgrelid JOIN pg_namespace n ON "
                                "n.oid=c.relnamespace WHERE n.nspname=current_schema() AND NOT t.tgisinternal AND "
                                "t.tgparentid=0 AND t.tgenabled<>'D' AND t.tgname %2")
                     .arg(what.isEmpty() ? QStringLiteral("t.tgname") : what, which)
               : QStringLiteral("SELECT %1 FROM sqlite_master WHERE type='trigger' AND name %2")
                     .arg(what.isEmpty() ? QStringLiteral("name") : what, which);
}
}  // namespace

QString presentSealTriggerCount(Dialect d, const QString& prefix) {
    QStringList names;
    for (const QString& n : sealTriggerNames(d))
        if (n.startsWith(prefix)) names << QLatin1Char('\'') + n + QLatin1Char('\'');  // the program's own names
    return QLatin1Char('(') + presentTriggers(d, QStringLiteral("count(*)"), names.join(QLatin1Char(','))) + QLatin1Char(')');
}

QStringList presentSealTriggers(Connection& conn) {
    const RecordSet rs = conn.query(presentTriggers(conn.dialect(), QString(), QString()) + QStringLiteral(" ORDER BY 1"));
    QStringList out;
    for (int r = 0; r < rs.rowCount(); ++r) out << rs.value(r, 0).toString().toLower();
    return out;
}

QStringList ensureSealTriggers(Connection& conn) {
    QStringList created;
    if (conn.isReadOnly()) return created;
    const QStringList present = presentSealTriggers(conn);
    const QStringList names = sealTriggerNames(conn.dialect());
    const QStringList statements = sealTriggerStatements(conn.dialect());
    const bool pg = conn.dialect() == Dialect::PostgreSQL;
    bool functionMade = false;
    for (int i = 0; i < names.size(); ++i) {
        if (present.contains(names[i])) continue;
        if (pg && !functionMade) {
            conn.execScript(statements.first());
            functionMade = true;
        }
        if (pg) conn.execScript(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(names[i], names[i].mid(12)));
        conn.execScript(statements.at(pg ? i + 1 : i));
        created << names[i];
    }
    return created;
}

namespace {
QStringList layoutStatements(Dialect d, bool partitions) {
    QStringList out;
    for (const Table& t : tables()) {
        out << createTable(t, d, false, QString(), partitions);
        // Rows of a year without a partition of its own (not in the calendar) are kept here.
        if (byYear(t, d, partitions))
            out << QStringLiteral("CREATE TABLE %1_default PARTITION OF %1 DEFAULT").arg(QString::fromUtf8(t.name));
    }
    out << indexStatements(d) << viewStatements();
    out << sealTriggerStatements(d);
    return out;
}
}  // namespace

QStringList statements(Dialect d) { return layoutStatements(d, true); }

QStringList unpartitionedStatements(Dialect d) { return layoutStatements(d, false); }

QStringList indexStatements(Dialect d) {
    QStringList out;
    for (const QString& st : QString::fromUtf8(kIndexes).split(';', Qt::SkipEmptyParts)) {
        QString statement = st.trimmed();
        if (statement.isEmpty()) continue;
        // A unique index of a partitioned table holds the year. A save token is random and a save sent
        // again after a lost answer carries its voucher's date and so its year: the pair stays unique
        // where the token alone was, and the look-up by the token alone reads each year's index.
        if (d == Dialect::PostgreSQL && statement.contains(QLatin1String("code_save_token")))
            statement.replace(QLatin1String("code(save_token)"), QLatin1String("code(save_token, year)"));
        out << statement;
    }
    return out;
}

QStringList viewStatements() {
    QStringList out;
    for (const QString& st : QString::fromUtf8(kViews).split(';', Qt::SkipEmptyParts))
        if (!st.trimmed().isEmpty()) out << st.trimmed();
    return out;
}

QStringList yearTables() { return {QStringLiteral("code"), QStringLiteral("ckv")}; }

QString createStatement(const QString& table, Dialect d, const QString& name) {
    for (const Table& t : tables())
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) == 0) return createTable(t, d, false, name);
    return {};
}

QStringList scratchStatements(Dialect d) {
    QStringList out;
    for (const Table& t : scratchTables()) out << createTable(t, d, true);
    return out;
}

QString counterColumn(const QString& table) {
    for (const Table& t : tables())
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) == 0)
            for (const Column& c : t.columns)
                if (c.type == T::Counter) return QString::fromUtf8(c.name);
    return {};
}

int textLength(const QString& table, const QString& column) {
    for (const Table& t : tables())
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) == 0)
            for (const Column& c : t.columns)
                if (column.compare(QString::fromUtf8(c.name), Qt::CaseInsensitive) == 0)
                    return c.type == T::Char50 ? 50 : 0;
    return 0;
}

QStringList tableNames() {
    QStringList out;
    for (const Table& t : tables()) out << QString::fromUtf8(t.name);
    return out;
}

QStringList columnList(const QString& table) {
    QStringList out;
    for (const Table& t : tables())
        if (table.compare(QString::fromUtf8(t.name), Qt::CaseInsensitive) == 0)
            for (const Column& c : t.columns) out << columnName(c.name);
    return out;
}

namespace {
Dialect dialectOf(Connection& conn) { return conn.dialect(); }
}  // namespace

void create(Connection& conn) {
    Transaction tx(conn);
    for (const QString& st : statements(dialectOf(conn))) conn.execScript(st);
    conn.exec("INSERT INTO schema_info(version) VALUES (?)", {kVersion});
    tx.commit();
}

void createParameterTable(Connection& conn) {
    for (const Table& t : tables())
        if (qstrcmp(t.name, "stcs") == 0) conn.execScript(createTable(t, dialectOf(conn), false));
}

QStringList requiredTables() {
    return {"ztinfo", "kjrl",  "bmzd", "wlzd",        "spzd",    "spye",        "code",
            "ckv",    "czyzd", "czy",  "czyrz",       "stcs",    "dh_codedict", "ckvview",
            "ckvbstbview", "spyeview"};
}

namespace {
// "CREATE [UNIQUE] INDEX name ON ..." -> name
QString indexName(const QString& statement) {
    const QStringList words = statement.simplified().split(' ');
    const int on = words.indexOf(QStringLiteral("ON"));
    return on > 0 ? words.at(on - 1) : QString();
}
}  // namespace

QStringList ensureTables(Connection& conn) {
    QStringList created;
    if (conn.isReadOnly()) return created;
    // Only the tables added after the first layout: a database that lacks one of the others is damaged,
    // and start-up says so instead of making it look whole.
    for (const Table& t : tables()) {
        const QString name = QString::fromUtf8(t.name);
        if (!addedTables().contains(name) || conn.tableExists(name)) continue;
        conn.execScript(createTable(t, dialectOf(conn), false));
        created << name;
    }
    const bool pg = dialectOf(conn) == Dialect::PostgreSQL;
    for (const auto& [table, column] : addedColumns()) {
        const bool present =
            pg ? conn.scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                            "table_schema=current_schema() AND table_name=? AND column_name=?"),
                             {table, column})
                         .toInt() > 0
               : [&] {
                     // The file's SQLite has no pragma_table_info(): the pragma's rows, name in column 1.
                     const RecordSet rs = conn.query(QStringLiteral("PRAGMA table_info(%1)").arg(table));
                     for (int r = 0; r < rs.rowCount(); ++r)
                         if (rs.value(r, 1).toString().compare(column, Qt::CaseInsensitive) == 0) return true;
                     return false;
                 }();
        if (present) continue;
        conn.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(table, column));
        created << table + QLatin1Char('.') + column;
    }
    return created;
}

QStringList ensureIndexes(Connection& conn) {
    QStringList created;
    if (conn.isReadOnly()) return created;
    // Only the missing ones: on the server even a CREATE INDEX IF NOT EXISTS waits for the table's lock.
    const bool pg = dialectOf(conn) == Dialect::PostgreSQL;
    const RecordSet have = conn.query(
        pg ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname=current_schema()")
           : QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"));
    QSet<QString> present;
    for (int r = 0; r < have.rowCount(); ++r) present.insert(have.value(r, 0).toString().toLower());
    // A table added since the first layout that the database lacks (its name is returned too).
    created << ensureTables(conn);
    for (const QString& st : indexStatements(conn.dialect())) {
        const QString name = indexName(st);
        if (name.isEmpty() || present.contains(name.toLower())) continue;
        QString sql = st;
        sql.replace(QRegularExpression(QStringLiteral("^CREATE (UNIQUE )?INDEX ")),
                    QStringLiteral("CREATE \\1INDEX IF NOT EXISTS "));
        conn.execScript(sql);
        created << name;
    }
    created << ensureSealTriggers(conn);
    for (const char* retired : kRetiredIndexes)
        if (present.contains(QString::fromLatin1(retired)))
            conn.execScript(QStringLiteral("DROP INDEX IF EXISTS ") + QString::fromLatin1(retired));
    return created;
}

void ensureScratchTables(Connection& conn) {
    conn.ensureScratchTables();
}

}  // namespace tv::schema
