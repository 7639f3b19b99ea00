/*
 * Builds a toolbar of actions from a list of ActionSpec entries and runs their handlers by key.
 * The constructor makes one action per spec, stored under the spec's key, and routes its trigger
 * to run. setState stores a bit set and setAllowed a per-key predicate; both call refresh, which
 * decides each action's enabled state from these. run ignores a key whose action is disabled, so
 * refresh must be called before handlers can be gated by state.
 */
#include "widgets/actiontable.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QWidget>

namespace tv {

ActionTable::ActionTable(QWidget* window, QWidget* toolbarParent, const QString& toolbarName, int iconSize,
                         const QList<ActionSpec>& specs)
    : QObject(window), m_window(window), m_specs(specs) {
    m_toolbar = new QToolBar(toolbarParent);
    m_toolbar->setObjectName(toolbarName);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(iconSize, iconSize));
    for (const ActionSpec& s : m_specs) {
        const QString key = QString::fromLatin1(s.key);
        const QIcon standard = window->style()->standardIcon(s.icon);
        const QIcon icon = s.themeIcon ? QIcon::fromTheme(QString::fromLatin1(s.themeIcon), standard) : standard;
        QAction* a = m_toolbar->addAction(icon, QString::fromUtf8(s.caption));
        a->setObjectName(key);
        if (!s.tooltip.isEmpty()) a->setToolTip(s.tooltip);
        a->setVisible(s.visible);
        // Before the first refresh, an action is disabled only when its spec says kNever.
        a->setEnabled(s.enabledIn != ActionSpec::kNever);
        if (!s.shortcut.isEmpty()) {
            // The key acts wherever the focus is in this window, not in another window beside it.
            a->setShortcut(s.shortcut);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            window->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, key] { run(key); });
        m_actions.insert(key, a);
        if (s.separatorAfter) m_toolbar->addSeparator();
    }
}

void ActionTable::run(const QString& key) {
    QAction* a = m_actions.value(key);
    // An unknown key or a disabled action does nothing; every spec with that key has its handler
    // called.
    if (!a || !a->isEnabled()) return;
    for (const ActionSpec& s : m_specs)
        if (QLatin1String(s.key) == key && s.handler) s.handler();
}

void ActionTable::setState(unsigned state) {
    m_state = state;
    refresh();
}

void ActionTable::setAllowed(std::function<bool(const QString&)> allowed) {
    m_allowed = std::move(allowed);
    refresh();
}

void ActionTable::refresh() {
    for (const ActionSpec& s : m_specs) {
        const QString key = QString::fromLatin1(s.key);
        // Example: enabledIn 0x2 with state 0x6 gives 0x2, so the action is enabled unless
        // m_allowed refuses the key.
        const bool inState = s.enabledIn == ActionSpec::kAlways || (s.enabledIn & m_state) != 0;
        m_actions.value(key)->setEnabled(inState && (!m_allowed || m_allowed(key)));
    }
}

}  // namespace tv
