/*
 * Supplies the program's pictures. load prefers a readable image file of the given name in the
 * program folder, scaled to the requested size, and otherwise falls back to builtIn. builtIn picks
 * a drawing function by the name's lowercased base and paints it at the requested size, or at a
 * per-picture default size. Each drawing function works from the target size, so its gradients and
 * shapes scale with it. shortcutIcon separately draws a coloured rounded tile bearing one
 * character.
 */
#include "widgets/picture.h"

#include "core/session/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace tv {

namespace {

// A size counts only if it is valid and non-empty: QSize() (-1 x -1) and 0 x 300 both fall back to
// def.
QSize orDefault(const QSize& size, const QSize& def) { return size.isValid() && !size.isEmpty() ? size : def; }

// Soft blue-grey field with faint diagonal lines: main window and location dialog. The lines (x + y a
// multiple of 24) repeat every 24 pixels both ways, so they are drawn once on a tile and laid over the
// gradient as a pattern: a maximized window's field costs a fill, not a hundred long smoothed lines.
QPixmap drawBackground(const QSize& s) {
    constexpr int step = 24;
    QPixmap tile(step, step);
    // Transparent, so that when the tile is laid over the gradient only its lines cover it.
    tile.fill(Qt::transparent);
    {
        QPainter t(&tile);
        t.setRenderHint(QPainter::Antialiasing);
        t.setPen(QPen(QColor(255, 255, 255, 50), 1));
        // The line through the tile and its neighbours' ends, so that the pattern joins without seams.
        for (int k = 0; k <= 2; ++k) t.drawLine(QPointF(k * step, 0), QPointF(0, k * step));
    }
    QPixmap pm(s);
    QPainter p(&pm);
    QLinearGradient g(0, 0, s.width(), s.height());
    g.setColorAt(0, QColor(0xdf, 0xe8, 0xf2));
    g.setColorAt(1, QColor(0xb9, 0xcb, 0xdf));
    p.fillRect(pm.rect(), g);
    // A pixmap brush repeats the tile over the whole rectangle, so the diagonals run unbroken
    // across the field.
    p.fillRect(pm.rect(), QBrush(tile));
    return pm;
}

// The desktop: a light field with a few large translucent shapes, quiet enough for text on top.
QPixmap drawDesktop(const QSize& s) {
    QPixmap pm(s);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(0xf7, 0xf9, 0xfc));
    g.setColorAt(1, QColor(0xdc, 0xe6, 0xf1));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::NoPen);
    // The glow is centred just outside the bottom-right corner, at 95% and 105% of the size, with
    // a radius of 0.7 times the longer side. For 1024x640 that radius is about 717 pixels, and the
    // glow fades to fully transparent at its edge.
    const int r = std::max(s.width(), s.height());
    QRadialGradient rg(QPointF(s.width() * 0.95, s.height() * 1.05), r * 0.7);
    rg.setColorAt(0, QColor(0x6f, 0x93, 0xbd, 70));
    rg.setColorAt(1, QColor(0x6f, 0x93, 0xbd, 0));
    p.setBrush(rg);
    p.drawRect(pm.rect());
    // A few quiet arcs in the lower right corner.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        // Alpha falls 26, 22, 18, 14 as the rings grow, so the outer arcs are fainter.
        p.setPen(QPen(QColor(0x4a, 0x6d, 0x96, 26 - i * 4), 2));
        // With integer division, a height of 640 gives radii 213, 319, 426 and 533. The rings are
        // centred on the bottom-right corner, so only a quarter of each one shows.
        const int rr = s.height() / 3 + i * s.height() / 6;
        p.drawEllipse(QPoint(s.width(), s.height()), rr, rr);
    }
    return pm;
}

// The splash: deep blue with soft rings.
QPixmap drawSplash(const QSize& s) {
    QPixmap pm(s);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, s.width(), s.height());
    g.setColorAt(0, QColor(0x1d, 0x3b, 0x63));
    g.setColorAt(1, QColor(0x0f, 0x22, 0x3d));
    p.fillRect(pm.rect(), g);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 6; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 18 + i * 4), 2));
        // With a height of 300 the radii are 100, 142, 185, 228, 271 and 314, while alpha rises
        // from 18 to 38 outward. The centre sits at 5/6 of the width and 1/3 of the height.
        const int r = s.height() / 3 + i * s.height() / 7;
        p.drawEllipse(QPoint(s.width() - s.width() / 6, s.height() / 3), r, r);
    }
    p.setPen(QPen(QColor(0xe0, 0xb8, 0x5c), 3));
    // The line runs 40 pixels above the bottom edge, inset 24 pixels at each side.
    p.drawLine(24, s.height() - 40, s.width() - 24, s.height() - 40);
    return pm;
}

