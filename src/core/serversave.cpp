/*
 * Saves a new voucher on a PostgreSQL server in one round trip. lineValues and stockValues turn
 * the grid and the stock moves into parallel array parameters. saveNew sends lockStatement and
 * writeStatement together and reads the single row the second one returns. That row becomes a
 * refusal (closed period or stock shortfall), a success that fills t, or a retry with a higher
 * number. jsonObject and the two column lists build the history row's JSON inside the statement.
 * The numbered placeholders tie the SQL text to the order of the values lists, so both must change
 * together.
 */
#include "core/serversave.h"

#include "core/serverarrays.h"
#include "core/session.h"
#include "core/voucherfields.h"
#include "core/voucherkind.h"
#include "store/connection.h"

#include <QStringList>
#include <algorithm>

namespace tv {

namespace {

// How often the save is sent again with the next number after another save took the drawn one.
constexpr int kRenumberTries = 50;

// A column of a written row as JSON text (NULL as null), for the history row.
QString json(const QString& column) {
    // to_json of NULL is NULL, and in PostgreSQL text || NULL is NULL, so without the coalesce a
    // single empty column would blank the whole history text.
    return QStringLiteral("coalesce(to_json(%1)::text, 'null')").arg(column);
}

// A row as the compact JSON VoucherHistory::snapshot writes: its keys in name order, no spaces.
QString jsonObject(const QString& alias, QStringList columns) {
    // Sorting the names puts the keys in order, e.g. abs, bmcode, check, dj_id for the header;
    // columns is taken by value, so the caller's list keeps its order.
    std::sort(columns.begin(), columns.end());
    QStringList parts;
    for (const QString& c : std::as_const(columns)) {
        // check is a reserved word in SQL, so the column reference is quoted while the JSON key
        // keeps the bare name.
        const QString column = c == QLatin1String("check") ? QStringLiteral("\"check\"") : c;
        // Each part is a quoted key prefix joined to the column's JSON: the first opens the object
        // with a brace and the later ones start with a comma, giving {"abs":…,"bmcode":…}.
        parts << QStringLiteral("'%1\"%2\":' || %3").arg(parts.isEmpty() ? QStringLiteral("{") : QStringLiteral(","), c,
                                                        json(alias + QLatin1Char('.') + column));
    }
    // The closing brace is appended as one more text term, so the whole expression stays a single
    // concatenation.
    return parts.join(QStringLiteral(" || ")) + QStringLiteral(" || '}'");
}

// Returned by the header insert and written as the history's header object; check is quoted
// wherever it is used as a column.
const QStringList& headerColumns() {
    static const QStringList c{"dj_id", "voucher_n", "wlcode", "bmcode", "rc", "mark_c", "check", "keep_acc", "abs", "year", "month"};
    return c;
}

// Returned by both line inserts and copied into the history; id orders the history lines and is
// what a partner row's pair_id points to.
const QStringList& lineColumns() {
    static const QStringList c{"id", "headcode", "ckcode", "spdw", "count", "price", "amount", "abs", "vals", "pair_id"};
    return c;
}

// The period's calendar row held, then the stock check's locks ($1 year, $2 period, $3/$4 the stores and
// goods moved).
const QString& lockStatement() {
    // UPDATE bj = bj changes nothing but takes the row lock on the period's calendar row until
    // commit; the count is 0 when the period has no row, and then nothing is held. saveNew reads
    // only the second statement's result.
    static const QString sql = QStringLiteral("WITH cal AS (UPDATE kjrl SET bj = bj WHERE year = $1::integer AND ye = "
                                              "$2::integer RETURNING 1) SELECT (SELECT count(*) FROM cal), ") +
                               StockCheck::pairLocks(QStringLiteral("$3"), QStringLiteral("$4"));
    return sql;
}

// The checks and the writes. Parameters: $1 year, $2 period, $3 month, $4 date, $5 number, $6 maker,
// $7 hand number, $8 wlcode, $9 bmcode, $10 checker, $11 header bj; the lines $12 goods, $13 departments,
// $14 units, $15 prices, $16 counts, $17 amounts, $18 remarks, $19 line bj, $20 line vals, $21 the
// partner rows' department, $22 transfer; the stock check $23 parameter name, $24 its lx, $25 允许, $26 禁止,
// $27 期初, $28..$30 the moves (store, goods, count), $31..$33 the accepted shortfalls (store, goods,
// quantity); the history row $34 operator, $35 time, $36 action, $37 kind.
const QString& writeStatement() {
    // Built once on first use; only the parameters differ between saves. go gates the header
    // insert, and every later insert joins hdr, so a failed check or a conflicting number (ON
    // CONFLICT DO NOTHING) writes no line, partner or history row. num takes the month's max + 1
    // only when the drawn number already exists. Partner rows are made only for a transfer, with
    // the partner department, negated vals and pair_id set to their shown line's id. The final
    // SELECT always yields one row, because bad is LEFT JOINed onto a single row.
    static const QString sql = [] {
        // Both line inserts return the same columns, so shown and partner can be combined with
        // UNION ALL for the history.
        const QString lineReturn = QStringLiteral(" RETURNING ") + lineColumns().join(QStringLiteral(", "));
        // The history text is a header object plus a lines array, assembled in SQL from the rows
        // just inserted; with no lines string_agg gives NULL and the coalesce leaves an empty
        // array.
        const QString history =
            QStringLiteral("'{\"header\":' || ") + jsonObject(QStringLiteral("h"), headerColumns()) +
            QStringLiteral(" || ',\"lines\":[' || coalesce((SELECT string_agg(") + jsonObject(QStringLiteral("x"), lineColumns()) +
            QStringLiteral(", ',' ORDER BY x.id) FROM (SELECT * FROM shown UNION ALL SELECT * FROM partner) x), '') || ']}'");
        // shut is true when the period's calendar row has bj 1, or when the date, compared as
        // text, is not after the latest closed end. mode is the first stcs value for the
        // parameter, and under 允许 short is empty. short keeps each store and goods pair whose
        // summed move is a decrease and works out the stock after it: opening (spye, month 期初)
        // plus stored lines (count * vals) plus the change, rounded to four places. E.g. opening
        // 5, stored 3 and a move of -10 give -2. bad takes that pair under 禁止, or unless an
        // accepted shortfall for it equals -2, and keeps the pair moved first.
        return QStringLiteral(
                   "WITH cal AS (SELECT bj, left(jsrc, 10) AS period_end FROM kjrl WHERE year = $1::integer AND ye = $2::integer), "
                   "latest AS (SELECT max(left(jsrc, 10)) AS closed_end FROM kjrl WHERE bj = 1), "
                   "shut AS (SELECT coalesce((SELECT bj FROM cal), 0) = 1 OR "
                   "coalesce($4::text <= (SELECT closed_end FROM latest), false) AS closed), "
                   "mode AS (SELECT coalesce((SELECT trim(valuenr) FROM stcs WHERE sm = $23::text AND lx = $24::text "
                   "ORDER BY id LIMIT 1), '') AS m), "
                   "mv AS (SELECT store, goods, sum(n) AS change, min(ord) AS ord FROM unnest($28::text[], $29::text[], "
                   "$30::float8[]) WITH ORDINALITY AS m(store, goods, n, ord) GROUP BY store, goods), "
                   "short AS (SELECT mv.store, mv.goods, mv.ord, round((coalesce((SELECT sum(count) FROM spye WHERE "
                   "ckcode = mv.store AND headcode = mv.goods AND trim(month) = $27::text), 0) + coalesce((SELECT "
                   "sum(count * vals) FROM ckv WHERE ckcode = mv.store AND headcode = mv.goods), 0) + mv.change)::numeric, 4) "
                   "AS will FROM mv, mode WHERE mode.m <> $25::text AND round(mv.change::numeric, 4) < 0), "
                   "bad AS (SELECT s.store, s.goods, s.will FROM short s, mode WHERE s.will < 0 AND (mode.m = $26::text "
                   "OR NOT EXISTS (SELECT 1 FROM unnest($31::text[], $32::text[], $33::float8[]) AS a(store, goods, q) "
                   "WHERE a.store = s.store AND a.goods = s.goods AND round(a.q::numeric, 4) = s.will)) ORDER BY s.ord LIMIT 1), "
                   "go AS (SELECT NOT (SELECT closed FROM shut) AND NOT EXISTS (SELECT 1 FROM bad) AS ok), "
                   // The drawn number, or the next free one when another save took it: the period's
                   // calendar row is held, so no other save of the period writes meanwhile.
                   "num AS (SELECT CASE WHEN EXISTS (SELECT 1 FROM code WHERE year = $1::integer AND month = $3::text "
                   "AND dj_id = $5::integer) THEN (SELECT coalesce(max(dj_id), 0) + 1 FROM code WHERE year = $1::integer "
                   "AND month = $3::text) ELSE $5::integer END AS n), "
                   "hdr AS (INSERT INTO code(dj_id, rc, mark_c, year, month, voucher_n, wlcode, bmcode, \"check\", bj) "
                   "SELECT num.n, $4::text, $6::text, $1::integer, $3::text, $7::integer, $8::text, $9::text, "
                   "$10::text, $11::text FROM go, num WHERE go.ok ON CONFLICT DO NOTHING RETURNING id, ") +
               headerColumns().join(QStringLiteral(", ")).replace(QStringLiteral("check"), QStringLiteral("\"check\"")) +
               QStringLiteral("), "
                              "l AS (SELECT * FROM unnest($12::text[], $13::text[], $14::text[], $15::float8[], $16::float8[], "
                              "$17::float8[], $18::text[]) WITH ORDINALITY AS l(headcode, ckcode, spdw, price, count, amount, abs, ord)), "
                              "shown AS (INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, price, count, amount, abs, "
                              "bj, vals) SELECT hdr.dj_id, $4::text, $1::integer, $3::text, l.headcode, l.ckcode, l.spdw, l.price, "
                              "l.count, l.amount, l.abs, $19::text, $20::integer FROM hdr, l ORDER BY l.ord") +
               lineReturn +
               QStringLiteral("), "
                              "partner AS (INSERT INTO ckv(dj_id, rc, year, month, headcode, ckcode, spdw, price, count, amount, "
                              "abs, bj, vals, pair_id) SELECT hdr.dj_id, $4::text, $1::integer, $3::text, s.headcode, $21::text, "
                              "s.spdw, s.price, s.count, s.amount, s.abs, $19::text, -$20::integer, s.id FROM hdr, shown s "
                              "WHERE $22::boolean ORDER BY s.id") +
               lineReturn +
               QStringLiteral("), "
                              "hist AS (INSERT INTO voucher_history(czyname, changed_at, action, bj, year, month, dj_id, rc, "
                              "after_json) SELECT $34::text, $35::text, $36::text, $37::text, h.year, h.month, h.dj_id, h.rc, ") +
               history +
               QStringLiteral(" FROM hdr h RETURNING id) "
                              "SELECT (SELECT closed FROM shut), (SELECT period_end FROM cal), (SELECT closed_end FROM latest), "
                              "(SELECT id FROM hdr), (SELECT dj_id FROM hdr), (SELECT coalesce(max(dj_id), 0) + 1 FROM code "
                              "WHERE year = $1::integer AND month = $3::text), b.store, b.goods, b.will::float8, "
                              "(SELECT trim(name) FROM bmzd WHERE bmcode = b.store), (SELECT trim(name) FROM spzd WHERE "
                              "headcode = b.goods), (SELECT m FROM mode), (SELECT count(*) FROM hist) "
                              "FROM (SELECT 1) AS one LEFT JOIN bad b ON true");
    }();
    return sql;
}

// Empty text goes to the server as NULL, so an empty maker, party, department or checker is stored
// as NULL and not as an empty string.
QVariant nullIfEmpty(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// The lines' and the stock check's values ($12..$22, $28..$33).
QVariantList lineValues(const VoucherKind& kind, const VoucherHeader& header, const QList<VoucherLine>& grid) {
    // Blank grid rows are skipped, and every array gets one entry per kept row so unnest pairs
    // them by position; WITH ORDINALITY in the statement keeps the grid's order for the inserted
    // lines.
    QStringList goods, depts, units, remarks;
    QList<std::optional<double>> prices, counts, amounts;
    const bool perLine = kind.lineDept == VoucherKind::LineDept::PerLine;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        goods << l.headcode;
        // A kind with a department per line takes the line's store; every other kind puts the
        // header department on each line.
        depts << (perLine ? l.ckcode : header.dept);
        units << l.spdw;
        remarks << l.abs;
        prices << l.price;
        counts << l.count;
        amounts << l.amount;
    }
    // The order follows $12..$22. Kinds that do not write their own line mark get bj "1" and vals
    // 1, and header.party is the department of a transfer's partner rows ($21).
    return {textArray(goods),
            textArrayOrNull(depts),
            textArrayOrNull(units),
            figureArray(prices),
            figureArray(counts),
            figureArray(amounts),
            textArrayOrNull(remarks),
            kind.writesLineKind ? kind.bj : QStringLiteral("1"),
            kind.writesLineKind ? kind.vals : 1,
            nullIfEmpty(header.party),
            kind.id == VoucherKind::Id::Transfer};
}

// Values for $23..$33: the parameter name, lx st, the three words the SQL compares the mode and
// the opening month against, then the moves and the accepted shortfalls as parallel arrays.
QVariantList stockValues(const QList<StockCheck::Move>& moves, const QList<StockCheck::Shortfall>& accepted) {
    QStringList stores, goods, accStores, accGoods;
    QList<std::optional<double>> counts, quantities;
    for (const StockCheck::Move& m : moves) {
        stores << m.store;
        goods << m.goods;
        counts << m.count;
    }
    for (const StockCheck::Shortfall& s : accepted) {
        accStores << s.store;
        accGoods << s.goods;
        quantities << s.quantity;
    }
    return {StockCheck::kParameter,     QStringLiteral("st"), QStringLiteral("允许"), QStringLiteral("禁止"),
            QStringLiteral("期初"),     textArray(stores),    textArray(goods),     figureArray(counts),
            textArray(accStores),       textArray(accGoods),  figureArray(quantities)};
}

}  // namespace

// Only a PostgreSQL connection with no transaction open qualifies, because the two statements are
// committed together at the end of their own request.
bool ServerSave::applies(Connection& db) { return db.dialect() == Dialect::PostgreSQL && !db.inTransaction(); }

std::optional<Refusal> ServerSave::saveNew(Session& session, const VoucherKind& kind, const VoucherHeader& header,
                                           const QList<VoucherLine>& grid, const QList<StockCheck::Move>& moves,
                                           const QList<StockCheck::Shortfall>& accepted, VoucherSaveTarget& t) {
    Connection& db = session.db_conn();
    // The line, stock and lock values do not depend on the number, so they are built once and
    // reused by every retry.
    const QVariantList lines = lineValues(kind, header, grid);
    const QVariantList stock = stockValues(moves, accepted);
    // The lock statement gets the year, the period as a number (month "03" gives 3), and the store
    // and goods arrays from pairArrays.
    const QVariantList lockValues = QVariantList{t.year, t.month.toInt()} << StockCheck::pairArrays(moves);
    // Kept to tell afterwards whether the number actually stored differs from the one drawn.
    const int drawn = t.number;
    for (int clash = 0;; ++clash) {
        // $1..$11, rebuilt each round because t.number ($5) rises after a clash; a kind that does
        // not write a field sends NULL for it.
        QVariantList values{t.year,
                            t.month.toInt(),
                            t.month,
                            t.rc,
                            t.number,
                            nullIfEmpty(header.maker),
                            header.handNumber ? QVariant(*header.handNumber) : QVariant(),
                            kind.writesWlcode ? nullIfEmpty(header.party) : QVariant(),
                            kind.writesBmcode ? nullIfEmpty(header.dept) : QVariant(),
                            nullIfEmpty(header.checker),
                            kind.writesHeaderBj ? kind.bj : QStringLiteral("1")};
        // Appended in placeholder order: lines $12..$22, stock $23..$33, then the operator, the
        // time, the action 新增 and the kind's bj for the history row.
        values << lines << stock << session.current_operator
               << session.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << QStringLiteral("新增") << kind.bj;
        // Both statements go in one request; t.commitSent is handed to runTogether and reset
        // before a retry.
        const QList<RecordSet> results =
            db.runTogether({{lockStatement(), lockValues}, {writeStatement(), values}}, &t.commitSent);
        const RecordSet& r = results.value(1);
        // The write statement always returns one row, so an empty result means the request itself
        // went wrong.
        if (r.isEmpty()) throw DbError(-1, QStringLiteral("单据保存没有结果"));
        // Column 0 is shut.closed. The message names the voucher's date; without a valid date it
        // names the period's end (column 1), or, when the period has no calendar row, the latest
        // closed end (column 2).
        if (r.value(0, 0).toBool()) {
            const QString shown = t.date.isValid()       ? t.date.toString(QStringLiteral("yyyy-MM-dd"))
                                  : !r.value(0, 1).isNull() ? r.value(0, 1).toString()
                                                            : r.value(0, 2).toString();
            return Refusal{shown + QStringLiteral("已结账！"), MsgIcon::Critical, HeaderPos::Date};
        }
        // Column 6 is the store of the pair bad found; the LEFT JOIN leaves it NULL when every
        // decrease passed. Under 禁止 the refusal is final; under any other mode the operator is
        // asked.
        if (!r.value(0, 6).isNull()) {
            StockCheck::Shortfall s;
            s.store = r.value(0, 6).toString();
            s.goods = r.value(0, 7).toString();
            s.quantity = r.value(0, 8).toDouble();
            s.storeName = r.value(0, 9).toString();
            s.goodsName = r.value(0, 10).toString();
            return StockCheck::refusalOf(s, r.value(0, 11).toString() == QStringLiteral("禁止") ? StockCheck::Mode::Refuse
                                                                                                 : StockCheck::Mode::Ask);
        }
        // A header id means the insert ran: t takes the id and the number actually stored, which
        // num may have moved past the drawn one.
        if (!r.value(0, 3).isNull()) {
            t.codeId = r.value(0, 3).toLongLong();
            t.number = r.value(0, 4).toInt();
            t.renumbered = t.number != drawn;
            return std::nullopt;
        }
        // Another save took the number although the calendar row was held (a period without one): again
        // with the next free one (the next after it at least, when that save committed after this
        // statement began).
        if (clash >= kRenumberTries) throw DbError(-1, QStringLiteral("单据号已被其他单据使用，请重新保存"));
        // Column 5 is the month's max + 1 as this statement saw it. When the other save committed
        // later, that can be the same number again, so at least number + 1 is tried: with number
        // 12, a column 5 of 12 gives 13 and a column 5 of 15 gives 15.
        t.number = std::max(r.value(0, 5).toInt(), t.number + 1);
        t.commitSent = false;
    }
}

}  // namespace tv
