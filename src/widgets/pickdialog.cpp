/*
 * Builds the frame of a modal picking dialog: a content column on the left, reached through
 * m_content, and on the right a picture above 确定 and 放弃. 确定 runs onOk, which decides whether the
 * dialog closes; 放弃 rejects it.
 */
#include "widgets/pickdialog.h"

#include "core/session/programfolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv {

namespace {

// The picture "cz.gif": a file of that name in the program folder, else a built-in magnifier.
QPixmap lookupPicture() {
    const QString file = programFolder() + QStringLiteral("/cz.gif");
    QPixmap pm;
    // A missing file or one that fails to load falls back to the drawn picture.
    if (QFileInfo::exists(file) && pm.load(file)) return pm;
    // The drawn picture is 40 by 40 pixels: a blue lens with a brown handle toward the lower
    // right.
    pm = QPixmap(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 70, 140), 4));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QRectF(4, 4, 22, 22));
    p.setPen(QPen(QColor(90, 60, 30), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(36, 36));
    return pm;
}

}  // namespace

PickDialog::PickDialog(const QString& objectName, const QString& caption, QWidget* parent) : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(true);

    auto* outer = new QHBoxLayout(this);
    m_content = new QVBoxLayout;
    outer->addLayout(m_content, 1);

    auto* side = new QVBoxLayout;
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1_1"));
    m_image->setPixmap(lookupPicture());
    m_image->setAlignment(Qt::AlignCenter);
    side->addWidget(m_image);
    side->addStretch(1);
    m_yes = new QPushButton(QStringLiteral("&Y.确定"), this);
    m_yes->setObjectName(QStringLiteral("CmdYes"));
    // 确定 is the default button, so Enter presses it; 放弃 is not auto-default, so Enter still
    // presses 确定 while it has focus.
    m_yes->setDefault(true);
    m_yes->setAutoDefault(true);
    m_no = new QPushButton(QStringLiteral("&C.放弃"), this);
    m_no->setObjectName(QStringLiteral("CmdNo"));
    m_no->setAutoDefault(false);
    side->addWidget(m_yes);
    side->addWidget(m_no);
    outer->addLayout(side);

    // onOk is called rather than accept, so the dialog closes only when onOk decides so.
    connect(m_yes, &QPushButton::clicked, this, [this] { onOk(); });
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace tv
