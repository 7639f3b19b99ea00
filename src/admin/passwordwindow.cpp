/*
 * Lets the current operator change his own password in three masked boxes: old, new and
 * confirmation. PasswordChange (m_rule) holds the rules and counts wrong old passwords. open
 * builds it first and opens no window when missingOperator gives a refusal. The old password is
 * checked when focus moves on to the new box (init_password) and again on confirmation
 * (last_password); a Refused check closes the window. An event filter on the boxes moves on with
 * Enter and selects a box's text on focus, and m_closing stops it reacting while the window
 * closes.
 */
#include "admin/passwordwindow.h"

#include "core/session/session.h"
#include "widgets/prompter.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

const QString PasswordWindow::kCaption = QStringLiteral("操作员口令变更");
const QString PasswordWindow::kMessageTitle = QStringLiteral("口令变更");

PasswordWindow* PasswordWindow::open(Session& session, QWidget* parent) {
    auto rule = std::make_unique<PasswordChange>(session.db_conn(), session.current_operator);
    // The refusal is shown and null returned, so the caller must cope with getting no window.
    if (const auto missing = rule->missingOperator()) {
        showRefusal(*missing, parent, nullptr, kMessageTitle);
        return nullptr;
    }
    return new PasswordWindow(session, std::move(rule), parent);
}

