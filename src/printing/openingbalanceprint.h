#pragma once
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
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

// The laid-out list of the lines (columns name, count, price, amount), printed on printDate.
report::PagePlan openingBalancePlan(const RecordSet& lines, const QString& departmentName, const QDate& printDate);

// print_set: printlx 1 = preview (non-modal, returned at once), 2 = print dialog then all pages.
report::ReportPreview* printOpeningBalances(const RecordSet& lines, const QString& departmentName,
                                            const QDate& printDate, int printlx, QWidget* parent);

}  // namespace tv
