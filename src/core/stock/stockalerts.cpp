#include "core/stock/stockalerts.h"

#include "core/onhand/stockonhand.h"
#include "store/connection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv {

const QStringList& StockAlerts::columns() {
    static const QStringList c{QStringLiteral("ckcode"),   QStringLiteral("仓库"),     QStringLiteral("headcode"),
                               QStringLiteral("商品名称"), QStringLiteral("单位"),     QStringLiteral("预警"),
                               QStringLiteral("结存数量"), QStringLiteral("储量限额"), QStringLiteral("差额")};
    return c;
}

QString StockAlerts::kBelow() { return QStringLiteral("低于最低储量"); }
QString StockAlerts::kAbove() { return QStringLiteral("高于最高储量"); }

namespace {

// Codes of a dictionary read numbered in byte order (as both engines order codes), found by their bytes.
class CodeIndex {
public:
    explicit CodeIndex(const RecordSet& rs) {
        std::vector<int> rows(size_t(rs.rowCount()));
        for (int r = 0; r < rs.rowCount(); ++r) rows[size_t(r)] = r;
        std::sort(rows.begin(), rows.end(), [&rs](int a, int b) { return view(rs, a) < view(rs, b); });
        m_rowOf = rows;
        m_index.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) m_index.emplace(view(rs, rows[i]), uint64_t(i));
    }
    // The code's number, or -1 when the dictionary does not hold it.
    int64_t find(QByteArrayView code) const {
        const auto it = m_index.find(std::string_view(code.data(), size_t(code.size())));
        return it == m_index.end() ? -1 : int64_t(it->second);
    }
    int row(uint64_t number) const { return m_rowOf[size_t(number)]; }
    uint64_t size() const { return m_rowOf.size(); }

private:
    static std::string_view view(const RecordSet& rs, int r) {
        const QByteArrayView v = rs.utf8(r, 0);
        return std::string_view(v.data(), size_t(v.size()));
    }
    std::vector<int> m_rowOf;
    std::unordered_map<std::string_view, uint64_t> m_index;
};

}  // namespace

