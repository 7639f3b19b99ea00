/*
 * Keeps a coded dictionary (the table, columns and messages its DictionaryKind names), whose codes
 * are built from levels of fixed lengths taken from the session structure. sphao_chec reads facts
 * from the database (whether the code, its parent and a parent in use exist) and hands them to
 * judge, which decides a fault; the fault is then turned into a message for the code box. store,
 * update and remove each run their checks and writes inside one transaction. After each write that
 * adds, renames or deletes an entry, refreshDerived recomputes every row's leaf flag (zzbj) and
 * level (point_h). remove, update and closingStep use childCondition and the kind's useCondition
 * to refuse or skip entries that are still referenced.
 */
#include "core/dictionaries/codedictionary.h"

#include "core/dictionaries/goodsbarcodes.h"
#include "core/terms/barcode.h"
#include "core/terms/fieldcheck.h"
#include "core/records/usedmarks.h"
#include "store/connection.h"

#include <QSet>

namespace tv {

namespace {

// Dictionary refusals carry the critical icon; without a field they name no box.
Refusal error(const QString& text, int field = kNoField) { return Refusal{text, MsgIcon::Critical, field}; }

// What the code-length messages call the dictionary's codes ("部门编码长度应为4").
QString codeNoun(const DictionaryKind& kind) {
    // Any kind outside these three gets the plain noun.
    switch (kind.id) {
    case DictionaryKind::Id::Departments: return QStringLiteral("部门编码");
    case DictionaryKind::Id::Goods: return QStringLiteral("商品编码");
    case DictionaryKind::Id::Suppliers: return QStringLiteral("供应商编码");
    }
    return QStringLiteral("编码");
}

}  // namespace

// m_levels is built from the session's code structure, the list of level lengths.
CodeDictionary::CodeDictionary(Connection& conn, const DictionaryKind& kind, const QVector<int>& sessionStruct)
    : m_conn(conn), m_kind(kind), m_levels(sessionStruct) {}

RecordSet CodeDictionary::browseList() {
    // Every column, in the kind's own order.
    return m_conn.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(m_kind.table, m_kind.orderBy));
}

int CodeDictionary::count() {
    return m_conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(m_kind.table)).toInt();
}

// The parent is the code without its last level's segment; a level of 1 or less gives empty text,
// so a first-level code has no parent. With levels of lengths 2, 2 and 3, "0102" is level 2 and
// its parent is "01".
QString CodeDictionary::parentOf(const QString& code) const {
    const QString trimmed = code.trimmed();
    const int level = m_levels.levelOfLength(int(trimmed.toUcs4().size()));
    if (level <= 1) return {};
    return trimmed.left(trimmed.size() - m_levels.length(level));
}

// Decides from the facts alone, with no database access; the length checks return at the first
// fault, and only a code of a valid length gets a level.
CodeJudgement CodeDictionary::judge(const QString& code, bool addState, const QString& ownCode,
                                    const CodeFacts& facts) const {
    CodeJudgement j;
    // Length in code points, so a character outside the basic plane counts as one.
    const int len = int(code.toUcs4().size());
    const int n = m_levels.count();
    // Codes are digits and letters: they are typed back in vouchers, compared and ordered as text.
    if (!code.isEmpty() && !isCodeText(code)) {
        j.fault = CodeFault::NotCodeText;
        return j;
    }
    if (len < m_levels.length(1)) {
        j.fault = CodeFault::TooShort;
        j.expectedLength = m_levels.length(1);
        return j;
    }
    // With levels of lengths 2, 2 and 3 (totals 2, 4, 7), a code of 3 characters lies between 2
    // and 4 and is refused with expected length 4; lengths 2, 4 and 7 pass.
    for (int i = 1; i < n; ++i) {
        const int s = m_levels.total(i);
        const int next = s + m_levels.length(i + 1);
        if (s < len && len < next) {
            j.fault = CodeFault::BetweenLevels;
            j.expectedLength = next;
            return j;
        }
    }
    if (len > m_levels.total(n)) {
        j.fault = CodeFault::TooLong;
        j.expectedLength = m_levels.total(n);
        return j;
    }
    // The level is never below 1.
    j.level = std::max(1, m_levels.levelOfLength(len));
    // NoParent is decided before Duplicate, and Duplicate before ParentInUse; when changing an
    // entry (addState false) that keeps its own code, an existing row is not a duplicate.
    if (j.level > 1 && !facts.parentExists) j.fault = CodeFault::NoParent;
    else if (facts.exists && (addState || code != ownCode)) j.fault = CodeFault::Duplicate;
    // A goods item or department in use stays a leaf: its lines and balances must keep naming an entry
    // the reports list, so no code may be added under it.
    else if (j.level > 1 && !facts.exists && parentMustStayLeaf() && facts.parentInUse) j.fault = CodeFault::ParentInUse;
    return j;
}

