/*
 * Prints a page plan once the user confirms the print dialog, always the whole plan on full-page
 * paper.
 */
#include "printing/planprint.h"

#include "printing/planpainter.h"
#include "widgets/printerchoice.h"
#include "widgets/prompter.h"

#include <QPrintDialog>
#include <QPrinter>

namespace tv::report {

bool printPlan(const PagePlan& plan, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    // The printer chosen under the print settings is the default for every print.
    if (const QString chosen = defaultPrinterName(); !chosen.isEmpty()) printer.setPrinterName(chosen);
    // The layout is applied before the dialog, so the dialog opens on the plan's paper.
    PlanPainter::preparePrinter(printer, plan);
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setWindowTitle(QStringLiteral("打印"));
    // Always all pages: no range or selection choice.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    // The maximum is at least 1, so an empty plan still gives the dialog a valid range.
    dialog.setMinMax(1, qMax(1, plan.pageCount()));
    if (Prompter::instance().exec(dialog) != QDialog::Accepted) return false;
    // Full page and all pages are set again after the dialog, since the user may have changed them
    // there.
    printer.setFullPage(true);
    printer.setPrintRange(QPrinter::AllPages);
    if (!PlanPainter::paintAll(printer, plan)) {
        msgBox(QStringLiteral("没有可用的打印机，未能打印。"), MsgIcon::Exclamation, MsgButtons::Ok, parent);
        return false;
    }
    return true;
}

}  // namespace tv::report
