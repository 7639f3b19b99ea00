#pragma once
#include "core/terms/message.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QMdiSubWindow;
class QVBoxLayout;
class QObject;

namespace tv {

class Session;

// What holds the child windows: the main window, with its registry of open windows by name. A window that
// opens another one (a query its result) shows it through the host, so that the host's registry and its
// re-check of rights after a re-login see it like a window opened from the menu.
class WindowHost {
public:
    using WindowFactory = std::function<QWidget*(Session&, QWidget* parent)>;

    virtual ~WindowHost() = default;
    // The widget that is the host (the main window).
    virtual QWidget* hostWidget() = 0;
    // Registers the window of that name: opening it by name runs the factory (parent = the host).
    virtual void registerWindow(const QString& name, WindowFactory factory) = 0;
    // Opens the registered window of that name (or brings the open one forward); nullptr when none.
    virtual QMdiSubWindow* openWindow(const QString& name) = 0;
    // True while the operator logged in holds the right (the menu item of that right is enabled).
    virtual bool holdsRight(const QString& right) const = 0;
    // Runs done(operator) after every later login, for as long as context lives.
    virtual void whenLoggedIn(QObject* context, std::function<void(const QString& operatorName)> done) = 0;
    // Shows the widget as the child window of that name (an open window of the name is closed first);
    // nullptr when that one refused to close.
    virtual QMdiSubWindow* showWindow(const QString& name, QWidget* widget) = 0;
    // The open child window of that name, or nullptr.
    virtual QMdiSubWindow* findWindow(const QString& name) const = 0;
    // The child window in front (its widget), or nullptr.
    virtual QWidget* frontWindow() const = 0;
    // Keeps the outcome of an operation that made no window (a backup and where it went) in view.
    virtual void showNotice(const QString& text) = 0;
    // The host a widget lives in, or nullptr (a window shown on its own).
    static WindowHost* of(const QWidget* widget);
};

// Runs an operation of a window; an engine error (DbError or any std::exception) it throws is shown
// through show_error and false is returned. The one way windows report engine errors.
bool guarded(QWidget* parent, const std::function<void()>& operation);

// The base of every business child window: records its opening and closing in the operator log under its
// caption, asks about unsaved input before it closes, and reports engine errors through guard().
//
// A subclass sets its controls up in its constructor, overrides hasUnsavedInput()/resolveUnsavedInput()
// when it holds input, and closes itself with closeWindow() (the toolbar's exit button).
class ChildWindow : public QWidget {
    Q_OBJECT
public:
    // Whether the window records its opening and closing in the operator log (a few administrative
    // windows do not).
    enum class Logging { Logged, NotLogged };

    // name: the window's objectName ("Frm_czyrz"); caption: its title, also the operator-log entry.
    ChildWindow(Session& session, const QString& name, const QString& caption, QWidget* parent = nullptr,
                Logging logging = Logging::Logged);
    ~ChildWindow() override;

    Session& session() const { return m_session; }
    QString caption() const { return m_caption; }

    // True while the window holds input that closing would lose.
    virtual bool hasUnsavedInput() const { return false; }
    // Asks about the unsaved input (store / discard / stay); false keeps the window open.
    virtual bool resolveUnsavedInput() { return true; }
    // True for a window that checks codes against the code structure it read when it opened (the
    // dictionaries, the opening balances, the vouchers): the structure may not change under it.
    virtual bool usesCodeStructure() const { return false; }

    // Closes the window (its MDI frame when it has one); false when it refused.
    bool closeWindow();
    // Runs the operation, reporting an engine error with show_error; false when it failed.
    bool guard(const std::function<void()>& operation) { return guarded(this, operation); }
    // After a report was read on a standby that lags (报表服务器): the status bar says how old its data is.
    void showReportNote();
    // Runs a rule under the guard: a refusal it returns is shown (the message, then the focus on its
    // field). True when the rule ran and did not refuse.
    bool guardRule(const std::function<std::optional<Refusal>()>& rule);

    // Starts the calculator program when one is set or found (in workingFolder when given); nothing otherwise.
    static void startCalculator(const QString& workingFolder = {});

protected:
    // The window's toolbar along its top edge and below it the body (margins 10, none above), which it
    // returns for the window's parts; spacing between toolbar and body when not negative.
    QVBoxLayout* layOutUnderToolbar(QWidget* toolbar, int spacing = -1);
    // Shows a refusal of a rule and moves the focus to its field (by default the child of that objectName).
    virtual void showRuleRefusal(const Refusal& refusal);

    // Asks for activated(): called whenever the window becomes the active child window (the first show
    // included). Inside the main window's work area activation follows the area's active child; a window
    // of its own is active once shown. Returning from a message box or a dialog is no activation.
    void watchActivation() { m_watchActivation = true; }
    virtual void activated() {}
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* event) override;
    // Called once when the window closes (after the question about unsaved input): releases what the
    // window holds. The operator log entry is closed after it.
    virtual void unload() {}

private:
    void logClose(bool report);
    void hookActivation();
    void activate();

    Session& m_session;
    QString m_caption;
    bool m_logged;
    bool m_unloaded = false;
    bool m_watchActivation = false;
    bool m_activationHooked = false;
    bool m_inactive = false;
    bool m_activatedOnce = false;
};

}  // namespace tv
