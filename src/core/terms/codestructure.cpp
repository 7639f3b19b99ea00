/*
 * Holds the rules of the settings window's two tabs: the level lengths of the three hierarchical
 * dictionaries, kept in one ztinfo row, and the accounting calendar, kept in kjrl. CodeLevels
 * turns a session's level array into per-level lengths and code lengths. CodeStructureRules checks
 * a box as the operator changes it, parses a row's texts, and saves the structure, refusing new
 * lengths for a dictionary that already holds entries. AccountingCalendar loads, validates,
 * proposes and saves periods. saveWithCalendar runs both saves inside one outer transaction, and a
 * refusal from either returns before that transaction is committed.
 */
#include "core/terms/codestructure.h"

#include "core/terms/fieldcheck.h"
#include "store/connection.h"
#include "store/yearpartitions.h"

#include <QStringList>
#include <algorithm>

namespace tv {

// Element 0 is the level count, clamped to the number of elements that follow it, so a count that
// is too large cannot read past the end: {5, 2, 2} keeps the lengths {2, 2}, and an empty vector
// gives no levels.
CodeLevels::CodeLevels(const QVector<int>& s) {
    const int n = s.isEmpty() ? 0 : std::clamp(s.at(0), 0, int(s.size()) - 1);
    for (int i = 1; i <= n; ++i) m_lengths << s.at(i);
}

// Sums the first `level` lengths and stops at the last stored one: with lengths {2, 2, 3},
// total(2) is 4 and total(9) is 7, and a level of 0 or below gives 0.
int CodeLevels::total(int level) const {
    int t = 0;
    for (int i = 0; i < level && i < m_lengths.size(); ++i) t += m_lengths.at(i);
    return t;
}

// A zero-length level is skipped so it is never reported in place of the shorter level with the
// same total: lengths {2, 0} give totals 2 and 2, and a length of 2 yields level 1.
int CodeLevels::levelOfLength(int len) const {
    for (int k = 1; k <= count(); ++k)
        if (total(k) == len && length(k) > 0) return k;
    return 0;
}

// ------------------------------------------------------------------ code structure

namespace {

// Column prefix of the row in ztinfo: a row's lengths are stored in prefix_1, prefix_2 and so on,
// and its level count in prefix_cd.
const char* prefixOf(StructureRow r) {
    return r == StructureRow::Suppliers ? "gys" : r == StructureRow::Departments ? "ly" : "spkm";
}

// Level names used in refusal texts, indexed by the 0-based level box; the six entries cover the
// longest row.
const QString kLevelNames[] = {QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级"),
                               QStringLiteral("四级"), QStringLiteral("五级"), QStringLiteral("六级")};

}  // namespace

QString CodeStructureRules::rowCaption(StructureRow row) {
    switch (row) {
    case StructureRow::Suppliers: return QStringLiteral("供应商级别长度");
    case StructureRow::Departments: return QStringLiteral("部门级别长度");
    case StructureRow::Goods: break;
    }
    return QStringLiteral("商品级别长度");
}

QString CodeStructureRules::tableOf(StructureRow row) {
    switch (row) {
    case StructureRow::Suppliers: return QStringLiteral("wlzd");
    case StructureRow::Departments: return QStringLiteral("bmzd");
    case StructureRow::Goods: break;
    }
    return QStringLiteral("spzd");
}

// Goods scan levels 2 to 6 for the last non-zero one, so {2, 2, 3, 0, 0, 0} counts 3. Suppliers
// and departments look only at their second and third lengths, so {2, 0, 3} counts 3 and {2, 0, 0}
// counts 1; the first length is not read.
int CodeStructureRules::levelCount(StructureRow row, const QVector<int>& v) {
    if (row == StructureRow::Goods) {
        int last = 0;
        for (int i = 1; i < v.size() && i < 6; ++i)
            if (v.at(i) != 0) last = i;
        return 1 + last;
    }
    if (v.value(2) != 0) return 3;
    if (v.value(1) != 0) return 2;
    return 1;
}

// Boxes outside the checked ranges get an empty check (no message, no reset, focus -1). A checked
// box whose parent box is 0 gets a message, is reset to 0 and hands the focus to that parent.
LevelCheck CodeStructureRules::levelChanged(StructureRow row, int level, const QVector<int>& v) {
    LevelCheck c;
    if (row == StructureRow::Goods) {
        if (level < 2 || level > 5) return c;
        if (v.value(level - 1) == 0) {
            c.message = QStringLiteral("上级长度未定义！");
            c.resetTo = 0;
            c.focusLevel = level - 1;
        }
        return c;
    }
    if (level != 2) return c;
    if (row == StructureRow::Departments) {
        if (v.value(1) == 0) {
            c.message = QStringLiteral("上级长度未定义！");
            c.resetTo = 0;
            c.focusLevel = 1;
        }
        return c;
    }
    // Suppliers: the message has no exclamation mark, and an empty first level takes the focus last.
    if (v.value(1) == 0) {
        c.message = QStringLiteral("上级长度未定义");
        c.resetTo = 0;
        c.focusLevel = 1;
    }
    // This runs even when the second box is filled, so an empty first box takes the focus without
    // any message or reset.
    if (v.value(0) == 0) c.focusLevel = 0;
    return c;
}

// Stops at the first refused box. Level 1 must be at least 1, while deeper levels may be 0
// (unused); the upper bound is the row's maxLength.
std::optional<Refusal> CodeStructureRules::parseRow(StructureRow row, const QStringList& texts, QVector<int>* out) {
    QVector<int> v;
    for (int i = 0; i < texts.size(); ++i) {
        const int min = i == 0 ? 1 : 0;
        const auto n = parseWholeNumber(texts.at(i), min, maxLength(row));
        if (!n)
            return Refusal{QStringLiteral("%1%2应为 %3 到 %4 的整数！")
                               .arg(rowCaption(row), kLevelNames[i])
                               .arg(min)
                               .arg(maxLength(row)),
                           MsgIcon::Critical, i};
        v << int(*n);
    }
    // A gap is refused under the name of the deeper level, but the focus goes to the unused box
    // before it: the texts 2, 0, 3 are refused as level three, with field 1.
    for (int i = 1; i < v.size(); ++i)
        if (v.at(i) != 0 && v.at(i - 1) == 0)
            return Refusal{QStringLiteral("%1%2：上级长度未定义！").arg(rowCaption(row), kLevelNames[i]),
                           MsgIcon::Critical, i - 1};
    // The output is written only when every box passes, and only when a pointer is given.
    if (out) *out = v;
    return std::nullopt;
}

// Reads only the first ztinfo row; with no row every length stays 0. Column names are built per
// index: the fourth goods length, for example, comes from spkm_4.
CodeStructure CodeStructureRules::load(Connection& conn) {
    CodeStructure s;
    RecordSet rs = conn.query(QStringLiteral("SELECT * FROM ztinfo"));
    if (rs.isEmpty()) return s;
    for (StructureRow r : {StructureRow::Suppliers, StructureRow::Departments, StructureRow::Goods}) {
        QVector<int>& v = s.row(r);
        for (int i = 0; i < v.size(); ++i)
            v[i] = rs.value(0, QStringLiteral("%1_%2").arg(QLatin1String(prefixOf(r))).arg(i + 1)).toInt();
    }
    return s;
}

bool CodeStructureRules::dictionaryInUse(Connection& conn, StructureRow row) {
    return conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(tableOf(row))).toInt() > 0;
}

