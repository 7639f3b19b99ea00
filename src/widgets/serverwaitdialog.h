#pragma once
#include "store/serverwait.h"

#include <QPointer>

class QProgressDialog;

namespace tv {

// The windows' answer to a slow server: after a moment a small dialog in front of every window says what
// is waited for and how long, with 取消 to stop waiting. The program's windows stay painted meanwhile; only
// the dialog takes the keyboard and mouse, so nothing else is sent to the server before the answer.
class ServerWaitDialog final : public ServerWait {
public:
    bool waiting(const QString& what, qint64 elapsedMs) override;
    void over() override;
    ~ServerWaitDialog() override;

private:
    QPointer<QProgressDialog> m_dialog;
};

}  // namespace tv