PasswordWindow::PasswordWindow(Session& session, std::unique_ptr<PasswordChange> rule, QWidget* parent)
    : ChildWindow(session, QStringLiteral("frm_czy_password"), kCaption, parent, Logging::NotLogged),
      m_rule(std::move(rule)) {
    auto* frame = new QGroupBox(QStringLiteral("设置口令"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(18, 16, 18, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const QString captions[3] = {QStringLiteral("原 口 令:"), QStringLiteral("新 口 令:"), QStringLiteral("验证口令:")};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QLineEdit(frame);
        box->setObjectName(QStringLiteral("Txt_password_%1").arg(i));
        box->setEchoMode(QLineEdit::Password);
        // No box accepts more than 9 characters.
        box->setMaxLength(9);
        box->installEventFilter(this);
        auto* label = new QLabel(captions[i], frame);
        label->setBuddy(box);
        grid->addWidget(label, i, 0);
        grid->addWidget(box, i, 1);
        m_boxes[i] = box;
    }
    // The three boxes filled, by Tab, the mouse or Enter: the confirmation can be pressed (it checks
    // everything again).
    for (QLineEdit* box : m_boxes)
        connect(box, &QLineEdit::textChanged, this, [this] {
            const bool filled = !m_boxes[0]->text().isEmpty() && !m_boxes[1]->text().isEmpty() &&
                                !m_boxes[2]->text().isEmpty();
            // Only ever enables the button: clearing a box afterwards leaves it enabled, and
            // confirmation checks everything anyway. reportOldPassword and last_password disable
            // it again.
            if (filled) m_confirm->setEnabled(true);
        });
    // The count of wrong old passwords, as the window has always kept it in a hidden box.
    m_counter = new QLineEdit(QStringLiteral("0"), this);
    m_counter->setObjectName(QStringLiteral("Txt_password_3"));
    m_counter->setVisible(false);

    m_confirm = new QPushButton(QStringLiteral("变更口令确认(&Y)"), this);
    m_confirm->setObjectName(QStringLiteral("com_password_0"));
    m_confirm->setEnabled(false);
    m_confirm->setAutoDefault(true);  // Enter on the focused button confirms
    auto* cancel = new QPushButton(QStringLiteral("变更口令取消(&N)"), this);
    cancel->setObjectName(QStringLiteral("com_password_1"));
    cancel->setAutoDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &PasswordWindow::last_password);
    connect(cancel, &QPushButton::clicked, this, &PasswordWindow::closeWindow);
    auto* esc = new QAction(this);
    esc->setShortcut(Qt::Key_Escape);
    // Escape anywhere in the window or its children closes it, as cancel does.
    esc->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(esc);
    connect(esc, &QAction::triggered, this, &PasswordWindow::closeWindow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 18, 20, 16);
    lay->setSpacing(14);
    lay->addWidget(frame);
    lay->addLayout(buttons);
    // At least 380 wide; expandedTo keeps the size hint's width when that is larger.
    setFixedSize(QSize(380, sizeHint().height()).expandedTo(sizeHint()));
    // Focusing the window puts the cursor in the old password box.
    setFocusProxy(m_boxes[0]);
}

bool PasswordWindow::eventFilter(QObject* watched, QEvent* event) {
    int i = -1;
    for (int k = 0; k < 3; ++k)
        if (watched == m_boxes[k]) i = k;
    // Other watched objects, and every event once the window is closing, go straight to the base
    // class.
    if (i < 0 || m_closing) return ChildWindow::eventFilter(watched, event);

    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Coming back to the window (after a message box, say) is not the operator moving on.
        const bool moved = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        // Only moving into the new password box checks the old one. On failure false is returned
        // without selecting, and reportOldPassword has already moved focus back or closed the
        // window.
        if (i == 1 && moved && !init_password()) return false;
        QLineEdit* box = m_boxes[i];
        // Queued, so the selection is made after the focus change has been handled.
        QMetaObject::invokeMethod(box, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (i < 2) {
                // TabFocusReason makes this count as moving on, so entering the new password box
                // by Enter checks the old password too.
                m_boxes[i + 1]->setFocus(Qt::TabFocusReason);
            } else {
                m_confirm->setEnabled(true);
                m_confirm->setFocus(Qt::TabFocusReason);
            }
            // The key is consumed so Enter goes no further than this move.
            return true;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

bool PasswordWindow::init_password() {
    PasswordChange::Check check = PasswordChange::Check::Passed;
    // When the guard reports failure, false is returned without a message.
    if (!guard([&] { check = m_rule->checkOld(m_boxes[0]->text()); })) return false;
    if (check == PasswordChange::Check::Passed) return true;
    reportOldPassword(check);
    return false;
}

void PasswordWindow::reportOldPassword(PasswordChange::Check check) {
    // The hidden counter is updated before the message is shown.
    m_counter->setText(QString::number(m_rule->attempts()));
    const Refusal r = m_rule->refusal(check);
    msgBox(r.text, r.icon, MsgButtons::Ok, this, MsgResult::Ok, kMessageTitle);
    if (check == PasswordChange::Check::Refused) {
        // Set before closing, so focus events while the window closes are not checked again.
        m_closing = true;
        closeWindow();
        return;
    }
    m_confirm->setEnabled(false);
    // OtherFocusReason on box 0 does not trigger the old password check, which only runs for box
    // 1.
    m_boxes[0]->setFocus(Qt::OtherFocusReason);
}

void PasswordWindow::last_password() {
    PasswordChange::Result result;
    if (!guard([&] { result = m_rule->confirm(m_boxes[0]->text(), m_boxes[1]->text(), m_boxes[2]->text()); }))
        return;
    // An old password that now fails is handled as it is when leaving the old box: message,
    // counter, and possibly closing.
    if (result.oldCheck) return reportOldPassword(*result.oldCheck);
    if (!result.changed) {
        // Otherwise the refusal is about the new password, so focus goes back to the new password
        // box.
        msgBox(result.refusal->text, result.refusal->icon, MsgButtons::Ok, this, MsgResult::Ok, kMessageTitle);
        m_confirm->setEnabled(false);
        m_boxes[1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    msgBox(PasswordChange::successText(), MsgIcon::Information, MsgButtons::Ok, this, MsgResult::Ok, kMessageTitle);
    // Set before closing so the event filter ignores the focus changes of closing.
    m_closing = true;
    closeWindow();
}

}  // namespace tv
