#pragma once
#include <QString>
#include <QStringList>
#include <cstdio>

namespace tv {

// `tallyvane --import WHAT FILE [--update] [--sheet NAME] [--department CODE] [--good-rows-only] [--complete]
// --user NAME`: reads goods, departments, suppliers, opening balances or a store's counted quantities (into its
// count in progress, or a new one; --complete then completes it) from .xlsx or .csv into the configured database
// (file or server), with the checks and the writing of the windows' 导入. The operator's password is read
// from standard input; the operator needs the right to the window. A file with refused rows writes
// nothing (unless --good-rows-only) and every refused value is printed, one line each.
class ImportCommand {
public:
    QString what;
    QString file;
    QString user;
    QString database;  // --database: the file or server of this run; empty: the configured one
    QString sheet;
    QString department;  // opening balances without a store column; the store counted
    bool complete = false;  // counts: the count is completed after the import
    bool update = false;
    bool goodRowsOnly = false;

    // Exit code: 0 imported, 1 refused or failed, 2 wrong use. *lines: what to print (on success one line
    // to standard output, otherwise the refusals to standard error).
    int run(std::FILE* in, QStringList* lines);
};

}  // namespace tv
