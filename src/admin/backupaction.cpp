/*
 * Runs the database backup for the operator and reports it. A session with a server name first
 * asks for the dump file, and cancelling ends the call without a backup. The backup runs under a
 * wait cursor. A failure is shown with its reason; success is shown with the file's full path in a
 * message box and, when the parent has a window host, as a timed status notice.
 */
#include "admin/backupaction.h"
#include "widgets/childwindow.h"

#include "core/admin/backup.h"
#include "core/session/session.h"
#include "widgets/prompter.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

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
        // The cursor is restored in a destructor so that it is reset even if the backup throws.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        result = server ? Backup::runOnServer(session, file) : Backup::run(session);
    }
    if (!result) {
        msgBox(Backup::failedText() + '\n' + result.why(), MsgIcon::Critical, MsgButtons::Ok, parent);
        return false;
    }
    // The message says where the file went, by its full path, and the status bar keeps it after the box
    // is gone.
    const QString where = QStringLiteral("备份文件：") + QDir::toNativeSeparators(QFileInfo(result.value).absoluteFilePath());
    // The notice starts with the current time, for example "14:05 ", so the status bar tells when
    // the backup was made.
    if (WindowHost* host = WindowHost::of(parent))
        host->showNotice(session.now().toString(QStringLiteral("HH:mm ")) + Backup::doneText() + ' ' + where);
    msgBox(Backup::doneText() + '\n' + where, MsgIcon::Question, MsgButtons::Ok, parent);
    return true;
}

}  // namespace tv
