/*
 * Gives the result windows their shared toolbar, grid set-up and calculator start, and turns
 * activation of their subwindow into calls of activated(). hookActivation attaches once to the
 * QMdiArea of the parent subwindow, tried on each parent change and show. activated then runs on
 * the first activation and again each time the window is activated after another subwindow was.
 * showEvent covers the first activation of a window outside an area, or of one that is already
 * active when shown.
 */
#include "reports/reportchildwindow.h"
#include <QTableView>
#include <QHeaderView>

#include "core/appsettings.h"

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStyle>
#include <QToolBar>

namespace tv {

// Actions are keyed by objectName, and wireToolbar finds them by those names. Without Find the
// toolbar starts at 预览.
QToolBar* ReportChildWindow::makeToolbar(QWidget* parent, bool withFind) {
    auto* toolbar = new QToolBar(parent);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(24, 24));
    QStyle* st = parent->style();
    auto add = [&](const char* key, const QString& text, QStyle::StandardPixmap icon) {
        QAction* a = toolbar->addAction(st->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(key));
    };
    if (withFind) add("Find", QStringLiteral("查询"), QStyle::SP_FileDialogContentsView);
    add("PrintView", QStringLiteral("预览"), QStyle::SP_FileDialogDetailedView);
    add("print", QStringLiteral("打印"), QStyle::SP_DialogSaveButton);
    toolbar->addSeparator();
    add("Calc", QStringLiteral("计算器"), QStyle::SP_ComputerIcon);
    toolbar->addSeparator();
    add("Quit", QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    return toolbar;
}

// Find is not wired here; the caller connects it.
void ReportChildWindow::wireToolbar(QToolBar* toolbar, const std::function<void(int)>& print) {
    connect(toolbar->findChild<QAction*>(QStringLiteral("PrintView")), &QAction::triggered, this, [print] { print(1); });
    connect(toolbar->findChild<QAction*>(QStringLiteral("print")), &QAction::triggered, this, [print] { print(2); });
    connect(toolbar->findChild<QAction*>(QStringLiteral("Calc")), &QAction::triggered, this, &startCalculator);
    connect(toolbar->findChild<QAction*>(QStringLiteral("Quit")), &QAction::triggered, this,
            &ReportChildWindow::closeWindow);
}

void ReportChildWindow::setUpResultGrid(QTableView* grid) {
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->verticalHeader()->setVisible(false);
}

void ReportChildWindow::startCalculator() {
    const QString program = AppSettings::calculatorProgram();
    // With no program set, nothing starts.
    if (!program.isEmpty()) QProcess::startDetached(program, {});
}

bool ReportChildWindow::event(QEvent* e) {
    // The parent subwindow may be set after construction, so each parent change tries the hook
    // again.
    if (e->type() == QEvent::ParentChange) hookActivation();
    return ChildWindow::event(e);
}

void ReportChildWindow::hookActivation() {
    if (m_hooked) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return;
    m_hooked = true;
    connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* w) {
        if (!w) return;
        // A null w, meaning no subwindow is active, changes nothing, so returning from a message
        // box or dialog does not count as activation.
        if (w != sub) {
            m_inactive = true;
        } else if (!m_activatedOnce || m_inactive) {
            m_inactive = false;
            m_activatedOnce = true;
            guard([this] { activated(); });
        }
    });
}

void ReportChildWindow::showEvent(QShowEvent* e) {
    ChildWindow::showEvent(e);
    hookActivation();
    if (m_activatedOnce) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // When not hooked there is no area, and the first show counts as activation. Inside an area,
    // the first show activates only if this subwindow is already active; otherwise the area's
    // signal does it.
    if (!m_hooked || (sub && sub->mdiArea()->activeSubWindow() == sub)) {
        m_activatedOnce = true;
        guard([this] { activated(); });
    }
}

}  // namespace tv
