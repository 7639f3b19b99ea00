#pragma once
#include <QString>
#include <QStringList>

namespace tv {

// `tallyvane --restore BACKUP TO`: a backup made by 数据备份 or --backup restored into a new database
// (Backup::restore), then the ledger check (账务检查) on it. Like --copy-database it logs no operator in:
// it changes no database there is, and a file's backup opens only with the key this machine keeps for
// the database it came from (or the key of --key-file).
class RestoreCommand {
public:
    QString backup;
    QString target;
    QString database;  // --database: the file the backup was taken from; empty: the configured one
    QString key;       // --key-file's key; empty when none was given

    // Exit code: 0 restored and the check found nothing, 1 refused, failed or findings (the restored
    // database then stays, named in the last line), 2 wrong use. *lines: the findings one per line, then
    // what was restored and the check's count; or the refusal.
    int run(QStringList* lines);
};

}  // namespace tv
