/*
 * Implements the base behaviour of business child windows and two helpers around it: guarded runs
 * an operation and turns any std::exception into a shown error, and WindowHost::of walks up the
 * parents to the nearest host. A ChildWindow logs its opening in the constructor and its closing
 * either in closeEvent, after the unsaved-input question and unload(), or in the destructor.
 * m_unloaded makes sure that unload() and the logged close each happen once. Activation tracking
 * is opt-in: after watchActivation(), event() and showEvent() hook the MDI area's
 * subWindowActivated signal once the window sits in a frame, and activate() runs activated() under
 * the guard.
 */
#include "widgets/childwindow.h"

#include "core/session/appsettings.h"
#include "core/session/oplog.h"
#include "core/session/session.h"
#include "widgets/formhelpers.h"
#include "widgets/prompter.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QStatusBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QVBoxLayout>

namespace tv {

// Returns true only when the operation returned without throwing; an exception not derived from
// std::exception is not caught here and goes on to the caller.
bool guarded(QWidget* parent, const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const std::exception& e) {
        show_error(e, parent);
        return false;
    }
}

// The widget itself is checked first, then each ancestor in turn, so the nearest widget that also
// derives from WindowHost is returned.
WindowHost* WindowHost::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* h = dynamic_cast<WindowHost*>(const_cast<QWidget*>(w))) return h;
    return nullptr;
}

ChildWindow::ChildWindow(Session& session, const QString& name, const QString& caption, QWidget* parent,
                         Logging logging)
    : QWidget(parent), m_session(session), m_caption(caption), m_logged(logging == Logging::Logged) {
    setObjectName(name);
    setWindowTitle(caption);
    // Opening is recorded before the window's own loading: a load that fails still leaves a closed entry.
    if (m_logged) log_open(m_session, m_caption);
}

ChildWindow::~ChildWindow() {
    // A window destroyed without being closed (the program ending) still closes its log entry.
    if (!m_unloaded) logClose(false);
}

bool ChildWindow::closeWindow() {
    // Inside an MDI frame the frame is closed, not just this widget, so no empty frame stays
    // behind; the result is what close() reports, false when the close was refused.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->close();
    return close();
}

void ChildWindow::closeEvent(QCloseEvent* event) {
    // The question is asked only before the first unload; ignoring the event keeps the window and
    // its frame open when the operator chooses to stay.
    if (!m_unloaded && hasUnsavedInput() && !resolveUnsavedInput()) {
        event->ignore();
        return;
    }
    if (!m_unloaded) {
        // Set before unload() runs, so a second close event or the destructor neither unloads nor
        // logs again, even when unload() throws (the guard shows that and the close goes on).
        m_unloaded = true;
        guard([this] { unload(); });
        logClose(true);
    }
    event->accept();
}

bool ChildWindow::guardRule(const std::function<std::optional<Refusal>()>& rule) {
    std::optional<Refusal> refused;
    // False both when the rule threw, because the guard already showed the error, and when it
    // returned a refusal.
    if (!guard([&] { refused = rule(); })) return false;
    if (!refused) return true;
    showRuleRefusal(*refused);
    return false;
}

void ChildWindow::showRuleRefusal(const Refusal& refusal) { showRefusal(refusal, this); }

void ChildWindow::startCalculator(const QString& workingFolder) {
    const QString program = AppSettings::calculatorProgram();
    // With no program configured nothing starts; the started program runs on its own and its start
    // result is not checked.
    if (!program.isEmpty()) QProcess::startDetached(program, {}, workingFolder);
}

bool ChildWindow::event(QEvent* e) {
    // A window created before it is put into its MDI frame is hooked when it is re-parented into
    // it.
    if (e->type() == QEvent::ParentChange) hookActivation();
    return QWidget::event(e);
}

void ChildWindow::hookActivation() {
    if (!m_watchActivation || m_activationHooked) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    // A window not inside an MDI area stays unhooked; the next parent change or show tries again.
    if (!area) return;
    m_activationHooked = true;
    // Only a change of the active child counts: returning from a message box or a pick-list starts nothing.
    connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* w) {
        if (!w) return;
        if (w != sub) {
            m_inactive = true;
        } else if (!m_activatedOnce || m_inactive) {
            m_inactive = false;
            activate();
        }
    });
}

void ChildWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!m_watchActivation) return;
    hookActivation();
    // After the first activation, later activations come only from the area's signal.
    if (m_activatedOnce) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // A window of its own is active once shown.
    if (!m_activationHooked || (sub && sub->mdiArea()->activeSubWindow() == sub)) activate();
}

void ChildWindow::activate() {
    // Set before activated() runs so that a show arriving during it does not activate a second
    // time.
    m_activatedOnce = true;
    guard([this] { activated(); });
}

void ChildWindow::logClose(bool report) {
    if (!m_logged) return;
    try {
        log_close(m_session, m_caption);
    } catch (const std::exception& e) {
        // The window closes in any case; the operator hears of it when it is still there to be told.
        if (report) show_error(e, this);
    }
}

QVBoxLayout* ChildWindow::layOutUnderToolbar(QWidget* toolbar, int spacing) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0) lay->setSpacing(spacing);
    lay->addWidget(toolbar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 10);
    lay->addLayout(body, 1);
    return body;
}

void ChildWindow::showReportNote() {
    const QString note = session().reportNote();
    if (note.isEmpty()) return;
    // The note stays 60 seconds in the status bar; nothing is shown when the top-level window is
    // not a QMainWindow.
    if (auto* main = qobject_cast<QMainWindow*>(window())) main->statusBar()->showMessage(note, 60000);
}

}  // namespace tv
