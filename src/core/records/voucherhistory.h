#pragma once
#include "store/connection.h"
#include "store/recordset.h"

#include <QDate>
#include <QString>
#include <functional>

namespace tv {

class Connection;
class Session;

// The record of every change of a voucher: table voucher_history, one row per change, written in the
// change's own transaction (a change that is rolled back leaves no row). The program only adds rows.
//
//   id           counter, in writing order
//   czyname      the operator who made the change
//   changed_at   'YYYY-MM-DD HH:MM:SS', local time of the session's clock
//   action       新增 (a new voucher saved) | 修改 (a stored voucher saved again, header or lines) |
//                删除行 (a line deleted, the voucher stays) | 删除 (the voucher deleted, also by its last
//                line) | 记账 | 取消记账 | 初始化 (数据库初始化 emptied the vouchers) | 结账 / 反结账 (a
//                period closed with every earlier one, or reopened with every later one: year and month
//                name it, rc its last or first day; bj, dj_id and the JSON are NULL)
//   bj           the voucher's kind as code.bj ('1' stock-in, '2' return, '5' transfer, '6' loss,
//                '7' gain);
//                NULL for 初始化
//   year, month, dj_id
//                the voucher's period and number: after the change, before it for 删除; NULL for 初始化
//   rc           the voucher's date 'YYYY-MM-DD' (after the change, before it for 删除)
//   before_json, after_json
//                the voucher before and after the change as compact JSON text, NULL before 新增 and
//                after 删除:
//                {"header":{"dj_id":1,"voucher_n":null,"wlcode":"..","bmcode":"..","rc":"2026-12-13",
//                           "mark_c":"..","check":null,"keep_acc":null,"abs":null,"year":2026,"month":"12"},
//                 "lines":[{"id":7,"headcode":"..","ckcode":"..","spdw":"..","count":1,"price":2.5,
//                           "amount":2.5,"abs":null,"vals":1,"pair_id":null}, ...]}   (lines in id order;
//                a transfer's -1 rows are among them)
//                初始化: before_json {"vouchers":n,"lines":m}, after_json NULL.
class VoucherHistory {
public:
    struct Key {
        QString bj;
        int year = 0;
        QString month;
        int dj_id = 0;
    };

    // The stored voucher as the JSON text above; empty when neither its header nor a line is stored.
    static QString snapshot(Connection& db, const Key& key);
    // The same as two reads for a write's batch, and the text from their results.
    static QList<Statement> snapshotReads(const Key& key);
    static QString snapshotOf(const RecordSet& header, const RecordSet& lines);
    // The row write() stores, as a statement for a write's batch.
    static Statement row(Session& session, const QString& action, const Key& key, const QString& before,
                         const QString& after);
    // Writes one row for the session's operator at the session's time. rc is read from the snapshot
    // after the change (before it when there is none after).
    static void write(Session& session, const QString& action, const Key& key, const QString& before,
                      const QString& after);
    // The entry of 数据库初始化, before the vouchers are emptied (counts them).
    static void writeInitialisation(Session& session);

    struct Filter {
        QDate from, to;    // changed_at within [from, to] when valid
        QString operatorName;  // exact, when given
        QString bj;            // kind, when given
        int dj_id = 0;         // number, when non-zero
        int year = 0;          // with month: one voucher's period, when non-zero
        QString month;
    };
    // What a change did, in words: the header fields that changed, the number of lines and their amount
    // before and after ("行数 2→1；金额 60.00→50.00；记账 →system").
    static QString describe(const QString& before, const QString& after);

    // The name of a code for changes(): table "wlzd", "bmzd" or "spzd"; empty when unknown.
    using NameOf = std::function<QString(const QString& table, const QString& code)>;
    // The change field by field, in words: each header field that changed ("供应商：01 华达 → 02 金鑫"), each
    // line added or removed with its goods, department and figures ("增加行：商品 0101 打印纸，…"), each line
    // changed with the fields that changed ("修改行 商品 0101 打印纸：数量 2 → 3，金额 6.00 → 9.00"), joined
    // by "；". A new voucher lists its lines as added, a deleted one as removed.
    static QString changes(const QString& bj, const QString& before, const QString& after, const NameOf& nameOf = {});

    // The rows that pass the filter, newest first, with a caption column for the kind (kind_name), the
    // change in words (summary), the change field by field (changes) and the period as "2026-12" (period).
    static RecordSet list(Connection& db, const Filter& filter);
    // The operators the filter offers: every operator's name, in the order of their numbers.
    static QStringList operatorNames(Connection& db);
};

}  // namespace tv