std::optional<Refusal> CodeStructureRules::save(Connection& conn, const CodeStructure& s) {
    Transaction tx(conn);
    // The stored structure is loaded inside the transaction, so the in-use check and the write see
    // the same state.
    const CodeStructure stored = load(conn);
    const bool hasRow = conn.scalar(QStringLiteral("SELECT count(*) FROM ztinfo")).toInt() > 0;
    QStringList sets;
    QStringList columns;
    QVariantList values;
    for (StructureRow r : {StructureRow::Suppliers, StructureRow::Departments, StructureRow::Goods}) {
        const QVector<int>& v = s.row(r);
        // Lengths can be blocked only when a row is already stored; a row whose dictionary is
        // empty may change freely. The refusal returns before tx.commit.
        if (hasRow && v != stored.row(r) && dictionaryInUse(conn, r))
            return Refusal{QStringLiteral("%1：已有编码，级别长度不能修改！").arg(rowCaption(r)), MsgIcon::Critical, kNoField};
        const QString p = QLatin1String(prefixOf(r));
        columns << p + QStringLiteral("_cd");
        // The level count goes in front of the row's lengths, and columns and values are appended
        // together, so they stay paired: gys_cd, gys_1..gys_3, ly_cd, ly_1..ly_3, spkm_cd,
        // spkm_1..spkm_6, fifteen in all.
        values << levelCount(r, v);
        for (int i = 0; i < v.size(); ++i) {
            columns << QStringLiteral("%1_%2").arg(p).arg(i + 1);
            values << v.at(i);
        }
    }
    if (hasRow) {
        for (const QString& c : columns) sets << c + QStringLiteral("=?");
        // The UPDATE has no WHERE clause, so every ztinfo row receives the same values.
        conn.exec(QStringLiteral("UPDATE ztinfo SET %1").arg(sets.join(QLatin1Char(','))), values);
    } else {
        conn.exec(QStringLiteral("INSERT INTO ztinfo(%1) VALUES (%2)")
                      .arg(columns.join(QLatin1Char(',')), QStringList(columns.size(), QStringLiteral("?")).join(',')),
                  values);
    }
    tx.commit();
    return std::nullopt;
}

