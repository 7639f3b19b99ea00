#pragma once
#include "core/reports/goodsmovement.h"
#include "printing/pageplan.h"
#include "printing/reportlayout.h"

#include <QImage>
#include <QSize>
#include <QString>

class QChart;

namespace tv {

// The picture of 商品收发走势: the balance (quantity) as a line over the days or months, what was received
// and issued as bars under it, and the goods item's 最低储量/最高储量 as labelled horizontal lines. The bars
// carry a hatching each besides their colour and the lines a dash pattern each, so that a print in black
// and white still tells them apart.
class GoodsMovementChart {
public:
    // Names of the series (the legend).
    static QString balanceName();   // "结存数量"
    static QString receivedName();  // "收入数量"
    static QString issuedName();    // "发出数量"
    static QString minimumName(double minimum);  // "最低储量 5"
    static QString maximumName(double maximum);  // "最高储量 50"

    // The chart of a result (the caller owns it, or a chart view it is given to). The x axis runs over the
    // points' positions 0..n-1 (a point is at its position, its bars around it).
    static QChart* build(const GoodsMovement::Result& result, const QString& title);
    // The chart laid out at that size and drawn into an image `scale` times as large (for a PNG and the print).
    static QImage image(const GoodsMovement::Result& result, const QString& title, QSize size = QSize(1600, 900),
                        int scale = 1);
    // The title over the chart: 商品收发走势 and the filters in words.
    static QString title(const QStringList& filterWords);
    // The position of the point under a chart position (plot coordinates of `chart`), -1 outside the points.
    static int pointAt(QChart* chart, int points, const QPointF& chartPosition);
};

// The print of 商品收发走势: the chart on the first page (landscape), then the figures.
report::PagePlan goodsMovementPlan(const GoodsMovement::Result& result, const ReportTable& table,
                                   const report::PrintStamp& stamp);

}  // namespace tv
