/*
 * Turns goods records into a page plan of labels and passes it on to preview, print or PDF export.
 * labelPlan looks up the chosen layout by its word and walks each label's copies through the slots
 * of each page. For every slot, a LabelPainter stacks text lines down from the top of the padded
 * label area and gives what is left to the barcode and the optional QR code. Positions are worked
 * out in millimetres and turned into twips only when an item is stored. The dialog's choices go to
 * and from the settings as plain words.
 */
#include "printing/labelprint.h"

#include "core/session/appsettings.h"
#include "printing/planpainter.h"
#include "printing/reportoutput.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace tv::report {

namespace {

// A twip is 1/1440 inch, so there are about 56.69 twips per millimetre and twips(40) gives 2268.
constexpr double kTwipsPerMm = kTwipsPerInch / 25.4;
constexpr double kMmPerPoint = 25.4 / 72.0;

int twips(double mm) { return int(std::lround(mm * kTwipsPerMm)); }
// Origin and size are rounded separately, so the right edge can land a twip away from a rounded
// mm.right().
QRect twipsRect(const QRectF& mm) { return QRect(twips(mm.x()), twips(mm.y()), twips(mm.width()), twips(mm.height())); }

// The text as much of it as fits the width, with an ellipsis when cut.
QString fitted(const QString& text, const FontSpec& font, double widthMm) {
    QFont f(font.family);
    // The font is sized in pixels of one twip each, the unit the painter draws in, so the elision
    // width below is also given in twips; a size under one pixel is held at 1.
    f.setPixelSize(std::max(1, int(std::lround(font.pointSize * kTwipsPerPoint))));
    f.setBold(font.bold);
    return QFontMetricsF(f).elidedText(text, Qt::ElideRight, widthMm * kTwipsPerMm);
}

// Stacks one label's items from the top of its padded inner rectangle. m_y is the next free height
// in millimetres, and each item goes onto m_page tagged with m_row, the label's running index.
// Text must come before symbols, which take whatever height remains.
class LabelPainter {
public:
    LabelPainter(PlanPage& page, int row, const QRectF& inner) : m_page(page), m_row(row), m_inner(inner), m_y(inner.top()) {}

    // A line of text at the top of what is left of the label.
    void text(const QString& name, const QString& text, double points, bool bold = false) {
        FontSpec font;
        font.pointSize = points;
        font.bold = bold;
        // Line height is 1.3 times the type size: 10 points gives 10 × 0.3528 × 1.3 ≈ 4.59 mm.
        const double height = points * kMmPerPoint * 1.3;
        PlanItem it;
        it.type = PlanItem::Type::Text;
        it.name = name;
        it.row = m_row;
        it.rect = twipsRect(QRectF(m_inner.left(), m_y, m_inner.width(), height));
        // Text that is too wide is cut here with an ellipsis, so the line never has to wrap.
        it.text = fitted(text, font, m_inner.width());
        it.font = font;
        m_page.items << it;
        // m_y advances even for empty text, so an empty line still keeps its height.
        m_y += height;
    }

    // The symbols fill the rest: the barcode, and the QR code square on its right when asked for.
    void symbols(const QString& barcode, const QString& qr) {
        // Leaves a 0.5 mm gap under the last text line.
        const QRectF rest(m_inner.left(), m_y + 0.5, m_inner.width(), m_inner.bottom() - m_y - 0.5);
        QRectF bars = rest;
        if (!qr.isEmpty()) {
            // The QR side is the smaller of the remaining height and 30% of the width. On an area
            // 36 mm wide and 14 mm high, the side is min(14, 10.8) = 10.8 mm, centred vertically
            // at the right.
            const double side = std::min(rest.height(), rest.width() * 0.3);
            symbol(QStringLiteral("qr"), qr, PlanItem::SymbolKind::Qr,
                   QRectF(rest.right() - side, rest.top() + (rest.height() - side) / 2, side, side));
            // The barcode keeps the rest of the width, 1 mm clear of the QR code.
            bars.setRight(rest.right() - side - 1.0);
        }
        symbol(QStringLiteral("barcode"), barcode, PlanItem::SymbolKind::Linear, bars);
    }

private:
    void symbol(const QString& name, const QString& data, PlanItem::SymbolKind kind, const QRectF& rect) {
        PlanItem it;
        it.type = PlanItem::Type::Symbol;
        it.name = name;
        it.row = m_row;
        it.rect = twipsRect(rect);
        it.text = data;
        it.symbol = kind;
        m_page.items << it;
    }

