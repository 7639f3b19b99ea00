/*
 * Resolves the texts typed in the voucher window. Header boxes search the session's supplier and
 * department record sets by short code, then by code. Grid department cells search by name, then
 * code, then short code. Goods are queried from spzd among rows with zzbj=1, always by barcode
 * first. lookupGoods returns one item or the candidates sharing a short code, which
 * chooseCandidate turns into a result. lineAmount and generalNumber format figures the way the
 * cells show them.
 */
#include "core/vouchers/voucherlookup.h"

#include "core/terms/barcode.h"
#include "core/terms/fieldcheck.h"
#include <cmath>

#include "core/session/session.h"
#include "store/connection.h"

namespace tv {

// Points into the Session's own record sets. Lookup::None gives null, so callers must check before
// use.
const RecordSet* lookupSet(Session& session, VoucherKind::Lookup which) {
    switch (which) {
    case VoucherKind::Lookup::Suppliers: return &session.rs_gysbm;
    case VoucherKind::Lookup::PurchasingDepts: return &session.rs_cgbm;
    case VoucherKind::Lookup::UsingDepts: return &session.rs_lybm;
    case VoucherKind::Lookup::None: break;
    }
    return nullptr;
}

QString lookupCodeColumn(VoucherKind::Lookup which) {
    // Every lookup other than Suppliers, None included, uses the department code column.
    return which == VoucherKind::Lookup::Suppliers ? QStringLiteral("wlcode") : QStringLiteral("bmcode");
}

namespace {

// The first row whose short code equals key: for departments fzr first, then dh.
int shortCodeRow(const RecordSet& set, const QString& codeColumn, const QString& key) {
    int row = -1;
    // fzr is tried only for department sets that have that column. When it finds nothing, dh is
    // searched in any set.
    if (codeColumn == QLatin1String("bmcode") && set.columnIndex(QStringLiteral("fzr")) >= 0) row = set.indexOf("fzr", key);
    if (row < 0) row = set.indexOf("dh", key);
    return row;
}

}  // namespace

std::optional<CodeName> findByShortCodeOrCode(const RecordSet& set, const QString& codeColumn, const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // The short code is compared in upper case, the code as typed. So "abc" finds a short code
    // "ABC", but only a code spelled "abc".
    int row = shortCodeRow(set, codeColumn, text.toUpper());
    if (row < 0) row = set.indexOf(codeColumn, text);
    if (row < 0) return std::nullopt;
    return CodeName{set.value(row, codeColumn).toString(), set.value(row, "name").toString()};
}

std::optional<CodeName> findByNameOrCode(const RecordSet& set, const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // The result always reads bmcode, so this search is meant for department sets. The name must
    // match exactly before the code is tried.
    int row = set.indexOf("name", text);
    if (row < 0) row = set.indexOf("bmcode", text);
    if (row < 0) row = shortCodeRow(set, QStringLiteral("bmcode"), text.toUpper());
    if (row < 0) return std::nullopt;
    return CodeName{set.value(row, "bmcode").toString(), set.value(row, "name").toString()};
}

QString shortCodeOf(const RecordSet& set, const QString& codeColumn, int row) {
    // A blank fzr falls back to dh. A set without a dh column gives empty text.
    if (codeColumn == QLatin1String("bmcode") && set.columnIndex(QStringLiteral("fzr")) >= 0) {
        const QString fzr = set.value(row, "fzr").toString().trimmed();
        if (!fzr.isEmpty()) return fzr;
    }
    return set.columnIndex(QStringLiteral("dh")) >= 0 ? set.value(row, "dh").toString().trimmed() : QString();
}

namespace {

GoodsLookup fromRow(const RecordSet& rs, int row, GoodsLookup::Found how, bool withPrice) {
    GoodsLookup g;
    g.found = how;
    g.headcode = rs.value(row, "headcode").toString();
    g.name = rs.value(row, "name").toString();
    g.unit = rs.value(row, "spdw").toString();
    // Matches by name leave the price empty. A Null spdj gives empty text, while a stored 0 shows
    // as "0".
    if (withPrice) {
        const QVariant p = rs.value(row, "spdj");
        g.price = p.isNull() ? QString() : generalNumber(p.toDouble());
    }
    return g;
}

}  // namespace

RecordSet findGoodsByBarcode(Connection& conn, const QString& text) {
    const QString barcode = Barcode::normalised(text);
    // Text that normalises to nothing returns an empty set without querying.
    if (barcode.isEmpty()) return {};
    return conn.query("SELECT name, headcode, spjm, spdw, spdj FROM spzd WHERE sptm=? AND zzbj=1", {barcode});
}

GoodsLookup lookupGoods(Connection& conn, const QString& text) {
    // The barcode search uses the text as given. The short-code, name and code queries all compare
    // against the upper-cased key.
    const QString key = text.toUpper();
    if (key.isEmpty()) return {};
    if (const RecordSet byBarcode = findGoodsByBarcode(conn, text); !byBarcode.isEmpty())
        return fromRow(byBarcode, 0, GoodsLookup::Found::Barcode, true);
    RecordSet bySpjm = conn.query(
        "SELECT name, headcode, spjm, spdw, spdj FROM spzd WHERE spjm=? AND zzbj=1 ORDER BY headcode", {key});
    // One short-code match is taken at once. Several are handed back as candidates in headcode
    // order, and none falls through to the name search.
    if (bySpjm.rowCount() == 1) return fromRow(bySpjm, 0, GoodsLookup::Found::ShortCode, true);
    if (bySpjm.rowCount() > 1) {
        GoodsLookup g;
        g.found = GoodsLookup::Found::SeveralShortCodes;
        g.candidates = bySpjm;
        return g;
    }
    RecordSet byName = conn.query(
        "SELECT name, headcode, spdw, spdj FROM spzd WHERE zzbj=1 AND name=? ORDER BY headcode LIMIT 1", {key});
    if (!byName.isEmpty()) return fromRow(byName, 0, GoodsLookup::Found::Name, false);
    RecordSet byCode =
        conn.query("SELECT name, headcode, spdw, spdj FROM spzd WHERE zzbj=1 AND headcode=?", {key});
    if (!byCode.isEmpty()) return fromRow(byCode, 0, GoodsLookup::Found::Code, true);
    return {};
}

RecordSet findGoodsForQuery(Connection& conn, const QString& text) {
    // The text is trimmed once. Code and name are compared as typed, the short code regardless of
    // case through upper(spjm).
    const QString t = text.trimmed();
    const QString columns = QStringLiteral("SELECT name, headcode, spjm, spdw, spdj FROM spzd WHERE zzbj=1 AND ");
    RecordSet rs;
    if (t.isEmpty()) return rs;
    rs = findGoodsByBarcode(conn, t);
    if (!rs.isEmpty()) return rs;
    rs = conn.query(columns + QStringLiteral("headcode=? ORDER BY headcode"), {t});
    if (!rs.isEmpty()) return rs;
    rs = conn.query(columns + QStringLiteral("upper(spjm)=? ORDER BY headcode"), {t.toUpper()});
    if (!rs.isEmpty()) return rs;
    rs = conn.query(columns + QStringLiteral("name=? ORDER BY headcode"), {t});
    if (!rs.isEmpty()) return rs;
    // Part of a name: the text is matched as it is, its % and _ included.
    QString pattern = t;
    // '!' is doubled first so the escapes added for % and _ are not doubled again. For example,
    // 50%_a! becomes 50!%!_a!!, and is then searched as %50!%!_a!!%.
    pattern.replace(QLatin1Char('!'), QStringLiteral("!!"))
        .replace(QLatin1Char('%'), QStringLiteral("!%"))
        .replace(QLatin1Char('_'), QStringLiteral("!_"));
    return conn.query(columns + QStringLiteral("name LIKE ? ESCAPE '!' ORDER BY headcode"),
                      {QLatin1Char('%') + pattern + QLatin1Char('%')});
}

std::optional<GoodsLookup> chooseCandidate(const RecordSet& candidates, const QString& name) {
    const int row = candidates.indexOf("name", name);
    // An empty name finds no candidate even when a candidate's name is empty too.
    if (name.isEmpty() || row < 0) return std::nullopt;
    return fromRow(candidates, row, GoodsLookup::Found::ShortCode, true);
}

std::optional<GoodsLookup> chooseCandidate(const RecordSet& candidates, int row) {
    // A row outside the candidates gives nullopt rather than reading past the set.
    if (row < 0 || row >= candidates.rowCount()) return std::nullopt;
    return fromRow(candidates, row, GoodsLookup::Found::ShortCode, true);
}

std::optional<QString> lineAmount(const QString& edited, const QString& other) {
    if (edited.isEmpty() || other.isEmpty()) return std::nullopt;
    // Half-typed numbers give no amount, so the amount cell is left as it is while the operator
    // types.
    if (edited == "-" || edited == "." || edited == "-.") return std::nullopt;
    // Finite numbers only: a pasted "inf" or "1e999" gives no amount.
    const auto a = parseNumber(edited);
    const auto b = parseNumber(other);
    // The product is checked too: "1e200" × "1e200" overflows to infinity and gives no amount.
    if (!a || !b || !std::isfinite(*a * *b)) return std::nullopt;
    return generalNumber(*a * *b);
}

bool acceptsNumericChar(QChar c) {
    // Only ASCII digits pass; other Unicode digits are refused. The other characters allowed are
    // the minus, the point and backspace.
    return c.isDigit() && c.unicode() < 128 ? true : (c == '-' || c == '.' || c == '\b');
}

QString generalNumber(double value) {
    // Any zero, negative zero included, shows as "0".
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

}  // namespace tv
