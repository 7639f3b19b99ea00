/*
 * Builds and runs the SQL of 单据查询 over the line table ckv joined to its header table code. check
 * validates the filter's texts; build and lineConditions assemble FROM and WHERE with positional
 * parameters; countedOf and shapeOf supply select lists. Reader takes a count or totals in one
 * snapshot, then serves row ranges by key, offset or date spans (nextSpan). table ties a Reader to
 * a ReportTable. Parameters are always concatenated in the order of their placeholders,
 * select-list parameters before WHERE ones.
 */
#include "core/reports/voucherquery.h"

#include "core/terms/fieldcheck.h"
#include "core/reports/filterwords.h"
#include "core/reports/resulttext.h"
#include "store/connection.h"
#include "store/dialect.h"

#include <algorithm>
#include <limits>

namespace tv {

namespace {

// The message is the field's caption followed directly by what is wanted, so each caption keeps
// its own spacing.
std::optional<Refusal> refuse(const QString& caption, const QString& what, int field) {
    return Refusal{caption + what, MsgIcon::Exclamation, field};
}

// `from` starts with a space and FROM, and `where` has no WHERE keyword, so callers splice " WHERE
// " between them.
struct Built {
    QString from;   // FROM ... with joins
    QString where;  // conditions after WHERE
    QVariantList params;
};

struct Conditions {
    QStringList where;
    QVariantList params;
    // Keeps one condition and its one parameter together; conditions with several placeholders
    // append to both lists directly.
    void add(const QString& cond, const QVariant& v) {
        where << cond;
        params << v;
    }
};

// The conditions of a kind's lines on the line table under `line` (ckv, or another alias of it): every
// condition of the filter except the kind and those on the voucher header.
Conditions lineConditions(const VoucherQuery::Filter& f, const QString& line) {
    using Kind = VoucherQuery::Kind;
    // `col` prefixes each column with the alias, so the same conditions can run on ckv or on
    // countedOf's alias p. Dates, numbers and prices are parsed without tests; they rely on check
    // having accepted the texts.
    Conditions c;
    auto col = [&](const char* name) { return line + QLatin1Char('.') + QLatin1String(name); };
    if (!f.dateFrom.trimmed().isEmpty()) c.add(col("rc") + QStringLiteral(">=?"), parseDateText(f.dateFrom.trimmed()));
    if (!f.dateTo.trimmed().isEmpty()) c.add(col("rc") + QStringLiteral("<=?"), parseDateText(f.dateTo.trimmed()));
    // Store and loss deptIn both constrain ckcode and can apply together, both equalities then
    // being required.
    if (f.kind != Kind::Transfer && !f.store.isEmpty()) c.add(col("ckcode") + QStringLiteral("=?"), f.store);
    if (f.kind == Kind::Loss && !f.deptIn.isEmpty()) c.add(col("ckcode") + QStringLiteral("=?"), f.deptIn);
    if (f.kind == Kind::Transfer) {
        const bool in = !f.deptIn.isEmpty(), out = !f.deptOut.isEmpty();
        // The line must be in either department, and its voucher must have an arriving row (vals
        // 1) in deptIn and a leaving row (vals -1) in deptOut. The parameters follow the
        // placeholders: the IN pair first, then the two EXISTS.
        if (in && out) {
            // From the one to the other: both rows of the transfers that arrive in `in` and leave `out`.
            c.where << col("ckcode") + QStringLiteral(" IN (?,?)");
            c.params << f.deptIn << f.deptOut;
            c.where << QStringLiteral(
                           "EXISTS (SELECT 1 FROM ckv a WHERE a.bj='5' AND a.vals=1 AND a.ckcode=? AND a.dj_id=%1.dj_id "
                           "AND a.year=%1.year AND a.month=%1.month) AND EXISTS (SELECT 1 FROM ckv l WHERE l.bj='5' AND "
                           "l.vals=-1 AND l.ckcode=? AND l.dj_id=%1.dj_id AND l.year=%1.year AND l.month=%1.month)")
                           .arg(line);
            c.params << f.deptIn << f.deptOut;
        } else if (in) {
            c.add(col("ckcode") + QStringLiteral("=?"), f.deptIn);
        } else if (out) {
            c.add(col("ckcode") + QStringLiteral("=?"), f.deptOut);
        }
    }
    if (!f.goods.trimmed().isEmpty()) c.add(col("headcode") + QStringLiteral("=?"), f.goods.trimmed());
    if (!f.numberFrom.trimmed().isEmpty()) c.add(col("dj_id") + QStringLiteral(">=?"), f.numberFrom.trimmed().toLongLong());
    if (!f.numberTo.trimmed().isEmpty()) c.add(col("dj_id") + QStringLiteral("<=?"), f.numberTo.trimmed().toLongLong());
    if (!f.priceFrom.trimmed().isEmpty()) c.add(col("price") + QStringLiteral(">=?"), *parseNumber(f.priceFrom.trimmed()));
    if (!f.priceTo.trimmed().isEmpty()) c.add(col("price") + QStringLiteral("<=?"), *parseNumber(f.priceTo.trimmed()));
    return c;
}

// The kinds of line (ckv.bj) of a query's kind.
QStringList kindsOf(VoucherQuery::Kind kind) {
    // Reader reads each kind of line separately so each read follows the per-kind index order.
    switch (kind) {
    case VoucherQuery::Kind::Loss: return {QStringLiteral("6")};
    case VoucherQuery::Kind::Transfer: return {QStringLiteral("5")};
    case VoucherQuery::Kind::StockIn: break;
    }
    // A stocktake's gains (盘盈单) are listed and summed with the stock-ins, as receipts without supplier.
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7")};
}

// FROM and WHERE of a kind's result, without select list and order; `bj` given: the lines of that kind of
// line alone.
Built build(const VoucherQuery::Filter& f, const QString& bj = QString()) {
    using Kind = VoucherQuery::Kind;
    // With `bj` given, the only kind condition is that one line kind; otherwise it is the query
    // kind's whole set. The Posting value that is neither Posted nor Unposted adds no condition.
    // Supplier and purchasing apply to stock-in only.
    Built b;
    b.from = QStringLiteral(
        " FROM ckv INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month "
        "AND code.bj=ckv.bj");
    Conditions c;
    if (!bj.isEmpty()) {
        c.add(QStringLiteral("ckv.bj=?"), bj);
    } else {
        switch (f.kind) {
        case Kind::StockIn: c.where << QStringLiteral("ckv.bj IN ('1','2','7')"); break;
        case Kind::Loss: c.where << QStringLiteral("ckv.bj='6'"); break;
        case Kind::Transfer: c.where << QStringLiteral("ckv.bj='5'"); break;
        }
    }
    if (f.posting == VoucherQuery::Posting::Posted) c.where << QStringLiteral("code.keep_acc IS NOT NULL");
    if (f.posting == VoucherQuery::Posting::Unposted) c.where << QStringLiteral("code.keep_acc IS NULL");
    if (!f.handNumber.trimmed().isEmpty()) c.add(QStringLiteral("code.voucher_n=?"), f.handNumber.trimmed().toLongLong());
    if (f.kind == Kind::StockIn) {
        if (!f.supplier.isEmpty()) c.add(QStringLiteral("code.wlcode=?"), f.supplier);
        if (!f.purchasing.isEmpty()) c.add(QStringLiteral("code.bmcode=?"), f.purchasing);
    }
    const Conditions lines = lineConditions(f, QStringLiteral("ckv"));
    c.where += lines.where;
    c.params += lines.params;
    b.where = c.where.join(QStringLiteral(" AND "));
    b.params = c.params;
    return b;
}

// What a line adds to the totals, as the columns total_count and total_amount of the select list (their
// parameters come first). Stock-in: the net, a return subtracts. Loss: the line. Transfer: each transfer
// once: the arriving (+1) row, or the leaving row when its arriving partner is not among the lines
// listed (a query of the sending department alone).
struct Counted {
    // The select fragment and the parameters of its placeholders, which must precede the WHERE
    // parameters.
    QString select;
    QVariantList params;
};

// For a transfer, partnerListed repeats the line conditions on p and appears twice in the SQL,
// once per CASE, hence p.params twice. Example: a query of the sending department alone finds no
// listed partner for a leaving row, so it counts once. With no department filter the arriving row
// counts and the leaving row gives 0.
Counted countedOf(const VoucherQuery::Filter& f) {
    using Kind = VoucherQuery::Kind;
    switch (f.kind) {
    case Kind::StockIn:
        return {QStringLiteral("ckv.count * ckv.vals AS total_count, ckv.amount * ckv.vals AS total_amount"), {}};
    case Kind::Loss: return {QStringLiteral("ckv.count AS total_count, ckv.amount AS total_amount"), {}};
    case Kind::Transfer: break;
    }
    const Conditions p = lineConditions(f, QStringLiteral("p"));
    const QString partnerListed =
        QStringLiteral("EXISTS (SELECT 1 FROM ckv p WHERE p.bj='5' AND p.vals=1 AND p.dj_id=ckv.dj_id AND "
                       "p.year=ckv.year AND p.month=ckv.month AND p.headcode=ckv.headcode") +
        (p.where.isEmpty() ? QString() : QStringLiteral(" AND ") + p.where.join(QStringLiteral(" AND "))) +
        QLatin1Char(')');
    const QString counted = QStringLiteral("CASE WHEN ckv.vals=1 OR NOT ") + partnerListed + QStringLiteral(" THEN ");
    return {counted + QStringLiteral("ckv.count ELSE 0.0 END AS total_count, ") + counted +
                QStringLiteral("ckv.amount ELSE 0.0 END AS total_amount"),
            QVariantList(p.params) + p.params};
}

}  // namespace

// Only filled fields are tested; an empty one means no condition. Whole numbers must lie in
// 0..qint32 max. The first failing field is the one refused.
std::optional<Refusal> VoucherQuery::check(const Filter& f) {
    const struct {
        const QString& text;
        const char* caption;
        int field;
    } dates[] = {{f.dateFrom, "日  期", DateFrom}, {f.dateTo, "日  期", DateTo}};
    for (const auto& d : dates)
        if (!d.text.trimmed().isEmpty() && !parseDateText(d.text.trimmed()).isValid())
            return refuse(QString::fromUtf8(d.caption), QStringLiteral(" 请输入日期！"), d.field);
    const qint64 max = std::numeric_limits<qint32>::max();
    const struct {
        const QString& text;
        const char* caption;
        int field;
    } wholes[] = {{f.handNumber, "手工号", HandNumber}, {f.numberFrom, "单 据 号", NumberFrom}, {f.numberTo, "单 据 号", NumberTo}};
    for (const auto& n : wholes)
        if (!n.text.trimmed().isEmpty() && !parseWholeNumber(n.text.trimmed(), 0, max))
            return refuse(QString::fromUtf8(n.caption), QStringLiteral("  请输入数字！"), n.field);
    const struct {
        const QString& text;
        int field;
    } prices[] = {{f.priceFrom, PriceFrom}, {f.priceTo, PriceTo}};
    for (const auto& p : prices)
        if (!p.text.trimmed().isEmpty() && !parseNumber(p.text.trimmed()))
            return refuse(QStringLiteral("单    价"), QStringLiteral("  请输入数字！"), p.field);
    return std::nullopt;
}

// The same order as shapeOf's select list: shown columns, the two counted columns, then the codes.
QStringList VoucherQuery::columns(Kind kind) {
    return shownColumns(kind) << QStringLiteral("total_count") << QStringLiteral("total_amount") << codeColumns(kind);
}

QStringList VoucherQuery::codeColumns(Kind kind) {
    if (kind == Kind::StockIn) return {"headcode", "wlcode", "ckcode", "bmcode"};
    return {"headcode", "ckcode"};
}

// Each list is positional, matching specOf entry for entry; loss names spzd.name twice, and specOf
// hides the second occurrence.
QStringList VoucherQuery::shownColumns(Kind kind) {
    switch (kind) {
    case Kind::Loss:
        return {"rc", "dj_id", "voucher_n", "spzd.name", "bmzd.name", "spzd.name", "count", "price", "amount",
                "mark_c", "check", "keep_acc"};
    case Kind::Transfer:
        return {"rc", "dj_id", "spzd.name", "bmzd.name", "voucher_n", "count", "price", "amount", "mark_c", "check",
                "keep_acc"};
    case Kind::StockIn: break;
    }
    return {"rc", "dj_id", "voucher_n", "spzd.name", "wlzd.name", "bmzd_1.name", "bmzd.name", "count", "price",
            "amount", "mark_c", "check", "keep_acc"};
}

namespace {

// The select list and the name joins of a kind's result columns; the select list's parameters.
struct Shape {
    QString select;
    QString joins;
    QVariantList params;
};

// The aliases match shownColumns. A transfer's count is signed by vals, so a leaving row shows a
// negative quantity while its amount stays unsigned.
Shape shapeOf(const VoucherQuery::Filter& f) {
    using Kind = VoucherQuery::Kind;
    const Kind kind = f.kind;
    Shape s;
    s.joins = QStringLiteral(" LEFT JOIN spzd ON spzd.headcode=ckv.headcode");
    const QString tail = QStringLiteral("ckv.count AS count, ckv.price AS price, ckv.amount AS amount, code.mark_c AS mark_c, "
                                        "code.\"check\" AS \"check\", code.keep_acc AS keep_acc");
    switch (kind) {
    case Kind::StockIn:
        s.select = QStringLiteral("SELECT ckv.rc AS rc, ckv.dj_id AS dj_id, code.voucher_n AS voucher_n, spzd.name AS "
                                  "\"spzd.name\", wlzd.name AS \"wlzd.name\", b1.name AS \"bmzd_1.name\", b.name AS "
                                  "\"bmzd.name\", ") + tail;
        s.joins += QStringLiteral(" LEFT JOIN wlzd ON wlzd.wlcode=code.wlcode LEFT JOIN bmzd b1 ON b1.bmcode=ckv.ckcode "
                                  "LEFT JOIN bmzd b ON b.bmcode=code.bmcode");
        break;
    case Kind::Loss:
        s.select = QStringLiteral("SELECT ckv.rc AS rc, ckv.dj_id AS dj_id, code.voucher_n AS voucher_n, spzd.name AS "
                                  "\"spzd.name\", b.name AS \"bmzd.name\", spzd.name AS \"spzd.name\", ") + tail;
        s.joins += QStringLiteral(" LEFT JOIN bmzd b ON b.bmcode=ckv.ckcode");
        break;
    case Kind::Transfer:
        s.select = QStringLiteral("SELECT ckv.rc AS rc, ckv.dj_id AS dj_id, spzd.name AS \"spzd.name\", b.name AS "
                                  "\"bmzd.name\", code.voucher_n AS voucher_n, ckv.count * ckv.vals AS count, ckv.price "
                                  "AS price, ckv.amount AS amount, code.mark_c AS mark_c, code.\"check\" AS \"check\", "
                                  "code.keep_acc AS keep_acc");
        s.joins += QStringLiteral(" LEFT JOIN bmzd b ON b.bmcode=ckv.ckcode");
        break;
    }
    const Counted counted = countedOf(f);
    s.select += QStringLiteral(", ") + counted.select;
    s.params = counted.params;
    // The codes of what the columns name.
    s.select += kind == Kind::StockIn ? QStringLiteral(", ckv.headcode AS headcode, code.wlcode AS wlcode, ckv.ckcode AS "
                                                       "ckcode, code.bmcode AS bmcode")
                                      : QStringLiteral(", ckv.headcode AS headcode, ckv.ckcode AS ckcode");
    return s;
}

// The result's order: date, number, then the line's key. The index ckv_kind_order (bj, rc, dj_id, year,
// month) gives it per kind of line.
const QString kOrder = QStringLiteral(" ORDER BY ckv.rc, ckv.dj_id, ckv.year, ckv.month, ckv.id");

}  // namespace

// The counted columns' parameters come first because they sit in the select list, ahead of the
// WHERE placeholders. A limit of 0 or less means no LIMIT. The order ends on year, month and id,
// so ties are broken and the order is total, as afterKey needs.
VoucherQuery::Statement VoucherQuery::statement(const Filter& f, int limit) {
    const Built b = build(f);
    const Shape shape = shapeOf(f);
    Statement s;
    s.sql = shape.select + b.from + shape.joins + QStringLiteral(" WHERE ") + b.where + kOrder;
    s.params = shape.params + b.params;
    if (limit > 0) {
        s.sql += QStringLiteral(" LIMIT ?");
        s.params << limit;
    }
    return s;
}

// Only FROM and WHERE with their parameters; the caller supplies its own select list.
VoucherQuery::Statement VoucherQuery::fromWhere(const Filter& filter) {
    const Built b = build(filter);
    return {b.from + QStringLiteral(" WHERE ") + b.where, b.params};
}

RecordSet VoucherQuery::run(Connection& conn, const Filter& filter, int limit) {
    const Statement s = statement(filter, limit);
    return conn.query(s.sql, s.params);
}

VoucherQuery::Totals VoucherQuery::totals(Connection& conn, const Filter& filter) {
    const Built b = build(filter);
    const Counted counted = countedOf(filter);
    const RecordSet r = conn.query(QStringLiteral("SELECT count(*), sum(t.total_count), sum(t.total_amount) FROM (SELECT ") +
                                       counted.select + b.from + QStringLiteral(" WHERE ") + b.where +
                                       QStringLiteral(") t"),
                                   counted.params + b.params);
    return {r.value(0, 1).toDouble(), r.value(0, 2).toDouble(), r.value(0, 0).toLongLong()};
}

qint64 VoucherQuery::count(Connection& conn, const Filter& filter) {
    const Built b = build(filter);
    return conn.scalar(QStringLiteral("SELECT count(*)") + b.from + QStringLiteral(" WHERE ") + b.where, b.params)
        .toLongLong();
}

namespace {

// The lines after `key` (rc, dj_id, year, month, id) in the result's order; rc >= ? lets the index start there.
Conditions afterKey(const QVariantList& key) {
    // The leading rc>=? lets the index start at the key's date; the nested condition is a
    // lexicographic "greater than" over all five columns.
    Conditions c;
    c.add(QStringLiteral("ckv.rc>=?"), key.at(0));
    static const char* const names[] = {"ckv.rc", "ckv.dj_id", "ckv.year", "ckv.month", "ckv.id"};
    QString cond = QStringLiteral("%1>?").arg(QLatin1String(names[4]));
    QVariantList params{key.at(4)};
    // Builds outward from id: rc>? OR (rc=? AND (dj_id>? OR (dj_id=? AND (year... id>?)))). Each
    // level prepends its two copies of the key value, keeping the parameters in placeholder order.
    for (int i = 3; i >= 0; --i) {
        cond = QStringLiteral("%1>? OR (%1=? AND (%2))").arg(QLatin1String(names[i]), cond);
        params = QVariantList{key.at(i), key.at(i)} + params;
    }
    c.where << QLatin1Char('(') + cond + QLatin1Char(')');
    c.params += params;
    return c;
}

}  // namespace

VoucherQuery::Reader::Reader(Connection& conn, const Filter& filter, bool withTotals) : m_conn(conn), m_filter(filter) {
    // One snapshot for the id ceiling and the count or totals, so both describe the same state.
    // Later reads cap at ckv.id<=m_lastId, so lines added afterwards cannot shift ranges; an empty
    // ckv gives a null max, stored as 0.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    m_lastId = conn.scalar(QStringLiteral("SELECT max(id) FROM ckv"));
    if (m_lastId.isNull()) m_lastId = 0;
    if (withTotals)
        m_totals = VoucherQuery::totals(conn, filter);
    else
        m_totals.rows = VoucherQuery::count(conn, filter);
    snapshot.commit();
}

// Each row carries three extra columns, line_year, line_month and line_id, so the last row gives a
// key to continue from.
RecordSet VoucherQuery::Reader::rows(qint64 first, int count) {
    const Shape shape = shapeOf(m_filter);
    QStringList names = columns(m_filter.kind);
    names << QStringLiteral("line_year") << QStringLiteral("line_month") << QStringLiteral("line_id");
    // Example: 100 rows, first 90 and count 20 gives 10 wanted; a first past the end gives 0 and
    // an empty set.
    const int wanted = int(std::clamp<qint64>(m_totals.rows - first, 0, count));
    if (first < 0 || wanted == 0) return RecordSet(names, QVector<QVariant>());
    // In one-pass mode a request that continues right where the last ended is served by the next
    // date span.
    if (m_onePass && first == std::max<qint64>(m_next, 0)) return nextSpan(count);
    // The ids of the range's lines, each kind of line read in index order from where the last range ended
    // (or by position), then their rows with the names joined.
    QStringList parts;
    QVariantList params = shape.params;
    // By key when starting or continuing exactly after the last range, otherwise by OFFSET over
    // all kinds at once. Each part yields at most `wanted` ids in order, and the union is ordered
    // and limited again, merging the runs.
    const bool byKey = first == 0 || (first == m_next && !m_lastKey.isEmpty());
    const QStringList kinds = byKey ? kindsOf(m_filter.kind) : QStringList{QString()};
    for (const QString& bj : kinds) {
        const Built b = build(m_filter, bj);
        Conditions c;
        c.where << b.where;
        c.params = b.params;
        c.add(QStringLiteral("ckv.id<=?"), m_lastId);
        if (byKey && first > 0) {
            const Conditions after = afterKey(m_lastKey);
            c.where += after.where;
            c.params += after.params;
        }
        parts << QStringLiteral("SELECT id FROM (SELECT ckv.id AS id") + b.from + QStringLiteral(" WHERE ") +
                     c.where.join(QStringLiteral(" AND ")) + kOrder + QStringLiteral(" LIMIT ?") +
                     (byKey ? QString() : QStringLiteral(" OFFSET ?")) + QStringLiteral(") k") +
                     QString::number(parts.size());
        params += c.params;
        // Each part's own parameters, then its LIMIT, then its OFFSET, matching the order of its
        // placeholders.
        params << wanted;
        if (!byKey) params << first;
    }
    const Built all = build(m_filter);
    RecordSet rs = m_conn.query(shape.select + QStringLiteral(", ckv.year AS line_year, ckv.month AS line_month, ckv.id AS "
                                                              "line_id") +
                                    all.from + shape.joins + QStringLiteral(" WHERE ckv.id IN (") +
                                    parts.join(QStringLiteral(" UNION ALL ")) + QLatin1Char(')') + kOrder +
                                    QStringLiteral(" LIMIT ?"),
                                params << wanted);
    const int got = rs.rowCount();
    if (got > 0) {
        const int width = rs.columnCount();
        // Every select list starts with rc and dj_id, and the last three columns are line_year,
        // line_month and line_id, which together give the five key values afterKey takes.
        m_lastKey = {rs.value(got - 1, 0), rs.value(got - 1, 1), rs.value(got - 1, width - 3),
                     rs.value(got - 1, width - 2), rs.value(got - 1, width - 1)};
    }
    m_next = first + wanted;
    // When fewer rows come back than the count promised, the missing rows are padded as nulls so
    // the range keeps its size.
    if (got == wanted) return rs;
    // Lines deleted since the count: the range ends with empty rows.
    RecordSet::Builder padded(int(names.size()), wanted);
    for (int r = 0; r < got; ++r)
        for (int c = 0; c < names.size(); ++c) padded.append(rs.value(r, c));
    for (int r = got; r < wanted; ++r)
        for (int c = 0; c < names.size(); ++c) padded.appendNull();
    return padded.finish(names);
}

// m_next becomes -1 so that the first call with first 0 matches max(m_next, 0) and starts the
// pass.
void VoucherQuery::Reader::readInOnePass() {
    m_onePass = true;
    m_next = -1;
    m_lastKey.clear();
    m_spans = Spans::NotStarted;
    m_spanDays = 1;
    m_firstSpan = true;
}

// Each call reads date windows of m_spanDays days from m_spanFrom until one yields rows, and
// returns that window's rows.
RecordSet VoucherQuery::Reader::nextSpan(int count) {
    QStringList names = columns(m_filter.kind);
    names << QStringLiteral("line_year") << QStringLiteral("line_month") << QStringLiteral("line_id");
    const Shape shape = shapeOf(m_filter);
    // The filter's dates are the first and the last span's own bounds: with two ranges on the date the
    // engine would start every span at the filter's first date.
    Filter undated = m_filter;
    undated.dateFrom.clear();
    undated.dateTo.clear();
    const QDate dateFrom = parseDateText(m_filter.dateFrom.trimmed()), dateTo = parseDateText(m_filter.dateTo.trimmed());
    const Built all = build(undated);
    const QString head = shape.select +
                         QStringLiteral(", ckv.year AS line_year, ckv.month AS line_month, ckv.id AS line_id") +
                         all.from + shape.joins + QStringLiteral(" WHERE ") + all.where + QStringLiteral(" AND ckv.id<=?");
    const QVariantList base = shape.params + all.params + QVariantList{m_lastId};
    if (m_spans == Spans::NotStarted) {
        // The dates the lines run over: the filter's, else those of the kind's first and last lines.
        m_spanFrom = parseDateText(m_filter.dateFrom.trimmed());
        m_spanLast = parseDateText(m_filter.dateTo.trimmed());
        for (const QString& bj : kindsOf(m_filter.kind)) {
            if (m_spanFrom.isValid() && m_spanLast.isValid()) break;
            const RecordSet r = m_conn.query(
                QStringLiteral("SELECT (SELECT min(rc) FROM ckv WHERE bj=?), (SELECT max(rc) FROM ckv WHERE bj=?)"), {bj, bj});
            const QDate lo = QDate::fromString(r.value(0, 0).toString().left(10), Qt::ISODate);
            const QDate hi = QDate::fromString(r.value(0, 1).toString().left(10), Qt::ISODate);
            if (lo.isValid() && (!m_spanFrom.isValid() || lo < m_spanFrom)) m_spanFrom = lo;
            if (hi.isValid() && (!m_spanLast.isValid() || hi > m_spanLast)) m_spanLast = hi;
        }
        // With only a last date found, the spans start there; with neither, every span has open
        // bounds.
        if (!m_spanFrom.isValid()) m_spanFrom = m_spanLast;
        // PostgreSQL sorts nulls last in ascending order and the other engines sort them first, so
        // undated lines are read before or after the dated spans to match kOrder.
        m_undatedFirst = m_conn.dialect() != Dialect::PostgreSQL;
        // Lines without a date are outside any span of dates the filter sets.
        m_spans = m_undatedFirst && !dateFrom.isValid() && !dateTo.isValid() ? Spans::Undated : Spans::Dates;
    }
    while (m_spans != Spans::Done) {
        // The spans cover every line: the first has no lower bound and the last no upper one (a date text out
        // of the usual form is read with them), and the lines without a date where the order puts them.
        QString cond;
        QVariantList params = base;
        bool lastOfDates = false;
        if (m_spans == Spans::Undated) {
            cond = QStringLiteral(" AND ckv.rc IS NULL");
        } else {
            // The first span's lower bound is the filter's own start (none when unset); each later
            // span starts where the previous one ended.
            const QDate lower = m_firstSpan ? dateFrom : m_spanFrom;
            if (lower.isValid()) {
                cond += QStringLiteral(" AND ckv.rc>=?");
                params << lower;
            }
            // The span is half-open below `until` while it stays within the last date. Otherwise
            // it is the last dated span: capped at the filter's end date, or, with no bound at
            // all, limited to dated lines so undated ones are read only in their own span.
            const QDate until = m_spanFrom.isValid() ? m_spanFrom.addDays(m_spanDays) : QDate();
            if (until.isValid() && m_spanLast.isValid() && until <= m_spanLast) {
                cond += QStringLiteral(" AND ckv.rc<?");
                params << until;
            } else {
                lastOfDates = true;
                if (dateTo.isValid()) {
                    cond += QStringLiteral(" AND ckv.rc<=?");
                    params << dateTo;
                } else if (!lower.isValid()) {
                    cond += QStringLiteral(" AND ckv.rc IS NOT NULL");
                }
            }
            m_firstSpan = false;
            m_spanFrom = until;
        }
        RecordSet rs = m_conn.query(head + cond + kOrder, params);
        // Undated comes first or last: after it, the dated spans follow or the pass ends; after
        // the last dated span the pass ends unless undated lines remain to read.
        if (m_spans == Spans::Undated) m_spans = m_undatedFirst ? Spans::Dates : Spans::Done;
        else if (lastOfDates) m_spans = m_undatedFirst || dateFrom.isValid() || dateTo.isValid() ? Spans::Done : Spans::Undated;
        // The next span's days from this one's rows: about `count` rows a read.
        const int got = rs.rowCount();
        // Adapts the window toward `count` rows: fewer than half doubles the days, up to 100*366;
        // more than twice halves them, down to 1. Example: count 200 and 50 rows turns 1 day into
        // 2.
        if (got < count / 2) m_spanDays = std::min(m_spanDays * 2, 100 * 366);
        else if (got > count * 2) m_spanDays = std::max(1, m_spanDays / 2);
        // An empty window does not return; the loop moves on, so a call returns an empty set only
        // once every span is done.
        if (got == 0) continue;
        const int width = rs.columnCount();
        m_lastKey = {rs.value(got - 1, 0), rs.value(got - 1, 1), rs.value(got - 1, width - 3), rs.value(got - 1, width - 2),
                     rs.value(got - 1, width - 1)};
        m_next = std::max<qint64>(m_next, 0) + got;
        return rs;
    }
    return RecordSet(names, QVector<QVariant>());
}

// `query` widens the store list to cg 2, 3 or 4; otherwise only cg 2. Both department lists fall
// through to the same cg 3 or 4 list.
RecordSet VoucherQuery::pickList(Connection& conn, PickList list, bool query) {
    switch (list) {
    case PickList::Suppliers: return conn.query(QStringLiteral("SELECT wlcode, name FROM wlzd ORDER BY wlcode"));
    case PickList::Purchasing:
        return conn.query(QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=1 ORDER BY bmcode"));
    case PickList::Stores:
        return conn.query(query ? QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 OR cg=3 OR cg=4 ORDER BY bmcode")
                                : QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 ORDER BY bmcode"));
    case PickList::DeptIn:
    case PickList::DeptOut: break;
    }
    return conn.query(QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=3 OR cg=4 ORDER BY bmcode"));
}

namespace {

// A column of the result as the result window titles it: the title, the width of its design in twips
// (-1: not shown), a figure or not; and the code written before it, when it names a dictionary entry.
struct QuerySpec {
    // Titles and codes are UTF-8 and Latin-1 literals converted where used; a negative twips hides
    // the column.
    const char* title;
    int twips;
    bool number;
    const char* code = nullptr;       // the code's column in the result
    const char* codeTitle = nullptr;  // its heading in a file
};

// One entry per shownColumns name, in the same order; table pairs spec[i] with names[i] and with
// result column i.
QList<QuerySpec> specOf(VoucherQuery::Kind kind) {
    using Kind = VoucherQuery::Kind;
    switch (kind) {
    case Kind::Loss:
        return {{" 日  期", 1000, false}, {"单据号", 600, false}, {"  手工号", 600, false},
                {"  商品名称", 1200, false, "headcode", "商品编码"}, {"部   门", 1000, false, "ckcode", "部门编码"},
                {"部  门", -1, false}, {"数  量  ", 0, true}, {"单  价  ", 0, true}, {"金  额  ", 0, true},
                {"制   单", 800, false}, {"复  核", 800, false}, {"记  账", 800, false}};
    case Kind::Transfer:
        return {{" 日  期", 850, false}, {"单据号", 600, false}, {"  商品名称", 1200, false, "headcode", "商品编码"},
                {"部  门", 1000, false, "ckcode", "部门编码"}, {"手工号", 1000, false}, {"数  量  ", 0, true},
                {"单  价  ", 0, true}, {"金  额  ", 0, true}, {"制   单", 800, false}, {"复  核", 800, false},
                {"记  账", 800, false}};
    case Kind::StockIn: break;
    }
    return {{" 日 期", 1000, false}, {"单据号", 600, false}, {"  手工号", 600, false},
            {"  商品名称", 1200, false, "headcode", "商品编码"}, {"供应商", 800, false, "wlcode", "供应商编码"},
            {"部  门", 1000, false, "ckcode", "部门编码"}, {"采购部门", 1000, false, "bmcode", "采购部门编码"},
            {"数  量   ", 0, true}, {"单  价   ", 0, true}, {"金   额  ", 0, true}, {"制   单", 800, false},
            {"复  核", 800, false}, {"记  账", 800, false}};
}

}  // namespace

ReportTable VoucherQuery::table(Connection& conn, const Filter& filter) {
    // Totals are computed only for the kinds that show them; stock-in counts rows alone. The
    // reader is then switched to one-pass reading.
    auto reader = std::make_shared<Reader>(conn, filter, filter.kind != Kind::StockIn);
    reader->readInOnePass();
    return table(conn, reader);
}

ReportTable VoucherQuery::table(Connection& conn, std::shared_ptr<Reader> reader) {
    const Filter& f = reader->filter();
    ReportTable t;
    t.title = QStringLiteral("单据查询");
    t.filters = queryFilterWords(conn, f);
    const QStringList names = shownColumns(f.kind);
    const QList<QuerySpec> spec = specOf(f.kind);
    // Record the columns' positions in t.columns, which include the inserted code columns, so the
    // totals land under the quantity and amount.
    int count = -1, amount = -1;
    for (int i = 0; i < spec.size(); ++i) {
        const QuerySpec& c = spec[i];
        if (c.twips < 0) continue;
        // The code column is inserted just before the column that names the entry and reads the
        // code column by name.
        if (c.code)
            t.columns << ReportColumn{QString::fromUtf8(c.codeTitle), ReportCell::Code, QString::fromLatin1(c.code), -1, 0,
                                      90, false};
        ReportCell cell = c.number ? ReportCell::Number : ReportCell::Text;
        if (i == 0) cell = ReportCell::Date;
        // Voucher and hand numbers are shown as codes rather than figures.
        if (names[i] == QLatin1String("dj_id") || names[i] == QLatin1String("voucher_n")) cell = ReportCell::Code;
        if (names[i] == QLatin1String("count")) count = int(t.columns.size());
        if (names[i] == QLatin1String("amount")) amount = int(t.columns.size());
        // Positional: the result has the same column name twice for loss (the goods name).
        t.columns << ReportColumn{QString::fromUtf8(c.title), cell, {}, i, 2, c.twips > 0 ? c.twips / 12 : 0, true};
    }
    t.pagedRows = int(reader->rowCount());
    // The lambda holds the shared_ptr, so the reader lives as long as the table's range function.
    t.range = [reader](int first, int n) { return reader->rows(first, n); };
    // Loss: its lines; transfer: each transfer once (see Totals).
    if (f.kind != Kind::StockIn) {
        // One total per shown column, all empty except 合计 and the two figures.
        t.totals = QStringList(t.columns.size(), QString());
        t.totals[0] = QStringLiteral("合计");
        t.totals[count] = roundedTotal(reader->totals().count);
        t.totals[amount] = roundedTotal(reader->totals().amount);
    }
    return t;
}

}  // namespace tv
