/*
 * Reads and clears the closed entries of the operator log czyrz, meaning rows whose last_time is
 * set. Open entries are left untouched. displayTime turns a stored time into 12-hour text with the
 * locale's AM/PM marker.
 */
#include "core/operatorlog.h"

#include "store/connection.h"
#include "store/recordset.h"

#include <QDateTime>

namespace tv {

RecordSet OperatorLog::closedEntries(Connection& conn) {
    return conn.query(QStringLiteral("SELECT tag, czyname, czyxm, init_time, last_time FROM czyrz "
                                     "WHERE last_time IS NOT NULL ORDER BY tag"));
}

int OperatorLog::deleteClosed(Connection& conn) {
    return conn.exec(QStringLiteral("DELETE FROM czyrz WHERE last_time IS NOT NULL"));
}

// Null gives empty text. Text that fits neither the writer's format nor ISO is returned as it is.
QString OperatorLog::displayTime(const QVariant& stored, const QLocale& locale) {
    if (stored.isNull()) return {};
    const QString text = stored.toString();
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return text;
    const int h = t.time().hour();
    // Hour 0 shows as 12 with AM, hour 13 shows as 01 with PM, and hour 12 shows as 12 with PM.
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return t.date().toString(QStringLiteral("yyyy-MM-dd")) + ' ' +
           QStringLiteral("%1:%2:%3")
               .arg(h12, 2, 10, QLatin1Char('0'))
               .arg(t.time().minute(), 2, 10, QLatin1Char('0'))
               .arg(t.time().second(), 2, 10, QLatin1Char('0')) +
           ' ' + (h < 12 ? locale.amText() : locale.pmText());
}

}  // namespace tv
