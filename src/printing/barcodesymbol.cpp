/*
 * Turns a text into a barcode kept as zint vector shapes and paints it scaled onto a QPainter.
 * encode picks the symbology from the kind and the text's check digit, asks zint for vector output
 * measured in X, and copies its rectangles, hexagons and strings into Qt lists. paint maps those
 * shapes from X to device units at a given origin and scale. paintInto encodes once to measure
 * what the text and quiet zones take, encodes again with bars tall enough to fill the box, maybe a
 * third time to trim guard bars, and centres the result.
 */
#include "printing/barcodesymbol.h"

#include "core/terms/barcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <memory>
#include <zint.h>

namespace tv::report {

namespace {

// Lets unique_ptr free the zint symbol on every return from encode, the error returns included.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// A linear text whose check digit fails becomes Code 128 even when its length fits EAN or UPC;
// EAN-13 and EAN-8 share one zint symbology.
int symbologyOf(const QString& data, BarcodeSymbol::Kind kind) {
    if (kind == BarcodeSymbol::Kind::Qr) return BARCODE_QRCODE;
    if (!Barcode::checkDigitHolds(data)) return BARCODE_CODE128;
    switch (Barcode::kindOf(data)) {
    case BarcodeKind::Ean13:
    case BarcodeKind::Ean8: return BARCODE_EANX_CHK;
    case BarcodeKind::UpcA: return BARCODE_UPCA_CHK;
    default: return BARCODE_CODE128;
    }
}

// A linear symbol's bars are never shorter than this many X, however flat the box.
constexpr double kMinBarHeightX = 12;

}  // namespace

// The symbology is set first, so a failed encode still reports which one was tried.
BarcodeSymbol BarcodeSymbol::encode(const QString& data, Kind kind, double heightX) {
    BarcodeSymbol out;
    out.m_symbology = symbologyOf(data, kind);
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    // A failed allocation yields an invalid symbol with no shapes.
    if (!symbol) {
        out.m_error = QStringLiteral("zint");
        return out;
    }
    symbol->symbology = out.m_symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->output_options |= BARCODE_QUIET_ZONES;
    // The vector output's unit is then one X (at scale 1 it is two).
    symbol->scale = 0.5f;
    symbol->show_hrt = kind == Kind::Linear ? 1 : 0;
    // Zero or a negative heightX leaves zint's default height for the symbology.
    if (heightX > 0) symbol->height = float(heightX);
    const QByteArray utf8 = data.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                     int(utf8.size()), 0);
    // Codes below ZINT_ERROR are warnings and still give a usable symbol.
    if (rc >= ZINT_ERROR || !symbol->vector) {
        out.m_error = QString::fromLatin1(symbol->errtxt);
        // isValid tests only that m_error is non-empty, so a failure with no zint text must still
        // leave a message.
        if (out.m_error.isEmpty()) out.m_error = QStringLiteral("zint %1").arg(rc);
        return out;
    }
    const zint_vector* v = symbol->vector;
    out.m_size = QSizeF(v->width, v->height);
    // zint keeps each shape kind as a linked list; the shapes are copied in order with their
    // coordinates unchanged, in X.
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next) out.m_bars << QRectF(r->x, r->y, r->width, r->height);
    for (const zint_vector_hexagon* h = v->hexagons; h; h = h->next) out.m_hexagons << Hexagon{QPointF(h->x, h->y), h->diameter};
    for (const zint_vector_string* s = v->strings; s; s = s->next)
        out.m_texts << Text{QPointF(s->x, s->y), s->fsize, s->halign,
                            QString::fromUtf8(reinterpret_cast<const char*>(s->text), s->length)};
    return out;
}

