#include "core/reports/vouchersummary.h"

#include "core/reports/filterwords.h"
#include "core/reports/resulttext.h"

#include "core/terms/codenames.h"
#include "store/connection.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tv {

namespace {

struct Group {
    std::string_view dept, goods;
    double count = 0, amount = 0, prices = 0;
    qint64 priced = 0;
};

// The filter the summary reads by: it knows no hand number, goods, number or price filter.
VoucherQuery::Filter summaryFilter(const VoucherQuery::Filter& filter) {
    VoucherQuery::Filter f = filter;
    f.handNumber.clear();
    f.goods.clear();
    f.numberFrom.clear();
    f.numberTo.clear();
    f.priceFrom.clear();
    f.priceTo.clear();
    return f;
}

// The lines (ckcode, headcode, signed count, price, signed amount) grouped per department and goods item,
// ordered by code in byte order as both databases order codes. The views point into lines.
std::vector<Group> groupLines(const RecordSet& lines) {
    struct KeyHash {
        size_t operator()(const std::pair<std::string_view, std::string_view>& k) const {
            const size_t a = std::hash<std::string_view>()(k.first);
            return a ^ (std::hash<std::string_view>()(k.second) + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
        }
    };
    std::unordered_map<std::pair<std::string_view, std::string_view>, size_t, KeyHash> index;
    std::vector<Group> groups;
    auto view = [&](int r, int c) {
        const QByteArrayView v = lines.utf8(r, c);
        return std::string_view(v.data(), size_t(v.size()));
    };
    for (int r = 0; r < lines.rowCount(); ++r) {
        const std::pair<std::string_view, std::string_view> key(view(r, 0), view(r, 1));
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.emplace(key, groups.size()).first;
            groups.push_back(Group{key.first, key.second});
        }
        Group& g = groups[it->second];
        g.count += lines.number(r, 2);
        g.amount += lines.number(r, 4);
        const QVariant price = lines.value(r, 3);
        if (!price.isNull()) {
            g.prices += lines.number(r, 3);
            ++g.priced;
        }
    }
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.dept != b.dept ? a.dept < b.dept : a.goods < b.goods;
    });
    return groups;
}

// The department and goods codes the groups list, each once.
void codesOf(const std::vector<Group>& groups, std::vector<std::string_view>& deptCodes,
             std::vector<std::string_view>& goodsCodes) {
    std::unordered_set<std::string_view> depts, goods;
    for (const Group& g : groups) {
        if (depts.insert(g.dept).second) deptCodes.push_back(g.dept);
        if (goods.insert(g.goods).second) goodsCodes.push_back(g.goods);
    }
}

// One row per group with the names and the unit price, and the totals of the rows listed, summed as
// the engine's sum() would over them.
void summaryRows(const std::vector<Group>& groups, const CodeNames& deptNames, const CodeNames& goodsNames,
                 VoucherSummary::Result& result) {
    static const QStringList columns{QStringLiteral("name"),   QStringLiteral("bm_name"), QStringLiteral("count"),
                                     QStringLiteral("price"),  QStringLiteral("amount"),  QStringLiteral("ckcode"),
                                     QStringLiteral("headcode")};
    RecordSet::Builder rows(int(columns.size()), qsizetype(groups.size()));
    for (const Group& g : groups) {
        goodsNames.append(rows, g.goods, 1);
        deptNames.append(rows, g.dept, 1);
        rows.appendReal(g.count);
        if (std::fabs(g.count) >= 0.00005)
            rows.appendReal(g.amount / g.count);
        else if (g.priced > 0)
            rows.appendReal(g.prices / double(g.priced));
        else
            rows.appendNull();
        rows.appendReal(g.amount);
        rows.appendText(g.dept.data(), qsizetype(g.dept.size()));
        rows.appendText(g.goods.data(), qsizetype(g.goods.size()));
        result.count += g.count;
        result.amount += g.amount;
    }
    result.rows = rows.finish(columns);
    result.any = !result.rows.isEmpty();
}

}  // namespace

