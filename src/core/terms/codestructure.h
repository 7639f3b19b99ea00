#pragma once
#include <QDateTime>
#include "core/terms/message.h"
#include "core/terms/period.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <optional>

namespace tv {

class Connection;
class Session;

// The level lengths of one hierarchical dictionary, as the session holds them ([0] = level count,
// [1..] = lengths). A code of level k is as long as the first k lengths together; its parent is its
// prefix one level shorter.
class CodeLevels {
public:
    CodeLevels() = default;
    explicit CodeLevels(const QVector<int>& sessionStruct);

    int count() const { return int(m_lengths.size()); }
    int length(int level) const { return m_lengths.value(level - 1); }  // 1-based
    // Characters of a code of this level (sum of the first `level` lengths).
    int total(int level) const;
    // The level whose total equals the length, 0 when none.
    int levelOfLength(int len) const;

private:
    QVector<int> m_lengths;
};

// The three rows of the code structure in the settings window.
enum class StructureRow { Suppliers, Departments, Goods };

// The code structure as ztinfo stores it: level lengths per row (3, 3 and 6 values).
struct CodeStructure {
    QVector<int> gys = QVector<int>(3, 0);
    QVector<int> ly = QVector<int>(3, 0);
    QVector<int> spkm = QVector<int>(6, 0);

    QVector<int>& row(StructureRow r) { return r == StructureRow::Suppliers ? gys : r == StructureRow::Departments ? ly : spkm; }
    const QVector<int>& row(StructureRow r) const {
        return r == StructureRow::Suppliers ? gys : r == StructureRow::Departments ? ly : spkm;
    }
    bool operator==(const CodeStructure&) const = default;
};

// A level box changed by the operator: the message to show, the value the box is reset to and the
// level box (0-based) that takes the focus.
struct LevelCheck {
    std::optional<QString> message;
    std::optional<int> resetTo;
    int focusLevel = -1;
};


// Rules of the code-structure tab of the settings window.
class CodeStructureRules {
public:
    static QString rowCaption(StructureRow row);  // "供应商级别长度", "部门级别长度", "商品级别长度"
    static QString tableOf(StructureRow row);     // wlzd, bmzd, spzd
    // Largest length of a level of the row: 6 for suppliers and departments, 3 for goods.
    static int maxLength(StructureRow row) { return row == StructureRow::Goods ? 3 : 6; }

    // Number of levels in use: suppliers and departments 3/2/1 by the last non-zero of levels 3 and 2;
    // goods 1 + the index of the last non-zero among levels 2..6.
    static int levelCount(StructureRow row, const QVector<int>& lengths);

    // The check run when the operator changes level box `level` (0-based) of a row, given the row's
    // current values (with the changed one). Only levels 3 of suppliers and departments and 3..6 of goods
    // are checked; the others pass.
    static LevelCheck levelChanged(StructureRow row, int level, const QVector<int>& values);

    // Reads the texts of a row's boxes: each must be a whole number within the spin range (level 1 at least
    // 1), and no level may follow an unused one. The refusal names the row and the level; its field is
    // the level (0-based).
    static std::optional<Refusal> parseRow(StructureRow row, const QStringList& texts, QVector<int>* lengths);

    static CodeStructure load(Connection& conn);
    // Whether the dictionary of the row holds any entry (its lengths are then fixed).
    static bool dictionaryInUse(Connection& conn, StructureRow row);
    // Writes the structure with the level counts. A row whose dictionary holds entries keeps its stored
    // lengths: when the new ones differ it is refused (another window stored an entry meanwhile).
    static std::optional<Refusal> save(Connection& conn, const CodeStructure& s);
    // Save of the settings window: the structure and the calendar in one transaction, so that a
    // refusal of either writes neither. calendarRefused tells which of the two refused.
    static std::optional<Refusal> saveWithCalendar(Connection& conn, const CodeStructure& s,
                                                   const QVector<Period>& periods,
                                                   bool* calendarRefused = nullptr);
};

// Rules of the accounting-calendar tab.
class AccountingCalendar {
public:
    static QVector<Period> load(Connection& conn);  // in date order
    // Checks a calendar as it would be saved: every period has a year, a number and two dates, starts
    // on or before its end, overlaps no other period and follows the previous period of its year without
    // a gap; year and number identify one period. `row` receives the index of the refused period.
    static std::optional<Refusal> validate(const QVector<Period>& periods, int* row = nullptr);
    // The twelve monthly periods of the year after the last one (each ends the day before the same day of
    // the next month, starting the day after the last period's end). Empty calendar: the twelve months of
    // `today`'s year.
    static QVector<Period> nextYear(const QVector<Period>& periods, const QDate& today);
    // Writes the open periods (changed or added) in one transaction after validating the whole calendar.
    // A period closed in the database meanwhile is never rewritten: that is refused.
    static std::optional<Refusal> save(Connection& conn, const QVector<Period>& periods);
    // Closes a period and every earlier one, or reopens it and every later one, and records it in the
    // voucher history (结账 / 反结账 with the period, the operator and the time) in the same transaction.
    // (calendarclosing.cpp: it writes the stock's closings.)
    static void setClosed(Connection& conn, const Period& period, bool closed, const QString& operatorName = QString(),
                          const QDateTime& at = QDateTime());
};

}  // namespace tv
