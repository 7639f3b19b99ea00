#include "exchange/openingcheck.h"

#include "core/session/changenotices.h"
#include "core/terms/fieldcheck.h"
#include "core/stock/openingbalances.h"
#include "core/session/session.h"
#include "core/onhand/stockcheck.h"
#include "core/records/usedmarks.h"
#include "store/batchinsert.h"
#include "store/connection.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace tv::exchange {

namespace {

const QString kStore = QStringLiteral("ckcode"), kGoods = QStringLiteral("headcode"), kName = QStringLiteral("name"),
              kCount = QStringLiteral("count"), kPrice = QStringLiteral("price"), kAmount = QStringLiteral("amount");

QString pairOf(const RowPlan& p) { return p.values.value(kStore) + QLatin1Char('/') + p.values.value(kGoods); }

}  // namespace

OpeningCheck::OpeningCheck(Session& session, const ImportKind& kind, const ImportOptions& options, const ImportMapping& mapping)
    : m_session(session), m_db(session.db_conn()), m_options(options), m_mapping(mapping), m_mapped(mapping, kind.fields) {}

void OpeningCheck::check(const RowSource& rows, ImportPlan* plan) {
    m_pairs.reserve(std::clamp<qsizetype>(m_options.expectedRows, 0, 10'000'000));
    if (!readDataRows(rows, m_mapping, m_mapped, plan, [this](RowPlan& p, const QStringList& cells) { return keepAsRead(p, cells); }))
        return;
    m_codes = OpeningCodes::load(m_db);
    if (m_byNameOnly) {
        loadNames();
        codesFromNames(plan->rows);
    }
    loadExisting();
    decide(plan->rows);
}

bool OpeningCheck::keepAsRead(RowPlan& p, const QStringList& cells) {
    // Empty lines (as the window makes one for every item) hold nothing to import.
    if (p.values.view(kCount).isEmpty() && p.values.view(kPrice).isEmpty() && p.values.view(kAmount).isEmpty()) return false;
    // The list's totals row carries no goods code.
    if (p.values.view(kGoods).isEmpty() && cells.join(QString()).contains(QStringLiteral("合计"))) return false;
    if (p.values.view(kStore).isEmpty() && m_mapping.sheetColumn.value(0, -1) < 0) p.values.insert(kStore, m_options.defaultStore);
    p.code = pairOf(p);
    m_pairs[p.code].inFile += 1;
    m_byNameOnly = m_byNameOnly || p.values.view(kGoods).isEmpty();
    return true;
}

// The goods items that carry opening lines, by name.
void OpeningCheck::loadNames() {
    const RecordSet g = m_db.query(QStringLiteral("SELECT headcode, name FROM spzd"));
    for (int i = 0; i < g.rowCount(); ++i)
        if (m_codes.goods(g.value(i, 0).toString()) == OpeningCodes::Fault::None)
            m_byName[g.value(i, 1).toString()] << g.value(i, 0).toString();
}

// Rows naming their goods only by name get the code of the one item of that name.
void OpeningCheck::codesFromNames(RowPlanList& rows) {
    for (qsizetype r = 0; r < rows.size(); ++r) {
        RowPlan p = rows.at(r);
        if (refusedAsRead(p) || !p.values.view(kGoods).isEmpty()) continue;
        const QString name = p.values.value(kName);
        const QStringList codes = m_byName.value(name);
        if (codes.size() == 1) p.values.insert(kGoods, codes.first());
        else if (codes.size() > 1)
            p.errors << RowError{p.row, QStringLiteral("商品名称"), name,
                                 QStringLiteral("名称唯一的商品（%1 个商品同名，请给出商品编码）").arg(codes.size())};
        else if (!name.isEmpty())
            p.errors << RowError{p.row, QStringLiteral("商品名称"), name, QStringLiteral("商品目录中的末级商品名称")};
        m_pairs[p.code].inFile -= 1;
        p.code = pairOf(p);
        m_pairs[p.code].inFile += 1;
        if (!p.errors.isEmpty()) p.fate = Fate::Refuse;
        rows.replace(r, p);
    }
}

