/*
 * Reads and deletes one voucher kind's stored vouchers: headers in table code, and lines in ckv
 * picked by the kind's line filter. The dh_codedict rows bind header positions to code columns. A
 * voucher loads through headers(), then headerFromRow, then loadLines. Each deletion runs in a
 * Transaction: it refuses closed periods and posting locks, then stock shortfalls in what stays.
 * It then snapshots the history, removes the rows, writes the history entry and commits, and only
 * then sends the session's change notice. findCodeId and navigate serve the window's number search
 * and navigation buttons.
 */
#include "core/vouchers/voucherstore.h"

#include "core/session/changenotices.h"
#include "core/vouchers/voucherheaderlist.h"
#include "core/vouchers/voucherstore_detail.h"

#include "core/terms/fieldcheck.h"
#include "core/vouchers/numbering.h"
#include "core/vouchers/postinglock.h"
#include "core/session/session.h"
#include "store/connection.h"

#include <QDate>
#include <QHash>
#include <cmath>

namespace tv {

using namespace voucherstore_detail;

namespace {

// A number read back from the engine: none for Null.
std::optional<double> storedFigure(const QVariant& v) {
    // A Null, a non-numeric value or an infinite or NaN value becomes an empty figure, so the cell
    // shows empty.
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (v.isNull() || !ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

VoucherStore::VoucherStore(Session& session, const VoucherKind& kind) : m_session(session), m_kind(kind) {
    // The dictionaries are read once here; reloadDicts must be called again to pick up dictionary
    // edits.
    reloadDicts();
}

void VoucherStore::reloadDicts() {
    // Row i of m_headerDict, in xh order among rows with can_show 1, is header position i;
    // boundColumn depends on that order.
    const QString sql = QStringLiteral("SELECT * FROM dh_codedict WHERE table_code=? AND can_show=? ORDER BY xh");
    m_headerDict = m_session.db_conn().query(sql, {QStringLiteral("code"), QStringLiteral("1")});
    m_lineDict = m_session.db_conn().query(sql, {QStringLiteral("ckv"), QStringLiteral("1")});
}

QString VoucherStore::boundColumn(int position) const {
    // A position with no dictionary row has no bound column and stays empty.
    if (position < 0 || position >= m_headerDict.rowCount()) return {};
    return m_headerDict.value(position, QStringLiteral("colm_code")).toString().trimmed();
}

RecordSet VoucherStore::headers() {
    return VoucherHeaderList::readAll(m_session.db_conn(), m_kind.bj);
}

VoucherHeader VoucherStore::headerFromRow(const RecordSet& headers, int row) const {
    VoucherHeader h;
    if (row < 0 || row >= headers.rowCount()) return h;
    h.codeId = headers.value(row, QStringLiteral("id")).toLongLong();
    // The stored values of the positions bound by the dictionary, as the boxes would read their texts.
    std::array<QString, HeaderPos::Count_> texts;
    for (int i = 0; i < HeaderPos::Count_; ++i) {
        const QString col = boundColumn(i);
        // A position whose bound column is missing from the record set is left as empty text.
        if (!col.isEmpty() && headers.columnIndex(col) >= 0) texts[i] = textOf(headers.value(row, col));
    }
    // Transfer and loss: the department positions are the lines' departments (loadLines); the loss
    // keeps its header department for a voucher without lines.
    if (m_kind.id == VoucherKind::Id::Transfer) {
        // Both department positions of a transfer come from its lines, so the stored header values
        // are dropped.
        texts[HeaderPos::Party].clear();
        texts[HeaderPos::Dept].clear();
    } else if (m_kind.lineDept == VoucherKind::LineDept::HeaderPos3) {
        texts[HeaderPos::Party].clear();
    }
    // The stored id is passed alongside the texts so the header read back keeps its code id.
    return readHeader(texts, h.codeId).header;
}

LoadedLines VoucherStore::loadLines(const VoucherHeader& header) {
    LoadedLines out;
    // A header without number, year and period has no lines to find.
    if (!header.identifies()) return out;
    Connection& db = m_session.db_conn();
    // The order number, month, year matches the placeholders dj_id, month, year of the WHERE
    // below.
    const QVariantList voucher{header.number, header.month(), header.year};
    // bj and vals exist in ckv only, so the kind filter needs no table prefix in the join.
    const QVariantList params = m_kind.lineFilterValues() << voucher;
    const QString where = QStringLiteral(" WHERE ") + m_kind.lineFilter() +
                          QStringLiteral(" AND ckv.dj_id=? AND ckv.month=? AND ckv.year=?");

    if (m_kind.id == VoucherKind::Id::Transfer) {
        // Fills pos2 from the ckcode of the voucher's vals -1 line with the lowest id.
        const QVariant in = db.scalar(QStringLiteral("SELECT ckcode FROM ckv WHERE bj=? AND vals=? AND dj_id=? AND "
                                                     "month=? AND year=? ORDER BY id"),
                                      QVariantList{m_kind.bj, -1} << voucher);
        out.pos2 = textOf(in);
    }

    // Lines whose goods or department has no dictionary row are shown too (with an empty name), so
    // that they can be corrected or deleted.
    const RecordSet rs = db.query(
        QStringLiteral("SELECT ckv.id, ckv.headcode, spzd.name AS goods_name, ckv.ckcode, bmzd.name AS dept_name, "
                       "ckv.spdw, ckv.count, ckv.price, ckv.amount, ckv.abs FROM ckv "
                       "LEFT JOIN spzd ON ckv.headcode=spzd.headcode LEFT JOIN bmzd ON bmzd.bmcode=ckv.ckcode") +
            where + QStringLiteral(" ORDER BY ckv.id"),
        params);
    out.lines.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        VoucherLine l;
        // Values are read by LineCol index, so the SELECT's column order must follow the LineCol
        // order.
        l.id = rs.value(r, LineCol::Id).toLongLong();
        l.headcode = textOf(rs.value(r, LineCol::GoodsCode));
        l.goodsName = textOf(rs.value(r, LineCol::GoodsName));
        l.ckcode = textOf(rs.value(r, LineCol::DeptCode));
        l.deptName = textOf(rs.value(r, LineCol::DeptName));
        l.spdw = textOf(rs.value(r, LineCol::Unit));
        l.count = storedFigure(rs.value(r, LineCol::Count));
        l.price = storedFigure(rs.value(r, LineCol::Price));
        l.amount = storedFigure(rs.value(r, LineCol::Amount));
        l.abs = textOf(rs.value(r, LineCol::Remark));
        out.lines.append(l);
    }
    out.storedCount = out.lines.size();
    // For kinds other than StockIn and Return, the first line's department fills header position
    // 3.
    if (!out.lines.isEmpty() && m_kind.id != VoucherKind::Id::StockIn && m_kind.id != VoucherKind::Id::Return) {
        out.pos3 = out.lines.first().ckcode;
        out.pos3Name = out.lines.first().deptName;
    }
    if (out.lines.isEmpty() && m_kind.lineDept == VoucherKind::LineDept::HeaderPos3 && !header.dept.isEmpty()) {
        // A loss voucher without lines still names its department in the header.
        out.pos3 = header.dept;
        out.pos3Name = db.scalar(QStringLiteral("SELECT name FROM bmzd WHERE bmcode=?"), {out.pos3}).toString();
    }
    if (!out.lines.isEmpty()) {
        // The total is summed by the engine over the same filter, without amountTotal's per-cent
        // rounding. A voucher without lines keeps the default total.
        const QVariant sum = db.scalar(QStringLiteral("SELECT sum(ckv.amount) FROM ckv") + where, params);
        out.total = sum.toDouble();
    }
    return out;
}

QString VoucherStore::lookupName(VoucherKind::Lookup set, const QString& code) const {
    const RecordSet* rs = nullptr;
    QString column = QStringLiteral("bmcode");
    switch (set) {
    case VoucherKind::Lookup::Suppliers:
        rs = &m_session.rs_gysbm;
        column = QStringLiteral("wlcode");
        break;
    case VoucherKind::Lookup::PurchasingDepts: rs = &m_session.rs_cgbm; break;
    case VoucherKind::Lookup::UsingDepts: rs = &m_session.rs_lybm; break;
    case VoucherKind::Lookup::None: return {};
    }
    if (code.isEmpty()) return {};
    // An empty code or a code not in the set gives an empty name.
    const int r = rs->indexOf(column, code);
    return r < 0 ? QString() : rs->value(r, QStringLiteral("name")).toString();
}
VoucherHistory::Key VoucherStore::storedKey(Connection& db, const VoucherHeader& header) const {
    VoucherHistory::Key k{m_kind.bj, header.year, header.month(), header.number};
    // An unsaved header is keyed by its typed fields. A stored one is keyed by its code row, so a
    // header edited from number 5 to 6 still keys as 5.
    if (header.codeId <= 0) return k;
    const RecordSet h = db.query(QStringLiteral("SELECT dj_id, year, month FROM code WHERE id=?"), {header.codeId});
    if (!h.isEmpty()) k = {m_kind.bj, h.value(0, 1).toInt(), textOf(h.value(0, 2)), h.value(0, 0).toInt()};
    return k;
}

int VoucherStore::storedLineCount(const VoucherHeader& header) {
    // A header that does not identify a voucher counts no lines.
    if (!header.identifies()) return 0;
    const QVariantList params = m_kind.lineFilterValues()
                                << header.number << header.year << header.month();
    return m_session.db_conn()
        .scalar(QStringLiteral("SELECT count(*) FROM ckv WHERE ") + m_kind.lineFilter() +
                    QStringLiteral(" AND dj_id=? AND year=? AND month=?"),
                params)
        .toInt();
}

std::optional<Refusal> VoucherStore::refuseClosedStored(Connection& db, const VoucherHeader& header) {
    int year = header.year;
    QString month = header.month();
    QDate date;
    // With a code id the stored row is found by id, otherwise by the kind, number and period
    // typed.
    const RecordSet stored =
        header.codeId > 0
            ? db.query(QStringLiteral("SELECT year, month, rc FROM code WHERE id=?"), {header.codeId})
            : db.query(QStringLiteral("SELECT year, month, rc FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                       {m_kind.bj, header.number, header.year, header.month()});
    if (!stored.isEmpty()) {
        year = stored.value(0, 0).toInt();
        month = textOf(stored.value(0, 1));
        date = parseVoucherDate(textOf(stored.value(0, 2)));
    }
    // The stored period is checked first, and its day too when it was read.
    if (auto r = refuseClosedPeriod(db, year, month, date)) return r;
    // The lines are found by the header's number and period: they count too when they differ.
    if (header.identifies() && (header.year != year || header.month() != month))
        if (auto r = refuseClosedPeriod(db, header.year, header.month(), QDate())) return r;
    // The posting lock is consulted only after both period checks pass.
    return PostingLock::refuseChange(db, header.codeId, m_kind.bj, header.number, header.year, header.month());
}

void VoucherStore::removeVoucher(Connection& db, const VoucherHeader& header) {
    // Lines are deleted before the header. The header goes by id when stored, otherwise by number
    // and period.
    if (header.identifies())
        db.exec(QStringLiteral("DELETE FROM ckv WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                {m_kind.bj, header.number, header.year, header.month()});
    if (header.codeId > 0)
        db.exec(QStringLiteral("DELETE FROM code WHERE id=?"), {header.codeId});
    else if (header.identifies())
        db.exec(QStringLiteral("DELETE FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                {m_kind.bj, header.number, header.year, header.month()});
}

QList<StockCheck::Move> VoucherStore::movesAfterDelete(Connection& db, const VoucherHistory::Key& key,
                                                      std::optional<qint64> lineId) const {
    // What stays of the voucher: every stored row but the deleted line and its transfer partner.
    QList<StockCheck::Move> stays;
    // Without a line id the whole voucher goes, so no moves stay.
    if (!lineId) return stays;
    // count * vals gives each row's signed quantity. Rows whose id or pair_id is the line are
    // skipped, which drops a transfer line together with its partner.
    const RecordSet rows = db.query(QStringLiteral("SELECT id, pair_id, ckcode, headcode, rc, count * vals FROM ckv "
                                                   "WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                                    {key.bj, key.dj_id, key.year, key.month});
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.value(r, 0).toLongLong() == *lineId || rows.value(r, 1).toLongLong() == *lineId) continue;
        stays << StockCheck::Move{rows.value(r, 2).toString(), rows.value(r, 3).toString(), rows.value(r, 5).toDouble(),
                                  parseVoucherDate(rows.value(r, 4).toString())};
    }
    return stays;
}

QList<StockCheck::Shortfall> VoucherStore::deleteShortfalls(const VoucherHeader& header, std::optional<qint64> lineId) {
    Connection& db = m_session.db_conn();
    // Shortfalls are listed only in Ask mode, and never for a voucher that has neither a number
    // nor a code id.
    if (StockCheck::mode(db) != StockCheck::Mode::Ask || (!header.identifies() && header.codeId == 0)) return {};
    const VoucherHistory::Key key = storedKey(db, header);
    return StockCheck::shortfalls(db, StockCheck::Replaced{key}, movesAfterDelete(db, key, lineId));
}

std::optional<Refusal> VoucherStore::refuseStockAfterDelete(Connection& db, const VoucherHistory::Key& key,
                                                            std::optional<qint64> lineId) {
    return StockCheck::refuse(db, StockCheck::Replaced{key}, movesAfterDelete(db, key, lineId), m_accepted);
}

std::optional<Refusal> VoucherStore::deleteVoucher(const VoucherHeader& header) {
    Connection& db = m_session.db_conn();
    // Every refusal below returns before tx.commit(), so those paths never commit.
    Transaction tx(db);
    if (auto r = refuseClosedStored(db, header)) return r;
    const VoucherHistory::Key key = storedKey(db, header);
    if (auto r = refuseStockAfterDelete(db, key, std::nullopt)) return r;
    // The snapshot is taken before removal so the history keeps what was deleted.
    const QString before = VoucherHistory::snapshot(db, key);
    removeVoucher(db, header);
    VoucherHistory::write(m_session, QStringLiteral("删除"), key, before, {});
    tx.commit();
    // The notice follows the commit, so listeners read the voucher already gone.
    m_session.changes().tellVouchers(m_kind.bj);
    return std::nullopt;
}

VoucherStore::DeleteResult VoucherStore::deleteLine(const VoucherHeader& header, std::optional<qint64> lineId) {
    using O = DeleteOutcome;
    // An unsaved voucher touches nothing stored. With a line id the outcome is Nothing, without
    // one only the grid row goes.
    if (!header.identifies() && header.codeId == 0) return {lineId ? O::Nothing : O::GridRowOnly, std::nullopt};
    const qint64 id = lineId.value_or(0);
    Connection& db = m_session.db_conn();
    Transaction tx(db);
    const int stored = storedLineCount(header);
    // An unsaved grid row of a voucher with stored lines: nothing stored changes.
    if (id <= 0 && stored > 0) return {O::GridRowOnly, std::nullopt};
    if (auto r = refuseClosedStored(db, header)) return {O::Refused, r};
    const VoucherHistory::Key key = storedKey(db, header);
    // When the whole voucher will go, the stock check sees nothing staying, so it is passed no
    // line id.
    if (auto r = refuseStockAfterDelete(db, key, id <= 0 || stored <= 1 ? std::nullopt : std::optional<qint64>(id)))
        return {O::Refused, r};
    const QString before = VoucherHistory::snapshot(db, key);
    // For example, deleting the only stored line of a voucher removes its header as well.
    if (id <= 0 || stored <= 1) {
        // The last stored line, or a voucher without any, takes the header with it.
        removeVoucher(db, header);
        VoucherHistory::write(m_session, QStringLiteral("删除"), key, before, {});
        tx.commit();
        m_session.changes().tellVouchers(m_kind.bj);
        return {O::VoucherDeleted, std::nullopt};
    }
    const QVariantList voucher{header.number, header.year, header.month()};
    // The goods code is read before the delete, because it is needed afterwards to find an
    // unlinked transfer partner.
    const QString goods = db.scalar(QStringLiteral("SELECT headcode FROM ckv WHERE id=?"), {id}).toString();
    // The kind and voucher conditions mean an id from another voucher deletes nothing. n is then 0
    // and the outcome is GridRowOnly.
    const int n = db.exec(QStringLiteral("DELETE FROM ckv WHERE id=? AND bj=? AND dj_id=? AND year=? AND month=?"),
                          QVariantList{id, m_kind.bj} << voucher);
    if (n > 0 && m_kind.id == VoucherKind::Id::Transfer) {
        // The partner is the vals -1 row linked to the deleted line by pair_id.
        const int p = db.exec(QStringLiteral("DELETE FROM ckv WHERE pair_id=? AND vals=?"), {id, -1});
        if (p == 0) {
            // An older partner without link: the first unlinked -1 row of the same goods item.
            const QVariant old = db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id IS NULL AND vals=? AND "
                                                          "bj=? AND dj_id=? AND year=? AND month=? AND headcode=? "
                                                          "ORDER BY id"),
                                           QVariantList{-1, m_kind.bj} << voucher << goods);
            if (!old.isNull()) db.exec(QStringLiteral("DELETE FROM ckv WHERE id=?"), {old});
        }
    }
    // The history is written only when a row went, with the snapshots before and after.
    if (n > 0) VoucherHistory::write(m_session, QStringLiteral("删除行"), key, before, VoucherHistory::snapshot(db, key));
    tx.commit();
    if (n > 0) m_session.changes().tellVouchers(m_kind.bj);
    return {n > 0 ? O::LineDeleted : O::GridRowOnly, std::nullopt};
}

qint64 VoucherStore::findCodeId(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    // Hand numbers and voucher numbers are numbers: a text that is none finds nothing.
    const auto n = parseNumber(t);
    if (!n) return 0;
    const double d = *n;
    // Whole values below 9e15 are bound as integers, so "12.0" searches 12. A fraction such as
    // 12.5 is bound as a double.
    const QVariant wanted = d == std::floor(d) && std::fabs(d) < 9e15 ? QVariant(qint64(d)) : QVariant(d);
    Connection& db = m_session.db_conn();
    // The hand number is tried before the voucher number. Among several matches the earliest wins,
    // by year, then numeric month, then dj_id.
    for (const char* column : {"voucher_n", "dj_id"}) {
        const QVariant id = db.scalar(QStringLiteral("SELECT id FROM code WHERE bj=? AND ") +
                                          QString::fromLatin1(column) +
                                          QStringLiteral("=? ORDER BY year, CAST(month AS INTEGER), dj_id LIMIT 1"),
                                      {m_kind.bj, wanted});
        if (!id.isNull()) return id.toLongLong();
    }
    return 0;
}

VoucherStore::NavResult VoucherStore::navigate(int button, int currentRow, int rowCount, bool firstPrevEnabled,
                                               bool nextLastEnabled) {
    NavResult r;
    r.row = currentRow;
    r.firstPrevEnabled = firstPrevEnabled;
    r.nextLastEnabled = nextLastEnabled;
    // With one row or none, the row and button states stay as given and moved stays false.
    if (rowCount <= 1) return r;
    r.moved = true;
    // Button 0 goes first, 1 previous, 2 next, any other last. For example, previous from row 0 of
    // 5 clamps to row 0 and disables first/previous.
    switch (button) {
    case 0:
        r.row = 0;
        r.firstPrevEnabled = false;
        r.nextLastEnabled = true;
        break;
    case 1:
        r.row = currentRow - 1;
        r.firstPrevEnabled = r.nextLastEnabled = true;
        if (r.row < 0) {
            r.row = 0;
            r.firstPrevEnabled = false;
        }
        break;
    case 2:
        r.row = currentRow + 1;
        r.firstPrevEnabled = r.nextLastEnabled = true;
        if (r.row >= rowCount) {
            r.row = rowCount - 1;
            r.nextLastEnabled = false;
        }
        break;
    default:
        r.row = rowCount - 1;
        r.firstPrevEnabled = true;
        r.nextLastEnabled = false;
        break;
    }
    return r;
}

}  // namespace tv
