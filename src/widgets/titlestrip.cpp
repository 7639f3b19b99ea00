/*
 * Paints a fixed-width, 96 px strip with a horizontal gradient and the title in large type. The
 * title is drawn twice: a translucent shadow offset first, then the text itself over it.
 */
#include "widgets/titlestrip.h"

#include <QLinearGradient>
#include <QPainter>

namespace tv {

TitleStrip::TitleStrip(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("picLeft"));
    setFixedWidth(96);
}

void TitleStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0x16, 0x2f, 0x52));
    g.setColorAt(1, QColor(0x27, 0x4d, 0x7f));
    p.fillRect(rect(), g);

    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setBold(true);
    f.setPixelSize(48);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    p.setFont(f);
    // Written from bottom to top, down the length of the strip.
    p.translate(width() / 2.0, height() - 40);
    p.rotate(-90);
    const QRectF box(0, -40, height() - 80, 80);
    p.setPen(QColor(0, 0, 0, 130));
    // The shadow is drawn first so the real text covers it.
    p.drawText(box.translated(4, 4), Qt::AlignLeft | Qt::AlignVCenter, m_title);  // shadow
    p.setPen(QColor(0xe8, 0xc0, 0x66));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

}  // namespace tv
