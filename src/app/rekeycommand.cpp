/*
 * Gives a local database file a new key from the command line. It logs the operator in with the
 * initialization right and refuses a server database. It takes the given key or generates one,
 * changes it through DatabaseKeys, records the change in the operator log, and reports where the
 * new key is kept.
 */
#include "app/rekeycommand.h"

#include "app/commandline.h"
#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "core/session/oplog.h"
#include "core/session/session.h"

#include <QDir>

namespace tv {

int RekeyCommand::run(std::FILE* in, const QString& user, const QString& database, const QString& key, QString* message) {
    Session session;
    const QString right = QStringLiteral("数据库初始化");
    if (const int code = loginForCommand(session, in, user, database, right, QStringLiteral("更换数据库密钥"), message);
        code != kCommandDone)
        return code;
    // A non-empty db_server marks a session on a server; it is known only once the session is
    // open, hence after login.
    if (!session.db_server.isEmpty()) {
        *message = QStringLiteral("服务器上的数据库没有本机密钥：它的访问由服务器管理");
        return kCommandRefused;
    }
    const QString file = AppSettings::databaseFile(session.db_path, session.db_name);
    // An empty key means no --key-file was given, so a random key is generated.
    const QString newKey = key.isEmpty() ? DatabaseKeys::generate() : key;
    // change returns a refusal when it fails and an empty optional when the key was changed.
    if (const std::optional<Refusal> refusal = DatabaseKeys::change(session.db_conn(), file, newKey)) {
        *message = commandLine(QStringLiteral("密钥未更换：%1").arg(refusal->text));
        return kCommandRefused;
    }
    log_action(session, QStringLiteral("更换数据库密钥"));
    *message = QStringLiteral("已更换数据文件 %1 的密钥，新密钥保存在 %2。请在 系统设置 → 数据库密钥 中打印新的密钥恢复单；"
                              "更换之前的备份仍用原来的密钥打开。")
                   .arg(QDir::toNativeSeparators(file), DatabaseKeys::placeOf(file));
    return kCommandDone;
}

}  // namespace tv
