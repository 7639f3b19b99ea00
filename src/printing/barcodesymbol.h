#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace tv::report {

// A barcode symbol as zint encodes it, kept as vector shapes in the symbol's own unit (the module width,
// X): its bars (rectangles), its dots (hexagons, MaxiCode only) and the human-readable text under it.
// Painting scales the shapes onto any device, so the symbol stays sharp on every printer and in a PDF.
class BarcodeSymbol {
public:
    enum class Kind {
        Linear,  // EAN-13, EAN-8, UPC-A as the text is one of them (check digit verified), else Code 128
        Qr       // a QR code of the text (UTF-8)
    };
    struct Text {
        QPointF at;        // the baseline point, placed by halign
        double size = 0;   // font size
        int halign = 0;    // 0 centre, 1 left, 2 right
        QString text;
    };
    struct Hexagon {
        QPointF centre;
        double diameter = 0;
    };

    // Encodes the text; heightX: the bars' height in X (0: zint's default for the symbology).
    static BarcodeSymbol encode(const QString& data, Kind kind, double heightX = 0);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The zint symbology it was encoded as (BARCODE_EANX_CHK, BARCODE_UPCA_CHK, BARCODE_CODE128, BARCODE_QRCODE).
    int symbology() const { return m_symbology; }
    QSizeF size() const { return m_size; }  // the whole symbol with its quiet zones and text, in X
    const QList<QRectF>& bars() const { return m_bars; }
    const QList<Hexagon>& hexagons() const { return m_hexagons; }
    const QList<Text>& texts() const { return m_texts; }

    // Paints the shapes with `scale` device units per X, the symbol's top-left corner at `at`; the text
    // in fontFamily.
    void paint(QPainter& painter, const QPointF& at, double scale, const QString& fontFamily) const;

    // Paints the text's symbol into `box`, as large as it fits: a linear symbol as wide as the box, its
    // bars as tall as the box leaves them under the text (not less than a readable height; the symbol is
    // then narrower and centred); a QR code square and centred. False when zint refuses the text.
    static bool paintInto(QPainter& painter, const QRectF& box, const QString& data, Kind kind, const QString& fontFamily);

private:
    QString m_error;
    int m_symbology = 0;
    QSizeF m_size;
    QList<QRectF> m_bars;
    QList<Hexagon> m_hexagons;
    QList<Text> m_texts;
};

}  // namespace tv::report
