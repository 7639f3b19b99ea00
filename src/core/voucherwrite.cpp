// The writes of a voucher save: the period and number, then in one transaction the header, the lines,
// the transfer's partner rows, the stock check and the history row (on a server a new voucher in one
// request: ServerSave).
#include "core/voucherstore.h"

#include "core/serversave.h"
#include "core/voucherstore_detail.h"

#include "core/fieldcheck.h"
#include "core/numbering.h"
#include "core/postinglock.h"
#include "core/session.h"
#include "store/connection.h"

#include <QDate>
#include <QHash>

namespace tv {

using namespace voucherstore_detail;

namespace {

// How often a header insert is made again with the next number after another operator took it, and
// how often a whole save runs again after a conflict or a lost connection.
constexpr int kRenumberTries = 50;
constexpr int kSaveTries = 3;

}  // namespace

// A save's target with the kind of save.
struct VoucherStore::SaveTarget : VoucherSaveTarget {
    SaveMode mode = SaveMode::New;
};

std::optional<VoucherRefusal> VoucherStore::placeInPeriod(VoucherHeader& header, SaveTarget& t) {
    Connection& db = m_session.db_conn();
    // The date rules hold for every save, not only for Enter in the date box: a future date is refused
    // here, a closed period inside the write's transaction (refuseClosedPeriod).
    t.date = header.date;
    const QString dateText = header.text(HeaderPos::Date);
    if (t.date.isValid() && t.date > m_session.today())
        return VoucherRefusal{Refusal{dateText + QStringLiteral("大于现日期！"), MsgIcon::Critical, HeaderPos::Date}};
    t.year = header.year;
    t.month = header.month();
    t.number = header.number;
    t.codeId = header.codeId;
    t.rc = dateOf(header.date);
    const auto p = periodOf(db, t.date);
    if (!p || (p->year == t.year && p->month() == t.month)) return std::nullopt;
    if (t.mode != SaveMode::New)
        return VoucherRefusal{Refusal{dateText + QStringLiteral("不在本单据的会计期间内！"), MsgIcon::Critical,
                                      HeaderPos::Date}};
    // A new voucher belongs to its date's period and takes that period's next number.
    t.year = p->year;
    t.month = p->month();
    t.number = nextNumber(db, t.year, t.month);
    header.year = t.year;
    header.period = p->ye;
    header.number = t.number;
    return std::nullopt;
}

void VoucherStore::headerColumns(const VoucherHeader& header, QStringList& cols, QVariantList& vals) const {
    auto add = [&](const QString& c, const QVariant& v) {
        cols << c;
        vals << v;
    };
    // Hand number and checker are written only when given: clearing the box keeps the name. The poster is
    // written by 记账 and 取消记账 alone (PostingLock).
    if (header.handNumber) add(QStringLiteral("voucher_n"), *header.handNumber);
    if (m_kind.writesWlcode) add(QStringLiteral("wlcode"), nullIfEmpty(header.party));
    if (m_kind.writesBmcode) add(QStringLiteral("bmcode"), nullIfEmpty(header.dept));
    if (!header.checker.isEmpty()) add(QStringLiteral("\"check\""), header.checker);
    if (m_kind.writesHeaderBj) add(QStringLiteral("bj"), m_kind.bj);
}

void VoucherStore::insertHeader(Connection& db, const VoucherHeader& header, SaveTarget& t) {
    QStringList cols{QStringLiteral("dj_id"), QStringLiteral("rc"), QStringLiteral("mark_c"), QStringLiteral("year"),
                     QStringLiteral("month")};
    QVariantList vals{t.number, t.rc, nullIfEmpty(header.maker), t.year, t.month};
    headerColumns(header, cols, vals);
    const QString sql = QStringLiteral("INSERT INTO code(") + cols.join(',') + QStringLiteral(") VALUES (") +
                        QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(',') + ')';
    // The number drawn at New may have been taken by another window meanwhile (on a server the insert
    // waits for their commit): the period's unique index refuses it, the insert is undone to its
    // savepoint and made again with the next free number.
    for (int clash = 0;; ++clash) {
        vals[0] = t.number;
        try {
            Transaction insertPoint(db);
            t.codeId = db.insert(sql, vals);
            insertPoint.commit();
            return;
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Constraint || clash >= kRenumberTries ||
                !numberTaken(db, t.year, t.month, t.number))
                throw;
        }
        t.number = nextNumber(db, t.year, t.month);
        t.renumbered = true;
    }
}

void VoucherStore::updateHeader(Connection& db, const VoucherHeader& header, const SaveTarget& t) {
    QStringList cols{QStringLiteral("rc"), QStringLiteral("mark_c"), QStringLiteral("year"), QStringLiteral("month")};
    QVariantList vals{t.rc, nullIfEmpty(header.maker), t.year, t.month};
    headerColumns(header, cols, vals);
    QStringList sets;
    for (const QString& c : std::as_const(cols)) sets << c + QStringLiteral("=?");
    db.exec(QStringLiteral("UPDATE code SET ") + sets.join(',') + QStringLiteral(" WHERE id=?"), vals << t.codeId);
}

