#include "widgets/prompter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

namespace tv {

namespace {
Prompter* g_installed = nullptr;

// Gives the keyboard back to the window (and the control) that had it before a modal box or dialog:
// without a window manager nobody else does.
class KeyboardBack {
public:
    KeyboardBack() : m_window(QApplication::activeWindow()), m_focus(QApplication::focusWidget()) {}
    ~KeyboardBack() {
        if (!m_window || !m_window->isVisible()) return;
        m_window->activateWindow();
        if (m_focus && m_focus->isVisible() && m_focus->window() == m_window) m_focus->setFocus(Qt::OtherFocusReason);
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};
}

QString appTitle() { return QStringLiteral("Quillmere"); }

int titleWidth(const QString& title) {
    // The title bar's font is the window manager's, often larger and bold: measured generously.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    return QFontMetrics(font).horizontalAdvance(title) + 150;
}

MsgResult Prompter::message(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                            MsgResult defaultButton, const QString& title) {
    KeyboardBack back;
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    const QString caption = title.isEmpty() ? appTitle() : title;
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
    }
    QMessageBox::StandardButtons b = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::Ok: b = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: b = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: b = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: b = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryCancel: b = QMessageBox::Retry | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(b);
    switch (defaultButton) {
    case MsgResult::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    case MsgResult::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case MsgResult::No: box.setDefaultButton(QMessageBox::No); break;
    case MsgResult::Retry: box.setDefaultButton(QMessageBox::Retry); break;
    case MsgResult::Ok: break;
    }
    // A window manager cuts a title wider than the box ("Q…"): the box is made wide enough for it,
    // with room for the frame's icon and buttons. (The box lays itself out anew when its icon is set.)
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth(caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    default: return MsgResult::Cancel;
    }
}

int Prompter::exec(QDialog& dialog) {
    KeyboardBack back;
    return dialog.exec();
}

QString Prompter::openFileName(QWidget* parent, const QString& caption, const QString& filter) {
    // In the home folder, where an operator keeps his files, not in the folder the program was started from.
    return QFileDialog::getOpenFileName(parent, caption, QDir::homePath(), filter);
}

QString Prompter::saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                               const QString& proposed) {
    return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
}

QString Prompter::inputText(QWidget* parent, const QString& prompt, const QString& initial, bool* ok,
                            const QString& title) {
    return QInputDialog::getText(parent, title.isEmpty() ? appTitle() : title, prompt, QLineEdit::Normal, initial, ok);
}

QString askFind(QWidget* parent, const QString& prompt, bool* ok) {
    return Prompter::instance().inputText(parent, prompt, QString(), ok, QStringLiteral("查询"));
}

Prompter& Prompter::instance() {
    static Prompter def;
    return g_installed ? *g_installed : def;
}

void Prompter::install(Prompter* p) { g_installed = p; }

MsgResult msgBox(const QString& text, MsgIcon icon, MsgButtons buttons, QWidget* parent, MsgResult defaultButton,
                 const QString& title) {
    return Prompter::instance().message(parent, text, icon, buttons, defaultButton, title);
}

void showRefusal(const Refusal& refusal, QWidget* parent, QWidget* focus, const QString& title) {
    msgBox(refusal.text, refusal.icon, MsgButtons::Ok, parent, MsgResult::Ok, title);
    if (focus) focus->setFocus();
}

}  // namespace tv