void OpeningCheck::loadExisting() {
    const RecordSet rs = m_db.query(QStringLiteral("SELECT id, ckcode, headcode, count, price, amount FROM spye "
                                                   "WHERE trim(month)=? ORDER BY id"),
                                    {openingMonth()});
    for (int i = 0; i < rs.rowCount(); ++i) {
        Existing& e = m_existing[rs.value(i, 1).toString() + QLatin1Char('/') + rs.value(i, 2).toString()];
        const qint64 id = rs.value(i, 0).toLongLong();
        const bool empty = rs.value(i, 3).toDouble() == 0 && rs.value(i, 5).toDouble() == 0;
        (empty ? e.empty : e.filled) << id;
        e.values.insert(id, {shownNumber(rs.value(i, 3)), shownNumber(rs.value(i, 4)), shownNumber(rs.value(i, 5))});
    }
}

// The store and the goods item: codes that carry opening lines.
void OpeningCheck::checkCodes(const RowPlan& p, QList<RowError>* errors) const {
    using F = OpeningCodes::Fault;
    const QString store = p.values.value(kStore);
    const QString item = p.values.value(kGoods);
    const F storeFault = m_codes.store(store);
    if (storeFault != F::None)
        *errors << RowError{p.row, QStringLiteral("仓库编码"), store,
                             storeFault == F::NotHolding ? QStringLiteral("末级仓库或营业部门的编码（期初数据只记在这些部门）")
                                                         : QStringLiteral("部门目录中的部门编码")};
    const F goodsFault = m_codes.goods(item);
    if (goodsFault != F::None && !(item.isEmpty() && !errors->isEmpty()))
        *errors << RowError{p.row, QStringLiteral("商品编码"), item,
                             goodsFault == F::NotHolding ? QStringLiteral("末级商品的编码（期初数据只记在末级商品）")
                                                         : QStringLiteral("商品目录中的商品编码")};
}

// Quantity and price given and figures; the amount theirs to the cent, or computed when empty.
void OpeningCheck::checkFigures(RowPlan& p) const {
    auto refuse = [&p](const QString& column, const QString& value, const QString& expected) {
        p.errors << RowError{p.row, column, value, expected};
    };
    QString expected;
    std::optional<double> count, price, amount;
    QString countText = p.values.value(kCount);
    QString priceText = p.values.value(kPrice);
    QString amountText = p.values.value(kAmount);
    // A figure given with its digits grouped is kept plain, as the write reads it.
    auto read = [&](const QString& column, QString& text) {
        const QString given = text;
        std::optional<double> v = figure(text, &expected);
        if (v && text != given) p.values.insert(column, text);
        return v;
    };
    if (countText.isEmpty()) refuse(QStringLiteral("数量"), countText, QStringLiteral("数量不能为空"));
    else if (!(count = read(kCount, countText))) refuse(QStringLiteral("数量"), countText, expected);
    if (priceText.isEmpty()) refuse(QStringLiteral("单价"), priceText, QStringLiteral("单价不能为空"));
    else if (!(price = read(kPrice, priceText))) refuse(QStringLiteral("单价"), priceText, expected);
    if (!amountText.isEmpty() && !(amount = read(kAmount, amountText))) refuse(QStringLiteral("金额"), amountText, expected);
    if (!count || !price) return;
    const double computed = std::round(*count * *price * 100.0) / 100.0;
    if (std::fabs(computed) > kMaxFigure)
        refuse(QStringLiteral("金额"), amountText, QStringLiteral("数量×单价的绝对值不大于999999999999.99"));
    else if (!amount && amountText.isEmpty())
        p.values.insert(kAmount, QString::number(computed, 'f', 2));
    else if (amount && std::fabs(*amount - computed) >= 0.005)
        refuse(QStringLiteral("金额"), amountText, QStringLiteral("数量×单价 = %1").arg(QString::number(computed, 'f', 2)));
}

