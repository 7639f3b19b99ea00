#pragma once
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStyle>
#include <functional>

class QAction;
class QToolBar;
class QWidget;

namespace tv {

// One toolbar button of a window: its key (the action's objectName), caption, icon, tooltip and short-cut,
// the states of the window in which it is enabled, and what it does.
struct ActionSpec {
    // enabledIn: a set of the window's own state bits; the action is enabled while one of them is set.
    static constexpr unsigned kAlways = ~0u;
    static constexpr unsigned kNever = 0u;

    const char* key;
    const char* caption;                // UTF-8
    QStyle::StandardPixmap icon;
    QString tooltip = {};               // empty: the caption
    QKeySequence shortcut = {};         // works wherever the focus is inside the window
    unsigned enabledIn = kAlways;
    std::function<void()> handler = {};
    bool visible = true;
    bool separatorAfter = false;
    const char* themeIcon = nullptr;    // the desktop theme's icon, when there is one
};

// The toolbar of a window built from its action table. The window sets its state; every action is then
// enabled exactly in the states its entry names (and where the window allows it, see setAllowed).
class ActionTable : public QObject {
    Q_OBJECT
public:
    // window: takes the short-cuts (they act inside it only); the toolbar is made a child of toolbarParent.
    ActionTable(QWidget* window, QWidget* toolbarParent, const QString& toolbarName, int iconSize,
                const QList<ActionSpec>& specs);

    QToolBar* toolbar() const { return m_toolbar; }
    QAction* action(const QString& key) const { return m_actions.value(key); }
    // Runs the action's handler when the action is enabled (a disabled button does nothing).
    void run(const QString& key);

    // The window's state (a set of its state bits): every action's enabling follows it.
    void setState(unsigned state);
    unsigned state() const { return m_state; }
    // A condition of the window besides its state (the shown entry is protected...); applied at once.
    void setAllowed(std::function<bool(const QString& key)> allowed);
    // Applies the state and the condition again (after the condition changed).
    void refresh();

private:
    QWidget* m_window;
    QToolBar* m_toolbar;
    QList<ActionSpec> m_specs;
    QMap<QString, QAction*> m_actions;
    std::function<bool(const QString&)> m_allowed;
    unsigned m_state = ActionSpec::kAlways;
};

}  // namespace tv