qint64 VoucherStore::writeLineRow(Connection& db, const SaveTarget& t, qint64 id, const VoucherLine& l,
                                  const QVariant& dept, int sign, const QVariant& pairId) {
    QStringList cols{QStringLiteral("headcode"), QStringLiteral("ckcode"), QStringLiteral("spdw"),
                     QStringLiteral("price"),    QStringLiteral("count"),  QStringLiteral("amount")};
    QVariantList vals{l.headcode, dept, nullIfEmpty(l.spdw), figureOf(l.price), figureOf(l.count), figureOf(l.amount)};
    if (!l.abs.isEmpty()) {
        cols << QStringLiteral("abs");
        vals << l.abs;
    }
    if (m_kind.writesLineKind) {
        cols << QStringLiteral("bj") << QStringLiteral("vals");
        vals << m_kind.bj << sign;
    }
    if (!pairId.isNull()) {
        cols << QStringLiteral("pair_id");
        vals << pairId;
    }
    // Update by id when given and still the voucher's, else insert.
    if (id > 0) {
        QStringList sets;
        for (const QString& c : std::as_const(cols)) sets << c + QStringLiteral("=?");
        const int n = db.exec(QStringLiteral("UPDATE ckv SET ") + sets.join(',') +
                                  QStringLiteral(" WHERE id=? AND dj_id=? AND year=? AND month=?"),
                              QVariantList(vals) << id << t.voucher());
        if (n > 0) return id;
    }
    cols << QStringLiteral("dj_id") << QStringLiteral("year") << QStringLiteral("month") << QStringLiteral("rc");
    vals << t.voucher() << t.rc;
    return db.insert(QStringLiteral("INSERT INTO ckv(") + cols.join(',') + QStringLiteral(") VALUES (") +
                         QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(',') + ')',
                     vals);
}

void VoucherStore::writeLines(Connection& db, const VoucherHeader& header, const QList<VoucherLine>& grid,
                              const SaveTarget& t) {
    const bool transfer = m_kind.id == VoucherKind::Id::Transfer;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        const qint64 id = l.id.value_or(0);
        QString oldGoods;
        if (transfer && id > 0)
            oldGoods = db.scalar(QStringLiteral("SELECT headcode FROM ckv WHERE id=?"), {id}).toString();
        const QVariant dept = m_kind.lineDept == VoucherKind::LineDept::PerLine
                                  ? nullIfEmpty(l.ckcode)
                                  : nullIfEmpty(header.dept);
        const qint64 shown = writeLineRow(db, t, id, l, dept, m_kind.vals, QVariant());
        if (transfer) writeTransferPartner(db, header, t, l, shown, shown == id ? oldGoods : QString());
    }
}

void VoucherStore::writeTransferPartner(Connection& db, const VoucherHeader& header, const SaveTarget& t,
                                        const VoucherLine& l, qint64 shown, const QString& oldGoods) {
    // The partner row of the shown row: linked by pair_id; an older unlinked partner is found by the
    // goods code the shown row had before this save.
    qint64 partner =
        db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id=? AND vals=? ORDER BY id"), {shown, -1}).toLongLong();
    if (partner == 0 && !oldGoods.isEmpty())
        partner = db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id IS NULL AND vals=? AND bj=? AND "
                                           "dj_id=? AND year=? AND month=? AND headcode=? ORDER BY id"),
                            QVariantList{-1, m_kind.bj} << t.voucher() << oldGoods)
                      .toLongLong();
    writeLineRow(db, t, partner, l, nullIfEmpty(header.party), -m_kind.vals, shown);
}

void VoucherStore::applyHeaderDepartments(Connection& db, const VoucherHeader& header, const SaveTarget& t) {
    if (m_kind.lineDept == VoucherKind::LineDept::PerLine) return;
    // The header departments hold for every line of the voucher, also lines not shown in the grid.
    db.exec(QStringLiteral("UPDATE ckv SET ckcode=? WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=?"),
            QVariantList{nullIfEmpty(header.dept), m_kind.bj, m_kind.vals} << t.voucher());
    if (m_kind.id != VoucherKind::Id::Transfer) return;
    db.exec(QStringLiteral("UPDATE ckv SET ckcode=? WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=?"),
            QVariantList{nullIfEmpty(header.party), m_kind.bj, -m_kind.vals} << t.voucher());
    // A partner whose shown row is gone is removed with it.
    db.exec(QStringLiteral("DELETE FROM ckv WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=? "
                           "AND pair_id IS NOT NULL AND pair_id NOT IN (SELECT id FROM ckv WHERE bj=? "
                           "AND vals=? AND dj_id=? AND year=? AND month=?)"),
            QVariantList{m_kind.bj, -1} << t.voucher() << m_kind.bj << 1 << t.voucher());
}

