#include "exchange/importer.h"

#include "core/changenotices.h"
#include "core/codedictionary.h"
#include "core/dictionarykind.h"
#include "core/fieldcheck.h"
#include "core/openingbalances.h"
#include "core/oplog.h"
#include "core/session.h"
#include "core/stockcheck.h"
#include "core/usedmarks.h"
#include "exchange/dictionarycheck.h"
#include "exchange/exporttable.h"
#include "exchange/importrows.h"
#include "exchange/openingcheck.h"
#include "store/batchinsert.h"
#include "store/connection.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tv::exchange {

namespace {

QString normalHeading(const QString& h) {
    QString out;
    for (QChar c : h)
        if (!c.isSpace() && c != QLatin1Char(':') && c != QChar(0xff1a) && c != QChar(0x3000)) out += c.toLower();
    return out;
}

}  // namespace

bool importTargetOf(const QString& word, ImportTarget* target) {
    static const QMap<QString, ImportTarget> words{{QStringLiteral("goods"), ImportTarget::Goods},
                                                   {QStringLiteral("departments"), ImportTarget::Departments},
                                                   {QStringLiteral("suppliers"), ImportTarget::Suppliers},
                                                   {QStringLiteral("opening"), ImportTarget::Opening}};
    if (!words.contains(word)) return false;
    *target = words.value(word);
    return true;
}

QString importTargetName(ImportTarget target) {
    switch (target) {
    case ImportTarget::Goods: return QStringLiteral("商品");
    case ImportTarget::Departments: return QStringLiteral("部门");
    case ImportTarget::Suppliers: return QStringLiteral("往来单位");
    case ImportTarget::Opening: break;
    }
    return QStringLiteral("期初数据");
}

QString importRight(ImportTarget target) {
    switch (target) {
    case ImportTarget::Goods: return QStringLiteral("商品设置");
    case ImportTarget::Departments: return QStringLiteral("部门设置");
    case ImportTarget::Suppliers: return QStringLiteral("供应商设置");
    case ImportTarget::Opening: break;
    }
    return QStringLiteral("期初数据录入");
}

std::optional<Refusal> importRefusal(Connection& db, ImportTarget target) {
    if (target == ImportTarget::Opening) return OpeningBalances::changeRefusal(db);
    return std::nullopt;
}

static const DictionaryKind& kindOf(ImportTarget target) {
    switch (target) {
    case ImportTarget::Departments: return DictionaryKind::departments();
    case ImportTarget::Suppliers: return DictionaryKind::suppliers();
    default: break;
    }
    return DictionaryKind::goods();
}

QList<ImportField> importFields(ImportTarget target) {
    QList<ImportField> out;
    if (target == ImportTarget::Opening) {
        out << ImportField{QStringLiteral("ckcode"), QStringLiteral("仓库编码"),
                           {QStringLiteral("部门编码"), QStringLiteral("仓库"), QStringLiteral("store"), QStringLiteral("ckcode")}, true}
            << ImportField{QStringLiteral("headcode"), QStringLiteral("商品编码"),
                           {QStringLiteral("编码"), QStringLiteral("code"), QStringLiteral("headcode"), QStringLiteral("goods")}, true}
            << ImportField{QStringLiteral("name"), QStringLiteral("商品名称"), {QStringLiteral("名称"), QStringLiteral("name")}, false}
            << ImportField{QStringLiteral("count"), QStringLiteral("数量"), {QStringLiteral("期初数量"), QStringLiteral("quantity"), QStringLiteral("count")}, true}
            << ImportField{QStringLiteral("price"), QStringLiteral("单价"), {QStringLiteral("price")}, true}
            << ImportField{QStringLiteral("amount"), QStringLiteral("金额"), {QStringLiteral("期初金额"), QStringLiteral("amount")}, false};
        return out;
    }
    const DictionaryKind& k = kindOf(target);
    for (const DictionaryField& f : k.fields) {
        ImportField i;
        i.column = f.column;
        i.caption = f.label();
        i.aliases << f.column;
        for (const DictionaryColumn& c : k.fullColumns + k.leftColumns)
            if (c.field == f.column || (f.enter == DictionaryField::Enter::Category && c.field == QLatin1String("bmsm")))
                i.aliases << c.title;
        using E = DictionaryField::Enter;
        if (f.enter == E::Code) i.aliases << QStringLiteral("编码") << QStringLiteral("代码") << QStringLiteral("code");
        if (f.enter == E::Name) i.aliases << QStringLiteral("名称") << QStringLiteral("name");
        if (f.enter == E::Unit) i.aliases << QStringLiteral("单位") << QStringLiteral("unit");
        if (f.enter == E::ShortCode) i.aliases << QStringLiteral("简码");
        i.required = f.enter == E::Code || f.enter == E::Name;
        out << i;
    }
    return out;
}

