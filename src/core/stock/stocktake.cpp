/*
 * Keeps stock-count sheets, one open sheet per store at a time: start reads the store's book per
 * goods item and lists the items held, operators enter counts on the open sheet, and complete
 * turns the differences into a loss voucher and a gain voucher before marking the sheet done,
 * while voidCount discards its lines. Each change to an open sheet first passes
 * refuseUnlessCounting inside its own transaction. Ids in voucher_history serve as marks: each
 * line keeps the mark at which its book was read and the mark at which it was counted.
 * computeMovements replays the history saved after those marks to find stock that moved between
 * the book and the count. A completed sheet stores its end mark and its moved and difference
 * figures, so later loads show what completion used.
 */
#include "core/stock/stocktake.h"

#include "core/onhand/stockonhand.h"
#include "core/session/changenotices.h"
#include "core/session/oplog.h"
#include "core/session/session.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/fieldcheck.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/numbering.h"
#include "core/vouchers/postinglock.h"
#include "core/vouchers/voucherstore.h"
#include "store/connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace tv {

namespace {

// Quantities compare at four decimals, amounts at two.
double quantity4(double v) { return std::round(v * 10000.0) / 10000.0; }
// Rounds to the amount precision. For example, 3.14159 becomes 3.14, where quantity4 gives 3.1416.
double cents(double v) { return std::round(v * 100.0) / 100.0; }
// A zero test at quantity precision: 0.00004 rounds to 0 and counts as zero, while 0.00006 rounds
// to 0.0001 and does not.
bool nonZero(double v) { return std::fabs(quantity4(v)) > 0; }

// Timestamps in this form go into started_at, counted_at and completed_at.
QString now(Session& s) { return s.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// A refusal names no field and shows an exclamation icon unless the caller passes others.
Refusal refuse(const QString& text, int field = kNoField, MsgIcon icon = MsgIcon::Exclamation) {
    return Refusal{text, icon, field};
}

const QString kNotCounting = QStringLiteral("该盘点单已完成或已作废，不能再修改！");

// Rows of one multi-row INSERT (the file takes at most 999 values a statement).
constexpr int kRowsPerInsert = 64;

// The store's quantity of each goods item that one stored voucher shows in a history snapshot, its
// lines dated on or before `date`: +into the store, -out of it.
void addSnapshot(const QString& json, const QString& store, const QString& date, double sign,
                 QHash<QString, double>& into) {
    // An empty snapshot adds nothing, so a history row with only one side counts just that side.
    if (json.isEmpty()) return;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonValue header = o.value(QStringLiteral("header"));
    const QString rc = header.isObject() ? header.toObject().value(QStringLiteral("rc")).toString() : QString();
    // The voucher date and the count date compare as text, which orders correctly in the
    // yyyy-MM-dd form. A voucher with no date is still counted.
    if (!rc.isEmpty() && rc > date) return;
    for (const QJsonValue& v : o.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject l = v.toObject();
        if (l.value(QStringLiteral("ckcode")).toString() != store) continue;
        // The line's vals multiplies its count, and defaults to 1 when absent or not a number. For
        // example, count 4 with vals 2.5 adds 10 times the sign.
        const double vals = l.value(QStringLiteral("vals")).isDouble() ? l.value(QStringLiteral("vals")).toDouble() : 1.0;
        // For example, a before snapshot of 5 (sign -1) and an after snapshot of 3 (sign +1) leave
        // a net of -2 for that goods code.
        into[l.value(QStringLiteral("headcode")).toString()] += sign * l.value(QStringLiteral("count")).toDouble() * vals;
    }
}

}  // namespace

// complete checks the operator against kCompleteRight through PostingLock::holdsRight.
const QString Stocktake::kRight = QStringLiteral("盘点");
const QString Stocktake::kCompleteRight = QStringLiteral("完成盘点");

// Returns an empty string for an int that is none of the three states.
QString Stocktake::stateName(State s) {
    switch (s) {
    case State::Counting: return QStringLiteral("盘点中");
    case State::Completed: return QStringLiteral("已完成");
    case State::Voided: return QStringLiteral("已作废");
    }
    return {};
}

// Lines with a count entered, including counts of zero.
int Stocktake::Sheet::countedLines() const {
    int n = 0;
    for (const Line& l : lines) n += l.counted ? 1 : 0;
    return n;
}

// Sums the per-line amounts and rounds only once, at the end.
double Stocktake::Sheet::totalDiffAmount() const {
    double t = 0;
    for (const Line& l : lines) t += l.diffAmount;
    return cents(t);
}

Stocktake::Stocktake(Session& session) : m_session(session) {}

// Each row of the list gains a state_name column. Rows run newest number first, and store_name is
// null when the store code is missing from bmzd.
RecordSet Stocktake::list() {
    const RecordSet rs = m_session.db_conn().query(
        QStringLiteral("SELECT s.id, s.number, s.ckcode, b.name AS store_name, s.rc, s.state, s.started_by, s.counter, "
                       "s.completed_by FROM stocktake s LEFT JOIN bmzd b ON b.bmcode=s.ckcode ORDER BY s.number DESC"));
    QStringList cols = rs.columns();
    cols << QStringLiteral("state_name");
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < rs.rowCount(); ++r) {
        QVector<QVariant> row = rs.row(r);
        row << stateName(State(rs.value(r, QStringLiteral("state")).toInt()));
        rows << row;
    }
    return RecordSet(cols, rows);
}

