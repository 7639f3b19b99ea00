/*
 * Reads, lists and deletes the closed entries of the czyrz operator log, meaning those whose
 * last_time is set. table builds on closedEntries and replaces the two stored times with
 * displayTime's 12-hour text. deleteClosed removes exactly the rows that closedEntries lists, so
 * entries still open stay.
 */
#include "core/session/operatorlog.h"

#include "store/connection.h"
#include "store/recordset.h"

#include <QDateTime>

namespace tv {

RecordSet OperatorLog::closedEntries(Connection& conn) {
    return conn.query(QStringLiteral("SELECT tag, czyname, czyxm, init_time, last_time FROM czyrz "
                                     "WHERE last_time IS NOT NULL ORDER BY tag"));
}

ReportTable OperatorLog::table(Connection& conn) {
    const RecordSet entries = closedEntries(conn);
    QVector<QVariant> cells;
    // Five cells a row, laid out row by row in the query's column order, so the RecordSet rebuilt
    // from entries.columns() keeps each value under its own column.
    cells.reserve(qsizetype(entries.rowCount()) * 5);
    for (int r = 0; r < entries.rowCount(); ++r)
        cells << entries.value(r, 0) << entries.value(r, 1) << entries.value(r, 2) << displayTime(entries.value(r, 3))
              << displayTime(entries.value(r, 4));
    ReportTable t;
    t.title = QStringLiteral("操作员日志");
    t.columns << ReportColumn{QStringLiteral("序号"), ReportCell::Number, QStringLiteral("tag"), -1, -1, 60, true}
              << ReportColumn{QStringLiteral("操作员姓名"), ReportCell::Text, QStringLiteral("czyname"), -1, 0, 110, true}
              << ReportColumn{QStringLiteral("内  容"), ReportCell::Text, QStringLiteral("czyxm"), -1, 0, 160, true}
              << ReportColumn{QStringLiteral("开始时间"), ReportCell::Text, QStringLiteral("init_time"), -1, 0, 190, true}
              << ReportColumn{QStringLiteral("结束时间"), ReportCell::Text, QStringLiteral("last_time"), -1, 0, 0, true};
    t.rows = RecordSet(entries.columns(), cells);
    return t;
}

int OperatorLog::deleteClosed(Connection& conn) {
    return conn.exec(QStringLiteral("DELETE FROM czyrz WHERE last_time IS NOT NULL"));
}

QString OperatorLog::displayTime(const QVariant& stored, const QLocale& locale) {
    if (stored.isNull()) return {};
    const QString text = stored.toString();
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Text that is not in the stored format gets a second try as ISO 8601 before it is shown
    // unchanged.
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return text;
    const int h = t.time().hour();
    // Midnight and noon both map to 12: a stored 00:05:09 shows as 12:05:09 with the locale's am
    // text, and 13:40:00 as 01:40:00 with its pm text.
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return t.date().toString(QStringLiteral("yyyy-MM-dd")) + ' ' +
           QStringLiteral("%1:%2:%3")
               .arg(h12, 2, 10, QLatin1Char('0'))
               .arg(t.time().minute(), 2, 10, QLatin1Char('0'))
               .arg(t.time().second(), 2, 10, QLatin1Char('0')) +
           ' ' + (h < 12 ? locale.amText() : locale.pmText());
}

}  // namespace tv
