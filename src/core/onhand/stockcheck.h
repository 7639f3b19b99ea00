#pragma once
#include "core/terms/message.h"
#include "core/records/voucherhistory.h"
#include "store/connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace tv {

// The stock rule: no write may leave a store's quantity of a goods item below zero, at the write's date
// or at any later date of the history. A store's quantity at the end of a date counts its opening
// balance and every stored line up to that date, posted or not, signed by vals. System parameter
// 负库存: 允许 (no check), 提示 (the operator is asked; default), 禁止 (refused).
//
// Every write that can lower a quantity runs this one rule: a new or edited voucher of any kind (a
// stock-in edited down, a transfer's goods or store changed), a line or a voucher deleted, opening
// balances changed. The write describes what it will store (its moves) and which stored voucher it
// replaces; the rule reads, inside the write's transaction, the history of every store and goods item
// either touches and computes the running quantities as they will be. Its reads are statements that a
// server receives in one request with the write's other reads (addReads), the decision is C++ (below).
class StockCheck {
public:
    enum class Mode { Allow, Ask, Refuse };
    static const QString kParameter;  // 负库存
    static Mode mode(Connection& db);
    static Mode modeOf(const QString& value);

    // A quantity the write moves: positive into the store, negative out of it, on a date (invalid: the
    // opening balance, before every date).
    struct Move {
        QString store;
        QString goods;
        double count = 0;
        QDate date;
    };
    // A store whose quantity of a goods item the write would leave below zero: the lowest it would hold
    // at the end of a date on or after the write's own.
    struct Shortfall {
        QString store, storeName;
        QString goods, goodsName;
        double quantity = 0;  // what the store would hold
        QString question() const;  // <商品> 在 <仓库> 的结存将为 <n>，是否继续保存？
        bool operator==(const Shortfall& o) const;
    };

    // What a write replaces: the stored lines of one voucher (a key that holds nothing for a new
    // voucher), or the stored opening lines of stores and goods items (each given pair's).
    struct Replaced {
        VoucherHistory::Key voucher{QString(), 0, QString(), 0};
        bool opening = false;  // the moves replace the opening lines of their stores and goods items
    };

    // One check: the reads added to a batch, then the decision from the batch's results.
    class Rule {
    public:
        Rule(Replaced replaced, QList<Move> planned);
        // Whether the write can lower any quantity at all (else the rule reads nothing and passes).
        bool needed() const { return m_needed; }
        // Appends the rule's reads to batch (nothing when not needed); on a server they take the locks of
        // the stores and goods items first, so two writes of the same ones check one after the other.
        void addReads(QList<Statement>& batch, Dialect dialect);
        // The shortfalls, from the results of the batch; without names.
        QList<Shortfall> shortfalls(const QList<RecordSet>& results) const;
        // The parameter 负库存 as read with the batch.
        Mode mode(const QList<RecordSet>& results) const;

    private:
        Replaced m_replaced;
        QList<Move> m_planned;
        bool m_needed = false;
        int m_first = -1;    // index of the rule's first statement in the batch
        int m_history = -1;  // the history's, followed by the opening's and the replaced lines'

    };

    // The shortfalls of a write (for the question asked before saving under 提示), with names.
    static QList<Shortfall> shortfalls(Connection& db, const Replaced& replaced, const QList<Move>& planned);

    // The rule inside the write's transaction: nothing under 允许; under 禁止 the first shortfall refuses;
    // under 提示 a shortfall the operator did not accept as it is now (another write changed the stock
    // since the question) refuses.
    static std::optional<Refusal> refuse(Connection& db, const Replaced& replaced, const QList<Move>& planned,
                                         const QList<Shortfall>& accepted);
    // The same decision from a rule whose reads ran in a batch of the caller's.
    static std::optional<Refusal> refusal(Connection& db, const Rule& rule, const QList<RecordSet>& results,
                                          const QList<Shortfall>& accepted);
    // The refusal of a shortfall under 禁止 (Refuse) or, not accepted as it is now, under 提示 (Ask).
    static Refusal refusalOf(const Shortfall& s, Mode m);
    // Store and goods names of shortfalls.
    static void name(Connection& db, QList<Shortfall>& shortfalls);
};

}  // namespace tv
