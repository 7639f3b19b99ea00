#include "core/voucherstore.h"

#include "core/voucherheaderlist.h"

#include "core/fieldcheck.h"
#include "core/postinglock.h"
#include "core/session.h"
#include "store/connection.h"
#include "core/numbering.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <cmath>

namespace tv {

namespace {

const QString kGoodsWrong = QStringLiteral("商品名称错误，请重新输入！");
const QString kMustNotBeEmpty = QStringLiteral("不能为空，请重新输入！");

QString textOf(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QVariant nullIfEmpty(const QString& s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// A figure of a line as bound: Null for an empty cell.
QVariant figureOf(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// A number read back from the engine: none for Null.
std::optional<double> storedFigure(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (v.isNull() || !ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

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

// How often a header insert is made again with the next number after another operator took it, and
// how often a whole save runs again after a conflict or a lost connection.
constexpr int kRenumberTries = 50;
constexpr int kSaveTries = 3;

// A refusal of the lines: on a line of the grid list (with its column) or, without a line, of the header.
VoucherRefusal refuse(const QString& text, int line = -1, int column = -1) {
    return VoucherRefusal{Refusal{text, MsgIcon::Information, line >= 0 ? int(VoucherField::Lines) : kNoField}, line,
                          column};
}

// An array value of a server statement, written as the server reads it: '{"a","b"}'.
QString textArray(const QStringList& items) {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i) out += QLatin1Char(',');
        QString item = items[i];
        item.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        out += QLatin1Char('"') + item + QLatin1Char('"');
    }
    return out + QLatin1Char('}');
}

// The voucher date as stored: yyyy-MM-dd, Null when none.
QVariant dateOf(const QDate& d) { return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(); }

}  // namespace

VoucherStore::VoucherStore(Session& session, const VoucherKind& kind) : m_session(session), m_kind(kind) {
    reloadDicts();
}

void VoucherStore::reloadDicts() {
    const QString sql = QStringLiteral("SELECT * FROM dh_codedict WHERE table_code=? AND can_show=? ORDER BY xh");
    m_headerDict = m_session.db_conn().query(sql, {QStringLiteral("code"), QStringLiteral("1")});
    m_lineDict = m_session.db_conn().query(sql, {QStringLiteral("ckv"), QStringLiteral("1")});
}

QString VoucherStore::boundColumn(int position) const {
    if (position < 0 || position >= m_headerDict.rowCount()) return {};
    return m_headerDict.value(position, QStringLiteral("colm_code")).toString().trimmed();
}

RecordSet VoucherStore::headers() {
    return VoucherHeaderList::readAll(m_session.db_conn(), m_kind.bj);
}

VoucherHeader VoucherStore::headerFromRow(const RecordSet& headers, int row) const {
    VoucherHeader h;
    if (row < 0 || row >= headers.rowCount()) return h;
    h.codeId = headers.value(row, QStringLiteral("id")).toLongLong();
    // The stored values of the positions bound by the dictionary, as the boxes would read their texts.
    std::array<QString, HeaderPos::Count_> texts;
    for (int i = 0; i < HeaderPos::Count_; ++i) {
        const QString col = boundColumn(i);
        if (!col.isEmpty() && headers.columnIndex(col) >= 0) texts[i] = textOf(headers.value(row, col));
    }
    // Transfer and loss: the department positions are the lines' departments (loadLines); the loss
    // keeps its header department for a voucher without lines.
    if (m_kind.id == VoucherKind::Id::Transfer) {
        texts[HeaderPos::Party].clear();
        texts[HeaderPos::Dept].clear();
    } else if (m_kind.id == VoucherKind::Id::Loss) {
        texts[HeaderPos::Party].clear();
    }
    return readHeader(texts, h.codeId).header;
}

LoadedLines VoucherStore::loadLines(const VoucherHeader& header) {
    LoadedLines out;
    if (!header.identifies()) return out;
    Connection& db = m_session.db_conn();
    const QVariantList voucher{header.number, header.month(), header.year};
    // bj and vals exist in ckv only, so the kind filter needs no table prefix in the join.
    const QVariantList params = m_kind.lineFilterValues() << voucher;
    const QString where = QStringLiteral(" WHERE ") + m_kind.lineFilter() +
                          QStringLiteral(" AND ckv.dj_id=? AND ckv.month=? AND ckv.year=?");

    if (m_kind.id == VoucherKind::Id::Transfer) {
        const QVariant in = db.scalar(QStringLiteral("SELECT ckcode FROM ckv WHERE bj=? AND vals=? AND dj_id=? AND "
                                                     "month=? AND year=? ORDER BY id"),
                                      QVariantList{m_kind.bj, -1} << voucher);
        out.pos2 = textOf(in);
    }

    // Lines whose goods or department has no dictionary row are shown too (with an empty name), so
    // that they can be corrected or deleted.
    const RecordSet rs = db.query(
        QStringLiteral("SELECT ckv.id, ckv.headcode, spzd.name AS goods_name, ckv.ckcode, bmzd.name AS dept_name, "
                       "ckv.spdw, ckv.count, ckv.price, ckv.amount, ckv.abs FROM ckv "
                       "LEFT JOIN spzd ON ckv.headcode=spzd.headcode LEFT JOIN bmzd ON bmzd.bmcode=ckv.ckcode") +
            where + QStringLiteral(" ORDER BY ckv.id"),
        params);
    out.lines.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        VoucherLine l;
        l.id = rs.value(r, LineCol::Id).toLongLong();
        l.headcode = textOf(rs.value(r, LineCol::GoodsCode));
        l.goodsName = textOf(rs.value(r, LineCol::GoodsName));
        l.ckcode = textOf(rs.value(r, LineCol::DeptCode));
        l.deptName = textOf(rs.value(r, LineCol::DeptName));
        l.spdw = textOf(rs.value(r, LineCol::Unit));
        l.count = storedFigure(rs.value(r, LineCol::Count));
        l.price = storedFigure(rs.value(r, LineCol::Price));
        l.amount = storedFigure(rs.value(r, LineCol::Amount));
        l.abs = textOf(rs.value(r, LineCol::Remark));
        out.lines.append(l);
    }
    out.storedCount = out.lines.size();
    if (!out.lines.isEmpty() && m_kind.id != VoucherKind::Id::StockIn && m_kind.id != VoucherKind::Id::Return) {
        out.pos3 = out.lines.first().ckcode;
        out.pos3Name = out.lines.first().deptName;
    }
    if (out.lines.isEmpty() && m_kind.id == VoucherKind::Id::Loss && !header.dept.isEmpty()) {
        // A loss voucher without lines still names its department in the header.
        out.pos3 = header.dept;
        out.pos3Name = db.scalar(QStringLiteral("SELECT name FROM bmzd WHERE bmcode=?"), {out.pos3}).toString();
    }
    if (!out.lines.isEmpty()) {
        const QVariant sum = db.scalar(QStringLiteral("SELECT sum(ckv.amount) FROM ckv") + where, params);
        out.total = sum.toDouble();
    }
    return out;
}

QString VoucherStore::lookupName(VoucherKind::Lookup set, const QString& code) const {
    const RecordSet* rs = nullptr;
    QString column = QStringLiteral("bmcode");
    switch (set) {
    case VoucherKind::Lookup::Suppliers:
        rs = &m_session.rs_gysbm;
        column = QStringLiteral("wlcode");
        break;
    case VoucherKind::Lookup::PurchasingDepts: rs = &m_session.rs_cgbm; break;
    case VoucherKind::Lookup::UsingDepts: rs = &m_session.rs_lybm; break;
    case VoucherKind::Lookup::None: return {};
    }
    if (code.isEmpty()) return {};
    const int r = rs->indexOf(column, code);
    return r < 0 ? QString() : rs->value(r, QStringLiteral("name")).toString();
}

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
    const RecordSet found = db.queryPrepared(
        QStringLiteral("SELECT 1, headcode FROM spzd WHERE headcode = ANY(?::text[]) "
                       "UNION ALL SELECT 2, bmcode FROM bmzd WHERE bmcode = ANY(?::text[])"),
        {textArray(goodsCodes), textArray(deptCodes)});
    for (int r = 0; r < found.rowCount(); ++r)
        (found.value(r, 0).toInt() == 1 ? goods : depts).insert(found.value(r, 1).toString(), true);
}

bool VoucherStore::goodsExists(const QString& headcode) const {
    return !headcode.isEmpty() &&
           m_session.db_conn().scalar(QStringLiteral("SELECT count(*) FROM spzd WHERE headcode=?"), {headcode}).toInt() > 0;
}

bool VoucherStore::departmentExists(const QString& bmcode) const {
    return !bmcode.isEmpty() &&
           m_session.db_conn().scalar(QStringLiteral("SELECT count(*) FROM bmzd WHERE bmcode=?"), {bmcode}).toInt() > 0;
}

// What one save writes: the period and number the voucher is stored under, the header row, the date as
// stored and how the attempt went.
struct VoucherStore::SaveTarget {
    SaveMode mode = SaveMode::New;
    int year = 0;
    QString month;
    int number = 0;
    qint64 codeId = 0;
    QDate date;
    QVariant rc;              // the date as stored
    bool renumbered = false;  // the drawn number was taken
    bool commitSent = false;
    QVariantList voucher() const { return {number, year, month}; }
};

std::optional<VoucherRefusal> VoucherStore::checkSave(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                      SaveMode mode) const {
    if (auto r = validateHeader(header, mode != SaveMode::Browse)) return r;
    if (auto r = validateLines(header, grid)) return r;
    if (mode != SaveMode::New && header.codeId == 0)
        return VoucherRefusal{Refusal{QStringLiteral("当前没有可保存的单据"), MsgIcon::Critical, kNoField}};
    return std::nullopt;
}

std::optional<VoucherRefusal> VoucherStore::placeInPeriod(VoucherHeader& header, SaveTarget& t) {
    Connection& db = m_session.db_conn();
    // The date rules hold for every save, not only for Enter in the date box: a future date is refused
    // here, a closed period inside the write's transaction (refuseClosedPeriod).
    t.date = header.date;
    const QString dateText = header.text(HeaderPos::Date);
    if (t.date.isValid() && t.date > m_session.today())
        return VoucherRefusal{Refusal{dateText + QStringLiteral("大于现日期！"), MsgIcon::Critical, HeaderPos::Date}};
    t.year = header.year;
    t.month = header.month();
    t.number = header.number;
    t.codeId = header.codeId;
    t.rc = dateOf(header.date);
    const auto p = periodOf(db, t.date);
    if (!p || (p->year == t.year && p->month() == t.month)) return std::nullopt;
    if (t.mode != SaveMode::New)
        return VoucherRefusal{Refusal{dateText + QStringLiteral("不在本单据的会计期间内！"), MsgIcon::Critical,
                                      HeaderPos::Date}};
    // A new voucher belongs to its date's period and takes that period's next number.
    t.year = p->year;
    t.month = p->month();
    t.number = nextNumber(db, t.year, t.month);
    header.year = t.year;
    header.period = p->ye;
    header.number = t.number;
    return std::nullopt;
}

void VoucherStore::headerColumns(const VoucherHeader& header, QStringList& cols, QVariantList& vals) const {
    auto add = [&](const QString& c, const QVariant& v) {
        cols << c;
        vals << v;
    };
    // Hand number and checker are written only when given: clearing the box keeps the name. The poster is
    // written by 记账 and 取消记账 alone (PostingLock).
    if (header.handNumber) add(QStringLiteral("voucher_n"), *header.handNumber);
    if (m_kind.writesWlcode) add(QStringLiteral("wlcode"), nullIfEmpty(header.party));
    if (m_kind.writesBmcode) add(QStringLiteral("bmcode"), nullIfEmpty(header.dept));
    if (!header.checker.isEmpty()) add(QStringLiteral("\"check\""), header.checker);
    if (m_kind.writesHeaderBj) add(QStringLiteral("bj"), m_kind.bj);
}

void VoucherStore::insertHeader(Connection& db, const VoucherHeader& header, SaveTarget& t) {
    QStringList cols{QStringLiteral("dj_id"), QStringLiteral("rc"), QStringLiteral("mark_c"), QStringLiteral("year"),
                     QStringLiteral("month")};
    QVariantList vals{t.number, t.rc, nullIfEmpty(header.maker), t.year, t.month};
    headerColumns(header, cols, vals);
    const QString sql = QStringLiteral("INSERT INTO code(") + cols.join(',') + QStringLiteral(") VALUES (") +
                        QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(',') + ')';
    // The number drawn at New may have been taken by another window meanwhile (on a server the insert
    // waits for their commit): the period's unique index refuses it, the insert is undone to its
    // savepoint and made again with the next free number.
    for (int clash = 0;; ++clash) {
        vals[0] = t.number;
        try {
            Transaction insertPoint(db);
            t.codeId = db.insert(sql, vals);
            insertPoint.commit();
            return;
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Constraint || clash >= kRenumberTries ||
                !numberTaken(db, t.year, t.month, t.number))
                throw;
        }
        t.number = nextNumber(db, t.year, t.month);
        t.renumbered = true;
    }
}

void VoucherStore::updateHeader(Connection& db, const VoucherHeader& header, const SaveTarget& t) {
    QStringList cols{QStringLiteral("rc"), QStringLiteral("mark_c"), QStringLiteral("year"), QStringLiteral("month")};
    QVariantList vals{t.rc, nullIfEmpty(header.maker), t.year, t.month};
    headerColumns(header, cols, vals);
    QStringList sets;
    for (const QString& c : std::as_const(cols)) sets << c + QStringLiteral("=?");
    db.exec(QStringLiteral("UPDATE code SET ") + sets.join(',') + QStringLiteral(" WHERE id=?"), vals << t.codeId);
}

qint64 VoucherStore::writeLineRow(Connection& db, const SaveTarget& t, qint64 id, const VoucherLine& l,
                                  const QVariant& dept, int sign, const QVariant& pairId) {
    QStringList cols{QStringLiteral("headcode"), QStringLiteral("ckcode"), QStringLiteral("spdw"),
                     QStringLiteral("price"),    QStringLiteral("count"),  QStringLiteral("amount")};
    QVariantList vals{l.headcode, dept, nullIfEmpty(l.spdw), figureOf(l.price), figureOf(l.count), figureOf(l.amount)};
    if (!l.abs.isEmpty()) {
        cols << QStringLiteral("abs");
        vals << l.abs;
    }
    if (m_kind.writesLineKind) {
        cols << QStringLiteral("bj") << QStringLiteral("vals");
        vals << m_kind.bj << sign;
    }
    if (!pairId.isNull()) {
        cols << QStringLiteral("pair_id");
        vals << pairId;
    }
    // Update by id when given and still the voucher's, else insert.
    if (id > 0) {
        QStringList sets;
        for (const QString& c : std::as_const(cols)) sets << c + QStringLiteral("=?");
        const int n = db.exec(QStringLiteral("UPDATE ckv SET ") + sets.join(',') +
                                  QStringLiteral(" WHERE id=? AND dj_id=? AND year=? AND month=?"),
                              QVariantList(vals) << id << t.voucher());
        if (n > 0) return id;
    }
    cols << QStringLiteral("dj_id") << QStringLiteral("year") << QStringLiteral("month") << QStringLiteral("rc");
    vals << t.voucher() << t.rc;
    return db.insert(QStringLiteral("INSERT INTO ckv(") + cols.join(',') + QStringLiteral(") VALUES (") +
                         QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(',') + ')',
                     vals);
}

void VoucherStore::writeLines(Connection& db, const VoucherHeader& header, const QList<VoucherLine>& grid,
                              const SaveTarget& t) {
    const bool transfer = m_kind.id == VoucherKind::Id::Transfer;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        const qint64 id = l.id.value_or(0);
        QString oldGoods;
        if (transfer && id > 0)
            oldGoods = db.scalar(QStringLiteral("SELECT headcode FROM ckv WHERE id=?"), {id}).toString();
        const QVariant dept = m_kind.lineDept == VoucherKind::LineDept::PerLine
                                  ? nullIfEmpty(l.ckcode)
                                  : nullIfEmpty(header.dept);
        const qint64 shown = writeLineRow(db, t, id, l, dept, m_kind.vals, QVariant());
        if (transfer) writeTransferPartner(db, header, t, l, shown, shown == id ? oldGoods : QString());
    }
}

