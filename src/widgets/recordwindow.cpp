/*
 * Gives record windows a toolbar built from an action table, an optional record navigator placed
 * after it, and Yes/No/Cancel handling of unsaved input. buildToolbar must run first. Before it
 * does, runAction and setState do nothing and action returns nullptr. resolveUnsavedInput relies
 * on the virtual hooks that a window overrides: unsavedQuestion, unsavedDefault, storeUnsaved and
 * dropUnsaved.
 */
#include "widgets/recordwindow.h"

#include "widgets/prompter.h"

#include <QToolBar>

namespace tv {

QToolBar* RecordWindow::buildToolbar(const QList<ActionSpec>& specs, const QString& toolbarName, int iconSize,
                                     const std::optional<QStringList>& moveTips, QWidget* toolbarParent) {
    m_actions = new ActionTable(this, toolbarParent ? toolbarParent : this, toolbarName, iconSize, specs);
    if (moveTips) {
        m_actions->toolbar()->addSeparator();
        // The navigator follows the separator, so its buttons come after every action; a click
        // passes that button's number to the virtual moveTo.
        m_navigator = new RecordNavigator(m_actions->toolbar(), *moveTips, [this](int button) { moveTo(button); });
    }
    return m_actions->toolbar();
}

void RecordWindow::runAction(const QString& key) {
    guard([&] {
        // guard reports an error the action throws; with no table yet the call does nothing.
        if (m_actions) m_actions->run(key);
    });
}

QAction* RecordWindow::action(const QString& key) const { return m_actions ? m_actions->action(key) : nullptr; }

void RecordWindow::setState(unsigned state) {
    if (m_actions) m_actions->setState(state);
}

bool RecordWindow::resolveUnsavedInput() {
    if (!hasUnsavedInput()) return true;
    return askUnsaved(unsavedQuestion(), unsavedDefault());
}

bool RecordWindow::askUnsaved(const QString& question, MsgResult defaultAnswer) {
    // Yes returns storeUnsaved's result, so a refused store keeps the window. No drops the input
    // and lets the window go. Cancel, or any other answer, returns false.
    switch (msgBox(question, MsgIcon::Question, MsgButtons::YesNoCancel, this, defaultAnswer)) {
    case MsgResult::Yes: return storeUnsaved();
    case MsgResult::No: dropUnsaved(); return true;
    default: return false;
    }
}

}  // namespace tv
