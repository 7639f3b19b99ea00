#include "core/reports/departmentuse.h"

#include "core/reports/filterwords.h"
#include "core/reports/resulttext.h"
#include "core/terms/fieldcheck.h"
#include "store/connection.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace tv {

namespace {

std::optional<Refusal> refuse(const QString& text, int field) { return Refusal{text, MsgIcon::Exclamation, field}; }

int monthIndex(const QDate& d) { return d.year() * 12 + d.month() - 1; }

// A date cell as either engine gives it: a date, or its ISO text (with or without a time).
QDate dateOf(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

struct Sums {
    QVector<double> months;
    double total = 0;
};
// Sums by code; the codes point into the lines read.
using SumsByCode = std::unordered_map<std::string_view, Sums>;

// The month number (year * 12 + month - 1) of a date cell: read from the digits of its text
// ("2026-12-02…"), else from the value either engine gives.
int monthOfCell(const RecordSet& rs, int r, int c) {
    const QByteArrayView t = rs.utf8(r, c);
    if (t.data() && t.size() >= 7 && t[4] == '-') {
        int year = 0, month = 0;
        bool digits = true;
        for (int i = 0; i < 4; ++i) {
            digits = digits && t[i] >= '0' && t[i] <= '9';
            year = year * 10 + (t[i] - '0');
        }
        for (int i = 5; i < 7; ++i) {
            digits = digits && t[i] >= '0' && t[i] <= '9';
            month = month * 10 + (t[i] - '0');
        }
        if (digits && month >= 1 && month <= 12) return year * 12 + month - 1;
    }
    const QDate d = dateOf(rs.value(r, c));
    return d.isValid() ? monthIndex(d) : -1;
}

// The series of a map of sums, with their names, ranked by total (largest first, then by code).
QList<DepartmentUse::Series> ranked(const SumsByCode& sums, Connection& conn, const QString& table,
                                    const QString& codeColumn, double whole) {
    QList<DepartmentUse::Series> out;
    QStringList codes;
    for (const auto& entry : sums) codes << QString::fromUtf8(entry.first.data(), qsizetype(entry.first.size()));
    QHash<QString, QString> names;
    // Many codes (the goods of a year): the dictionary read once is quicker than looking them up by key.
    const bool readAll = codes.size() > 400;
    if (readAll) {
        const RecordSet rs = conn.query(QStringLiteral("SELECT ") + codeColumn + QStringLiteral(", name FROM ") + table);
        names.reserve(rs.rowCount());
        for (int r = 0; r < rs.rowCount(); ++r) names.insert(rs.value(r, 0).toString(), rs.value(r, 1).toString());
    }
    // A few hundred codes at most: read by key in groups.
    for (qsizetype at = 0; !readAll && at < codes.size(); at += 400) {
        const QStringList part = codes.mid(at, 400);
        QStringList marks;
        QVariantList params;
        for (const QString& c : part) {
            marks << QStringLiteral("?");
            params << c;
        }
        const RecordSet rs = conn.query(QStringLiteral("SELECT ") + codeColumn + QStringLiteral(", name FROM ") + table +
                                            QStringLiteral(" WHERE ") + codeColumn + QStringLiteral(" IN (") +
                                            marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                                        params);
        for (int r = 0; r < rs.rowCount(); ++r) names.insert(rs.value(r, 0).toString(), rs.value(r, 1).toString());
    }
    qsizetype i = 0;
    for (const auto& entry : sums) {
        DepartmentUse::Series s;
        s.code = codes[i++];
        s.name = names.value(s.code);
        s.months = entry.second.months;
        s.total = entry.second.total;
        s.share = whole != 0 ? s.total / whole : 0;
        out << s;
    }
    std::sort(out.begin(), out.end(), [](const DepartmentUse::Series& a, const DepartmentUse::Series& b) {
        const double ra = std::round(a.total * 100), rb = std::round(b.total * 100);
        return ra != rb ? ra > rb : a.code < b.code;
    });
    for (int k = 0; k < out.size(); ++k) out[k].rank = k + 1;
    return out;
}

}  // namespace

QString DepartmentUse::monthLabel(const QDate& month) { return month.toString(QStringLiteral("yyyy-MM")); }

QString DepartmentUse::measureName(Measure measure) {
    return measure == Measure::Quantity ? QStringLiteral("数量") : QStringLiteral("金额");
}

std::optional<Refusal> DepartmentUse::check(Connection& conn, const Filter& f) {
    const QDate from = parseDateText(f.dateFrom.trimmed()), to = parseDateText(f.dateTo.trimmed());
    if (!from.isValid()) return refuse(QStringLiteral("日  期 请输入日期！"), DateFrom);
    if (!to.isValid()) return refuse(QStringLiteral("日  期 请输入日期！"), DateTo);
    if (to < from) return refuse(QStringLiteral("结束日期不能早于开始日期！"), DateTo);
    if (monthIndex(to) - monthIndex(from) + 1 > kMaxMonths)
        return refuse(QStringLiteral("分析期间不能超过%1个月！").arg(kMaxMonths), DateTo);
    const QString goods = f.goods.trimmed();
    if (!goods.isEmpty() &&
        conn.query(QStringLiteral("SELECT headcode FROM spzd WHERE headcode=?"), {goods}).isEmpty())
        return refuse(QStringLiteral("商品编码 %1 不存在！").arg(goods), Goods);
    if (f.measure == Measure::Quantity && goods.isEmpty())
        return refuse(QStringLiteral("按数量分析时请选择一个商品或商品类别！"), MeasureField);
    return std::nullopt;
}

DepartmentUse::Result DepartmentUse::compute(Connection& conn, const Filter& f) {
    Result result;
    result.measure = f.measure;
    const QDate from = parseDateText(f.dateFrom.trimmed()), to = parseDateText(f.dateTo.trimmed());
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1)) result.months << m;
    const int nMonths = int(result.months.size());
    result.monthTotals.fill(0.0, nMonths);
    const int first = monthIndex(from);

    // The lines the voucher summary of transfers reads for the span and posting state, of the using
    // departments only; the goods prefix is compared here, so that no typed code becomes a pattern.
    VoucherQuery::Filter q;
    q.kind = VoucherQuery::Kind::Transfer;
    q.posting = f.posting;
    q.dateFrom = f.dateFrom.trimmed();
    q.dateTo = f.dateTo.trimmed();
    const VoucherQuery::Statement cond = VoucherQuery::fromWhere(q);
    const bool quantity = f.measure == Measure::Quantity;
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    const RecordSet lines = conn.query(
        QStringLiteral("SELECT ckv.ckcode, ckv.headcode, ckv.rc, ") +
            (quantity ? QStringLiteral("ckv.count * ckv.vals") : QStringLiteral("ckv.amount * ckv.vals")) + cond.sql +
            QStringLiteral(" AND ckv.ckcode IN (SELECT bmcode FROM bmzd WHERE cg=3)"),
        cond.params);
    // Grouped here by the codes' bytes, as the summary groups: one pass over the lines, no value made of
    // each cell.
    const QByteArray prefix = f.goods.trimmed().toUtf8();
    const std::string_view wanted(prefix.constData(), size_t(prefix.size()));
    SumsByCode depts, goods;
    auto add = [nMonths](SumsByCode& to, std::string_view code, int month, double v) {
        Sums& s = to[code];
        if (s.months.isEmpty()) s.months.fill(0.0, nMonths);
        s.months[month] += v;
        s.total += v;
    };
    auto view = [&lines](int r, int c) {
        const QByteArrayView v = lines.utf8(r, c);
        return std::string_view(v.data(), size_t(v.size()));
    };
    for (int r = 0; r < lines.rowCount(); ++r) {
        const std::string_view item = view(r, 1);
        if (!wanted.empty() && item.substr(0, wanted.size()) != wanted) continue;
        const int month = monthOfCell(lines, r, 2) - first;
        if (month < 0 || month >= nMonths) continue;
        const double v = lines.number(r, 3);
        add(depts, view(r, 0), month, v);
        add(goods, item, month, v);
        result.monthTotals[month] += v;
        result.total += v;
    }
    result.departments = ranked(depts, conn, QStringLiteral("bmzd"), QStringLiteral("bmcode"), result.total);
    result.goods = ranked(goods, conn, QStringLiteral("spzd"), QStringLiteral("headcode"), result.total);
    snapshot.commit();
    return result;
}