// The store's open count (state 0). start refuses a second one, so there is at most one per store.
qint64 Stocktake::openCountOf(const QString& store) {
    return m_session.db_conn()
        .scalar(QStringLiteral("SELECT id FROM stocktake WHERE ckcode=? AND state=0"), {store})
        .toLongLong();
}

// The store's highest-numbered count that is not voided (state 2), whether open or completed.
qint64 Stocktake::latestCountOf(const QString& store) {
    return m_session.db_conn()
        .scalar(QStringLiteral("SELECT id FROM stocktake WHERE ckcode=? AND state<>2 ORDER BY number DESC"), {store})
        .toLongLong();
}

// The latest voucher_history id, or 0 when the history is empty. Any history row with a larger id
// was saved after this call.
qint64 Stocktake::historyMark(Connection& db) {
    return db.scalar(QStringLiteral("SELECT coalesce(max(id), 0) FROM voucher_history")).toLongLong();
}

// The book per goods item: opening from the period start plus received minus written off up to the
// date, in quantity and amount. For example, 10 opening, 5 received and 3 written off give a count
// of 12.
QHash<QString, Stocktake::Book> Stocktake::bookOf(Connection& db, const QString& store, const QDate& date) {
    QHash<QString, Book> book;
    // Every voucher counts, posted or not: what is on the shelf.
    const auto reads = StockOnHand::read(
        db, store, StockOnHand::periodStart(db, date), date, true,
        [&](const RecordSet& rows, int row, StockOnHand::Part part, double count, double amount) {
            // Column 1 of the rows StockOnHand hands back is taken as the goods code.
            Book& b = book[rows.value(row, 1).toString()];
            const double sign = part == StockOnHand::Part::WrittenOff ? -1.0 : 1.0;
            b.count += sign * count;
            b.amount += sign * amount;
        });
    Q_UNUSED(reads);
    return book;
}

