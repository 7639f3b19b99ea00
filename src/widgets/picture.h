#pragma once
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tv {

// The program's pictures. A readable picture file of the given name in the program folder replaces
// the built-in one; otherwise the built-in picture is drawn. A missing picture is never an error:
// an unknown name gives a null pixmap.
//   backvelk.wmf  main window and location dialog background
//   backsd.wmf    desktop picture
//   active.bmp    splash window
//   cz.gif        About box emblem
//   book.wmf      operator log picture
class Picture {
public:
    // size: the size wanted; a file is scaled to it, a built-in picture is drawn at it.
    // An empty size keeps a file's own size and draws the built-in picture at its usual size.
    static QPixmap load(const QString& fileName, const QSize& size = QSize());
    // The built-in picture alone.
    static QPixmap builtIn(const QString& fileName, const QSize& size = QSize());
    // An icon for a desktop shortcut: a tile of colour number `colour` bearing one character.
    static QPixmap shortcutIcon(const QString& glyph, int colour, int side = 40);
};

}  // namespace tv
