#pragma once
#include "widgets/childwindow.h"

#include <functional>

class QAction;
class QTableView;
class QToolBar;

namespace tv {

// A child window of the reports that reacts to becoming the active child window (also the first show):
// inside the main window's work area activation follows the area's active child; a window of its own
// is active once shown. Returning from a message box or a dialog is no activation.
class ReportChildWindow : public ChildWindow {
    Q_OBJECT
public:
    using ChildWindow::ChildWindow;

    // The toolbar of the result windows: Find, PrintView, print, Calc, Quit (keys as objectNames).
    static QToolBar* makeToolbar(QWidget* parent, bool withFind);
    // Wires the result toolbar's PrintView (print(1), preview), print (print(2)), Calc and Quit.
    void wireToolbar(QToolBar* toolbar, const std::function<void(int)>& print);
    // Sets a result grid up: read-only, whole rows selected, alternating rows, no row numbers.
    static void setUpResultGrid(QTableView* grid);
    // Starts the calculator program when one is set or found; does nothing otherwise.
    static void startCalculator();

protected:
    virtual void activated() {}
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void hookActivation();
    bool m_hooked = false;
    bool m_inactive = false;
    bool m_activatedOnce = false;
};

}  // namespace tv
