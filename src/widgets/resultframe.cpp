/*
 * Builds the common frame of result windows: a fixed toolbar, an optional export action, and a row
 * holding the picture and the title. It also finds and shows such a window beside the window that
 * opened it. A subclass calls buildFrame in its constructor and adds its parts to the returned
 * layout. findOpen and present both use the opener's WindowHost when there is one; otherwise they
 * use the opener's MDI area, and failing that a top-level window. showEvent maximises the
 * sub-window only on the first show, which m_maximised records.
 */
#include "widgets/resultframe.h"
#include "widgets/exportaction.h"
#include "widgets/exportsource.h"

#include "widgets/actiontable.h"
#include "widgets/picture.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

ResultFrame::ResultFrame(Session& session, const QString& name, const QString& caption, QWidget* parent,
                         Logging logging)
    : ChildWindow(session, name, caption, parent, logging) {
    watchActivation();
}

QVBoxLayout* ResultFrame::buildFrame(Find find, QLabel* title, Title placement) {
    using S = QStyle;
    const QKeySequence none;
    QList<ActionSpec> specs;
    // Find appears only for windows that compute; the other four keys always follow in this order,
    // and print(1) and print(2) tell preview from printing.
    if (find == Find::Shown)
        specs << ActionSpec{"Find", "查询", S::SP_FileDialogContentsView, {}, none, ActionSpec::kAlways, [this] { this->find(); }};
    specs << ActionSpec{"PrintView", "预览", S::SP_FileDialogDetailedView, {}, none, ActionSpec::kAlways, [this] { print(1); }}
          << ActionSpec{"print", "打印", S::SP_DialogSaveButton, {}, none, ActionSpec::kAlways, [this] { print(2); }, true, true}
          << ActionSpec{"Calc", "计算器", S::SP_ComputerIcon, {}, none, ActionSpec::kAlways, [] { startCalculator(); }, true, true}
          << ActionSpec{"Quit", "退出", S::SP_DialogCloseButton, {}, none, ActionSpec::kAlways, [this] { closeWindow(); }};
    m_actions = new ActionTable(this, this, QStringLiteral("Toolbar"), 24, specs);
    // The export action is added only when the concrete window also derives from ExportSource, and
    // it goes onto the same toolbar as the table's actions.
    if (auto* source = dynamic_cast<ExportSource*>(this)) ExportAction::create(this, source, m_actions->toolbar());

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Picture::load(QStringLiteral("book.wmf"), QSize(48, 48)));
    auto* head = new QHBoxLayout;
    head->addWidget(image);
    // Centred puts a stretch on both sides of the title; Left puts one only after it, so the title
    // sits right beside the picture.
    if (placement == Title::Centred) head->addStretch();
    head->addWidget(title);
    head->addStretch();
    QVBoxLayout* body = layOutUnderToolbar(m_actions->toolbar());
    body->addLayout(head);
    return body;
}

void ResultFrame::runAction(const QString& key) {
    guard([&] {
        if (m_actions) m_actions->run(key);
    });
}

void ResultFrame::setUpResultGrid(QTableView* grid) {
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->verticalHeader()->setVisible(false);
}

ResultFrame* ResultFrame::findOpen(const QWidget* opener, const QString& name, const QMetaObject& type) {
    // A candidate counts only when it holds a ResultFrame whose type is type or a subclass of it,
    // and its sub-window is not hidden.
    auto fits = [&type](QMdiSubWindow* s) -> ResultFrame* {
        auto* r = s ? qobject_cast<ResultFrame*>(s->widget()) : nullptr;
        return r && r->metaObject()->inherits(&type) && !s->isHidden() ? r : nullptr;
    };
    // With a host, the name alone picks the one candidate; the host's answer is final even when it
    // is nullptr.
    if (WindowHost* host = WindowHost::of(opener)) return fits(host->findWindow(name));
    auto* sub = qobject_cast<QMdiSubWindow*>(opener->parentWidget());
    // Without a host, the first fitting sub-window in the opener's area wins, and the name plays
    // no part.
    if (QMdiArea* area = sub ? sub->mdiArea() : nullptr)
        for (QMdiSubWindow* s : area->subWindowList())
            if (ResultFrame* r = fits(s)) return r;
    return nullptr;
}

void ResultFrame::present(QWidget* opener, bool isNew, const QString& name) {
    // A window that is already shown is only brought forward; it is never added to an area a
    // second time.
    if (!isNew) {
        if (auto* rs = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            if (QMdiArea* area = rs->mdiArea()) area->setActiveSubWindow(rs);
            // Back in front maximised, also after the opener came forward at its own size in between.
            if (!rs->isMaximized()) rs->showMaximized();
        } else {
            activateWindow();
        }
        return;
    }
    // A new window goes through the host when there is one, and no sub-window is made here.
    if (WindowHost* host = WindowHost::of(opener)) {
        host->showWindow(name, this);
        return;
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(opener->parentWidget());
    if (QMdiArea* area = sub ? sub->mdiArea() : nullptr) {
        QMdiSubWindow* rs = area->addSubWindow(this);
        rs->setObjectName(QStringLiteral("sub_") + name);
        // WA_DeleteOnClose frees the sub-window, and the frame inside it, when it is closed.
        rs->setAttribute(Qt::WA_DeleteOnClose);
        rs->show();
        area->setActiveSubWindow(rs);
    } else {
        // With no work area, the frame becomes a top-level window that is likewise deleted on
        // close.
        setAttribute(Qt::WA_DeleteOnClose);
        show();
    }
}

void ResultFrame::showEvent(QShowEvent* e) {
    ChildWindow::showEvent(e);
    // Maximises only on the first show; later shows leave the size as it is, and only present
    // brings an existing window back maximised.
    if (m_maximised) return;
    m_maximised = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
}

QLabel* ResultFrame::titleLabel(const QString& text) {
    auto* title = new QLabel(text, this);
    title->setObjectName(QStringLiteral("Label1"));
    title->setStyleSheet(QStringLiteral("font-size:24px; font-weight:bold; color:#1b3f6e;"));
    return title;
}

}  // namespace tv
