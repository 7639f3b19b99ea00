// The writes of a voucher save: the period and number, then in one transaction the rules (closed period,
// number, stock), the header, the lines, the transfer's partner rows, the used marks and the history row.
// A new voucher's statements are batches: the file runs them one by one, a server receives three requests.
#include "core/vouchers/voucherstore.h"

#include "core/session/changenotices.h"
#include "core/records/usedmarks.h"
#include "core/vouchers/voucherstore_detail.h"

#include "core/terms/fieldcheck.h"
#include "core/vouchers/numbering.h"
#include "core/vouchers/postinglock.h"
#include "core/session/session.h"
#include "store/connection.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QRandomGenerator>

namespace tv {

using namespace voucherstore_detail;

namespace {

// How often a whole save runs again after a conflict or a lost connection that stored nothing.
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
    if (!header.remark.isEmpty()) add(QStringLiteral("abs"), header.remark);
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

namespace {

QString newSaveToken() {
    const quint64 a = QRandomGenerator::system()->generate64(), b = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1%2").arg(a, 16, 16, QLatin1Char('0')).arg(b, 16, 16, QLatin1Char('0'));
}

// Rows of one multi-row INSERT: the file takes at most 999 values a statement.
constexpr int kRowsPerInsert = 64;

}  // namespace

std::optional<VoucherRefusal> VoucherStore::writeNew(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                     SaveTarget& t) {
    Connection& db = m_session.db_conn();
    // The same statements on both engines: the file runs them one by one, a server receives each batch
    // in one request (three in all: the reads with BEGIN, the writes, the history row with COMMIT).
    Transaction tx(db);
    // The reads the checks and rules decide on: the codes the voucher names (a server: one look-up), the
    // period of its date, and, after the period's calendar row is held (a closing waits for this save, a
    // save of the same period waits here, so the number drawn stays free to the commit), the rules'.
    QList<Statement> reads;
    const bool server = db.dialect() == Dialect::PostgreSQL;
    if (server) reads << codesStatement(header, grid);
    const int periodAt = int(reads.size());
    reads << Statement{QStringLiteral("SELECT year, ye FROM kjrl WHERE ksrc<=? AND jsrc>=? ORDER BY ksrc"), {t.rc, t.rc}};
    PeriodRule period(t.year, t.month, t.date);
    period.addReads(reads);
    NumberDraw draw(t.year, t.month, t.number);
    draw.addReads(reads);
    StockCheck::Rule stock(StockCheck::Replaced{}, plannedMoves(header, grid));
    stock.addReads(reads, db.dialect());
    const QList<RecordSet> read = db.runBatch(reads);
    // The checks of the save, in their order, with the codes as read.
    if (server) m_prefetchedCodes = read.at(0);
    const auto checked = [&] {
        struct Clear {
            std::optional<RecordSet>& codes;
            ~Clear() { codes.reset(); }
        } clear{m_prefetchedCodes};
        return checkSave(header, grid, SaveMode::New);
    }();
    if (checked) return checked;
    if (t.date.isValid() && t.date > m_session.today())
        return VoucherRefusal{Refusal{header.text(HeaderPos::Date) + QStringLiteral("大于现日期！"), MsgIcon::Critical,
                                      HeaderPos::Date}};
    // Dated in another period than the header's: the save runs again in that period.
    const RecordSet& dated = read.at(periodAt);
    if (!dated.isEmpty() && (dated.value(0, 0).toInt() != t.year || dated.value(0, 1).toString() != t.month)) {
        t.movesTo = std::make_pair(dated.value(0, 0).toInt(), dated.value(0, 1).toInt());
        return std::nullopt;
    }
    if (auto r = period.refusal(read)) return VoucherRefusal{*r};
    if (auto r = StockCheck::refusal(db, stock, read, m_accepted)) return VoucherRefusal{*r};
    const int drawn = t.number;
    t.number = draw.number(read);
    t.renumbered = drawn > 0 && t.number != drawn;

    // The writes: header, lines, a transfer's partner rows, the used marks; then the voucher as stored.
    const VoucherHistory::Key saved{m_kind.bj, t.year, t.month, t.number};
    QList<Statement> writes;
    {
        QStringList cols{QStringLiteral("dj_id"), QStringLiteral("rc"), QStringLiteral("mark_c"), QStringLiteral("year"),
                         QStringLiteral("month"), QStringLiteral("save_token")};
        QVariantList vals{t.number, t.rc, nullIfEmpty(header.maker), t.year, t.month, t.token};
        headerColumns(header, cols, vals);
        writes << Statement{QStringLiteral("INSERT INTO code(") + cols.join(',') + QStringLiteral(") VALUES (") +
                                QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(',') + ')',
                            vals};
    }
    const bool perLine = m_kind.lineDept == VoucherKind::LineDept::PerLine;
    const QString lineCols = QStringLiteral("dj_id, year, month, rc, headcode, ckcode, spdw, price, count, amount, abs, bj, vals");
    QVariantList values;
    int rows = 0;
    const auto flush = [&] {
        if (rows == 0) return;
        writes << Statement{QStringLiteral("INSERT INTO ckv(") + lineCols + QStringLiteral(") VALUES ") +
                                QStringList(rows, QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,?,?)")).join(','),
                            values};
        values.clear();
        rows = 0;
    };
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        values << t.number << t.year << t.month << t.rc << l.headcode
               << (perLine ? nullIfEmpty(l.ckcode) : nullIfEmpty(header.dept)) << nullIfEmpty(l.spdw)
               << figureOf(l.price) << figureOf(l.count) << figureOf(l.amount) << nullIfEmpty(l.abs)
               << (m_kind.writesLineKind ? m_kind.bj : QStringLiteral("1")) << (m_kind.writesLineKind ? m_kind.vals : 1);
        if (++rows == kRowsPerInsert) flush();
    }
    flush();
    if (m_kind.id == VoucherKind::Id::Transfer)
        // Each shown row's partner, out of (into) the other department, pointing at it.
        writes << Statement{QStringLiteral("INSERT INTO ckv(dj_id, year, month, rc, headcode, ckcode, spdw, price, count, "
                                           "amount, abs, bj, vals, pair_id) SELECT dj_id, year, month, rc, headcode, ?, "
                                           "spdw, price, count, amount, abs, bj, -vals, id FROM ckv WHERE dj_id=? AND "
                                           "year=? AND month=? AND bj=? AND vals=? ORDER BY id"),
                            {nullIfEmpty(header.party), t.number, t.year, t.month, m_kind.bj, m_kind.vals}};
    writes << UsedMarks::ofVoucher(saved);
    const int snapshotAt = int(writes.size());
    writes << VoucherHistory::snapshotReads(saved);
    writes << Statement{QStringLiteral("SELECT id FROM code WHERE save_token=?"), {t.token}};
    const QList<RecordSet> written = db.runBatch(writes);
    t.codeId = written.at(snapshotAt + 2).value(0, 0).toLongLong();
    const QString after = VoucherHistory::snapshotOf(written.at(snapshotAt), written.at(snapshotAt + 1));
    tx.commitWith({VoucherHistory::row(m_session, QStringLiteral("新增"), saved, QString(), after)});
    return std::nullopt;
}

std::optional<Refusal> VoucherStore::writeVoucher(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                  SaveTarget& t) {
    Connection& db = m_session.db_conn();
    // One transaction (READ COMMITTED on a server).
    Transaction tx(db);
    // A closed period is refused here, in the transaction: also when another operator closed it a moment
    // ago (the period's calendar row stays held to the commit). The edited voucher's own stored period
    // and date count as well.
    if (auto r = refuseClosedPeriod(db, t.year, t.month, t.date)) return r;
    if (auto r = refuseClosedStored(db, header)) return r;
    const VoucherHistory::Key stored = storedKey(db, header);
    if (auto r = StockCheck::refuse(db, StockCheck::Replaced{stored}, plannedMoves(header, grid), m_accepted)) return r;
    const QString before = VoucherHistory::snapshot(db, stored);
    if (t.mode == SaveMode::Edit) updateHeader(db, header, t);
    // The lines belong to the stored number and period.
    const RecordSet h = db.query(QStringLiteral("SELECT dj_id, year, month FROM code WHERE id=?"), {t.codeId});
    if (h.isEmpty()) throw DbError(-1, QStringLiteral("单据已被删除"));
    t.number = h.value(0, 0).toInt();
    writeLines(db, header, grid, t);
    applyHeaderDepartments(db, header, t);
    const VoucherHistory::Key saved{m_kind.bj, t.year, t.month, t.number};
    UsedMarks::markVoucher(db, saved);
    const QString after = VoucherHistory::snapshot(db, saved);
    tx.commitWith({VoucherHistory::row(m_session, QStringLiteral("修改"), saved, before, after)});
    return std::nullopt;
}

std::optional<VoucherStore::SaveResult> VoucherStore::findPendingSave(const VoucherHeader& header,
                                                                      const QList<VoucherLine>& grid) {
    if (m_pending.token.isEmpty()) return std::nullopt;
    const Pending pending = m_pending;
    const RecordSet rs = m_session.db_conn().query(
        QStringLiteral("SELECT id, dj_id, year, month FROM code WHERE save_token=?"), {pending.token});
    if (rs.isEmpty()) {
        // Not stored: the earlier try left nothing, this one saves.
        if (pending.content == contentOf(header, grid)) return std::nullopt;
        m_pending = {};
        return std::nullopt;
    }
    m_pending = {};
    SaveResult result;
    result.codeId = rs.value(0, 0).toLongLong();
    result.dj_id = rs.value(0, 1).toInt();
    if (pending.content != contentOf(header, grid)) {
        // Another voucher is being saved now: it is saved, and the operator hears of the earlier one.
        m_earlierNotice = QStringLiteral("连接中断前的上一张单据已经保存为 %1 号。").arg(result.dj_id);
        return std::nullopt;
    }
    result.notice = QStringLiteral("本单据在连接中断前已经保存为 %1 号，没有再保存一次。").arg(result.dj_id);
    return result;
}

QByteArray VoucherStore::contentOf(const VoucherHeader& header, const QList<VoucherLine>& grid) const {
    QCryptographicHash h(QCryptographicHash::Sha1);
    const auto add = [&](const QString& s) { h.addData(s.toUtf8() + '\x1f'); };
    add(m_kind.bj);
    add(header.text(HeaderPos::Date));
    add(header.party);
    add(header.dept);
    add(header.maker);
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        add(l.headcode);
        add(l.ckcode);
        add(l.spdw);
        add(QString::number(l.count.value_or(0), 'g', 15));
        add(QString::number(l.price.value_or(0), 'g', 15));
        add(QString::number(l.amount.value_or(0), 'g', 15));
        add(l.abs);
    }
    return h.result();
}

