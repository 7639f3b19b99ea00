#include "exchange/importer.h"

#include "core/codedictionary.h"
#include "core/dictionarykind.h"
#include "core/fieldcheck.h"
#include "core/oplog.h"
#include "core/session.h"
#include "exchange/exporttable.h"
#include "store/batchinsert.h"
#include "store/connection.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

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

// A figure as it is stored: within range and finite; nullopt with the reason otherwise.
std::optional<double> figure(const QString& text, QString* expected) {
    const auto v = parseNumber(text);
    if (!v) {
        *expected = QStringLiteral("数字");
        return std::nullopt;
    }
    if (std::fabs(*v) > kMaxFigure) {
        *expected = QStringLiteral("绝对值不大于999999999999.99的数字");
        return std::nullopt;
    }
    return v;
}

QString levelsText(const CodeLevels& levels) {
    QStringList totals, lengths;
    for (int lv = 1; lv <= levels.count(); ++lv) {
        totals << QString::number(levels.total(lv));
        lengths << QString::number(levels.length(lv));
    }
    return QStringLiteral("%1 位的编码（级别长度 %2）").arg(totals.join(QStringLiteral("、")), lengths.join(QLatin1Char('-')));
}

QString shownNumber(const QVariant& v) {
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
}

const QString kOpening = QStringLiteral("期初");

// Every field's column (each row holds them all, the unmapped ones without a value) and the sheet column
// that fills it (-1: none): the same for every row.
struct MappedColumns {
    QStringList columns;
    QList<int> from;
    MappedColumns(const ImportMapping& mapping, const QList<ImportField>& fields) {
        for (int f = 0; f < fields.size(); ++f) {
            columns << fields[f].column;
            from << mapping.sheetColumn.value(f, -1);
        }
    }
};

// A row's mapped cells hold at most this many characters together (no dictionary field comes near it).
constexpr qsizetype kMaxRowText = 16000;

// A row below the heading as the mapping reads it: its values (trimmed) by column, numbered as the
// spreadsheet numbers it; false when no mapped cell holds anything. A row too long to be an entry keeps no
// values and is refused.
bool readRow(const QStringList& cells, int index, const MappedColumns& mapped, RowPlan* p) {
    p->row = index + 1;
    p->values = RowValues(mapped.columns);
    QVarLengthArray<QStringView, 16> texts(mapped.from.size());
    qsizetype total = 0;
    bool any = false;
    for (qsizetype i = 0; i < mapped.from.size(); ++i) {
        const int c = mapped.from.at(i);
        if (c < 0) continue;
        texts[i] = c < cells.size() ? QStringView(cells.at(c)).trimmed() : QStringView();
        total += texts[i].size();
        any = any || !texts[i].isEmpty();
    }
    if (!any) return false;
    if (total > kMaxRowText) {
        p->errors << RowError{p->row, QString(), QStringLiteral("（%1 个字符）").arg(total),
                              QStringLiteral("一行的内容不超过 %1 个字符").arg(kMaxRowText)};
        return true;
    }
    p->values.reserve(total + 16);  // room for a value the check fills in
    for (qsizetype i = 0; i < mapped.from.size(); ++i)
        if (mapped.from.at(i) >= 0) p->values.set(i, texts[i]);
    return true;
}

// The rows below the heading into the plan, as read: a row refused as read goes in at once; every other
// row goes in when `keep` (which checks it and may change it) says so. false when the file could not be
// read through (the plan's failure says why).
bool readDataRows(const RowSource& rows, const ImportMapping& mapping, const MappedColumns& mapped, ImportPlan* plan,
                  const std::function<bool(RowPlan& p, const QStringList& cells)>& keep) {
    return rows(
        [&](int index, const QStringList& cells) {
            if (index <= mapping.headingRow) return true;
            RowPlan p;
            if (!readRow(cells, index, mapped, &p)) return true;  // nothing in the mapped cells
            if (p.values.isEmpty() || keep(p, cells)) {
                if (!p.errors.isEmpty()) p.fate = Fate::Refuse;
                plan->rows << p;
            }
            return true;
        },
        &plan->failure);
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
    plan.missing = missingRequired(m_target, mapping, m_options.defaultStore);
    if (!plan.missing.isEmpty()) return plan;
    // Room for every row at once: a list grown step by step holds two copies at its last step.
    plan.rows.reserve(std::clamp<qsizetype>(m_options.expectedRows - mapping.headingRow - 1, 0, 10'000'000));
    if (m_target == ImportTarget::Opening) checkOpening(rows, mapping, &plan);
    else checkDictionary(rows, mapping, &plan);
    if (!plan.failure.isEmpty()) plan.rows.clear();
    return plan;
}