// All input checks come before any write. The sheet and its lines are then created in one
// transaction, and the call is retried on a conflict.
Stocktake::Started Stocktake::start(const QString& store, const QDate& date, const QString& category) {
    Started out;
    Connection& db = m_session.db_conn();
    const QString code = store.trimmed();
    // A blank code, or a code not in bmzd that meets the stock-holding condition, is refused.
    if (code.isEmpty() ||
        db.scalar(QStringLiteral("SELECT count(*) FROM bmzd WHERE bmcode=? AND ") + DictionaryKind::holdsStockCondition(),
                  {code})
                .toInt() == 0) {
        out.refusal = refuse(QStringLiteral("仓库错误，请重新输入！"), StoreField);
        return out;
    }
    if (!date.isValid()) {
        out.refusal = refuse(QStringLiteral("盘点日期 请输入日期！"), DateField);
        return out;
    }
    // A count date later than the session's today is refused with the critical icon.
    if (date > m_session.today()) {
        out.refusal = refuse(date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("大于现日期！"), DateField,
                             MsgIcon::Critical);
        return out;
    }
    const QString cat = category.trimmed();
    // The category must be a goods code in spzd. It later filters goods by code prefix.
    if (!cat.isEmpty() && db.scalar(QStringLiteral("SELECT count(*) FROM spzd WHERE headcode=?"), {cat}).toInt() == 0) {
        out.refusal = refuse(QStringLiteral("商品类别编码输入错误！"), CategoryField);
        return out;
    }
    // Attempts 1 and 2 retry on a constraint or retryable error. The third failure, or any other
    // error, propagates.
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            // This check runs inside the transaction, so a count opened by someone else just
            // before is seen here.
            if (db.scalar(QStringLiteral("SELECT count(*) FROM stocktake WHERE ckcode=? AND state=0"), {code}).toInt() > 0) {
                out.refusal = refuse(QStringLiteral("该仓库有一张盘点单正在盘点中，请先完成或作废它！"), StoreField);
                return out;
            }
            // Sheet numbers are the maximum plus 1, e.g. 41 gives 42. Two starts at once can pick
            // the same number, which is the collision the retry handles.
            const int number =
                db.scalar(QStringLiteral("SELECT coalesce(max(number), 0) + 1 FROM stocktake")).toInt();
            // The mark is taken before the book is read, in the same transaction, so history up to
            // the mark is already in the book.
            const qint64 mark = historyMark(db);
            const QHash<QString, Book> book = bookOf(db, code, date);
            // A blank category is stored as NULL.
            const qint64 id = db.insert(
                QStringLiteral("INSERT INTO stocktake(number, ckcode, rc, category, state, started_by, started_at) "
                               "VALUES (?,?,?,?,0,?,?)"),
                {number, code, date.toString(QStringLiteral("yyyy-MM-dd")), cat.isEmpty() ? QVariant() : QVariant(cat),
                 m_session.current_operator, now(m_session)});
            // The goods items the store holds, with their prices (the unit price where nothing is held).
            QStringList goods;
            // Items whose rounded book count is zero are left out. A category such as 01 keeps
            // 0105 but not 0201.
            for (auto it = book.cbegin(); it != book.cend(); ++it)
                if (nonZero(it.value().count) && (cat.isEmpty() || it.key().startsWith(cat))) goods << it.key();
            // Lines are inserted in goods-code order.
            goods.sort();
            QList<Statement> inserts;
            QVariantList values;
            int rows = 0;
            // Packs the pending rows into one INSERT with one placeholder group per row, then
            // starts a new batch.
            const auto flush = [&] {
                if (rows == 0) return;
                inserts << Statement{QStringLiteral("INSERT INTO stocktake_line(stocktake_id, headcode, book_count, "
                                                    "book_amount, price, book_mark) VALUES ") +
                                         QStringList(rows, QStringLiteral("(?,?,?,?,?,?)")).join(','),
                                     values};
                values.clear();
                rows = 0;
            };
            for (const QString& g : std::as_const(goods)) {
                const Book& b = book[g];
                // Only items with a non-zero rounded count are listed, so the price divisor is
                // never zero. Amount 30 over count 4 gives a price of 7.5. The count is stored to
                // 4 decimals and the amount to cents, but the price is not rounded.
                values << id << g << quantity4(b.count) << cents(b.amount) << b.amount / b.count << mark;
                // 64 rows of 6 values make 384 values per statement.
                if (++rows == kRowsPerInsert) flush();
            }
            flush();
            // A store holding nothing gets a sheet with no lines. Items can still come in later
            // through addLine.
            if (!inserts.isEmpty()) db.runBatch(inserts);
            tx.commit();
            out.id = id;
            // The log entry and the change notice follow only a committed start.
            log_action(m_session, QStringLiteral("开始盘点 盘点单 %1").arg(number));
            m_session.changes().tellStocktake(id);
            return out;
        } catch (const DbError& e) {
            // Another operator started a count at the same moment (the number or the store's open count).
            if (attempt >= 3 || !(e.kind() == DbError::Kind::Constraint || canRunAgain(e))) throw;
        }
    }
}