StockAlerts::Watched StockAlerts::watched(Connection& conn, const QDate& date, bool includeUnposted,
                                          const QString& store) {
    Watched w;
    // One state of the database for every read, as the stock balance.
    Transaction snapshot(conn, Transaction::Mode::ReadSnapshot);
    w.goods = conn.query(QStringLiteral("SELECT headcode, name, spdw, sp_mix, sp_max, spgg FROM spzd "
                                        "WHERE coalesce(sp_mix,0)<>0 OR coalesce(sp_max,0)<>0"));
    w.stores = store.isEmpty()
                   ? conn.query(QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 AND zzbj=1"))
                   : conn.query(QStringLiteral("SELECT bmcode, name FROM bmzd WHERE cg=2 AND zzbj=1 AND bmcode=?"), {store});
    if (w.goods.isEmpty() || w.stores.isEmpty()) {
        snapshot.commit();
        return w;
    }
    const RecordSet& goods = w.goods;
    const RecordSet& stores = w.stores;
    const CodeIndex goodsIndex(goods), storeIndex(stores);
    const uint64_t nGoods = goodsIndex.size();
    // The closing quantity per store and goods item, summed in the program over the stock's plain reads;
    // keyed by store number * goods count + goods number, so that the keys' order is the codes' order: in one array over every store and goods item when that is not too large (a few hundred
    // thousand places for a few dozen stores), in a hash map otherwise.
    const uint64_t places = storeIndex.size() * nGoods;
    const bool dense = places <= 4000000;
    std::vector<double> sums(dense ? size_t(places) : 0, 0.0);
    std::vector<bool> seen(dense ? size_t(places) : 0, false);
    std::unordered_map<uint64_t, std::pair<double, bool>> sparse;  // the sum, and whether the store held the item
    // The reads come store by store: the last store found is kept.
    std::string lastStore;
    int64_t lastStoreNumber = -1;
    // `holds`: the figure shows the store held the item (an opening line of nothing does not).
    auto add = [&](const RecordSet& rs, int r, double q, bool holds) {
        const QByteArrayView store = rs.utf8(r, 0);
        if (lastStoreNumber < 0 || std::string_view(store.data(), size_t(store.size())) != lastStore) {
            lastStoreNumber = storeIndex.find(store);
            if (lastStoreNumber < 0) return;
            lastStore.assign(store.data(), size_t(store.size()));
        }
        const int64_t g = goodsIndex.find(rs.utf8(r, 1));
        if (g < 0) return;
        const uint64_t k = uint64_t(lastStoreNumber) * nGoods + uint64_t(g);
        if (dense) {
            sums[size_t(k)] += q;
            if (holds) seen[size_t(k)] = true;
        } else {
            auto& [sum, held] = sparse[k];
            sum += q;
            held = held || holds;
        }
    };
    // The stock of every store, as the stock balance reads it: the quantities summed.
    const QDate start = StockOnHand::periodStart(conn, date);
    const StockOnHand::Reads reads = StockOnHand::read(
        conn, store, start, date, includeUnposted,
        [&add](const RecordSet& rs, int r, StockOnHand::Part part, double count, double amount) {
            add(rs, r, part == StockOnHand::Part::WrittenOff ? -count : count,
                part != StockOnHand::Part::OpeningBalance || count != 0 || amount != 0);
        });
    snapshot.commit();

    std::vector<std::pair<uint64_t, double>> ordered;
    if (dense) {
        for (size_t k = 0; k < sums.size(); ++k)
            if (seen[k]) ordered.emplace_back(uint64_t(k), sums[k]);
    } else {
        for (const auto& [k, v] : sparse)
            if (v.second) ordered.emplace_back(k, v.first);
        std::sort(ordered.begin(), ordered.end());
    }
    for (const auto& [k, q] : ordered) {
        const double quantity = std::round(q * 10000.0) / 10000.0;
        w.items.push_back({storeIndex.row(k / nGoods), goodsIndex.row(k % nGoods), quantity == 0 ? 0.0 : quantity});
    }
    return w;
}

RecordSet StockAlerts::compute(Connection& conn, const QDate& date, bool includeUnposted) {
    const Watched w = watched(conn, date, includeUnposted);
    const RecordSet& goods = w.goods;
    const RecordSet& stores = w.stores;
    RecordSet::Builder out(int(columns().size()));
    // A text cell copied as its bytes, any other as it is.
    auto copy = [&out](const RecordSet& rs, int r, int c) {
        const QByteArrayView text = rs.utf8(r, c);
        if (text.data()) out.appendText(text.data(), text.size());
        else out.append(rs.value(r, c));
    };
    const QByteArray below = kBelow().toUtf8(), above = kAbove().toUtf8();
    for (const Watched::Item& item : w.items) {
        const int s = item.store, g = item.goods;
        const double quantity = item.quantity;
        const double low = goods.number(g, 3), high = goods.number(g, 4);
        const QByteArray* alert = nullptr;
        double limit = 0, gap = 0;
        if (low != 0 && quantity < low) {
            alert = &below;
            limit = low;
            gap = low - quantity;
        } else if (high != 0 && quantity > high) {
            alert = &above;
            limit = high;
            gap = quantity - high;
        } else {
            continue;
        }
        copy(stores, s, 0);
        copy(stores, s, 1);
        copy(goods, g, 0);
        copy(goods, g, 1);
        copy(goods, g, 2);
        out.appendText(alert->constData(), alert->size());
        out.appendReal(quantity);
        out.appendReal(limit);
        out.appendReal(std::round(gap * 10000.0) / 10000.0);
    }
    return out.finish(columns());
}

ReportTable StockAlerts::table(Connection& conn, const Filter& filter) {
    return table(filter, compute(conn, filter.date, filter.includeUnposted));
}

ReportTable StockAlerts::table(const Filter& filter, const RecordSet& rows) {
    ReportTable t;
    t.title = QStringLiteral("库存预警");
    t.filters << QStringLiteral("日期：%1").arg(filter.date.toString(Qt::ISODate));
    if (filter.includeUnposted) t.filters << QStringLiteral("包括未记账");
    const auto text = [](const char* title, const char* field, int width) {
        return ReportColumn{QString::fromUtf8(title), ReportCell::Text, QString::fromUtf8(field), -1, 0, width, true};
    };
    const auto figure = [](const char* title) {
        return ReportColumn{QString::fromUtf8(title), ReportCell::Number, QString::fromUtf8(title), -1, 2, 100, true};
    };
    t.columns << ReportColumn{QStringLiteral("仓库编码"), ReportCell::Code, QStringLiteral("ckcode"), -1, 0, 60, false}
              << text("仓库", "仓库", 120)
              << ReportColumn{QStringLiteral("商品编码"), ReportCell::Code, QStringLiteral("headcode"), -1, 0, 90, true}
              << text("商品名称", "商品名称", 160) << text("单位", "单位", 50) << text("预警", "预警", 110)
              << figure("结存数量") << figure("储量限额") << figure("差额");
    t.rows = rows;
    return t;
}

}  // namespace tv