// The existence count is only run for a non-empty code of code text; the use count is only run
// when the parent exists and the kind keeps used parents as leaves.
CodeCheck CodeDictionary::sphao_chec(const QString& code, bool addState, const QString& ownCode) {
    const QString count = QStringLiteral("SELECT count(*) FROM %1 WHERE %2=?").arg(m_kind.table, m_kind.codeColumn);
    CodeFacts facts;
    const QString parent = parentOf(code);
    if (!code.isEmpty() && isCodeText(code)) facts.exists = m_conn.scalar(count, {code}).toInt() > 0;
    if (!parent.isEmpty()) {
        facts.parentExists = m_conn.scalar(count, {parent}).toInt() > 0;
        facts.parentInUse = parentMustStayLeaf() && facts.parentExists &&
                            m_conn.scalar(count + QStringLiteral(" AND (%1)").arg(m_kind.useCondition), {parent}).toInt() > 0;
    }
    const CodeJudgement j = judge(code, addState, ownCode, facts);
    CodeCheck c;
    c.level = j.level;
    // Every fault names box 0.
    const int box = 0;  // the code is the dictionary's first field
    switch (j.fault) {
    case CodeFault::None: break;
    case CodeFault::NotCodeText: c.refusal = error(QStringLiteral("编码只能由数字和字母组成！"), box); break;
    case CodeFault::TooShort:
    case CodeFault::BetweenLevels:
        c.refusal = error(codeNoun(m_kind) + QStringLiteral("长度应为%1").arg(j.expectedLength), box);
        break;
    case CodeFault::TooLong:
        c.refusal = error(codeNoun(m_kind) + QStringLiteral("长度超过定义总长度%1").arg(j.expectedLength), box);
        break;
    case CodeFault::NoParent: c.refusal = error(QStringLiteral("上级商品未定义！"), box); break;
    case CodeFault::Duplicate:
        // Kinds that clear the code on a duplicate get kCodeToRetype instead of the code box.
        c.refusal = error(m_kind.duplicateMessage, m_kind.clearCodeOnDuplicate ? kCodeToRetype : box);
        c.duplicate = true;
        break;
    case CodeFault::ParentInUse: c.refusal = error(QStringLiteral("上级编码已被使用，不能增加下级编码！"), box); break;
    }
    return c;
}

// Only goods and departments refuse a child under an entry in use.
bool CodeDictionary::parentMustStayLeaf() const {
    return m_kind.id == DictionaryKind::Id::Goods || m_kind.id == DictionaryKind::Id::Departments;
}

// Checks one box's text by what the box enters; a box the kind does not have passes, and a
// barcode's result is returned as it is.
std::optional<Refusal> CodeDictionary::checkBox(int box, const QString& text) const {
    const DictionaryField* f = m_kind.field(box);
    if (!f) return std::nullopt;
    using E = DictionaryField::Enter;
    switch (f->enter) {
    case E::Name:
        if (text.isEmpty()) return error(m_kind.nameEmptyMessage, box);
        break;
    case E::Category:
        if (DictionaryKind::categoryName(text).isEmpty()) return error(QStringLiteral("部门输入错误"), box);
        break;
    case E::Type:
        // The type must be exactly "01" or "02", with no blanks.
        if (text != QLatin1String("01") && text != QLatin1String("02"))
            return error(QStringLiteral("往来单位类型错误! 01 为供应商，02 为客户。 "), box);
        break;
    case E::Unit:
        if (text.isEmpty()) return Refusal{QStringLiteral("计量单位不能为空"), MsgIcon::Exclamation, box};
        break;
    case E::Barcode:
        return Barcode::check(text, box);
    default:
        break;
    }
    // The refusals name the field by its label, which is only made when there is one (an import checks
    // every cell of tens of thousands of rows).
    auto labelled = [f](std::optional<Refusal> r) {
        if (r) r->text.prepend(f->label());
        return r;
    };
    // A blank numeric box passes; a non-number is refused naming the caption, a number is checked
    // as a figure.
    if (f->numeric && !text.trimmed().isEmpty()) {
        const auto n = parseNumber(text);
        if (!n) return Refusal{f->caption.trimmed() + QStringLiteral("  请输入数字！"), MsgIcon::Exclamation, box};
        return labelled(checkFigure(*n, QString(), box));
    }
    // Code boxes get no stored-text check here; sphao_chec judges them.
    if (f->enter != E::Code) return labelled(checkStoredText(text, QString(), f->maxLength, box));
    return std::nullopt;
}

