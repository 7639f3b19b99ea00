#include "exchange/dictionarycheck.h"

#include "core/session/changenotices.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/fieldcheck.h"
#include "core/session/session.h"
#include "core/records/usedmarks.h"
#include "store/batchinsert.h"
#include "store/connection.h"

#include <QRegularExpression>

#include <algorithm>

namespace tv::exchange {

namespace {

QString levelsText(const CodeLevels& levels) {
    QStringList totals, lengths;
    for (int lv = 1; lv <= levels.count(); ++lv) {
        totals << QString::number(levels.total(lv));
        lengths << QString::number(levels.length(lv));
    }
    return QStringLiteral("%1 位的编码（级别长度 %2）").arg(totals.join(QStringLiteral("、")), lengths.join(QLatin1Char('-')));
}

}  // namespace

DictionaryCheck::DictionaryCheck(Session& session, const ImportKind& import, const DictionaryKind& kind,
                                 const ImportOptions& options, const ImportMapping& mapping)
    : m_session(session),
      m_kind(kind),
      m_options(options),
      m_mapping(mapping),
      m_db(session.db_conn()),
      m_rules(session.db_conn(), kind, session.structureOf(kind.structure)),
      m_levels(m_rules.levels()),
      m_mapped(mapping, import.fields),
      m_codeCaption(import.fields.first().caption),
      m_unitCaption(QStringLiteral("计量单位")) {
    for (const DictionaryField& df : kind.fields) {
        m_captions << df.label();
        if (df.enter == DictionaryField::Enter::Unit) m_unitCaption = df.label();
    }
}

// The entries of the database: their values as the preview shows them, whether in use, which are parents.
void DictionaryCheck::loadStored() {
    const RecordSet rs = m_db.query(QStringLiteral("SELECT *, CASE WHEN %1 THEN 1 ELSE 0 END AS in_use_now FROM %2")
                                      .arg(m_kind.useCondition, m_kind.table));
    m_codes.reserve(rs.rowCount());
    m_stored.reserve(rs.rowCount());
    for (int i = 0; i < rs.rowCount(); ++i) {
        const QString code = rs.value(i, m_kind.codeColumn).toString();
        QMap<QString, QString> values;
        for (const DictionaryField& f : m_kind.fields) {
            const QVariant v = rs.value(i, f.column);
            values.insert(f.column, f.numeric || f.enter == DictionaryField::Enter::Category ? shownNumber(v) : v.toString());
        }
        for (const DictionaryField& f : m_kind.fields)
            if (f.enter == DictionaryField::Enter::Barcode && !values.value(f.column).isEmpty())
                m_storedBarcodes.insert(values.value(f.column), code);
        m_stored.insert(code, values);
        CodeTable::Facts& facts = m_codes[code];
        facts.stored = true;
        facts.used = rs.value(i, QStringLiteral("in_use_now")).toInt() != 0;
    }
    for (auto it = m_stored.cbegin(); it != m_stored.cend(); ++it) markParentOf(it.key());
}

// The codes that are parents, of the database and of the file, to tell leaves (final-level entries):
// marked for each code as it comes.
void DictionaryCheck::markParentOf(QStringView code) {
    const int lv = m_levels.levelOfLength(int(code.size()));
    if (lv > 1) m_codes[code.first(m_levels.total(lv - 1))].parent = true;
}

void DictionaryCheck::check(const RowSource& rows, ImportPlan* plan) {
    loadStored();
    m_codes.reserve(m_codes.size() + std::clamp<qsizetype>(m_options.expectedRows, 0, 10'000'000));
    const bool read = readDataRows(rows, m_mapping, m_mapped, plan, [&](RowPlan& p, const QStringList&) {
        checkAsRead(p, plan->rows.size());
        return true;
    });
    if (read) decide(plan->rows);
}

// A row's values checked as it is read, with the rules of typing; index: where it goes in the plan.
void DictionaryCheck::checkAsRead(RowPlan& p, qsizetype index) {
    p.code = p.values.value(m_kind.codeColumn);
    CodeTable::Facts& facts = m_codes[p.code];
    facts.inFile += 1;
    if (facts.inFile == 1) facts.firstRow = quint32(p.row);
    const auto storedAt = facts.stored ? m_stored.constFind(p.code) : m_stored.cend();
    markParentOf(p.code);
    for (int f = 0; f < m_kind.fields.size(); ++f) {
        const DictionaryField& df = m_kind.fields[f];
        if (df.enter == DictionaryField::Enter::Code || !p.values.contains(df.column)) continue;
        m_value.resize(0);
        m_value.append(p.values.view(df.column));
        const bool storedCategoryEmpty = storedAt != m_stored.cend() && storedAt->value(df.column).isEmpty();
        checkField(p, f, m_value, storedCategoryEmpty, index);
    }
}

void DictionaryCheck::checkField(RowPlan& p, int field, QString& v, bool storedCategoryEmpty, qsizetype index) {
    const DictionaryField& df = m_kind.fields[field];
    using E = DictionaryField::Enter;
    const QString& caption = m_captions.at(field);
    if (df.enter == E::Category && !v.isEmpty() && DictionaryKind::categoryName(v).isEmpty()) {
        // The list shows a category by its name.
        for (const QString& cg : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")})
            if (DictionaryKind::categoryName(cg) == v) v = cg;
        p.values.insert(df.column, v);
    }
    if (df.enter == E::Type && (v == QLatin1String("1") || v == QLatin1String("2"))) {
        v = QLatin1Char('0') + v;  // 01 read back as the number 1
        p.values.insert(df.column, v);
    }
    if (df.enter == E::Unit && v.isEmpty()) {
        m_unitMissingAt.insert(index, p.errors.size());
        return;
    }
    if (df.enter == E::Category && v.isEmpty() && storedCategoryEmpty) return;
    if (df.enter == E::ShortCode) p.values.insert(df.column, v.toUpper());
    if (!df.numeric && (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))) {
        // A line break inside a spreadsheet cell only wraps the text there: one blank in the entry.
        v = v.split(QRegularExpression(QStringLiteral("\\s*[\\r\\n]+\\s*"))).join(QLatin1Char(' '));
        p.values.insert(df.column, v);
    }
    if (df.numeric && !v.isEmpty()) {
        QString expected;
        const QString read = v;
        if (!figure(v, &expected)) p.errors << RowError{p.row, caption, v, expected};
        else if (v != read) p.values.insert(df.column, v);
        return;
    }
    if (auto r = m_rules.checkBox(df.box, v)) {
        p.errors << RowError{p.row, caption, v, r->text.trimmed().remove(QLatin1Char('!')).remove(QChar(0xff01))};
        return;
    }
    if (df.enter == E::Barcode && !v.isEmpty()) {
        // One goods item per barcode: another entry of the database or an earlier row of the file has it.
        const QString holder = m_storedBarcodes.value(v);
        const auto inFile = m_fileBarcodes.constFind(v);
        if (!holder.isEmpty() && holder != p.code)
            p.errors << RowError{p.row, caption, v, QStringLiteral("条码重复（商品 %1 已使用此条码）").arg(holder)};
        else if (inFile != m_fileBarcodes.cend() && inFile->first != p.code)
            p.errors << RowError{p.row, caption, v, QStringLiteral("条码与第 %1 行重复").arg(inFile->second)};
        else if (inFile == m_fileBarcodes.cend())
            m_fileBarcodes.insert(v, {p.code, p.row});
    }
}

QList<RowError> DictionaryCheck::codeErrors(const QString& code, int row) const {
    QList<RowError> out;
    auto refuse = [&](const QString& expected) { out << RowError{0, m_codeCaption, code, expected}; };
    if (code.isEmpty()) {
        refuse(QStringLiteral("编码不能为空"));
        return out;
    }
    const CodeTable::Facts* facts = m_codes.find(code);
    // The first row of a code goes in as it is judged; each later one repeats it.
    if (facts && facts->inFile > 1) {
        const int first = int(facts->firstRow);
        if (row != first) {
            refuse(QStringLiteral("编码与第 %1 行重复").arg(first));
            return out;
        }
    }
    const QString parent = m_rules.parentOf(code);
    const CodeTable::Facts* up = parent.isEmpty() ? nullptr : m_codes.find(parent);
    // A stored entry is changed with 更新已有记录, as the window's browse state changes its own entry.
    const CodeJudgement j = m_rules.judge(code, !m_options.update, code, factsOf(facts, up));
    switch (j.fault) {
    case CodeFault::None: break;
    case CodeFault::NotCodeText: refuse(QStringLiteral("编码只能由数字和字母组成")); break;
    case CodeFault::TooShort:
    case CodeFault::BetweenLevels:
    case CodeFault::TooLong: refuse(levelsText(m_levels)); break;
    case CodeFault::NoParent:
        refuse(up && up->inFile > 0 ? QStringLiteral("上级编码 %1 的行被拒绝，没有导入").arg(parent)
                                    : QStringLiteral("上级编码 %1 在数据库和文件中都不存在").arg(parent));
        break;
    case CodeFault::Duplicate: refuse(QStringLiteral("新的编码（编码已存在；勾选“更新已有记录”才修改）")); break;
    case CodeFault::ParentInUse: refuse(QStringLiteral("上级编码已被使用，不能增加下级编码")); break;
    }
    return out;
}

CodeFacts DictionaryCheck::factsOf(const CodeTable::Facts* code, const CodeTable::Facts* parent) {
    CodeFacts f;
    f.exists = code && code->stored;
    f.parentExists = parent && (parent->stored || parent->added);
    f.parentInUse = parent && parent->used;
    return f;
}

// What the whole file decides: the codes, and the units of final-level entries. A row is read whole only
// when this adds to it: the others need their code alone. Parents are decided before the codes below
// them (by code length), so that a code under a refused row of the file is refused too.
void DictionaryCheck::decide(RowPlanList& rows) {
    const bool unitMapped = m_mapped.isMapped(QStringLiteral("spdw"));
    std::vector<std::pair<int, qsizetype>> order;
    order.reserve(size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) order.emplace_back(int(rows.code(r).size()), r);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [length, r] : order) {
        const QString code = rows.code(r);
        if (code.isEmpty() && rows.fate(r) == Fate::Refuse && refusedAsRead(rows.at(r))) continue;
        const CodeTable::Facts* seen = m_codes.find(code);
        QList<RowError> refused = codeErrors(code, seen && seen->inFile > 1 ? rows.at(r).row : 0);  // numbered below
        // An empty unit of a final-level entry: refused where the field's check would have refused it.
        const bool leaf = !m_codes.find(code)->parent;
        const auto unitAt = leaf ? m_unitMissingAt.constFind(r) : m_unitMissingAt.cend();
        const bool noUnitColumn = leaf && m_kind.id == DictionaryKind::Id::Goods && !unitMapped;
        if (refused.isEmpty() && unitAt == m_unitMissingAt.cend() && !noUnitColumn) {
            if (rows.fate(r) == Fate::Refuse) continue;  // refused as read
            CodeTable::Facts& facts = m_codes[code];
            if (!facts.stored) {
                facts.added = true;
                continue;
            }
            RowPlan p = rows.at(r);
            p.changes = changesOf(p);
            p.fate = p.changes.isEmpty() ? Fate::Same : Fate::Change;
            rows.replace(r, p);
            continue;
        }
        RowPlan p = rows.at(r);
        for (RowError& e : refused) e.row = p.row;
        if (unitAt != m_unitMissingAt.cend())
            p.errors.insert(*unitAt, RowError{p.row, m_unitCaption, QString(), QStringLiteral("计量单位不能为空")});
        if (noUnitColumn) p.errors << RowError{p.row, QStringLiteral("计量单位"), QString(), QStringLiteral("计量单位不能为空")};
        p.errors = refused + p.errors;
        p.fate = Fate::Refuse;
        rows.replace(r, p);
    }
}

