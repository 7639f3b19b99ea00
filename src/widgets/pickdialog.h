#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tv {

// Common frame of the pick-lists: the content on the left, the picture Image1_1 and the buttons
// CmdYes "&Y.确定" (default, Enter) and CmdNo "&C.放弃" (Esc) on the right.
class PickDialog : public QDialog {
    Q_OBJECT
public:
    PickDialog(const QString& objectName, const QString& caption, QWidget* parent);

    QPushButton* okButton() const { return m_yes; }
    QPushButton* cancelButton() const { return m_no; }

protected:
    // The area the dialog puts its list, grid or tree into.
    QVBoxLayout* contentLayout() const { return m_content; }
    // OK: subclasses decide whether the dialog closes.
    virtual void onOk() = 0;

private:
    QVBoxLayout* m_content = nullptr;
    QLabel* m_image = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};

}  // namespace tv
