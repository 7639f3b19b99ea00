/*
 * Draws department use results as one stacked bar per month, and builds the print plan that puts
 * this chart before the figures. partsOf cuts the departments down to the first kLargest plus one
 * summed rest part. Both partNames and build go through partsOf, so the legend names and the
 * stacked sets come out in the same order. styleOf gives each part a colour and a hatching.
 * departmentUsePlan picks the table columns for a landscape list design and hands chartFirstPlan a
 * lambda that draws the chart image at the size asked.
 */
#include "printing/departmentusechart.h"

#include "core/reports/resulttext.h"
#include "printing/chartpage.h"
#include "printing/columnlistprint.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLegend>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace tv {

namespace {

// A colour for the screen and a hatching for paper, per part of the bars.
struct PartStyle {
    QColor colour;
    Qt::BrushStyle pattern;
};

const PartStyle& styleOf(int part) {
    static const PartStyle styles[] = {
        {QColor(31, 78, 121), Qt::SolidPattern},     {QColor(192, 57, 43), Qt::BDiagPattern},
        {QColor(39, 120, 60), Qt::CrossPattern},     {QColor(110, 70, 150), Qt::Dense4Pattern},
        {QColor(20, 120, 150), Qt::FDiagPattern},    {QColor(200, 110, 20), Qt::HorPattern},
        {QColor(70, 70, 70), Qt::DiagCrossPattern},  {QColor(150, 40, 110), Qt::VerPattern},
        {QColor(120, 120, 120), Qt::Dense6Pattern}};
    // The index wraps after nine styles. kLargest parts plus the rest part come to nine, so each
    // part has a style of its own.
    return styles[part % int(std::size(styles))];
}

// A department without a name is shown by its code.
QString nameOf(const DepartmentUse::Series& s) { return s.name.isEmpty() ? s.code : s.name; }

// The parts of the bars: the largest departments, then the rest together.
QList<DepartmentUse::Series> partsOf(const DepartmentUse::Result& r) {
    // The first kLargest departments are taken in the order of r.departments. Whether they are the
    // largest depends on how the result is ordered.
    QList<DepartmentUse::Series> parts = r.departments.mid(0, DepartmentUseChart::kLargest);
    // With exactly kLargest departments or fewer, no rest part is added.
    if (r.departments.size() > DepartmentUseChart::kLargest) {
        DepartmentUse::Series rest;
        rest.name = DepartmentUseChart::otherDepartments();
        // The rest starts as one zero per month. The sum below indexes each department's months by
        // r.months' positions, so every department must carry one value per month of the result.
        rest.months.fill(0.0, r.months.size());
        for (qsizetype i = DepartmentUseChart::kLargest; i < r.departments.size(); ++i) {
            for (qsizetype m = 0; m < r.months.size(); ++m) rest.months[m] += r.departments[i].months[m];
            rest.total += r.departments[i].total;
        }
        parts << rest;
    }
    return parts;
}

}  // namespace

QString DepartmentUseChart::otherDepartments() { return QStringLiteral("其他部门"); }

QString DepartmentUseChart::title(const QStringList& filterWords) {
    // The filter words follow the fixed title, two spaces apart.
    return QStringLiteral("部门领用分析  ") + filterWords.join(QStringLiteral("  "));
}

QStringList DepartmentUseChart::partNames(const DepartmentUse::Result& result) {
    QStringList names;
    for (const DepartmentUse::Series& s : partsOf(result)) names << nameOf(s);
    return names;
}

QChart* DepartmentUseChart::build(const DepartmentUse::Result& r, const QString& title) {
    QChart* chart = newChart(title);

    auto* series = new QStackedBarSeries;
    const QList<DepartmentUse::Series> parts = partsOf(r);
    for (int i = 0; i < parts.size(); ++i) {
        auto* set = new QBarSet(nameOf(parts[i]));
        // One value per month in month order, matching the category labels appended to the x axis
        // below.
        for (double v : parts[i].months) *set << v;
        const PartStyle& style = styleOf(i);
        set->setBrush(QBrush(style.colour, style.pattern));
        set->setPen(QPen(Qt::black, 1));
        set->setBorderColor(Qt::black);
        series->append(set);
    }
    series->setBarWidth(0.6);
    chart->addSeries(series);

    // A few months each with its total beside its name (the figure readable without the colours); more
    // would not fit under their bars, their totals are in the figures.
    QStringList months;
    const QString mask = QStringLiteral("0.00");
    for (qsizetype m = 0; m < r.months.size(); ++m)
        months << (r.months.size() <= 6 ? QStringLiteral("%1  合计 %2").arg(DepartmentUse::monthLabel(r.months[m]),
                                                                            roundedTotal(r.monthTotals.value(m), mask))
                                        : DepartmentUse::monthLabel(r.months[m]));
    auto* x = new QBarCategoryAxis;
    x->append(months);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    y->setTitleText(r.measure == DepartmentUse::Measure::Quantity ? QStringLiteral("数量")
                                                                  : QStringLiteral("金额（元）"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // Nice numbers are applied after the series is attached, so the rounded range is taken from
    // the data.
    y->applyNiceNumbers();

    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeRectangle);
    return chart;
}

QImage DepartmentUseChart::image(const DepartmentUse::Result& result, const QString& title, QSize size, int scale) {
    return chartImage(build(result, title), size, scale);
}

report::PagePlan departmentUsePlan(const DepartmentUse::Result& result, const ReportTable& table,
                                   const report::PrintStamp& stamp) {
    // The figures: every column of the table but the code while the months fit across the page.
    const bool withMonths = result.months.size() <= 12;
    QList<ListPrintColumn> columns;
    for (const ReportColumn& c : table.columns) {
        // Month columns are recognised by their field name: 'm' followed by a digit, such as "m1".
        // A field like "measure" does not match.
        const bool month = c.field.startsWith(QLatin1Char('m')) && c.field.size() > 1 && c.field[1].isDigit();
        if (month && !withMonths) continue;
        if (c.field == QLatin1String("code")) continue;
        // The name column gets 4 shares, kind and rank 1 each, and every other column 2.
        const int weight = c.field == QLatin1String("name") ? 4 : c.field == QLatin1String("kind") || c.field == QLatin1String("rank") ? 1 : 2;
        // Number cells with zero decimals print as whole numbers ("0"); any other number cell
        // prints with two decimals.
        columns << ListPrintColumn{c.field, c.title, weight,
                                   c.cell == ReportCell::Number ? (c.decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.00"))
                                                                : QString()};
    }
    report::ReportDesign design = columnListDesign(table.title, table.filters, columns, true);

    // The lambda holds result by reference, so result must still exist whenever the image is drawn
    // from it.
    return chartFirstPlan(
        design, table, [&result](QSize size, int scale) { return DepartmentUseChart::image(result, QString(), size, scale); }, stamp);
}

}  // namespace tv
