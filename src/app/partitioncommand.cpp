/*
 * Converts a server database to partitions by accounting year from the command line. It refuses a
 * data file before any login, then logs the operator in with the initialization right. It refuses
 * a database that is already partitioned, then runs the conversion and records it in the operator
 * log. The one-line result gives the converted header and line counts and the span of years.
 */
#include "app/partitioncommand.h"

#include "app/commandline.h"
#include "core/session/oplog.h"
#include "core/session/serverdatabase.h"
#include "core/session/session.h"
#include "store/dberror.h"
#include "store/yearpartitions.h"

namespace tv {

int PartitionCommand::run(std::FILE* in, const QString& user, const QString& database, QString* message) {
    if (!ServerDatabase::isServer(database)) {
        *message = QStringLiteral("按会计年度分区只用于服务器上的数据库（postgresql://…、service=服务名），数据文件不分区：%1")
                       .arg(database);
        return kCommandRefused;
    }
    Session session;
    if (const int code = loginForCommand(session, in, user, database, QStringLiteral("数据库初始化"),
                                         QStringLiteral("按会计年度分区"), message);
        code != kCommandDone)
        return code;
    // This check needs the logged-in session's connection, so it comes after login, and it keeps
    // the conversion to databases not yet partitioned.
    if (YearPartitions::isPartitioned(session.db_conn())) {
        *message = QStringLiteral("服务器上的数据库已经按会计年度分区，未改动：%1").arg(database);
        return kCommandRefused;
    }
    YearPartitions::Converted done;
    try {
        // Only DbError becomes a refusal here; any other exception leaves run uncaught.
        done = YearPartitions::convert(session.db_conn());
    } catch (const DbError& e) {
        *message = commandLine(QStringLiteral("未分区，数据库没有改动：%1").arg(e.message()));
        return kCommandRefused;
    }
    // The log entry is written only once the conversion has returned.
    log_action(session, QStringLiteral("按会计年度分区"));
    // An empty year list gives the no-years phrase; one year, e.g. 2024, gives "2024 年"; several
    // give the first and last entries as a range, e.g. "2021–2024 年".
    const QString years = done.years.isEmpty() ? QStringLiteral("会计日历没有年度")
                          : done.years.size() == 1
                              ? QStringLiteral("%1 年").arg(done.years.first())
                              : QStringLiteral("%1–%2 年").arg(done.years.first()).arg(done.years.last());
    *message = QStringLiteral("已按会计年度分区：单据 %1 张，单据行 %2 行；%3每年一个分区，其他年度的单据在默认分区（%4）")
                   .arg(done.headers)
                   .arg(done.lines)
                   .arg(years, database);
    return kCommandDone;
}

}  // namespace tv
