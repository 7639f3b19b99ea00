/*
 * Holds what the import checks share: figures read from cell text, stored numbers shown as text,
 * sheet rows turned into row plans under a heading mapping, and a hash table of codes.
 * readDataRows drives the row source, readRow cuts each row down to its mapped cells, and the
 * caller's keep callback checks each row that survives. CodeTable keeps all code texts in one
 * growing string and indexes them by offset, so looking up a string view builds no string.
 */
#include "exchange/importrows.h"

#include "core/terms/fieldcheck.h"
#include "exchange/exporttable.h"

#include <QHashFunctions>
#include <QVarLengthArray>

#include <bit>
#include <cmath>

namespace tv::exchange {

std::optional<double> figure(QString& text, QString* expected) {
    // Grouped digits are rewritten in the caller's string, so the caller keeps the plain text it
    // will store.
    if (text.contains(QLatin1Char(','))) text = plainFigure(text);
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

QString shownNumber(const QVariant& v) {
    // Fifteen significant digits match how OpeningCheck formats the new values, so an unchanged
    // 8.5 reads "8.5" on both sides and compares equal as text.
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
}

MappedColumns::MappedColumns(const ImportMapping& mapping, const QList<ImportField>& fields) {
    for (int f = 0; f < fields.size(); ++f) {
        columns << fields[f].column;
        // value(f, -1) gives -1 for fields past the mapping's end, so an empty mapping leaves
        // every field unmapped.
        from << mapping.sheetColumn.value(f, -1);
    }
}

namespace {

// A row's mapped cells hold at most this many characters together (no dictionary field comes near it).
constexpr qsizetype kMaxRowText = ReadLimits::kMaxCellText;

// A row below the heading as the mapping reads it: its values (trimmed) by column, numbered as the
// spreadsheet numbers it; false when no mapped cell holds anything. A row too long to be an entry keeps no
// values and is refused.
bool readRow(const QStringList& cells, int index, const MappedColumns& mapped, RowPlan* p) {
    // Sheet rows count from one, so index 4 is row 5.
    p->row = index + 1;
    p->values = RowValues(mapped.columns);
    QVarLengthArray<QStringView, 16> texts(mapped.from.size());
    qsizetype total = 0;
    bool any = false;
    for (qsizetype i = 0; i < mapped.from.size(); ++i) {
        const int c = mapped.from.at(i);
        if (c < 0) continue;
        // A row shorter than a mapped column reads as empty there instead of going out of range.
        texts[i] = c < cells.size() ? QStringView(cells.at(c)).trimmed() : QStringView();
        total += texts[i].size();
        any = any || !texts[i].isEmpty();
    }
    // A row whose mapped cells are all blank is skipped without a plan, even when its unmapped
    // cells hold text.
    if (!any) return false;
    // The values stay unset, and refusedAsRead takes that as the sign of a row refused as read.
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

}  // namespace

bool readDataRows(const RowSource& rows, const ImportMapping& mapping, const MappedColumns& mapped, ImportPlan* plan,
                  const std::function<bool(RowPlan& p, const QStringList& cells)>& keep) {
    plan->failure = rows([&](int index, const QStringList& cells) {
        // Rows up to and including the heading row are not data; returning true keeps the source
        // reading.
        if (index <= mapping.headingRow) return true;
        RowPlan p;
        if (!readRow(cells, index, mapped, &p)) return true;  // nothing in the mapped cells
        // A row refused as read skips keep, which would otherwise read values the row does not
        // have.
        if (refusedAsRead(p) || keep(p, cells)) {
            if (!p.errors.isEmpty()) p.fate = Fate::Refuse;
            plan->rows << p;
        }
        return true;
    });
    return !plan->failure;
}

Refusal changedMeanwhile(const RowError& now) {
    return Refusal{QStringLiteral("数据在检查后已被其他操作员修改，未导入任何数据，请重新检查：") + now.text(), MsgIcon::Critical};
}

void CodeTable::reserve(qsizetype codes) {
    // Twice the codes, rounded up to a power of two, with at least 16 slots: 10000 codes give
    // 32768. The table only ever grows here.
    const size_t wanted = std::bit_ceil(size_t(std::max<qsizetype>(codes, 8)) * 2);
    if (wanted > m_slots.size()) rehash(wanted);
}

size_t CodeTable::slotOf(QStringView code) const {
    const size_t mask = m_slots.size() - 1;
    // Linear probing always ends, because at most half the slots are used and a free slot is
    // always reached.
    for (size_t i = qHash(code, 0) & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.at == kFree) return i;
        if (s.size == quint32(code.size()) && QStringView(m_text).sliced(s.at, s.size) == code) return i;
    }
}

void CodeTable::rehash(size_t count) {
    // The fresh vector of count slots becomes m_slots and each used old slot is placed again by
    // its text. m_text is untouched, so the stored offsets stay valid.
    std::vector<Slot> old(count);
    old.swap(m_slots);
    for (const Slot& s : old)
        if (s.at != kFree) m_slots[slotOf(QStringView(m_text).sliced(s.at, s.size))] = s;
}

CodeTable::Facts& CodeTable::operator[](QStringView code) {
    // Grows before an insert would fill more than half: the first insert makes 16 slots, and the
    // ninth code in 16 slots doubles them to 32.
    if (size_t(m_count + 1) * 2 > m_slots.size()) rehash(std::max<size_t>(16, m_slots.size() * 2));
    Slot& s = m_slots[slotOf(code)];
    if (s.at == kFree) {
        s.at = quint32(m_text.size());
        s.size = quint32(code.size());
        m_text += code;
        ++m_count;
    }
    return s.facts;
}

const CodeTable::Facts* CodeTable::find(QStringView code) const {
    // With no slots, the mask in slotOf would be all ones and it would index an empty vector.
    if (m_slots.empty()) return nullptr;
    const Slot& s = m_slots[slotOf(code)];
    return s.at == kFree ? nullptr : &s.facts;
}

}  // namespace tv::exchange