std::optional<Refusal> CodeStructureRules::saveWithCalendar(Connection& conn, const CodeStructure& s,
                                                            const QVector<Period>& periods, bool* calendarRefused) {
    // Cleared first, so a caller sees false after a success or after a refusal of the structure.
    if (calendarRefused) *calendarRefused = false;
    Transaction tx(conn);
    // Each save opens its own Transaction inside this one; a refusal from either returns before
    // the outer commit.
    if (auto r = save(conn, s)) return r;
    if (auto r = AccountingCalendar::save(conn, periods)) {
        if (calendarRefused) *calendarRefused = true;
        return r;
    }
    tx.commit();
    return std::nullopt;
}

// ------------------------------------------------------------------ accounting calendar

QVector<Period> AccountingCalendar::load(Connection& conn) {
    RecordSet rs = conn.query(QStringLiteral("SELECT year, ye, ksrc, jsrc, bj FROM kjrl ORDER BY ksrc, year, ye"));
    QVector<Period> out;
    for (int r = 0; r < rs.rowCount(); ++r) {
        Period p;
        p.year = rs.value(r, 0).toInt();
        p.ye = rs.value(r, 1).toInt();
        // Only the first ten characters are parsed as an ISO date, so a stored date-time text
        // still yields its date.
        p.ksrc = QDate::fromString(rs.value(r, 2).toString().left(10), Qt::ISODate);
        p.jsrc = QDate::fromString(rs.value(r, 3).toString().left(10), Qt::ISODate);
        p.closed = rs.value(r, 4).toInt() != 0;
        p.stored = true;
        // The key as loaded is kept so that save can find the stored row even after the operator
        // edits the year or the number.
        p.storedYear = p.year;
        p.storedYe = p.ye;
        out << p;
    }
    return out;
}

// Runs three passes: each period on its own, then each pair (duplicate year and number, or
// overlapping inclusive date ranges, so two periods sharing one day overlap), then the order
// within each year.
std::optional<Refusal> AccountingCalendar::validate(const QVector<Period>& periods, int* row) {
    auto refuse = [&](int i, const QString& text) {
        if (row) *row = i;
        return Refusal{text, MsgIcon::Critical, kNoField};
    };
    auto name = [&](int i) { return QStringLiteral("%1年%2期").arg(periods[i].year).arg(periods[i].ye); };
    for (int i = 0; i < periods.size(); ++i) {
        const Period& p = periods[i];
        if (p.year < 1900 || p.year > 9999 || p.ye < 1 || p.ye > 99)
            return refuse(i, QStringLiteral("第%1行：年或月份不正确！").arg(i + 1));
        if (!p.ksrc.isValid() || !p.jsrc.isValid())
            return refuse(i, QStringLiteral("%1：请输入开始日期和结束日期！").arg(name(i)));
        if (p.ksrc > p.jsrc) return refuse(i, QStringLiteral("%1：开始日期不能晚于结束日期！").arg(name(i)));
        for (int j = 0; j < i; ++j) {
            const Period& q = periods[j];
            if (q.year == p.year && q.ye == p.ye) return refuse(i, QStringLiteral("%1重复！").arg(name(i)));
            if (p.ksrc <= q.jsrc && q.ksrc <= p.jsrc)
                return refuse(i, QStringLiteral("%1与%2的日期重叠！").arg(name(i), name(j)));
        }
    }
    // Within a year the periods follow each other day after day, in the order of their numbers.
    QVector<int> order(periods.size());
    for (int i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted by (year, number) so neighbours can be compared without reordering the
    // caller's list, and a refusal still reports the original row.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return std::pair(periods[a].year, periods[a].ye) < std::pair(periods[b].year, periods[b].ye);
    });
    for (int k = 1; k < order.size(); ++k) {
        const Period& prev = periods[order[k - 1]];
        const Period& p = periods[order[k]];
        // Gaps between years are allowed. Within a year the neighbours are compared as sorted, so
        // periods 1 and 3 are compared when 2 is absent. If a period ends on day D, the next one
        // must begin on day D + 1.
        if (prev.year != p.year) continue;
        if (prev.jsrc.addDays(1) != p.ksrc)
            return refuse(order[k], QStringLiteral("%1的开始日期应为%2！")
                                        .arg(name(order[k]), prev.jsrc.addDays(1).toString(Qt::ISODate)));
    }
    return std::nullopt;
}