void VoucherStore::writeTransferPartner(Connection& db, const VoucherHeader& header, const SaveTarget& t,
                                        const VoucherLine& l, qint64 shown, const QString& oldGoods) {
    // The partner row of the shown row: linked by pair_id; an older unlinked partner is found by the
    // goods code the shown row had before this save.
    qint64 partner =
        db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id=? AND vals=? ORDER BY id"), {shown, -1}).toLongLong();
    if (partner == 0 && !oldGoods.isEmpty())
        partner = db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id IS NULL AND vals=? AND bj=? AND "
                                           "dj_id=? AND year=? AND month=? AND headcode=? ORDER BY id"),
                            QVariantList{-1, m_kind.bj} << t.voucher() << oldGoods)
                      .toLongLong();
    writeLineRow(db, t, partner, l, nullIfEmpty(header.party), -m_kind.vals, shown);
}

void VoucherStore::applyHeaderDepartments(Connection& db, const VoucherHeader& header, const SaveTarget& t) {
    if (m_kind.lineDept == VoucherKind::LineDept::PerLine) return;
    // The header departments hold for every line of the voucher, also lines not shown in the grid.
    db.exec(QStringLiteral("UPDATE ckv SET ckcode=? WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=?"),
            QVariantList{nullIfEmpty(header.dept), m_kind.bj, m_kind.vals} << t.voucher());
    if (m_kind.id != VoucherKind::Id::Transfer) return;
    db.exec(QStringLiteral("UPDATE ckv SET ckcode=? WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=?"),
            QVariantList{nullIfEmpty(header.party), m_kind.bj, -m_kind.vals} << t.voucher());
    // A partner whose shown row is gone is removed with it.
    db.exec(QStringLiteral("DELETE FROM ckv WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=? "
                           "AND pair_id IS NOT NULL AND pair_id NOT IN (SELECT id FROM ckv WHERE bj=? "
                           "AND vals=? AND dj_id=? AND year=? AND month=?)"),
            QVariantList{m_kind.bj, -1} << t.voucher() << m_kind.bj << 1 << t.voucher());
}