// Looks up the holder of the barcode through GoodsBarcodes, passing ownCode; an empty holder means
// no clash. A kind without a barcode field and an empty barcode never clash.
std::optional<Refusal> CodeDictionary::barcodeClash(const QString& barcode, const QString& ownCode) {
    const DictionaryField* f = nullptr;
    // If several fields enter a barcode, the last one is used.
    for (const DictionaryField& d : m_kind.fields)
        if (d.enter == DictionaryField::Enter::Barcode) f = &d;
    if (!f || barcode.isEmpty()) return std::nullopt;
    const QString holder = GoodsBarcodes(m_conn).holder(barcode, ownCode);
    if (holder.isEmpty()) return std::nullopt;
    return Refusal{QStringLiteral("条码重复！商品 %1 已使用此条码").arg(holder), MsgIcon::Exclamation, f->box};
}

// A duplicate name is only a notice (information icon), and only for kinds that ask for it; the
// entry's own code is left out of the count.
std::optional<Refusal> CodeDictionary::nameNotice(const QString& name, const QString& ownCode) {
    if (!m_kind.noticeDuplicateName || name.isEmpty()) return std::nullopt;
    const int n = m_conn
                      .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE name=? AND %2<>?")
                                  .arg(m_kind.table, m_kind.codeColumn),
                              {name, ownCode})
                      .toInt();
    if (n == 0) return std::nullopt;
    return Refusal{QStringLiteral("商品名称重复!"), MsgIcon::Information, kNoField};
}

// Suggests the next free code beside the shown one (or the smallest code when none is shown); an
// empty table gets "1". With levels 2, 2 and 3 and shown "0103", the segment "03" under prefix
// "01" is tried upward: 0104, 0105, ... up to 0199, skipping codes already taken.
QString CodeDictionary::suggestedCode(const QString& shown) {
    if (count() == 0) return QStringLiteral("1");
    QString base = shown.trimmed();
    if (base.isEmpty())
        base = m_conn.scalar(QStringLiteral("SELECT min(%1) FROM %2").arg(m_kind.codeColumn, m_kind.table)).toString();
    const int level = m_levels.levelOfLength(int(base.size()));
    if (level > 0) {
        const int l = m_levels.length(level);
        const QString segment = base.right(l);
        const QString prefix = base.left(base.size() - l);
        bool digits = !segment.isEmpty();
        for (QChar ch : segment) digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        if (digits) {
            QSet<QString> taken;
            // Loads the taken siblings once: same prefix and same length as the base.
            const RecordSet rs = m_conn.query(QStringLiteral("SELECT %1 FROM %2 WHERE substr(%1,1,?)=? AND length(%1)=?")
                                                  .arg(m_kind.codeColumn, m_kind.table),
                                              {prefix.size(), prefix, base.size()});
            for (int r = 0; r < rs.rowCount(); ++r) taken.insert(rs.value(r, 0).toString());
            qint64 limit = 1;
            // limit is 10 to the power of the segment length, so candidates never grow a digit.
            for (int i = 0; i < l; ++i) limit *= 10;
            for (qint64 v = segment.toLongLong() + 1; v < limit; ++v) {
                const QString candidate = prefix + QString::number(v).rightJustified(l, QLatin1Char('0'));
                if (!taken.contains(candidate)) return candidate;
            }
        }
    }
    // No free code of the level: the shown code with its last character counted on; the check speaks.
    if (base.size() <= 1) return base;
    const QChar last = base.back();
    const int v = last.isDigit() ? last.digitValue() : 0;
    return base.chopped(1) + QString::number(v + 1);
}

