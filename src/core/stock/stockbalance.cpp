#include "core/stock/stockbalance.h"

#include "core/terms/codenames.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/fieldcheck.h"
#include "core/reports/resulttext.h"
#include "core/onhand/stockonhand.h"
#include "store/connection.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv {


const std::array<QString, 8>& StockBalance::figureColumns() {
    static const std::array<QString, 8> c{QStringLiteral("上期数量"), QStringLiteral("上期金额"),
                                          QStringLiteral("入库数量"), QStringLiteral("入库金额"),
                                          QStringLiteral("出库数量"), QStringLiteral("出库金额"),
                                          QStringLiteral("结存数量"), QStringLiteral("结存金额")};
    return c;
}

QString StockBalance::kNoBusiness() { return QStringLiteral("本月无业务发生！"); }
QString StockBalance::kWrongDepartment() { return QStringLiteral("仓库错误，请重新输入！"); }

RecordSet StockBalance::departments(Connection& conn) {
    return conn.query(QStringLiteral("SELECT name, bmcode FROM bmzd WHERE %1 ORDER BY bmcode")
                          .arg(DictionaryKind::holdsStockCondition()));
}

int StockBalance::findDepartment(const RecordSet& departments, const QString& text) {
    for (int r = 0; r < departments.rowCount(); ++r)
        if (departments.value(r, QStringLiteral("bmcode")).toString() == text ||
            departments.value(r, QStringLiteral("name")).toString() == text)
            return r;
    return -1;
}

StockBalance::Report StockBalance::report(Connection& conn, const RecordSet& departments, const Filter& filter) {
    Report r;
    const int found = findDepartment(departments, filter.department.trimmed());
    if (found < 0) {
        r.refusal = Refusal{kWrongDepartment(), MsgIcon::Critical, Department};
        return r;
    }
    r.departmentCode = departments.value(found, QStringLiteral("bmcode")).toString();
    r.departmentName = departments.value(found, QStringLiteral("name")).toString();
    const QString dateText = filter.date.trimmed();
    if (auto refusal = checkField(QStringLiteral("DATE"), 10, dateText, QStringLiteral("日期"), QStringLiteral("1"))) {
        r.refusal = *refusal;
        r.refusal->field = Date;
        return r;
    }
    r.result = compute(conn, r.departmentCode, parseDateText(dateText), filter.includeUnposted, filter.includeZero);
    if (!r.result.any) {
        r.refusal = Refusal{kNoBusiness(), MsgIcon::Exclamation, kNoField};
        return r;
    }
    r.table = table(r.result, r.departmentName, filter);
    return r;
}

ReportTable StockBalance::table(const Result& result, const QString& departmentName, const Filter& filter) {
    ReportTable t;
    t.title = QStringLiteral("结存账");
    t.columns << ReportColumn{QStringLiteral("商品编码"), ReportCell::Code, QStringLiteral("headcode"), -1, 0, 90, false}
              << ReportColumn{QStringLiteral("商品名称"), ReportCell::Text, QStringLiteral("name"), -1, 0, 160, true};
    // Each figure titled as the grid's two heading rows name it (上期/领入/报损/结余, 数量/金额).
    static const char* const titles[] = {"上期数量", "上期金额", "领入数量", "领入金额",
                                         "报损数量", "报损金额", "结余数量", "结余金额"};
    for (size_t i = 0; i < figureColumns().size(); ++i)
        t.columns << ReportColumn{QString::fromUtf8(titles[i]), ReportCell::Number, figureColumns()[i], -1, 2, 100, true};
    t.rows = result.rows.columns().isEmpty() ? RecordSet(QStringList{QStringLiteral("headcode"), QStringLiteral("name")} +
                                                             QStringList(figureColumns().begin(), figureColumns().end()),
                                                         QVector<QVariant>())
                                             : result.rows;
    if (!result.any) return t;
    t.filters << QStringLiteral("部门：%1").arg(departmentName) << QStringLiteral("日期：%1").arg(filter.date.trimmed());
    if (filter.includeUnposted) t.filters << QStringLiteral("包括未记账");
    if (filter.includeZero) t.filters << QStringLiteral("包括为零的数据");
    t.totals << QString() << QStringLiteral("合计");
    for (double v : result.totals) t.totals << roundedTotal(v, QStringLiteral("0.00"));
    return t;
}