std::optional<Refusal> VoucherStore::writeVoucher(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                  SaveTarget& t) {
    Connection& db = m_session.db_conn();
    // One transaction (READ COMMITTED on a server).
    Transaction tx(db);
    // A closed period is refused here, in the transaction: also when another operator closed it a moment
    // ago. The period's calendar row stays held to the commit, so new vouchers of one period also take
    // their numbers one after the other (on a server the other saves of the period queue here instead of
    // racing for the same next number).
    if (auto r = refuseClosedPeriod(db, t.year, t.month, t.date)) return r;
    // An edited voucher's own stored period and date count as well.
    if (t.mode != SaveMode::New)
        if (auto r = refuseClosedStored(db, header)) return r;
    const VoucherHistory::Key stored = t.mode == SaveMode::New ? VoucherHistory::Key{m_kind.bj, 0, QString(), 0} : storedKey(db, header);
    if (auto r = StockCheck::refuse(db, stored, plannedMoves(header, grid), m_accepted)) return r;
    const QString before = VoucherHistory::snapshot(db, stored);
    if (t.mode == SaveMode::New) insertHeader(db, header, t);
    else if (t.mode == SaveMode::Edit) updateHeader(db, header, t);
    if (t.mode != SaveMode::New) {
        // The lines belong to the stored number and period.
        const RecordSet h = db.query(QStringLiteral("SELECT dj_id, year, month FROM code WHERE id=?"), {t.codeId});
        if (h.isEmpty()) throw DbError(-1, QStringLiteral("单据已被删除"));
        t.number = h.value(0, 0).toInt();
    }
    writeLines(db, header, grid, t);
    applyHeaderDepartments(db, header, t);
    const VoucherHistory::Key saved{m_kind.bj, t.year, t.month, t.number};
    VoucherHistory::write(m_session, t.mode == SaveMode::New ? QStringLiteral("新增") : QStringLiteral("修改"), saved,
                          before, VoucherHistory::snapshot(db, saved));
    t.commitSent = true;
    tx.commit();
    return std::nullopt;
}