// Returns the first refusal in field order; stored holds the row's current values for a change.
std::optional<Refusal> CodeDictionary::checkValues(const Values& values, const Values& stored) const {
    for (const DictionaryField& f : m_kind.fields) {
        if (f.enter == DictionaryField::Enter::Code) continue;
        // A category or type stored before (4 or none from elsewhere) may stay as it is.
        if ((f.enter == DictionaryField::Enter::Category || f.enter == DictionaryField::Enter::Type) &&
            stored.contains(f.column) && stored.value(f.column) == values.value(f.column))
            continue;
        // So may a goods category stored without a unit (only new entries and changed units need one).
        if (f.enter == DictionaryField::Enter::Unit && stored.contains(f.column) && stored.value(f.column).isEmpty() &&
            values.value(f.column).isEmpty())
            continue;
        if (auto r = checkBox(f.box, values.value(f.column))) return r;
    }
    return std::nullopt;
}

// Fills columns and values in parallel, one per field plus bmsm after a category; columns must
// start empty for the pairs to line up.
QVariantList CodeDictionary::boundValues(const Values& values, QStringList* columns) const {
    QVariantList out;
    for (const DictionaryField& f : m_kind.fields) {
        QString text = values.value(f.column);
        if (f.enter == DictionaryField::Enter::ShortCode) text = text.toUpper();
        columns->append(f.column);
        // A numeric or category box that does not parse is stored as Null, as is any empty text.
        if (f.numeric || f.enter == DictionaryField::Enter::Category) {
            const auto n = parseNumber(text);
            out << (n ? QVariant(*n) : QVariant());
        } else {
            out << (text.isEmpty() ? QVariant() : QVariant(text));
        }
        // The category's name goes into bmsm beside its number; an unknown category gives Null.
        if (f.enter == DictionaryField::Enter::Category) {
            columns->append(QStringLiteral("bmsm"));
            const QString name = DictionaryKind::categoryName(text);
            out << (name.isEmpty() ? QVariant() : QVariant(name));
        }
    }
    return out;
}

// The column of spye that names an entry of this kind; suppliers have none, so their opening rows
// are not touched.
QString CodeDictionary::openingColumn() const {
    switch (m_kind.id) {
    case DictionaryKind::Id::Goods: return QStringLiteral("headcode");
    case DictionaryKind::Id::Departments: return QStringLiteral("ckcode");
    case DictionaryKind::Id::Suppliers: break;
    }
    return {};
}

// SQL true when another row's code is longer in order and starts with the outer row's code, i.e.
// the entry has something below it; outer is the alias of the outer row.
QString CodeDictionary::childCondition(const QString& outer) const {
    return QStringLiteral("EXISTS (SELECT 1 FROM %1 c WHERE c.%2>%3.%2 AND substr(c.%2,1,length(%3.%2))=%3.%2)")
        .arg(m_kind.table, m_kind.codeColumn, outer);
}