    PlanPage& m_page;
    int m_row;
    QRectF m_inner;
    double m_y;
};

}  // namespace

// Slots run row by row with no gap between labels. With 3 columns, slot 4 is row 1, column 1, so
// on a4-3x8 it starts at x 70, y 0.5 + 37 = 37.5 mm. Callers keep slot below perPage.
QRectF LabelLayout::labelRect(int slot) const {
    const int r = slot / columns, c = slot % columns;
    return QRectF(left + c * labelWidth, top + r * labelHeight, labelWidth, labelHeight);
}

// The list is built once, on the first call. byWord hands out pointers into it, and they stay
// valid for the program's life.
const QList<LabelLayout>& LabelLayout::all() {
    static const QList<LabelLayout> layouts{
        {QStringLiteral("40x30"), QStringLiteral("热敏标签 40×30 毫米（每页一张）"), 40, 30, 1, 1, 40, 30, 0, 0},
        {QStringLiteral("50x30"), QStringLiteral("热敏标签 50×30 毫米（每页一张）"), 50, 30, 1, 1, 50, 30, 0, 0},
        {QStringLiteral("a4-3x8"), QStringLiteral("A4 标签纸 3×8（70×37 毫米）"), 210, 297, 3, 8, 70, 37, 0, 0.5},
        {QStringLiteral("a4-3x11"), QStringLiteral("A4 标签纸 3×11（70×25.4 毫米）"), 210, 297, 3, 11, 70, 25.4, 0, 8.8},
    };
    return layouts;
}

// The match ignores case and any spaces around the given word; the result is null when no layout
// has that word.
const LabelLayout* LabelLayout::byWord(const QString& word) {
    for (const LabelLayout& l : all())
        if (l.word.compare(word.trimmed(), Qt::CaseInsensitive) == 0) return &l;
    return nullptr;
}

LabelOptions LabelOptions::remembered() {
    LabelOptions o;
    // Any stored kind other than "shelf" is read as goods.
    o.kind = AppSettings::labelChoice(QStringLiteral("kind"), QStringLiteral("goods")) == QLatin1String("shelf") ? LabelKind::Shelf
                                                                                                               : LabelKind::Goods;
    const QString layout = AppSettings::labelChoice(QStringLiteral("layout"), o.layout);
    // An unknown stored layout word keeps the default instead of being used.
    if (LabelLayout::byWord(layout)) o.layout = layout;
    // Only a stored "1" turns QR on.
    o.qr = AppSettings::labelChoice(QStringLiteral("qr"), QStringLiteral("0")) == QLatin1String("1");
    return o;
}

void LabelOptions::remember() const {
    AppSettings::setLabelChoice(QStringLiteral("kind"), kind == LabelKind::Shelf ? QStringLiteral("shelf") : QStringLiteral("goods"));
    AppSettings::setLabelChoice(QStringLiteral("layout"), layout);
    AppSettings::setLabelChoice(QStringLiteral("qr"), qr ? QStringLiteral("1") : QStringLiteral("0"));
}