ImportMapping mapHeadings(ImportTarget target, const SheetRows& sheet) {
    const QList<ImportField> fields = importFields(target);
    ImportMapping best;
    best.sheetColumn = QVector<int>(fields.size(), -1);
    int bestCount = 0;
    for (int r = 0; r < std::min<qsizetype>(sheet.rows.size(), 20); ++r) {
        ImportMapping m;
        m.headingRow = r;
        m.sheetColumn = QVector<int>(fields.size(), -1);
        int count = 0;
        const QStringList& row = sheet.rows.at(r);
        // Own captions first, then the variants, so that 商品编码 wins over 编码 whatever the order.
        for (int pass = 0; pass < 2; ++pass) {
            for (int c = 0; c < row.size(); ++c) {
                const QString h = normalHeading(row.at(c));
                if (h.isEmpty() || m.sheetColumn.contains(c)) continue;
                for (int f = 0; f < fields.size(); ++f) {
                    if (m.sheetColumn[f] >= 0) continue;
                    bool hit = normalHeading(fields[f].caption) == h;
                    if (pass == 1)
                        for (const QString& a : fields[f].aliases) hit = hit || normalHeading(a) == h;
                    if (hit) {
                        m.sheetColumn[f] = c;
                        ++count;
                        break;
                    }
                }
            }
        }
        if (count > bestCount) {
            best = m;
            bestCount = count;
        }
    }
    return best;
}

QStringList missingRequired(ImportTarget target, const ImportMapping& mapping, const QString& defaultStore) {
    QStringList out;
    const QList<ImportField> fields = importFields(target);
    for (int f = 0; f < fields.size(); ++f) {
        if (!fields[f].required || mapping.sheetColumn.value(f, -1) >= 0) continue;
        if (target == ImportTarget::Opening && fields[f].column == QLatin1String("ckcode") && !defaultStore.isEmpty()) continue;
        // The opening list names its goods by name: a unique name stands for the code.
        if (target == ImportTarget::Opening && fields[f].column == QLatin1String("headcode") && mapping.sheetColumn.value(2, -1) >= 0)
            continue;
        out << fields[f].caption;
    }
    return out;
}

int ImportPlan::count(Fate fate) const {
    int n = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) n += rows.fate(r) == fate ? 1 : 0;
    return n;
}

QList<RowError> ImportPlan::errors() const {
    QList<RowError> out;
    // A row with an error is refused: the others need not be read.
    for (qsizetype r = 0; r < rows.size(); ++r)
        if (rows.fate(r) == Fate::Refuse) out << rows.at(r).errors;
    return out;
}

QStringList ImportPlan::errorLines() const {
    QStringList out;
    if (!failure.isEmpty()) out << failure;
    for (const QString& m : missing) out << QStringLiteral("缺少必需的列：%1").arg(m);
    for (const RowError& e : errors()) out << e.text();
    return out;
}

Importer::Importer(Session& session, ImportTarget target, ImportOptions options)
    : m_session(session), m_target(target), m_options(std::move(options)) {}

const DictionaryKind& Importer::kind() const { return kindOf(m_target); }

ImportPlan Importer::check(const RowSource& rows, const ImportMapping& mapping) {
    ImportPlan plan;
    plan.target = m_target;
    plan.rows = RowPlanList(m_options.planChunk);
    if (auto r = importRefusal(m_session.db_conn(), m_target)) {
        plan.failure = r->text;
        return plan;
    }
    plan.missing = missingRequired(m_target, mapping, m_options.defaultStore);
    if (!plan.missing.isEmpty()) return plan;
    // Room for every row at once: a list grown step by step holds two copies at its last step.
    plan.rows.reserve(std::clamp<qsizetype>(m_options.expectedRows - mapping.headingRow - 1, 0, 10'000'000));
    if (m_target == ImportTarget::Opening) OpeningCheck(m_session.db_conn(), m_options, mapping).run(rows, &plan);
    else DictionaryCheck(m_session, m_target, kind(), m_options, mapping).run(rows, &plan);
    if (!plan.failure.isEmpty()) plan.rows.clear();
    return plan;
}

