/*
 * Reads and edits the opening lines of goods per department: reads go through the spyeview view,
 * writes go to spye. loadDepartment first adds the missing opening lines of a department's leaf
 * goods items, then returns its lines. Input texts pass through checkValues, which turns them into
 * OpeningValues or a Refusal naming the offending field. storeLine and addLine run the same figure
 * rules again through checkFigures before writing. amountText gives the count × price text for
 * display.
 */
#include "core/openingbalances.h"

#include "core/fieldcheck.h"
#include "core/numberformat.h"
#include "store/connection.h"

#include <cmath>

namespace tv {

namespace {

// The month value that marks a line as an opening line. loadDepartment compares it with the
// trimmed stored month, so a stored value padded with spaces still counts as present.
const QString kOpening = QStringLiteral("期初");

}  // namespace

// Ordered by headcode and then id, so the lines of one goods item stay together.
RecordSet OpeningBalances::lines(const QString& ckcode) {
    return m_conn.query(QStringLiteral("SELECT id, headcode, name, ckcode, count, price, amount FROM spyeview "
                                       "WHERE ckcode=? ORDER BY headcode, id"),
                        {ckcode});
}

RecordSet OpeningBalances::line(qint64 id) {
    return m_conn.query(
        QStringLiteral("SELECT id, headcode, name, ckcode, count, price, amount FROM spyeview WHERE id=?"), {id});
}

RecordSet OpeningBalances::loadDepartment(const QString& ckcode) {
    // The insert and the read share one transaction, so the returned lines already include the
    // rows just added.
    Transaction tx(m_conn);
    // Goods items added to the dictionary after the department got its lines get theirs now; a code
    // that is no department gets none.
    m_conn.exec(QStringLiteral("INSERT INTO spye(headcode, bj, month, ckcode) "
                               "SELECT spzd.headcode, '0', ?, ? FROM spzd WHERE spzd.zzbj=1 AND NOT EXISTS "
                               "(SELECT 1 FROM spye WHERE spye.headcode=spzd.headcode AND spye.ckcode=? "
                               "AND trim(spye.month)=?) AND EXISTS (SELECT 1 FROM bmzd WHERE bmzd.bmcode=?)"),
                {kOpening, ckcode, ckcode, kOpening, ckcode});
    RecordSet rs = lines(ckcode);
    tx.commit();
    return rs;
}

// Gives nullopt when either text is not a number, or when the product is not finite.
std::optional<QString> OpeningBalances::amountText(const QString& count, const QString& price) {
    const auto c = parseNumber(count);
    const auto p = parseNumber(price);
    if (!c || !p) return std::nullopt;
    const double amount = *c * *p;
    // For example, 1e200 × 1e200 overflows to infinity and is refused here rather than formatted.
    if (!std::isfinite(amount)) return std::nullopt;
    // Money to the cent, without trailing zeros: 3 × 2.5 gives "7.5".
    return report::formatNumber(amount, QStringLiteral("0.##"));
}

// Checks the boxes in the order count, price, amount and stops at the first failure. A blank or
// whitespace-only text is refused as empty, a non-number as not numeric, and then checkFigure
// applies its own rule. values[i] follows the order of boxes. Nothing here compares the amount
// with count × price.
std::variant<OpeningValues, Refusal> OpeningBalances::checkValues(const QString& count, const QString& price,
                                                                  const QString& amount) {
    // text refers to the caller's string, so a Box is only valid during this call.
    struct Box {
        const QString& text;
        const char* caption;
        int field;
    };
    const Box boxes[] = {{count, "数量", OpeningField::Count},
                         {price, "单价", OpeningField::Price},
                         {amount, "金额", OpeningField::Amount}};
    double values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QString caption = QString::fromUtf8(boxes[i].caption);
        const int field = boxes[i].field;
        if (boxes[i].text.trimmed().isEmpty())
            return Refusal{caption + QStringLiteral("不能为空！"), MsgIcon::Exclamation, field};
        const auto v = parseNumber(boxes[i].text);
        if (!v) return Refusal{caption + QStringLiteral("必须是数字！"), MsgIcon::Exclamation, field};
        // The first refusal from checkFigure wins and is returned unchanged.
        if (auto r = checkFigure(*v, caption, field)) return *r;
        values[i] = *v;
    }
    return OpeningValues{values[0], values[1], values[2]};
}

// Uses the same order as checkValues, so values that were not parsed from text flag the same field
// first.
std::optional<Refusal> OpeningBalances::checkFigures(const OpeningValues& v) {
    if (auto r = checkFigure(v.count, QStringLiteral("数量"), OpeningField::Count)) return r;
    if (auto r = checkFigure(v.price, QStringLiteral("单价"), OpeningField::Price)) return r;
    return checkFigure(v.amount, QStringLiteral("金额"), OpeningField::Amount);
}

// An id that matches no row changes nothing, and the call still returns nullopt.
std::optional<Refusal> OpeningBalances::storeLine(qint64 id, const OpeningValues& v) {
    if (auto r = checkFigures(v)) return r;
    m_conn.exec(QStringLiteral("UPDATE spye SET count=?, price=?, amount=? WHERE id=?"), {v.count, v.price, v.amount, id});
    return std::nullopt;
}

std::optional<Refusal> OpeningBalances::addLine(const QString& headcode, const QString& ckcode, const OpeningValues& v,
                                                qint64* id) {
    // The figures are checked before the transaction opens. The goods and department checks run
    // inside it, together with the insert.
    if (auto r = checkFigures(v)) return r;
    Transaction tx(m_conn);
    // Only goods items (leaves of the goods dictionary) in a department of the dictionary hold opening lines.
    if (m_conn.scalar(QStringLiteral("SELECT count(*) FROM spzd WHERE headcode=? AND zzbj=1"), {headcode}).toInt() == 0)
        return Refusal{QStringLiteral("商品编码输入错误！"), MsgIcon::Exclamation, OpeningField::Goods};
    if (m_conn.scalar(QStringLiteral("SELECT count(*) FROM bmzd WHERE bmcode=?"), {ckcode}).toInt() == 0)
        return Refusal{QStringLiteral("部门编码输入错误！"), MsgIcon::Exclamation, OpeningField::Store};
    // The new row's id is kept and handed out only after the commit.
    const qint64 newId = m_conn.insert(QStringLiteral("INSERT INTO spye(count, price, amount, headcode, ckcode, month, bj) "
                                                      "VALUES (?, ?, ?, ?, ?, ?, '0')"),
                                       {v.count, v.price, v.amount, headcode, ckcode, kOpening});
    tx.commit();
    // id may be null when the caller does not need the new row's id.
    if (id) *id = newId;
    return std::nullopt;
}

// Deletes by id only, without checking the month marker or the department.
void OpeningBalances::deleteLine(qint64 id) { m_conn.exec(QStringLiteral("DELETE FROM spye WHERE id=?"), {id}); }

}  // namespace tv
