// The checks of a voucher save: the header's fields by the field dictionary, the lines, the codes.
#include "core/vouchers/voucherstore.h"

#include "core/terms/serverarrays.h"
#include "core/vouchers/voucherstore_detail.h"

#include "core/terms/fieldcheck.h"
#include "core/vouchers/numbering.h"
#include "core/vouchers/postinglock.h"
#include "core/session/session.h"
#include "store/connection.h"

#include <QDate>
#include <QHash>
#include <cmath>

namespace tv {

using namespace voucherstore_detail;

namespace {

const QString kGoodsWrong = QStringLiteral("商品名称错误，请重新输入！");
const QString kMustNotBeEmpty = QStringLiteral("不能为空，请重新输入！");

// The grid column of a line field of the dictionary, -1 when the grid has none.
int lineColumnOf(const QString& field) {
    static const QHash<QString, int> columns{{QStringLiteral("headcode"), LineCol::GoodsCode},
                                             {QStringLiteral("ckcode"), LineCol::DeptCode},
                                             {QStringLiteral("spdw"), LineCol::Unit},
                                             {QStringLiteral("count"), LineCol::Count},
                                             {QStringLiteral("price"), LineCol::Price},
                                             {QStringLiteral("amount"), LineCol::Amount},
                                             {QStringLiteral("abs"), LineCol::Remark}};
    return columns.value(field.trimmed().toLower(), -1);
}


// A refusal of the lines: on a line of the grid list (with its column) or, without a line, of the header.
VoucherRefusal refuse(const QString& text, int line = -1, int column = -1) {
    return VoucherRefusal{Refusal{text, MsgIcon::Information, line >= 0 ? int(VoucherField::Lines) : kNoField}, line,
                          column};
}

}  // namespace

QString VoucherStore::headerCaption(int position, int dictRow) const {
    if (position == HeaderPos::Party && !m_kind.pos2Caption.isEmpty()) return m_kind.pos2Caption;
    if (position == HeaderPos::Dept && !m_kind.pos3Caption.isEmpty()) return m_kind.pos3Caption;
    return m_headerDict.value(dictRow, QStringLiteral("colm_name")).toString();
}

std::optional<Refusal> VoucherStore::wholeNumberCheck(int position, const QString& text, const QString& caption) const {
    // Whole-number positions hold whole numbers within their column's range ("1e309", "-5" and
    // "1.5" are not voucher numbers, hand numbers or years).
    const QString value = text.trimmed();
    std::optional<qint64> whole;
    switch (position) {
    case HeaderPos::Number: whole = parseWholeNumber(value, 1, 2147483647); break;
    case HeaderPos::HandNumber: whole = parseWholeNumber(value, 0, 2147483647); break;
    case HeaderPos::Year: whole = parseWholeNumber(value, 1900, 9999); break;
    case HeaderPos::Period: whole = parseWholeNumber(value, 1, 99); break;
    default: return std::nullopt;
    }
    if (value.isEmpty() || whole) return std::nullopt;
    return Refusal{caption + QStringLiteral("  请输入数字！"), MsgIcon::Exclamation,
                   position};
}

int VoucherStore::headerDictRow(int position) const {
    const QString col = boundColumn(position);
    return col.isEmpty() ? -1 : m_headerDict.indexOf(QStringLiteral("colm_code"), col);
}

std::optional<Refusal> VoucherStore::checkHeaderBox(int position, const QString& text) const {
    const int row = headerDictRow(position);
    if (row < 0 || text.isEmpty()) return std::nullopt;  // an empty box is Save's to judge
    const QString type = m_headerDict.value(row, QStringLiteral("colm_type")).toString().trimmed().toUpper();
    if (type != QLatin1String("NUME") && type != QLatin1String("DATE")) return std::nullopt;
    const QString caption = headerCaption(position, row);
    if (auto r = checkField(type, m_headerDict.value(row, QStringLiteral("colm_cd")).toInt(), text, caption,
                            QStringLiteral("0"))) {
        r->field = position;
        return r;
    }
    return wholeNumberCheck(position, text, caption);
}

VoucherStore::HeaderRead VoucherStore::readHeader(const std::array<QString, HeaderPos::Count_>& texts,
                                                  qint64 codeId) const {
    HeaderRead out;
    // Every box with text: no control characters, and the type of its dictionary row (the check of
    // Enter in the box); the date box holds a date whatever its row says.
    for (int i = 0; i < HeaderPos::Count_ && !out.refusal; ++i) {
        const int row = headerDictRow(i);
        if (row < 0 || texts[i].isEmpty()) continue;
        const QString caption = headerCaption(i, row);
        std::optional<Refusal> r = checkStoredText(texts[i], caption.trimmed(), 0, i);
        if (!r) r = checkHeaderBox(i, texts[i]);
        if (!r) r = wholeNumberCheck(i, texts[i], caption);  // whatever the row's type (the period is text)
        if (!r && i == HeaderPos::Date && !parseVoucherDate(texts[i]).isValid())
            r = Refusal{caption + QStringLiteral(" 请输入日期！"), MsgIcon::Exclamation, i};
        if (r) out.refusal = VoucherRefusal{*r};
    }
    VoucherHeader& h = out.header;
    h.codeId = codeId;
    h.number = int(parseWholeNumber(texts[HeaderPos::Number], 1, 2147483647).value_or(0));
    h.handNumber = parseWholeNumber(texts[HeaderPos::HandNumber], 0, 2147483647);
    h.party = texts[HeaderPos::Party];
    h.dept = texts[HeaderPos::Dept];
    h.date = parseVoucherDate(texts[HeaderPos::Date]);
    h.maker = texts[HeaderPos::Maker];
    h.checker = texts[HeaderPos::Checker];
    h.poster = texts[HeaderPos::Poster];
    h.year = int(parseWholeNumber(texts[HeaderPos::Year], 1900, 9999).value_or(0));
    h.period = int(parseWholeNumber(texts[HeaderPos::Period], 1, 99).value_or(0));
    return out;
}

std::optional<VoucherRefusal> VoucherStore::validateHeader(const VoucherHeader& header, bool codesWritten) const {
    for (int i = 0; i < HeaderPos::Count_; ++i) {
        const int box = i;  // the header box of the position
        const int row = headerDictRow(i);
        if (row < 0)
            return VoucherRefusal{Refusal{QStringLiteral("单据表头第 ") + QString::number(i) +
                                              QStringLiteral(" 项没有字典定义"),
                                          MsgIcon::Critical, kNoField}};
        const QString caption = headerCaption(i, row);
        const QString nullbj = m_headerDict.value(row, QStringLiteral("nullbj")).toString();
        // No control characters in any header text (a NUL would cut it on a server).
        const QString text = header.text(i);
        if (auto r = checkStoredText(text, caption.trimmed(), 0, box)) return VoucherRefusal{*r};
        if (auto r = checkField(m_headerDict.value(row, QStringLiteral("colm_type")).toString(),
                                m_headerDict.value(row, QStringLiteral("colm_cd")).toInt(), text, caption, nullbj)) {
            r->field = box;
            return VoucherRefusal{*r};
        }
    }
    // A supplier or department code must be one its look-up holds: a code typed and left without Enter
    // is not stored unchecked.
    for (int i : {int(HeaderPos::Party), int(HeaderPos::Dept)}) {
        if (!codesWritten) break;
        const VoucherKind::Lookup set = i == HeaderPos::Party ? m_kind.pos2Lookup : m_kind.pos3Lookup;
        if (set == VoucherKind::Lookup::None || (i == HeaderPos::Party && !m_kind.pos2Visible)) continue;
        const QString code = (i == HeaderPos::Party ? header.party : header.dept).trimmed();
        if (code.isEmpty() || !lookupName(set, code).isEmpty()) continue;
        const QString message = (i == HeaderPos::Party ? m_kind.pos2NotFound : m_kind.pos3NotFound).trimmed();
        return VoucherRefusal{Refusal{message, MsgIcon::Critical, i}};
    }
    return std::nullopt;
}

std::optional<VoucherRefusal> VoucherStore::validateLines(const VoucherHeader& header,
                                                          const QList<VoucherLine>& grid) const {
    int first = -1;
    for (int r = 0; r < grid.size(); ++r)
        if (!grid[r].isBlank()) {
            first = r;
            break;
        }
    if (first < 0) return refuse(kGoodsWrong, 0, 2);
    QHash<QString, bool> knownGoods, knownDepts;
    knownCodes(header, grid, knownGoods, knownDepts);
    if (auto r = validateFirstLine(header, grid[first], first, knownDepts)) return r;
    // Every further line: complete or fully empty.
    for (int r = first; r < grid.size(); ++r)
        if (!grid[r].isBlank())
            if (auto refusal = validateLine(grid[r], r, knownGoods, knownDepts)) return refusal;
    return std::nullopt;
}

// The checks of the first line, with their own messages, and of the departments the header gives the lines.
std::optional<VoucherRefusal> VoucherStore::validateFirstLine(const VoucherHeader& header, const VoucherLine& l1,
                                                              int first, QHash<QString, bool>& knownDepts) const {
    if (!l1.has(LineCol::GoodsCode)) return refuse(kGoodsWrong, first, LineCol::GoodsName);
    switch (m_kind.lineDept) {
    case VoucherKind::LineDept::PerLine:
        if (!l1.has(LineCol::DeptCode)) return refuse(m_kind.firstRowDeptMessage, first, LineCol::DeptName);
        break;
    case VoucherKind::LineDept::TransferPair:
        if (header.party.trimmed().isEmpty() || header.dept.trimmed().isEmpty()) {
            auto r = refuse(m_kind.firstRowDeptMessage);
            r.refusal.field = header.party.trimmed().isEmpty() ? HeaderPos::Party : HeaderPos::Dept;
            return r;
        }
        break;
    case VoucherKind::LineDept::HeaderPos3:
        if (header.dept.trimmed().isEmpty()) {
            auto r = refuse(m_kind.firstRowDeptMessage);
            r.refusal.field = HeaderPos::Dept;
            return r;
        }
        break;
    }
    // The departments the header gives every line must be in the department dictionary, also when only
    // the lines are written (Browse).
    if (m_kind.lineDept != VoucherKind::LineDept::PerLine) {
        for (int i : {int(HeaderPos::Party), int(HeaderPos::Dept)}) {
            if (i == HeaderPos::Party && m_kind.lineDept != VoucherKind::LineDept::TransferPair) continue;
            const QString code = (i == HeaderPos::Party ? header.party : header.dept).trimmed();
            if (code.isEmpty()) continue;
            if (!knownDepts.contains(code)) knownDepts.insert(code, departmentExists(code));
            if (knownDepts.value(code)) continue;
            const QString message = (i == HeaderPos::Party ? m_kind.pos2NotFound : m_kind.pos3NotFound).trimmed();
            auto r = refuse(message.isEmpty() ? m_kind.firstRowDeptMessage : message);
            r.refusal.icon = MsgIcon::Critical;
            r.refusal.field = i;
            return r;
        }
    }
    if (!l1.count || !l1.price || !l1.amount)
        return refuse(kMustNotBeEmpty, first,
                      !l1.count ? LineCol::Count : !l1.price ? LineCol::Price : LineCol::Amount);
    return std::nullopt;
}

// One line: complete, texts and figures storable, goods and department the dictionaries' own (each code
// looked at once).
std::optional<VoucherRefusal> VoucherStore::validateLine(const VoucherLine& l, int r, QHash<QString, bool>& knownGoods,
                                                         QHash<QString, bool>& knownDepts) const {
    for (int c : m_kind.requiredColumns)
        if (!l.has(c))
            return refuse(QStringLiteral("第 ") + QString::number(r + 1) +
                              QStringLiteral(" 行数据不完整，请补全或清空该行后再保存！"),
                          r, c);
    const QString lineNo = QStringLiteral("第 ") + QString::number(r + 1) + QStringLiteral(" 行");
    // No control characters in the texts stored with the line (a NUL would cut them on a server).
    for (int c : {int(LineCol::GoodsCode), int(LineCol::DeptCode), int(LineCol::Unit), int(LineCol::Remark)})
        if (auto refusal = checkStoredText(l.text(c), lineCaption(c)))
            return refuse(lineNo + refusal->text, r, c == LineCol::GoodsCode ? int(LineCol::GoodsName)
                                                      : c == LineCol::DeptCode ? int(LineCol::DeptName)
                                                                               : c);
    // Quantities, prices and amounts within the range a sum of them stays exact in.
    for (const auto& [c, figure] : {std::pair{int(LineCol::Count), l.count}, std::pair{int(LineCol::Price), l.price},
                                    std::pair{int(LineCol::Amount), l.amount}})
        if (auto refusal = figure ? checkFigure(*figure, lineCaption(c)) : std::nullopt)
            return refuse(lineNo + refusal->text, r, c);
    // The goods and the department of the line are the dictionaries' own (each code looked at once).
    const QString& goods = l.headcode;
    if (!knownGoods.contains(goods)) knownGoods.insert(goods, goodsExists(goods));
    if (!knownGoods.value(goods))
        return refuse(lineNo + QStringLiteral("的商品不在商品目录中，请重新输入！"), r, LineCol::GoodsName);
    const QString& dept = l.ckcode;
    if (m_kind.lineDept == VoucherKind::LineDept::PerLine && !knownDepts.contains(dept))
        knownDepts.insert(dept, departmentExists(dept));
    if (m_kind.lineDept == VoucherKind::LineDept::PerLine && !knownDepts.value(dept))
        return refuse(lineNo + QStringLiteral("的部门不在部门目录中，请重新输入！"), r, LineCol::DeptName);
    // Texts within the lengths of the field dictionary, like the header's (figures are numbers already).
    for (int d = 0; d < m_lineDict.rowCount(); ++d) {
        const int c = lineColumnOf(m_lineDict.value(d, QStringLiteral("colm_code")).toString());
        if (c < 0 || c == LineCol::Count || c == LineCol::Price || c == LineCol::Amount) continue;
        if (auto refusal = checkField(m_lineDict.value(d, QStringLiteral("colm_type")).toString(),
                                      m_lineDict.value(d, QStringLiteral("colm_cd")).toInt(), l.text(c),
                                      m_lineDict.value(d, QStringLiteral("colm_name")).toString(),
                                      QStringLiteral("0")))
            return refuse(refusal->text, r, c);
    }
    return std::nullopt;
}

QString VoucherStore::lineCaption(int column) const {
    for (int d = 0; d < m_lineDict.rowCount(); ++d)
        if (lineColumnOf(m_lineDict.value(d, QStringLiteral("colm_code")).toString()) == column)
            return m_lineDict.value(d, QStringLiteral("colm_name")).toString().trimmed();
    return column == LineCol::Remark ? QStringLiteral("备注") : QString();
}

void VoucherStore::knownCodes(const VoucherHeader& header, const QList<VoucherLine>& grid,
                              QHash<QString, bool>& goods, QHash<QString, bool>& depts) const {
    // The file answers each code at once; a server is asked about all of them in one statement.
    Connection& db = m_session.db_conn();
    if (db.dialect() != Dialect::PostgreSQL) return;
    QStringList goodsCodes, deptCodes;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        goodsCodes << l.headcode;
        if (m_kind.lineDept == VoucherKind::LineDept::PerLine) deptCodes << l.ckcode;
    }
    deptCodes << header.party.trimmed() << header.dept.trimmed();
    goodsCodes.removeDuplicates();
    deptCodes.removeDuplicates();
    // A code with a control character is refused by the line's text check before it is looked up.
    for (QStringList* codes : {&goodsCodes, &deptCodes})
        codes->removeIf([](const QString& c) { return c.isEmpty() || hasControlCharacter(c); });
    for (const QString& c : std::as_const(goodsCodes)) goods.insert(c, false);
    for (const QString& c : std::as_const(deptCodes)) depts.insert(c, false);
    const Statement look = codesStatement(goodsCodes, deptCodes);
    // A save reads them with its rules' reads, in its first request.
    const RecordSet found = m_prefetchedCodes ? *m_prefetchedCodes : db.queryPrepared(look.sql, look.params);
    for (int r = 0; r < found.rowCount(); ++r)
        (found.value(r, 0).toInt() == 1 ? goods : depts).insert(found.value(r, 1).toString(), true);
}

