#include "masterdata/entryselection.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tv {

EntrySelection::EntrySelection(QLineEdit* box) : QObject(box) {}

void EntrySelection::install(QLineEdit* box) { box->installEventFilter(new EntrySelection(box)); }

bool EntrySelection::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A click places the caret when the button goes down; the text is selected when it comes up.
        m_clickFocused = reason == Qt::MouseFocusReason;
        if (!m_clickFocused && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            box->selectAll();
        break;
    }
    case QEvent::MouseButtonRelease:
        // The click that brought the focus selects the value, unless it dragged over a part of it.
        if (m_clickFocused && !box->hasSelectedText()) box->selectAll();
        m_clickFocused = false;
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
            box->deselect();
            box->end(false);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

}  // namespace tv
