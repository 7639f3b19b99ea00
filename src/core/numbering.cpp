/*
 * Works out a voucher's accounting period and next number from the kjrl calendar and the code
 * table, and checks a voucher date before a save. maxDj_id chains periodOf and nextNumber and
 * falls back to 1 when either the period or the number cannot be read. checkVoucherDate returns a
 * Refusal instead of showing one.
 */
#include "core/numbering.h"

#include "core/fieldcheck.h"
#include "store/connection.h"

#include <QLocale>
#include <QStringList>

namespace tv {

Period periodOf(Connection& conn, const QDate& date) {
    if (!date.isValid()) return {};
    // An unreadable calendar leaves the period unset; the save's header check then refuses it.
    return orFallback(
        conn,
        [&] {
            Period p;
            const RecordSet rs = conn.query(
                QStringLiteral("SELECT year, ye FROM kjrl WHERE ksrc<=? AND jsrc>=? ORDER BY ksrc"), {date, date});
            if (!rs.isEmpty()) {
                p.found = true;
                p.year = rs.value(0, 0).toInt();
                // The month is kept as its plain number, so 3 becomes "3" with no leading zero,
                // and code.month is matched in that form.
                p.month = QString::number(rs.value(0, 1).toInt());
            }
            return p;
        },
        Period{});
}

int nextNumber(Connection& conn, int year, const QString& month) {
    const QVariant max = conn.scalar(QStringLiteral("SELECT max(dj_id) FROM code WHERE year=? AND month=?"),
                                     {year, month});
    // With no voucher yet in the period the number is 1; a max of 7 gives 8.
    return max.isNull() ? 1 : max.toInt() + 1;
}

int maxDj_id(Connection& conn, const QDate& date, Period* period) {
    const Period p = periodOf(conn, date);
    // The period is written out even when not found, so the caller sees found=false.
    if (period) *period = p;
    if (!p.found) return 1;
    return orFallback(conn, [&] { return nextNumber(conn, p.year, p.month); }, 1);
}

QDate parseVoucherDate(const QString& text) { return parseDateText(text); }

DateCheck checkVoucherDate(Connection& conn, const QString& text, const QDate& today) {
    DateCheck r;
    r.text = text;
    const QDate date = parseVoucherDate(text);
    if (!date.isValid()) {
        // Not a date: the type check of the save reports it.
        r.passed = true;
        return r;
    }
    r.text = date.toString(QStringLiteral("yyyy-MM-dd"));

    // The first row is the end of the latest closed period; a date on or before it lies in a
    // closed period.
    const QVariant closedEnd = conn.scalar(QStringLiteral("SELECT jsrc FROM kjrl WHERE bj=? ORDER BY jsrc DESC"), {1});
    if (!closedEnd.isNull()) {
        const QDate end = QDate::fromString(closedEnd.toString().left(10), Qt::ISODate);
        if (end.isValid() && date <= end) r.message = r.text + QStringLiteral("已结账！");
    }
    // The closed-period message takes precedence, so a date cannot get both messages.
    if (r.message.isEmpty() && date > today) r.message = r.text + QStringLiteral("大于现日期！");

    r.passed = r.message.isEmpty();
    if (!r.passed) r.refusal = Refusal{r.message, MsgIcon::Critical, QStringLiteral("Txtspzd_5")};
    return r;
}

}  // namespace tv