VoucherStore::SaveResult VoucherStore::save(VoucherHeader& header, const QList<VoucherLine>& grid, SaveMode mode) {
    SaveResult result;
    if ((result.refusal = checkSave(header, grid, mode))) return result;
    const VoucherHeader given = header;
    SaveTarget drawn;
    drawn.mode = mode;
    if ((result.refusal = placeInPeriod(header, drawn))) return result;
    // A save the server chose as the loser of a conflict, or whose connection broke before COMMIT, has
    // stored nothing and runs again from the start. A connection lost after COMMIT was sent is reported.
    SaveTarget t;
    std::optional<Refusal> refused;
    for (int attempt = 1;; ++attempt) {
        t = drawn;
        try {
            refused = writeVoucher(header, grid, t);
            break;
        } catch (const DbError& e) {
            if (attempt >= kSaveTries || !canRunAgain(e, t.commitSent)) throw;
        }
    }
    if (refused) {
        // Refused inside the transaction: nothing was written, the header keeps its texts.
        header = given;
        result.refusal = VoucherRefusal{*refused};
        return result;
    }
    result.renumbered = t.renumbered;
    if (t.renumbered)
        result.notice = QStringLiteral("单据号 ") + QString::number(header.number) +
                        QStringLiteral(" 已被其他单据使用，本单据已保存为 ") + QString::number(t.number) +
                        QStringLiteral(" 号！");
    header.number = t.number;
    header.codeId = t.codeId;
    result.ok = true;
    result.codeId = t.codeId;
    result.dj_id = t.number;
    return result;
}