VoucherStore::SaveResult VoucherStore::saveNew(VoucherHeader& header, const QList<VoucherLine>& grid) {
    SaveResult result;
    // The checks that need no stored data; the rest run in the save's transaction (writeNew).
    if (auto r = validateHeader(header, true)) {
        result.refusal = r;
        return result;
    }
    // A new voucher whose earlier save lost its answer: when that save stored it, it is not stored again.
    if (auto found = findPendingSave(header, grid)) {
        header.number = found->dj_id;
        header.codeId = found->codeId;
        return *found;
    }
    const VoucherHeader given = header;
    SaveTarget drawn;
    drawn.mode = SaveMode::New;
    drawn.date = header.date;
    drawn.year = header.year;
    drawn.month = header.month();
    drawn.number = header.number;
    drawn.rc = dateOf(header.date);
    // The save's identity, written with the header: kept until the outcome is known.
    if (m_pending.token.isEmpty()) m_pending = {newSaveToken(), contentOf(header, grid)};
    drawn.token = m_pending.token;
    // A save the server chose as the loser of a conflict, or whose connection broke before its commit
    // (or whose lost commit is known not to have stored it), has stored nothing and runs again from the
    // start. A commit whose outcome cannot be looked up is reported, and the next try looks it up.
    SaveTarget t;
    std::optional<VoucherRefusal> refused;
    for (int attempt = 1;;) {
        t = drawn;
        try {
            refused = writeNew(header, grid, t);
        } catch (const DbError& e) {
            if (!e.maybeStored()) m_pending = {};
            // Another save took the drawn number in a period without a calendar row: again, renumbered.
            const bool numberClash = e.kind() == DbError::Kind::Constraint;
            if (attempt >= kSaveTries || !(canRunAgain(e) || numberClash)) throw;
            m_pending = {drawn.token, contentOf(header, grid)};
            ++attempt;
            continue;
        }
        if (!t.movesTo) break;
        // A new voucher belongs to its date's period and takes that period's next number.
        drawn.year = t.movesTo->first;
        drawn.month = QString::number(t.movesTo->second);
        drawn.number = 0;
        header.year = drawn.year;
        header.period = t.movesTo->second;
    }
    m_pending = {};
    if (refused) {
        // Refused inside the transaction: nothing was written, the header keeps its texts.
        header = given;
        result.refusal = refused;
        return result;
    }
    return finishSave(header, t);
}

