/*
 * Finds the accounting period of a date in kjrl, reads the voucher numbers of a period and applies
 * the closed-period rule. PeriodRule and NumberDraw append their reads to a caller's batch and
 * remember where they start. They later read their results at those offsets, so addReads must run
 * first and the decision must get that same batch's results. refuseClosedPeriod runs the rule on
 * its own. checkVoucherDate is the earlier check of the typed date.
 */
#include "core/vouchers/numbering.h"

#include "core/terms/fieldcheck.h"
#include "core/terms/voucherfields.h"
#include "store/connection.h"

#include <QLocale>
#include <QStringList>

namespace tv {

std::optional<Period> periodOf(Connection& conn, const QDate& date) {
    if (!date.isValid()) return std::nullopt;
    // An unreadable calendar leaves the period unset; the save's header check then refuses it.
    return orFallback(
        conn,
        [&]() -> std::optional<Period> {
            const RecordSet rs = conn.query(
                QStringLiteral("SELECT year, ye, ksrc, jsrc, bj FROM kjrl WHERE ksrc<=? AND jsrc>=? ORDER BY ksrc"),
                {date, date});
            if (rs.isEmpty()) return std::nullopt;
            Period p;
            p.year = rs.value(0, 0).toInt();
            p.ye = rs.value(0, 1).toInt();
            // left(10) keeps the yyyy-MM-dd part of a value that reads back with a time part.
            p.ksrc = QDate::fromString(rs.value(0, 2).toString().left(10), Qt::ISODate);
            p.jsrc = QDate::fromString(rs.value(0, 3).toString().left(10), Qt::ISODate);
            p.closed = rs.value(0, 4).toInt() != 0;
            p.stored = true;
            p.storedYear = p.year;
            p.storedYe = p.ye;
            return p;
        },
        std::optional<Period>());
}

int nextNumber(Connection& conn, int year, const QString& month) {
    const QVariant max = conn.scalar(QStringLiteral("SELECT max(dj_id) FROM code WHERE year=? AND month=?"),
                                     {year, month});
    // max over no rows is NULL, so an empty period starts at 1; a period whose highest number is
    // 17 gives 18.
    return max.isNull() ? 1 : max.toInt() + 1;
}

bool numberTaken(Connection& conn, int year, const QString& month, int number) {
    return conn.scalar(QStringLiteral("SELECT count(*) FROM code WHERE year=? AND month=? AND dj_id=?"),
                       {year, month, number})
               .toInt() > 0;
}

int maxDj_id(Connection& conn, const QDate& date, std::optional<Period>* period) {
    const std::optional<Period> p = periodOf(conn, date);
    if (period) *period = p;
    // When no period covers the date, the result is 1 and *period is left empty.
    if (!p) return 1;
    return orFallback(conn, [&] { return nextNumber(conn, p->year, p->month()); }, 1);
}

QDate parseVoucherDate(const QString& text) { return parseDateText(text); }

QDate latestClosedEnd(Connection& conn) {
    const QVariant end = conn.scalar(QStringLiteral("SELECT jsrc FROM kjrl WHERE bj=? ORDER BY jsrc DESC"), {1});
    if (end.isNull()) return {};
    return QDate::fromString(end.toString().left(10), Qt::ISODate);
}

void PeriodRule::addReads(QList<Statement>& batch) {
    m_first = int(batch.size());
    // Closing a period updates its row (and every earlier one): holding the row makes the two writes queue.
    const QVariantList period{m_year, m_month.toInt()};
    // Results come in this order: the row lock at m_first, the period's own row at +1, and the
    // latest closed end at +2. The lock comes first, so both reads see any closing that committed
    // before it.
    batch << Statement{QStringLiteral("UPDATE kjrl SET bj=bj WHERE year=? AND ye=?"), period}
          << Statement{QStringLiteral("SELECT bj, jsrc FROM kjrl WHERE year=? AND ye=?"), period}
          << Statement{QStringLiteral("SELECT jsrc FROM kjrl WHERE bj=? ORDER BY jsrc DESC"), {1}};
}

std::optional<Refusal> PeriodRule::refusal(const QList<RecordSet>& results) const {
    const RecordSet& period = results.at(m_first + 1);
    const RecordSet& latest = results.at(m_first + 2);
    const bool periodClosed = !period.isEmpty() && period.value(0, 0).toInt() == 1;
    const QDate end =
        latest.isEmpty() ? QDate() : QDate::fromString(latest.value(0, 0).toString().left(10), Qt::ISODate);
    // Passes when the period is not closed and the date is not on or before the latest closed end.
    // Example: with the end at 2004-03-31, a date of 2004-03-15 is refused even when its own
    // period row is not marked closed.
    if (!periodClosed && !(m_date.isValid() && end.isValid() && m_date <= end)) return std::nullopt;
    // Without a date, only a closed period row can lead here, so that period's end date is shown.
    const QString shown = m_date.isValid() ? m_date.toString(QStringLiteral("yyyy-MM-dd"))
                          : period.isEmpty() ? end.toString(QStringLiteral("yyyy-MM-dd"))
                                             : period.value(0, 1).toString().left(10);
    return Refusal{shown + QStringLiteral("已结账！"), MsgIcon::Critical, HeaderPos::Date};
}

std::optional<Refusal> refuseClosedPeriod(Connection& conn, int year, const QString& month, const QDate& date) {
    PeriodRule rule(year, month, date);
    QList<Statement> batch;
    rule.addReads(batch);
    return rule.refusal(conn.runBatch(batch));
}

void NumberDraw::addReads(QList<Statement>& batch) {
    m_first = int(batch.size());
    batch << Statement{QStringLiteral("SELECT count(*) FROM code WHERE year=? AND month=? AND dj_id=?"),
                       {m_year, m_month, m_drawn}}
          << Statement{QStringLiteral("SELECT max(dj_id) FROM code WHERE year=? AND month=?"), {m_year, m_month}};
}

int NumberDraw::number(const QList<RecordSet>& results) const {
    // 0: none drawn (a voucher moved to its date's period takes that period's next number).
    if (m_drawn > 0 && results.at(m_first).value(0, 0).toInt() == 0) return m_drawn;
    const QVariant max = results.at(m_first + 1).value(0, 0);
    // Otherwise the number is the larger of drawn + 1 and max + 1. Drawn 5 already taken with max
    // 7 gives 8; drawn 0 in an empty period gives 1.
    return std::max(m_drawn + 1, max.isNull() ? 1 : max.toInt() + 1);
}

DateCheck checkVoucherDate(Connection& conn, const QString& text, const QDate& today) {
    DateCheck r;
    r.text = text;
    const QDate date = parseVoucherDate(text);
    if (!date.isValid()) {
        // Not a date: the type check of the save reports it.
        r.passed = true;
        return r;
    }
    // A date that parses is rewritten, for example 2004/4/1 as 2004-04-01.
    r.text = date.toString(QStringLiteral("yyyy-MM-dd"));

    const QDate end = latestClosedEnd(conn);
    // The closed check runs first, so a date that is both closed and in the future reports only
    // 已结账！.
    if (end.isValid() && date <= end) r.message = r.text + QStringLiteral("已结账！");
    if (r.message.isEmpty() && date > today) r.message = r.text + QStringLiteral("大于现日期！");

    r.passed = r.message.isEmpty();
    // The refusal points the window at the date box (HeaderPos::Date).
    if (!r.passed) r.refusal = Refusal{r.message, MsgIcon::Critical, HeaderPos::Date};
    return r;
}

}  // namespace tv