// Every coordinate is multiplied by scale and offset by at: a bar at x 10, width 1, drawn with
// scale 3 and at.x 5 covers 35 to 38.
void BarcodeSymbol::paint(QPainter& painter, const QPointF& at, double scale, const QString& fontFamily) const {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF& r : m_bars)
        painter.drawRect(QRectF(at.x() + r.x() * scale, at.y() + r.y() * scale, r.width() * scale, r.height() * scale));
    for (const Hexagon& h : m_hexagons) {
        QPolygonF hex;
        const double radius = h.diameter * scale / 2;
        const QPointF c(at.x() + h.centre.x() * scale, at.y() + h.centre.y() * scale);
        // Corners every 60 degrees from 30, so the hexagon has a point at its top and bottom.
        for (int i = 0; i < 6; ++i) {
            const double a = M_PI / 3 * i + M_PI / 6;
            hex << c + QPointF(radius * std::cos(a), radius * std::sin(a));
        }
        painter.drawPolygon(hex);
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    for (const Text& t : m_texts) {
        QFont f(fontFamily);
        // At least one pixel, so a tiny scale never asks for a zero-sized font.
        f.setPixelSize(std::max(1, int(std::lround(t.size * scale))));
        f.setHintingPreference(QFont::PreferNoHinting);
        painter.setFont(f);
        const QFontMetricsF fm(f);
        const double w = fm.horizontalAdvance(t.text);
        double x = at.x() + t.at.x() * scale;
        // The text's x is its centre for halign 0, its right end for 2 and its left end for 1,
        // measured with this font.
        if (t.halign == 0) x -= w / 2;
        else if (t.halign == 2) x -= w;
        painter.drawText(QPointF(x, at.y() + t.at.y() * scale), t.text);
    }
    painter.restore();
}

bool BarcodeSymbol::paintInto(QPainter& painter, const QRectF& box, const QString& data, Kind kind, const QString& fontFamily) {
    // An empty text or box paints nothing.
    if (data.isEmpty() || box.isEmpty()) return false;
    BarcodeSymbol first = encode(data, kind);
    if (!first.isValid() || first.m_size.isEmpty()) return false;
    if (kind == Kind::Qr) {
        // The smaller ratio fits both sides: a 29 by 29 X symbol in a 290 by 200 box gets scale
        // 200/29 and is centred across the width.
        const double scale = std::min(box.width() / first.m_size.width(), box.height() / first.m_size.height());
        const QPointF at(box.center().x() - first.m_size.width() * scale / 2, box.center().y() - first.m_size.height() * scale / 2);
        first.paint(painter, at, scale, fontFamily);
        return true;
    }
    // The text and the quiet zones above and below take what the bars do not: the same at any height.
    double barTop = first.m_size.height(), barBottom = 0;
    for (const QRectF& r : std::as_const(first.m_bars)) {
        barTop = std::min(barTop, r.top());
        barBottom = std::max(barBottom, r.bottom());
    }
    // Everything but the bars: a symbol 70 X tall whose bars span 50 X leaves rest 20.
    const double rest = first.m_size.height() - (barBottom - barTop);
    // With that symbol 100 X wide and a 300 by 150 box: scale 3, bars 150/3 - 20 = 30 X. A 300 by
    // 60 box gives 0, raised to 12, and scale 60/32 = 1.875, so the symbol is 187.5 wide.
    double scale = box.width() / first.m_size.width();
    double bars = box.height() / scale - rest;
    if (bars < kMinBarHeightX) {
        // A flat box: the bars keep their least height and the symbol is narrower.
        bars = kMinBarHeightX;
        scale = box.height() / (bars + rest);
    }
    BarcodeSymbol fitted = encode(data, kind, bars);
    if (!fitted.isValid()) return false;
    // EAN and UPC guard bars reach below the height asked for: the bars are shortened by as much.
    if (const double over = fitted.m_size.height() - box.height() / scale; over > 0.01 && bars - over >= kMinBarHeightX) {
        BarcodeSymbol shorter = encode(data, kind, bars - over);
        if (shorter.isValid()) fitted = std::move(shorter);
    }
    // Never larger than the scale chosen above, and smaller if the re-encoded symbol came out
    // wider or taller than the box.
    const double fittedScale = std::min(scale, std::min(box.width() / fitted.m_size.width(), box.height() / fitted.m_size.height()));
    const QPointF at(box.center().x() - fitted.m_size.width() * fittedScale / 2,
                     box.center().y() - fitted.m_size.height() * fittedScale / 2);
    fitted.paint(painter, at, fittedScale, fontFamily);
    return true;
}

}  // namespace tv::report
