#pragma once
#include "widgets/childwindow.h"

class QListWidget;
class QPushButton;

namespace tv {

// The system initialisation FrmStar: offers a backup, asks for confirmation, closes the other business
// windows (asking about their unsaved input), empties the business data and lists what was deleted.
// Writes no operator-log entry.
class InitialisationWindow : public ChildWindow {
    Q_OBJECT
public:
    static const QString kCaption;  // "系统初始化"

    explicit InitialisationWindow(Session& session, QWidget* parent = nullptr);

    QListWidget* progressList() const { return m_list; }
    // "执 行(&A)".
    void execute();

private:
    // Closes every other business window; false when one stays open.
    bool closeOtherWindows();

    QListWidget* m_list;
};

}  // namespace tv
