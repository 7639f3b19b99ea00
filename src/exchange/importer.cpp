#include "exchange/importer.h"

#include "core/session/oplog.h"
#include "core/session/session.h"
#include "exchange/exporttable.h"
#include "store/connection.h"

#include <QLocale>

#include <algorithm>

namespace tv::exchange {

namespace {

QString normalHeading(const QString& h) {
    QString out;
    for (QChar c : h)
        if (!c.isSpace() && c != QLatin1Char(':') && c != QChar(0xff1a) && c != QChar(0x3000)) out += c.toLower();
    return out;
}

}  // namespace

ImportMapping mapHeadings(const ImportKind& kind, const SheetRows& sheet) {
    const QList<ImportField>& fields = kind.fields;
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

QStringList missingRequired(const ImportKind& kind, const ImportMapping& mapping, const QString& defaultStore) {
    QStringList out;
    const QList<ImportField>& fields = kind.fields;
    auto filled = [&](const QString& column) {
        for (int f = 0; f < fields.size(); ++f)
            if (fields[f].column == column) return mapping.sheetColumn.value(f, -1) >= 0;
        return false;
    };
    for (int f = 0; f < fields.size(); ++f) {
        if (!fields[f].required || mapping.sheetColumn.value(f, -1) >= 0) continue;
        if (fields[f].orDefaultStore && !defaultStore.isEmpty()) continue;
        if (!fields[f].orColumn.isEmpty() && filled(fields[f].orColumn)) continue;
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
    if (failure) out << failure->text;
    for (const QString& m : missing) out << QStringLiteral("缺少必需的列：%1").arg(m);
    for (const RowError& e : errors()) out << e.text();
    return out;
}

Importer::Importer(Session& session, const ImportKind& kind, ImportOptions options)
    : m_session(session), m_kind(kind), m_options(std::move(options)) {}

ImportPlan Importer::check(const RowSource& rows, const ImportMapping& mapping) {
    ImportPlan plan;
    plan.rows = RowPlanList(m_options.planChunk);
    if (auto r = m_kind.refusal ? m_kind.refusal(m_session.db_conn()) : std::nullopt) {
        plan.failure = r;
        return plan;
    }
    plan.missing = missingRequired(m_kind, mapping, m_options.defaultStore);
    if (!plan.missing.isEmpty()) return plan;
    // Room for every row at once: a list grown step by step holds two copies at its last step.
    plan.rows.reserve(std::clamp<qsizetype>(m_options.expectedRows - mapping.headingRow - 1, 0, 10'000'000));
    m_kind.rules(m_session, m_kind, m_options, mapping)->check(rows, &plan);
    if (plan.failure) plan.rows.clear();
    return plan;
}

std::optional<Refusal> Importer::write(const ImportPlan& plan, bool goodRowsOnly, int* written) {
    if (!plan.missing.isEmpty())
        return Refusal{QStringLiteral("缺少必需的列：%1").arg(plan.missing.join(QStringLiteral("、"))), MsgIcon::Critical};
    if (plan.failure) return Refusal{plan.failure->text, MsgIcon::Critical};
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
    // The rules of the write decide every row again on the data as it is now: they need no mapping.
    static const ImportMapping unread;
    const std::unique_ptr<ImportRules> rules = m_kind.rules(m_session, m_kind, m_options, unread);
    {
        Transaction tx(m_session.db_conn());
        // What the rows rely on is read again in the transaction: another operator's change since the check
        // refuses the whole write.
        if (auto r = rules->write(plan)) return r;
        // The entry goes with the rows: there is one exactly when they were written.
        log_action(m_session, QStringLiteral("数据导入 %1 %2 条").arg(m_kind.name, QLocale::c().toString(n)));
        tx.commit();
    }
    rules->announce();
    if (written) *written = n;
    return std::nullopt;
}

ImportTemplate importTemplate(const ImportKind& kind) {
    ImportTemplate t;
    for (const ImportField& f : kind.fields) t.headings << f.caption;
    t.example = kind.example;
    return t;
}

std::optional<Refusal> writeImportTemplate(const ImportKind& kind, const QString& file) {
    const ImportTemplate t = importTemplate(kind);
    ExportTable table;
    table.title = kind.name;
    for (const QString& h : t.headings) {
        ExportColumn c;
        c.title = h;
        c.kind = CellKind::Code;  // every cell text: codes keep their zeros
        c.width = std::max<double>(10, h.size() * 2 + 2);
        table.columns << c;
    }
    table.rows = 1;
    table.cell = [t](int, int column) { return t.example.value(column); };
    if (auto written = writeTable(table, file, WriteOptions{}); !written) {
        written.refusal->icon = MsgIcon::Critical;
        return written.refusal;
    }
    return std::nullopt;
}

}  // namespace tv::exchange
