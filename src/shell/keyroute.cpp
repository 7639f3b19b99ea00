/*
 * Decides which single owner a pressed key goes to, and acts on it later. find() tries the child
 * window's actions, then its Alt mnemonics, the menu items and finally Ctrl+F4, and keeps the
 * first match in one guarded pointer. run() acts on whichever pointer is set, and does nothing for
 * a target deleted in between.
 */
#include "shell/keyroute.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QWidget>

namespace tv {

namespace {

// The action of the child window (on it or on any widget inside it) whose key is pressed.
QAction* childAction(QWidget* child, const QKeySequence& pressed) {
    // The child itself comes first, then every descendant; the first visible action holding the
    // key wins, enabled or not.
    QList<QWidget*> widgets{child};
    widgets += child->findChildren<QWidget*>();
    for (QWidget* w : std::as_const(widgets))
        for (QAction* a : w->actions())
            if (a->isVisible() && a->shortcuts().contains(pressed)) return a;
    return nullptr;
}

bool shownIn(const QWidget* w, const QWidget* child) { return w->isEnabled() && w->isVisibleTo(child); }

}  // namespace

KeyRoute KeyRoute::find(QWidget* child, const QList<QAction*>& menu, const QKeySequence& pressed) {
    KeyRoute r;
    if (pressed.isEmpty()) return r;
    // A window left disabled (its right went with a re-login) has no keys: the menu's still work.
    if (child && !child->isEnabled()) child = nullptr;
    if (child) {
        if (QAction* a = childAction(child, pressed)) {
            r.m_set = true;
            r.m_action = a;
            return r;
        }
        // Only a first key with Alt alone counts, so Alt+Shift+S does not. A button text "&S.查询"
        // yields Alt+S.
        if (pressed[0].keyboardModifiers() == Qt::AltModifier) {
            for (QAbstractButton* b : child->findChildren<QAbstractButton*>())
                if (shownIn(b, child) && QKeySequence::mnemonic(b->text()) == pressed) {
                    r.m_set = true;
                    r.m_button = b;
                    return r;
                }
            for (QLabel* l : child->findChildren<QLabel*>())
                if (l->buddy() && shownIn(l->buddy(), child) && QKeySequence::mnemonic(l->text()) == pressed) {
                    r.m_set = true;
                    r.m_focus = l->buddy();
                    return r;
                }
        }
    }
    for (QAction* a : menu)
        if (a->isEnabled() && a->shortcuts().contains(pressed)) {
            r.m_set = true;
            r.m_action = a;
            return r;
        }
    // Reached only when no action holds Ctrl+F4, so an action bound to it takes the key first.
    if (child && pressed == QKeySequence(Qt::CTRL | Qt::Key_F4)) {
        r.m_set = true;
        r.m_close = child;
    }
    return r;
}

void KeyRoute::run() const {
    if (m_action) {
        // The enabled state is checked again at run time; a disabled action swallows the key.
        if (m_action->isEnabled()) m_action->trigger();
    } else if (auto* b = qobject_cast<QAbstractButton*>(m_button.data())) {
        b->setFocus(Qt::ShortcutFocusReason);
        b->click();
    } else if (m_focus) {
        m_focus->setFocus(Qt::ShortcutFocusReason);
    } else if (m_close) {
        // A child inside an MDI frame closes its frame; otherwise the widget itself is closed.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(m_close->parentWidget())) sub->close();
        else m_close->close();
    }
}

}  // namespace tv
