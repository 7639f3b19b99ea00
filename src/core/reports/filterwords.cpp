/*
 * Turns a voucher query's filters into short captions for a report: codes become dictionary names
 * and paired bounds become range words. queryFilterWords adds them in a fixed order, choosing the
 * department fields by voucher kind.
 */
#include "core/reports/filterwords.h"
#include "store/connection.h"

namespace tv {

namespace {

// A blank code gives an empty result, which add() then skips. A code the dictionary lacks, or
// whose name is NULL or empty, is shown as the code itself.
QString nameOf(Connection& conn, const char* sql, const QString& code) {
    if (code.trimmed().isEmpty()) return {};
    const QVariant v = conn.scalar(QString::fromLatin1(sql), {code});
    return v.isNull() || v.toString().isEmpty() ? code : v.toString();
}

// With one bound missing, the range is open: only from gives "5 起", only to gives "至 9"; both
// empty gives an empty string.
QString range(const QString& from, const QString& to) {
    if (from.isEmpty() && to.isEmpty()) return {};
    if (to.isEmpty()) return QStringLiteral("%1 起").arg(from);
    if (from.isEmpty()) return QStringLiteral("至 %1").arg(to);
    return QStringLiteral("%1 至 %2").arg(from, to);
}

}  // namespace

QString departmentName(Connection& conn, const QString& code) {
    return nameOf(conn, "SELECT name FROM bmzd WHERE bmcode = ?", code);
}
QString supplierName(Connection& conn, const QString& code) {
    return nameOf(conn, "SELECT name FROM wlzd WHERE wlcode = ?", code);
}
QString goodsName(Connection& conn, const QString& code) {
    return nameOf(conn, "SELECT name FROM spzd WHERE headcode = ?", code);
}

QString kindName(VoucherQuery::Kind kind) {
    switch (kind) {
    case VoucherQuery::Kind::Loss: return QStringLiteral("报损单");
    case VoucherQuery::Kind::Transfer: return QStringLiteral("调拨单");
    // StockIn, and any value not named above, falls through to 入库单.
    case VoucherQuery::Kind::StockIn: break;
    }
    return QStringLiteral("入库单");
}

QStringList queryFilterWords(Connection& conn, const VoucherQuery::Filter& f) {
    using Kind = VoucherQuery::Kind;
    QStringList w{kindName(f.kind)};
    // Empty values add nothing, so unset filters leave no word; an empty caption puts the value
    // alone.
    auto add = [&w](const QString& caption, const QString& value) {
        if (!value.isEmpty()) w << (caption.isEmpty() ? value : caption + QStringLiteral("：") + value);
    };
    add({}, range(f.dateFrom.trimmed(), f.dateTo.trimmed()));
    if (f.posting == VoucherQuery::Posting::Posted) w << QStringLiteral("已记账");
    if (f.posting == VoucherQuery::Posting::Unposted) w << QStringLiteral("未记账");
    // Supplier and purchasing department appear only for stock-in, the store for every kind but
    // transfer, and the in and out departments only for transfer.
    if (f.kind == Kind::StockIn) {
        add(QStringLiteral("供应商"), supplierName(conn, f.supplier));
        add(QStringLiteral("采购部门"), departmentName(conn, f.purchasing));
    }
    if (f.kind != Kind::Transfer) add(QStringLiteral("仓库"), departmentName(conn, f.store));
    if (f.kind == Kind::Loss) add(QStringLiteral("领用部门"), departmentName(conn, f.deptIn));
    if (f.kind == Kind::Transfer) {
        add(QStringLiteral("调入部门"), departmentName(conn, f.deptIn));
        add(QStringLiteral("调出部门"), departmentName(conn, f.deptOut));
    }
    add(QStringLiteral("商品"), goodsName(conn, f.goods));
    add(QStringLiteral("手工号"), f.handNumber.trimmed());
    add(QStringLiteral("单据号"), range(f.numberFrom.trimmed(), f.numberTo.trimmed()));
    add(QStringLiteral("单价"), range(f.priceFrom.trimmed(), f.priceTo.trimmed()));
    return w;
}

}  // namespace tv