// Reads the header and the lines, then derives the movements and, for an open sheet, the
// differences.
Stocktake::Sheet Stocktake::load(qint64 id) {
    Sheet sheet;
    Connection& db = m_session.db_conn();
    const RecordSet h = db.query(
        QStringLiteral("SELECT s.id, s.number, s.ckcode, b.name, s.rc, s.category, g.name, s.state, s.started_by, "
                       "s.started_at, s.counter, s.completed_by, s.completed_at, s.loss_year, s.loss_month, s.loss_dj_id, "
                       "s.gain_year, s.gain_month, s.gain_dj_id FROM stocktake s LEFT JOIN bmzd b ON b.bmcode=s.ckcode "
                       "LEFT JOIN spzd g ON g.headcode=s.category WHERE s.id=?"),
        {id});
    // An unknown id gives a default Sheet with no lines and no movements.
    if (h.isEmpty()) return sheet;
    Header& hd = sheet.header;
    hd.id = h.value(0, 0).toLongLong();
    hd.number = h.value(0, 1).toInt();
    hd.store = h.value(0, 2).toString();
    hd.storeName = h.value(0, 3).toString();
    hd.date = QDate::fromString(h.value(0, 4).toString(), Qt::ISODate);
    hd.category = h.value(0, 5).toString();
    hd.categoryName = h.value(0, 6).toString();
    hd.state = State(h.value(0, 7).toInt());
    hd.startedBy = h.value(0, 8).toString();
    hd.startedAt = h.value(0, 9).toString();
    hd.counter = h.value(0, 10).toString();
    hd.completedBy = h.value(0, 11).toString();
    hd.completedAt = h.value(0, 12).toString();
    // A voucher key exists only when its dj_id column is set. It combines the kind's bj with the
    // stored year, month and dj_id.
    if (!h.value(0, 15).isNull())
        hd.loss = VoucherHistory::Key{VoucherKind::loss().bj, h.value(0, 13).toInt(), h.value(0, 14).toString(),
                                      h.value(0, 15).toInt()};
    if (!h.value(0, 18).isNull())
        hd.gain = VoucherHistory::Key{VoucherKind::gain().bj, h.value(0, 16).toInt(), h.value(0, 17).toString(),
                                      h.value(0, 18).toInt()};
    const RecordSet ls = db.query(
        QStringLiteral("SELECT l.id, l.headcode, g.name, g.spdw, g.spgg, l.book_count, l.book_amount, l.price, l.count, "
                       "l.counted_by, l.counted_at, l.added, l.book_mark, l.count_mark, l.moved, l.diff, l.diff_amount "
                       "FROM stocktake_line l LEFT JOIN spzd g ON g.headcode=l.headcode WHERE l.stocktake_id=? "
                       "ORDER BY l.headcode"),
        {id});
    for (int r = 0; r < ls.rowCount(); ++r) {
        Line l;
        l.id = ls.value(r, 0).toLongLong();
        l.headcode = ls.value(r, 1).toString();
        l.name = ls.value(r, 2).toString();
        l.unit = ls.value(r, 3).toString();
        l.spec = ls.value(r, 4).toString();
        l.bookCount = ls.number(r, 5);
        l.bookAmount = ls.number(r, 6);
        l.price = ls.number(r, 7);
        // A NULL count leaves counted empty, so the line counts as not counted.
        if (!ls.value(r, 8).isNull()) l.counted = ls.number(r, 8);
        l.countedBy = ls.value(r, 9).toString();
        l.countedAt = ls.value(r, 10).toString();
        l.added = ls.value(r, 11).toInt() != 0;
        l.bookMark = ls.value(r, 12).toLongLong();
        l.countMark = ls.value(r, 13).toLongLong();
        // For an open sheet these stay zero here, and computeMovements derives them.
        if (hd.state == State::Completed) {
            // The figures as the completion took them: the count is the record.
            l.moved = ls.number(r, 14);
            if (!ls.value(r, 15).isNull()) l.diff = ls.number(r, 15);
            l.diffAmount = ls.number(r, 16);
        }
        sheet.lines << l;
    }
    // computeMovements fills the movements for every state except voided, and the differences only
    // for open sheets.
    computeMovements(db, sheet);
    return sheet;
}

