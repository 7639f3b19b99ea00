/*
 * Puts four record buttons on a toolbar, their indices matching the Button values, and reports
 * each click through moved with that index. Enabling goes in pairs, back for First and Previous,
 * forward for Next and Last, and target computes the row a button leads to.
 */
#include "widgets/navigator.h"

#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace tv {

RecordNavigator::RecordNavigator(QToolBar* toolbar, const QStringList& tips, std::function<void(int)> moved)
    : QObject(toolbar) {
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(toolbar);
        b->setObjectName(QStringLiteral("CmdMove_%1").arg(i));
        b->setIcon(toolbar->style()->standardIcon(icons[i]));
        // With fewer tips than buttons the later buttons get no tooltip.
        if (i < tips.size()) b->setToolTip(tips[i]);
        // Clicking a button leaves keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [moved, i] { moved(i); });
        toolbar->addWidget(b);
        m_buttons << b;
    }
}

// First alone is read, since setEnabled always sets it together with Previous, as it does Next
// with Last.
bool RecordNavigator::backEnabled() const { return m_buttons[First]->isEnabled(); }
bool RecordNavigator::forwardEnabled() const { return m_buttons[Next]->isEnabled(); }

void RecordNavigator::setEnabled(bool back, bool forward) {
    m_buttons[First]->setEnabled(back);
    m_buttons[Previous]->setEnabled(back);
    m_buttons[Next]->setEnabled(forward);
    m_buttons[Last]->setEnabled(forward);
}

void RecordNavigator::showPosition(int position, int count) {
    // Example: position 0 of 3 turns back off and forward on; a single row or none turns both off.
    setEnabled(count > 1 && position > 0, count > 1 && position < count - 1);
}

int RecordNavigator::target(int button, int position, int count) {
    // No rows gives -1.
    if (count <= 0) return -1;
    switch (button) {
    case First: return 0;
    // Previous from row 0 stays at 0; Next from row 4 of 5 stays at 4; any value past Next leads
    // to the last row.
    case Previous: return std::clamp(position - 1, 0, count - 1);
    case Next: return std::clamp(position + 1, 0, count - 1);
    default: return count - 1;
    }
}

}  // namespace tv