// The code check runs inside the transaction, so the check and the insert see the same rows.
std::optional<Refusal> CodeDictionary::store(const Values& values) {
    const QString code = values.value(m_kind.codeColumn);
    Transaction tx(m_conn);
    const CodeCheck c = sphao_chec(code, true);
    // A duplicate on adding always asks to retype the code, whatever the kind sets.
    if (c.duplicate) return error(QStringLiteral("编码重复请重新输入！"), kCodeToRetype);
    if (c.refusal) return c.refusal;
    if (auto r = checkValues(values)) return r;
    if (auto r = barcodeClash(values.value(QStringLiteral("sptm")), code)) return r;
    QStringList columns;
    QVariantList params = boundValues(values, &columns);
    columns << QStringLiteral("point_h") << QStringLiteral("zzbj") << QStringLiteral("used_tag");
    // A new entry starts as a leaf (zzbj 1) and unused (used_tag 0), at the level judge found.
    params << c.level << 1 << 0;
    m_conn.exec(QStringLiteral("INSERT INTO %1(%2) VALUES (%3)")
                    .arg(m_kind.table, columns.join(QLatin1Char(',')),
                         QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                params);
    // Recomputes the flags, so the parent stops being a leaf.
    refreshDerived();
    // Its parent now has an entry below it: protected from now on.
    if (const QString parent = parentOf(code); !parent.isEmpty()) UsedMarks::mark(m_conn, m_kind.table, {parent});
    tx.commit();
    return std::nullopt;
}

// Changes the entry found by originalCode; a new code is allowed only while nothing is below it
// and nothing uses it.
std::optional<Refusal> CodeDictionary::update(const QString& originalCode, const Values& values) {
    const QString code = values.value(m_kind.codeColumn);
    const QString t = m_kind.table;
    const QString k = m_kind.codeColumn;
    Transaction tx(m_conn);
    if (m_conn.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2=?").arg(t, k), {originalCode}).toInt() == 0)
        return error(QStringLiteral("当前记录已被删除！"));
    int level = 0;
    if (code != originalCode) {
        const bool inUse =
            m_conn
                .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2=? AND (%3 OR %4)")
                            .arg(t, k, childCondition(t), m_kind.useCondition),
                        {originalCode})
                .toInt() > 0;
        if (inUse) return error(QStringLiteral("当前编码已被使用，不能修改编码！"), 0);
    }
    CodeCheck c = sphao_chec(code, false, originalCode);
    if (c.refusal) {
        // A changed entry keeps the code as typed: the refusal names the code box.
        if (c.refusal->field == kCodeToRetype) c.refusal->field = 0;
        return c.refusal;
    }
    level = c.level;
    Values stored;
    const RecordSet old = m_conn.query(QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(t, k), {originalCode});
    for (const DictionaryField& f : m_kind.fields) {
        const QVariant v = old.value(0, f.column);
        // Stored values are read as text to compare with the typed ones; a double is written with
        // 15 significant digits, so 2.5 reads "2.5".
        stored.insert(f.column, v.isNull() ? QString() : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 15) : v.toString());
    }
    if (auto r = checkValues(values, stored)) return r;
    if (auto r = barcodeClash(values.value(QStringLiteral("sptm")), originalCode)) return r;
    QStringList columns;
    QVariantList params = boundValues(values, &columns);
    QStringList sets;
    for (const QString& col : columns) sets << col + QStringLiteral("=?");
    sets << QStringLiteral("point_h=?");
    // The level goes with point_h; originalCode binds the WHERE.
    params << level << originalCode;
    m_conn.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(t, sets.join(QLatin1Char(',')), k), params);
    // After a new code, the entry's opening rows follow it, the flags are recomputed and the new
    // parent is marked used.
    if (code != originalCode) {
        // The entry's opening-balance rows (all empty: a value would have made it used) follow it.
        if (const QString col = openingColumn(); !col.isEmpty())
            m_conn.exec(QStringLiteral("UPDATE spye SET %1=? WHERE %1=?").arg(col), {code, originalCode});
        refreshDerived();
        if (const QString parent = parentOf(code); !parent.isEmpty()) UsedMarks::mark(m_conn, m_kind.table, {parent});
    }
    tx.commit();
    return std::nullopt;
}

