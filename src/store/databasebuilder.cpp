/*
 * Builds a new database file with the rows the program needs before first use, and brings an
 * existing database up to date with parameters and operator rights added since it was made.
 * createDelivered replaces the file, creates the schema and calls writeMetadata. writeMetadata
 * writes the code structure, a monthly calendar, the voucher field dictionary, the parameters and
 * the operator system with every right, all in one transaction. bringUpToDate ensures the tables,
 * adds any missing parameter and ends with grantBuiltInRights. Both return at once on a read-only
 * connection.
 */
#include "store/databasebuilder.h"

#include "store/connection.h"
#include "store/passwordhash.h"
#include "store/rights.h"
#include "store/schema.h"
#include "store/yearpartitions.h"

#include <QFile>

namespace tv {

void DatabaseBuilder::createDelivered(const QString& file, const QString& key, const QString& systemPassword,
                                      const QDate& today) {
    // The result of remove is not checked: when no file exists it just returns false and creation
    // goes on.
    QFile::remove(file);
    auto conn = Connection::open(file, key, Connection::OpenMode::Create);
    // The schema must exist before writeMetadata, which only inserts rows.
    schema::create(*conn);
    writeMetadata(*conn, systemPassword, today);
}

void DatabaseBuilder::writeMetadata(Connection& conn, const QString& systemPassword, const QDate& today) {
    // Every insert below runs in this transaction, and commit is its last statement, so an
    // exception on the way leaves none of it committed.
    Transaction tx(conn);
    // Partners 2+2, departments 2+2, goods 2+2+3.
    conn.exec("INSERT INTO ztinfo VALUES (2,2,2,0, 2,2,2,0, 3,2,2,3,0,0,0)");

    // Monthly periods, two years back and three ahead of today.
    for (int y = today.year() - 2; y <= today.year() + 3; ++y)
        for (int m = 1; m <= 12; ++m) {
            // Six years of twelve periods gives 72 kjrl rows; ye holds the month number and bj
            // starts at 0.
            const QDate first(y, m, 1);
            // jsrc is the day before the next month's first: for month 2 that is the 28th, or the
            // 29th in a leap year, and for month 12 it is the 31st.
            conn.exec("INSERT INTO kjrl(year, ye, ksrc, jsrc, bj) VALUES (?,?,?,?,0)",
                      {y, m, first, first.addMonths(1).addDays(-1)});
        }

    // Header positions 0..11 and line columns of the voucher windows.
    struct Dict {
        const char* table;
        // Position within the table's window as the code writes it: 1 to 12 for code, 1 to 7 for
        // ckv.
        int xh;
        const char* column;
        const char* caption;
        const char* type;
        int length;
        const char* nullbj;
        const char* entry;
    };
    // Each entry becomes one dh_codedict row, 19 in all, with can_show fixed at '1'; the length
    // goes into colm_cd and entry into CHECK_value.
    const Dict dict[] = {
        {"code", 1, "dj_id", "单 据 号", "NUME", 10, "1", "INP"},
        {"code", 2, "voucher_n", "手 工 号", "NUME", 10, "0", "INP"},
        {"code", 3, "wlcode", "供应商", "CHAR", 20, "0", "TXT"},
        {"code", 4, "bmcode", "采购部门", "CHAR", 20, "0", "TXT"},
        {"code", 5, "bj", "类  别", "CHAR", 1, "0", "INP"},
        {"code", 6, "rc", "日  期", "DATE", 10, "1", "INP"},
        {"code", 7, "mark_c", "制   单", "CHAR", 20, "1", "INP"},
        {"code", 8, "check", "复  核", "CHAR", 20, "0", "INP"},
        {"code", 9, "keep_acc", "记  账", "CHAR", 20, "0", "INP"},
        {"code", 10, "abs", "摘  要", "CHAR", 40, "0", "INP"},
        {"code", 11, "year", "会计年度", "NUME", 4, "1", "INP"},
        {"code", 12, "month", "会计期间", "CHAR", 2, "1", "INP"},
        {"ckv", 1, "headcode", "商品编码", "CHAR", 20, "1", "INP"},
        {"ckv", 2, "ckcode", "部门", "CHAR", 20, "1", "INP"},
        {"ckv", 3, "spdw", "单位", "CHAR", 10, "0", "INP"},
        {"ckv", 4, "count", "数量", "NUME", 12, "1", "INP"},
        {"ckv", 5, "price", "单价", "NUME", 12, "1", "INP"},
        {"ckv", 6, "amount", "金额", "NUME", 14, "1", "INP"},
        {"ckv", 7, "abs", "备注", "CHAR", 40, "0", "INP"},
    };
    for (const Dict& d : dict)
        conn.exec("INSERT INTO dh_codedict(table_code, can_show, xh, colm_code, colm_name, colm_type, colm_cd, "
                  "nullbj, CHECK_value) VALUES (?,'1',?,?,?,?,?,?,?)",
                  {QString::fromUtf8(d.table), d.xh, QString::fromUtf8(d.column), QString::fromUtf8(d.caption),
                   QString::fromUtf8(d.type), d.length, QString::fromUtf8(d.nullbj), QString::fromUtf8(d.entry)});

    const char* params[][3] = {
        {"公司名称", "本单位", "单位名称，显示在桌面和打印的表头"},
        {"地址", "", "单位地址"},
        {"电话", "", "联系电话"},
        {"灯光控制", "False", "是否使用灯光控制"},
        {"打印机类型", "False", "是否使用针式打印机"},
        {"账单是否预览", "True", "打印账单前是否先预览"},
        {"存款口令", "", "存款口令"},
        {"打印时是否要选择打印机", "False", "打印时是否先选择打印机"},
        {"负库存", "提示", "报损、退货、调拨使结存为负时：允许、提示 或 禁止"},
        {"扫码累加", "是", "扫描上一行的商品时：是 数量加一，否 另起一行"},
    };
    // xh numbers the parameters 1 to 10 in array order. The last two are the ones bringUpToDate
    // adds, so a new database already has them and its count check skips them.
    int xh = 1;
    for (const auto& p : params)
        conn.exec("INSERT INTO stcs(sm, valuenr, lx, xh, ToolTipText) VALUES (?,?,'st',?,?)",
                  {QString::fromUtf8(p[0]), QString::fromUtf8(p[1]), xh++, QString::fromUtf8(p[2])});

    // insert returns the generated czy_no, which every right row below carries as czy_id; the
    // password is stored only as its hash.
    const qint64 sysNo = conn.insert("INSERT INTO czyzd(czy_name, czy_pass, sys_tag) VALUES ('system', ?, 1)",
                                     {passwordhash::hash(systemPassword)}, QStringLiteral("czy_no"));
    for (const QString& r : allRights())
        conn.exec("INSERT INTO czy(name, czy_id, nr) VALUES ('system', ?, ?)", {sysNo, r});
    // On a server, the calendar's years get their partitions of the vouchers.
    YearPartitions::ensure(conn);
    tx.commit();
}

void DatabaseBuilder::bringUpToDate(Connection& conn) {
    // On a read-only connection nothing is ensured or added.
    if (conn.isReadOnly()) return;
    schema::ensureTables(conn);
    // The parameters added after the first layout, each written only when it is missing: an up-to-date
    // database is not locked for them.
    const QStringList added[] = {
        {QStringLiteral("负库存"), QStringLiteral("提示"), QStringLiteral("报损、退货、调拨使结存为负时：允许、提示 或 禁止")},
        {QStringLiteral("扫码累加"), QStringLiteral("是"), QStringLiteral("扫描上一行的商品时：是 数量加一，否 另起一行")},
    };
    // Each parameter is looked up by sm among the lx='st' rows. A missing one gets an xh one past
    // the highest, or 1 when stcs is empty. These writes run without a transaction of their own.
    if (conn.tableExists(QStringLiteral("stcs")))
        for (const QStringList& p : added)
            if (conn.scalar("SELECT count(*) FROM stcs WHERE sm=? AND lx='st'", {p[0]}).toInt() == 0)
                conn.exec("INSERT INTO stcs(sm, valuenr, lx, xh, ToolTipText) VALUES (?, ?, 'st', "
                          "(SELECT coalesce(max(xh), 0) + 1 FROM stcs), ?)",
                          {p[0], p[1], p[2]});
    // Runs last, after the tables it reads have been ensured.
    grantBuiltInRights(conn);
}

int DatabaseBuilder::grantBuiltInRights(Connection& conn) {
    if (conn.isReadOnly()) return 0;
    // Built-in operators are those with sys_tag=1, such as system from writeMetadata.
    const RecordSet builtIn = conn.query("SELECT czy_no, czy_name FROM czyzd WHERE sys_tag=1");
    QList<QVariantList> missing;
    for (int r = 0; r < builtIn.rowCount(); ++r) {
        const QVariant no = builtIn.value(r, 0), name = builtIn.value(r, 1);
        // Held rights are matched by operator name, while the rows added below also carry the
        // number from czyzd.
        const RecordSet held = conn.query("SELECT nr FROM czy WHERE name=?", {name});
        QStringList have;
        for (int h = 0; h < held.rowCount(); ++h) have << held.value(h, 0).toString();
        // Example: two built-in operators that each lack one right give two missing rows and a
        // return of 2.
        for (const QString& right : allRights())
            if (!have.contains(right)) missing << QVariantList{name, no, right};
    }
    // Written only when a right is missing: an up-to-date database is not locked for it.
    if (missing.isEmpty()) return 0;
    // All reads are finished before the transaction opens, so it holds just the inserts, which
    // commit together.
    Transaction tx(conn);
    for (const QVariantList& row : std::as_const(missing)) conn.exec("INSERT INTO czy(name, czy_id, nr) VALUES (?,?,?)", row);
    tx.commit();
    return int(missing.size());
}

}  // namespace tv
