#pragma once
#include "core/terms/reporttable.h"
#include "core/terms/message.h"
#include "store/recordset.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <optional>
#include <variant>

namespace tv {

class Connection;

// Quantity, price and amount of an opening-balance line, as numbers.
struct OpeningValues {
    double count = 0;
    double price = 0;
    double amount = 0;
};

// The fields of the opening-balance panel a refusal names (Refusal::field).
namespace OpeningField {
enum : int { Goods = 0, Store = 1, Count = 2, Price = 3, Amount = 4 };
}

// Which codes may carry opening lines: a store (DictionaryKind::holdsStockCondition: the window's list of
// departments) and a final-level goods item. One definition for the window, the import and its write:
// the facts of one line's two codes, or of every entry at once for the rows of an import.
class OpeningCodes {
public:
    enum class Fault { None, Missing, NotHolding };  // not in the dictionary / an entry that holds no opening lines
    // Every store and goods entry.
    static OpeningCodes load(Connection& conn);
    // The two codes of a line.
    static OpeningCodes load(Connection& conn, const QString& store, const QString& goods);
    Fault store(const QString& code) const { return fault(m_stores, code); }
    Fault goods(const QString& code) const { return fault(m_goods, code); }
    // The window's refusal of a line's codes (the goods item's first); nothing when both fit.
    std::optional<Refusal> refusal(const QString& goods, const QString& store) const;

private:
    static Fault fault(const QHash<QString, bool>& entries, const QString& code);
    static OpeningCodes read(Connection& conn, const QString& store, const QString& goods, bool all);
    QHash<QString, bool> m_stores, m_goods;  // code -> holds opening lines
};

// The opening balances of spye: one or more lines of month "期初" and kind "0" per goods item and
// department (store). Lines are read through spyeview: id, headcode, name, ckcode, count, price, amount.
//
// They are the stock before the first accounting period, and every closing builds on them: once a period
// is closed they are fixed (changeRefusal), in the window, the import and the command line alike, until
// every period is reopened.
class OpeningBalances {
public:
    explicit OpeningBalances(Connection& conn) : m_conn(conn) {}

    // The refusal of any change to the opening balances while a period is closed, naming the earliest
    // closed one ("已有结账的会计期间（2026年11月），期初数据不能修改！"); nothing while none is.
    static std::optional<Refusal> changeRefusal(Connection& conn);
    // The same inside a write's transaction, before it reads or writes a line: the write then holds the
    // calendar's first period to its end. Every closing updates that row, so a closing and an opening-balance
    // write queue on it: the closing keeps totals that include the write, or the write sees the closing.
    static std::optional<Refusal> refuseChange(Connection& conn);

    // At the first closing the opening lines' quantity and amount per store and goods item are kept
    // (table qcjc), and once no period is closed any more they are dropped. Closing and reopening call it
    // in their transaction; so does opening a database made before the table existed.
    static void keepClosingTotals(Connection& conn);
    // A store and goods item whose opening lines no longer give the totals kept at the first closing (a
    // change that went past the rule); store and goods empty: the total of every line, named only when no
    // store and goods item differs. Empty while no period is closed or nothing was kept.
    struct TotalChange {
        QString store, goods;
        double keptCount = 0, keptAmount = 0;
        double count = 0, amount = 0;  // now
    };
    static QVector<TotalChange> changesSinceClosing(Connection& conn);

    // Loading a department (bmqc_set): every final-level goods item without an opening line in the
    // department gets an empty one (none when the code is no store of OpeningCodes, and none once a
    // period is closed), then the lines are read in goods-code order (lines of one item in the order they
    // were made). One transaction, one statement for all the missing lines.
    RecordSet loadDepartment(const QString& ckcode);
    // The lines of a department as a table: title 商品期初余额, the department in words, the goods code (a
    // file's only, so that an import finds each item by it), the name and the figures with as many places
    // as each has.
    static ReportTable table(const RecordSet& lines, const QString& departmentName);
    // The department's lines without creating any.
    RecordSet lines(const QString& ckcode);
    // One line by id, with the columns of lines(); empty when it is gone.
    RecordSet line(qint64 id);

    // The amount the panel proposes for a quantity and a price (sjjs): quantity × price, rounded to the
    // cent and written as a plain decimal number; nullopt when either is not a number.
    static std::optional<QString> amountText(const QString& count, const QString& price);

    // The three typed values as numbers, or the refusal naming the first box that is empty, not a
    // finite number or out of range (field OpeningField::Count, Price or Amount).
    static std::variant<OpeningValues, Refusal> checkValues(const QString& count, const QString& price,
                                                            const QString& amount);
    // The range check of checkValues on numbers (checkFigure), naming the first value out of range.
    static std::optional<Refusal> checkFigures(const OpeningValues& values);

    // Stores the values on the line with that id (Enter in the amount box); refused out of range or
    // while a period is closed.
    std::optional<Refusal> storeLine(qint64 id, const OpeningValues& values);
    // Adds a further line for the goods item in the department (Save after Add) and gives its id. Refused
    // when the codes do not fit (OpeningCodes), a value is out of range or a period is closed.
    std::optional<Refusal> addLine(const QString& headcode, const QString& ckcode, const OpeningValues& values,
                                   qint64* id = nullptr);
    // Deletes that one line; refused while a period is closed.
    std::optional<Refusal> deleteLine(qint64 id);

private:
    // The goods item and the store of a line just stored, in the write's transaction.
    void markUsed(const QString& headcode, const QString& ckcode);
    // The stock rule of a changed opening line (id: the line, whose stored count is replaced by count).
    std::optional<Refusal> refuseStock(qint64 id, const QString& headcode, const QString& ckcode, double count);
    Connection& m_conn;
};

}  // namespace tv
