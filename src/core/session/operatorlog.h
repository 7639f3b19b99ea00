#pragma once
#include "core/terms/reporttable.h"

#include <QLocale>
#include <QString>
#include <QVariant>

namespace tv {

class Connection;
class RecordSet;

// The operator log's finished entries, as the log window lists and deletes them.
class OperatorLog {
public:
    // Closed entries: tag, czyname, czyxm, init_time, last_time, in the order they were written.
    static RecordSet closedEntries(Connection& conn);
    // The closed entries as the log window lists them: 序号, 操作员姓名, 内容 and the two times as shown.
    static ReportTable table(Connection& conn);
    // Deletes every closed entry; open entries stay. Returns the number deleted.
    static int deleteClosed(Connection& conn);
    // A stored time as the log shows it: yyyy-MM-dd hh:mm:ss on the 12-hour clock followed by the
    // locale's morning or afternoon designator. Text that is not a stored time is shown as it is.
    static QString displayTime(const QVariant& stored, const QLocale& locale = QLocale());
};

}  // namespace tv
