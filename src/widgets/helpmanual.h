#pragma once
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace tv {

// The user manual: HTML in the program folder (manual/index.html), one section per window, each section
// anchored by the window's objectName. 帮助 and F1 show it in the program's help window (HelpWindow) at the
// section of the window they were pressed in; from there it can go on to the desktop's browser.
class HelpManual {
public:
    // The manual's HTML file.
    static QString file();
    // The anchor of the window named windowName; empty for a window without a section of its own.
    static QString section(const QString& windowName);
    // Registers the section of a window (its objectName); the window named as the section finds it too.
    static void addSection(const QString& windowName, const QString& section);
    // The manual's address at the section of windowName (the start of the manual when it has none).
    static QUrl url(const QString& windowName = QString());
    // The window (by objectName) that widget belongs to for help: the nearest enclosing window with a
    // section; in the main window with no such window around widget, the active child window.
    static QString windowOf(const QWidget* widget);
    // Shows the manual at the section of the window widget belongs to. Shows a message when the manual
    // is missing.
    static void openFor(const QWidget* widget);
    // Shows the manual at the section of windowName (its contents when empty), over from's window.
    static void open(const QString& windowName, const QWidget* from = nullptr);
    // The manual's address in the desktop's browser (through the opener); false when none opened it.
    static bool openInBrowser(const QUrl& url);

    // F1 pressed in any window of the program opens the manual there. Safe to call more than once.
    static void enableF1();

    // What opens an address (QDesktopServices::openUrl unless replaced); tests record the address asked for.
    using Opener = std::function<bool(const QUrl&)>;
    static void setOpener(Opener opener);
};

}  // namespace tv