VoucherSummary::Result VoucherSummary::compute(Connection& conn, const VoucherQuery::Filter& filter) {
    const VoucherQuery::Statement cond = VoucherQuery::fromWhere(summaryFilter(filter));

    // One read of the lines, grouped per department and goods item in a hash map on this side: the
    // database finds the lines and sorts nothing; the groups (far fewer than the lines) are ordered here.
    // The weighted price where the quantity does not net to zero (compared to four decimals), the plain
    // average of the line prices where it does. A group whose goods or department code is missing from
    // its dictionary is listed with its code and an empty name: nothing the lines hold is left out of the
    // rows or the totals.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    const RecordSet lines = conn.query(
        QStringLiteral("SELECT ckv.ckcode, ckv.headcode, ckv.count * ckv.vals, ckv.price, ckv.amount * ckv.vals") +
            cond.sql,
        cond.params);
    const std::vector<Group> groups = groupLines(lines);
    std::vector<std::string_view> deptCodes, goodsCodes;
    codesOf(groups, deptCodes, goodsCodes);
    const CodeNames deptNames = CodeNames::read(conn, QStringLiteral("bmzd"), QStringLiteral("bmcode, name"), deptCodes);
    const CodeNames goodsNames = CodeNames::read(conn, QStringLiteral("spzd"), QStringLiteral("headcode, name"), goodsCodes);
    snapshot.commit();

    Result result;
    summaryRows(groups, deptNames, goodsNames, result);
    return result;
}

SummaryReportTexts VoucherSummary::texts(Connection& conn, const VoucherQuery::Filter& f) {
    using Kind = VoucherQuery::Kind;
    SummaryReportTexts t;
    switch (f.kind) {
    case Kind::StockIn:
        t = {QStringLiteral("供应商"), supplierName(conn, f.supplier), QStringLiteral("采购部门"),
             departmentName(conn, f.purchasing), {}, {}};
        break;
    case Kind::Loss: t = {QStringLiteral("部   门"), departmentName(conn, f.deptIn), {}, {}, {}, {}}; break;
    case Kind::Transfer:
        t = {QStringLiteral("部  门"), departmentName(conn, f.deptIn), QStringLiteral("部  门"),
             departmentName(conn, f.deptOut), {}, {}};
        break;
    }
    t.dateFrom = f.dateFrom;
    t.dateTo = f.dateTo;
    return t;
}

ReportTable VoucherSummary::table(VoucherQuery::Kind kind, const Result& result, const SummaryReportTexts& texts) {
    using Kind = VoucherQuery::Kind;
    ReportTable t;
    t.title = QStringLiteral("单据汇总");
    t.filters << kindName(kind);
    if (!texts.dateFrom.isEmpty() || !texts.dateTo.isEmpty())
        t.filters << QStringLiteral("%1 至 %2").arg(texts.dateFrom, texts.dateTo).trimmed();
    if (!texts.value1.isEmpty()) t.filters << texts.caption1.simplified().remove(QLatin1Char(' ')) + QStringLiteral("：") + texts.value1;
    if (!texts.value2.isEmpty()) t.filters << texts.caption2.simplified().remove(QLatin1Char(' ')) + QStringLiteral("：") + texts.value2;
    struct Col {
        const char* field;
        const char* title;
        int twips;
    };
    static const Col stockIn[] = {{"name", "     商品名称", 2000}, {"bm_name", "    所属仓库", 1600},
                                  {"count", "数  量    ", 1300},   {"price", "单  价    ", 1300},
                                  {"amount", "金  额     ", 1300}};
    static const Col loss[] = {{"name", "    商品名称", 2000}, {"bm_name", "    所属仓库", 1600},
                               {"count", "数  量   ", 1300},   {"price", "单  价   ", 1300},
                               {"amount", "金  额    ", 1300}};
    static const Col transfer[] = {{"name", "    商品名称", 2000}, {"bm_name", "    所属仓库", 1300},
                                   {"count", "数  量    ", 1300},  {"price", "单  价    ", 1300},
                                   {"amount", "金  额    ", 1300}};
    const Col* cols = kind == Kind::Loss ? loss : kind == Kind::Transfer ? transfer : stockIn;
    t.columns << ReportColumn{QStringLiteral("商品编码"), ReportCell::Code, QStringLiteral("headcode"), -1, 0, 90, false};
    for (int i = 0; i < 5; ++i) {
        if (i == 1)
            t.columns << ReportColumn{QStringLiteral("仓库编码"), ReportCell::Code, QStringLiteral("ckcode"), -1, 0, 60, false};
        t.columns << ReportColumn{QString::fromUtf8(cols[i].title), i >= 2 ? ReportCell::Number : ReportCell::Text,
                                  QString::fromLatin1(cols[i].field), -1, 2, cols[i].twips / 12, true};
    }
    t.rows = result.rows;
    if (result.any)
        t.totals = {QString(), QStringLiteral("合计"), QString(), QString(), roundedTotal(result.count, QStringLiteral("0.00")),
                    QString(), roundedTotal(result.amount, QStringLiteral("0.00"))};
    return t;
}

}  // namespace tv
