/*
 * Builds the first-start choice dialog: an intro line, three command-link buttons and a close
 * button in one vertical layout. Each command link ends the dialog through done() with its own
 * Choice value, so exec() returns 2, 3 or 4. These stay apart from Accepted (1) and from Rejected
 * (0), which the close button and Esc give.
 */
#include "shell/firststartdialog.h"

#include "widgets/prompter.h"

#include <QCommandLinkButton>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

FirstStartDialog::FirstStartDialog(const QString& dataFolder, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Frm_firststart"));
    setWindowTitle(appTitle());
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("还没有选择数据库。请选择从哪里开始："), this);
    intro->setObjectName(QStringLiteral("lblIntro"));
    layout->addWidget(intro);
    auto add = [&](const char* name, const QString& caption, const QString& note, Choice choice) {
        auto* b = new QCommandLinkButton(caption, note, this);
        b->setObjectName(QString::fromLatin1(name));
        // The choice is captured by value, so each button reports its own code.
        connect(b, &QPushButton::clicked, this, [this, choice] { done(choice); });
        layout->addWidget(b);
        return b;
    };
    // The folder appears in the notes with native separators, e.g. backslashes on Windows.
    const QString folder = QDir::toNativeSeparators(dataFolder);
    // setDefault makes Enter pick the new empty database.
    add("cmdNew", QStringLiteral("新建空数据库"),
        QStringLiteral("在 %1 建立新的数据文件，然后从 基础设置 → 初始设置 开始").arg(folder), NewDatabase)
        ->setDefault(true);
    add("cmdDemo", QStringLiteral("打开演示数据库"),
        QStringLiteral("带示例部门、商品和单据的数据文件（在 %1），用来熟悉程序").arg(folder), DemoDatabase);
    add("cmdOpen", QStringLiteral("打开已有数据库/连接服务器"),
        QStringLiteral("选择已有的数据文件，或连接 PostgreSQL 数据库服务器"), ExistingDatabase);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    // Not auto-default, so focusing the close button never lets Enter reject the dialog.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    layout->addLayout(row);
    setMinimumWidth(520);
}

}  // namespace tv
