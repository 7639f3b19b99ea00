/*
 * Builds the 商品收发走势 report for one goods item. check validates a filter and gives the first
 * refusal; compute relies on that validation. compute reads, in one read snapshot, the item's
 * opening at the start of the earliest accounting period involved and then its lines. It folds
 * these into per-day figures and running sums, then into day or month points whose balances follow
 * StockOnHand's rules. vouchers lists what each voucher did in each department over chosen days.
 * words, table and voucherRows turn the results into title words, a ReportTable and a RecordSet.
 */
#include "core/reports/goodsmovement.h"

#include "core/onhand/stockonhand.h"
#include "core/reports/resulttext.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/fieldcheck.h"
#include "core/terms/voucherkind.h"
#include "store/connection.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace tv {

namespace {

// Every refusal of check goes through here with the exclamation icon, except the store's, which is
// built directly with the critical icon.
std::optional<Refusal> refuse(const QString& text, int field) { return Refusal{text, MsgIcon::Exclamation, field}; }

// Months counted from year zero, so a difference counts calendar months: 2026-01 gives 2026*12+0
// and 2026-12 gives 2026*12+11, so January to December inclusive is 11+1 = 12 months.
int monthIndex(const QDate& d) { return d.year() * 12 + d.month() - 1; }

// A date cell as either engine gives it: a date, or its ISO text (with or without a time).
QDate dateOf(const QVariant& v) {
    // A null or unparsable cell ends as an invalid QDate, which compute and vouchers treat as
    // undated.
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// A difference of sums that is only their rounding is none.
double settled(double v) { return std::fabs(v) < 1e-7 ? 0.0 : v; }

// Parallel to kFigureFields, index for index. Entries 4 and 5 (期初调整) are dropped from the table
// when no point has a carried figure.
const char* const kFigureTitles[] = {"收入数量", "收入金额", "发出数量", "发出金额",
                                     "期初调整数量", "期初调整金额", "结存数量", "结存金额"};
const char* const kFigureFields[] = {"received_count", "received_amount", "issued_count", "issued_amount",
                                     "carried_count", "carried_amount", "balance_count", "balance_amount"};

}  // namespace

QString GoodsMovement::allStores() { return QStringLiteral("全部仓库"); }

// Comparing exactly with zero is enough because compute passes every carried figure through
// settled, which turns a residue below 1e-7 into 0.
bool GoodsMovement::Result::anyCarried() const {
    for (const Point& p : points)
        if (p.carried.count != 0 || p.carried.amount != 0) return true;
    return false;
}

// Only the point's first day is formatted, so a month point is labelled by the month of its first
// day, whatever day of the month the span starts on.
QString GoodsMovement::label(const Point& point, Step step) {
    return point.first.toString(step == Step::Month ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy-MM-dd"));
}

// The first failing test wins, in the order goods, store, dates, span. The refusal's field tells
// the caller which input to focus. Codes are compared trimmed, as compute uses them.
std::optional<Refusal> GoodsMovement::check(Connection& conn, const Filter& f) {
    const QString goods = f.goods.trimmed();
    if (goods.isEmpty()) return refuse(QStringLiteral("请输入商品！"), Goods);
    if (conn.query(QStringLiteral("SELECT headcode FROM spzd WHERE headcode=?"), {goods}).isEmpty())
        return refuse(QStringLiteral("商品编码 %1 不存在！").arg(goods), Goods);
    const QString store = f.store.trimmed();
    if (!store.isEmpty() &&
        conn.query(QStringLiteral("SELECT bmcode FROM bmzd WHERE bmcode=? AND ") + DictionaryKind::holdsStockCondition(),
                   {store})
            .isEmpty())
        return Refusal{QStringLiteral("仓库错误，请重新输入！"), MsgIcon::Critical, Store};
    const QDate from = parseDateText(f.dateFrom.trimmed()), to = parseDateText(f.dateTo.trimmed());
    if (!from.isValid()) return refuse(QStringLiteral("日  期 请输入日期！"), DateFrom);
    if (!to.isValid()) return refuse(QStringLiteral("日  期 请输入日期！"), DateTo);
    if (to < from) return refuse(QStringLiteral("结束日期不能早于开始日期！"), DateTo);
    // The span is counted inclusively: the same day for both dates gives 0+1 = 1 day, and
    // 2024-01-01..2024-12-31 gives 366, still allowed.
    if (f.step == Step::Day && from.daysTo(to) + 1 > kMaxDays)
        return refuse(QStringLiteral("按日分析时期间不能超过%1天！").arg(kMaxDays), DateTo);
    // This limit also applies to a day step, where the day limit is normally the tighter one.
    if (monthIndex(to) - monthIndex(from) + 1 > kMaxMonths)
        return refuse(QStringLiteral("分析期间不能超过%1个月！").arg(kMaxMonths), DateTo);
    return std::nullopt;
}

// The dates are parsed again without a validity test, so an invalid filter would reach daysTo and
// the vectors' sizes unchecked.
GoodsMovement::Result GoodsMovement::compute(Connection& conn, const Filter& f) {
    Result result;
    result.goods = f.goods.trimmed();
    result.store = f.store.trimmed();
    result.step = f.step;
    const QDate from = parseDateText(f.dateFrom.trimmed()), to = parseDateText(f.dateTo.trimmed());

    // Every read in one state of the database, as the stock balance's.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    // With no spzd row, the name, unit, minimum and maximum keep their empty or zero defaults.
    const RecordSet item =
        conn.query(QStringLiteral("SELECT name, spdw, sp_mix, sp_max FROM spzd WHERE headcode=?"), {result.goods});
    if (!item.isEmpty()) {
        result.goodsName = item.value(0, 0).toString();
        result.unit = item.value(0, 1).toString();
        result.minimum = item.number(0, 2);
        result.maximum = item.number(0, 3);
    }
    // A store code absent from bmzd yields an empty name; words then shows the code instead.
    result.storeName = result.store.isEmpty()
                           ? allStores()
                           : conn.scalar(QStringLiteral("SELECT name FROM bmzd WHERE bmcode=?"), {result.store}).toString();

    // The accounting period of each day; the days are read from the start of the earliest of them, where
    // the stock service gives the opening (the closings and the lines since).
    const QVector<QDate> starts = StockOnHand::periodStarts(conn, from, to);
    // min_element needs a non-empty list. startOf later indexes starts by day of the span, so it
    // must hold an entry for every day from `from` to `to`. Example: from 2026-12-10 in a period
    // starting 2026-12-01 gives a base of 2026-12-01, so the days from the 1st to the 9th are read
    // too.
    const QDate base = std::min(*std::min_element(starts.begin(), starts.end()), from);
    Figure opening;
    // The range of lines asked for ends the day before base, and only the Opening and
    // OpeningBalance parts are added. `opening` is therefore the stock at the start of base,
    // before any line of the days read below.
    StockOnHand::read(
        conn, result.store, base, base.addDays(-1), f.includeUnposted,
        [&opening](const RecordSet&, int, StockOnHand::Part part, double count, double amount) {
            if (part == StockOnHand::Part::Opening || part == StockOnHand::Part::OpeningBalance) {
                opening.count += count;
                opening.amount += amount;
            }
        },
        result.goods);

    // The item's lines from that start on. Each counts in every later period's opening, signed by vals,
    // whatever its posting state or header; in its own period only as a voucher's line (and posted unless
    // asked for), a loss as written off whatever its sign: StockOnHand's definitions.
    const int nDays = int(base.daysTo(to)) + 1;
    // nDays counts base..to inclusively. `all` holds every line of a day signed by vals;
    // `received` and `issued` hold only the lines counted in their own period.
    QVector<Figure> all(nDays), received(nDays), issued(nDays);
    QVariantList params;
    // storeCondition appends its own parameters first, so the goods, base and to parameters must
    // follow it in this order to match the placeholders.
    const QString stores = StockOnHand::storeCondition(result.store, params);
    params << result.goods << base << to;
    // The LEFT JOIN keeps lines with no header row; code.id is then null, and such lines still
    // count in `all`.
    const RecordSet lines = conn.query(
        QStringLiteral("SELECT ckv.rc, ckv.bj, ckv.vals, ckv.count, ckv.amount, code.id, code.keep_acc FROM ckv "
                       "LEFT JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND "
                       "code.bj=ckv.bj WHERE ckv.ckcode") +
            stores + QStringLiteral(" AND ckv.headcode=? AND ckv.rc>=? AND ckv.rc<=?"),
        params);
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QDate day = dateOf(lines.value(r, 0));
        const qint64 at = base.daysTo(day);
        // Undated lines and lines outside base..to are skipped entirely; the SQL range should
        // already exclude the latter.
        if (!day.isValid() || at < 0 || at >= nDays) continue;
        const double vals = lines.number(r, 2), count = lines.number(r, 3), amount = lines.number(r, 4);
        all[at].count += count * vals;
        all[at].amount += amount * vals;
        // Skipped from the counted figures: lines without a header, and unposted ones (keep_acc
        // null) unless includeUnposted. Both still entered `all` above.
        if (lines.value(r, 5).isNull() || (!f.includeUnposted && lines.value(r, 6).isNull())) continue;
        // A bj "6" line is issued by its plain count whatever vals says (count 3, vals -1 issues
        // 3). Any other line with negative vals is issued by -count*vals (count 2, vals -1 issues
        // 2), and the rest are received by count*vals.
        if (lines.value(r, 1).toString() == QLatin1String("6")) {
            issued[at].count += count;
            issued[at].amount += amount;
        } else if (vals < 0) {
            issued[at].count -= count * vals;
            issued[at].amount -= amount * vals;
        } else {
            received[at].count += count * vals;
            received[at].amount += amount * vals;
        }
    }

    // Running sums: allBefore[i] of every line before day i, netBefore[i] of the counted ones.
    QVector<Figure> allBefore(nDays + 1), netBefore(nDays + 1);
    // Each sum has nDays+1 slots so that slot 0 is zero and slot i covers days 0..i-1; for example
    // allBefore[3] holds days 0, 1 and 2.
    for (int i = 0; i < nDays; ++i) {
        allBefore[i + 1] = {allBefore[i].count + all[i].count, allBefore[i].amount + all[i].amount};
        netBefore[i + 1] = {netBefore[i].count + received[i].count - issued[i].count,
                            netBefore[i].amount + received[i].amount - issued[i].amount};
    }
    // The balance at the end of day i (days from base) in the period that starts on day s: the opening
    // of that period and the counted lines of it up to the day.
    const auto balance = [&](int s, int i) {
        // Worked case: a period starting on day 0 and day i=2 gives opening + allBefore[0] +
        // netBefore[3] - netBefore[0], so the opening plus the counted lines of days 0..2. With
        // s>0, every line before s counts, whatever its state.
        return Figure{opening.count + allBefore[s].count + netBefore[i + 1].count - netBefore[s].count,
                      opening.amount + allBefore[s].amount + netBefore[i + 1].amount - netBefore[s].amount};
    };
    // `first` is the span's first day as an index from base; startOf maps a day index to the index
    // of its period's start. The opening uses day first-1, which reads netBefore[first]; when
    // first is 0 that is netBefore[0], which is zero.
    const int first = int(base.daysTo(from));
    const auto startOf = [&](int i) { return int(base.daysTo(starts[i - first])); };
    // The span's opening: the end of the day before it, within the period of its first day.
    result.opening = balance(startOf(first), first - 1);

    // The balance before the current point, used to derive its carried figure.
    Figure previous = result.opening;
    for (int i = first; i < nDays;) {
        Point p;
        p.first = base.addDays(i);
        int last = i;
        // A month point runs from its first day to the month's end or to the span's end. Example:
        // 2026-12-10..2027-01-05 gives the points 12-10..12-31 and 01-01..01-05.
        if (f.step == Step::Month) {
            const QDate monthEnd(p.first.year(), p.first.month(), p.first.daysInMonth());
            last = std::min(nDays - 1, int(base.daysTo(monthEnd)));
        }
        p.last = base.addDays(last);
        for (int d = i; d <= last; ++d) {
            p.received.count += received[d].count;
            p.received.amount += received[d].amount;
            p.issued.count += issued[d].count;
            p.issued.amount += issued[d].amount;
        }
        // The balance at the point's last day, within that day's period, so a point crossing into
        // a new period ends on the new period's terms.
        p.balance = balance(startOf(last), last);
        // Carried is what the balance moved beyond the point's own receipts and issues: zero
        // within one period. Example: an unposted issue of 5 in period A, read without unposted
        // lines, is missed by A's balances. The first point of period B then takes it in through
        // allBefore and shows carried -5.
        p.carried = {settled(p.balance.count - previous.count - p.received.count + p.issued.count),
                     settled(p.balance.amount - previous.amount - p.received.amount + p.issued.amount)};
        result.received.count += p.received.count;
        result.received.amount += p.received.amount;
        result.issued.count += p.issued.count;
        result.issued.amount += p.issued.amount;
        result.carried.count += p.carried.count;
        result.carried.amount += p.carried.amount;
        previous = p.balance;
        result.points << p;
        i = last + 1;
    }
    // Committing ends the read snapshot only after every read of this computation.
    snapshot.commit();
    return result;
}

// The INNER JOIN on code drops lines without a header, and unposted lines are dropped unless the
// filter includes them. Rows come ordered by date, number, code id and department.
QList<GoodsMovement::Voucher> GoodsMovement::vouchers(Connection& conn, const Filter& f, const QDate& first,
                                                     const QDate& last) {
    QVariantList params;
    const QString stores = StockOnHand::storeCondition(f.store.trimmed(), params);
    params << f.goods.trimmed() << first << last;
    // A transfer's other department: the partner row of a shown row, or the shown row of a partner.
    const RecordSet rs = conn.query(
        QStringLiteral(
            "SELECT code.id, ckv.bj, ckv.dj_id, ckv.rc, ckv.ckcode, d.name, ckv.vals, ckv.count, code.keep_acc, "
            "coalesce(od.name, pi.ckcode, po.ckcode), w.name FROM ckv "
            "INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND code.month=ckv.month AND code.bj=ckv.bj "
            "LEFT JOIN bmzd d ON d.bmcode=ckv.ckcode "
            "LEFT JOIN ckv pi ON ckv.bj='5' AND pi.pair_id=ckv.id "
            "LEFT JOIN ckv po ON ckv.bj='5' AND po.id=ckv.pair_id "
            "LEFT JOIN bmzd od ON od.bmcode=coalesce(pi.ckcode, po.ckcode) "
            "LEFT JOIN wlzd w ON ckv.bj<>'5' AND w.wlcode=code.wlcode "
            "WHERE ckv.ckcode") +
            stores + QStringLiteral(" AND ckv.headcode=? AND ckv.rc>=? AND ckv.rc<=?") +
            (f.includeUnposted ? QString() : QStringLiteral(" AND code.keep_acc IS NOT NULL")) +
            QStringLiteral(" ORDER BY ckv.rc, ckv.dj_id, code.id, ckv.ckcode"),
        params);
    QList<Voucher> out;
    // Maps (code id, department) to an index in `out`. Several lines of one voucher for the item
    // in one store merge into one entry, while a transfer's two departments stay two entries when
    // both are read.
    QHash<QPair<qint64, QString>, qsizetype> at;  // one row per voucher and department
    for (int r = 0; r < rs.rowCount(); ++r) {
        const qint64 id = rs.value(r, 0).toLongLong();
        const QString store = rs.value(r, 4).toString();
        auto it = at.constFind({id, store});
        if (it == at.constEnd()) {
            Voucher v;
            v.codeId = id;
            v.bj = rs.value(r, 1).toString();
            v.number = rs.value(r, 2).toInt();
            v.date = dateOf(rs.value(r, 3));
            v.store = store;
            v.storeName = rs.value(r, 5).toString();
            v.posted = !rs.value(r, 8).isNull();
            // Column 9 is the transfer partner's department name, or its code when bmzd has no
            // name; it is null for other kinds, which use the supplier's name instead.
            v.other = rs.value(r, 9).isNull() ? rs.value(r, 10).toString() : rs.value(r, 9).toString();
            it = at.insert({id, store}, out.size());
            out << v;
        }
        Voucher& v = out[*it];
        const double vals = rs.number(r, 6), count = rs.number(r, 7);
        // Split into in and out by the same rule as compute uses for received and issued.
        if (v.bj == QLatin1String("6")) v.out += count;
        else if (vals < 0) v.out -= count * vals;
        else v.in += count * vals;
    }
    return out;
}

QStringList GoodsMovement::words(const Result& r, const Filter& f) {
    QStringList w;
    // The goods item's name is added after its code and trimmed, so a missing name leaves no
    // trailing space.
    w << QStringLiteral("商品：%1 %2").arg(r.goods, r.goodsName).trimmed();
    w << QStringLiteral("仓库：%1").arg(r.storeName.isEmpty() ? r.store : r.storeName);
    w << QStringLiteral("%1 至 %2").arg(f.dateFrom.trimmed(), f.dateTo.trimmed());
    w << (f.step == Step::Month ? QStringLiteral("按月") : QStringLiteral("按日"));
    if (f.includeUnposted) w << QStringLiteral("包括未记账");
    return w;
}

// The column list holds the point label, the eight figures or the six without carried, and the
// field names kept alongside in `fields`. The rows must be appended in that order.
ReportTable GoodsMovement::table(const Result& r, const QStringList& filterWords) {
    ReportTable t;
    t.title = QStringLiteral("商品收发走势");
    t.filters = filterWords;
    const bool carried = r.anyCarried();
    QStringList fields{QStringLiteral("point")};
    t.columns << ReportColumn{r.step == Step::Month ? QStringLiteral("月份") : QStringLiteral("日期"), ReportCell::Text,
                              fields[0], -1, 0, 90, true};
    for (int i = 0; i < 8; ++i) {
        if (!carried && (i == 4 || i == 5)) continue;
        fields << QString::fromLatin1(kFigureFields[i]);
        t.columns << ReportColumn{QString::fromUtf8(kFigureTitles[i]), ReportCell::Number, fields.last(), -1, 2, 72, true};
    }
    // Sized for one cell per field and one row per point, plus the opening row.
    RecordSet::Builder rows(int(fields.size()), r.points.size() + 1);
    // Appends one row in column order: the label, the movement figures (null on the opening row,
    // where p is null), then the two balance figures.
    const auto put = [&](const QString& label, const Point* p, const Figure& balance) {
        const QByteArray l = label.toUtf8();
        rows.appendText(l.constData(), l.size());
        // The first six entries of kFigureFields in the same order; the balance pair is appended
        // separately below.
        const double figures[6] = {p ? p->received.count : 0, p ? p->received.amount : 0,
                                   p ? p->issued.count : 0,   p ? p->issued.amount : 0,
                                   p ? p->carried.count : 0,  p ? p->carried.amount : 0};
        for (int i = 0; i < 6; ++i) {
            if (!carried && (i == 4 || i == 5)) continue;
            if (p) rows.appendReal(figures[i]);
            else rows.appendNull();
        }
        rows.appendReal(balance.count);
        rows.appendReal(balance.amount);
    };
    put(QStringLiteral("期初"), nullptr, r.opening);
    for (const Point& p : r.points) put(label(p, r.step), &p, p.balance);
    t.rows = rows.finish(fields);
    // The totals line up with the columns: 合计 under the label, then the same figures in the same
    // order, with the carried pair only when shown.
    const QString mask = QStringLiteral("0.00");
    t.totals << QStringLiteral("合计") << roundedTotal(r.received.count, mask) << roundedTotal(r.received.amount, mask)
             << roundedTotal(r.issued.count, mask) << roundedTotal(r.issued.amount, mask);
    if (carried) t.totals << roundedTotal(r.carried.count, mask) << roundedTotal(r.carried.amount, mask);
    t.totals << roundedTotal(r.closing().count, mask) << roundedTotal(r.closing().amount, mask);
    return t;
}

// The caption comes from VoucherKind, or the raw bj when the kind is unknown. A zero in or out
// becomes a null cell, so it shows blank rather than as 0.
RecordSet GoodsMovement::voucherRows(const QList<Voucher>& vouchers) {
    static const QStringList columns{QStringLiteral("类型"), QStringLiteral("单据号"), QStringLiteral("日期"),
                                     QStringLiteral("部门"), QStringLiteral("对方"),   QStringLiteral("记账"),
                                     QStringLiteral("收入数量"), QStringLiteral("发出数量")};
    QVector<QVariant> cells;
    cells.reserve(vouchers.size() * columns.size());
    for (const Voucher& v : vouchers) {
        const VoucherKind* kind = VoucherKind::byBj(v.bj);
        cells << (kind ? kind->caption : v.bj) << v.number << v.date.toString(QStringLiteral("yyyy-MM-dd"))
              << (v.storeName.isEmpty() ? v.store : v.storeName) << v.other
              << (v.posted ? QStringLiteral("已记账") : QStringLiteral("未记账"))
              << (v.in != 0 ? QVariant(v.in) : QVariant()) << (v.out != 0 ? QVariant(v.out) : QVariant());
    }
    return RecordSet(columns, cells);
}

}  // namespace tv