// For every history row after the earliest line's book, this lists the per-goods change the
// voucher made to this store's quantity up to the count date. For an open sheet it adds to each
// line's moved the changes its count already reflects, then recomputes the differences.
void Stocktake::computeMovements(Connection& db, Sheet& sheet) {
    if (sheet.lines.isEmpty() || sheet.header.state == State::Voided) return;
    const bool completed = sheet.header.state == State::Completed;
    // Lines added later by addLine carry larger marks, so the smallest mark covers every line.
    qint64 from = sheet.lines.first().bookMark;
    QHash<QString, int> lineOf;
    for (int i = 0; i < sheet.lines.size(); ++i) {
        from = std::min(from, sheet.lines[i].bookMark);
        lineOf.insert(sheet.lines[i].headcode, i);
    }
    // The changes saved after the first book was read; a completed count's up to its completion (its own
    // vouchers come after).
    QString sql = QStringLiteral(
        "SELECT h.id, h.action, h.bj, h.dj_id, h.changed_at, h.czyname, h.rc, h.before_json, h.after_json FROM "
        "voucher_history h WHERE h.id>? AND h.bj IS NOT NULL");
    QVariantList params{from};
    if (completed) {
        sql += QStringLiteral(" AND h.id<=(SELECT end_mark FROM stocktake WHERE id=?)");
        params << sheet.header.id;
    }
    const RecordSet rs = db.query(sql + QStringLiteral(" ORDER BY h.id"), params);
    const QString date = sheet.header.date.toString(QStringLiteral("yyyy-MM-dd"));
    QHash<QString, QString> names;
    for (const Line& l : std::as_const(sheet.lines)) names.insert(l.headcode, l.name);
    // Each history row is one saved change to one voucher. Its before side is subtracted and its
    // after side added.
    for (int r = 0; r < rs.rowCount(); ++r) {
        QHash<QString, double> net;
        addSnapshot(rs.value(r, 7).toString(), sheet.header.store, date, -1.0, net);
        addSnapshot(rs.value(r, 8).toString(), sheet.header.store, date, 1.0, net);
        QStringList goods = net.keys();
        goods.sort();
        for (const QString& g : std::as_const(goods)) {
            // A change that leaves the quantity as it was, such as a price edit, yields a zero net
            // and no movement.
            const double n = quantity4(net.value(g));
            if (!nonZero(n)) continue;
            Movement m;
            m.historyId = rs.value(r, 0).toLongLong();
            m.action = rs.value(r, 1).toString();
            const VoucherKind* kind = VoucherKind::byBj(rs.value(r, 2).toString());
            m.kindName = kind ? kind->caption : rs.value(r, 2).toString();
            m.number = rs.value(r, 3).toInt();
            m.changedAt = rs.value(r, 4).toString();
            m.operatorName = rs.value(r, 5).toString();
            m.date = rs.value(r, 6).toString();
            m.headcode = g;
            m.count = n;
            const auto at = lineOf.constFind(g);
            // A goods item that moved in the store but has no line is listed without affecting any
            // figure. Its name is looked up once per code.
            if (at == lineOf.constEnd()) {
                if (!names.contains(g))
                    names.insert(g, db.scalar(QStringLiteral("SELECT name FROM spzd WHERE headcode=?"), {g}).toString());
                m.countedIn = false;  // no line: nothing to count it in
            } else {
                Line& l = sheet.lines[at.value()];
                // With book mark 100 and count mark 120: a change at 110 is after the book and
                // seen by the count, so it goes into moved. A change at 130 came after the count,
                // so it is not counted in. A change at 90 is already in the book.
                const bool afterBook = m.historyId > l.bookMark;
                // An uncounted line treats every change as seen until a count is entered.
                const bool seen = !l.counted || m.historyId <= l.countMark;
                // A change before the line's book was read is in its book already.
                m.countedIn = !afterBook || seen;
                // A completed sheet keeps the moved figure stored at completion.
                if (afterBook && seen && !completed) l.moved += n;
            }
            m.name = names.value(g);
            sheet.movements << m;
        }
    }
    if (completed) return;
    // With book 10, moved -2 and counted 7, the difference is 7 - 8 = -1. At price 3 the
    // difference amount is -3.00. Uncounted lines carry no difference.
    for (Line& l : sheet.lines) {
        l.moved = quantity4(l.moved);
        if (l.counted) {
            l.diff = quantity4(*l.counted - (l.bookCount + l.moved));
            l.diffAmount = cents(*l.diff * l.price);
        } else {
            l.diff.reset();
            l.diffAmount = 0;
        }
    }
}

// A missing id or a sheet not in state 0 updates no row, and that is what produces the refusal.
std::optional<Refusal> Stocktake::refuseUnlessCounting(Connection& db, qint64 id) {
    // Holds the count's row to the commit: a completion and an entry wait for one another.
    if (db.exec(QStringLiteral("UPDATE stocktake SET state=state WHERE id=? AND state=0"), {id}) == 0)
        return refuse(kNotCounting);
    return std::nullopt;
}

// Lists an item the sheet lacked, inside the caller's transaction, with its book as of the sheet's
// date and a book mark of now.
std::optional<Refusal> Stocktake::addLine(Connection& db, qint64 id, const QString& headcode,
                                          std::optional<QHash<QString, Book>>& book) {
    const RecordSet g = db.query(QStringLiteral("SELECT spdj FROM spzd WHERE headcode=? AND zzbj=1"), {headcode});
    // Only goods in spzd with zzbj=1 can be added.
    if (g.isEmpty()) return refuse(QStringLiteral("商品 %1 不在商品目录中，请重新输入！").arg(headcode), GoodsField);
    // The book is read once per enterCounts call, from the sheet's store and date, and then reused
    // for later items through the caller's optional.
    if (!book) {
        const RecordSet h = db.query(QStringLiteral("SELECT ckcode, rc FROM stocktake WHERE id=?"), {id});
        book = bookOf(db, h.value(0, 0).toString(), QDate::fromString(h.value(0, 1).toString(), Qt::ISODate));
    }
    const Book b = book->value(headcode);
    // Without a held quantity, the catalogue price spdj is used.
    const double price = nonZero(b.count) ? b.amount / b.count : g.number(0, 0);
    db.exec(QStringLiteral("INSERT INTO stocktake_line(stocktake_id, headcode, book_count, book_amount, price, book_mark, "
                           "added) VALUES (?,?,?,?,?,?,1)"),
            {id, headcode, quantity4(b.count), cents(b.amount), price, historyMark(db)});
    return std::nullopt;
}

// A single entry goes through the same checks and transaction as a list.
std::optional<Refusal> Stocktake::enterCount(qint64 id, const QString& headcode, double quantity, bool add) {
    return enterCounts(id, {{headcode, quantity}}, add);
}