Statement VoucherStore::codesStatement(const QStringList& goods, const QStringList& depts) {
    return {QStringLiteral("SELECT 1, headcode FROM spzd WHERE headcode = ANY(?::text[]) "
                           "UNION ALL SELECT 2, bmcode FROM bmzd WHERE bmcode = ANY(?::text[])"),
            {textArray(goods), textArray(depts)}};
}

Statement VoucherStore::codesStatement(const VoucherHeader& header, const QList<VoucherLine>& grid) const {
    QStringList goodsCodes, deptCodes;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        goodsCodes << l.headcode;
        if (m_kind.lineDept == VoucherKind::LineDept::PerLine) deptCodes << l.ckcode;
    }
    deptCodes << header.party.trimmed() << header.dept.trimmed();
    goodsCodes.removeDuplicates();
    deptCodes.removeDuplicates();
    for (QStringList* codes : {&goodsCodes, &deptCodes})
        codes->removeIf([](const QString& c) { return c.isEmpty() || hasControlCharacter(c); });
    return codesStatement(goodsCodes, deptCodes);
}

bool VoucherStore::goodsExists(const QString& headcode) const {
    return !headcode.isEmpty() &&
           m_session.db_conn().scalar(QStringLiteral("SELECT count(*) FROM spzd WHERE headcode=?"), {headcode}).toInt() > 0;
}

bool VoucherStore::departmentExists(const QString& bmcode) const {
    return !bmcode.isEmpty() &&
           m_session.db_conn().scalar(QStringLiteral("SELECT count(*) FROM bmzd WHERE bmcode=?"), {bmcode}).toInt() > 0;
}

std::optional<VoucherRefusal> VoucherStore::checkSave(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                      SaveMode mode) const {
    if (auto r = validateHeader(header, mode != SaveMode::Browse)) return r;
    if (auto r = validateLines(header, grid)) return r;
    if (mode != SaveMode::New && header.codeId == 0)
        return VoucherRefusal{Refusal{QStringLiteral("当前没有可保存的单据"), MsgIcon::Critical, kNoField}};
    return std::nullopt;
}

}  // namespace tv
