/*
 * Charts goods movement: received and issued quantities as paired bars at each point, the balance
 * as a line, and minimum and maximum stock as dashed limit lines. It also maps a position on the
 * chart back to a point index, and builds the print plan that puts the chart before the figures.
 * The x axis runs from -0.5 to n-0.5, so point i sits at value i for both bars and line. pointAt
 * finds the balance series by the name balanceName() gives it in build.
 */
#include "printing/goodsmovementchart.h"

#include "core/reports/resulttext.h"
#include "printing/chartpage.h"
#include "printing/columnlistprint.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace tv {

namespace {

QString figure(double v) { return roundedTotal(v, QStringLiteral("0.##")); }

// A limit: a dashed line over the whole width, its name beside its left end.
void addLimit(QChart* chart, QCategoryAxis* x, QValueAxis* y, int points, double value, const QString& name,
              const QColor& colour, Qt::PenStyle dash, bool labelled = true) {
    auto* line = new QLineSeries;
    line->setName(name);
    // The line spans the same -0.5..n-0.5 range as the x axis, so it crosses the whole plot.
    line->append(-0.5, value);
    line->append(points - 0.5, value);
    QPen pen(colour, 2, dash);
    line->setPen(pen);
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
    // The label: a point without a marker whose label is the limit's name, out of the legend.
    if (!labelled) return;
    auto* label = new QScatterSeries;
    // The label sits three quarters of the way across. With a single point it falls at 0.
    label->append(0.75 * (points - 1), value);  // clear of the axis' title
    label->setMarkerSize(1);
    label->setPen(Qt::NoPen);
    label->setBrush(Qt::NoBrush);
    label->setPointLabelsFormat(name);
    label->setPointLabelsVisible(true);
    label->setPointLabelsClipping(false);
    label->setPointLabelsColor(colour.darker(130));
    chart->addSeries(label);
    label->attachAxis(x);
    label->attachAxis(y);
    // The label series only carries text, so its legend marker is hidden, leaving the limit line's
    // own entry.
    for (QLegendMarker* m : chart->legend()->markers(label)) m->setVisible(false);
}

}  // namespace

QString GoodsMovementChart::balanceName() { return QStringLiteral("结存数量"); }
QString GoodsMovementChart::receivedName() { return QStringLiteral("收入数量"); }
QString GoodsMovementChart::issuedName() { return QStringLiteral("发出数量"); }
QString GoodsMovementChart::minimumName(double minimum) { return QStringLiteral("最低储量 %1").arg(figure(minimum)); }
QString GoodsMovementChart::maximumName(double maximum) { return QStringLiteral("最高储量 %1").arg(figure(maximum)); }

QString GoodsMovementChart::title(const QStringList& filterWords) {
    return QStringLiteral("商品收发走势  ") + filterWords.join(QStringLiteral("  "));
}

