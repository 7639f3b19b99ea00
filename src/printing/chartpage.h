#pragma once
#include "core/terms/reporttable.h"
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"

#include <QImage>
#include <QSize>
#include <functional>

class QChart;

namespace tv {

// A chart (taken over and deleted here) laid out at `size` as a window of that size would show it, drawn
// into an image `scale` times as large: the scene the view laid the chart out in is rendered, as the
// view's own rendering would scale its viewport twice.
QImage chartImage(QChart* chart, QSize size, int scale);

// A new chart as the reports draw them: no animation, the title in bold 12 points.
QChart* newChart(const QString& title);

// The print of a chart and its figures: the chart on a page of its own under the report's title and
// filters, then the figures as `design` lays out the table's rows. `picture(size, scale)` draws the chart
// laid out at `size` (pixels of a 100 dpi screen, so that its letters come out at their size on paper)
// into an image `scale` times as large.
report::PagePlan chartFirstPlan(report::ReportDesign design, const ReportTable& table,
                                const std::function<QImage(QSize size, int scale)>& picture,
                                const report::PrintStamp& stamp);

}  // namespace tv
