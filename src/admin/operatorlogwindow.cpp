#include "admin/operatorlogwindow.h"

#include "admin/operatorlog.h"
#include "shell/formhelpers.h"
#include "shell/oplog.h"
#include "shell/picture.h"
#include "shell/prompter.h"
#include "shell/session.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

const QString OperatorLogWindow::kCaption = QStringLiteral("操作员日志");

OperatorLogWindow::OperatorLogWindow(Session& session, QWidget* parent) : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("Frm_czyrz"));
    setWindowTitle(kCaption);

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
    // Printing and help of the log are not available: their buttons are shown disabled.
    add("printer_view", QStringLiteral("预览"), QStyle::SP_FileDialogContentsView)->setEnabled(false);
    add("printer", QStringLiteral("打印"), QStyle::SP_DialogSaveButton)->setEnabled(false);
    add("help", QStringLiteral("帮助"), QStyle::SP_DialogHelpButton)->setEnabled(false);
    QAction* ppp = toolbar->addAction(QString());
    ppp->setObjectName(QStringLiteral("ppp"));
    ppp->setEnabled(false);
    ppp->setVisible(false);
    toolbar->addSeparator();
    QAction* exit = add("exit", QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    connect(del, &QAction::triggered, this, &OperatorLogWindow::deleteAll);
    connect(exit, &QAction::triggered, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(Picture::load(QStringLiteral("book.wmf"), QSize(48, 48)));
    auto* label = new QLabel(QStringLiteral("员工工作情况"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setStyleSheet(QStringLiteral("font-size:20px; font-weight:bold; color:#1b3f6e;"));

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("MSGrid"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto* head = new QHBoxLayout;
    head->addWidget(image);
    head->addWidget(label);
    head->addStretch();
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    lay->addWidget(toolbar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 10);
    body->addLayout(head);
    body->addWidget(m_grid, 1);
    lay->addLayout(body, 1);
    setFixedSize(780, 480);

    log_open(m_session, kCaption);
    reload();
}

OperatorLogWindow::~OperatorLogWindow() {
    try {
        log_close(m_session, kCaption);
    } catch (const std::exception& e) {
        show_error(e);
    }
}

void OperatorLogWindow::setHeadings() {
    m_grid->setColumnCount(5);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("操作员姓名"), QStringLiteral("内  容"),
                                       QStringLiteral("开始时间"), QStringLiteral("结束时间")});
    m_grid->setColumnWidth(0, 60);
    m_grid->setColumnWidth(1, 110);
    m_grid->setColumnWidth(2, 160);
    m_grid->setColumnWidth(3, 190);
}

void OperatorLogWindow::reload() {
    const RecordSet rs = OperatorLog::closedEntries(m_session.db_conn());
    m_grid->clear();
    setHeadings();
    m_grid->setRowCount(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QString cells[] = {rs.value(r, 0).toString(), rs.value(r, 1).toString(), rs.value(r, 2).toString(),
                                 OperatorLog::displayTime(rs.value(r, 3)), OperatorLog::displayTime(rs.value(r, 4))};
        for (int c = 0; c < 5; ++c) m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void OperatorLogWindow::deleteAll() {
    if (msgBox(QStringLiteral("确认删除所有日志吗?"), MsgIcon::Question, MsgButtons::YesNo, this) != MsgResult::Yes)
        return;
    try {
        OperatorLog::deleteClosed(m_session.db_conn());
        reload();
    } catch (const std::exception& e) {
        show_error(e, this);
    }
}

void OperatorLogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // At the top of the work area, centred across it.
    if (m_placed) return;
    m_placed = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        if (QMdiArea* area = sub->mdiArea())
            sub->move(std::max(0, (area->viewport()->width() - sub->width()) / 2), 0);
}

}  // namespace tv
