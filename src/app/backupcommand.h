#pragma once
#include <QString>
#include <QStringList>
#include <cstdio>

namespace tv {

// `tallyvane --backup [--to FOLDER] [--keep N] --user NAME`: the backup of the menu's 数据备份 for a
// scheduled job. The operator's password is read from standard input; the operator needs the right
// 数据备份 (an operator holding that right alone is enough). A file's backup goes into FOLDER or the
// database's own folder, a server's dump into FOLDER or the documents folder. With --keep, this
// database's backups in that folder beyond the newest N are removed afterwards (Backup::prune). The
// backup, and the removal of old ones, are recorded in the operator log.
class BackupCommand {
public:
    QString user;
    QString database;  // --database: the file or server of this run; empty: the configured one
    QString folder;    // --to
    QString keep;      // --keep, as given; empty: nothing is removed

    // Exit code: 0 made (and the old ones removed), 1 refused or failed, 2 wrong use. *lines: the old
    // backups removed, then where the backup went; or the refusal.
    int run(std::FILE* in, QStringList* lines);
};

}  // namespace tv
