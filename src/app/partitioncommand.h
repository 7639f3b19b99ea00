#pragma once
#include <QString>
#include <cstdio>

namespace tv {

// `tallyvane --partition-database SERVER --user NAME`: converts a server database made before the
// partitions by accounting year (YearPartitions::convert): the voucher headers and lines are built again
// partitioned, one partition per year of the calendar and a default one, in one transaction. The
// operator's password is read from standard input; the operator needs the right 数据库初始化; the
// conversion is recorded in the operator log. A database file and a database already partitioned are
// refused.
class PartitionCommand {
public:
    // Exit code as the other commands'; *message: the result or the refusal, one line.
    static int run(std::FILE* in, const QString& user, const QString& database, QString* message);
};

}  // namespace tv