VoucherStore::SaveResult VoucherStore::finishSave(VoucherHeader& header, const SaveTarget& t) {
    SaveResult result;
    result.renumbered = t.renumbered;
    if (t.renumbered)
        result.notice = QStringLiteral("单据号 ") + QString::number(header.number) +
                        QStringLiteral(" 已被其他单据使用，本单据已保存为 ") + QString::number(t.number) +
                        QStringLiteral(" 号！");
    if (!m_earlierNotice.isEmpty())
        result.notice = m_earlierNotice + (result.notice.isEmpty() ? QString() : QStringLiteral("\n") + result.notice);
    m_earlierNotice.clear();
    header.number = t.number;
    header.codeId = t.codeId;
    result.codeId = t.codeId;
    result.dj_id = t.number;
    m_session.changes().tellVouchers(m_kind.bj);
    return result;
}

VoucherStore::SaveResult VoucherStore::save(VoucherHeader& header, const QList<VoucherLine>& grid, SaveMode mode) {
    if (mode == SaveMode::New) return saveNew(header, grid);
    SaveResult result;
    if ((result.refusal = checkSave(header, grid, mode))) return result;
    const VoucherHeader given = header;
    SaveTarget drawn;
    drawn.mode = mode;
    if ((result.refusal = placeInPeriod(header, drawn))) return result;
    // A save the server chose as the loser of a conflict, or whose connection broke before its commit
    // (or whose lost commit is known not to have stored it), has stored nothing and runs again.
    SaveTarget t;
    std::optional<Refusal> refused;
    for (int attempt = 1;; ++attempt) {
        t = drawn;
        try {
            refused = writeVoucher(header, grid, t);
            break;
        } catch (const DbError& e) {
            if (attempt >= kSaveTries || !canRunAgain(e)) throw;
        }
    }
    if (refused) {
        header = given;
        result.refusal = VoucherRefusal{*refused};
        return result;
    }
    return finishSave(header, t);
}

