/*
 * Tests and toggles the posting mark of a voucher: the keep_acc column of its code row, which
 * holds the poster's name. Other writes call refuseChange to learn whether a voucher is posted.
 * post and unpost both go through setPoster. It checks the operator's right, then inside one
 * transaction rereads the header, refuses a repeat or a closed period, writes the mark with before
 * and after history, logs, commits, and only then tells other windows.
 */
#include "core/vouchers/postinglock.h"

#include "core/session/changenotices.h"
#include "core/vouchers/numbering.h"
#include "core/session/oplog.h"
#include "core/session/session.h"
#include "core/records/voucherhistory.h"
#include "core/terms/voucherkind.h"
#include "store/connection.h"

namespace tv {

const QString PostingLock::kLocked = QStringLiteral("本单据已记账，不能修改！");
const QString PostingLock::kPostRight = QStringLiteral("记账");
const QString PostingLock::kUnpostRight = QStringLiteral("取消记账");

std::optional<Refusal> PostingLock::refuseChange(Connection& db, qint64 codeId, const QString& bj, qint64 number,
                                                 qint64 year, const QString& month) {
    // Looks the voucher up by id when one is given; otherwise by kind, number and period.
    const QVariant poster =
        codeId > 0 ? db.scalar(QStringLiteral("SELECT keep_acc FROM code WHERE id=?"), {codeId})
                   : db.scalar(QStringLiteral("SELECT keep_acc FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                               {bj, number, year, month});
    // A poster name made only of spaces counts as unposted.
    if (poster.toString().trimmed().isEmpty()) return std::nullopt;
    return Refusal{kLocked, MsgIcon::Exclamation, kNoField};
}

bool PostingLock::holdsRight(Session& session, const QString& right) {
    // The right is held when czy has a row pairing the current operator with the right's text.
    return session.db_conn()
               .scalar(QStringLiteral("SELECT count(*) FROM czy WHERE name=? AND nr=?"), {session.current_operator, right})
               .toInt() > 0;
}

std::optional<Refusal> PostingLock::post(Session& session, const VoucherKind& kind, qint64 codeId) {
    return setPoster(session, kind, codeId, true);
}

std::optional<Refusal> PostingLock::unpost(Session& session, const VoucherKind& kind, qint64 codeId) {
    return setPoster(session, kind, codeId, false);
}

std::optional<Refusal> PostingLock::setPoster(Session& session, const VoucherKind& kind, qint64 codeId, bool post) {
    const QString right = post ? kPostRight : kUnpostRight;
    // The right is checked before the transaction opens, so a refusal here writes nothing.
    if (!holdsRight(session, right))
        return Refusal{QStringLiteral("操作员 %1 没有“%2”的权限！").arg(session.current_operator, right),
                       MsgIcon::Exclamation, kNoField};
    Connection& db = session.db_conn();
    Transaction tx(db);
    // The bj condition means an id that belongs to another kind reads no row and is refused as
    // unsaved.
    const RecordSet h = db.query(QStringLiteral("SELECT dj_id, year, month, rc, keep_acc FROM code WHERE id=? AND bj=?"),
                                 {codeId, kind.bj});
    if (h.isEmpty()) return Refusal{QStringLiteral("请先保存单据！"), MsgIcon::Exclamation, kNoField};
    const bool posted = !h.value(0, 4).toString().trimmed().isEmpty();
    if (post && posted) return Refusal{QStringLiteral("本单据已记账！"), MsgIcon::Exclamation, kNoField};
    if (!post && !posted) return Refusal{QStringLiteral("本单据未记账！"), MsgIcon::Exclamation, kNoField};
    const VoucherHistory::Key key{kind.bj, h.value(0, 1).toInt(), h.value(0, 2).toString(), h.value(0, 0).toInt()};
    // The date is parsed from rc, the date as stored; the rule holds the period's calendar row
    // until this transaction commits.
    if (auto r = refuseClosedPeriod(db, key.year, key.month, parseVoucherDate(h.value(0, 3).toString()))) return r;
    // The snapshot is taken before the update, and the second snapshot after it, so the history
    // records both states.
    const QString before = VoucherHistory::snapshot(db, key);
    // Unposting binds a null value, which clears the mark.
    db.exec(QStringLiteral("UPDATE code SET keep_acc=? WHERE id=?"),
            {post ? QVariant(session.current_operator) : QVariant(), codeId});
    VoucherHistory::write(session, right, key, before, VoucherHistory::snapshot(db, key));
    log_action(session, QStringLiteral("%1 %2 %3年%4期 %5号")
                            .arg(right, kind.caption, QString::number(key.year), key.month, QString::number(key.dj_id)));
    tx.commit();
    // Other windows are told only after the commit, so they read the new mark.
    session.changes().tellVouchers(kind.bj);
    return std::nullopt;
}

}  // namespace tv
