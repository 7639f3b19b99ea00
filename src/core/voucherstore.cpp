#include "core/voucherstore.h"

#include "core/fieldcheck.h"
#include "core/session.h"
#include "store/connection.h"
#include "core/numbering.h"

#include <QDate>
#include <QHash>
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

// A number typed in the header or the grid, bound as a number (integer when it is one).
QVariant numberOf(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty()) return {};
    bool ok = false;
    const qlonglong i = t.toLongLong(&ok);
    if (ok) return i;
    if (const auto d = parseNumber(t)) return *d;
    return t;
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

// Finite numbers only: "inf", "nan" and "1e999" are not amounts.
bool isNumber(const QString& s) { return parseNumber(s).has_value(); }

// The voucher date as stored: yyyy-MM-dd when the text is a date.
QVariant dateOf(const QString& s) {
    const QDate d = parseVoucherDate(s);
    if (d.isValid()) return d.toString(QStringLiteral("yyyy-MM-dd"));
    return nullIfEmpty(s);
}

}  // namespace

QString VoucherLine::cell(int column) const {
    switch (column) {
    case 0: return id;
    case 1: return headcode;
    case 2: return goodsName;
    case 3: return ckcode;
    case 4: return deptName;
    case 5: return spdw;
    case 6: return count;
    case 7: return price;
    case 8: return amount;
    case 9: return abs;
    default: return {};
    }
}

void VoucherLine::setCell(int column, const QString& text) {
    switch (column) {
    case 0: id = text; break;
    case 1: headcode = text; break;
    case 2: goodsName = text; break;
    case 3: ckcode = text; break;
    case 4: deptName = text; break;
    case 5: spdw = text; break;
    case 6: count = text; break;
    case 7: price = text; break;
    case 8: amount = text; break;
    case 9: abs = text; break;
    default: break;
    }
}

bool VoucherLine::isBlank() const {
    for (int c = 0; c <= 9; ++c)
        if (!cell(c).trimmed().isEmpty()) return false;
    return true;
}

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
    return m_session.db_conn().query(
        QStringLiteral("SELECT * FROM code WHERE bj=? ORDER BY year, CAST(month AS INTEGER), dj_id"), {m_kind.bj});
}

VoucherHeader VoucherStore::headerFromRow(const RecordSet& headers, int row) const {
    VoucherHeader h;
    if (row < 0 || row >= headers.rowCount()) return h;
    h.codeId = headers.value(row, QStringLiteral("id")).toLongLong();
    for (int i = 0; i < 12; ++i) {
        const QString col = boundColumn(i);
        if (!col.isEmpty() && headers.columnIndex(col) >= 0) h.pos[i] = textOf(headers.value(row, col));
    }
    // Transfer and loss: the department positions are the lines' departments (loadLines); the loss
    // keeps its header department for a voucher without lines.
    if (m_kind.id == VoucherKind::Id::Transfer) {
        h.pos[HeaderPos::Party].clear();
        h.pos[HeaderPos::Dept].clear();
    } else if (m_kind.id == VoucherKind::Id::Loss) {
        h.pos[HeaderPos::Party].clear();
    }
    return h;
}

