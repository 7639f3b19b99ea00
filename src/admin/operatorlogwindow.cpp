/*
 * Shows the operator log as a read-only grid under a toolbar and a heading, deletes the finished
 * entries after a yes/no question, and gives the same table to export. The constructor reads
 * OperatorLog::table into m_table and gives its rows to the model. reload repeats that read, so
 * the grid and exportReport always show the same rows. showEvent places the sub-window at the top
 * of the work area, centred across it, on its first showing only.
 */
#include "admin/operatorlogwindow.h"

#include "core/session/operatorlog.h"
#include "widgets/helpmanual.h"
#include "widgets/exportaction.h"
#include "widgets/formhelpers.h"
#include "widgets/picture.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"
#include "core/session/session.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

const QString OperatorLogWindow::kCaption = QStringLiteral("操作员日志");

OperatorLogWindow::OperatorLogWindow(Session& session, QWidget* parent)
    : ChildWindow(session, QStringLiteral("Frm_czyrz"), kCaption, parent) {

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(24, 24));
    auto add = [&](const char* key, const QString& text, QStyle::StandardPixmap icon) {
        QAction* a = toolbar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(key));
        return a;
    };
    QAction* del = add("del", QStringLiteral("删除"), QStyle::SP_TrashIcon);
    toolbar->addSeparator();
    // Printing of the log is not available: its buttons are shown disabled.
    add("printer_view", QStringLiteral("预览"), QStyle::SP_FileDialogContentsView)->setEnabled(false);
    add("printer", QStringLiteral("打印"), QStyle::SP_DialogSaveButton)->setEnabled(false);
    connect(add("help", QStringLiteral("帮助"), QStyle::SP_DialogHelpButton), &QAction::triggered, this,
            [this] { HelpManual::openFor(this); });
    QAction* ppp = toolbar->addAction(QString());
    ppp->setObjectName(QStringLiteral("ppp"));
    ppp->setEnabled(false);
    ppp->setVisible(false);
    toolbar->addSeparator();
    QAction* exit = add("exit", QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    ExportAction::create(this, this, toolbar);
    connect(del, &QAction::triggered, this, &OperatorLogWindow::deleteAll);
    connect(exit, &QAction::triggered, this, &OperatorLogWindow::closeWindow);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Picture::load(QStringLiteral("book.wmf"), QSize(48, 48)));
    auto* label = new QLabel(QStringLiteral("员工工作情况"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("font-size:20px; font-weight:bold; color:#1b3f6e;"));

    m_model = new RecordSetModel(this);
    m_table = OperatorLog::table(session.db_conn());
    // The columns come from the same table as the rows, so the headings match what exportReport
    // hands out.
    m_model->setColumns(modelColumns(m_table));
    m_model->setRecordSet(m_table.rows);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("MSGrid"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto* head = new QHBoxLayout;
    head->addWidget(image);
    head->addWidget(label);
    head->addStretch();
    QVBoxLayout* body = layOutUnderToolbar(toolbar, 6);
    body->addLayout(head);
    body->addWidget(m_grid, 1);
    setFixedSize(780, 480);

    // Widths can only be applied once the model has its columns and the grid has the model.
    m_model->applyWidths(m_grid);
}

// Returns the table as last read, not a fresh read, so an export matches what the grid shows even
// if the log has grown since.
std::optional<ReportTable> OperatorLogWindow::exportReport() const { return m_table; }

void OperatorLogWindow::reload() {
    // m_table is replaced before the model is refilled, so export and grid stay in step.
    m_table = OperatorLog::table(session().db_conn());
    m_model->setRecordSet(m_table.rows);
}

void OperatorLogWindow::deleteAll() {
    // No is the default answer, so Enter or closing the box keeps the log.
    if (msgBox(QStringLiteral("确认删除所有日志吗?"), MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) !=
        MsgResult::Yes)
        return;
    guard([this] {
        OperatorLog::deleteClosed(session().db_conn());
        // The re-read runs in the same guard right after the deletion, so the grid is refreshed
        // only after the deletion has run.
        reload();
    });
}

void OperatorLogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // At the top of the work area, centred across it.
    if (m_placed) return;
    m_placed = true;
    auto place = [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            if (QMdiArea* area = sub->mdiArea())
                sub->move(std::max(0, (area->viewport()->width() - sub->width()) / 2), 0);
    };
    place();
    // Opened over a maximised window, the work area centres a fixed-size window once it is shown: placed
    // at the top again after that.
    QMetaObject::invokeMethod(this, place, Qt::QueuedConnection);
}

}  // namespace tv
