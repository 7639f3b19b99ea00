#pragma once
#include "printing/pageplan.h"

#include <QPageLayout>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace tv::report {

// Paints a page plan: on a preview, a printer or a PDF file, always the same pages.
class PlanPainter {
public:
    // The paper of the plan with no margins: the plan positions everything from the paper's corner.
    static QPageLayout pageLayout(const PagePlan& plan);
    // Gives the printer the plan's paper and makes the whole sheet paintable.
    static void preparePrinter(QPrinter& printer, const PagePlan& plan);
    // Paints page `page` (0-based) with a painter already begun on its device.
    static void paintPage(QPainter& painter, const PagePlan& plan, int page);
    // Paints every page onto a prepared device; false when painting cannot start (no printer, file not writable).
    static bool paintAll(QPagedPaintDevice& device, const PagePlan& plan);
    // Writes every page to a PDF file with its fonts embedded; false when the file cannot be written.
    static bool exportPdf(const PagePlan& plan, const QString& fileName);
};

}  // namespace tv::report