QStringList DepartmentUse::words(Connection& conn, const Filter& f) {
    QStringList w;
    w << QStringLiteral("%1 至 %2").arg(f.dateFrom.trimmed(), f.dateTo.trimmed());
    if (f.posting == VoucherQuery::Posting::Posted) w << QStringLiteral("已记账");
    if (f.posting == VoucherQuery::Posting::Unposted) w << QStringLiteral("未记账");
    const QString goods = f.goods.trimmed();
    if (!goods.isEmpty()) w << QStringLiteral("商品：%1 %2").arg(goods, goodsName(conn, goods)).trimmed();
    w << QStringLiteral("按%1").arg(measureName(f.measure));
    return w;
}

ReportTable DepartmentUse::table(const Result& result, const QStringList& filterWords) {
    ReportTable t;
    t.title = QStringLiteral("部门领用分析");
    t.filters = filterWords;
    const int nMonths = int(result.months.size());
    QStringList fields{QStringLiteral("kind"), QStringLiteral("code"), QStringLiteral("name")};
    t.columns << ReportColumn{QStringLiteral("分类"), ReportCell::Text, fields[0], -1, 0, 50, true}
              << ReportColumn{QStringLiteral("编码"), ReportCell::Code, fields[1], -1, 0, 80, true}
              << ReportColumn{QStringLiteral("名称"), ReportCell::Text, fields[2], -1, 0, 140, true};
    for (int m = 0; m < nMonths; ++m) {
        fields << QStringLiteral("m%1").arg(m);
        t.columns << ReportColumn{monthLabel(result.months[m]), ReportCell::Number, fields.last(), -1, 2, 90, true};
    }
    fields << QStringLiteral("total") << QStringLiteral("share") << QStringLiteral("rank");
    t.columns << ReportColumn{QStringLiteral("合计"), ReportCell::Number, QStringLiteral("total"), -1, 2, 100, true}
              << ReportColumn{QStringLiteral("占比(%)"), ReportCell::Number, QStringLiteral("share"), -1, 2, 70, true}
              << ReportColumn{QStringLiteral("名次"), ReportCell::Number, QStringLiteral("rank"), -1, 0, 50, true};

    RecordSet::Builder rows(int(fields.size()));
    const auto put = [&](const QString& kind, const Series& s) {
        const QByteArray k = kind.toUtf8(), code = s.code.toUtf8(), name = s.name.toUtf8();
        rows.appendText(k.constData(), k.size());
        rows.appendText(code.constData(), code.size());
        if (s.name.isNull()) rows.appendNull();
        else rows.appendText(name.constData(), name.size());
        for (double v : s.months) rows.appendReal(v);
        rows.appendReal(s.total);
        rows.appendReal(s.share * 100.0);
        rows.appendInteger(s.rank);
    };
    for (const Series& s : result.departments) put(QStringLiteral("部门"), s);
    for (const Series& s : result.goods) put(QStringLiteral("商品"), s);
    t.rows = rows.finish(fields);
    if (result.any()) {
        t.totals << QString() << QString() << QStringLiteral("合计");
        for (double v : result.monthTotals) t.totals << roundedTotal(v, QStringLiteral("0.00"));
        t.totals << roundedTotal(result.total, QStringLiteral("0.00")) << QStringLiteral("100.00") << QString();
    }
    return t;
}

}  // namespace tv
