#pragma once
#include "core/terms/dictionarykind.h"
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
#include "printing/reportlayout.h"
#include "store/recordset.h"

#include <QDate>

class QWidget;

namespace tv {

class Session;
namespace report {
class ReportPreview;
}

// The list report of a code dictionary (Report_bmbm, Report_spbm, Report_wlbm): title, company name
// (the third control of the page header, "Company"), column headings, one detail line per entry in
// the list's order, and in the page footer "第n页 共m页" with the print date, time and operator.
report::ReportDesign dictionaryReportDesign(const DictionaryKind& kind, const QString& company);
report::PagePlan dictionaryPagePlan(const DictionaryKind& kind, const RecordSet& list, const QString& company,
                                    const report::PrintStamp& stamp);
inline report::PagePlan dictionaryPagePlan(const DictionaryKind& kind, const RecordSet& list, const QString& company,
                                           const QDate& printDate) {
    return dictionaryPagePlan(kind, list, company, report::PrintStamp{printDate, QTime(), QString()});
}
// print_set of the dictionary windows: 1 = preview (returns the window at once), 2 = print dialog, all pages.
report::ReportPreview* printDictionary(Session& session, const DictionaryKind& kind, const RecordSet& list, int printlx,
                                       QWidget* parent);

}  // namespace tv
