#pragma once
#include "store/recordset.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tv {

class Connection;
class Session;

// 账务检查: what the stored ledger must agree with, looked at on the whole database.
//
// - 结存: every store x goods closing quantity and amount of the stock balance equals a recomputation
//   over the opening balances and the lines (the two differ only in how a period line finds its voucher
//   header; a pair where they differ is named with both closings);
// - 期末结存: the closings kept for the last closed period equal the lines summed to its end;
// - 单据: every header has lines and every line a header; every transfer +1 row has exactly one -1
//   partner with the same goods, quantity and amount (and no -1 row is left without one); no two
//   vouchers of a kind share a number within a period;
// - 编码: every goods and store code of the lines and opening balances is a final-level entry of its
//   dictionary; point_h and zzbj of the three dictionaries agree with the codes and the code structure;
//   an entry in use (or a parent) has used_tag set;
// - 日历: the periods of the accounting calendar follow one another without gap or overlap;
// - 结账后修改: no voucher of a closed period was changed after its closing;
// - 期初: while a period is closed, the opening lines give the totals kept at the first closing;
// - 保存标识: no two vouchers carry one save token;
// - 负库存: under 负库存 = 禁止, no store's quantity of a goods item is below zero at the end of any day;
// - 结账后被改动: no line, header or opening row of a sealed period was written after it was checked at its
//   closing (logged by triggers in ledger_seal_change), and the triggers are all there;
// - 盘点: every completed stocktake's loss and gain vouchers exist and carry its differences, goods item by
//   goods item, in its store.
struct LedgerFinding {
    // 检查项目: "结存", "期末结存", "单据", "调拨", "单号", "编码", "级别", "使用标志", "日历", "结账后修改", "期初",
    // "保存标识", "负库存", "盘点", "结账后被改动"
    QString check;
    QString text;    // what is wrong, in a storekeeper's words (the tables and columns in brackets after)
    QString advice;  // what to do about it
    // The voucher the finding is about (number 0: none).
    qint64 number = 0;
    int year = 0;
    QString month;
    QString bj;
    QString date;
    qint64 codeId = 0;  // the header row (0 when the voucher has none)
    // The dictionary entry or row the finding is about, when it is no voucher's ("spzd 0101001").
    QString entry;

    // One line for the command line: check, voucher (kind number date) or entry, text, what to do.
    QString line() const;
    // The voucher's kind as the windows name it ("入库单"); empty when none.
    QString kindName() const;
};

// The checks run one after another in one snapshot, each adding its findings. The lines are read in as few
// passes as the checks allow, none of them per row: the closings kept for the last closed period against
// the lines up to its end (ckv_store_goods, in code order beside qmjc_figures), the vouchers of the lines
// grouped on ckv_voucher_kind beside the headers, the transfer rows from ckv_transfer (paired by id in the
// program); the codes the lines use are found one after another on their indexes.
class LedgerCheck {
public:
    // Runs every check; the closing figures are taken on `date` or on the last line's date when later.
    // Closed periods are checked when they are closed (seal()); afterwards a run reports the findings kept
    // then and looks only at the lines after them, unless a write to a closed period was logged since, the
    // logging triggers are missing or a closed period has no seal: then it looks at everything, as on a
    // database from before the seals (and on the program's writable connection seals those periods first).
    static QList<LedgerFinding> run(Session& session, const QDate& date);

    // Brings the seals up to the calendar, in one transaction (the closing's when it calls it): removes the
    // seals of periods no longer closed (with their findings, and the logged writes of no seal left) and
    // checks the closed periods after the last seal still in force, their lines and headers only, keeping
    // the findings by period in ledger_seal_finding and a row per period in ledger_seal.
    static void seal(Connection& conn);

    // How many headers of one kind there are. While the seals' counts of the headers dated up to the last
    // sealed day (ledger_seal_count) are the headers' as they are (every seal has its count of the kind, the
    // triggers that log writes to the sealed days into ledger_seal_change are there on the headers and have
    // logged none), those counts and the headers dated after that day or without a date, counted in the
    // same statement; otherwise every header counted.
    struct HeaderCount {
        qint64 count = 0;
        bool sealed = false;  // the seals' counts stood for the headers dated up to sealedTo
        QString sealedTo;     // the last sealed day
        int lastYear = 0;     // the last sealed period in voucher order
        QString lastMonth;
    };
    static HeaderCount headerCount(Connection& conn, const QString& bj);

    // The findings as rows for a grid and its export: 检查项目, 单据类型, 单据号, 日期, 期间, 对象, 说明,
    // 处理办法, then the hidden keys bj and code_id.
    static RecordSet rows(const QList<LedgerFinding>& findings);
};

}  // namespace tv
