#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace tv {

// `tallyvane --export WHAT FILE [filters] --user NAME`: writes a list or result to .xlsx or .csv (by the
// file's extension) from a script, exactly as its window exports it: the list's table of core is made on
// the configured database (file or server) from the filters given, as the window makes it, and written. The operator's
// password is read from standard input; the operator needs the right to the window; the export is
// recorded in the operator log. Every refusal is one Chinese line and writes nothing.
class ExportCommand {
public:
    // What can be exported, with the right each needs.
    static const QStringList& targets();
    static QString rightOf(const QString& what);

    QString what;
    QString file;
    QString user;
    QString database;  // --database: the file or server of this run; empty: the configured one
    // Option name (without --) to value, switches holding "1": the filters of CommandOptions that apply to
    // the WHAT and kind.
    QMap<QString, QString> filters;

    // Runs the export; the exit code: 0 written, 1 refused or failed (*message says why), 2 wrong use.
    // The password is read from `in`; *message is the line to print (on success: where the file went).
    int run(std::FILE* in, QString* message);
};

}  // namespace tv
