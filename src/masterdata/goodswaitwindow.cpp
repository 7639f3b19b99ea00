/*
 * Shows a small frameless wait dialog with an endless busy bar, centred on its screen, and once it
 * first appears runs the given open callback under a wait cursor, then closes and deletes itself.
 */
#include "masterdata/goodswaitwindow.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

GoodsWaitWindow::GoodsWaitWindow(QWidget* parent, std::function<void()> open)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), m_open(std::move(open)) {
    setObjectName(QStringLiteral("Form_spbmdy_wait"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle();
    auto* busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("Animation1"));
    // A 0..0 range makes QProgressBar show a busy animation instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    auto* label = new QLabel(QStringLiteral("正在读入帐务信息，请稍候..."), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignCenter);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 18, 18, 18);
    lay->addWidget(busy);
    lay->addWidget(label);
    setFixedSize(320, 110);
}

void GoodsWaitWindow::setFrameStyle() {
    // Style sheets write the namespace separator as --, and WA_StyledBackground lets this plain
    // QWidget paint the border and background.
    setStyleSheet(QStringLiteral("tv--GoodsWaitWindow{border:1px solid #7a8ca5; background:#f4f6fa;}"));
    setAttribute(Qt::WA_StyledBackground);
}

void GoodsWaitWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    // Each show recentres, but m_started lets the callback run on the first show alone.
    if (m_started) return;
    m_started = true;
    // The 1 ms timer gives the event loop a turn to show the window before the callback runs;
    // close then deletes it through WA_DeleteOnClose.
    QTimer::singleShot(1, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_open) m_open();
        QApplication::restoreOverrideCursor();
        close();
    });
}

}  // namespace tv