// A stack of boxes on a rounded tile: the About emblem.
QPixmap drawEmblem(const QSize& s) {
    QPixmap pm(s);
    // Transparent, so that the corners outside the rounded tile show what lies beneath.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel inset keeps the antialiased edge of the tile inside the pixmap.
    const QRectF r(2, 2, s.width() - 4, s.height() - 4);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x2f, 0x6d, 0xb5));
    g.setColorAt(1, QColor(0x1b, 0x3f, 0x6e));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() / 6, r.width() / 6);
    // u is an eighth of the tile's width, which is 7.5 pixels at 64x64. Each box is 2.4u by 2.3u:
    // two sit side by side with a 0.2u gap, and the third is centred above them, ending 0.2u over
    // the lower row.
    const qreal u = r.width() / 8;
    p.setBrush(QColor(0xf2, 0xc9, 0x6b));
    p.setPen(QPen(QColor(0x8a, 0x62, 0x1a), 1));
    p.drawRect(QRectF(r.left() + u * 1.5, r.top() + u * 4.2, u * 2.4, u * 2.3));
    p.drawRect(QRectF(r.left() + u * 4.1, r.top() + u * 4.2, u * 2.4, u * 2.3));
    p.drawRect(QRectF(r.left() + u * 2.8, r.top() + u * 1.7, u * 2.4, u * 2.3));
    return pm;
}

// An open book: the operator log picture.
QPixmap drawBook(const QSize& s) {
    QPixmap pm(s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = s.width(), h = s.height();
    p.setPen(QPen(QColor(0x2b, 0x4c, 0x7e), 1.5));
    QPainterPath left, right;
    // Each page starts at the top of the spine and curves out to the outer edge at 6% (or 94%) of
    // the width. It then runs straight down and curves back to the spine's foot at 86% of the
    // height; the right page mirrors the left.
    left.moveTo(w / 2, h * 0.25);
    left.cubicTo(w * 0.35, h * 0.15, w * 0.15, h * 0.18, w * 0.06, h * 0.22);
    left.lineTo(w * 0.06, h * 0.82);
    left.cubicTo(w * 0.15, h * 0.78, w * 0.35, h * 0.76, w / 2, h * 0.86);
    left.closeSubpath();
    right.moveTo(w / 2, h * 0.25);
    right.cubicTo(w * 0.65, h * 0.15, w * 0.85, h * 0.18, w * 0.94, h * 0.22);
    right.lineTo(w * 0.94, h * 0.82);
    right.cubicTo(w * 0.85, h * 0.78, w * 0.65, h * 0.76, w / 2, h * 0.86);
    right.closeSubpath();
    p.setBrush(QColor(0xfb, 0xf6, 0xe9));
    p.drawPath(left);
    p.drawPath(right);
    p.setPen(QPen(QColor(0x9a, 0xa9, 0xbd), 1));
    for (int i = 1; i <= 4; ++i) {
        // Four text lines per page at 40%, 50%, 60% and 70% of the height, each dipping by 2% of
        // the height toward the spine.
        const qreal y = h * (0.3 + i * 0.1);
        p.drawLine(QPointF(w * 0.13, y), QPointF(w * 0.43, y + h * 0.02));
        p.drawLine(QPointF(w * 0.57, y + h * 0.02), QPointF(w * 0.87, y));
    }
    return pm;
}

}  // namespace

QPixmap Picture::builtIn(const QString& fileName, const QSize& size) {
    // Only the base name, lowercased, is compared, so the case and extension of the asked name
    // don't matter: "Cz.GIF" and "cz.png" both give the emblem.
    const QString base = QFileInfo(fileName).completeBaseName().toLower();
    if (base == "backvelk") return drawBackground(orDefault(size, QSize(1024, 768)));
    if (base == "backsd") return drawDesktop(orDefault(size, QSize(1024, 640)));
    if (base == "active") return drawSplash(orDefault(size, QSize(480, 300)));
    if (base == "cz") return drawEmblem(orDefault(size, QSize(64, 64)));
    if (base == "book") return drawBook(orDefault(size, QSize(48, 48)));
    // An unknown name gives a null pixmap rather than an error.
    return {};
}

QPixmap Picture::load(const QString& fileName, const QSize& size) {
    // A relative name is resolved in the program folder; QDir::filePath leaves an absolute name as
    // it is.
    const QFileInfo fi(QDir(programFolder()).filePath(fileName));
    if (fi.isFile() && fi.isReadable()) {
        QPixmap pm;
        // A file that exists but fails to load falls through to the built-in picture.
        if (pm.load(fi.filePath()) && !pm.isNull()) {
            if (size.isValid() && !size.isEmpty())
                return pm.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return pm;
        }
    }
    return builtIn(fileName, size);
}

QPixmap Picture::shortcutIcon(const QString& glyph, int colour, int side) {
    static const QColor colours[] = {QColor(0x2f, 0x6d, 0xb5), QColor(0x2e, 0x8b, 0x6e), QColor(0xc0, 0x7a, 0x2c),
                                     QColor(0x8e, 0x4f, 0x9e), QColor(0xb8, 0x4a, 0x4a)};
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A negative colour number uses the first colour, and larger ones wrap modulo 5: colour 7
    // gives index 2.
    const QColor c = colours[(colour < 0 ? 0 : colour) % 5];
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, c.lighter(125));
    g.setColorAt(1, c);
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1.5, 1.5, side - 3, side - 3), side / 5.0, side / 5.0);
    const QString t = glyph.trimmed();
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    // The character's pixel size is half the tile's side, which is 20 at the default side of 40.
    f.setPixelSize(side / 2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Surrounding spaces are trimmed and only the first character is drawn: "  Ab" draws "A", and
    // an all-space glyph draws nothing.
    p.drawText(pm.rect(), Qt::AlignCenter, t.isEmpty() ? QString() : t.left(1));
    return pm;
}

}  // namespace tv
