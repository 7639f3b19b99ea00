#include "admin/backupaction.h"

#include "core/backup.h"
#include "widgets/prompter.h"

#include <QApplication>
#include <QCursor>

namespace tv {

bool backup_data(Session& session, QWidget* parent) {
    Backup::Result result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        result = Backup::run(session);
    }
    if (!result.ok) {
        msgBox(Backup::failedText() + '\n' + result.reason, MsgIcon::Critical, MsgButtons::Ok, parent);
        return false;
    }
    msgBox(Backup::doneText(), MsgIcon::Question, MsgButtons::Ok, parent);
    return true;
}

}  // namespace tv