// Deletes the entry only when it has nothing below it and its use condition is false.
std::optional<Refusal> CodeDictionary::remove(const QString& code) {
    const QString t = m_kind.table;
    const QString k = m_kind.codeColumn;
    Transaction tx(m_conn);
    // One statement decides: the entry goes only while nothing refers to it at this moment.
    const int n = m_conn.exec(QStringLiteral("DELETE FROM %1 WHERE %2=? AND NOT (%3) AND NOT (%4)")
                                  .arg(t, k, childCondition(t), m_kind.useCondition),
                              {code});
    // Nothing deleted: either the entry is gone, or it is referenced.
    if (n == 0) {
        if (m_conn.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2=?").arg(t, k), {code}).toInt() == 0)
            return error(QStringLiteral("当前记录已被删除！"));
        // Marked protected, so the window shows it so from now on.
        m_conn.exec(QStringLiteral("UPDATE %1 SET used_tag=1 WHERE %2=?").arg(t, k), {code});
        // The message tells an entry with entries below it from one in use.
        const bool parent =
            m_conn.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2=? AND %3").arg(t, k, childCondition(t)), {code})
                .toInt() > 0;
        refreshDerived();
        // Committed even though refused, so the used mark stays.
        tx.commit();
        return error(parent ? QStringLiteral("当前编码有下级编码，不能删除！") : QStringLiteral("当前编码已被使用，不能删除！"));
    }
    // Its opening-balance rows go with it (all empty: a value would have made it used).
    if (const QString col = openingColumn(); !col.isEmpty())
        m_conn.exec(QStringLiteral("DELETE FROM spye WHERE %1=?").arg(col), {code});
    refreshDerived();
    tx.commit();
    return std::nullopt;
}

// An empty record set is not protected; a row is protected when it is not a leaf (zzbj 0) or is
// marked used.
bool CodeDictionary::isProtected(const RecordSet& rs) {
    if (rs.bof() || rs.eof()) return false;
    return rs.field(QStringLiteral("zzbj")).toInt() == 0 || rs.field(QStringLiteral("used_tag")).toInt() != 0;
}

// Only sets marks, never clears one.
void CodeDictionary::refreshUsage() {
    // A database opened for reading keeps the marks it has: nothing can be deleted there anyway.
    if (m_conn.isReadOnly()) return;
    m_conn.exec(QStringLiteral("UPDATE %1 SET used_tag=1 WHERE used_tag=0 AND (%2)").arg(m_kind.table, UsedMarks::condition(m_kind)));
}

// With codes 01, 0101 and 02: after 01 comes 0101, which starts with 01, so 01 gets 0; after 0101
// comes 02, so 0101 gets 1; 02 has nothing after it, the min is Null, the comparison is not true,
// and it gets 1.
void CodeDictionary::refreshDerived() {
    const QString t = m_kind.table;
    const QString k = m_kind.codeColumn;
    // In code order the entry after a code starts with it exactly when some code starts with it. Only
    // entries whose flag or level changes are written.
    const QString leaf = QStringLiteral("CASE WHEN substr((SELECT min(n.%2) FROM %1 n WHERE n.%2>%1.%2),"
                                        "1,length(%1.%2))=%1.%2 THEN 0 ELSE 1 END")
                             .arg(t, k);
    m_conn.exec(QStringLiteral("UPDATE %1 SET zzbj=%2 WHERE zzbj IS NULL OR zzbj<>%2").arg(t, leaf));
    // Without levels, point_h is left as it is.
    if (m_levels.count() == 0) return;
    QString cases;
    QVariantList params;
    for (int lv = 1; lv <= m_levels.count(); ++lv) {
        cases += QStringLiteral(" WHEN ? THEN ?");
        params << m_levels.total(lv) << lv;
    }
    // A code whose length equals a level's total gets that level; any other length keeps its
    // point_h.
    const QString level = QStringLiteral("CASE length(%1)%2 ELSE point_h END").arg(k, cases);
    // The CASE appears twice, in SET and in WHERE, so its parameters are bound twice.
    m_conn.exec(QStringLiteral("UPDATE %1 SET point_h=%2 WHERE point_h IS NULL OR point_h<>%2").arg(t, level), params + params);
}

// Removes entries left without a name, unless something is below them or uses them, then
// recomputes the flags.
void CodeDictionary::closingStep() {
    // Nothing was stored on a database opened for reading: there is nothing to tidy.
    if (m_conn.isReadOnly()) return;
    const QString t = m_kind.table;
    Transaction tx(m_conn);
    m_conn.exec(QStringLiteral("DELETE FROM %1 WHERE name IS NULL AND NOT (%2) AND NOT (%3)")
                    .arg(t, childCondition(t), m_kind.useCondition));
    refreshDerived();
    tx.commit();
}

// Builds the report of the kind's full columns over the given rows; fields not among them follow
// as hidden columns.
ReportTable CodeDictionary::table(const DictionaryKind& kind, const RecordSet& rows) {
    ReportTable t;
    t.title = kind.caption;
    for (const DictionaryColumn& c : kind.fullColumns) {
        ReportColumn col{c.title, ReportCell::Text, c.field, -1, -1, c.width, true};
        // The code column is compared without case, since field names may differ in case.
        if (c.field.compare(kind.codeColumn, Qt::CaseInsensitive) == 0) col.cell = ReportCell::Code;
        // Phone, account and tax numbers stay text.
        if (c.field == QLatin1String("sp_max") || c.field == QLatin1String("sp_mix") || c.field == QLatin1String("spsj"))
            col.cell = ReportCell::Number;
        t.columns << col;
    }
    for (const DictionaryField& f : kind.fields) {
        bool listed = false;
        for (const DictionaryColumn& c : kind.fullColumns)
            listed = listed || c.field == f.column ||
                     (f.enter == DictionaryField::Enter::Category && c.field == QLatin1String("bmsm"));
        // A category field counts as listed when its bmsm column is; unlisted fields are added
        // with width 0 and not shown.
        if (!listed)
            t.columns << ReportColumn{f.label(), f.numeric ? ReportCell::Number : ReportCell::Code, f.column, -1, -1, 0, false};
    }
    t.rows = rows;
    return t;
}

}  // namespace tv
