/*
 * Shows a modal progress dialog while the server is slow. The dialog is made on the first waiting
 * call and reused until over. Each waiting call updates the text with the elapsed seconds and
 * processes pending events, so the dialog paints and its cancel button can be pressed. It then
 * returns whether to keep waiting.
 */
#include "widgets/serverwaitdialog.h"

#include "widgets/prompter.h"

#include <QApplication>
#include <QProgressDialog>

namespace tv {

bool ServerWaitDialog::waiting(const QString& what, qint64 elapsedMs) {
    if (!m_dialog) {
        m_dialog = new QProgressDialog(QApplication::activeWindow());
        m_dialog->setObjectName(QStringLiteral("Frm_serverWait"));
        m_dialog->setWindowTitle(appTitle());
        m_dialog->setCancelButtonText(QStringLiteral("取消"));
        m_dialog->setRange(0, 0);  // no end is known: the bar moves to and fro
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        // With automatic close and reset off, the dialog stays up and wasCanceled keeps its value
        // until over.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumWidth(titleWidth(appTitle()) + 120);
        m_dialog->show();
    }
    m_dialog->setLabelText(QStringLiteral("%1\n已等待 %2 秒。按“取消”不再等待：未确认的保存会在重新连接后查明。")
                               .arg(what)
                               .arg(elapsedMs / 1000));
    QCoreApplication::processEvents();
    // m_dialog is a QPointer, so it is checked again after processEvents in case the dialog was
    // deleted meanwhile.
    return m_dialog && !m_dialog->wasCanceled();
}

void ServerWaitDialog::over() {
    if (m_dialog) m_dialog->deleteLater();
    m_dialog = nullptr;
}

ServerWaitDialog::~ServerWaitDialog() {
    // Uninstalls itself only while it is the installed one, so the installed waiter does not
    // outlive this object.
    if (ServerWait::current() == this) ServerWait::install(nullptr);
    delete m_dialog.data();
}

}  // namespace tv
