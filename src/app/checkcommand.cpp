#include "app/checkcommand.h"

#include "app/exportcommand.h"
#include "core/appsettings.h"
#include "core/ledgercheck.h"
#include "core/operatorlogin.h"
#include "core/oplog.h"
#include "core/serverdatabase.h"
#include "core/session.h"
#include "shell/startup.h"

namespace tv {

int CheckCommand::run(std::FILE* in, QStringList* out, QString* error) {
    if (user.trimmed().isEmpty()) {
        *error = QStringLiteral("用法: tallyvane --check --user 操作员（口令从标准输入读入）");
        return 2;
    }
    const QString password = readCommandPassword(in);
    Session session;
    try {
        openConfiguredDatabase(session);
    } catch (const std::exception& e) {
        *error = session.db_server.isEmpty()
                     ? Startup::describeFailure(e, AppSettings::databaseFile(session.db_path, session.db_name))
                     : ServerDatabase::describeFailure(e, session.db_server);
        error->replace(QLatin1Char('\n'), QLatin1Char(' '));
        return 1;
    }
    try {
        const RecordSet operators = OperatorLogin::operators(session.db_conn());
        const QString name = OperatorLogin::identity(operators, user);
        if (!OperatorLogin::passwordMatches(operators, name, password)) {
            *error = QStringLiteral("口令错误!");
            return 1;
        }
        const QString right = QStringLiteral("账务检查");
        if (!OperatorLogin::rights(session.db_conn(), name).contains(right)) {
            *error = QStringLiteral("操作员 %1 没有“%2”的权限，不能检查！").arg(name, right);
            return 1;
        }
        session.current_operator = name;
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
