#pragma once
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace tv {

class Session;
class WindowHost;

// One child window the main window can open.
struct WindowEntry {
    QString name;    // the window's objectName ("frmSprk"); desktop shortcuts name it too
    QString action;  // objectName of the menu item that opens it; for a rights item also the right
    // Builds the window (parent = the main window). nullptr when its work needs no window (a backup run).
    // Empty: the item is listed but has no window yet, and does nothing.
    std::function<QWidget*(Session&, QWidget* parent)> factory;
};

// Every child window, once: adding a window is one entry here plus its class. Menu items, desktop
// shortcuts and the re-check of rights after a re-login all read this table.
const QList<WindowEntry>& windowTable();
// The entry of a menu item or of a window name; nullptr when there is none.
const WindowEntry* windowEntryOfAction(const QString& action);
const WindowEntry* windowEntry(const QString& name);

// Registers every entry that has a factory with the main window.
void registerWindows(WindowHost& main);

}  // namespace tv