LoadedLines VoucherStore::loadLines(const VoucherHeader& header) {
    LoadedLines out;
    if (!header.identifies()) return out;
    Connection& db = m_session.db_conn();
    const QVariantList voucher{header.number().toLongLong(), header.month(), header.year().toLongLong()};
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
    for (int r = 0; r < rs.rowCount(); ++r) {
        VoucherLine l;
        for (int c = 0; c < 10; ++c) l.setCell(c, textOf(rs.value(r, c)));
        out.lines.append(l);
    }
    out.storedCount = out.lines.size();
    if (!out.lines.isEmpty() && m_kind.id != VoucherKind::Id::StockIn && m_kind.id != VoucherKind::Id::Return) {
        out.pos3 = out.lines.first().ckcode;
        out.pos3Name = out.lines.first().deptName;
    }
    if (out.lines.isEmpty() && m_kind.id == VoucherKind::Id::Loss && !header.pos[HeaderPos::Dept].isEmpty()) {
        // A loss voucher without lines still names its department in the header.
        out.pos3 = header.pos[HeaderPos::Dept];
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

std::optional<Refusal> VoucherStore::checkHeaderBox(int position, const QString& text) const {
    const QString col = boundColumn(position);
    const int row = col.isEmpty() ? -1 : m_headerDict.indexOf(QStringLiteral("colm_code"), col);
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

std::optional<VoucherRefusal> VoucherStore::validateHeader(const VoucherHeader& header, bool codesWritten) const {
    for (int i = 0; i < 12; ++i) {
        const int box = i;  // the header box of the position
        const QString col = boundColumn(i);
        const int row = col.isEmpty() ? -1 : m_headerDict.indexOf(QStringLiteral("colm_code"), col);
        if (row < 0)
            return VoucherRefusal{Refusal{QStringLiteral("单据表头第 ") + QString::number(i) +
                                              QStringLiteral(" 项没有字典定义"),
                                          MsgIcon::Critical, kNoField}};
        const QString caption = headerCaption(i, row);
        const QString nullbj = m_headerDict.value(row, QStringLiteral("nullbj")).toString();
        // No control characters in any header text (a NUL would cut it on a server).
        if (auto r = checkStoredText(header.pos[i], caption.trimmed(), 0, box)) return VoucherRefusal{*r};
        if (auto r = checkField(m_headerDict.value(row, QStringLiteral("colm_type")).toString(),
                                m_headerDict.value(row, QStringLiteral("colm_cd")).toInt(), header.pos[i], caption,
                                nullbj)) {
            r->field = box;
            return VoucherRefusal{*r};
        }
        if (auto r = wholeNumberCheck(i, header.pos[i], caption)) return VoucherRefusal{*r};
    }
    // A supplier or department code must be one its look-up holds: a code typed and left without Enter
    // is not stored unchecked.
    for (int i : {int(HeaderPos::Party), int(HeaderPos::Dept)}) {
        if (!codesWritten) break;
        const VoucherKind::Lookup set = i == HeaderPos::Party ? m_kind.pos2Lookup : m_kind.pos3Lookup;
        if (set == VoucherKind::Lookup::None || (i == HeaderPos::Party && !m_kind.pos2Visible)) continue;
        const QString code = header.pos[i].trimmed();
        if (code.isEmpty() || !lookupName(set, code).isEmpty()) continue;
        const QString message = (i == HeaderPos::Party ? m_kind.pos2NotFound : m_kind.pos3NotFound).trimmed();
        return VoucherRefusal{Refusal{message, MsgIcon::Critical, i}};
    }
    return std::nullopt;
}

std::optional<VoucherRefusal> VoucherStore::validateLines(const VoucherHeader& header,
                                                          const QList<VoucherLine>& grid) const {
    auto refuse = [&](const QString& text, int line = -1, int column = -1) {
        return VoucherRefusal{Refusal{text, MsgIcon::Information, line >= 0 ? int(VoucherField::Lines) : kNoField},
                              line, column};
    };
    int first = -1;
    for (int r = 0; r < grid.size(); ++r)
        if (!grid[r].isBlank()) {
            first = r;
            break;
        }
    if (first < 0) return refuse(kGoodsWrong, 0, 2);

    // The checks of the first line, with their own messages.
    const VoucherLine& l1 = grid[first];
    if (l1.headcode.trimmed().isEmpty()) return refuse(kGoodsWrong, first, LineCol::GoodsName);
    switch (m_kind.lineDept) {
    case VoucherKind::LineDept::PerLine:
        if (l1.ckcode.trimmed().isEmpty()) return refuse(m_kind.firstRowDeptMessage, first, LineCol::DeptName);
        break;
    case VoucherKind::LineDept::TransferPair:
        if (header.pos[HeaderPos::Party].trimmed().isEmpty() || header.pos[HeaderPos::Dept].trimmed().isEmpty()) {
            auto r = refuse(m_kind.firstRowDeptMessage);
            r.refusal.field = header.pos[HeaderPos::Party].trimmed().isEmpty() ? HeaderPos::Party : HeaderPos::Dept;
            return r;
        }
        break;
    case VoucherKind::LineDept::HeaderPos3:
        if (header.pos[HeaderPos::Dept].trimmed().isEmpty()) {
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
            const QString code = header.pos[i].trimmed();
            if (code.isEmpty() || departmentExists(code)) continue;
            const QString message = (i == HeaderPos::Party ? m_kind.pos2NotFound : m_kind.pos3NotFound).trimmed();
            auto r = refuse(message.isEmpty() ? m_kind.firstRowDeptMessage : message);
            r.refusal.icon = MsgIcon::Critical;
            r.refusal.field = i;
            return r;
        }
    }
    if (l1.count.trimmed().isEmpty() || l1.price.trimmed().isEmpty() || l1.amount.trimmed().isEmpty())
        return refuse(kMustNotBeEmpty, first,
                      l1.count.trimmed().isEmpty() ? 6 : l1.price.trimmed().isEmpty() ? 7 : 8);

    // Every further line: complete or fully empty.
    QHash<QString, bool> knownGoods, knownDepts;
    for (int r = first; r < grid.size(); ++r) {
        const VoucherLine& l = grid[r];
        if (l.isBlank()) continue;
        for (int c : m_kind.requiredColumns)
            if (l.cell(c).trimmed().isEmpty())
                return refuse(QStringLiteral("第 ") + QString::number(r + 1) +
                                  QStringLiteral(" 行数据不完整，请补全或清空该行后再保存！"),
                              r, c);
        const QString lineNo = QStringLiteral("第 ") + QString::number(r + 1) + QStringLiteral(" 行");
        // No control characters in the texts stored with the line (a NUL would cut them on a server).
        for (int c : {int(LineCol::GoodsCode), int(LineCol::DeptCode), int(LineCol::Unit), int(LineCol::Remark)})
            if (auto refusal = checkStoredText(l.cell(c), lineCaption(c)))
                return refuse(lineNo + refusal->text, r, c == LineCol::GoodsCode ? int(LineCol::GoodsName)
                                                          : c == LineCol::DeptCode ? int(LineCol::DeptName)
                                                                                   : c);
        for (int c : {6, 7, 8})
            if (!isNumber(l.cell(c)))
                return refuse(lineNo + QStringLiteral("的数量、单价或金额不是数字，请重新输入！"), r, c);
        // Quantities, prices and amounts within the range a sum of them stays exact in.
        for (int c : {6, 7, 8})
            if (auto refusal = checkFigure(*parseNumber(l.cell(c)), lineCaption(c)))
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
        // Texts within the lengths of the field dictionary, like the header's.
        for (int d = 0; d < m_lineDict.rowCount(); ++d) {
            const int c = lineColumnOf(m_lineDict.value(d, QStringLiteral("colm_code")).toString());
            if (c < 0) continue;
            if (auto refusal = checkField(m_lineDict.value(d, QStringLiteral("colm_type")).toString(),
                                          m_lineDict.value(d, QStringLiteral("colm_cd")).toInt(), l.cell(c),
                                          m_lineDict.value(d, QStringLiteral("colm_name")).toString(),
                                          QStringLiteral("0")))
                return refuse(refusal->text, r, c);
        }
    }
    return std::nullopt;
}

QString VoucherStore::lineCaption(int column) const {
    for (int d = 0; d < m_lineDict.rowCount(); ++d)
        if (lineColumnOf(m_lineDict.value(d, QStringLiteral("colm_code")).toString()) == column)
            return m_lineDict.value(d, QStringLiteral("colm_name")).toString().trimmed();
    return column == LineCol::Remark ? QStringLiteral("备注") : QString();
}

bool VoucherStore::goodsExists(const QString& headcode) const {
    return !headcode.isEmpty() &&
           m_session.db_conn().scalar(QStringLiteral("SELECT count(*) FROM spzd WHERE headcode=?"), {headcode}).toInt() > 0;
}

bool VoucherStore::departmentExists(const QString& bmcode) const {
    return !bmcode.isEmpty() &&
           m_session.db_conn().scalar(QStringLiteral("SELECT count(*) FROM bmzd WHERE bmcode=?"), {bmcode}).toInt() > 0;
}

VoucherStore::SaveResult VoucherStore::save(VoucherHeader& header, const QList<VoucherLine>& grid, SaveMode mode) {
    SaveResult result;
    if ((result.refusal = validateHeader(header, mode != SaveMode::Browse))) return result;
    if ((result.refusal = validateLines(header, grid))) return result;
    if (mode != SaveMode::New && header.codeId == 0) {
        result.refusal = VoucherRefusal{Refusal{QStringLiteral("当前没有可保存的单据"), MsgIcon::Critical, kNoField}};
        return result;
    }

    Connection& db = m_session.db_conn();
    // The date rules hold for every save, not only for Enter in the date box: a future date is refused
    // here, a closed period inside the write's transaction (refuseClosedPeriod).
    const VoucherHeader given = header;
    const QDate date = parseVoucherDate(header.pos[HeaderPos::Date]);
    const QString dateText = date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : header.pos[HeaderPos::Date];
    if (date.isValid() && date > m_session.today()) {
        result.refusal = VoucherRefusal{
            Refusal{dateText + QStringLiteral("大于现日期！"), MsgIcon::Critical, HeaderPos::Date}};
        return result;
    }
    int year = header.year().toInt();
    QString month = header.month();
    int number = header.number().toInt();
    if (const auto p = periodOf(db, date); p && (p->year != year || p->month() != month)) {
        if (mode == SaveMode::New) {
            // A new voucher belongs to its date's period and takes that period's next number.
            year = p->year;
            month = p->month();
            number = nextNumber(db, year, month);
            header.pos[HeaderPos::Year] = QString::number(year);
            header.pos[HeaderPos::Period] = month;
            header.pos[HeaderPos::Number] = QString::number(number);
        } else {
            result.refusal = VoucherRefusal{Refusal{dateText + QStringLiteral("不在本单据的会计期间内！"),
                                                    MsgIcon::Critical, HeaderPos::Date}};
            return result;
        }
    }
    qint64 codeId = header.codeId;
    const QVariant rc = dateOf(header.pos[HeaderPos::Date]);
    const bool transfer = m_kind.id == VoucherKind::Id::Transfer;
    bool commitSent = false;
    // The writing of the voucher, in one transaction (READ COMMITTED on a server).
    auto write = [&] {
        Transaction tx(db);
        // A closed period is refused here, in the transaction: also when another operator closed it a
        // moment ago. The period's calendar row stays held to the commit, so new vouchers of one period
        // also take their numbers one after the other (on a server the other saves of the period queue
        // here instead of racing for the same next number).
        if (auto r = refuseClosedPeriod(db, year, month, date)) {
            result.refusal = VoucherRefusal{*r};
            return;
        }
        if (mode != SaveMode::New) {
            // The stored voucher's own period and date count as well.
            if (auto r = refuseClosedStored(db, header)) {
                result.refusal = VoucherRefusal{*r};
                return;
            }
        }

        if (mode == SaveMode::New) {
            QStringList cols{QStringLiteral("dj_id"), QStringLiteral("rc"), QStringLiteral("mark_c"),
                             QStringLiteral("year"), QStringLiteral("month")};
            QVariantList vals{number, rc, nullIfEmpty(header.pos[HeaderPos::Maker]), year, month};
            auto add = [&](const QString& c, const QVariant& v) {
                cols << c;
                vals << v;
            };
            if (!header.pos[HeaderPos::HandNumber].isEmpty()) add(QStringLiteral("voucher_n"), numberOf(header.pos[HeaderPos::HandNumber]));
            if (m_kind.writesWlcode) add(QStringLiteral("wlcode"), nullIfEmpty(header.pos[HeaderPos::Party]));
            if (m_kind.writesBmcode) add(QStringLiteral("bmcode"), nullIfEmpty(header.pos[HeaderPos::Dept]));
            if (!header.pos[HeaderPos::Checker].isEmpty()) add(QStringLiteral("\"check\""), header.pos[HeaderPos::Checker]);
            if (!header.pos[HeaderPos::Poster].isEmpty()) add(QStringLiteral("keep_acc"), header.pos[HeaderPos::Poster]);
            if (m_kind.writesHeaderBj) add(QStringLiteral("bj"), m_kind.bj);
            const QString insertHeader = QStringLiteral("INSERT INTO code(") + cols.join(',') +
                                         QStringLiteral(") VALUES (") +
                                         QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(',') + ')';
            // The number drawn at New may have been taken by another window meanwhile (on a server the
            // insert waits for their commit): the period's unique index refuses it, the insert is undone
            // to its savepoint and made again with the next free number.
            for (int clash = 0;; ++clash) {
                vals[0] = number;
                try {
                    Transaction insertPoint(db);
                    codeId = db.insert(insertHeader, vals);
                    insertPoint.commit();
                    break;
                } catch (const DbError& e) {
                    if (e.kind() != DbError::Kind::Constraint || clash >= kRenumberTries ||
                        !numberTaken(db, year, month, number))
                        throw;
                }
                number = nextNumber(db, year, month);
                result.renumbered = true;
            }
        } else if (mode == SaveMode::Edit) {
            QStringList sets{QStringLiteral("rc=?"), QStringLiteral("mark_c=?"), QStringLiteral("year=?"),
                             QStringLiteral("month=?")};
            QVariantList vals{rc, nullIfEmpty(header.pos[HeaderPos::Maker]), year, month};
            auto set = [&](const QString& c, const QVariant& v) {
                sets << c + QStringLiteral("=?");
                vals << v;
            };
            // Hand number, checker and poster are written only when given: clearing the box keeps the name.
            if (!header.pos[HeaderPos::HandNumber].isEmpty()) set(QStringLiteral("voucher_n"), numberOf(header.pos[HeaderPos::HandNumber]));
            if (m_kind.writesWlcode) set(QStringLiteral("wlcode"), nullIfEmpty(header.pos[HeaderPos::Party]));
            if (m_kind.writesBmcode) set(QStringLiteral("bmcode"), nullIfEmpty(header.pos[HeaderPos::Dept]));
            if (!header.pos[HeaderPos::Checker].isEmpty()) set(QStringLiteral("\"check\""), header.pos[HeaderPos::Checker]);
            if (!header.pos[HeaderPos::Poster].isEmpty()) set(QStringLiteral("keep_acc"), header.pos[HeaderPos::Poster]);
            if (m_kind.writesHeaderBj) set(QStringLiteral("bj"), m_kind.bj);
            vals << codeId;
            db.exec(QStringLiteral("UPDATE code SET ") + sets.join(',') + QStringLiteral(" WHERE id=?"), vals);
        }
        if (mode != SaveMode::New) {
            // The lines belong to the stored number and period.
            const RecordSet h = db.query(QStringLiteral("SELECT dj_id, year, month FROM code WHERE id=?"), {codeId});
            if (h.isEmpty()) throw DbError(-1, QStringLiteral("单据已被删除"));
            number = h.value(0, 0).toInt();
        }

        const QVariantList voucher{number, year, month};
        auto lineDept = [&](const VoucherLine& l) -> QVariant {
            switch (m_kind.lineDept) {
            case VoucherKind::LineDept::PerLine: return nullIfEmpty(l.ckcode);
            case VoucherKind::LineDept::TransferPair:
            case VoucherKind::LineDept::HeaderPos3: return nullIfEmpty(header.pos[HeaderPos::Dept]);
            }
            return {};
        };
        // Writes one row: update by id when given and still the voucher's, else insert. Returns its id.
        auto writeRow = [&](qint64 id, const VoucherLine& l, const QVariant& dept, int sign,
                            const QVariant& pairId) -> qint64 {
            QStringList cols{QStringLiteral("headcode"), QStringLiteral("ckcode"), QStringLiteral("spdw"),
                             QStringLiteral("price"), QStringLiteral("count"), QStringLiteral("amount")};
            QVariantList vals{l.headcode, dept, nullIfEmpty(l.spdw), numberOf(l.price), numberOf(l.count),
                              numberOf(l.amount)};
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
            if (id > 0) {
                QStringList sets;
                for (const QString& c : cols) sets << c + QStringLiteral("=?");
                const int n = db.exec(QStringLiteral("UPDATE ckv SET ") + sets.join(',') +
                                          QStringLiteral(" WHERE id=? AND dj_id=? AND year=? AND month=?"),
                                      QVariantList(vals) << id << voucher);
                if (n > 0) return id;
            }
            cols << QStringLiteral("dj_id") << QStringLiteral("year") << QStringLiteral("month") << QStringLiteral("rc");
            vals << voucher << rc;
            return db.insert(QStringLiteral("INSERT INTO ckv(") + cols.join(',') + QStringLiteral(") VALUES (") +
                                 QStringList(QList<QString>(cols.size(), QStringLiteral("?"))).join(',') + ')',
                             vals);
        };

        for (const VoucherLine& l : grid) {
            if (l.isBlank()) continue;
            const qint64 id = l.id.trimmed().toLongLong();
            QString oldGoods;
            if (transfer && id > 0)
                oldGoods = db.scalar(QStringLiteral("SELECT headcode FROM ckv WHERE id=?"), {id}).toString();
            const qint64 shown = writeRow(id, l, lineDept(l), m_kind.vals, QVariant());
            if (!transfer) continue;
            // The partner row of this shown row: linked by pair_id; an older unlinked partner is found
            // by the goods code the shown row had before this save.
            qint64 partner = db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id=? AND vals=? ORDER BY id"),
                                       {shown, -1})
                                 .toLongLong();
            if (partner == 0 && shown == id && !oldGoods.isEmpty())
                partner = db.scalar(QStringLiteral("SELECT id FROM ckv WHERE pair_id IS NULL AND vals=? AND bj=? AND "
                                                   "dj_id=? AND year=? AND month=? AND headcode=? ORDER BY id"),
                                    QVariantList{-1, m_kind.bj} << voucher << oldGoods)
                              .toLongLong();
            writeRow(partner, l, nullIfEmpty(header.pos[HeaderPos::Party]), -m_kind.vals, shown);
        }

        if (m_kind.lineDept != VoucherKind::LineDept::PerLine) {
            // The header departments hold for every line of the voucher, also lines not shown in the grid.
            db.exec(QStringLiteral("UPDATE ckv SET ckcode=? WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=?"),
                    QVariantList{nullIfEmpty(header.pos[HeaderPos::Dept]), m_kind.bj, m_kind.vals} << voucher);
            if (transfer) {
                db.exec(QStringLiteral("UPDATE ckv SET ckcode=? WHERE bj=? AND vals=? AND dj_id=? AND year=? AND "
                                       "month=?"),
                        QVariantList{nullIfEmpty(header.pos[HeaderPos::Party]), m_kind.bj, -m_kind.vals} << voucher);
                // A partner whose shown row is gone is removed with it.
                db.exec(QStringLiteral("DELETE FROM ckv WHERE bj=? AND vals=? AND dj_id=? AND year=? AND month=? "
                                       "AND pair_id IS NOT NULL AND pair_id NOT IN (SELECT id FROM ckv WHERE bj=? "
                                       "AND vals=? AND dj_id=? AND year=? AND month=?)"),
                        QVariantList{m_kind.bj, -1} << voucher << m_kind.bj << 1 << voucher);
            }
        }
        commitSent = true;
        tx.commit();
    };
    // A save the server chose as the loser of a conflict, or whose connection broke before COMMIT, has
    // stored nothing and runs again from the start. A connection lost after COMMIT was sent is reported.
    const int drawn = number;
    for (int attempt = 1;; ++attempt) {
        number = drawn;
        codeId = header.codeId;
        result.renumbered = false;
        commitSent = false;
        result.refusal.reset();
        try {
            write();
            break;
        } catch (const DbError& e) {
            if (attempt >= kSaveTries || !canRunAgain(e, commitSent)) throw;
        }
    }
    if (result.refusal) {
        // Refused inside the transaction: nothing was written, the header keeps its texts.
        result.renumbered = false;
        header = given;
        return result;
    }

    if (result.renumbered)
        result.notice = QStringLiteral("单据号 ") + header.number() + QStringLiteral(" 已被其他单据使用，本单据已保存为 ") +
                        QString::number(number) + QStringLiteral(" 号！");
    header.pos[HeaderPos::Number] = QString::number(number);
    header.codeId = codeId;
    result.ok = true;
    result.codeId = codeId;
    result.dj_id = number;
    return result;
}

int VoucherStore::storedLineCount(const VoucherHeader& header) {
    if (!header.identifies()) return 0;
    const QVariantList params = m_kind.lineFilterValues()
                                << header.number().toLongLong() << header.year().toLongLong() << header.month();
    return m_session.db_conn()
        .scalar(QStringLiteral("SELECT count(*) FROM ckv WHERE ") + m_kind.lineFilter() +
                    QStringLiteral(" AND dj_id=? AND year=? AND month=?"),
                params)
        .toInt();
}

std::optional<Refusal> VoucherStore::refuseClosedStored(Connection& db, const VoucherHeader& header) {
    int year = header.year().toInt();
    QString month = header.month();
    QDate date;
    const RecordSet stored =
        header.codeId > 0
            ? db.query(QStringLiteral("SELECT year, month, rc FROM code WHERE id=?"), {header.codeId})
            : db.query(QStringLiteral("SELECT year, month, rc FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                       {m_kind.bj, header.number().toLongLong(), header.year().toLongLong(), header.month()});
    if (!stored.isEmpty()) {
        year = stored.value(0, 0).toInt();
        month = textOf(stored.value(0, 1));
        date = parseVoucherDate(textOf(stored.value(0, 2)));
    }
    if (auto r = refuseClosedPeriod(db, year, month, date)) return r;
    // The lines are found by the header's number and period: they count too when they differ.
    if (header.identifies() && (header.year().toInt() != year || header.month() != month))
        return refuseClosedPeriod(db, header.year().toInt(), header.month(), QDate());
    return std::nullopt;
}

void VoucherStore::removeVoucher(Connection& db, const VoucherHeader& header) {
    if (header.identifies())
        db.exec(QStringLiteral("DELETE FROM ckv WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                {m_kind.bj, header.number().toLongLong(), header.year().toLongLong(), header.month()});
    if (header.codeId > 0)
        db.exec(QStringLiteral("DELETE FROM code WHERE id=?"), {header.codeId});
    else if (header.identifies())
        db.exec(QStringLiteral("DELETE FROM code WHERE bj=? AND dj_id=? AND year=? AND month=?"),
                {m_kind.bj, header.number().toLongLong(), header.year().toLongLong(), header.month()});
}

std::optional<Refusal> VoucherStore::deleteVoucher(const VoucherHeader& header) {
    Connection& db = m_session.db_conn();
    Transaction tx(db);
    if (auto r = refuseClosedStored(db, header)) return r;
    removeVoucher(db, header);
    tx.commit();
    return std::nullopt;
}

VoucherStore::DeleteResult VoucherStore::deleteLine(const VoucherHeader& header, const QString& lineId) {
    using O = DeleteOutcome;
    if (!header.identifies() && header.codeId == 0)
        return {lineId.trimmed().isEmpty() ? O::GridRowOnly : O::Nothing, std::nullopt};
    const qint64 id = lineId.trimmed().toLongLong();
    Connection& db = m_session.db_conn();
    Transaction tx(db);
    const int stored = storedLineCount(header);
    // An unsaved grid row of a voucher with stored lines: nothing stored changes.
    if (id <= 0 && stored > 0) return {O::GridRowOnly, std::nullopt};
    if (auto r = refuseClosedStored(db, header)) return {O::Refused, r};
    if (id <= 0 || stored <= 1) {
        // The last stored line, or a voucher without any, takes the header with it.
        removeVoucher(db, header);
        tx.commit();
        return {O::VoucherDeleted, std::nullopt};
    }
    const QVariantList voucher{header.number().toLongLong(), header.year().toLongLong(), header.month()};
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