void OpeningCheck::decide(RowPlanList& rows) {
    for (qsizetype r = 0; r < rows.size(); ++r) {
        RowPlan p = rows.at(r);
        if (refusedAsRead(p)) continue;
        decideRow(p);
        rows.replace(r, p);
    }
}

void OpeningCheck::decideRow(RowPlan& p) {
    checkCodes(p, &p.errors);
    checkFigures(p);
    const Existing& e = checkExisting(p, &p.errors);
    p.lineId = 0;
    if (!p.errors.isEmpty()) {
        p.fate = Fate::Refuse;
        return;
    }
    p.lineId = lineFor(p, e);
    p.fate = e.filled.isEmpty() ? Fate::Add : Fate::Change;
    if (p.fate == Fate::Add) return;
    const QStringList old = e.values.value(p.lineId);
    const QStringList captions{QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额")};
    const QStringList now{QString::number(*parseNumber(p.values.value(kCount)), 'g', 15),
                          QString::number(*parseNumber(p.values.value(kPrice)), 'g', 15),
                          QString::number(*parseNumber(p.values.value(kAmount)), 'g', 15)};
    for (int i = 0; i < 3; ++i)
        if (old.value(i) != now.at(i)) p.changes << QStringLiteral("%1：%2 → %3").arg(captions[i], old.value(i), now[i]);
    if (p.changes.isEmpty()) p.fate = Fate::Same;
}

const OpeningCheck::Existing& OpeningCheck::checkExisting(const RowPlan& p, QList<RowError>* errors) const {
    static const Existing none;
    const auto at = m_existing.constFind(p.code);
    const Existing& e = at == m_existing.cend() ? none : *at;
    if (e.filled.isEmpty()) return e;
    const QString item = p.values.value(kGoods);
    if (!m_options.update)
        *errors << RowError{p.row, QStringLiteral("商品编码"), item,
                            QStringLiteral("没有期初数据的商品（已有期初数据；勾选“更新已有记录”才修改）")};
    else if (e.filled.size() > 1 || m_pairs.find(p.code)->inFile > 1)
        *errors << RowError{p.row, QStringLiteral("商品编码"), item, QStringLiteral("该仓库中只有一行期初数据的商品（多行时不能更新）")};
    return e;
}

qint64 OpeningCheck::lineFor(const RowPlan& p, const Existing& e) {
    if (!e.filled.isEmpty()) return e.filled.first();
    // The empty line the window made for the item is filled first.
    if (e.empty.isEmpty()) return 0;
    int& taken = m_emptyTaken[p.code];
    return taken < e.empty.size() ? e.empty.at(taken++) : 0;
}

void OpeningCheck::begin(const ImportPlan& plan) {
    m_codes = OpeningCodes::load(m_db);
    loadExisting();
    // The rows that name each store and goods item, as the check counted them (every row kept as read): only
    // 更新已有记录 asks, of a store and goods item that has a filled line.
    if (!m_options.update) return;
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        const QString code = plan.rows.code(r);
        const auto e = m_existing.constFind(code);
        if (e != m_existing.cend() && !e->filled.isEmpty()) m_pairs[code].inFile += 1;
    }
}

std::optional<Refusal> OpeningCheck::confirm(const RowPlan& planned) {
    // The figures are the row's own and were checked; the codes and the lines are read again.
    QList<RowError> errors;
    checkCodes(planned, &errors);
    const Existing& e = checkExisting(planned, &errors);
    if (errors.isEmpty() && lineFor(planned, e) == planned.lineId) return std::nullopt;
    return changedMeanwhile(!errors.isEmpty() ? errors.first()
                                              : RowError{planned.row, QStringLiteral("商品编码"), planned.values.value(kGoods),
                                                         QStringLiteral("检查时的期初数据（已被其他操作员修改）")});
}

