#pragma once
#include "store/recordset.h"
#include "core/terms/voucherkind.h"

#include <QString>
#include <optional>

namespace tv {

class Connection;
class Session;

// A code with its display name, as the look-ups of the voucher window return it.
struct CodeName {
    QString code;
    QString name;
};

// The login record set a header position searches (suppliers, purchasing or using departments).
const RecordSet* lookupSet(Session& session, VoucherKind::Lookup which);
// The code column of that record set ("wlcode" or "bmcode").
QString lookupCodeColumn(VoucherKind::Lookup which);

// Header look-up of a typed text: first the row whose short code equals the text in upper case, then
// the row whose code equals the text as typed. A department's short code is its fzr (the department
// window's 简码), then its dh (where older data keeps it); a supplier's is its dh.
std::optional<CodeName> findByShortCodeOrCode(const RecordSet& set, const QString& codeColumn, const QString& text);

// Department typed in the grid: the first row whose name equals the text, then the first whose bmcode
// does, then the first whose short code (fzr, then dh) equals the text in upper case.
std::optional<CodeName> findByNameOrCode(const RecordSet& set, const QString& text);

// The short code a list shows for a row: a department's fzr, or its dh when fzr is empty; a supplier's dh.
QString shortCodeOf(const RecordSet& set, const QString& codeColumn, int row);

// The active goods item whose barcode is the text as scanned or typed (blanks around it dropped), with
// the columns name, headcode, spjm, spdw, spdj: at most one row (a barcode names one item), none when
// no active item has it. Every goods box (the lines grid, the query's 商品名称, the opening balances'
// 商品定位, the goods tree's search, the stocktake's count entry) looks a text up here first, so that a
// scanner works wherever a code is typed.
RecordSet findGoodsByBarcode(Connection& conn, const QString& text);

// The goods look-up of the lines grid for one typed text.
struct GoodsLookup {
    enum class Found { None, Barcode, ShortCode, SeveralShortCodes, Name, Code };
    Found found = Found::None;
    QString headcode;
    QString name;
    QString unit;
    QString price;         // empty when found by name (the price is not filled then)
    RecordSet candidates;  // SeveralShortCodes: the active goods sharing the short code (columns name, headcode, ...)
};
// A barcode first (findGoodsByBarcode, with the price), then key = text in upper case: short code among
// active goods, else exact name, else goods code.
GoodsLookup lookupGoods(Connection& conn, const QString& text);
// The candidate row whose name equals `name`, filled like a short-code match; nullopt when none.
std::optional<GoodsLookup> chooseCandidate(const RecordSet& candidates, const QString& name);
// The candidate of a given row.
std::optional<GoodsLookup> chooseCandidate(const RecordSet& candidates, int row);

// The goods items a query's 商品名称 box means by a typed text (columns name, headcode, spjm, spdw,
// spdj, in code order): the item of that barcode, else the item of that code, else those of that short
// code (any case), else those of that name, else those whose name contains the text. Empty when none.
RecordSet findGoodsForQuery(Connection& conn, const QString& text);

// Count x price while typing: the amount text for the edited value and the other column's text, or
// nullopt when either is empty, the edited text is only "-", "." or "-.", or a value is not a number.
std::optional<QString> lineAmount(const QString& edited, const QString& other);

// The characters a count, price or amount cell accepts: digits, '-', '.' and Backspace.
bool acceptsNumericChar(QChar c);

// Number text as a cell shows it: general format, up to 15 significant digits, no grouping.
QString generalNumber(double value);

}  // namespace tv
