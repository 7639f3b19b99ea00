#pragma once
#include "core/message.h"

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace tv {


// Every modal interaction goes through the prompter, so that tests can record and answer it.
class Prompter {
public:
    virtual ~Prompter() = default;
    // A message box; the title is the application title. defaultButton is the answer Enter gives
    // (Ok = the box's first button).
    virtual MsgResult message(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                              MsgResult defaultButton);
    // Runs a modal dialog (pick-lists, login, print dialog...); returns QDialog::exec()'s result.
    virtual int exec(QDialog& dialog);
    // File-open dialog; empty when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& filter);
    // File-save dialog opened on the proposed file (folder and name); empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& proposed = QString());
    // Input box; ok is false when cancelled.
    virtual QString inputText(QWidget* parent, const QString& prompt, const QString& initial, bool* ok);

    static Prompter& instance();
    // Installs a replacement (tests); nullptr restores the default.
    static void install(Prompter* p);
};

// The message helper: shorthand for Prompter::instance().message(...).
MsgResult msgBox(const QString& text, MsgIcon icon = MsgIcon::Information, MsgButtons buttons = MsgButtons::Ok,
                 QWidget* parent = nullptr, MsgResult defaultButton = MsgResult::Ok);

// Shows a refusal of a rule; the focus then moves to `focus`, the window's control for the refusal's
// field (the window maps the rule's key to it).
void showRefusal(const Refusal& refusal, QWidget* parent = nullptr, QWidget* focus = nullptr);

// The application title shown in every message box and caption.
QString appTitle();

}  // namespace tv