namespace {

// The stock rule over the opening lines an import changes: each changed line moves its pair's opening
// by the difference to its stored quantity (new lines only add).
std::optional<Refusal> refuseLowered(Connection& db, const QHash<qint64, StockCheck::Move>& changed) {
    if (changed.isEmpty() || StockCheck::mode(db) != StockCheck::Mode::Refuse) return std::nullopt;
    QList<StockCheck::Move> moves;
    const QList<qint64> ids = changed.keys();
    for (qsizetype at = 0; at < ids.size(); at += 500) {
        const QList<qint64> some = ids.mid(at, 500);
        const RecordSet was = db.query(
            QStringLiteral("SELECT id, count FROM spye WHERE id IN (%1)").arg(QStringList(some.size(), QStringLiteral("?")).join(',')),
            QVariantList(some.cbegin(), some.cend()));
        for (int r = 0; r < was.rowCount(); ++r) {
            StockCheck::Move m = changed.value(was.value(r, 0).toLongLong());
            m.count -= was.number(r, 1);
            if (m.count < 0) moves << m;
        }
    }
    return StockCheck::refuse(db, StockCheck::Replaced{}, moves, {});
}

}  // namespace

std::optional<Refusal> OpeningCheck::write(const ImportPlan& plan) {
    Connection& db = m_db;
    // Periods closed since the check refuse it (the write holds the calendar as the window's do).
    if (auto r = OpeningBalances::refuseChange(db)) return r;
    // Every row is decided again on the lines as they are now, with the check's rules.
    begin(plan);
    BatchInsert inserts(db, QStringLiteral("spye"),
                        {QStringLiteral("count"), QStringLiteral("price"), QStringLiteral("amount"), QStringLiteral("headcode"),
                         QStringLiteral("ckcode"), QStringLiteral("month"), QStringLiteral("bj")});
    // Lines filled or changed (the window's empty lines, or with 更新已有记录) by their id.
    BatchUpdate updates(db, QStringLiteral("spye"), QStringLiteral("id"),
                        {QStringLiteral("count"), QStringLiteral("price"), QStringLiteral("amount")});
    const QString zero = QStringLiteral("0"), month = openingMonth();
    QStringList goods, stores;
    QHash<qint64, StockCheck::Move> changed;  // the stored lines given a new quantity, by id
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        if (plan.rows.fate(r) != Fate::Add && plan.rows.fate(r) != Fate::Change) continue;
        const RowPlan p = plan.rows.at(r);
        if (auto refused = confirm(p)) return refused;
        const double count = *parseNumber(p.values.value(QStringLiteral("count")));
        const double price = *parseNumber(p.values.value(QStringLiteral("price")));
        const double amount = *parseNumber(p.values.value(QStringLiteral("amount")));
        const QString item = p.values.value(QStringLiteral("headcode")), store = p.values.value(QStringLiteral("ckcode"));
        if (p.lineId != 0) {
            updates.add(p.lineId, {count, price, amount});
            changed.insert(p.lineId, StockCheck::Move{store, item, count, QDate()});
        } else
            inserts.add({count, price, amount, item, store, month, zero});
        goods << item;
        stores << store;
    }
    // 负库存 = 禁止: a balance lowered below what the store issued since is refused as an issue would be.
    if (auto refused = refuseLowered(db, changed)) return refused;
    inserts.flush();
    updates.flush();
    // The goods and stores given a balance are in use from now on.
    goods.removeDuplicates();
    stores.removeDuplicates();
    UsedMarks::mark(db, QStringLiteral("spzd"), goods);
    UsedMarks::mark(db, QStringLiteral("bmzd"), stores);
    return std::nullopt;
}

void OpeningCheck::announce() { m_session.changes().tellOpening(); }

}  // namespace tv::exchange
