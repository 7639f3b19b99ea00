/*
 * Builds the About box from the application's identity texts, with an optional database row and a
 * button that starts the machine's system-information program. The layout and the button's
 * visibility are settled once here, and the dialog is then fixed in size and centred. StartSysInfo
 * is static, so the button and other callers share the same start-or-apologise path.
 */
#include "shell/aboutdialog.h"

#include "core/session/appsettings.h"
#include "core/session/clsappname.h"
#include "widgets/formhelpers.h"
#include "widgets/picture.h"
#include "widgets/prompter.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tv {

AboutDialog::AboutDialog(QWidget* parent, const QString& database)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于") + appTitle());
    setAttribute(Qt::WA_DeleteOnClose);

    ClsAppname app;
    // GetAppInfo is called first, before the str* accessors below are read for the version and
    // identity rows.
    app.GetAppInfo();

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picIcon"));
    picture->setPixmap(Picture::load(QStringLiteral("cz.gif"), QSize(64, 64)));
    picture->setAlignment(Qt::AlignTop);

    auto* title = new QLabel(appTitle(), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setStyleSheet(QStringLiteral("font-size:22px; font-weight:bold; color:#1b3f6e;"));
    auto* product = new QLabel(appTitle(), this);
    product->setObjectName(QStringLiteral("lblProduct"));
    auto* version = new QLabel(QStringLiteral("版本 ") + app.strAppVer(), this);
    version->setObjectName(QStringLiteral("lblVersion"));

    // Each row puts a right-aligned caption in column 0 and a mouse-selectable value in column 1.
    // The caption is top-aligned so it stays level with the first line of a value that wraps. The
    // value label is returned so a caller can adjust it further, as the database row does.
    auto row = [this](const QString& name, const QString& caption, const QString& value, QGridLayout* g, int r) {
        auto* c = new QLabel(caption, this);
        auto* v = new QLabel(value, this);
        v->setObjectName(name);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(c, r, 0, Qt::AlignRight | Qt::AlignTop);
        g->addWidget(v, r, 1);
        return v;
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    row(QStringLiteral("lblCompany"), QStringLiteral("公司:"), app.strCo(), grid, 0);
    row(QStringLiteral("lblEmail"), QStringLiteral("电子邮件:"), app.strEmail(), grid, 1);
    row(QStringLiteral("lblTel"), QStringLiteral("电话:"), app.strTel(), grid, 2);
    row(QStringLiteral("lblAddress"), QStringLiteral("地址:"), app.strAdd(), grid, 3);
    row(QStringLiteral("lblHome"), QStringLiteral("主页:"), app.strHome(), grid, 4);
    // The database row is added only when a database text was passed in. It takes row 5, wraps,
    // and is capped in width so a long server description cannot widen the whole dialog.
    if (!database.isEmpty()) {
        QLabel* value = row(QStringLiteral("lblDatabase"), QStringLiteral("数据库:"), database, grid, 5);
        value->setWordWrap(true);
        value->setMaximumWidth(420);
    }

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* sys = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    sys->setObjectName(QStringLiteral("cmdSysInfo"));
    sys->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);  // "确定" is also the cancel button
    connect(sys, &QPushButton::clicked, this, [this] { StartSysInfo(this); });
    // Without a system-information program that can run (setting programs/sysinfo, else one of the usual
    // ones) the button would only say that it has nothing: it is not shown.
    const QString program = AppSettings::systemInfoProgram();
    // A setting that contains '/' is taken as a path as it stands; otherwise the name is searched
    // on PATH. When the search finds nothing it returns an empty string, and the QFileInfo checks
    // below then fail.
    const QString found = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(found);
    sys->setVisible(!program.isEmpty() && info.isFile() && info.isExecutable());

    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addWidget(product);
    text->addWidget(version);
    text->addSpacing(10);
    text->addLayout(grid);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(12);
    top->addLayout(text, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(sys);
    buttons->addStretch();
    top->addLayout(buttons);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(line);
    // expandedTo takes the larger value of each dimension, so the width is at least 460 and the
    // height follows the hint. For example, a hint of 400×300 becomes a fixed 460×300.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
    center_form(this);
}

void AboutDialog::StartSysInfo(QWidget* parent) {
    const QString program = AppSettings::systemInfoProgram();
    // The message appears both when no program is configured and when startDetached reports that
    // it could not launch the program.
    if (program.isEmpty() || !QProcess::startDetached(program, {}))
        msgBox(QStringLiteral("此时系统信息无效"), MsgIcon::None, MsgButtons::Ok, parent);
}

}  // namespace tv