// The last period is the greatest by (year, number), not by date, and the new year begins the day
// after it ends. Starting on the first of a month gives calendar months; starting on the 26th
// gives periods running from the 26th to the 25th.
QVector<Period> AccountingCalendar::nextYear(const QVector<Period>& periods, const QDate& today) {
    int year = today.year();
    QDate start(year, 1, 1);
    if (!periods.isEmpty()) {
        const Period* last = &periods.first();
        for (const Period& p : periods)
            if (std::pair(p.year, p.ye) > std::pair(last->year, last->ye)) last = &p;
        year = last->year + 1;
        start = last->jsrc.addDays(1);
    }
    QVector<Period> out;
    for (int m = 1; m <= 12; ++m) {
        Period p;
        p.year = year;
        p.ye = m;
        p.ksrc = start.addMonths(m - 1);
        p.jsrc = start.addMonths(m).addDays(-1);
        out << p;
    }
    return out;
}

std::optional<Refusal> AccountingCalendar::save(Connection& conn, const QVector<Period>& periods) {
    // The caller's calendar is validated before any write, so an invalid list writes nothing.
    if (auto r = validate(periods)) return r;
    Transaction tx(conn);
    const QVector<Period> stored = load(conn);
    // Finds the loaded period by the key it had when it was loaded, not by its current year and
    // number.
    auto storedOf = [&](const Period& p) -> const Period* {
        for (const Period& s : stored)
            if (s.year == p.storedYear && s.ye == p.storedYe) return &s;
        return nullptr;
    };
    // Only updates and inserts happen here: a loaded period that is missing from the list is
    // neither changed nor deleted.
    for (const Period& p : periods) {
        const Period* s = p.stored ? storedOf(p) : nullptr;
        // A closed period may be passed back unchanged; any change to its key or dates refuses the
        // whole save.
        if (s && s->closed) {
            if (s->ksrc != p.ksrc || s->jsrc != p.jsrc || s->year != p.year || s->ye != p.ye)
                return Refusal{QStringLiteral("%1年%2期已结账，不能修改！").arg(s->year).arg(s->ye), MsgIcon::Critical, kNoField};
            continue;
        }
        if (s) {
            if (s->year == p.year && s->ye == p.ye && s->ksrc == p.ksrc && s->jsrc == p.jsrc) continue;
            // bj=0 in the WHERE clause stops the UPDATE from rewriting a period that was closed
            // after the load.
            conn.exec(QStringLiteral("UPDATE kjrl SET year=?, ye=?, ksrc=?, jsrc=? WHERE year=? AND ye=? AND bj=0"),
                      {p.year, p.ye, p.ksrc, p.jsrc, p.storedYear, p.storedYe});
        } else {
            conn.exec(QStringLiteral("INSERT INTO kjrl(year, ye, ksrc, jsrc, bj) VALUES (?,?,?,?,0)"),
                      {p.year, p.ye, p.ksrc, p.jsrc});
        }
    }
    // Periods stored by another window meanwhile take part in the overlap check too.
    if (auto r = validate(load(conn))) return r;
    // A year new to the calendar gets its partitions of the vouchers on a server.
    YearPartitions::ensure(conn);
    tx.commit();
    return std::nullopt;
}

}  // namespace tv