QChart* GoodsMovementChart::build(const GoodsMovement::Result& r, const QString& title) {
    QChart* chart = newChart(title);
    const int n = int(r.points.size());

    // Received and issued side by side at each point: hatched one way and crossed, outlined in black.
    auto* bars = new QBarSeries;
    auto* received = new QBarSet(receivedName());
    auto* issued = new QBarSet(issuedName());
    // The range starts from 0 and the opening balance, so the axis always includes zero and the
    // opening balance even with no points.
    double high = std::max(0.0, r.opening.count), low = std::min(0.0, r.opening.count);
    for (const GoodsMovement::Point& p : r.points) {
        *received << p.received.count;
        *issued << p.issued.count;
        high = std::max({high, p.received.count, p.issued.count, p.balance.count});
        low = std::min({low, p.received.count, p.issued.count, p.balance.count});
    }
    received->setBrush(QBrush(QColor(39, 120, 60), Qt::BDiagPattern));
    issued->setBrush(QBrush(QColor(192, 57, 43), Qt::CrossPattern));
    for (QBarSet* s : {received, issued}) {
        s->setPen(QPen(Qt::black, 1));
        s->setBorderColor(Qt::black);
        bars->append(s);
    }
    bars->setBarWidth(0.7);
    chart->addSeries(bars);

    // The balance: a solid line with its points marked.
    auto* balance = new QLineSeries;
    balance->setName(balanceName());
    for (int i = 0; i < n; ++i) balance->append(i, r.points[i].balance.count);
    balance->setPen(QPen(QColor(31, 78, 121), 3));
    // Point markers are drawn only up to 62 points; past that they would crowd the line.
    balance->setPointsVisible(n <= 62);
    balance->setSelectedColor(QColor(230, 120, 0));  // the day whose vouchers are listed
    chart->addSeries(balance);

    // The x axis: the points' labels, a dozen or so of them when there are many days.
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // max(n, 1) keeps a non-empty range when there are no points.
    x->setRange(-0.5, std::max(n, 1) - 0.5);
    x->setStartValue(-0.5);
    // Every label is shown up to 16 points; past that, about twelve. For example, n = 40 gives
    // every = ceil(3.33) = 4, so labels at 0, 4, …, 36, ten in all.
    const int every = n <= 16 ? 1 : int(std::ceil(n / 12.0));
    // The n == 0 test comes first so that first() and last() are never called on an empty list.
    const bool oneYear = n == 0 || r.points.first().first.year() == r.points.last().first.year();
    const QString mask = r.step == GoodsMovement::Step::Month ? QStringLiteral("yyyy-MM")
                         : oneYear                            ? QStringLiteral("MM-dd")
                                                              : QStringLiteral("yyyy-MM-dd");
    for (int i = 0; i < n; i += every) x->append(r.points[i].first.toString(mask), i);
    x->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    auto* y = new QValueAxis;
    y->setTitleText(r.unit.isEmpty() ? QStringLiteral("数量") : QStringLiteral("数量（%1）").arg(r.unit));
    y->setLabelFormat(QStringLiteral("%.0f"));
    // The limits within the picture, unless one is far above the figures (it would flatten them): then
    // its name in the legend only.
    high = std::max(high, r.minimum);
    // The maximum stretches the axis only if it is at most 2.5 times the figures' high (at least
    // 1). For example, high 20 and maximum 60 exceed 50, so the axis is not stretched and the line
    // is added without its label.
    const bool maximumShown = r.maximum > 0 && r.maximum <= std::max(high, 1.0) * 2.5;
    if (maximumShown) high = std::max(high, r.maximum);
    // 8% headroom above the top value. When everything is at low, such as all zeros, the range
    // becomes low..low+1 so it is never empty.
    y->setRange(low, high > low ? high * 1.08 : low + 1);
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    // Bars and balance are attached only after both axes are on the chart.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bars), static_cast<QAbstractSeries*>(balance)}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // A limit of zero or less counts as not set and draws no line.
    if (r.minimum > 0) addLimit(chart, x, y, n, r.minimum, minimumName(r.minimum), QColor(200, 110, 20), Qt::DashLine);
    if (r.maximum > 0)
        addLimit(chart, x, y, n, r.maximum, maximumName(r.maximum), QColor(110, 70, 150), Qt::DashDotLine, maximumShown);

    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

int GoodsMovementChart::pointAt(QChart* chart, int points, const QPointF& position) {
    // Returns -1 for a null chart, no points, or a position outside the plot area.
    if (!chart || points <= 0 || !chart->plotArea().contains(position)) return -1;
    QAbstractSeries* balance = nullptr;
    for (QAbstractSeries* s : chart->series())
        if (s->name() == balanceName()) balance = s;
    if (!balance) return -1;
    const QPointF value = chart->mapToValue(position, balance);
    // Point i sits at x = i, so rounding picks the nearest point. A click anywhere within half a
    // step of it, bars included, selects that point.
    const int i = int(std::lround(value.x()));
    return i >= 0 && i < points ? i : -1;
}

QImage GoodsMovementChart::image(const GoodsMovement::Result& result, const QString& title, QSize size, int scale) {
    return chartImage(build(result, title), size, scale);
}

report::PagePlan goodsMovementPlan(const GoodsMovement::Result& result, const ReportTable& table,
                                   const report::PrintStamp& stamp) {
    QList<ListPrintColumn> columns;
    for (const ReportColumn& c : table.columns)
        columns << ListPrintColumn{c.field, c.title, c.cell == ReportCell::Number ? 2 : 3,
                                   c.cell == ReportCell::Number ? QStringLiteral("0.00") : QString()};
    report::ReportDesign design = columnListDesign(table.title, table.filters, columns, true);

    return chartFirstPlan(
        design, table, [&result](QSize size, int scale) { return GoodsMovementChart::image(result, QString(), size, scale); }, stamp);
}

}  // namespace tv
