#pragma once
#include "core/terms/message.h"

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace tv {


// Every modal interaction goes through the prompter, so that tests can record and answer it.
class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box titled title (empty: the application title). defaultButton is the answer Enter
    // gives (Ok = the box's first button). The box is wide enough to show its whole title.
    virtual MsgResult message(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                              MsgResult defaultButton, const QString& title);
    // Runs a modal dialog (pick-lists, login, print dialog...); returns QDialog::exec()'s result.
    virtual int exec(QDialog& dialog);
    // File-open dialog, in the home folder; empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
    // File-save dialog opened on the proposed file (folder and name); empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& proposed = QString());
    // Input box titled title (empty: the application title); ok is false when cancelled.
    virtual QString inputText(QWidget* parent, const QString& prompt, const QString& initial, bool* ok,
                              const QString& title);
    QString inputText(QWidget* parent, const QString& prompt, const QString& initial, bool* ok) {
        return inputText(parent, prompt, initial, ok, QString());
    }

    static Prompter& instance();
    // Installs a replacement (tests); nullptr restores the default.
    static void install(Prompter* p);
};

// The message helper: shorthand for Prompter::instance().message(...); the title defaults to the
// application title.
MsgResult msgBox(const QString& text, MsgIcon icon = MsgIcon::Information, MsgButtons buttons = MsgButtons::Ok,
                 QWidget* parent = nullptr, MsgResult defaultButton = MsgResult::Ok, const QString& title = QString());

// Shows a refusal of a rule (titled title, empty: the application title); the focus then moves to
// `focus`, the window's control for the refusal's field (the window maps the rule's key to it).
void showRefusal(const Refusal& refusal, QWidget* parent = nullptr, QWidget* focus = nullptr,
                 const QString& title = QString());

// The input box of a window's find prompt: titled "查询".
QString askFind(QWidget* parent, const QString& prompt, bool* ok);

// The application title shown in every message box and caption.
QString appTitle();
// The least width of a message box whose title bar shows the whole title and the frame's buttons.
int titleWidth(const QString& title);

}  // namespace tv
