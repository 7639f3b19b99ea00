#include "app/checkcommand.h"

#include "app/commandline.h"
#include "core/ledgercheck.h"
#include "core/oplog.h"
#include "core/session.h"

namespace tv {

int CheckCommand::run(std::FILE* in, QStringList* out, QString* error) {
    if (user.trimmed().isEmpty()) {
        *error = QStringLiteral("用法: tallyvane --check --user 操作员（口令从标准输入读入）");
        return 2;
    }
    Session session;
    const QString right = QStringLiteral("账务检查");
    if (const int refused = loginForCommand(session, in, user, right, QStringLiteral("检查"), error)) return refused;
    try {
        log_open(session, right);
        const QList<LedgerFinding> findings = LedgerCheck::run(session, session.today());
        log_close(session, right);
        for (const LedgerFinding& f : findings) *out << f.line();
        *out << (findings.isEmpty() ? QStringLiteral("未发现问题。") : QStringLiteral("发现 %1 个问题。").arg(findings.size()));
        return findings.isEmpty() ? 0 : 1;
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what()).simplified();
        return 1;
    }
}

}  // namespace tv