void Importer::checkDictionary(const RowSource& rows, const ImportMapping& mapping, ImportPlan* plan) {
    const DictionaryKind& k = kind();
    Connection& db = m_session.db_conn();
    CodeDictionary rules(db, k, m_session.structureOf(k.structure));
    const CodeLevels& levels = rules.levels();
    const QList<ImportField> fields = importFields(m_target);
    const QString codeCaption = fields.first().caption;

    const MappedColumns mapped(mapping, fields);
    // Every code of the file and the database with what the checks ask of it, looked up once a row.
    struct CodeFacts {
        int inFile = 0;       // rows of the file with the code
        bool stored = false;  // an entry of the database
        bool used = false;    // the stored entry is in use
        bool parent = false;  // a code of the file or the database starts with it (one level down)
    };
    QHash<QString, CodeFacts> codes;

    // The entries of the database: their stored values, whether in use.
    QHash<QString, QMap<QString, QString>> stored;
    {
        const RecordSet rs = db.query(QStringLiteral("SELECT *, CASE WHEN %1 THEN 1 ELSE 0 END AS in_use_now FROM %2")
                                          .arg(k.useCondition, k.table));
        codes.reserve(rs.rowCount() + std::clamp<qsizetype>(m_options.expectedRows, 0, 10'000'000));
        stored.reserve(rs.rowCount());
        for (int i = 0; i < rs.rowCount(); ++i) {
            const QString code = rs.value(i, k.codeColumn).toString();
            QMap<QString, QString> values;
            for (const DictionaryField& f : k.fields) {
                const QVariant v = rs.value(i, f.column);
                values.insert(f.column, f.numeric || f.enter == DictionaryField::Enter::Category ? shownNumber(v)
                                        : v.toString());
            }
            stored.insert(code, values);
            CodeFacts& facts = codes[code];
            facts.stored = true;
            facts.used = rs.value(i, QStringLiteral("in_use_now")).toInt() != 0;
        }
    }
    // The codes that are parents, of the database and of the file, to tell leaves (final-level entries):
    // marked for each code as it comes.
    auto markParentOf = [&](const QString& c) {
        const int lv = levels.levelOfLength(int(c.size()));
        if (lv > 1) codes[c.left(levels.total(lv - 1))].parent = true;
    };
    for (const QString& c : stored.keys()) markParentOf(c);
    QStringList captions;
    for (const DictionaryField& df : k.fields) captions << df.label();
    // Where an empty unit would be refused in a row's list (only a final-level entry needs one, and
    // which entries are final is known only when the whole file is read).
    QHash<int, qsizetype> unitMissingAt;
    QString unitCaption = QStringLiteral("计量单位");
    for (const DictionaryField& df : k.fields)
        if (df.enter == DictionaryField::Enter::Unit) unitCaption = df.label();

    // The values of each row checked as it is read, with the rules of typing. A value is copied into one
    // string kept from field to field (a value changed by the check takes a string of its own).
    QString v;
    const bool read = readDataRows(rows, mapping, mapped, plan, [&](RowPlan& p, const QStringList&) {
        p.code = p.values.value(k.codeColumn);
        CodeFacts& facts = codes[p.code];
        facts.inFile += 1;
        const auto storedAt = facts.stored ? stored.constFind(p.code) : stored.cend();
        markParentOf(p.code);
        for (int f = 0; f < k.fields.size(); ++f) {
            const DictionaryField& df = k.fields[f];
            using E = DictionaryField::Enter;
            if (df.enter == E::Code || !p.values.contains(df.column)) continue;
            v.resize(0);
            v.append(p.values.view(df.column));
            const QString& caption = captions.at(f);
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
                unitMissingAt.insert(int(plan->rows.size()), p.errors.size());
                continue;
            }
            if (df.enter == E::Category && v.isEmpty() && storedAt != stored.cend() && storedAt->value(df.column).isEmpty())
                continue;
            if (df.enter == E::ShortCode) p.values.insert(df.column, v.toUpper());
            if (!df.numeric && (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))) {
                // A line break inside a spreadsheet cell only wraps the text there: one blank in the entry.
                v = v.split(QRegularExpression(QStringLiteral("\\s*[\\r\\n]+\\s*"))).join(QLatin1Char(' '));
                p.values.insert(df.column, v);
            }
            if (df.numeric && !v.isEmpty()) {
                QString expected;
                if (!figure(v, &expected)) p.errors << RowError{p.row, caption, v, expected};
                continue;
            }
            if (auto r = rules.checkBox(df.box, v))
                p.errors << RowError{p.row, caption, v, r->text.trimmed().remove(QLatin1Char('!')).remove(QChar(0xff01))};
        }
        return true;
    });
    if (!read) return;

    const bool parentStaysLeaf = k.id != DictionaryKind::Id::Suppliers;
    const CodeFacts noFacts;

    // What the whole file decides: the codes, and the units of final-level entries. A row is read whole
    // only when this adds to it: the others need their code alone.
    const qsizetype unitColumn = mapped.columns.indexOf(QStringLiteral("spdw"));
    const bool unitMapped = unitColumn >= 0 && mapped.from.at(unitColumn) >= 0;
    for (qsizetype r = 0; r < plan->rows.size(); ++r) {
        const QString code = plan->rows.code(r);
        if (code.isEmpty() && plan->rows.fate(r) == Fate::Refuse && plan->rows.at(r).values.isEmpty())
            continue;  // refused as read
        QList<RowError> codeErrors;  // numbered below
        auto refuse = [&codeErrors](const QString& column, const QString& value, const QString& expected) {
            codeErrors << RowError{0, column, value, expected};
        };
        const CodeFacts& facts = *codes.constFind(code);
        const bool isStored = facts.stored;
        const int level = levels.levelOfLength(int(code.size()));
        if (code.isEmpty()) {
            refuse(codeCaption, code, QStringLiteral("编码不能为空"));
        } else if (!isCodeText(code)) {
            refuse(codeCaption, code, QStringLiteral("编码只能由数字和字母组成"));
        } else if (level == 0) {
            refuse(codeCaption, code, levelsText(levels));
        } else {
            if (facts.inFile > 1) refuse(codeCaption, code, QStringLiteral("编码在文件中重复"));
            if (level > 1) {
                const QString parent = code.left(levels.total(level - 1));
                const auto parentAt = codes.constFind(parent);
                const CodeFacts& up = parentAt == codes.cend() ? noFacts : *parentAt;
                if (!up.stored && up.inFile == 0)
                    refuse(codeCaption, code, QStringLiteral("上级编码 %1 在数据库和文件中都不存在").arg(parent));
                else if (parentStaysLeaf && !isStored && up.used)
                    refuse(codeCaption, code, QStringLiteral("上级编码已被使用，不能增加下级编码"));
            }
            if (isStored && !m_options.update)
                refuse(codeCaption, code, QStringLiteral("新的编码（编码已存在；勾选“更新已有记录”才修改）"));
        }
        // An empty unit of a final-level entry: refused where the field's check would have refused it.
        const bool leaf = !facts.parent;
        const auto unitAt = leaf ? unitMissingAt.constFind(int(r)) : unitMissingAt.cend();
        const bool noUnitColumn = leaf && k.id == DictionaryKind::Id::Goods && !unitMapped;
        if (codeErrors.isEmpty() && unitAt == unitMissingAt.cend() && !noUnitColumn) {
            if (plan->rows.fate(r) == Fate::Refuse || !isStored) continue;  // refused as read, or added
            RowPlan p = plan->rows.at(r);
            const QMap<QString, QString> old = stored.value(code);
            p.fate = Fate::Change;
            for (const DictionaryField& df : k.fields) {
                if (df.enter == DictionaryField::Enter::Code || !p.values.contains(df.column)) continue;
                QString now = p.values.value(df.column);
                if (df.numeric && !now.isEmpty()) now = QString::number(*parseNumber(now), 'g', 15);
                if (now != old.value(df.column))
                    p.changes << QStringLiteral("%1：%2 → %3").arg(df.label(), old.value(df.column), now);
            }
            plan->rows.replace(r, p);
            continue;
        }
        RowPlan p = plan->rows.at(r);
        for (RowError& e : codeErrors) e.row = p.row;
        if (unitAt != unitMissingAt.cend())
            p.errors.insert(*unitAt, RowError{p.row, unitCaption, QString(), QStringLiteral("计量单位不能为空")});
        if (noUnitColumn) p.errors << RowError{p.row, QStringLiteral("计量单位"), QString(), QStringLiteral("计量单位不能为空")};
        p.errors = codeErrors + p.errors;
        p.fate = Fate::Refuse;
        plan->rows.replace(r, p);
    }
}

