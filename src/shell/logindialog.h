#pragma once
#include "store/recordset.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tv {

class Session;

// What the login tells the window it logs into: the splash it keeps in front of the dialog until its
// timer closes it, and the rights of the operator who logged in.
class LoginHost {
public:
    virtual ~LoginHost() = default;
    virtual void raiseSplash() = 0;
    virtual void closeSplash() = 0;
    // Enables exactly the items named in rights.
    virtual void applyRights(const QStringList& rights) = 0;
};

// The login dialog frmLogin. Loading it reads the operator list (a database error is thrown to the
// caller). "确定(&Y)" checks the password; on success it sets the operator, opens the login look-ups,
// applies the operator's rights to the main window and closes. "取消(&C)" and Esc reject.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(Session& session, LoginHost* main, QWidget* parent = nullptr);

    // Enables exactly the main window's items the operator holds rights to.
    void mCzyqx(const QString& name);

    // The hint naming the built-in operator and its delivered password; shown only while that operator
    // still has the delivered password.
    static QString hintText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onOk();
    void onTimer();

    Session& m_session;
    LoginHost* m_main;
    RecordSet m_operators;
    QComboBox* m_name;
    QLineEdit* m_password;
    QTimer* m_timer;
};

}  // namespace tv