// Checks every entry before any write, so one bad entry refuses the whole list with nothing saved.
// The counts then go in under one transaction and one count mark.
std::optional<Refusal> Stocktake::enterCounts(qint64 id, const QList<QPair<QString, double>>& counts, bool add) {
    for (const auto& [headcode, quantity] : counts) {
        const QString code = headcode.trimmed();
        if (code.isEmpty()) return refuse(QStringLiteral("商品输入错误，请重新输入！"), GoodsField);
        if (auto r = checkStoredText(code, QStringLiteral("商品编码"), 0, GoodsField)) return r;
        if (quantity < 0) return refuse(QStringLiteral("实盘数量不能小于零！"), QuantityField);
        if (auto r = checkFigure(quantity, QStringLiteral("实盘数量"), QuantityField)) return r;
    }
    Connection& db = m_session.db_conn();
    {
        Transaction tx(db);
        if (auto r = refuseUnlessCounting(db, id)) return r;
        QSet<QString> listed;
        const RecordSet ls = db.query(QStringLiteral("SELECT headcode FROM stocktake_line WHERE stocktake_id=?"), {id});
        for (int r = 0; r < ls.rowCount(); ++r) listed.insert(ls.value(r, 0).toString());
        // The book of items found that are not listed: read once, when the first one comes.
        std::optional<QHash<QString, Book>> book;
        // In add mode the entry adds to what is there, e.g. 3 + 2 = 5, and a missing count counts
        // as 0. Otherwise it replaces it, so a code given twice keeps the last quantity.
        const QString set = add ? QStringLiteral("coalesce(count, 0) + ?") : QStringLiteral("?");
        // Every entry of this call shares this count mark, so computeMovements sees them as
        // counted at the same point in history.
        const qint64 mark = historyMark(db);
        for (const auto& [headcode, quantity] : counts) {
            const QString code = headcode.trimmed();
            if (!listed.contains(code)) {
                // A refusal returns before the commit, so none of this call's counts are
                // committed.
                if (auto r = addLine(db, id, code, book)) return r;
                listed.insert(code);
            }
            db.exec(QStringLiteral("UPDATE stocktake_line SET count=%1, count_mark=?, counted_by=?, counted_at=? "
                                   "WHERE stocktake_id=? AND headcode=?")
                        .arg(set),
                    {quantity4(quantity), mark, m_session.current_operator, now(m_session), id, code});
        }
        tx.commit();
    }
    // The notice is sent only after the commit.
    m_session.changes().tellStocktake(id);
    return std::nullopt;
}

// Returns the line to uncounted, so every change after its book counts as moved until a new count.
// An unlisted code updates nothing and still succeeds.
std::optional<Refusal> Stocktake::clearCount(qint64 id, const QString& headcode) {
    Connection& db = m_session.db_conn();
    Transaction tx(db);
    if (auto r = refuseUnlessCounting(db, id)) return r;
    db.exec(QStringLiteral("UPDATE stocktake_line SET count=NULL, count_mark=NULL, counted_by=NULL, counted_at=NULL "
                           "WHERE stocktake_id=? AND headcode=?"),
            {id, headcode});
    tx.commit();
    m_session.changes().tellStocktake(id);
    return std::nullopt;
}

// A blank counter is stored as NULL, and the trimmed text otherwise.
std::optional<Refusal> Stocktake::setCounter(qint64 id, const QString& counter) {
    if (auto r = checkStoredText(counter, QStringLiteral("盘点人"))) return r;
    Connection& db = m_session.db_conn();
    Transaction tx(db);
    if (auto r = refuseUnlessCounting(db, id)) return r;
    db.exec(QStringLiteral("UPDATE stocktake SET counter=? WHERE id=?"),
            {counter.trimmed().isEmpty() ? QVariant() : QVariant(counter.trimmed()), id});
    tx.commit();
    m_session.changes().tellStocktake(id);
    return std::nullopt;
}

namespace {

// One planned header is shared by both vouchers. The lines are split by the sign of the
// difference.
struct Plan {
    VoucherHeader header;
    QList<VoucherLine> loss, gain;
};

Plan planOf(Session& s, const Stocktake::Sheet& sheet) {
    Plan p;
    VoucherHeader& h = p.header;
    std::optional<Period> period;
    // The number and the period come from maxDj_id for the count date. The year and period are 0
    // when no period is found.
    h.number = maxDj_id(s.db_conn(), sheet.header.date, &period);
    h.date = sheet.header.date;
    h.dept = sheet.header.store;
    h.maker = s.current_operator;
    h.year = period ? period->year : 0;
    h.period = period ? period->ye : 0;
    h.remark = QStringLiteral("盘点单 %1").arg(sheet.header.number);
    for (const Stocktake::Line& l : sheet.lines) {
        // Lines not counted, or with a difference that rounds to zero, make no voucher line.
        if (!l.diff || !nonZero(*l.diff)) continue;
        VoucherLine v;
        v.headcode = l.headcode;
        v.goodsName = l.name;
        v.ckcode = sheet.header.store;
        v.spdw = l.unit;
        // Voucher quantities are positive, and the sign picks the voucher. A difference of -1.5 at
        // price 4 makes a loss line of 1.5 and 6.00.
        const double n = std::fabs(*l.diff);
        v.count = n;
        v.price = l.price;
        v.amount = cents(n * l.price);
        v.abs = *l.diff < 0 ? QStringLiteral("盘亏") : QStringLiteral("盘盈");
        (*l.diff < 0 ? p.loss : p.gain) << v;
    }
    return p;
}

}  // namespace

