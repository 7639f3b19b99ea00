/*
 * Draws a page plan onto any paint device. pageLayout turns the plan's page size in twips into a
 * marginless Qt page layout, and preparePrinter and exportPdf apply it to their device. paintAll
 * opens one painter and starts a new page between plan pages. paintPage scales the painter from
 * twips to device dots and draws each item in stored order, so the same plan gives the same page
 * on screen, printer and PDF.
 */
#include "printing/planpainter.h"

#include "printing/barcodesymbol.h"
#include "widgets/prompter.h"

#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace tv::report {

namespace {

QFont toFont(const FontSpec& spec) {
    QFont f(spec.family);
    // The painter works in twips, so a point is 20 units.
    f.setPixelSize(qMax(1, qRound(spec.pointSize * kTwipsPerPoint)));
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    // Unhinted outline glyphs mean text is not fitted to the device's pixel grid.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

}  // namespace

QPageLayout PlanPainter::pageLayout(const PagePlan& plan) {
    // An invalid size falls back to 11906 × 16838 twips, which is 210 × 297 mm.
    const QSize size = plan.pageSize.isValid() ? plan.pageSize : QSize(11906, 16838);
    const bool landscape = size.width() > size.height();
    // QPageSize takes portrait dimensions and the orientation is set separately, so a plan wider
    // than it is tall becomes a landscape page of the same paper.
    const QSizeF portrait(qMin(size.width(), size.height()) * 25.4 / kTwipsPerInch,
                          qMax(size.width(), size.height()) * 25.4 / kTwipsPerInch);
    // FuzzyMatch lets a size close to a standard paper become that paper.
    const QPageSize pageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

void PlanPainter::preparePrinter(QPrinter& printer, const PagePlan& plan) {
    // Full-page mode puts the origin at the paper's corner, which is where the plan measures from.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(plan));
    printer.setDocName(plan.title.isEmpty() ? appTitle() : plan.title);
}

void PlanPainter::paintPage(QPainter& painter, const PagePlan& plan, int page) {
    if (page < 0 || page >= plan.pageCount()) return;
    painter.save();
    const QPaintDevice* dev = painter.device();
    // Scales twips to device dots: on a 1200 dpi device, a twip is 1200 / 1440 ≈ 0.83 units.
    painter.scale(dev->logicalDpiX() / double(kTwipsPerInch), dev->logicalDpiY() / double(kTwipsPerInch));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setBrush(Qt::NoBrush);

    FontSpec current;
    bool haveFont = false;
    for (const PlanItem& it : plan.pages[page].items) {
        switch (it.type) {
        case PlanItem::Type::Text:
            if (it.text.isEmpty()) break;
            // A font is built only when the spec differs from the last one used, so repeated items
            // in one style reuse it.
            if (!haveFont || !(it.font == current)) {
                painter.setFont(toFont(it.font));
                current = it.font;
                haveFont = true;
            }
            painter.setPen(Qt::black);
            // Word-wrapped items may take several lines within their rectangle; all others stay on
            // one line.
            painter.drawText(QRectF(it.rect), int(it.alignment) | (it.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine),
                             it.text);
            break;
        case PlanItem::Type::Line:
            // The pen is at least one twip wide, so a width of zero still draws a hairline.
            painter.setPen(QPen(Qt::black, qMax(1, it.penWidth), Qt::SolidLine, Qt::SquareCap));
            painter.drawLine(QLineF(it.line));
            break;
        case PlanItem::Type::Box:
            painter.setPen(QPen(Qt::black, qMax(1, it.penWidth), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.drawRect(QRectF(it.rect));
            break;
        case PlanItem::Type::Symbol:
            BarcodeSymbol::paintInto(painter, QRectF(it.rect), it.text,
                                     it.symbol == PlanItem::SymbolKind::Qr ? BarcodeSymbol::Kind::Qr : BarcodeSymbol::Kind::Linear,
                                     it.font.family);
            // The brush is set back to none so that later boxes stay unfilled, whatever the symbol
            // painting left set.
            painter.setBrush(Qt::NoBrush);
            break;
        case PlanItem::Type::Picture:
            if (!it.picture.isNull()) {
                const QSizeF fit = QSizeF(it.picture.size()).scaled(QSizeF(it.rect.size()), Qt::KeepAspectRatio);
                // The picture is centred across the rectangle and placed at its top.
                const QRectF target(QPointF(it.rect.x() + (it.rect.width() - fit.width()) / 2, it.rect.y()), fit);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(target, it.picture);
            }
            break;
        }
    }
    painter.restore();
}

bool PlanPainter::paintAll(QPagedPaintDevice& device, const PagePlan& plan) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    for (int i = 0; i < plan.pageCount(); ++i) {
        // The first page is already open once begin succeeds. Each later page needs newPage, and a
        // failure there stops painting.
        if (i > 0 && !device.newPage()) return false;
        paintPage(painter, plan, i);
    }
    return painter.end();
}

bool PlanPainter::exportPdf(const PagePlan& plan, const QString& fileName) {
    {
        QPdfWriter writer(fileName);
        writer.setTitle(plan.title);
        writer.setCreator(appTitle());
        writer.setResolution(1200);
        writer.setPageLayout(pageLayout(plan));
        if (!paintAll(writer, plan)) return false;
    }
    const QFileInfo info(fileName);
    // Success also needs a non-empty file on disk.
    return info.exists() && info.size() > 0;
}

}  // namespace tv::report