// 修改: "商品名称：旧 → 新" for each value the row changes.
QStringList DictionaryCheck::changesOf(const RowPlan& p) const {
    QStringList out;
    const QMap<QString, QString> old = m_stored.value(p.code);
    for (const DictionaryField& df : m_kind.fields) {
        if (df.enter == DictionaryField::Enter::Code || !p.values.contains(df.column)) continue;
        QString now = p.values.value(df.column);
        if (df.numeric && !now.isEmpty()) now = QString::number(*parseNumber(now), 'g', 15);
        if (now != old.value(df.column)) out << QStringLiteral("%1：%2 → %3").arg(df.label(), old.value(df.column), now);
    }
    return out;
}

namespace {

// The codes of the dictionary as the write finds them inside its transaction, with the plan's new ones:
// stored, added by the plan, parent (an entry will be below it once the plan's new entries are written),
// and, for a stored code a new entry goes under, in use. storedLeaves: the stored entries now of the final level.
CodeTable codesNow(Connection& db, const DictionaryKind& k, const CodeLevels& levels, const ImportPlan& plan,
                   QStringList* storedLeaves) {
    CodeTable codes;
    // Every code a code starts with is a parent (also when a refused row left a level out between).
    auto addParentsOf = [&](QStringView code) {
        for (int lv = levels.levelOfLength(int(code.size())) - 1; lv >= 1; --lv) {
            CodeTable::Facts& up = codes[code.first(levels.total(lv))];
            if (up.parent) break;  // and every code it starts with
            up.parent = true;
        }
    };
    const RecordSet stored = db.query(QStringLiteral("SELECT %1, zzbj FROM %2").arg(k.codeColumn, k.table));
    codes.reserve(stored.rowCount() + plan.rows.size());
    for (int i = 0; i < stored.rowCount(); ++i) {
        const QString code = stored.value(i, 0).toString();
        codes[code].stored = true;
        addParentsOf(code);
        if (stored.value(i, 1).toInt() != 0) *storedLeaves << code;
    }
    QStringList storedUnder;  // stored codes a new entry goes under
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        if (plan.rows.fate(r) != Fate::Add) continue;
        const QString code = plan.rows.code(r);
        codes[code].added = true;
        const int lv = levels.levelOfLength(int(code.size()));
        if (lv > 1) {
            const QString up = code.left(levels.total(lv - 1));
            const CodeTable::Facts* f = codes.find(up);
            if (f && f->stored) storedUnder << up;
        }
        addParentsOf(code);
    }
    storedUnder.removeDuplicates();
    for (qsizetype at = 0; at < storedUnder.size(); at += 500) {
        const QStringList some = storedUnder.mid(at, 500);
        const RecordSet used = db.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (%3) AND (%4)")
                                            .arg(k.codeColumn, k.table, QStringList(some.size(), QStringLiteral("?")).join(','),
                                                 k.useCondition),
                                        QVariantList(some.cbegin(), some.cend()));
        for (int i = 0; i < used.rowCount(); ++i) codes[used.value(i, 0).toString()].used = true;
    }
    return codes;
}