PagePlan labelPlan(const QList<GoodsLabel>& labels, const LabelOptions& options) {
    PagePlan plan;
    const LabelLayout* layout = LabelLayout::byWord(options.layout);
    // An unknown layout gives a plan with no pages and no page size.
    if (!layout) return plan;
    plan.title = options.kind == LabelKind::Shelf ? QStringLiteral("货架标签") : QStringLiteral("商品标签");
    plan.pageSize = QSize(twips(layout->pageWidth), twips(layout->pageHeight));
    const int perPage = layout->perPage();
    // On sheets, the 1-based start becomes a 0-based slot, so start 4 on a 3×8 sheet leaves slots
    // 0 to 2 empty. Rolls always start at slot 0.
    int slot = layout->isSheet() ? std::clamp(options.start, 1, perPage) - 1 : 0;
    // Copies are held to 1..kMaxLabels, and index below caps the whole print at kMaxLabels labels,
    // counted over all records.
    const int copies = std::clamp(options.copies, 1, GoodsLabels::kMaxLabels);
    // Small labels (3×11) take smaller type.
    const bool small = layout->labelHeight < 28;
    const double padX = layout->isSheet() ? 3.0 : 2.0, padY = small ? 1.2 : 1.8;
    int index = 0;
    for (const GoodsLabel& label : labels) {
        for (int copy = 0; copy < copies && index < GoodsLabels::kMaxLabels; ++copy, ++index, ++slot) {
            // The first page is opened whatever the start slot. Later pages open when the slot
            // runs past the page, and only then does the slot go back to 0.
            if (plan.pages.isEmpty() || slot >= perPage) {
                plan.pages.append(PlanPage{});
                if (slot >= perPage) slot = 0;
            }
            const QRectF inner = layout->labelRect(slot).adjusted(padX, padY, -padX, -padY);
            // index becomes the row of every item, so a label's items can be found by row across
            // pages.
            LabelPainter p(plan.pages.last(), index, inner);
            QStringList info{QStringLiteral("编码 ") + label.headcode};
            if (options.kind == LabelKind::Shelf) {
                // The store line is written even when empty, which holds the name at the same
                // height on every shelf label.
                p.text(QStringLiteral("store"), label.store.isEmpty() ? QString() : QStringLiteral("仓库：") + label.store, small ? 5.5 : 6.5);
                p.text(QStringLiteral("name"), label.name, small ? 8 : 10, true);
                p.text(QStringLiteral("info"), info.join(QStringLiteral("  ")), small ? 5.5 : 6.5);
                // Shelf labels never carry a QR code, whatever options.qr says.
                p.symbols(label.symbolText(), QString());
            } else {
                if (!label.unit.isEmpty()) info << QStringLiteral("单位 ") + label.unit;
                // Without a company, the name moves up to the top line.
                if (!options.company.isEmpty()) p.text(QStringLiteral("company"), options.company, small ? 5 : 6);
                p.text(QStringLiteral("name"), label.name, small ? 7 : 8.5, true);
                p.text(QStringLiteral("info"), info.join(QStringLiteral("  ")), small ? 5 : 6);
                // The goods item's 规格 (model and size) on a line of its own: beside the code it would not fit a small label.
                if (!label.spec.isEmpty()) p.text(QStringLiteral("spec"), QStringLiteral("规格 ") + label.spec, small ? 5 : 6);
                p.symbols(label.symbolText(), options.qr ? label.headcode : QString());
            }
        }
    }
    return plan;
}

ReportPreview* printLabels(const QList<GoodsLabel>& labels, const LabelOptions& options, int printlx, QWidget* parent) {
    // The plan is handed on even when it is empty, as it is for an unknown layout.
    return ReportOutput::run(labelPlan(labels, options), printlx, parent);
}

bool exportLabelsPdf(const QList<GoodsLabel>& labels, const LabelOptions& options, const QString& fileName) {
    const PagePlan plan = labelPlan(labels, options);
    // An unknown layout or an empty label list yields no pages, and then no file is written.
    if (plan.pages.isEmpty()) return false;
    return PlanPainter::exportPdf(plan, fileName);
}

}  // namespace tv::report
