/*
 * Routes a plan, finished or yet to be laid out, to the preview window or to the printer, chosen
 * by the printlx argument.
 */
#include "printing/reportoutput.h"

#include "printing/planprint.h"
#include "printing/reportlayout.h"
#include "printing/reportpreview.h"

namespace tv::report {

ReportPreview* ReportOutput::run(const PagePlan& plan, int printlx, QWidget* parent) {
    if (printlx == 1) return preview(plan, parent);
    if (printlx == 2) print(plan, parent);
    return nullptr;
}

ReportPreview* ReportOutput::run(const ReportDesign& design, const RecordSet& data, const QDate& printDate,
                                 int printlx, QWidget* parent) {
    // Other values return before laying out, so no layout work is done for nothing.
    if (printlx != 1 && printlx != 2) return nullptr;
    return run(ReportLayout::layout(design, data, printDate), printlx, parent);
}

ReportPreview* ReportOutput::run(const ReportDesign& design, const RecordSet& data, const PrintStamp& stamp,
                                 int printlx, QWidget* parent) {
    if (printlx != 1 && printlx != 2) return nullptr;
    return run(ReportLayout::layout(design, data, stamp), printlx, parent);
}

ReportPreview* ReportOutput::preview(const PagePlan& plan, QWidget* parent) {
    // Shown, raised and activated so it comes to the front while the caller continues.
    auto* window = new ReportPreview(plan, parent);  // deletes itself on close
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Printing goes through printPlan, the same routine the preview's print action uses.
bool ReportOutput::print(const PagePlan& plan, QWidget* parent) { return printPlan(plan, parent); }

}  // namespace tv::report