// Previews the stock shortfalls the loss voucher would hit. The caller can pass those it accepts
// to complete. A sheet that is not open, or has no loss, gives none.
QList<StockCheck::Shortfall> Stocktake::completionShortfalls(qint64 id) {
    const Sheet sheet = load(id);
    if (sheet.header.state != State::Counting) return {};
    Plan p = planOf(m_session, sheet);
    if (p.loss.isEmpty()) return {};
    VoucherStore loss(m_session, VoucherKind::loss());
    return loss.stockShortfalls(p.header, p.loss, VoucherStore::SaveMode::New);
}

// Checks the right, locks and reloads the sheet, and saves the loss and gain vouchers. It then
// stores the figures and state 1 in one transaction, so a refusal commits nothing.
Stocktake::Completed Stocktake::complete(qint64 id, const QList<StockCheck::Shortfall>& accepted) {
    Completed out;
    if (!PostingLock::holdsRight(m_session, kCompleteRight)) {
        out.refusal = refuse(QStringLiteral("操作员 %1 没有“%2”的权限！").arg(m_session.current_operator, kCompleteRight));
        return out;
    }
    Connection& db = m_session.db_conn();
    {
        Transaction tx(db);
        if ((out.refusal = refuseUnlessCounting(db, id))) return out;
        // The end mark is taken before the vouchers are saved. computeMovements for the completed
        // sheet stops there, so the sheet's own vouchers never count as movements.
        const qint64 endMark = historyMark(db);
        // The sheet is loaded after the lock, so the differences reflect the state being
        // completed.
        const Sheet sheet = load(id);
        Plan p = planOf(m_session, sheet);
        // Each voucher saved under the rules of every voucher, inside this transaction: a refusal of
        // either leaves nothing behind.
        const auto save = [&](const VoucherKind& kind, const QList<VoucherLine>& lines)
            -> std::optional<VoucherHistory::Key> {
            // Once the loss voucher is refused, the gain voucher is not attempted.
            if (lines.isEmpty() || out.refusal) return std::nullopt;
            VoucherStore store(m_session, kind);
            store.acceptShortfalls(accepted);
            // Each save gets its own copy of the planned header, and the key is read from that
            // copy after saving.
            VoucherHeader h = p.header;
            const VoucherStore::SaveResult r = store.save(h, lines, VoucherStore::SaveMode::New);
            if (!r.ok()) {
                out.refusal = r.refusal ? r.refusal->refusal : refuse(QStringLiteral("单据保存失败！"));
                return std::nullopt;
            }
            return VoucherHistory::Key{kind.bj, h.year, h.month(), h.number};
        };
        out.loss = save(VoucherKind::loss(), p.loss);
        out.gain = save(VoucherKind::gain(), p.gain);
        // Returning before the commit leaves nothing saved. The keys are cleared so the caller
        // sees no vouchers.
        if (out.refusal) {
            out.loss.reset();
            out.gain.reset();
            return out;
        }
        // The figures are stored per line, so later loads of the completed sheet show them without
        // recomputing.
        QList<Statement> writes;
        for (const Line& l : sheet.lines)
            writes << Statement{QStringLiteral("UPDATE stocktake_line SET moved=?, diff=?, diff_amount=? WHERE id=?"),
                                {l.moved, l.diff ? QVariant(*l.diff) : QVariant(), l.diffAmount, l.id}};
        // Part 0 is the year, 1 the month and 2 the dj_id. A voucher not made gives NULL for all
        // three.
        const auto key = [](const std::optional<VoucherHistory::Key>& k, int part) -> QVariant {
            if (!k) return QVariant();
            return part == 0 ? QVariant(k->year) : part == 1 ? QVariant(k->month) : QVariant(k->dj_id);
        };
        writes << Statement{QStringLiteral("UPDATE stocktake SET state=1, completed_by=?, completed_at=?, end_mark=?, "
                                           "loss_year=?, loss_month=?, loss_dj_id=?, gain_year=?, gain_month=?, "
                                           "gain_dj_id=? WHERE id=?"),
                            {m_session.current_operator, now(m_session), endMark, key(out.loss, 0), key(out.loss, 1),
                             key(out.loss, 2), key(out.gain, 0), key(out.gain, 1), key(out.gain, 2), id}};
        db.runBatch(writes);
        tx.commit();
        log_action(m_session, QStringLiteral("完成盘点 盘点单 %1").arg(sheet.header.number));
    }
    // The notices go out after the transaction, for the sheet and for each kind of voucher
    // actually saved.
    m_session.changes().tellStocktake(id);
    if (out.loss) m_session.changes().tellVouchers(VoucherKind::loss().bj);
    if (out.gain) m_session.changes().tellVouchers(VoucherKind::gain().bj);
    return out;
}