std::optional<Refusal> Importer::write(const ImportPlan& plan, bool goodRowsOnly, int* written) {
    if (!plan.missing.isEmpty())
        return Refusal{QStringLiteral("缺少必需的列：%1").arg(plan.missing.join(QStringLiteral("、"))), MsgIcon::Critical};
    if (!plan.failure.isEmpty()) return Refusal{plan.failure, MsgIcon::Critical};
    const int refused = plan.count(Fate::Refuse);
    if (refused > 0 && !goodRowsOnly)
        return Refusal{QStringLiteral("有 %1 行数据有错误，未导入任何数据！").arg(refused), MsgIcon::Critical};
    if (m_session.db_conn().isReadOnly())
        return Refusal{QStringLiteral("数据库只读，不能导入！"), MsgIcon::Critical};
    const int n = plan.count(Fate::Add) + plan.count(Fate::Change);
    // Rows that repeat what is stored change nothing: with no other row nothing is written or logged.
    if (n == 0) {
        if (written) *written = 0;
        return std::nullopt;
    }
    {
        Transaction tx(m_session.db_conn());
        // What the rows rely on is read again in the transaction: another operator's change since the check
        // refuses the whole write.
        if (m_target == ImportTarget::Opening) {
            // Periods closed since the check refuse it (the write holds the calendar as the window's do).
            if (auto r = OpeningBalances::refuseChange(m_session.db_conn())) return r;
            if (auto r = writeOpening(plan)) return r;
        } else if (auto r = writeDictionary(plan)) {
            return r;
        }
        // The entry goes with the rows: there is one exactly when they were written.
        log_action(m_session, QStringLiteral("数据导入 %1 %2 条").arg(importTargetName(m_target), QLocale::c().toString(n)));
        tx.commit();
    }
    if (m_target == ImportTarget::Opening) m_session.changes().tellOpening();
    else m_session.changes().tellDictionary(kind().id);
    if (written) *written = n;
    return std::nullopt;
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

std::optional<Refusal> Importer::writeDictionary(const ImportPlan& plan) {
    const DictionaryKind& k = kind();
    Connection& db = m_session.db_conn();
    CodeDictionary rules(db, k, m_session.structureOf(k.structure));
    const CodeLevels& levels = rules.levels();
    const QString caption = importFields(m_target).first().caption;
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

std::optional<Refusal> Importer::writeOpening(const ImportPlan& plan) {
    Connection& db = m_session.db_conn();
    // Every row is decided again on the lines as they are now, with the check's rules.
    static const ImportMapping unread;
    OpeningCheck now(db, m_options, unread);
    now.begin(plan);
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
        if (auto refused = now.confirm(p)) return refused;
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

ImportTemplate importTemplate(ImportTarget target) {
    ImportTemplate t;
    for (const ImportField& f : importFields(target)) t.headings << f.caption;
    switch (target) {
    case ImportTarget::Goods:
        t.example = {QStringLiteral("0101001"), QStringLiteral("洗洁精"), QStringLiteral("XJJ"), QStringLiteral("瓶"),
                     QStringLiteral("200"), QStringLiteral("20"), QStringLiteral("500毫升"), QStringLiteral("上海"),
                     QStringLiteral("720"), QStringLiteral("8.5")};
        break;
    case ImportTarget::Departments:
        t.example = {QStringLiteral("0201"), QStringLiteral("一号仓库"), QStringLiteral("2"), QStringLiteral("YHCK"),
                     QStringLiteral("010-12345678")};
        break;
    case ImportTarget::Suppliers:
        t.example = {QStringLiteral("001"), QStringLiteral("华联日化有限公司"), QStringLiteral("01"), QStringLiteral("HLRH"),
                     QStringLiteral("010-12345678"), QStringLiteral("13800000000"), QString(), QStringLiteral("北京市朝阳区"),
                     QStringLiteral("张三"), QStringLiteral("6222000000000000"), QStringLiteral("110105000000000")};
        break;
    case ImportTarget::Opening:
        t.example = {QStringLiteral("0201"), QStringLiteral("0101001"), QStringLiteral("洗洁精"), QStringLiteral("10"),
                     QStringLiteral("8.5"), QStringLiteral("85")};
        break;
    }
    return t;
}

bool writeImportTemplate(ImportTarget target, const QString& file, QString* error) {
    const ImportTemplate t = importTemplate(target);
    ExportTable table;
    table.title = importTargetName(target);
    for (const QString& h : t.headings) {
        ExportColumn c;
        c.title = h;
        c.kind = CellKind::Code;  // every cell text: codes keep their zeros
        c.width = std::max<double>(10, h.size() * 2 + 2);
        table.columns << c;
    }
    table.rows = 1;
    table.cell = [t](int, int column) { return t.example.value(column); };
    return writeTable(table, file, WriteOptions{}, error) == WriteOutcome::Written;
}

}  // namespace tv::exchange
