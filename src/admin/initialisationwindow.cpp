/*
 * Builds the system initialisation window and runs it. execute() offers a backup, asks for
 * confirmation, closes the other business windows, calls Initialisation::run, lists the lines it
 * returns and reloads the code structure. Each step can end the run. Initialisation::run is
 * reached only after the backup the operator asked for has succeeded, the confirmation has been
 * given and every other business window has closed. The window writes no operator-log entry and
 * has a fixed size.
 */
#include "admin/initialisationwindow.h"

#include "admin/backupaction.h"
#include "core/admin/initialisation.h"
#include "core/session/session.h"
#include "widgets/prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

const QString InitialisationWindow::kCaption = QStringLiteral("系统初始化");

InitialisationWindow::InitialisationWindow(Session& session, QWidget* parent)
    : ChildWindow(session, QStringLiteral("FrmStar"), kCaption, parent, Logging::NotLogged) {
    auto* title = new QLabel(QStringLiteral("系统初始化"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px; font-weight:bold; color:#1b3f6e;"));
    auto* note = new QLabel(QStringLiteral("删除往来单位、部门、商品编码、全部单据和库存余额；操作员、权限、"
                                           "编码结构、会计日历和系统参数保留。"),
                            this);
    note->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListV"));
    auto* run = new QPushButton(QStringLiteral("执 行(&A)"), this);
    run->setObjectName(QStringLiteral("Cmd_qy"));
    auto* quit = new QPushButton(QStringLiteral("退 出(&C)"), this);
    quit->setObjectName(QStringLiteral("Cmd_qs"));
    connect(run, &QPushButton::clicked, this, &InitialisationWindow::execute);
    connect(quit, &QPushButton::clicked, this, &InitialisationWindow::closeWindow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    buttons->addWidget(quit);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 14, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(title);
    lay->addWidget(note);
    lay->addWidget(m_list, 1);
    lay->addLayout(buttons);
    setFixedSize(460, 360);
}

// Without an MDI area there are no other windows to close, so the call succeeds at once.
bool InitialisationWindow::closeOtherWindows() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return true;
    for (QMdiSubWindow* other : area->subWindowList()) {
        // The window itself and hidden sub-windows are left alone.
        if (other == sub || other->isHidden()) continue;
        // Business windows hold record sets and input read before the deletes.
        if (!qobject_cast<ChildWindow*>(other->widget())) continue;
        QPointer<QMdiSubWindow> guardOther(other);
        // close() lets the window ask about its unsaved input. A refusal returns false at once,
        // leaving any later windows open.
        if (!other->close()) return false;
    }
    return true;
}

void InitialisationWindow::execute() {
    // The backup question defaults to Yes, so pressing Enter makes a backup.
    if (msgBox(Initialisation::backupQuestion(), MsgIcon::Information, MsgButtons::YesNo, this, MsgResult::Yes) ==
        MsgResult::Yes) {
        // The backup asked for must exist before anything is deleted.
        if (!backup_data(session(), this)) return;
    }
    // The confirmation defaults to No, so a stray Enter deletes nothing.
    if (msgBox(Initialisation::confirmQuestion(), MsgIcon::Exclamation, MsgButtons::YesNo, this, MsgResult::No) !=
        MsgResult::Yes)
        return;
    if (!closeOtherWindows()) {
        msgBox(QStringLiteral("有窗口尚未关闭，初始化没有执行。"), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    QStringList lines;
    // If guard reports a failure, the list stays unfilled and the code structure is not reloaded.
    if (!guard([&] { lines = Initialisation::run(session()); })) return;
    m_list->addItems(lines);
    // The code structure is read again; the look-ups followed the notice of the initialisation.
    if (!guard([this] { session().loadCodeStructure(); })) return;
    msgBox(Initialisation::doneText(), MsgIcon::Exclamation, MsgButtons::Ok, this);
}

}  // namespace tv