QList<StockCheck::Move> VoucherStore::plannedMoves(const VoucherHeader& header, const QList<VoucherLine>& grid) const {
    QList<StockCheck::Move> moves;
    if (m_kind.id == VoucherKind::Id::StockIn) return moves;
    for (const VoucherLine& l : grid) {
        if (l.isBlank()) continue;
        const double n = l.count.value_or(0);
        switch (m_kind.id) {
        case VoucherKind::Id::Transfer:
            moves << StockCheck::Move{header.party, l.headcode, -n} << StockCheck::Move{header.dept, l.headcode, n};
            break;
        case VoucherKind::Id::Loss: moves << StockCheck::Move{header.dept, l.headcode, -n}; break;
        default: moves << StockCheck::Move{l.ckcode, l.headcode, -n}; break;
        }
    }
    return moves;
}

QList<StockCheck::Shortfall> VoucherStore::stockShortfalls(const VoucherHeader& header, const QList<VoucherLine>& grid,
                                                           SaveMode mode) {
    Connection& db = m_session.db_conn();
    if (m_kind.id == VoucherKind::Id::StockIn || StockCheck::mode(db) != StockCheck::Mode::Ask) return {};
    // A save the checks refuse asks nothing: the refusal comes first.
    if (checkSave(header, grid, mode)) return {};
    return StockCheck::shortfalls(db, mode == SaveMode::New ? VoucherHistory::Key{m_kind.bj, 0, QString(), 0} : storedKey(db, header),
                                  plannedMoves(header, grid));
}

