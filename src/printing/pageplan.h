#pragma once
#include "printing/reportcontrol.h"

#include <QImage>
#include <QLine>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVector>

namespace tv::report {

// One positioned thing on a page, in twips from the paper's top-left corner.
struct PlanItem {
    // Symbol: a barcode of `text` drawn into `rect` (symbol says which kind), as zint encodes it.
    // Picture: `picture` scaled into `rect`, its proportions kept (a chart).
    enum class Type { Text, Line, Box, Symbol, Picture };
    enum class SymbolKind { Linear, Qr };
    Type type = Type::Text;
    Section section = Section::Detail;  // where it came from
    QString name;                       // the control's name
    int row = -1;                       // record row of a detail item, -1 elsewhere
    QRect rect;                         // Text, Box
    QLine line;                         // Line
    QString text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    FontSpec font;
    int penWidth = 0;
    bool wordWrap = false;
    SymbolKind symbol = SymbolKind::Linear;
    QImage picture;
};

struct PlanPage {
    QVector<PlanItem> items;
};

// The laid-out report: what painting, preview, print and PDF export all draw from.
class PagePlan {
public:
    QString title;
    QSize pageSize;  // twips
    QVector<PlanPage> pages;

    int pageCount() const { return int(pages.size()); }
    // Every text of a page, in drawing order.
    QStringList texts(int page) const;
    // The first item of that name (case-insensitive) on the page; row -1 matches any row.
    const PlanItem* find(int page, const QString& name, int row = -1) const;
    // The texts of every item of that name on the page, top to bottom.
    QStringList textsOf(int page, const QString& name) const;
    // The record rows whose detail section printed on the page, in order.
    QVector<int> rowsOn(int page) const;
};

}  // namespace tv::report
