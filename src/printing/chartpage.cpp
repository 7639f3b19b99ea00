/*
 * Makes charts for printing and puts a chart page ahead of a report's table pages. newChart gives
 * a static chart with a bold title. chartImage lays the chart out in an off-screen view at screen
 * size and renders its scene into a larger image. chartFirstPlan places the title, the filter
 * lines and that picture on one page, then hands that page and the table rows to ReportLayout.
 */
#include "printing/chartpage.h"

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>

namespace tv {

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setTitle(title);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    return chart;
}

QImage chartImage(QChart* chart, QSize size, int scale) {
    // The view takes ownership of the chart, so both are destroyed when this function returns; the
    // caller must not use the chart afterwards.
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.setFrameShape(QFrame::NoFrame);
    // Showing with WA_DontShowOnScreen lays the chart out at size without a window appearing;
    // processEvents lets that layout run before rendering.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    QCoreApplication::processEvents();
    // size times scale pixels: 600 by 400 at scale 2 gives 1200 by 800, and the render stretches
    // the size-sized scene over all of it.
    QImage out(size * scale, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        // The painter is closed in its own scope, so painting has finished before the image is
        // returned.
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        view.scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(out.size())), QRectF(QPointF(0, 0), QSizeF(size)));
    }
    view.hide();
    return out;
}

report::PagePlan chartFirstPlan(report::ReportDesign design, const ReportTable& table,
                                const std::function<QImage(QSize size, int scale)>& picture,
                                const report::PrintStamp& stamp) {
    // The chart's page: the title and the filters as on the other pages, the picture under them.
    report::PlanPage page;
    const int left = design.margins.left(), width = design.bodyWidth();
    int y = design.margins.top();
    report::PlanItem title;
    title.section = report::Section::PageHeader;
    title.name = QStringLiteral("lblTitle");
    title.rect = QRect(left, y, width, 520);
    title.text = table.title;
    title.alignment = Qt::AlignCenter;
    title.font.pointSize = 18;
    title.font.bold = true;
    page.items << title;
    y += 640;
    for (int i = 0; i < table.filters.size(); ++i) {
        report::PlanItem line;
        line.section = report::Section::PageHeader;
        line.name = QStringLiteral("lblLine%1").arg(i);
        line.rect = QRect(left, y, width, 320);
        line.text = table.filters[i];
        page.items << line;
        y += 360;
    }
    report::PlanItem chart;
    chart.type = report::PlanItem::Type::Picture;
    chart.section = report::Section::PageHeader;
    chart.name = QStringLiteral("chart");
    // The picture runs from 120 under the last filter line to 120 above the page footer.
    const int bottom = design.pageSize.height() - design.margins.bottom() - design.pageFooter().height - 120;
    chart.rect = QRect(left, y + 120, width, bottom - y - 120);
    // Drawn at twice the screen's size for a sharp print.
    chart.picture = picture(QSize(chart.rect.width() * 100 / report::kTwipsPerInch,
                                  chart.rect.height() * 100 / report::kTwipsPerInch),
                            2);
    page.items << chart;
    // The chart page is the only page given, so it comes first, before the pages the table rows
    // are laid out on.
    return report::ReportLayout::layout(design, table.rows, stamp, {page});
}

}  // namespace tv