VoucherHistory::Key VoucherStore::storedKey(Connection& db, const VoucherHeader& header) const {
    VoucherHistory::Key k{m_kind.bj, header.year, header.month(), header.number};
    if (header.codeId <= 0) return k;
    const RecordSet h = db.query(QStringLiteral("SELECT dj_id, year, month FROM code WHERE id=?"), {header.codeId});
    if (!h.isEmpty()) k = {m_kind.bj, h.value(0, 1).toInt(), textOf(h.value(0, 2)), h.value(0, 0).toInt()};
    return k;
}

int VoucherStore::storedLineCount(const VoucherHeader& header) {
    if (!header.identifies()) return 0;
    const QVariantList params = m_kind.lineFilterValues()
                                << header.number << header.year << header.month();
    return m_session.db_conn()
        .scalar(QStringLiteral("SELECT count(*) FROM ckv WHERE ") + m_kind.lineFilter() +
                    QStringLiteral(" AND dj_id=? AND year=? AND month=?"),
                params)
        .toInt();
}

std::optional<Refusal> VoucherStore::refuseClosedStored(Connection& db, const VoucherHeader& header) {
    int year = header.year;
    QString month = header.month();
    QDate date;
    const RecordSet stored =
        header.codeId > 0
            ? db.query(QStringLiteral("SELECT year, month, rc FROM code WHERE id=?"), {header.codeId})
            : db.query(QStringLiteral("SELECT year, month, rc FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                       {m_kind.bj, header.number, header.year, header.month()});
    if (!stored.isEmpty()) {
        year = stored.value(0, 0).toInt();
        month = textOf(stored.value(0, 1));
        date = parseVoucherDate(textOf(stored.value(0, 2)));
    }
    if (auto r = refuseClosedPeriod(db, year, month, date)) return r;
    // The lines are found by the header's number and period: they count too when they differ.
    if (header.identifies() && (header.year != year || header.month() != month))
        if (auto r = refuseClosedPeriod(db, header.year, header.month(), QDate())) return r;
    return PostingLock::refuseChange(db, header.codeId, m_kind.bj, header.number, header.year, header.month());
}

void VoucherStore::removeVoucher(Connection& db, const VoucherHeader& header) {
    if (header.identifies())
        db.exec(QStringLiteral("DELETE FROM ckv WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                {m_kind.bj, header.number, header.year, header.month()});
    if (header.codeId > 0)
        db.exec(QStringLiteral("DELETE FROM code WHERE id=?"), {header.codeId});
    else if (header.identifies())
        db.exec(QStringLiteral("DELETE FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                {m_kind.bj, header.number, header.year, header.month()});
}

std::optional<Refusal> VoucherStore::deleteVoucher(const VoucherHeader& header) {
    Connection& db = m_session.db_conn();
    Transaction tx(db);
    if (auto r = refuseClosedStored(db, header)) return r;
    const VoucherHistory::Key key = storedKey(db, header);
    const QString before = VoucherHistory::snapshot(db, key);
    removeVoucher(db, header);
    VoucherHistory::write(m_session, QStringLiteral("删除"), key, before, {});
    tx.commit();
    return std::nullopt;
}

VoucherStore::DeleteResult VoucherStore::deleteLine(const VoucherHeader& header, std::optional<qint64> lineId) {
    using O = DeleteOutcome;
    if (!header.identifies() && header.codeId == 0) return {lineId ? O::Nothing : O::GridRowOnly, std::nullopt};
    const qint64 id = lineId.value_or(0);
    Connection& db = m_session.db_conn();
    Transaction tx(db);
    const int stored = storedLineCount(header);
    // An unsaved grid row of a voucher with stored lines: nothing stored changes.
    if (id <= 0 && stored > 0) return {O::GridRowOnly, std::nullopt};
    if (auto r = refuseClosedStored(db, header)) return {O::Refused, r};
    const VoucherHistory::Key key = storedKey(db, header);
    const QString before = VoucherHistory::snapshot(db, key);
    if (id <= 0 || stored <= 1) {
        // The last stored line, or a voucher without any, takes the header with it.
        removeVoucher(db, header);
        VoucherHistory::write(m_session, QStringLiteral("删除"), key, before, {});
        tx.commit();
        return {O::VoucherDeleted, std::nullopt};
    }
    const QVariantList voucher{header.number, header.year, header.month()};
    const QString goods = db.scalar(QStringLiteral("SELECT headcode FROM ckv WHERE id=?"), {id}).toString();
    const int n = db.exec(QStringLiteral("DELETE FROM ckv WHERE id=? AND bj=? AND dj_id=? AND year=? AND month=?"),
                          QVariantList{id, m_kind.bj} << voucher);
    if (n > 0 && m_kind.id == VoucherKind::Id::Transfer) {
        const int p = db.exec(QStringLiteral("DELETE FROM ckv WHERE pair_id=? AND vals=?"), {id, -1});
        if (p == 0) {
            // An older partner without link: the first unlinked -1 row of the same goods item.
            const QVariant old = db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id IS NULL AND vals=? AND "
                                                          "bj=? AND dj_id=? AND year=? AND month=? AND headcode=? "
                                                          "ORDER BY id"),
                                           QVariantList{-1, m_kind.bj} << voucher << goods);
            if (!old.isNull()) db.exec(QStringLiteral("DELETE FROM ckv WHERE id=?"), {old});
        }
    }
    if (n > 0) VoucherHistory::write(m_session, QStringLiteral("删除行"), key, before, VoucherHistory::snapshot(db, key));
    tx.commit();
    return {n > 0 ? O::LineDeleted : O::GridRowOnly, std::nullopt};
}

qint64 VoucherStore::findCodeId(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return 0;
    // Hand numbers and voucher numbers are numbers: a text that is none finds nothing.
    const auto n = parseNumber(t);
    if (!n) return 0;
    const double d = *n;
    const QVariant wanted = d == std::floor(d) && std::fabs(d) < 9e15 ? QVariant(qint64(d)) : QVariant(d);
    Connection& db = m_session.db_conn();
    for (const char* column : {"voucher_n", "dj_id"}) {
        const QVariant id = db.scalar(QStringLiteral("SELECT id FROM code WHERE bj=? AND ") +
                                          QString::fromLatin1(column) +
                                          QStringLiteral("=? ORDER BY year, CAST(month AS INTEGER), dj_id LIMIT 1"),
                                      {m_kind.bj, wanted});
        if (!id.isNull()) return id.toLongLong();
    }
    return 0;
}

VoucherStore::NavResult VoucherStore::navigate(int button, int currentRow, int rowCount, bool firstPrevEnabled,
                                               bool nextLastEnabled) {
    NavResult r;
    r.row = currentRow;
    r.firstPrevEnabled = firstPrevEnabled;
    r.nextLastEnabled = nextLastEnabled;
    if (rowCount <= 1) return r;
    r.moved = true;
    switch (button) {
    case 0:
        r.row = 0;
        r.firstPrevEnabled = false;
        r.nextLastEnabled = true;
        break;
    case 1:
        r.row = currentRow - 1;
        r.firstPrevEnabled = r.nextLastEnabled = true;
        if (r.row < 0) {
            r.row = 0;
            r.firstPrevEnabled = false;
        }
        break;
    case 2:
        r.row = currentRow + 1;
        r.firstPrevEnabled = r.nextLastEnabled = true;
        if (r.row >= rowCount) {
            r.row = rowCount - 1;
            r.nextLastEnabled = false;
        }
        break;
    default:
        r.row = rowCount - 1;
        r.firstPrevEnabled = true;
        r.nextLastEnabled = false;
        break;
    }
    return r;
}

}  // namespace tv
