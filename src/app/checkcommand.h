#pragma once
#include <QString>
#include <QStringList>
#include <cstdio>

namespace tv {

// `tallyvane --check --user NAME`: the ledger check (账务检查) on the configured database (file or server)
// for a scheduled job. The operator's password is read from standard input; the operator needs the right
// 账务检查; the run is recorded in the operator log.
class CheckCommand {
public:
    QString user;
    QString database;  // --database: the file or server of this run; empty: the configured one

    // Exit code: 0 nothing found, 1 findings (or refused, or failed), 2 wrong use. *out: the findings one
    // per line, then the count; *error: the refusal or failure.
    int run(std::FILE* in, QStringList* out, QString* error);
};

}  // namespace tv
