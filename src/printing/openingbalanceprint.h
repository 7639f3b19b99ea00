#pragma once
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"
#include "store/recordset.h"

#include <QDate>
#include <QString>

class QWidget;

namespace tv {

namespace report {
class ReportPreview;
}

// The opening-balance list Report_qcye: the department's name over the lines (name, quantity, price,
// amount) with the totals of quantity and amount at the end. The page header's label "label2" holds
// the department name.
report::ReportDesign openingBalanceDesign(const QString& departmentName);

// The laid-out list of the lines (columns name, count, price, amount); the page footer says when and by
// whom it was printed beside "第n页 共m页".
report::PagePlan openingBalancePlan(const RecordSet& lines, const QString& departmentName,
                                    const report::PrintStamp& stamp);
inline report::PagePlan openingBalancePlan(const RecordSet& lines, const QString& departmentName,
                                           const QDate& printDate) {
    return openingBalancePlan(lines, departmentName, report::PrintStamp{printDate, QTime(), QString()});
}

// print_set: printlx 1 = preview (non-modal, returned at once), 2 = print dialog then all pages.
report::ReportPreview* printOpeningBalances(const RecordSet& lines, const QString& departmentName,
                                            const report::PrintStamp& stamp, int printlx, QWidget* parent);

}  // namespace tv
