#pragma once
#include "core/onhand/stockcheck.h"
#include "core/records/voucherhistory.h"
#include "core/terms/message.h"
#include "core/terms/reporttable.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tv {

class Connection;
class Session;

// 盘点: a count of one store on a date (tables stocktake and stocktake_line).
//
// Starting a count lists every goods item the store holds on the count's date (of one goods category when
// one is chosen) with its book quantity and amount as StockOnHand gives them, every voucher counted, posted
// or not; the price a difference is valued at is the store's average price (book amount / book quantity),
// the goods' unit price (spzd.spdj) when the book quantity is zero. Counted quantities are entered by
// goods item (typed, scanned, imported); an item found that is not listed is added with its book
// quantity at that moment.
//
// Movements during the count. The vouchers of the store saved while the count is going on (new, edited or
// deleted, dated on or before the count's date) change its book. Each line keeps the voucher history's
// last id when its book quantity was read (book_mark) and when its counted quantity was entered
// (count_mark). The rule: a change saved after the book was read and before the quantity was entered is
// counted in (the counter saw the shelf after the goods moved); a change saved after the quantity was
// entered is not (the counter saw the shelf before). So
//     difference = counted - (book + the movements counted in),
// and after completion the store holds the counted quantity plus the movements the count did not see.
// A line without a counted quantity is not counted and makes no difference.
//
// Completion (完成盘点, its own right) writes, in one transaction, a loss voucher (报损单, remark 盘亏) of
// the lines counted short and a gain voucher (盘盈单, remark 盘盈) of those counted over, dated the count's
// date, through the voucher store's rules (closed periods, numbering, stock, history); the count keeps
// every line, also those without difference, and the numbers of its vouchers, whose header remark names
// the count ("盘点单 7"). A completed or voided count is read-only; voiding a count leaves nothing behind.
class Stocktake {
public:
    static const QString kRight;          // 盘点: the window, starting, counting, voiding
    static const QString kCompleteRight;  // 完成盘点
    enum class State { Counting = 0, Completed = 1, Voided = 2 };
    static QString stateName(State s);  // 盘点中, 已完成, 已作废

    struct Header {
        qint64 id = 0;
        int number = 0;
        QString store, storeName;
        QDate date;
        QString category, categoryName;
        State state = State::Counting;
        QString startedBy, startedAt, counter, completedBy, completedAt;
        std::optional<VoucherHistory::Key> loss, gain;
    };
    struct Line {
        qint64 id = 0;
        QString headcode, name, unit, spec;
        double bookCount = 0, bookAmount = 0, price = 0;
        std::optional<double> counted;
        QString countedBy, countedAt;
        bool added = false;
        double moved = 0;                // movements counted in
        std::optional<double> diff;      // counted - (book + moved); none while not counted
        double diffAmount = 0;           // diff x price, to the cent
        qint64 bookMark = 0, countMark = 0;
    };
    // One change of a voucher of the store saved during the count, per goods item.
    struct Movement {
        qint64 historyId = 0;
        QString action, kindName, changedAt, operatorName, date;
        int number = 0;
        QString headcode, name;
        double count = 0;      // into the store (negative: out of it)
        bool countedIn = false;  // the line's counted quantity was entered after it (or is not yet)
    };
    struct Sheet {
        Header header;
        QList<Line> lines;  // in goods code order
        QList<Movement> movements;
        int countedLines() const;
        double totalDiffAmount() const;
    };

    explicit Stocktake(Session& session);

    // The counts, latest first (columns id, number, ckcode, store_name, rc, state, state_name, started_by,
    // counter, completed_by).
    RecordSet list();
    // The count in progress of a store; 0 when none.
    qint64 openCountOf(const QString& store);
    // The store's latest count that was not voided; 0 when none.
    qint64 latestCountOf(const QString& store);

    struct Started {
        qint64 id = 0;
        std::optional<Refusal> refusal;
    };
    // Fields a refusal of start names.
    enum Field : int { StoreField = 1, DateField, CategoryField, GoodsField, QuantityField };
    // Starts a count of the store (a final-level department of the store categories) on the date (not after
    // today); category: a goods code whose items alone are listed, empty for all. Refused while the store
    // has a count in progress.
    Started start(const QString& store, const QDate& date, const QString& category = QString());

    Sheet load(qint64 id);

    // Enters a counted quantity of a goods item (code) on a count in progress: replaces the quantity, or
    // adds to it (a scan adds one). An item not listed is added. Refused: no such final-level goods item,
    // a quantity below zero, a count no longer in progress.
    std::optional<Refusal> enterCount(qint64 id, const QString& headcode, double quantity, bool add = false);
    // Several at once, in one transaction (a file's): the first refusal leaves every one unentered.
    std::optional<Refusal> enterCounts(qint64 id, const QList<QPair<QString, double>>& counts, bool add = false);
    // Clears a line's counted quantity (not counted).
    std::optional<Refusal> clearCount(qint64 id, const QString& headcode);
    // 盘点人: who counted, as typed.
    std::optional<Refusal> setCounter(qint64 id, const QString& counter);

    // The stores the loss voucher of a completion would leave short at a later date (asked before under
    // 负库存 = 提示); the accepted ones are handed to complete.
    QList<StockCheck::Shortfall> completionShortfalls(qint64 id);
    struct Completed {
        std::optional<Refusal> refusal;
        std::optional<VoucherHistory::Key> loss, gain;
    };
    // Refused without the right 完成盘点, for a count no longer in progress, and by the vouchers' rules.
    Completed complete(qint64 id, const QList<StockCheck::Shortfall>& accepted = {});
    // 作废: a count in progress is removed with its lines; refused for a completed one.
    std::optional<Refusal> voidCount(qint64 id);

    // The count as a table for the export and the handheld terminal: 商品编码, 商品名称, 单位, 规格, then
    // (withBook) 账面数量 and, for a completed count, 期间变动, 实盘数量, 差异数量, 单价, 差异金额; a count in
    // progress exports 实盘数量 empty to be filled in.
    static ReportTable table(const Sheet& sheet, bool withBook);

private:
    struct Book {
        double count = 0, amount = 0;
    };
    QHash<QString, Book> bookOf(Connection& db, const QString& store, const QDate& date);
    static qint64 historyMark(Connection& db);
    std::optional<Refusal> refuseUnlessCounting(Connection& db, qint64 id);
    std::optional<Refusal> addLine(Connection& db, qint64 id, const QString& headcode,
                                   std::optional<QHash<QString, Book>>& book);
    void computeMovements(Connection& db, Sheet& sheet);

    Session& m_session;
};

}  // namespace tv
