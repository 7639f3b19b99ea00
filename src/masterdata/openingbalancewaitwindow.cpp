/*
 * Shows a fixed-size, centred wait window with a busy bar and a label. In the constructor it
 * starts a single-shot 1 ms timer, which fires only once the event loop runs. The timer then sets
 * the wait cursor, calls the stored open callback, restores the cursor and closes the window. The
 * window deletes itself on close.
 */
#include "masterdata/openingbalancewaitwindow.h"

#include "widgets/formhelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

OpeningBalanceWaitWindow::OpeningBalanceWaitWindow(std::function<void()> open, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_open(std::move(open)) {
    setObjectName(QStringLiteral("Form_spqclr_wait"));
    setWindowTitle(QStringLiteral("请稍候"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(QStringLiteral("正在读入期初数据，请稍候..."), this);
    text->setObjectName(QStringLiteral("Label1"));
    // A running bar stands for the animation.
    auto* busy = new QProgressBar(this);
    busy->setObjectName(QStringLiteral("Animation1"));
    // A range of 0..0 makes the bar run as a busy indicator instead of showing a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 18, 24, 18);
    lay->addWidget(busy);
    lay->addWidget(text);
    setFixedSize(320, 100);
    center_form(this);

    // The first tick comes once the window is on screen.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setInterval(1);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_open) m_open();
        QApplication::restoreOverrideCursor();
        close();
    });
    timer->start();
}

}  // namespace tv