namespace {

// The figures of one goods item while the lines are read: opening, received and written-off quantity and
// amount, summed in the order the lines come.
struct Sums {
    double v[6] = {0, 0, 0, 0, 0, 0};
};

// Groups the rows of several reads by goods code in one hash map; the codes are views into the record
// sets, which the grouping keeps alive.
class Grouping {
public:
    Sums& at(QByteArrayView code) {
        const std::string_view key(code.data(), size_t(code.size()));
        auto it = m_index.find(key);
        if (it == m_index.end()) {
            it = m_index.emplace(key, m_sums.size()).first;
            m_sums.emplace_back();
        }
        return m_sums[it->second];
    }
    void keep(StockOnHand::Reads reads) { m_reads = std::move(reads); }
    // The codes in byte order, as the databases order them (byte-order collation on the server).
    std::vector<std::pair<std::string_view, const Sums*>> ordered() const {
        std::vector<std::pair<std::string_view, const Sums*>> out;
        out.reserve(m_index.size());
        for (const auto& [code, i] : m_index) out.emplace_back(code, &m_sums[i]);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }
    bool empty() const { return m_index.empty(); }

private:
    std::unordered_map<std::string_view, size_t> m_index;
    std::deque<Sums> m_sums;
    StockOnHand::Reads m_reads;
};

using Groups = std::vector<std::pair<std::string_view, const Sums*>>;

// One row per goods item in code order, with its name and unit and the eight figures; every item adds
// to the totals, listed or not.
RecordSet balanceRows(const Groups& groups, const CodeNames& names, bool includeZero, std::array<double, 8>& totals) {
    static const QStringList columns = [] {
        QStringList c{QStringLiteral("headcode"), QStringLiteral("name"), QStringLiteral("spdw")};
        for (const QString& f : StockBalance::figureColumns()) c << f;
        return c;
    }();
    RecordSet::Builder rows(int(columns.size()), qsizetype(groups.size()));
    for (const auto& [code, sums] : groups) {
        const double* v = sums->v;
        const double figures[8] = {v[0], v[1], v[2], v[3], v[4], v[5], v[0] + v[2] - v[4], v[1] + v[3] - v[5]};
        for (int i = 0; i < 8; ++i) totals[size_t(i)] += figures[i];
        // An amount that rounds to 0.00 is zero. A goods code missing from the dictionary is listed with an
        // empty name: the rows hold everything the totals add.
        if (!includeZero && std::fabs(figures[7]) < 0.005) continue;
        rows.appendText(code.data(), qsizetype(code.size()));
        names.append(rows, code, 1);
        names.append(rows, code, 2);
        for (double f : figures) rows.appendReal(f);
    }
    return rows.finish(columns);
}

}  // namespace

StockBalance::Result StockBalance::compute(Connection& conn, const QString& department, const QDate& date,
                                           bool includeUnposted, bool includeZero) {
    Result result;
    // Every statement reads the same state: a voucher another operator saves meanwhile is in all of the
    // figures or in none.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    result.periodStart = StockOnHand::periodStart(conn, date);

    // The stock's plain reads, grouped per goods item in a hash map on this side: the database only finds
    // the rows (by store and date on the covering index) and sorts nothing.
    Grouping g;
    g.keep(StockOnHand::read(conn, department, result.periodStart, date, includeUnposted,
                             [&g](const RecordSet& rs, int r, StockOnHand::Part part, double count, double amount) {
                                 Sums& s = g.at(rs.utf8(r, 1));
                                 const int at = part == StockOnHand::Part::Received     ? 2
                                                : part == StockOnHand::Part::WrittenOff ? 4
                                                                                        : 0;
                                 s.v[at] += count;
                                 s.v[at + 1] += amount;
                             }));
    const Groups groups = g.ordered();
    std::vector<std::string_view> codes;
    codes.reserve(groups.size());
    for (const auto& group : groups) codes.push_back(group.first);
    const CodeNames names = CodeNames::read(conn, QStringLiteral("spzd"), QStringLiteral("headcode, name, spdw"), codes);
    snapshot.commit();

    result.any = !groups.empty();
    result.rows = balanceRows(groups, names, includeZero, result.totals);
    return result;
}

}  // namespace tv
