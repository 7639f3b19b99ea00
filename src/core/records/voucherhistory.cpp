/*
 * Records and shows the change history of vouchers in voucher_history. A snapshot is compact JSON
 * {header, lines} built from one code row and its ckv lines; a change is logged by taking
 * snapshots before and after and passing both to write, or to row for an unrun statement.
 * writeInitialisation logs only total counts. list reads the filtered history and appends three
 * computed columns: a summary from describe, a year-month period, and detailed wording from
 * changes, with code names looked up through a per-call cache.
 */
#include "core/records/voucherhistory.h"

#include "core/session/session.h"
#include "core/terms/voucherkind.h"
#include "store/connection.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>

#include <algorithm>

namespace tv {

namespace {

// A stored value as JSON: numbers stay numbers, NULL stays null.
QJsonValue jsonOf(const QVariant& v) {
    // Integer types become JSON numbers, doubles and floats stay numbers, and anything else,
    // including dates, is stored as text.
    if (v.isNull() || !v.isValid()) return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return QJsonValue(v.toDouble());
    default: return QJsonValue(v.toString());
    }
}

QJsonObject rowObject(const RecordSet& rs, int r) {
    QJsonObject o;
    // Column names are lowercased so that describe and changes can look up keys such as voucher_n
    // whatever case the driver reports.
    for (int c = 0; c < rs.columnCount(); ++c) o.insert(rs.columns().at(c).toLower(), jsonOf(rs.value(r, c)));
    return o;
}

// The shown lines of a snapshot (a transfer's partner rows point at theirs) and their amount.
QPair<int, double> shownLines(const QJsonObject& o) {
    int n = 0;
    double amount = 0;
    for (const QJsonValue& l : o.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject line = l.toObject();
        // A line with a pair_id is the partner half of a transfer and is not counted. For example,
        // shown lines of 10 and 5.5 plus one partner give (2, 15.5).
        if (!line.value(QStringLiteral("pair_id")).isNull()) continue;
        ++n;
        amount += line.value(QStringLiteral("amount")).toDouble();
    }
    return {n, amount};
}

QString textOfJson(const QJsonValue& v) {
    // Null and a missing key both give empty text, so the two compare equal.
    if (v.isNull() || v.isUndefined()) return {};
    // Uses up to 15 significant digits, so 12 prints as "12" and 0.1 as "0.1".
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace

QList<Statement> VoucherHistory::snapshotReads(const Key& k) {
    // Bound as bj, dj_id, year, month, which is the placeholder order of both WHERE clauses.
    const QVariantList key{k.bj, k.dj_id, k.year, k.month};
    return {{QStringLiteral("SELECT dj_id, voucher_n, wlcode, bmcode, rc, mark_c, \"check\", keep_acc, abs, year, month "
                            "FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
             key},
            {QStringLiteral("SELECT id, headcode, ckcode, spdw, count, price, amount, abs, vals, pair_id FROM ckv "
                            "WHERE bj=? AND dj_id=? AND year=? AND month=? ORDER BY id"),
             key}};
}

// With neither a header nor lines, the voucher does not exist and the snapshot is empty text,
// which row and describe treat as no snapshot. Only the first header row is used.
QString VoucherHistory::snapshotOf(const RecordSet& head, const RecordSet& lines) {
    if (head.isEmpty() && lines.isEmpty()) return {};
    QJsonObject o;
    o.insert(QStringLiteral("header"), head.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(rowObject(head, 0)));
    QJsonArray l;
    for (int r = 0; r < lines.rowCount(); ++r) l.append(rowObject(lines, r));
    o.insert(QStringLiteral("lines"), l);
    return compact(o);
}

QString VoucherHistory::snapshot(Connection& db, const Key& k) {
    // rs.at(0) is the header and rs.at(1) the lines, in the order snapshotReads lists them.
    const QList<RecordSet> rs = db.runBatch(snapshotReads(k));
    return snapshotOf(rs.at(0), rs.at(1));
}

Statement VoucherHistory::row(Session& s, const QString& action, const Key& k, const QString& before,
                              const QString& after) {
    // After a deletion the after text is empty, so the date rc is taken from the before snapshot.
    const QString latest = after.isEmpty() ? before : after;
    const QVariant rc = QJsonDocument::fromJson(latest.toUtf8()).object().value(QStringLiteral("header")).toObject()
                            .value(QStringLiteral("rc")).toVariant();
    // rc is stored as text or NULL, and an empty snapshot is stored as NULL.
    return {QStringLiteral("INSERT INTO voucher_history(czyname, changed_at, action, bj, year, month, dj_id, "
                           "rc, before_json, after_json) VALUES (?,?,?,?,?,?,?,?,?,?)"),
            {s.current_operator, s.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), action, k.bj, k.year, k.month,
             k.dj_id, rc.isNull() ? QVariant() : QVariant(rc.toString()), before.isEmpty() ? QVariant() : QVariant(before),
             after.isEmpty() ? QVariant() : QVariant(after)}};
}

void VoucherHistory::write(Session& s, const QString& action, const Key& k, const QString& before,
                           const QString& after) {
    // Runs at once on the session's connection. row builds the same statement without running it.
    const Statement st = row(s, action, k, before, after);
    s.db_conn().exec(st.sql, st.params);
}

// Stores the total code and ckv row counts as {vouchers, lines} in before_json and leaves the key
// columns empty. describe and changes recognise such a row by its vouchers key.
void VoucherHistory::writeInitialisation(Session& s) {
    Connection& db = s.db_conn();
    QJsonObject o;
    o.insert(QStringLiteral("vouchers"), db.scalar(QStringLiteral("SELECT count(*) FROM code")).toLongLong());
    o.insert(QStringLiteral("lines"), db.scalar(QStringLiteral("SELECT count(*) FROM ckv")).toLongLong());
    db.exec(QStringLiteral("INSERT INTO voucher_history(czyname, changed_at, action, before_json) VALUES (?,?,?,?)"),
            {s.current_operator, s.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("初始化"),
             compact(o)});
}

QString VoucherHistory::describe(const QString& before, const QString& after) {
    // Empty or invalid text parses to an empty object, so a missing side reads as having no header
    // and no lines.
    const QJsonObject b = QJsonDocument::fromJson(before.toUtf8()).object();
    const QJsonObject a = QJsonDocument::fromJson(after.toUtf8()).object();
    if (before.isEmpty() && after.isEmpty()) return QString();  // 结账 / 反结账: the period says it
    // The initialisation row shows its two counts.
    if (b.contains(QStringLiteral("vouchers")))
        return QStringLiteral("单据 %1 张，行 %2 行")
            .arg(b.value(QStringLiteral("vouchers")).toInteger())
            .arg(b.value(QStringLiteral("lines")).toInteger());
    QStringList parts;
    const auto lb = shownLines(b), la = shownLines(a);
    auto fig = [](double v) { return QString::number(v, 'f', 2); };
    // When one side is missing, the row is a creation or a deletion and shows the line count and
    // amount of the side that exists.
    if (before.isEmpty() || after.isEmpty()) {
        const auto& one = before.isEmpty() ? la : lb;
        parts << QStringLiteral("行数 %1").arg(one.first) << QStringLiteral("金额 %1").arg(fig(one.second));
    } else {
        if (lb.first != la.first) parts << QStringLiteral("行数 %1→%2").arg(lb.first).arg(la.first);
        // Compared after formatting to 2 decimals, so 100.001 against 100.004 is not reported as a
        // change.
        if (fig(lb.second) != fig(la.second)) parts << QStringLiteral("金额 %1→%2").arg(fig(lb.second), fig(la.second));
        static const QList<QPair<QString, QString>> fields{
            {QStringLiteral("voucher_n"), QStringLiteral("手工号")}, {QStringLiteral("wlcode"), QStringLiteral("供应商")},
            {QStringLiteral("bmcode"), QStringLiteral("部门")},      {QStringLiteral("rc"), QStringLiteral("日期")},
            {QStringLiteral("mark_c"), QStringLiteral("制单")},      {QStringLiteral("check"), QStringLiteral("复核")},
            {QStringLiteral("keep_acc"), QStringLiteral("记账")},    {QStringLiteral("abs"), QStringLiteral("摘要")}};
        const QJsonObject hb = b.value(QStringLiteral("header")).toObject();
        const QJsonObject ha = a.value(QStringLiteral("header")).toObject();
        for (const auto& f : fields) {
            const QString x = textOfJson(hb.value(f.first)), y = textOfJson(ha.value(f.first));
            if (x != y) parts << QStringLiteral("%1 %2→%3").arg(f.second, x, y);
        }
        // Differences that none of the listed figures or fields reveal, such as a changed line
        // unit, still produce a generic entry.
        if (parts.isEmpty() && b != a) parts << QStringLiteral("行内容");
    }
    return parts.join(QStringLiteral("；"));
}

// Header fields are compared only when both snapshots exist. Lines are matched by stored id: an id
// only in before is a deleted line, an id only in after is an added line, and an id in both lists
// its changed fields. bj "1" or "2" makes wlcode a supplier from wlzd; otherwise it is a
// counterpart department from bmzd.
QString VoucherHistory::changes(const QString& bj, const QString& before, const QString& after, const NameOf& nameOf) {
    const QJsonObject b = QJsonDocument::fromJson(before.toUtf8()).object();
    const QJsonObject a = QJsonDocument::fromJson(after.toUtf8()).object();
    if (b.contains(QStringLiteral("vouchers"))) return describe(before, after);
    auto named = [&](const QString& table, const QString& code) {
        // An empty code shows the empty placeholder. The name is appended only when nameOf exists
        // and gives a non-empty name.
        if (code.isEmpty()) return QStringLiteral("（空）");
        const QString name = nameOf ? nameOf(table, code) : QString();
        return name.isEmpty() ? code : code + QLatin1Char(' ') + name;
    };
    const bool supplier = bj == QLatin1String("1") || bj == QLatin1String("2");
    QStringList parts;
    static const QList<QPair<QString, QString>> headerFields{
        {QStringLiteral("voucher_n"), QStringLiteral("手工号")}, {QStringLiteral("wlcode"), QString()},
        {QStringLiteral("bmcode"), QStringLiteral("部门")},      {QStringLiteral("rc"), QStringLiteral("日期")},
        {QStringLiteral("mark_c"), QStringLiteral("制单")},      {QStringLiteral("check"), QStringLiteral("复核")},
        {QStringLiteral("keep_acc"), QStringLiteral("记账")},    {QStringLiteral("abs"), QStringLiteral("摘要")}};
    if (!before.isEmpty() && !after.isEmpty()) {
        const QJsonObject hb = b.value(QStringLiteral("header")).toObject();
        const QJsonObject ha = a.value(QStringLiteral("header")).toObject();
        for (const auto& f : headerFields) {
            const QString x = textOfJson(hb.value(f.first)), y = textOfJson(ha.value(f.first));
            if (x == y) continue;
            const bool coded = f.first == QLatin1String("wlcode") || f.first == QLatin1String("bmcode");
            // Only wlcode on a supplier voucher uses wlzd. bmcode, and wlcode on any other
            // voucher, are looked up in bmzd.
            const QString table = f.first == QLatin1String("wlcode") && supplier ? QStringLiteral("wlzd") : QStringLiteral("bmzd");
            const QString caption = f.first == QLatin1String("wlcode") ? (supplier ? QStringLiteral("供应商") : QStringLiteral("往来部门"))
                                                                         : f.second;
            // Codes are shown with their names; other fields show their text, or the empty
            // placeholder when blank.
            const QString from = coded ? named(table, x) : (x.isEmpty() ? QStringLiteral("（空）") : x);
            const QString to = coded ? named(table, y) : (y.isEmpty() ? QStringLiteral("（空）") : y);
            parts << QStringLiteral("%1：%2 → %3").arg(caption, from, to);
        }
    }
    // The lines an operator sees (a transfer's other half is left out), by their stored id.
    auto linesOf = [](const QJsonObject& o) {
        // Lines with a pair_id are dropped, the same way shownLines drops them.
        QList<QJsonObject> out;
        for (const QJsonValue& v : o.value(QStringLiteral("lines")).toArray())
            if (v.toObject().value(QStringLiteral("pair_id")).isNull()) out << v.toObject();
        return out;
    };
    auto figure = [](const QJsonValue& v) { return v.isNull() || v.isUndefined() ? QStringLiteral("（空）") : textOfJson(v); };
    auto money = [](const QJsonValue& v) {
        // Amounts always show 2 decimals. Other figures use textOfJson.
        return v.isNull() || v.isUndefined() ? QStringLiteral("（空）") : QString::number(v.toDouble(), 'f', 2);
    };
    auto goodsOf = [&](const QJsonObject& l) {
        return QStringLiteral("商品 %1").arg(named(QStringLiteral("spzd"), textOfJson(l.value(QStringLiteral("headcode")))));
    };
    auto whole = [&](const QJsonObject& l) {
        return QStringLiteral("%1，部门 %2，数量 %3，单价 %4，金额 %5")
            .arg(goodsOf(l), named(QStringLiteral("bmzd"), textOfJson(l.value(QStringLiteral("ckcode")))),
                 figure(l.value(QStringLiteral("count"))), figure(l.value(QStringLiteral("price"))),
                 money(l.value(QStringLiteral("amount"))));
    };
    const QList<QJsonObject> lb = linesOf(b), la = linesOf(a);
    auto idOf = [](const QJsonObject& l) { return l.value(QStringLiteral("id")).toInteger(); };
    // With one snapshot missing, lb or la is empty, so every line is reported as deleted or as
    // added.
    for (const QJsonObject& old : lb) {
        const auto now = std::find_if(la.begin(), la.end(), [&](const QJsonObject& l) { return idOf(l) == idOf(old); });
        if (now == la.end()) {
            parts << QStringLiteral("删除行：") + whole(old);
            continue;
        }
        QStringList changed;
        if (textOfJson(old.value(QStringLiteral("headcode"))) != textOfJson(now->value(QStringLiteral("headcode"))))
            changed << QStringLiteral("商品 %1 → %2")
                           .arg(named(QStringLiteral("spzd"), textOfJson(old.value(QStringLiteral("headcode")))),
                                named(QStringLiteral("spzd"), textOfJson(now->value(QStringLiteral("headcode")))));
        if (textOfJson(old.value(QStringLiteral("ckcode"))) != textOfJson(now->value(QStringLiteral("ckcode"))))
            changed << QStringLiteral("部门 %1 → %2")
                           .arg(named(QStringLiteral("bmzd"), textOfJson(old.value(QStringLiteral("ckcode")))),
                                named(QStringLiteral("bmzd"), textOfJson(now->value(QStringLiteral("ckcode")))));
        static const QList<QPair<QString, QString>> figures{{QStringLiteral("spdw"), QStringLiteral("单位")},
                                                            {QStringLiteral("count"), QStringLiteral("数量")},
                                                            {QStringLiteral("price"), QStringLiteral("单价")},
                                                            {QStringLiteral("amount"), QStringLiteral("金额")},
                                                            {QStringLiteral("abs"), QStringLiteral("备注")}};
        for (const auto& f : figures) {
            const QJsonValue x = old.value(f.first), y = now->value(f.first);
            // Compared as text, so values that print the same are not reported.
            if (textOfJson(x) == textOfJson(y)) continue;
            const bool isMoney = f.first == QLatin1String("amount");
            changed << QStringLiteral("%1 %2 → %3").arg(f.second, isMoney ? money(x) : figure(x), isMoney ? money(y) : figure(y));
        }
        // A matched line with no changed field adds nothing.
        if (!changed.isEmpty()) parts << QStringLiteral("修改行 %1：%2").arg(goodsOf(old), changed.join(QStringLiteral("，")));
    }
    // Lines in after whose id is not in before.
    for (const QJsonObject& added : la)
        if (std::none_of(lb.begin(), lb.end(), [&](const QJsonObject& l) { return idOf(l) == idOf(added); }))
            parts << QStringLiteral("增加行：") + whole(added);
    return parts.join(QStringLiteral("；"));
}

RecordSet VoucherHistory::list(Connection& db, const Filter& f) {
    QStringList where;
    QVariantList params;
    // The kind's caption, bound like every value.
    QString kindName = QStringLiteral("CASE bj");
    for (const VoucherKind* k : VoucherKind::all()) {
        kindName += QStringLiteral(" WHEN ? THEN ?");
        params << k->bj << k->caption;
    }
    kindName += QStringLiteral(" ELSE '' END");
    if (f.from.isValid()) {
        where << QStringLiteral("changed_at >= ?");
        params << f.from.toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (f.to.isValid()) {
        where << QStringLiteral("changed_at < ?");
        // The to-day is inclusive: changed_at is text of the form yyyy-MM-dd HH:mm:ss, and
        // comparing it below the next day's date keeps every time on the to-day.
        params << f.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (!f.operatorName.isEmpty()) {
        where << QStringLiteral("czyname = ?");
        params << f.operatorName;
    }
    if (!f.bj.isEmpty()) {
        where << QStringLiteral("bj = ?");
        params << f.bj;
    }
    if (f.dj_id != 0) {
        where << QStringLiteral("dj_id = ?");
        params << f.dj_id;
    }
    // A non-zero year filters year and month together, binding f.month as given.
    if (f.year != 0) {
        where << QStringLiteral("year = ? AND month = ?");
        params << f.year << f.month;
    }
    const RecordSet rs = db.query(QStringLiteral("SELECT id, changed_at, czyname, action, ") + kindName +
                        QStringLiteral(" AS kind_name, year, month, dj_id, rc, before_json, after_json, bj "
                                       "FROM voucher_history") +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))) +
                        QStringLiteral(" ORDER BY id DESC"),
                    params);
    // The change in words beside the stored texts.
    QStringList columns = rs.columns();
    // These three names match the three values appended to each row below, in the same order.
    columns << QStringLiteral("summary") << QStringLiteral("period") << QStringLiteral("changes");
    // The names of the codes the changes name, each read once.
    QHash<QString, QString> names;
    // Each table-and-code pair is queried once per call, and an empty name is cached too. wlzd is
    // read by wlcode, bmzd by bmcode, and any other table by headcode.
    const NameOf nameOf = [&db, &names](const QString& table, const QString& code) {
        const QString key = table + QLatin1Char('\n') + code;
        const auto it = names.constFind(key);
        if (it != names.constEnd()) return it.value();
        const QString column = table == QLatin1String("wlzd")   ? QStringLiteral("wlcode")
                               : table == QLatin1String("bmzd") ? QStringLiteral("bmcode")
                                                                : QStringLiteral("headcode");
        // The table and column names come from the fixed names used in changes. The code is bound
        // as a value.
        const QString name =
            db.scalar(QStringLiteral("SELECT name FROM %1 WHERE %2 = ?").arg(table, column), {code}).toString();
        names.insert(key, name);
        return name;
    };
    QVector<QVector<QVariant>> rows;
    rows.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        QVector<QVariant> row = rs.row(r);
        row << describe(rs.value(r, QStringLiteral("before_json")).toString(),
                        rs.value(r, QStringLiteral("after_json")).toString());
        const QVariant year = rs.value(r, QStringLiteral("year"));
        // Null year, as on initialisation rows, gives an empty period. Otherwise the period reads
        // year-month.
        row << (year.isNull() ? QString()
                              : year.toString() + QLatin1Char('-') + rs.value(r, QStringLiteral("month")).toString());
        row << changes(rs.value(r, QStringLiteral("bj")).toString(), rs.value(r, QStringLiteral("before_json")).toString(),
                       rs.value(r, QStringLiteral("after_json")).toString(), nameOf);
        rows << row;
    }
    return RecordSet(columns, rows);
}

// Operator names in czy_no order, for use as the operator filter.
QStringList VoucherHistory::operatorNames(Connection& db) {
    const RecordSet ops = db.query(QStringLiteral("SELECT czy_name FROM czyzd ORDER BY czy_no"));
    QStringList names;
    for (int r = 0; r < ops.rowCount(); ++r) names << ops.value(r, 0).toString();
    return names;
}

}  // namespace tv
