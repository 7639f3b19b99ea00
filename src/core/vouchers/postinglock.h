#pragma once
#include "core/terms/message.h"

#include <QString>
#include <optional>

namespace tv {

class Connection;
class Session;
struct VoucherKind;

// A voucher whose keep_acc holds a name is posted: it can be neither edited nor deleted, nor can a line
// of it, until the posting is taken off. Posting and unposting each need their own operator right, run
// in one transaction with the voucher's history entry and are written to the operator log.
class PostingLock {
public:
    static const QString kLocked;           // 本单据已记账，不能修改！
    static const QString kPostRight;        // 记账
    static const QString kUnpostRight;      // 取消记账

    // The refusal of a change to the stored voucher (header row codeId, or the kind's voucher of number
    // and period when codeId is 0) when it is posted; read inside the caller's transaction.
    static std::optional<Refusal> refuseChange(Connection& db, qint64 codeId, const QString& bj, qint64 number,
                                               qint64 year, const QString& month);

    // 记账: keep_acc becomes the operator. Refused without the right, for a voucher already posted or not
    // stored, and in a closed period.
    static std::optional<Refusal> post(Session& session, const VoucherKind& kind, qint64 codeId);
    // 取消记账: keep_acc is emptied. Refused without the right, for a voucher not posted, and in a closed
    // period.
    static std::optional<Refusal> unpost(Session& session, const VoucherKind& kind, qint64 codeId);

    static bool holdsRight(Session& session, const QString& right);

private:
    static std::optional<Refusal> setPoster(Session& session, const VoucherKind& kind, qint64 codeId, bool post);
};

}  // namespace tv
