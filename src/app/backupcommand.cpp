/*
 * Runs a backup from the command line: it checks --keep, logs the operator in with the 数据备份 right,
 * picks the destination folder, and backs up either a database file or a server. It then records
 * the backup in the operator log and, when asked, prunes older backups. Results and refusals are
 * appended to *lines for the caller to print.
 */
#include "app/backupcommand.h"

#include "app/commandline.h"
#include "core/admin/backup.h"
#include "core/session/oplog.h"
#include "core/session/session.h"

#include <QDir>
#include <QFileInfo>

namespace tv {

int BackupCommand::run(std::FILE* in, QStringList* lines) {
    int kept = 0;
    // keep is null when --keep was not given. Any given text must parse as an integer of at least
    // 1, so "0", "-2" or "abc" are wrong use (exit 2), refused before any password is read.
    if (!keep.isNull()) {
        bool ok = false;
        kept = keep.toInt(&ok);
        if (!ok || kept < 1) {
            *lines << QStringLiteral("--keep 要给一个不小于 1 的整数：%1").arg(keep);
            return kCommandMisused;
        }
    }
    Session session;
    QString message;
    const QString right = QStringLiteral("数据备份");
    if (const int code = loginForCommand(session, in, user, database, right, QStringLiteral("备份"), &message);
        code != kCommandDone) {
        *lines << message;
        return code;
    }
    try {
        // A non-empty db_server, set while opening the database, marks a server, so the dump takes
        // the server path.
        const bool server = !session.db_server.isEmpty();
        QString where = folder;
        // Without --to, a server's backups go to the folder of its default dump file, and a file's
        // backups go next to the database file.
        if (where.isEmpty())
            where = server ? QFileInfo(Backup::serverDefaultFile(session.now())).absolutePath()
                           : QFileInfo(session.db_conn().fileName()).absolutePath();
        const Backup::Result made = server ? Backup::runOnServer(session, Backup::serverDestination(where, session.now()))
                                           : Backup::run(session, where);
        // A failed Result's why() is appended to the failure text on the same line.
        if (!made) {
            *lines << commandLine(Backup::failedText() + QLatin1Char(' ') + made.why());
            return kCommandRefused;
        }
        log_action(session, right + QLatin1Char(' ') + QFileInfo(made.value).fileName());
        const QString done = Backup::doneText() + QStringLiteral(" 备份文件：") +
                             QDir::toNativeSeparators(QFileInfo(made.value).absoluteFilePath());
        // kept stays 0 without --keep, so pruning only runs when asked. It runs after the backup
        // is made and logged, and each removed file is listed before the done line.
        if (kept > 0) {
            const Backup::Pruned pruned = Backup::prune(session, where, made.value, kept);
            for (const QString& file : pruned.removed) *lines << QStringLiteral("已删除旧备份：") + QDir::toNativeSeparators(file);
            if (!pruned.removed.isEmpty())
                log_action(session, QStringLiteral("删除旧备份 %1 个").arg(pruned.removed.size()));
            // A prune refusal still reports the backup as made, then gives the refusal and exits
            // 1.
            if (pruned.refusal) {
                *lines << done << commandLine(pruned.refusal->text);
                return kCommandRefused;
            }
        }
        *lines << done;
        return kCommandDone;
    } catch (const std::exception& e) {
        *lines << commandLine(Backup::failedText() + QLatin1Char(' ') + QString::fromUtf8(e.what()).simplified());
        // Any exception from the backup or the pruning becomes a one-line failure with exit 1.
        return kCommandRefused;
    }
}

}  // namespace tv
