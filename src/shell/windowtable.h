#pragma once
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tv {

class Session;
class WindowHost;

// Where a window's item stands in the main window's menu.
struct MenuPlace {
    QString menu;     // the menu's objectName ("基础设置"); empty: the window has no menu item of its own
    QString caption;  // the item's text ("&1.初始设置")
    QKeySequence key;
    bool separatorBefore = false;
};

// One child window the main window can open: everything the program knows of it, in one place.
struct WindowEntry {
    QString name;    // the window's objectName ("frmSprk"); desktop shortcuts name it too
    QString action;  // objectName of the menu item that opens it
    // Builds the window (parent = the main window). nullptr when its work needs no window (a backup run).
    // Empty: the item is listed but has no window yet, and does nothing.
    std::function<QWidget*(Session&, QWidget* parent)> factory;
    MenuPlace menu;
    // The operator right that enables its menu item and keeps it open after a re-login; empty for an
    // item every operator may use.
    QString right;
    // Its section in the manual (the anchor; by custom the objectName of the window the section is about).
    QString section;
    // The word `--export` names its list or result by; empty when it exports nothing on the command line.
    QString exportAs;
};

// Every child window, once: adding a window is one entry here plus its class. The menus' window items,
// the rights the menu gates, desktop shortcuts, the re-check of rights after a re-login, F1's section and
// the command line's export list all read this table.
const QList<WindowEntry>& windowTable();
// The menus holding window items, in the menu bar's order, as (objectName, caption).
const QList<std::pair<QString, QString>>& windowMenus();
// The entry of a menu item or of a window name; nullptr when there is none.
const WindowEntry* windowEntryOfAction(const QString& action);
const WindowEntry* windowEntry(const QString& name);
// The entry whose list `--export WHAT` writes; nullptr when none.
const WindowEntry* windowEntryOfExport(const QString& what);
// The words `--export` takes, in the table's order.
QStringList exportTargets();

// Registers every entry that has a factory with the main window, and every entry's manual section with
// the help.
void registerWindows(WindowHost& main);

}  // namespace tv
