/*
 * Plays a demo script against the running program, one step per timer tick, so the event loop
 * keeps painting and running dialogs between steps. run() keeps the non-blank, non-comment lines,
 * and a single-shot timer calls next(). next() hands the current step to perform(), which returns
 * false while the named control is not yet there. Such a step is polled every kPollMs until the
 * wait limit runs out, and a step that succeeds is followed by a kSettleMs pause. fail() stops the
 * script for good and emits finished(3), and the end of the steps emits finished(0).
 */
#include "app/demoscript.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace tv {

namespace {

// How often a step whose control is not there yet is tried again.
constexpr int kPollMs = 100;
constexpr int kSettleMs = 200;  // between steps: the program paints what the last step changed

// The windows to look in: the dialog in front, the active window, then the other visible ones.
QList<QWidget*> windowsInOrder() {
    // The modal widget and the active window may be the same widget, so each window is added only
    // once.
    QList<QWidget*> out;
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
        if (w && w->isVisible() && !out.contains(w)) out << w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !out.contains(w)) out << w;
    return out;
}

// The first word of a step, and the rest split once more: "text combname system" -> text, combname, system.
struct Step {
    QString verb, name, rest;
};

// A line with a single word leaves name and rest empty. rest keeps its inner spaces: "text edit a
// b" gives name "edit" and rest "a b".
Step parse(const QString& line) {
    Step s;
    const QString t = line.trimmed();
    const int a = t.indexOf(QLatin1Char(' '));
    s.verb = t.left(a < 0 ? t.size() : a);
    if (a < 0) return s;
    const QString tail = t.mid(a + 1).trimmed();
    const int b = tail.indexOf(QLatin1Char(' '));
    s.name = tail.left(b < 0 ? tail.size() : b);
    if (b >= 0) s.rest = tail.mid(b + 1);
    return s;
}

// A null picture (a failed grab) counts as not saved, and nothing is written for it.
bool savePicture(const QPixmap& picture, const QString& file) {
    return !picture.isNull() && picture.save(file, "PNG");
}

}  // namespace

// The timer is single-shot, so each call of next() decides when the next one runs.
DemoScript::DemoScript(QObject* parent) : QObject(parent), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &DemoScript::next);
}