QList<StockCheck::Move> VoucherStore::plannedMoves(const VoucherHeader& header, const QList<VoucherLine>& grid) const {
    QList<StockCheck::Move> moves;
    const QDate date = header.date;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        const double n = l.count.value_or(0);
        switch (m_kind.id) {
        case VoucherKind::Id::StockIn: moves << StockCheck::Move{l.ckcode, l.headcode, n, date}; break;
        case VoucherKind::Id::Transfer:
            moves << StockCheck::Move{header.party, l.headcode, -n, date}
                  << StockCheck::Move{header.dept, l.headcode, n, date};
            break;
        case VoucherKind::Id::Loss: moves << StockCheck::Move{header.dept, l.headcode, -n, date}; break;
        case VoucherKind::Id::Gain: moves << StockCheck::Move{header.dept, l.headcode, n, date}; break;
        case VoucherKind::Id::Return: moves << StockCheck::Move{l.ckcode, l.headcode, -n, date}; break;
        }
    }
    return moves;
}

QList<StockCheck::Shortfall> VoucherStore::stockShortfalls(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                           SaveMode mode) {
    Connection& db = m_session.db_conn();
    if (StockCheck::mode(db) != StockCheck::Mode::Ask) return {};
    // A save the checks refuse asks nothing: the refusal comes first.
    if (checkSave(header, grid, mode)) return {};
    StockCheck::Replaced replaced;
    if (mode != SaveMode::New) replaced.voucher = storedKey(db, header);
    return StockCheck::shortfalls(db, replaced, plannedMoves(header, grid));
}

}  // namespace tv
