/*
 * Restores a backup into a new database without logging anyone in, then runs the ledger check on
 * the result. The candidate keys come from the --key-file key and from the keys kept for the
 * source database, which is the --database file or the configured file database. Backup::restore
 * tries these keys. Findings or a check that throws make the exit a refusal, while the restored
 * database stays where it was written.
 */
#include "app/restorecommand.h"

#include "app/commandline.h"
#include "core/admin/backup.h"
#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/session/session.h"
#include "core/stock/ledgercheck.h"

namespace tv {

int RestoreCommand::run(QStringList* lines) {
    // Both positional arguments are required; if either is missing, that is wrong use, exit 2.
    if (backup.isEmpty() || target.isEmpty()) {
        *lines << QStringLiteral("用法: tallyvane --restore BACKUP TO");
        return kCommandMisused;
    }
    // The keys that may open a file's backup: the one kept for the database it came from, the recovery
    // sheet's.
    QStringList keys;
    if (!key.isEmpty()) keys << key;
    if (!database.isEmpty()) {
        keys << DatabaseKeys::candidates(database);
    } else if (AppSettings::databaseEngine() == AppSettings::Engine::File && AppSettings::path() != QLatin1String(AppSettings::kUnset)) {
        keys << DatabaseKeys::candidates(AppSettings::databaseFile(AppSettings::path(), AppSettings::data()));
    }
    // The --key-file key stays first, because removeDuplicates keeps the first occurrence of each
    // key.
    keys.removeDuplicates();
    const Backup::Result restored = Backup::restore(backup, target, keys);
    if (!restored) {
        *lines << commandLine(QStringLiteral("未恢复：") + restored.why());
        return kCommandRefused;
    }
    try {
        Session session;
        openCommandDatabase(session, restored.value);
        const QList<LedgerFinding> findings = LedgerCheck::run(session, session.today());
        for (const LedgerFinding& f : findings) *lines << f.line();
        if (findings.isEmpty()) {
            *lines << QStringLiteral("已恢复到 %1；账务检查未发现问题。").arg(restored.value);
            return kCommandDone;
        }
        *lines << QStringLiteral("已恢复到 %1；账务检查发现 %2 个问题。").arg(restored.value).arg(findings.size());
        // Findings give exit 1 even though the restore itself succeeded.
        return kCommandRefused;
    } catch (const std::exception& e) {
        *lines << commandLine(QStringLiteral("已恢复到 %1，但账务检查未能完成：%2").arg(restored.value, QString::fromUtf8(e.what()).simplified()));
        return kCommandRefused;
    }
}

}  // namespace tv
