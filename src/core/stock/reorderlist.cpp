/*
 * Builds a purchase suggestion: every store and goods item whose quantity on the date is at or
 * below its minimum, how much to order, its average monthly outflow and its newest stock-in
 * supplier and price. check() validates the filter before compute() runs. compute() reads
 * everything in one read snapshot: StockAlerts::watched gives the items and their quantities, one
 * grouped query the outflow and batched queries the newest stock-in lines; the figures that depend
 * on all three are worked out after the snapshot is committed. words() and table() turn the result
 * into the filter line and the grid, and stockInDraft() turns the rows into a stock-in voucher
 * draft.
 */
#include "core/stock/reorderlist.h"

#include "core/reports/filterwords.h"
#include "core/reports/resulttext.h"
#include "core/stock/stockalerts.h"
#include "store/connection.h"

#include <QHash>
#include <cmath>

namespace tv {

namespace {

std::optional<Refusal> refuse(const QString& text, int field) { return Refusal{text, MsgIcon::Exclamation, field}; }

// Rounds to four places and turns a negative zero into 0.0: -0.00004 rounds to -0 and comes back
// as 0.
double fourPlaces(double v) {
    const double r = std::round(v * 10000.0) / 10000.0;
    return r == 0 ? 0.0 : r;
}

// U+001F between the codes keeps ("01","23") and ("012","3") apart, as long as no code contains
// that character.
QString key(const QString& store, const QString& goods) { return store + QChar(0x1f) + goods; }

// The lines of vouchers (with their header), posted only unless asked for.
QString voucherLines(bool includeUnposted) {
    // The join on dj_id, year, month and bj ties each line to its own header; without
    // includeUnposted, lines whose header has a NULL keep_acc are left out.
    return QStringLiteral(" FROM ckv INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND "
                          "code.month=ckv.month AND code.bj=ckv.bj") +
           QString(includeUnposted ? QString() : QStringLiteral(" AND code.keep_acc IS NOT NULL"));
}

// A null QString becomes a NULL cell, while an empty but non-null string becomes empty text; the
// text is stored as UTF-8 bytes.
void appendText(RecordSet::Builder& out, const QString& text) {
    if (text.isNull()) {
        out.appendNull();
        return;
    }
    const QByteArray bytes = text.toUtf8();
    out.appendText(bytes.constData(), bytes.size());
}

}  // namespace

// The target is the maximum, or twice the minimum when no maximum is set: minimum 10, no maximum
// and 3 on hand gives 17; maximum 15 and 18 on hand gives a negative difference, so 0.
double ReorderList::quantityToOrder(double onHand, double minimum, double maximum) {
    const double target = maximum != 0 ? maximum : 2 * minimum;
    const double q = fourPlaces(target - onHand);
    return q > 0 ? q : 0.0;
}

// The same cg and zzbj condition that check() uses to accept a store code, in code order.
RecordSet ReorderList::stores(Connection& conn) {
    return conn.query(QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 AND zzbj=1 ORDER BY bmcode"));
}

// An empty store means every store. The store is tested first, then the month count against 1 to
// kMaxMonths.
std::optional<Refusal> ReorderList::check(Connection& conn, const Filter& f) {
    const QString store = f.store.trimmed();
    if (!store.isEmpty() &&
        conn.query(QStringLiteral("SELECT bmcode FROM bmzd WHERE bmcode=? AND cg=2 AND zzbj=1"), {store}).isEmpty())
        return refuse(QStringLiteral("仓库编码 %1 不存在！").arg(store), StoreField);
    if (f.months < 1 || f.months > kMaxMonths)
        return refuse(QStringLiteral("月数应在 1 到 %1 之间！").arg(kMaxMonths), MonthsField);
    return std::nullopt;
}

QList<ReorderList::Row> ReorderList::compute(Connection& conn, const Filter& f) {
    QList<Row> rows;
    const QString store = f.store.trimmed();
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    const StockAlerts::Watched w = StockAlerts::watched(conn, f.date, f.includeUnposted, store);
    for (const StockAlerts::Watched::Item& item : w.items) {
        const int g = item.goods, s = item.store;
        const double minimum = fourPlaces(w.goods.number(g, 3));
        // A minimum of 0 means the item has no reorder level. An item is listed when its quantity
        // is at or below the rounded minimum: minimum 10 with 10 on hand is listed, with 10.5 it
        // is not.
        if (minimum == 0 || item.quantity > minimum) continue;
        Row r;
        r.store = w.stores.value(s, 0).toString();
        r.storeName = w.stores.value(s, 1).toString();
        r.goods = w.goods.value(g, 0).toString();
        r.name = w.goods.value(g, 1).toString();
        r.unit = w.goods.value(g, 2).toString();
        r.spec = w.goods.value(g, 5).toString();
        r.onHand = item.quantity;
        r.minimum = minimum;
        r.maximum = fourPlaces(w.goods.number(g, 4));
        r.toOrder = quantityToOrder(r.onHand, r.minimum, r.maximum);
        rows << r;
    }
    // With nothing listed, the outflow and supplier queries are skipped.
    if (rows.isEmpty()) {
        snapshot.commit();
        return rows;
    }

    // What left the stores over the months: transfer rows out of a store and loss rows, per store and goods.
    const int months = f.months;
    // The window ends on the filter date and starts the day after the same day the given number of
    // months earlier, so both ends are included and it spans exactly that many months.
    const QDate from = f.date.addMonths(-months).addDays(1);
    // In order: the window's two ends, then the three kind values the WHERE compares with ckv.bj
    // and ckv.vals.
    QVariantList params{from, f.date, QStringLiteral("5"), -1, QStringLiteral("6")};
    QString sql = QStringLiteral("SELECT ckv.ckcode, ckv.headcode, sum(ckv.count)") + voucherLines(f.includeUnposted) +
                  QStringLiteral(" WHERE ckv.rc>=? AND ckv.rc<=? AND ((ckv.bj=? AND ckv.vals=?) OR ckv.bj=?)");
    if (!store.isEmpty()) {
        sql += QStringLiteral(" AND ckv.ckcode=?");
        params << store;
    }
    // One sum per store and goods pair; a pair with no rows is later read as 0 through
    // QHash::value's default.
    const RecordSet use = conn.query(sql + QStringLiteral(" GROUP BY ckv.ckcode, ckv.headcode"), params);
    QHash<QString, double> used;
    for (int r = 0; r < use.rowCount(); ++r)
        used.insert(key(use.value(r, 0).toString(), use.value(r, 1).toString()), use.number(r, 2));

    // The newest stock-in line of each goods item listed, read by code in groups.
    struct Last {
        QString supplier, name;
        double price = 0;
    };
    QHash<QString, Last> last;
    QStringList goods;
    for (const Row& r : std::as_const(rows))
        if (!goods.contains(r.goods)) goods << r.goods;
    // Codes go in batches of 400, which bounds the placeholders in one statement; the list holds
    // each code once, in first-seen order.
    for (qsizetype at = 0; at < goods.size(); at += 400) {
        const QStringList part = goods.mid(at, 400);
        QStringList marks;
        // The first parameter is compared with ckv.bj, the second bounds the lines to the filter
        // date.
        QVariantList p{QStringLiteral("1"), f.date};
        for (const QString& c : part) {
            marks << QStringLiteral("?");
            p << c;
        }
        const RecordSet rs = conn.query(
            QStringLiteral("SELECT ckv.headcode, ckv.price, code.wlcode, wlzd.name") + voucherLines(f.includeUnposted) +
                QStringLiteral(" LEFT JOIN wlzd ON wlzd.wlcode=code.wlcode WHERE ckv.bj=? AND ckv.rc<=? AND ckv.headcode IN (") +
                marks.join(QLatin1Char(',')) + QStringLiteral(") ORDER BY ckv.headcode, ckv.rc DESC, ckv.id DESC"),
            p);
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QString code = rs.value(r, 0).toString();
            // Rows come newest first per code (rc descending, id breaking ties), so the first row
            // met for a code is its newest line.
            if (last.contains(code)) continue;  // an older line of an item already found
            last.insert(code, {rs.value(r, 2).toString(), rs.value(r, 3).toString(), rs.number(r, 1)});
        }
    }
    // Everything after this works on data already in memory.
    snapshot.commit();

    for (Row& r : rows) {
        // Outflow spread over the window: 30 over 3 months gives 10 a month.
        r.monthlyUse = fourPlaces(used.value(key(r.store, r.goods)) / months);
        const auto found = last.constFind(r.goods);
        if (found == last.constEnd()) continue;
        r.supplier = found->supplier;
        // When the supplier has no wlzd row or an empty name, its code stands in as the name.
        r.supplierName = found->name.isEmpty() ? found->supplier : found->name;
        r.price = found->price;
        // The suggested quantity times the last price, rounded to the cent; rows without a
        // stock-in line keep no price here.
        r.amount = std::round(r.toOrder * found->price * 100.0) / 100.0;
    }
    return rows;
}

// Date in ISO form, the store by name or 全部仓库, the window in months and whether unposted vouchers
// count.
QStringList ReorderList::words(Connection& conn, const Filter& f) {
    QStringList w;
    w << QStringLiteral("日期：%1").arg(f.date.toString(Qt::ISODate));
    const QString store = f.store.trimmed();
    w << (store.isEmpty() ? QStringLiteral("全部仓库") : QStringLiteral("仓库：%1").arg(departmentName(conn, store)));
    w << QStringLiteral("月均用量：近%1个月").arg(f.months);
    w << (f.includeUnposted ? QStringLiteral("包括未记账") : QStringLiteral("只含已记账"));
    return w;
}

// The field list names the columns and the values alike; each row appends its 15 values in the
// same order as the columns. A maximum of 0 and a missing price give NULL cells, so they print
// empty.
ReportTable ReorderList::table(const QList<Row>& rows, const QStringList& filterWords) {
    ReportTable t;
    t.title = QStringLiteral("采购建议");
    t.filters = filterWords;
    const QStringList fields{QStringLiteral("ckcode"),   QStringLiteral("仓库"),     QStringLiteral("headcode"),
                             QStringLiteral("商品名称"), QStringLiteral("规格型号"), QStringLiteral("单位"),
                             QStringLiteral("结存数量"), QStringLiteral("最低储量"), QStringLiteral("最高储量"),
                             QStringLiteral("建议采购"), QStringLiteral("月均用量"), QStringLiteral("wlcode"),
                             QStringLiteral("最后供应商"), QStringLiteral("最后单价"), QStringLiteral("预计金额")};
    const auto text = [&](int i, int width) {
        return ReportColumn{fields[i], ReportCell::Text, fields[i], -1, 0, width, true};
    };
    const auto figure = [&](int i, const QString& title, int decimals, int width) {
        return ReportColumn{title, ReportCell::Number, fields[i], -1, decimals, width, true};
    };
    t.columns << ReportColumn{QStringLiteral("仓库编码"), ReportCell::Code, fields[0], -1, 0, 60, false} << text(1, 100)
              << ReportColumn{QStringLiteral("商品编码"), ReportCell::Code, fields[2], -1, 0, 80, true} << text(3, 140)
              << text(4, 80) << text(5, 44) << figure(6, fields[6], 2, 76) << figure(7, fields[7], 2, 76)
              << figure(8, fields[8], 2, 76) << figure(9, QStringLiteral("建议采购数量"), 2, 96)
              << figure(10, fields[10], 2, 76)
              << ReportColumn{QStringLiteral("供应商编码"), ReportCell::Code, fields[11], -1, 0, 60, false}
              << text(12, 120) << figure(13, fields[13], 2, 76) << figure(14, fields[14], 2, 90);

    RecordSet::Builder out(int(fields.size()), rows.size());
    double total = 0;
    for (const Row& r : rows) {
        appendText(out, r.store);
        appendText(out, r.storeName);
        appendText(out, r.goods);
        appendText(out, r.name);
        appendText(out, r.spec);
        appendText(out, r.unit);
        out.appendReal(r.onHand);
        out.appendReal(r.minimum);
        if (r.maximum != 0) out.appendReal(r.maximum);
        else out.appendNull();
        out.appendReal(r.toOrder);
        out.appendReal(r.monthlyUse);
        appendText(out, r.supplier.isEmpty() ? QString() : r.supplier);
        appendText(out, r.supplierName.isEmpty() ? QString() : r.supplierName);
        if (r.price) out.appendReal(*r.price);
        else out.appendNull();
        if (r.price) out.appendReal(r.amount);
        else out.appendNull();
        total += r.amount;
    }
    t.rows = out.finish(fields);
    if (!rows.isEmpty()) {
        // One empty entry per column, then 合计 under the store name and the sum of the amounts
        // under 预计金额, formatted by roundedTotal.
        for (int c = 0; c < fields.size(); ++c) t.totals << QString();
        t.totals[1] = QStringLiteral("合计");
        t.totals[14] = roundedTotal(total, QStringLiteral("0.00"));
    }
    return t;
}

// Rows with nothing to order are skipped. The party is filled in only when every kept row has the
// same supplier: rows from suppliers A, A and B leave it unset. The amount is worked out only when
// a price is known.
VoucherDraft ReorderList::stockInDraft(const QList<Row>& rows) {
    VoucherDraft d;
    QString supplier;
    bool shared = true;
    for (const Row& r : rows) {
        if (r.toOrder <= 0) continue;
        if (d.lines.isEmpty()) supplier = r.supplier;
        else if (r.supplier != supplier) shared = false;
        VoucherLine l;
        l.headcode = r.goods;
        l.goodsName = r.name;
        l.ckcode = r.store;
        l.deptName = r.storeName;
        l.spdw = r.unit;
        l.count = r.toOrder;
        l.price = r.price;
        // As the grid works it out when the quantity and the price are typed.
        if (r.price) l.amount = r.toOrder * *r.price;
        d.lines << l;
    }
    if (shared) d.party = supplier;
    return d;
}

}  // namespace tv