std::optional<Refusal> VoucherStore::writeVoucher(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                  SaveTarget& t) {
    Connection& db = m_session.db_conn();
    if (t.mode == SaveMode::New && ServerSave::applies(db))
        return ServerSave::saveNew(m_session, m_kind, header, grid, plannedMoves(header, grid), m_accepted, t);
    // One transaction (READ COMMITTED on a server).
    Transaction tx(db);
    // A closed period is refused here, in the transaction: also when another operator closed it a moment
    // ago. The period's calendar row stays held to the commit, so new vouchers of one period also take
    // their numbers one after the other (on a server the other saves of the period queue here instead of
    // racing for the same next number).
    if (auto r = refuseClosedPeriod(db, t.year, t.month, t.date)) return r;
    // An edited voucher's own stored period and date count as well.
    if (t.mode != SaveMode::New)
        if (auto r = refuseClosedStored(db, header)) return r;
    const VoucherHistory::Key stored = t.mode == SaveMode::New ? VoucherHistory::Key{m_kind.bj, 0, QString(), 0} : storedKey(db, header);
    if (auto r = StockCheck::refuse(db, stored, plannedMoves(header, grid), m_accepted)) return r;
    const QString before = VoucherHistory::snapshot(db, stored);
    if (t.mode == SaveMode::New) insertHeader(db, header, t);
    else if (t.mode == SaveMode::Edit) updateHeader(db, header, t);
    if (t.mode != SaveMode::New) {
        // The lines belong to the stored number and period.
        const RecordSet h = db.query(QStringLiteral("SELECT dj_id, year, month FROM code WHERE id=?"), {t.codeId});
        if (h.isEmpty()) throw DbError(-1, QStringLiteral("单据已被删除"));
        t.number = h.value(0, 0).toInt();
    }
    writeLines(db, header, grid, t);
    applyHeaderDepartments(db, header, t);
    const VoucherHistory::Key saved{m_kind.bj, t.year, t.month, t.number};
    VoucherHistory::write(m_session, t.mode == SaveMode::New ? QStringLiteral("新增") : QStringLiteral("修改"), saved,
                          before, VoucherHistory::snapshot(db, saved));
    t.commitSent = true;
    tx.commit();
    return std::nullopt;
}

VoucherStore::SaveResult VoucherStore::save(VoucherHeader& header, const QList<VoucherLine>& grid, SaveMode mode) {
    SaveResult result;
    if ((result.refusal = checkSave(header, grid, mode))) return result;
    const VoucherHeader given = header;
    SaveTarget drawn;
    drawn.mode = mode;
    if ((result.refusal = placeInPeriod(header, drawn))) return result;
    // A save the server chose as the loser of a conflict, or whose connection broke before COMMIT, has
    // stored nothing and runs again from the start. A connection lost after COMMIT was sent is reported.
    SaveTarget t;
    std::optional<Refusal> refused;
    for (int attempt = 1;; ++attempt) {
        t = drawn;
        try {
            refused = writeVoucher(header, grid, t);
            break;
        } catch (const DbError& e) {
            if (attempt >= kSaveTries || !canRunAgain(e, t.commitSent)) throw;
        }
    }
    if (refused) {
        // Refused inside the transaction: nothing was written, the header keeps its texts.
        header = given;
        result.refusal = VoucherRefusal{*refused};
        return result;
    }
    result.renumbered = t.renumbered;
    if (t.renumbered)
        result.notice = QStringLiteral("单据号 ") + QString::number(header.number) +
                        QStringLiteral(" 已被其他单据使用，本单据已保存为 ") + QString::number(t.number) +
                        QStringLiteral(" 号！");
    header.number = t.number;
    header.codeId = t.codeId;
    result.ok = true;
    result.codeId = t.codeId;
    result.dj_id = t.number;
    return result;
}

QList<StockCheck::Move> VoucherStore::plannedMoves(const VoucherHeader& header, const QList<VoucherLine>& grid) const {
    QList<StockCheck::Move> moves;
    if (m_kind.id == VoucherKind::Id::StockIn) return moves;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        const double n = l.count.value_or(0);
        switch (m_kind.id) {
        case VoucherKind::Id::Transfer:
            moves << StockCheck::Move{header.party, l.headcode, -n} << StockCheck::Move{header.dept, l.headcode, n};
            break;
        case VoucherKind::Id::Loss: moves << StockCheck::Move{header.dept, l.headcode, -n}; break;
        default: moves << StockCheck::Move{l.ckcode, l.headcode, -n}; break;
        }
    }
    return moves;
}

QList<StockCheck::Shortfall> VoucherStore::stockShortfalls(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                           SaveMode mode) {
    Connection& db = m_session.db_conn();
    if (m_kind.id == VoucherKind::Id::StockIn || StockCheck::mode(db) != StockCheck::Mode::Ask) return {};
    // A save the checks refuse asks nothing: the refusal comes first.
    if (checkSave(header, grid, mode)) return {};
    return StockCheck::shortfalls(db, mode == SaveMode::New ? VoucherHistory::Key{m_kind.bj, 0, QString(), 0} : storedKey(db, header),
                                  plannedMoves(header, grid));
}

}  // namespace tv
