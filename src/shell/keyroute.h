#pragma once
#include <QKeySequence>
#include <QList>
#include <QPointer>

class QAction;
class QWidget;

namespace tv {

// Where a key pressed in the main window goes. One owner a key, wherever the focus is:
//  1. an action of the child window the key was pressed in (its toolbar, Ctrl+E...), enabled or not:
//     while that window is in front the key is its own, and a disabled action does nothing;
//  2. an Alt key naming a button of that window (its mnemonic, "&S.查询") or a label's box;
//  3. an enabled menu item's key;
//  4. Ctrl+F4: closes that child window.
// Anything else is left to the widget with the focus and to Qt.
class KeyRoute {
public:
    // child: the child window the key was pressed in (nullptr: none, the desktop); menu: the menu's items.
    static KeyRoute find(QWidget* child, const QList<QAction*>& menu, const QKeySequence& pressed);

    bool isSet() const { return m_set; }
    // Does what the key means: triggers the action when it is enabled, clicks the button, focuses the box,
    // closes the window.
    void run() const;

private:
    bool m_set = false;
    QPointer<QAction> m_action;
    QPointer<QWidget> m_button;  // a button to click
    QPointer<QWidget> m_focus;   // a box to focus
    QPointer<QWidget> m_close;   // a child window to close
};

}  // namespace tv
