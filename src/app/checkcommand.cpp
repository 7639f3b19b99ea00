/*
 * Runs the ledger check for a scheduled job. After loginForCommand has opened the database and
 * checked the 账务检查 right, the check runs as of the session's today, between an open entry and a
 * close entry in the operator log. Each finding becomes one output line, followed by a count.
 */
#include "app/checkcommand.h"

#include "app/commandline.h"
#include "core/stock/ledgercheck.h"
#include "core/session/oplog.h"
#include "core/session/session.h"

namespace tv {

int CheckCommand::run(std::FILE* in, QStringList* out, QString* error) {
    Session session;
    const QString right = QStringLiteral("账务检查");
    if (const int code = loginForCommand(session, in, user, database, right, QStringLiteral("检查"), error); code != kCommandDone)
        return code;
    try {
        log_open(session, right);
        const QList<LedgerFinding> findings = LedgerCheck::run(session, session.today());
        log_close(session, right);
        for (const LedgerFinding& f : findings) *out << f.line();
        *out << (findings.isEmpty() ? QStringLiteral("未发现问题。") : QStringLiteral("发现 %1 个问题。").arg(findings.size()));
        // Findings give exit 1, so a script can tell a ledger with problems from a clean one
        // without reading the text.
        return findings.isEmpty() ? kCommandDone : kCommandRefused;
    } catch (const std::exception& e) {
        *error = commandLine(QString::fromUtf8(e.what()).simplified());
        return kCommandRefused;
    }
}

}  // namespace tv
