#include "shell/logindialog.h"

#include "core/session/appsettings.h"
#include "widgets/formhelpers.h"
#include "core/admin/operatorlogin.h"
#include "widgets/prompter.h"
#include "core/session/session.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

QString LoginDialog::hintText() {
    return QStringLiteral("系统内置操作员为 system，初始口令为 %1，请登录后及时修改口令。")
        .arg(AppSettings::initialPassword());
}

LoginDialog::LoginDialog(Session& session, LoginHost* main, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_session(session), m_main(main) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("登录"));

    // The operator list; a missing table is the caller's failure.
    m_operators = OperatorLogin::operators(m_session.db_conn());

    auto* label2 = new QLabel(QStringLiteral("选择操作员,输入对应的口令"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setStyleSheet(QStringLiteral("font-weight:bold; color:#1b3f6e;"));

    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("combname"));
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    for (int r = 0; r < m_operators.rowCount(); ++r)
        m_name->addItem(m_operators.value(r, QStringLiteral("czy_name")).toString());
    if (m_operators.rowCount() > 0) m_name->setCurrentIndex(0);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);

    auto* nameCaption = new QLabel(QStringLiteral("用户名称(&U):"), this);
    nameCaption->setBuddy(m_name);
    auto* passCaption = new QLabel(QStringLiteral("密码(&P):"), this);
    passCaption->setBuddy(m_password);

    auto* label1 = new QLabel(hintText(), this);
    label1->setObjectName(QStringLiteral("Label1"));
    m_hint = label1;
    // Hidden until decideHint() has found that "system" still has the delivered password.
    label1->setVisible(false);
    label1->setWordWrap(true);
    label1->setStyleSheet(QStringLiteral("color:#6b4d12; background:#fbf3dc; border:1px solid #e6d3a3;"
                                         "padding:6px;"));

    auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &LoginDialog::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    form->addRow(nameCaption, m_name);
    form->addRow(passCaption, m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(22, 18, 22, 16);
    lay->setSpacing(12);
    lay->addWidget(label2);
    lay->addLayout(form);
    lay->addWidget(label1);
    lay->addLayout(buttons);
    setFixedSize(QSize(380, sizeHint().height()).expandedTo(sizeHint()));
    center_form(this);
    m_password->setFocus();

    // Closes the splash half a second after the dialog appears.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &LoginDialog::onTimer);
    m_timer->start();
}

void LoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The splash stays in front of the dialog until the timer closes it: shown after it, the dialog
    // would otherwise cover it at once.
    if (m_main) m_main->raiseSplash();
}

void LoginDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_hintScheduled) return;
    m_hintScheduled = true;
    QTimer::singleShot(0, this, &LoginDialog::decideHint);
}

void LoginDialog::decideHint() {
    if (!OperatorLogin::passwordMatches(m_operators, QStringLiteral("system"), AppSettings::initialPassword())) {
        m_hint->clear();
        return;
    }
    m_hint->setVisible(true);
    // The dialog grows downwards by the hint; where it stands stays.
    const QPoint at = pos();
    setFixedSize(QSize(380, sizeHint().height()).expandedTo(sizeHint()));
    move(at);
}

void LoginDialog::onTimer() {
    m_timer->stop();
    if (m_main) m_main->closeSplash();
}

void LoginDialog::onOk() {
    // "system ", "SYSTEM" are system: one person, one name in the log and the rights.
    // After a few wrong passwords the brake refuses tries until its wait has passed: the window says how
    // long and stays usable meanwhile.
    OperatorLogin::Attempt attempt;
    try {
        attempt = OperatorLogin::attempt(m_session, m_operators, m_name->currentText(), m_password->text());
    } catch (const std::exception& e) {
        show_error(e, this);
        return;
    }
    const QString name = attempt.name;
    if (attempt.outcome != OperatorLogin::Attempt::Outcome::Accepted) {
        msgBox(attempt.text(), MsgIcon::Critical, MsgButtons::Ok, this);
        // Retyping replaces the wrong password instead of adding to it.
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    try {
        m_session.openLookups();
        m_session.current_operator = name;
        mCzyqx(name);
    } catch (const std::exception& e) {
        show_error(e, this);
        return;
    }
    accept();
}

void LoginDialog::mCzyqx(const QString& name) {
    if (!m_main) return;
    m_main->applyRights(OperatorLogin::rights(m_session.db_conn(), name));
}

}  // namespace tv
