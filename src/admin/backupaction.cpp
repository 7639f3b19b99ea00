#include "admin/backupaction.h"

#include "core/backup.h"
#include "core/session.h"
#include "widgets/prompter.h"

#include <QApplication>
#include <QCursor>
#include <QDir>

namespace tv {

bool backup_data(Session& session, QWidget* parent) {
    const bool server = !session.db_server.isEmpty();
    QString file;
    if (server) {
        file = Prompter::instance().saveFileName(parent, QStringLiteral("数据备份"),
                                                 QStringLiteral("备份文件 (*.dump)"),
                                                 Backup::serverDefaultFile(session.now()));
        if (file.isEmpty()) return false;
    }
    Backup::Result result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        result = server ? Backup::runOnServer(session, file) : Backup::run(session);
    }
    if (!result.ok) {
        msgBox(Backup::failedText() + '\n' + result.reason, MsgIcon::Critical, MsgButtons::Ok, parent);
        return false;
    }
    // On the server the operator chose the file: the message says where it went.
    msgBox(server ? Backup::doneText() + QStringLiteral("\n备份文件：") + QDir::toNativeSeparators(result.file)
                  : Backup::doneText(),
           MsgIcon::Question, MsgButtons::Ok, parent);
    return true;
}

}  // namespace tv