void Importer::checkOpening(const RowSource& rows, const ImportMapping& mapping, ImportPlan* plan) {
    Connection& db = m_session.db_conn();
    const QList<ImportField> fields = importFields(m_target);
    const MappedColumns mapped(mapping, fields);
    const QString countColumn = QStringLiteral("count"), priceColumn = QStringLiteral("price"),
                  amountColumn = QStringLiteral("amount"), storeColumn = QStringLiteral("ckcode"),
                  goodsColumn = QStringLiteral("headcode");
    // How many rows name each store/goods pair; whether a row names its goods by name only.
    QHash<QString, int> inFile;
    bool byNameOnly = false;
    const bool read = readDataRows(rows, mapping, mapped, plan, [&](RowPlan& p, const QStringList& cells) {
        // Empty lines (as the window makes one for every item) hold nothing to import.
        if (p.values.view(countColumn).isEmpty() && p.values.view(priceColumn).isEmpty() && p.values.view(amountColumn).isEmpty())
            return false;
        // The list's totals row carries no goods code.
        if (p.values.view(goodsColumn).isEmpty() && cells.join(QString()).contains(QStringLiteral("合计"))) return false;
        if (p.values.view(storeColumn).isEmpty() && mapping.sheetColumn.value(0, -1) < 0)
            p.values.insert(storeColumn, m_options.defaultStore);
        p.code = p.values.value(storeColumn) + QLatin1Char('/') + p.values.value(goodsColumn);
        inFile[p.code] += 1;
        byNameOnly = byNameOnly || p.values.view(goodsColumn).isEmpty();
        return true;
    });
    if (!read) return;

    // Stores and goods items, each with whether it is of the final level; the opening lines already there.
    QHash<QString, bool> stores, goods;
    QHash<QString, QStringList> byName;
    {
        const RecordSet s = db.query(QStringLiteral("SELECT bmcode, zzbj FROM bmzd"));
        stores.reserve(s.rowCount());
        for (int i = 0; i < s.rowCount(); ++i) stores.insert(s.value(i, 0).toString(), s.value(i, 1).toInt() == 1);
        const RecordSet g = db.query(byNameOnly ? QStringLiteral("SELECT headcode, zzbj, name FROM spzd")
                                                : QStringLiteral("SELECT headcode, zzbj FROM spzd"));
        goods.reserve(g.rowCount());
        for (int i = 0; i < g.rowCount(); ++i) {
            const bool leaf = g.value(i, 1).toInt() == 1;
            goods.insert(g.value(i, 0).toString(), leaf);
            if (leaf && byNameOnly) byName[g.value(i, 2).toString()] << g.value(i, 0).toString();
        }
    }
    // Rows naming their goods only by name get the code of the one item of that name.
    for (qsizetype r = 0; r < plan->rows.size() && byNameOnly; ++r) {
        RowPlan p = plan->rows.at(r);
        if (p.values.isEmpty() || !p.values.value(QStringLiteral("headcode")).isEmpty()) continue;
        const QString name = p.values.value(QStringLiteral("name"));
        const QStringList codes = byName.value(name);
        if (codes.size() == 1) p.values.insert(QStringLiteral("headcode"), codes.first());
        else if (codes.size() > 1)
            p.errors << RowError{p.row, QStringLiteral("商品名称"), name,
                                 QStringLiteral("名称唯一的商品（%1 个商品同名，请给出商品编码）").arg(codes.size())};
        else if (!name.isEmpty())
            p.errors << RowError{p.row, QStringLiteral("商品名称"), name, QStringLiteral("商品目录中的末级商品名称")};
        inFile[p.code] -= 1;
        p.code = p.values.value(QStringLiteral("ckcode")) + QLatin1Char('/') + p.values.value(QStringLiteral("headcode"));
        inFile[p.code] += 1;
        if (!p.errors.isEmpty()) p.fate = Fate::Refuse;
        plan->rows.replace(r, p);
    }
    struct Existing {
        QList<qint64> empty;  // lines without values
        QList<qint64> filled;
        QMap<qint64, QStringList> values;
    };
    QHash<QString, Existing> existing;
    {
        const RecordSet rs = db.query(QStringLiteral("SELECT id, ckcode, headcode, count, price, amount FROM spye "
                                                     "WHERE trim(month)=? ORDER BY id"),
                                      {kOpening});
        for (int i = 0; i < rs.rowCount(); ++i) {
            Existing& e = existing[rs.value(i, 1).toString() + QLatin1Char('/') + rs.value(i, 2).toString()];
            const qint64 id = rs.value(i, 0).toLongLong();
            const bool empty = rs.value(i, 3).toDouble() == 0 && rs.value(i, 5).toDouble() == 0;
            (empty ? e.empty : e.filled) << id;
            e.values.insert(id, {shownNumber(rs.value(i, 3)), shownNumber(rs.value(i, 4)), shownNumber(rs.value(i, 5))});
        }
    }
    QHash<QString, int> emptyTaken;
    const Existing none;

    for (qsizetype r = 0; r < plan->rows.size(); ++r) {
        RowPlan p = plan->rows.at(r);
        if (p.values.isEmpty()) continue;  // refused as read
        auto refuse = [&p](const QString& column, const QString& value, const QString& expected) {
            p.errors << RowError{p.row, column, value, expected};
        };
        const QString store = p.values.value(QStringLiteral("ckcode"));
        const QString item = p.values.value(QStringLiteral("headcode"));
        const auto storeAt = stores.constFind(store);
        if (storeAt == stores.cend() || !*storeAt)
            refuse(QStringLiteral("仓库编码"), store,
                   storeAt != stores.cend() ? QStringLiteral("末级部门的编码（期初数据只记在末级部门）")
                                            : QStringLiteral("部门目录中的部门编码"));
        const auto goodsAt = goods.constFind(item);
        if ((goodsAt == goods.cend() || !*goodsAt) && !(item.isEmpty() && !p.errors.isEmpty()))
            refuse(QStringLiteral("商品编码"), item,
                   goodsAt != goods.cend() ? QStringLiteral("末级商品的编码（期初数据只记在末级商品）")
                                           : QStringLiteral("商品目录中的商品编码"));
        QString expected;
        std::optional<double> count, price, amount;
        const QString countText = p.values.value(QStringLiteral("count"));
        const QString priceText = p.values.value(QStringLiteral("price"));
        const QString amountText = p.values.value(QStringLiteral("amount"));
        if (countText.isEmpty()) refuse(QStringLiteral("数量"), countText, QStringLiteral("数量不能为空"));
        else if (!(count = figure(countText, &expected))) refuse(QStringLiteral("数量"), countText, expected);
        if (priceText.isEmpty()) refuse(QStringLiteral("单价"), priceText, QStringLiteral("单价不能为空"));
        else if (!(price = figure(priceText, &expected))) refuse(QStringLiteral("单价"), priceText, expected);
        if (!amountText.isEmpty() && !(amount = figure(amountText, &expected)))
            refuse(QStringLiteral("金额"), amountText, expected);
        if (count && price) {
            const double computed = std::round(*count * *price * 100.0) / 100.0;
            if (std::fabs(computed) > kMaxFigure) {
                refuse(QStringLiteral("金额"), amountText, QStringLiteral("数量×单价的绝对值不大于999999999999.99"));
            } else if (!amount) {
                if (amountText.isEmpty()) p.values.insert(QStringLiteral("amount"), QString::number(computed, 'f', 2));
            } else if (std::fabs(*amount - computed) >= 0.005) {
                refuse(QStringLiteral("金额"), amountText, QStringLiteral("数量×单价 = %1").arg(QString::number(computed, 'f', 2)));
            }
        }
        const auto at = existing.constFind(p.code);
        const Existing& e = at == existing.cend() ? none : *at;
        if (!e.filled.isEmpty()) {
            if (!m_options.update)
                refuse(QStringLiteral("商品编码"), item, QStringLiteral("没有期初数据的商品（已有期初数据；勾选“更新已有记录”才修改）"));
            else if (e.filled.size() > 1 || inFile.value(p.code) > 1)
                refuse(QStringLiteral("商品编码"), item, QStringLiteral("该仓库中只有一行期初数据的商品（多行时不能更新）"));
        }
        if (!p.errors.isEmpty()) {
            p.fate = Fate::Refuse;
            plan->rows.replace(r, p);
            continue;
        }
        if (!e.filled.isEmpty()) {
            p.fate = Fate::Change;
            p.lineId = e.filled.first();
            const QStringList old = e.values.value(p.lineId);
            const QStringList captions{QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额")};
            const QStringList now{QString::number(*parseNumber(p.values.value(QStringLiteral("count"))), 'g', 15),
                                  QString::number(*parseNumber(p.values.value(QStringLiteral("price"))), 'g', 15),
                                  QString::number(*parseNumber(p.values.value(QStringLiteral("amount"))), 'g', 15)};
            for (int i = 0; i < 3; ++i)
                if (old.value(i) != now.at(i)) p.changes << QStringLiteral("%1：%2 → %3").arg(captions[i], old.value(i), now[i]);
        } else {
            p.fate = Fate::Add;
            // The empty line the window made for the item is filled first.
            if (!e.empty.isEmpty()) {
                int& taken = emptyTaken[p.code];
                if (taken < e.empty.size()) p.lineId = e.empty.at(taken++);
            }
        }
        plan->rows.replace(r, p);
    }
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
    {
        Transaction tx(m_session.db_conn());
        if (m_target == ImportTarget::Opening) writeOpening(plan);
        else writeDictionary(plan);
        // The entry goes with the rows: there is one exactly when they were written.
        log_action(m_session, QStringLiteral("数据导入 %1 %2 条").arg(importTargetName(m_target), QLocale::c().toString(n)));
        tx.commit();
    }
    if (written) *written = n;
    return std::nullopt;
}

void Importer::writeDictionary(const ImportPlan& plan) {
    const DictionaryKind& k = kind();
    Connection& db = m_session.db_conn();
    CodeDictionary rules(db, k, m_session.structureOf(k.structure));
    const CodeLevels& levels = rules.levels();
    // The derived columns are computed here for the whole dictionary as it will be, from the codes of
    // the database and of the rows added: new entries go in with their level, leaf flag and use (a parent
    // is in use), and the stored leaves that become parents are changed by one statement afterwards.
    // Codes never change by an import, so no other entry's level, flag or use does.
    QSet<QString> parents;
    QStringList storedLeaves;
    {
        // Every code a code starts with is a parent (also when a refused row left a level out between).
        auto addParentsOf = [&](const QString& code) {
            for (int lv = levels.levelOfLength(int(code.size())) - 1; lv >= 1; --lv) {
                QString up = code.left(levels.total(lv));
                if (parents.contains(up)) break;  // and every code it starts with
                parents.insert(std::move(up));
            }
        };
        const RecordSet stored = db.query(QStringLiteral("SELECT %1, zzbj FROM %2").arg(k.codeColumn, k.table));
        for (int i = 0; i < stored.rowCount(); ++i) {
            const QString code = stored.value(i, 0).toString();
            addParentsOf(code);
            if (stored.value(i, 1).toInt() != 0) storedLeaves << code;
        }
        for (qsizetype r = 0; r < plan.rows.size(); ++r)
            if (plan.rows.fate(r) == Fate::Add) addParentsOf(plan.rows.code(r));
    }
    // Every row holds the same mapped columns: one INSERT (for many rows at a time) and one UPDATE statement
    // for all of them.
    std::optional<BatchInsert> inserts;
    QString updateSql;
    QList<const DictionaryField*> fields;
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        if (plan.rows.fate(r) == Fate::Refuse) continue;
        const RowPlan p = plan.rows.at(r);
        if (!inserts) {
            QStringList columns;
            for (const DictionaryField& f : k.fields) {
                if (!p.values.contains(f.column) && f.enter != DictionaryField::Enter::Code) continue;
                fields << &f;
                columns << f.column;
                if (f.enter == DictionaryField::Enter::Category) columns << QStringLiteral("bmsm");
            }
            QStringList sets;
            for (qsizetype i = 1; i < columns.size(); ++i) sets << columns[i] + QStringLiteral("=?");
            updateSql = sets.isEmpty() ? QString()
                                       : QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(k.table, sets.join(QLatin1Char(',')), k.codeColumn);
            columns << QStringLiteral("point_h") << QStringLiteral("zzbj") << QStringLiteral("used_tag");
            inserts.emplace(db, k.table, columns);
        }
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
        if (p.fate == Fate::Add) {
            const int level = levels.levelOfLength(int(p.code.size()));
            const bool parent = parents.contains(p.code);
            params << (level > 0 ? QVariant(level) : QVariant()) << (parent ? 0 : 1) << (parent ? 1 : 0);
            inserts->add(params);
        } else if (!updateSql.isEmpty()) {
            // The code is the key: an import never changes a code.
            params << p.code;
            db.exec(updateSql, params);
        }
    }
    if (inserts) inserts->flush();
    QVariantList nowParents;
    for (const QString& code : std::as_const(storedLeaves))
        if (parents.contains(code)) nowParents << code;
    for (qsizetype at = 0; at < nowParents.size(); at += 500) {
        const QVariantList some = nowParents.mid(at, 500);
        db.exec(QStringLiteral("UPDATE %1 SET zzbj=0, used_tag=1 WHERE %2 IN (%3)")
                    .arg(k.table, k.codeColumn, QStringList(some.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                some);
    }
}

void Importer::writeOpening(const ImportPlan& plan) {
    Connection& db = m_session.db_conn();
    BatchInsert inserts(db, QStringLiteral("spye"),
                        {QStringLiteral("count"), QStringLiteral("price"), QStringLiteral("amount"), QStringLiteral("headcode"),
                         QStringLiteral("ckcode"), QStringLiteral("month"), QStringLiteral("bj")});
    const QString updateSql = QStringLiteral("UPDATE spye SET count=?, price=?, amount=? WHERE id=?");
    const QString zero = QStringLiteral("0");
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        if (plan.rows.fate(r) == Fate::Refuse) continue;
        const RowPlan p = plan.rows.at(r);
        const double count = *parseNumber(p.values.value(QStringLiteral("count")));
        const double price = *parseNumber(p.values.value(QStringLiteral("price")));
        const double amount = *parseNumber(p.values.value(QStringLiteral("amount")));
        if (p.lineId != 0)
            db.exec(updateSql, {count, price, amount, p.lineId});
        else
            inserts.add({count, price, amount, p.values.value(QStringLiteral("headcode")), p.values.value(QStringLiteral("ckcode")),
                         kOpening, zero});
    }
    inserts.flush();
    // Goods and stores with a balance are in use from now on (an import never takes a use away).
    db.exec(QStringLiteral("UPDATE spzd SET used_tag=1 WHERE used_tag=0 AND headcode IN "
                           "(SELECT headcode FROM spye WHERE coalesce(count,0)<>0 OR coalesce(amount,0)<>0)"));
    db.exec(QStringLiteral("UPDATE bmzd SET used_tag=1 WHERE used_tag=0 AND bmcode IN "
                           "(SELECT ckcode FROM spye WHERE coalesce(count,0)<>0 OR coalesce(amount,0)<>0)"));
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