// What a row's code relies on, decided again on the codes as they are now: the refusal when another
// operator changed them since the check (a new code taken, a parent gone or now in use, an entry deleted).
std::optional<Refusal> confirmCode(const CodeDictionary& rules, const CodeTable& codes, const RowPlan& p,
                                   const QString& caption) {
    const CodeTable::Facts* own = codes.find(p.code);
    if (p.fate == Fate::Change) {
        if (own && own->stored) return std::nullopt;
        return changedMeanwhile(RowError{p.row, caption, p.code, QStringLiteral("数据库中已有的编码（已被删除）")});
    }
    const QString parent = rules.parentOf(p.code);
    const CodeTable::Facts* up = parent.isEmpty() ? nullptr : codes.find(parent);
    CodeFacts facts;
    facts.exists = own && own->stored;
    facts.parentExists = up && (up->stored || up->added);
    facts.parentInUse = up && up->used;
    switch (rules.judge(p.code, true, {}, facts).fault) {
    case CodeFault::None: return std::nullopt;
    case CodeFault::Duplicate:
        return changedMeanwhile(RowError{p.row, caption, p.code, QStringLiteral("新的编码（已被其他操作员增加）")});
    case CodeFault::NoParent:
        return changedMeanwhile(RowError{p.row, caption, p.code, QStringLiteral("上级编码 %1（已被删除）").arg(parent)});
    case CodeFault::ParentInUse:
        return changedMeanwhile(RowError{p.row, caption, p.code, QStringLiteral("上级编码已被使用，不能增加下级编码")});
    default: break;
    }
    return changedMeanwhile(RowError{p.row, caption, p.code, QStringLiteral("编码与检查时相同")});
}

