#pragma once
#include "widgets/actiontable.h"
#include "widgets/childwindow.h"
#include "widgets/navigator.h"


namespace tv {

// The base of the record windows (dictionaries, opening balances, vouchers and every list the program
// adds): the toolbar from the window's action table, the record navigator after it, the activation
// hook, the question about unsaved input and the guard.
//
// A window on it builds its toolbar with buildToolbar(...) in its constructor, sets its state bits with
// setState() as it changes (the actions follow), and answers the unsaved-input question with
// storeUnsaved()/dropUnsaved().
class RecordWindow : public ChildWindow {
    Q_OBJECT
public:
    using ChildWindow::ChildWindow;

    // Runs a toolbar action by key (a disabled one does nothing); an engine error it throws is reported.
    void runAction(const QString& key);
    QAction* action(const QString& key) const;
    QToolButton* moveButton(int i) const { return m_navigator ? m_navigator->button(i) : nullptr; }

    // Asks unsavedQuestion() (Yes / No / Cancel) when the window holds unsaved input: Yes stores it,
    // No drops it, Cancel stays. False keeps the window (and the operator's input) where it is.
    bool resolveUnsavedInput() override;


protected:
    // The toolbar: the actions of the table, then, when moveTips is given, the four record buttons
    // (moveTo(button) runs when one is clicked). The toolbar is a child of toolbarParent (the window by default).
    QToolBar* buildToolbar(const QList<ActionSpec>& specs, const QString& toolbarName, int iconSize,
                           const std::optional<QStringList>& moveTips, QWidget* toolbarParent = nullptr);
    ActionTable* actions() const { return m_actions; }
    RecordNavigator* navigator() const { return m_navigator; }
    // The window's state bits: the toolbar's actions are enabled where their entry names one of them.
    void setState(unsigned state);
    virtual void moveTo(int /*button*/) {}

    // The unsaved-input question and its default answer.
    virtual QString unsavedQuestion() const { return {}; }
    virtual MsgResult unsavedDefault() const { return MsgResult::Ok; }
    // Yes: stores the input; false when it was refused (the window stays).
    virtual bool storeUnsaved() { return true; }
    // No: gives the input up.
    virtual void dropUnsaved() {}
    // The question itself, for a window that asks it in other cases too.
    bool askUnsaved(const QString& question, MsgResult defaultAnswer);

private:
    ActionTable* m_actions = nullptr;
    RecordNavigator* m_navigator = nullptr;
};

}  // namespace tv
