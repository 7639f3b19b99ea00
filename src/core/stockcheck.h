#pragma once
#include "core/message.h"
#include "core/voucherhistory.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace tv {

class Connection;

// The check that a loss, a return or a transfer does not take a store's quantity of a goods item below
// zero. A store's quantity counts its opening balance and every stored line, posted or not, signed by
// vals. System parameter 负库存: 允许 (no check), 提示 (the operator is asked; default), 禁止 (refused).
class StockCheck {
public:
    enum class Mode { Allow, Ask, Refuse };
    static const QString kParameter;  // 负库存
    static Mode mode(Connection& db);

    // A quantity the voucher moves: positive into the store, negative out of it.
    struct Move {
        QString store;
        QString goods;
        double count = 0;
    };
    // A store whose quantity of a goods item the voucher would leave below zero.
    struct Shortfall {
        QString store, storeName;
        QString goods, goodsName;
        double quantity = 0;  // what the store would hold
        QString question() const;  // <商品> 在 <仓库> 的结存将为 <n>，是否继续保存？
        bool operator==(const Shortfall& o) const;
    };

    // The shortfalls of saving `planned` in place of the stored lines of the voucher `stored` (a new
    // voucher: a key that holds nothing). Only a store and goods item the voucher takes more out of than
    // its stored lines did is reported: a stock already short elsewhere does not stop the editing of a
    // remark. Read on the caller's connection (inside the save's transaction for the re-check).
    static QList<Shortfall> shortfalls(Connection& db, const VoucherHistory::Key& stored, const QList<Move>& planned);

    // The rule of the save's transaction: nothing under 允许; under 禁止 the first shortfall refuses; under
    // 提示 a shortfall the operator did not accept as it is now (another save changed the stock since the
    // question) refuses.
    static std::optional<Refusal> refuse(Connection& db, const VoucherHistory::Key& stored, const QList<Move>& planned,
                                         const QList<Shortfall>& accepted);
    // The refusal of a shortfall under 禁止 (Refuse) or, not accepted as it is now, under 提示 (Ask).
    static Refusal refusalOf(const Shortfall& s, Mode m);

    // Two saves that move the same goods item out of the same store check one after the other: on a
    // server each save's transaction takes, before it reads the stock, a lock per store and goods item it
    // moves (held to its commit, taken in one order so that two saves cannot wait for each other); the
    // file lets one save write at a time anyway. pairLocks is the statement's expression that takes them,
    // over two text arrays of stores and goods (storesParam, goodsParam: their placeholders), and
    // pairArrays those arrays' values.
    static void lockPairs(Connection& db, const QList<Move>& planned);
    static QString pairLocks(const QString& storesParam, const QString& goodsParam);
    static QVariantList pairArrays(const QList<Move>& planned);
};

}  // namespace tv
