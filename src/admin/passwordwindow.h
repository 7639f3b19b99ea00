#pragma once
#include "core/admin/passwordchange.h"
#include "widgets/childwindow.h"

#include <memory>

class QLineEdit;
class QPushButton;

namespace tv {

// The password change frm_czy_password: the logged-in operator gives his old password, then the new one
// twice. Enter moves from box to box and, in the repetition box, enables the confirm button. Entering the
// new-password box checks the old password; the third wrong attempt closes the window. Writes no
// operator-log entry.
class PasswordWindow : public ChildWindow {
    Q_OBJECT
public:
    static const QString kCaption;  // "操作员口令变更"
    static const QString kMessageTitle;  // "口令变更", the title of its messages

    // The window for the current operator; nullptr (after a message) when his row cannot be found.
    static PasswordWindow* open(Session& session, QWidget* parent = nullptr);

    QLineEdit* box(int i) const { return m_boxes[i]; }
    QPushButton* confirmButton() const { return m_confirm; }
    int attempts() const { return m_rule->attempts(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PasswordWindow(Session& session, std::unique_ptr<PasswordChange> rule, QWidget* parent);
    // init_password: the old-password check; false when it failed (and was reported).
    bool init_password();
    // last_password: the confirm button.
    void last_password();
    void reportOldPassword(PasswordChange::Check check);

    std::unique_ptr<PasswordChange> m_rule;
    QLineEdit* m_boxes[3];
    QLineEdit* m_counter;
    QPushButton* m_confirm;
    bool m_closing = false;
};

}  // namespace tv
