/*
 * Checks and writes an import of counted quantities for one store's stocktake. check() refuses an
 * unusable store, then loads the final-level goods and the store's count in progress. It reads the
 * rows through keepAsRead, which drops empty and totals rows, resolves unique names to codes and
 * tallies each code. decideRow then gives each row still standing its fate. write() takes the
 * finished plan and enters the quantities of added and changed rows; announce() then reports that
 * count as changed.
 */
#include "exchange/countcheck.h"

#include "core/session/changenotices.h"
#include "core/session/session.h"
#include "core/stock/stocktake.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/fieldcheck.h"
#include "store/connection.h"

#include <algorithm>

namespace tv::exchange {

namespace {

const QString kGoods = QStringLiteral("headcode"), kName = QStringLiteral("name"), kCount = QStringLiteral("count");

// Fifteen significant digits, so a stored 3 and a file's 3.0 both read "3" and the row is Same,
// and binary noise beyond that precision never shows as a change.
QString figureText(double v) { return QString::number(v, 'g', 15); }

}  // namespace

CountCheck::CountCheck(Session& session, const ImportKind& kind, const ImportOptions& options, const ImportMapping& mapping)
    : m_session(session), m_db(session.db_conn()), m_options(options), m_mapping(mapping), m_mapped(mapping, kind.fields) {}

std::optional<Refusal> CountCheck::storeRefusal(Connection& db, const QString& store) {
    if (store.trimmed().isEmpty())
        return Refusal{QStringLiteral("请指定盘点的仓库（--department 仓库编码）！"), MsgIcon::Critical};
    // The store must be a bmzd row meeting the dictionary's stock-holding condition; zero matching
    // rows refuses it.
    if (db.scalar(QStringLiteral("SELECT count(*) FROM bmzd WHERE bmcode=? AND ") + DictionaryKind::holdsStockCondition(),
                  {store.trimmed()})
            .toInt() == 0)
        return Refusal{QStringLiteral("仓库 %1 不是末级的仓库或营业部门，不能盘点！").arg(store.trimmed()), MsgIcon::Critical};
    return std::nullopt;
}

void CountCheck::check(const RowSource& rows, ImportPlan* plan) {
    if (auto r = storeRefusal(m_db, m_options.defaultStore)) {
        plan->failure = r;
        return;
    }
    const RecordSet g = m_db.query(QStringLiteral("SELECT headcode, name FROM spzd WHERE zzbj=1"));
    for (int i = 0; i < g.rowCount(); ++i) {
        m_goods.insert(g.value(i, 0).toString(), g.value(i, 1).toString());
        // Several codes may share one name, so each name keeps all of its codes; keepAsRead uses a
        // name only when it maps to exactly one code.
        m_byName[g.value(i, 1).toString()] << g.value(i, 0).toString();
    }
    // Zero when the store has no count in progress; m_counted then stays empty and every valid row
    // becomes an Add.
    m_countId = Stocktake(m_session).openCountOf(m_options.defaultStore.trimmed());
    if (m_countId > 0) {
        const RecordSet ls =
            m_db.query(QStringLiteral("SELECT headcode, count FROM stocktake_line WHERE stocktake_id=?"), {m_countId});
        for (int i = 0; i < ls.rowCount(); ++i)
            m_counted.insert(ls.value(i, 0).toString(),
                             ls.value(i, 1).isNull() ? std::nullopt : std::optional<double>(ls.number(i, 1)));
    }
    // The estimate from the options is clamped to 0..10,000,000, so a negative or huge value
    // cannot drive the reservation.
    m_inFile.reserve(std::clamp<qsizetype>(m_options.expectedRows, 0, 10'000'000));
    readDataRows(rows, m_mapping, m_mapped, plan, [this](RowPlan& p, const QStringList& cells) { return keepAsRead(p, cells); });
    for (qsizetype r = 0; r < plan->rows.size(); ++r) {
        RowPlan p = plan->rows.at(r);
        // Rows refused while reading keep their fate and errors as they are.
        if (refusedAsRead(p)) continue;
        decideRow(p);
        plan->rows.replace(r, p);
    }
}

bool CountCheck::keepAsRead(RowPlan& p, const QStringList& cells) {
    // A blind sheet's line nobody filled in holds nothing to import; nor does a totals row.
    if (p.values.view(kCount).isEmpty()) return false;
    if (p.values.view(kGoods).isEmpty() && cells.join(QString()).contains(QStringLiteral("合计"))) return false;
    // Goods named only by a unique name stand for its code.
    if (p.values.view(kGoods).isEmpty()) {
        const QStringList codes = m_byName.value(p.values.value(kName));
        if (codes.size() == 1) p.values.insert(kGoods, codes.first());
        else if (codes.size() > 1)
            p.errors << RowError{p.row, QStringLiteral("商品名称"), p.values.value(kName),
                                 QStringLiteral("名称唯一的商品（%1 个商品同名，请给出商品编码）").arg(codes.size())};
    }
    p.code = p.values.value(kGoods);
    if (!p.code.isEmpty()) {
        CodeTable::Facts& f = m_inFile[p.code];
        // Only the first row naming a code is recorded; decideRow uses it to name that row when
        // refusing the later ones.
        if (f.inFile++ == 0) f.firstRow = quint32(p.row);
    }
    return true;
}

void CountCheck::decideRow(RowPlan& p) {
    const QString code = p.values.value(kGoods);
    // The code must be given, must be a final-level goods item, and must be on its first row in
    // the file: with one code in rows 5 and 9, row 5 passes and row 9 is refused as a repeat of
    // row 5.
    if (p.errors.isEmpty()) {
        if (code.isEmpty())
            p.errors << RowError{p.row, QStringLiteral("商品编码"), code, QStringLiteral("商品编码不能为空")};
        else if (!m_goods.contains(code))
            p.errors << RowError{p.row, QStringLiteral("商品编码"), code, QStringLiteral("商品目录中末级商品的编码")};
        else if (const CodeTable::Facts* f = m_inFile.find(code); f && f->inFile > 1 && int(f->firstRow) != p.row)
            p.errors << RowError{p.row, QStringLiteral("商品编码"), code,
                                 QStringLiteral("文件中只出现一次的商品（与第 %1 行重复）").arg(f->firstRow)};
    }
    QString text = p.values.value(kCount);
    QString expected;
    // On failure, figure() fills expected with what the cell should hold, and that becomes the
    // error's text.
    const std::optional<double> n = figure(text, &expected);
    if (!n) p.errors << RowError{p.row, QStringLiteral("实盘数量"), p.values.value(kCount), expected};
    else if (*n < 0) p.errors << RowError{p.row, QStringLiteral("实盘数量"), p.values.value(kCount), QStringLiteral("不小于零的数量")};
    else p.values.insert(kCount, text);
    if (!p.errors.isEmpty()) {
        p.fate = Fate::Refuse;
        return;
    }
    p.values.insert(kName, m_goods.value(code));
    const auto at = m_counted.constFind(code);
    // A goods item absent from the count, or present with no quantity yet, is added rather than
    // changed.
    if (at == m_counted.cend() || !at.value()) {
        p.fate = Fate::Add;
        return;
    }
    const QString was = figureText(*at.value()), now = figureText(*n);
    if (was == now) {
        p.fate = Fate::Same;
        return;
    }
    p.fate = Fate::Change;
    p.changes << QStringLiteral("实盘数量：%1 → %2").arg(was, now);
}

std::optional<Refusal> CountCheck::write(const ImportPlan& plan) {
    const QString store = m_options.defaultStore.trimmed();
    // The store and its open count are looked up again here rather than taken from check().
    if (auto r = storeRefusal(m_db, store)) return r;
    Stocktake stocktake(m_session);
    m_countId = stocktake.openCountOf(store);
    // A store without a count in progress: one starts today.
    if (m_countId == 0) {
        const Stocktake::Started s = stocktake.start(store, m_session.today());
        if (s.refusal) return s.refusal;
        m_countId = s.id;
    }
    QList<QPair<QString, double>> counts;
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        // Same rows would write what the count already holds and refused rows write nothing, so
        // only Add and Change rows are entered.
        if (plan.rows.fate(r) != Fate::Add && plan.rows.fate(r) != Fate::Change) continue;
        const RowPlan p = plan.rows.at(r);
        counts << qMakePair(p.values.value(kGoods), *parseNumber(p.values.value(kCount)));
    }
    return stocktake.enterCounts(m_countId, counts);
}

void CountCheck::announce() { m_session.changes().tellStocktake(m_countId); }

}  // namespace tv::exchange
