#pragma once
#include "core/reports/departmentuse.h"
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"

#include <QImage>
#include <QSize>
#include <QString>

class QChart;

namespace tv {

// The picture of 部门领用分析: a stacked bar per month, one part per department (the largest
// kLargest departments, the rest as 其他部门), up to six months with their totals beside their labels.
// Each department has a hatching of its own besides its colour, so that a print in black and white still
// tells them apart.
class DepartmentUseChart {
public:
    static constexpr int kLargest = 8;
    static QString otherDepartments();  // "其他部门"

    // The chart of a result (the caller owns it, or a chart view it is given to).
    static QChart* build(const DepartmentUse::Result& result, const QString& title);
    // The chart laid out at that size and drawn into an image `scale` times as large (for a PNG and for the
    // print).
    static QImage image(const DepartmentUse::Result& result, const QString& title, QSize size = QSize(1600, 900),
                        int scale = 1);
    // The title over the chart: 部门领用分析 and the filters in words.
    static QString title(const QStringList& filterWords);
    // The names of the bar parts in order (the legend): what build() stacks.
    static QStringList partNames(const DepartmentUse::Result& result);
};

// The print of 部门领用分析: the chart on the first page (landscape), then the ranked figures (the months
// as columns while there are at most twelve of them).
report::PagePlan departmentUsePlan(const DepartmentUse::Result& result, const ReportTable& table,
                                   const report::PrintStamp& stamp);

}  // namespace tv