// The values of a row for the fields, as stored (a category with its name in bmsm); the code only for a
// new entry.
QVariantList fieldValues(const RowPlan& p, const QList<const DictionaryField*>& fields) {
    QVariantList params;
    params.reserve(fields.size() + 4);
    for (const DictionaryField* f : fields) {
        if (f->enter == DictionaryField::Enter::Code) {
            if (p.fate == Fate::Add) params << p.code;
            continue;
        }
        const QStringView text = p.values.view(f->column);
        if (f->numeric || f->enter == DictionaryField::Enter::Category) {
            const auto v = parseNumber(text.toString());
            params << (v ? QVariant(*v) : QVariant());
        } else {
            params << (text.isEmpty() ? QVariant() : QVariant(text.toString()));
        }
        if (f->enter == DictionaryField::Enter::Category) {
            const QString name = DictionaryKind::categoryName(text.toString());
            params << (name.isEmpty() ? QVariant() : QVariant(name));
        }
    }
    return params;
}

}  // namespace

std::optional<Refusal> DictionaryCheck::write(const ImportPlan& plan) {
    const DictionaryKind& k = m_kind;
    Connection& db = m_db;
    const CodeDictionary& rules = m_rules;
    const CodeLevels& levels = m_levels;
    const QString& caption = m_codeCaption;
    // The derived columns are computed here for the whole dictionary as it will be: new entries go in with
    // their level, leaf flag and use (a parent is in use), and the stored leaves that become parents are
    // changed by one statement afterwards. Codes never change by an import, so no other entry's level,
    // flag or use does.
    QStringList storedLeaves;
    const CodeTable codes = codesNow(db, k, levels, plan, &storedLeaves);
    // Every row holds the same mapped columns: the same INSERT and UPDATE for all of them, each for many
    // rows at a time.
    std::optional<BatchInsert> inserts;
    std::optional<BatchUpdate> updates;  // none when the file changes nothing but codes
    QList<const DictionaryField*> fields;
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        if (plan.rows.fate(r) != Fate::Add && plan.rows.fate(r) != Fate::Change) continue;
        const RowPlan p = plan.rows.at(r);
        if (auto refused = confirmCode(rules, codes, p, caption)) return refused;
        if (!inserts) {
            QStringList columns;
            for (const DictionaryField& f : k.fields) {
                if (!p.values.contains(f.column) && f.enter != DictionaryField::Enter::Code) continue;
                fields << &f;
                columns << f.column;
                if (f.enter == DictionaryField::Enter::Category) columns << QStringLiteral("bmsm");
            }
            // The code comes first; it is the key: an import never changes a code.
            if (columns.size() > 1) updates.emplace(db, k.table, k.codeColumn, columns.mid(1));
            columns << QStringLiteral("point_h") << QStringLiteral("zzbj") << QStringLiteral("used_tag");
            inserts.emplace(db, k.table, columns);
        }
        QVariantList params = fieldValues(p, fields);
        if (p.fate == Fate::Add) {
            const int level = levels.levelOfLength(int(p.code.size()));
            const CodeTable::Facts* f = codes.find(p.code);
            const bool parent = f && f->parent;
            params << (level > 0 ? QVariant(level) : QVariant()) << (parent ? 0 : 1) << (parent ? 1 : 0);
            inserts->add(params);
        } else if (updates) {
            updates->add(p.code, params);
        }
    }
    if (inserts) inserts->flush();
    if (updates) updates->flush();
    QStringList nowParents;
    for (const QString& code : std::as_const(storedLeaves)) {
        const CodeTable::Facts* f = codes.find(code);
        if (f && f->parent) nowParents << code;
    }
    for (qsizetype at = 0; at < nowParents.size(); at += 500) {
        const QStringList some = nowParents.mid(at, 500);
        db.exec(QStringLiteral("UPDATE %1 SET zzbj=0 WHERE %2 IN (%3)")
                    .arg(k.table, k.codeColumn, QStringList(some.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                QVariantList(some.cbegin(), some.cend()));
    }
    // A parent is in use.
    UsedMarks::mark(db, k.table, nowParents);
    return std::nullopt;
}

void DictionaryCheck::announce() { m_session.changes().tellDictionary(m_kind.id); }

}  // namespace tv::exchange
