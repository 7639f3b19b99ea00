#include "core/reports/departmentuse.h"

#include "core/reports/filterwords.h"
#include "core/reports/resulttext.h"
#include "core/terms/fieldcheck.h"
#include "store/connection.h"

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

std::string_view viewOf(const QByteArrayView v) { return std::string_view(v.data(), size_t(v.size())); }

// The departments or the goods met in the lines, each with its sums per month in one block: codes point
// into the lines read.
class Sums {
public:
    explicit Sums(int months) : m_months(months) {}
    // The place of a code, added with zero sums when new.
    int place(std::string_view code) {
        const auto [it, added] = m_at.try_emplace(code, int(m_codes.size()));
        if (added) {
            m_codes.push_back(code);
            m_sums.resize(m_sums.size() + size_t(m_months), 0.0);
        }
        return it->second;
    }
    void add(int place, int month, double v) { m_sums[size_t(place) * size_t(m_months) + size_t(month)] += v; }

    // The series with their names from `table`, ranked by total (largest first, then by code).
    QList<DepartmentUse::Series> ranked(Connection& conn, const QString& table, const QString& codeColumn,
                                        double whole) const {
        const int n = int(m_codes.size());
        QList<DepartmentUse::Series> series(n);
        std::vector<qint64> cents(size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            DepartmentUse::Series& s = series[i];
            s.code = QString::fromUtf8(m_codes[size_t(i)].data(), qsizetype(m_codes[size_t(i)].size()));
            const double* first = m_sums.data() + size_t(i) * size_t(m_months);
            s.months = QVector<double>(first, first + m_months);
            for (double v : s.months) s.total += v;
            s.share = whole != 0 ? s.total / whole : 0;
            cents[size_t(i)] = std::llround(s.total * 100);
        }
        nameAll(conn, table, codeColumn, series);
        std::vector<int> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) order[size_t(i)] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return cents[size_t(a)] != cents[size_t(b)] ? cents[size_t(a)] > cents[size_t(b)]
                                                        : series[a].code < series[b].code;
        });
        QList<DepartmentUse::Series> out;
        out.reserve(n);
        for (int k = 0; k < n; ++k) {
            out << std::move(series[order[size_t(k)]]);
            out.last().rank = k + 1;
        }
        return out;
    }

private:
    // The dictionary names of the series' codes: the whole dictionary in one pass when there are many
    // codes (the goods of a year), else looked up by key in groups of a few hundred.
    void nameAll(Connection& conn, const QString& table, const QString& codeColumn,
                 QList<DepartmentUse::Series>& series) const {
        const QString select = QStringLiteral("SELECT ") + codeColumn + QStringLiteral(", name FROM ") + table;
        const auto name = [&](const RecordSet& rs) {
            for (int r = 0; r < rs.rowCount(); ++r) {
                const auto it = m_at.find(viewOf(rs.utf8(r, 0)));
                if (it != m_at.end()) series[it->second].name = rs.value(r, 1).toString();
            }
        };
        constexpr qsizetype kGroup = 400;
        if (series.size() > kGroup) {
            name(conn.query(select));
            return;
        }
        for (qsizetype at = 0; at < series.size(); at += kGroup) {
            QStringList marks;
            QVariantList params;
            for (qsizetype i = at; i < std::min(series.size(), at + kGroup); ++i) {
                marks << QStringLiteral("?");
                params << series[i].code;
            }
            name(conn.query(select + QStringLiteral(" WHERE ") + codeColumn + QStringLiteral(" IN (") +
                                marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                            params));
        }
    }

    int m_months;
    std::unordered_map<std::string_view, int> m_at;
    std::vector<std::string_view> m_codes;
    std::vector<double> m_sums;
};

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

    // The transfer lines of the using departments in the span: both rows, as the voucher summary counts
    // them for a department (what arrived, less what it sent away). They are read department by department
    // from ckv_store_date, which covers what is summed, as the stock balance reads a store's lines (the file
    // engine keeps a CROSS JOIN's order, so the departments are the outer loop; the server plans its own).
    // With every voucher the headers are not read: a line stands for its voucher, as in the stock balance,
    // and a line whose header is missing is a fault 账务检查 reports. A posting state is its header's.
    const bool quantity = f.measure == Measure::Quantity;
    const bool byHeader = f.posting != VoucherQuery::Posting::All;
    QString sql = QStringLiteral("SELECT ckv.ckcode, ckv.headcode, ckv.rc, ") +
                  (quantity ? QStringLiteral("ckv.count * ckv.vals") : QStringLiteral("ckv.amount * ckv.vals")) +
                  QStringLiteral(" FROM bmzd CROSS JOIN ckv");
    if (byHeader)
        sql += QStringLiteral(" INNER JOIN code ON code.dj_id=ckv.dj_id AND code.year=ckv.year AND "
                              "code.month=ckv.month AND code.bj=ckv.bj");
    sql += QStringLiteral(" WHERE bmzd.cg=3 AND ckv.ckcode=bmzd.bmcode AND ckv.rc>=? AND ckv.rc<=? AND ckv.bj='5'");
    if (f.posting == VoucherQuery::Posting::Posted) sql += QStringLiteral(" AND code.keep_acc IS NOT NULL");
    if (f.posting == VoucherQuery::Posting::Unposted) sql += QStringLiteral(" AND code.keep_acc IS NULL");
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    const RecordSet lines = conn.query(sql, {from, to});
    // Summed here by the codes' bytes, as the summary groups; the goods prefix is compared here, so that no
    // typed code becomes a pattern.
    const QByteArray prefix = f.goods.trimmed().toUtf8();
    const std::string_view wanted(prefix.constData(), size_t(prefix.size()));
    Sums depts(nMonths), goods(nMonths);
    std::string_view lastDept;
    int deptPlace = -1;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const std::string_view item = viewOf(lines.utf8(r, 1));
        if (!wanted.empty() && item.substr(0, wanted.size()) != wanted) continue;
        const int month = monthOfCell(lines, r, 2) - first;
        if (month < 0 || month >= nMonths) continue;
        const std::string_view dept = viewOf(lines.utf8(r, 0));
        // The lines come department by department.
        if (deptPlace < 0 || dept != lastDept) {
            deptPlace = depts.place(dept);
            lastDept = dept;
        }
        const double v = lines.number(r, 3);
        depts.add(deptPlace, month, v);
        goods.add(goods.place(item), month, v);
        result.monthTotals[month] += v;
        result.total += v;
    }
    result.departments = depts.ranked(conn, QStringLiteral("bmzd"), QStringLiteral("bmcode"), result.total);
    result.goods = goods.ranked(conn, QStringLiteral("spzd"), QStringLiteral("headcode"), result.total);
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
