#include "shell/locationdialog.h"

#include "core/appsettings.h"
#include "widgets/picture.h"
#include "widgets/prompter.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

LocationDialog::LocationDialog(const QString& path, const QString& data, const QString& reason, QWidget* parent)
    : QDialog(parent), m_path(path), m_data(data) {
    setObjectName(QStringLiteral("Frm_pathset"));
    setWindowTitle(QStringLiteral("设置数据文件"));

    auto* label = new QLabel(QStringLiteral("选择路径:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Text1"));
    m_text->setMinimumWidth(340);
    if (path != QLatin1String(AppSettings::kUnset)) m_text->setText(AppSettings::databaseFile(path, data));
    auto* browse = new QToolButton(this);
    browse->setObjectName(QStringLiteral("cmdBrowse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("选择数据文件"));

    m_reason = new QLabel(reason, this);
    m_reason->setObjectName(QStringLiteral("lblReason"));
    m_reason->setStyleSheet(QStringLiteral("color:#a01c1c;"));
    m_reason->setVisible(!reason.isEmpty());

    auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setAutoDefault(false);

    connect(browse, &QToolButton::clicked, this, &LocationDialog::browse);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // "关闭(&C)" and Esc end the program.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, &LocationDialog::programEndRequested);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_text, 1);
    row->addWidget(browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 24, 24, 18);
    lay->addLayout(row);
    lay->addWidget(m_reason);
    lay->addStretch();
    lay->addLayout(buttons);
    resize(sizeHint().expandedTo(QSize(520, 170)));
    // A missing or unreadable picture leaves the plain background.
    m_picture = Picture::load(QStringLiteral("backvelk.wmf"));
}

QString LocationDialog::reason() const { return m_reason->text(); }

QString LocationDialog::fileFilter() { return QStringLiteral("数据文件 (*.db *.mdb *.bak);;所有文件 (*)"); }

void LocationDialog::browse() {
    const QString file = Prompter::instance().openFileName(this, windowTitle(), fileFilter());
    if (file.isEmpty()) return;
    const QFileInfo fi(file);
    m_path = fi.absolutePath().trimmed();
    if (!m_path.endsWith('/')) m_path += '/';
    m_data = fi.fileName();
    m_text->setText(fi.absoluteFilePath());
    AppSettings::setLocation(m_path, m_data);
    emit programEndRequested();
    done(Chosen);
}

void LocationDialog::paintEvent(QPaintEvent* event) {
    if (!m_picture.isNull()) {
        QPainter p(this);
        p.drawPixmap(rect(), m_picture);
    }
    QDialog::paintEvent(event);
}

}  // namespace tv