// Deletes the lines and sets state 2. completed_by and completed_at record who voided the sheet
// and when.
std::optional<Refusal> Stocktake::voidCount(qint64 id) {
    Connection& db = m_session.db_conn();
    int number = 0;
    {
        Transaction tx(db);
        if (auto r = refuseUnlessCounting(db, id)) return r;
        number = db.scalar(QStringLiteral("SELECT number FROM stocktake WHERE id=?"), {id}).toInt();
        db.exec(QStringLiteral("DELETE FROM stocktake_line WHERE stocktake_id=?"), {id});
        db.exec(QStringLiteral("UPDATE stocktake SET state=2, completed_by=?, completed_at=? WHERE id=?"),
                {m_session.current_operator, now(m_session), id});
        tx.commit();
    }
    log_action(m_session, QStringLiteral("作废盘点 盘点单 %1").arg(number));
    m_session.changes().tellStocktake(id);
    return std::nullopt;
}

// Without the book, the table shows only the goods and the counted quantity. The book count needs
// withBook, and the moved, difference and price columns need a completed sheet as well.
ReportTable Stocktake::table(const Sheet& sheet, bool withBook) {
    ReportTable t;
    const Header& h = sheet.header;
    t.title = QStringLiteral("盘点单");
    t.filters << QStringLiteral("盘点单号：%1").arg(h.number)
              << QStringLiteral("仓库：%1 %2").arg(h.store, h.storeName)
              << QStringLiteral("盘点日期：%1").arg(h.date.toString(QStringLiteral("yyyy-MM-dd")))
              << QStringLiteral("状态：%1").arg(stateName(h.state));
    const bool done = h.state == State::Completed;
    QStringList cols{QStringLiteral("headcode"), QStringLiteral("name"), QStringLiteral("unit"), QStringLiteral("spec")};
    t.columns << ReportColumn{QStringLiteral("商品编码"), ReportCell::Code, QStringLiteral("headcode")}
              << ReportColumn{QStringLiteral("商品名称"), ReportCell::Text, QStringLiteral("name")}
              << ReportColumn{QStringLiteral("单位"), ReportCell::Text, QStringLiteral("unit")}
              << ReportColumn{QStringLiteral("规格"), ReportCell::Text, QStringLiteral("spec")};
    // Each number column adds both its heading and its field name, so the headings and the row
    // values stay aligned. The rows below must append values in this same order.
    const auto number = [&](const QString& title, const QString& field, int decimals) {
        ReportColumn c{title, ReportCell::Number, field};
        c.decimals = decimals;
        t.columns << c;
        cols << field;
    };
    if (withBook) number(QStringLiteral("账面数量"), QStringLiteral("book_count"), -1);
    if (withBook && done) number(QStringLiteral("期间变动"), QStringLiteral("moved"), -1);
    number(QStringLiteral("实盘数量"), QStringLiteral("count"), -1);
    if (withBook && done) {
        number(QStringLiteral("差异数量"), QStringLiteral("diff"), -1);
        number(QStringLiteral("单价"), QStringLiteral("price"), 2);
        number(QStringLiteral("差异金额"), QStringLiteral("diff_amount"), 2);
    }
    QVector<QVector<QVariant>> rows;
    for (const Line& l : sheet.lines) {
        QVector<QVariant> row{l.headcode, l.name, l.unit, l.spec};
        if (withBook) row << l.bookCount;
        if (withBook && done) row << l.moved;
        row << (l.counted ? QVariant(*l.counted) : QVariant());
        if (withBook && done) row << (l.diff ? QVariant(*l.diff) : QVariant()) << l.price << l.diffAmount;
        rows << row;
    }
    t.rows = RecordSet(cols, rows);
    if (withBook && done) {
        // Totals appear only for the completed table: the word 合计 under the name column and the
        // total difference amount under the last column.
        t.totals = QStringList(int(t.columns.size()), QString());
        t.totals[1] = QStringLiteral("合计");
        t.totals.last() = QString::number(sheet.totalDiffAmount(), 'f', 2);
    }
    return t;
}

}  // namespace tv
