#pragma once
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"
#include "store/recordset.h"

#include <QDate>

class QWidget;

namespace tv::report {

class ReportPreview;

// What every print procedure does with its plan: argument 1 previews, argument 2 prints.
class ReportOutput {
public:
    // printlx 1: opens the preview window and returns it at once (the caller continues);
    // printlx 2: shows the print dialog and prints all pages, returns nullptr. Other values do nothing.
    static ReportPreview* run(const PagePlan& plan, int printlx, QWidget* parent = nullptr);
    // Lays the design out over the data first (printDate for %d), then as above.
    static ReportPreview* run(const ReportDesign& design, const RecordSet& data, const QDate& printDate, int printlx,
                              QWidget* parent = nullptr);
    // The same with the time and operator of the print (%t, %o).
    static ReportPreview* run(const ReportDesign& design, const RecordSet& data, const PrintStamp& stamp, int printlx,
                              QWidget* parent = nullptr);
    // Opens a non-modal preview window (deleted when closed).
    static ReportPreview* preview(const PagePlan& plan, QWidget* parent = nullptr);
    // The print dialog (objectName "printDialog") through the prompter first; cancel prints nothing.
    // A printer that cannot start (none installed, no file chosen) gives a message, not an error.
    static bool print(const PagePlan& plan, QWidget* parent = nullptr);
};

}  // namespace tv::report
