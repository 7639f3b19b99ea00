#pragma once
#include "core/dictionaries/goodslabels.h"
#include "printing/pageplan.h"

#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

namespace tv::report {

class ReportPreview;

// A label medium: a thermal roll of one label a page, or an A4 sheet of columns × rows labels.
// Lengths in millimetres.
struct LabelLayout {
    QString word;  // as the command line and the settings name it: "40x30", "50x30", "a4-3x8", "a4-3x11"
    QString name;  // as the print dialog lists it
    double pageWidth = 0, pageHeight = 0;
    int columns = 1, rows = 1;
    double labelWidth = 0, labelHeight = 0;
    double left = 0, top = 0;  // the first label's corner on the page
    int perPage() const { return columns * rows; }
    bool isSheet() const { return perPage() > 1; }
    // The place of the label in slot (0-based, row by row) of a page.
    QRectF labelRect(int slot) const;

    static const QList<LabelLayout>& all();
    static const LabelLayout* byWord(const QString& word);
};

enum class LabelKind { Goods, Shelf };

// What the label print is asked for: chosen in the label dialog (and remembered), or on the command line.
struct LabelOptions {
    LabelKind kind = LabelKind::Goods;
    QString layout = QStringLiteral("40x30");
    int start = 1;    // a sheet's first free position (1-based): the positions before it stay empty
    int copies = 1;   // each label so many times, one after another
    bool qr = false;  // goods labels: a QR code of the goods code beside the barcode
    QString company;  // the company name goods labels carry (公司名称)

    // The choices the dialog remembers (kind, layout, QR, per unit), from the settings and back.
    static LabelOptions remembered();
    void remember() const;
};

// The page plan of labels: each a set of named items (company, name, info, store: text; barcode, qr:
// symbols) with the label's index as their row. Empty when the layout is unknown.
PagePlan labelPlan(const QList<GoodsLabel>& labels, const LabelOptions& options);

// printlx 1: preview, 2: print (the print dialog first), as every print.
ReportPreview* printLabels(const QList<GoodsLabel>& labels, const LabelOptions& options, int printlx, QWidget* parent = nullptr);
// Writes the labels to a PDF file; false when the file cannot be written.
bool exportLabelsPdf(const QList<GoodsLabel>& labels, const LabelOptions& options, const QString& fileName);

}  // namespace tv::report
