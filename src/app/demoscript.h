#pragma once
#include "core/terms/message.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

class QAction;
class QTimer;
class QWidget;

namespace tv {

// Drives the running program from a script whose steps name windows, controls and actions by their
// objectName, as an operator would use them: scripts/screenshots takes the README's pictures with it
// (TALLYVANE_DEMO_SCRIPT=<file>), so the pictures follow the program when its toolbars change. One step a
// line; blank lines and lines starting with # are passed over:
//   wait NAME         until a visible control, window or action of that name is there (60 s at most)
//   click NAME        a button's click, or an action's trigger (toolbar keys, menu items by right name);
//                     queued, so that the next steps drive a modal dialog it opens (a file dialog);
//                     any other visible control (a chart) the mouse pressed and released at its centre
//   text NAME TEXT    the text of a line edit or of an editable combo box (the rest of the line)
//   key NAME KEY      a key pressed in that control (Return, Escape, Ctrl+X: QKeySequence's words)
//   pause MS          lets the program work for MS milliseconds
//   shoot FILE        the whole screen as a PNG
//   shoot FILE NAME   the window that holds NAME, with its frame, as a PNG
//   close NAME        closes the window that holds NAME
//   quit              ends the script (status 0)
// A control is looked for in the dialog in front, then the active window, then every other window. A step
// that cannot be done ends the script with status 3 and says why on standard error.
class DemoScript : public QObject {
    Q_OBJECT
public:
    explicit DemoScript(QObject* parent = nullptr);

    // Reads the script and starts it once the event loop runs; refused when it cannot be read.
    std::optional<Refusal> start(const QString& file);
    // Runs the given steps (a test hands them in directly).
    void run(const QStringList& steps);
    // How long a step waits for its control (60 s unless set).
    void setWaitLimit(int ms) { m_waitLimitMs = ms; }

    // The named visible widget, or nullptr.
    static QWidget* findWidget(const QString& name);
    // The named action of a visible window, or nullptr.
    static QAction* findAction(const QString& name);

signals:
    // Every step done (0), or one that could not be done (3).
    void finished(int status);

private:
    void next();
    // Does one step: true when done, false to be tried again (a wait), and a failure through fail().
    bool perform(const QString& step);
    void fail(const QString& why);

    QStringList m_steps;
    int m_index = 0;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_waiting;
    bool m_failed = false;
    int m_waitLimitMs = 60000;
};

}  // namespace tv