std::optional<Refusal> DemoScript::start(const QString& file) {
    QFile f(file);
    // Only the read is checked here; the steps run later, once the event loop runs the zero-delay
    // timer that run() starts.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return refused(QStringLiteral("演示脚本无法读取: %1").arg(file));
    run(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')));
    return std::nullopt;
}

// Resets every piece of state, so a script can be run again on the same object.
void DemoScript::run(const QStringList& steps) {
    m_steps.clear();
    for (const QString& s : steps)
        if (!s.trimmed().isEmpty() && !s.trimmed().startsWith(QLatin1Char('#'))) m_steps << s.trimmed();
    m_index = 0;
    m_failed = false;
    m_waiting.invalidate();
    m_timer->start(0);
}

// The first match in window order wins. A window can match by its own name, but a child must be
// visible, so a hidden page of a dialog is passed over.
QWidget* DemoScript::findWidget(const QString& name) {
    for (QWidget* w : windowsInOrder()) {
        if (w->objectName() == name) return w;
        for (QWidget* c : w->findChildren<QWidget*>(name))
            if (c->isVisible()) return c;
    }
    return nullptr;
}

// Unlike widgets, an action is looked up without checking its visibility, only the window it
// belongs to must be visible.
QAction* DemoScript::findAction(const QString& name) {
    for (QWidget* w : windowsInOrder())
        if (auto* a = w->findChild<QAction*>(name)) return a;
    return nullptr;
}

// After a failure the timer is not started again, so any tick still pending does nothing.
void DemoScript::next() {
    if (m_failed) return;
    if (m_index >= m_steps.size()) {
        emit finished(0);
        return;
    }
    const QString step = m_steps.at(m_index);
    // The clock starts at the first attempt of a step and is cleared after it succeeds, so each
    // step gets the full wait limit, and pause counts from the step's own start.
    if (!m_waiting.isValid()) m_waiting.start();
    if (perform(step)) {
        ++m_index;
        m_waiting.invalidate();
        m_timer->start(kSettleMs);
    } else if (!m_failed) {
        if (m_waiting.elapsed() > m_waitLimitMs) {
            // The limit is shown in seconds: 60000 ms gives 60.
            fail(QStringLiteral("等了 %1 秒仍没有").arg(m_waitLimitMs / 1000.0));
            return;
        }
        // fail() has already emitted finished(3) for a failed step, so it is not retried.
        m_timer->start(kPollMs);
    }
}

bool DemoScript::perform(const QString& line) {
    const Step s = parse(line);
    // An unknown verb fails at once, before any waiting, since no amount of waiting would make it
    // valid.
    static const QStringList verbs{"wait", "click", "text", "key", "pause", "shoot", "close", "quit"};
    if (!verbs.contains(s.verb)) {
        fail(QStringLiteral("不认识的步骤"));
        return false;
    }
    if (s.verb == QLatin1String("quit")) {
        // Jumps to the last step; the ++m_index in next() then passes the end, and the following
        // tick emits finished(0). For 10 steps, m_index becomes 9, then 10.
        m_index = int(m_steps.size()) - 1;
        return true;
    }
    if (s.verb == QLatin1String("pause")) {
        // "pause 500" returns false on each poll until 500 ms have passed since the step was first
        // tried. A value that is not a number reads as 0 and is done at once.
        if (m_waiting.elapsed() < s.name.toInt()) return false;
        return true;
    }
    if (s.verb == QLatin1String("shoot") && s.rest.isEmpty()) {
        // "shoot FILE" with no control named grabs all of the primary screen (window 0).
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || !savePicture(screen->grabWindow(0), s.name)) fail(QStringLiteral("屏幕无法保存"));
        return !m_failed;
    }
    // The steps that name a control wait for it to be there (a window opening, a dialog in front).
    const QString target = s.verb == QLatin1String("shoot") ? s.rest.trimmed() : s.name;
    // A widget is preferred; an action is looked for only when no widget has the name.
    QWidget* w = findWidget(target);
    QAction* action = w ? nullptr : findAction(target);
    if (s.verb == QLatin1String("wait")) return w || action;
    if (s.verb == QLatin1String("click")) {
        // Queued: a click that opens a modal dialog (a file dialog, the import preview) runs that dialog's
        // own event loop, in which the next steps go on.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A button is clicked whether or not it is enabled.
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
        } else if (action && action->isEnabled()) {
            // A disabled action is not triggered, and the step is tried again until the action
            // becomes enabled or the wait limit runs out.
            QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
        } else if (w && w->isVisible()) {
            // Another control (a chart): the mouse pressed and released at its centre, as a user clicks it.
            QWidget* target = w;
            // A scroll area takes its mouse input on its viewport, so the events go there.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) target = area->viewport();
            const QPointF centre = QRectF(target->rect()).center();
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, centre, target->mapToGlobal(centre), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(target, &e);
            }
        } else {
            return false;  // not there yet, or not enabled yet
        }
        return true;
    }
    if (!w) return false;
    if (s.verb == QLatin1String("text")) {
        // The text is set directly, not typed, so only signals that follow setText or setEditText
        // fire.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(s.rest);
        else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
            c->setEditText(s.rest);
        else
            fail(QStringLiteral("不是文本框"));
        // A widget that is neither a line edit nor an editable combo box has already failed the
        // script.
        return !m_failed;
    }
    if (s.verb == QLatin1String("key")) {
        const QKeySequence seq(s.rest);
        // Only the first key of the sequence is sent: "Ctrl+X" is X with the Ctrl modifier, and
        // "Ctrl+X, Y" sends just Ctrl+X.
        if (seq.isEmpty() || seq[0].key() == Qt::Key_unknown) {
            fail(QStringLiteral("键名无法识别"));
            return false;
        }
        const QKeyCombination k = seq[0];
        // Focus is set first so that controls reacting to focus see the key in the same state a
        // user's keypress would.
        w->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
        QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers());
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
        return true;
    }
    if (s.verb == QLatin1String("shoot")) {
        QWidget* top = w->window();
        // frameGeometry includes the window frame, so the grab from the screen shows the title bar
        // as well.
        const QRect g = top->frameGeometry();
        QPixmap picture;
        if (QScreen* screen = top->screen()) picture = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height());
        // When no screen can be grabbed, the widget paints itself instead, which leaves out the
        // frame.
        if (picture.isNull()) picture = top->grab();
        if (!savePicture(picture, s.name)) fail(QStringLiteral("窗口无法保存"));
        return !m_failed;
    }
    // close is the only verb left once the others have returned.
    w->window()->close();  // close
    return true;
}

void DemoScript::fail(const QString& why) {
    m_failed = true;
    // The step is reported one-based, with its trimmed text.
    std::fprintf(stderr, "演示脚本第 %d 步 \"%s\": %s\n", m_index + 1, m_steps.value(m_index).toUtf8().constData(),
                 why.toUtf8().constData());
    emit finished(3);
}

}  // namespace tv
