#pragma once
#include "printing/pageplan.h"
#include "printing/reportdesign.h"
#include "store/recordset.h"

#include <QDate>
#include <QTime>

namespace tv {
class Session;
}

namespace tv::report {

// When and by whom a report is printed: the codes %d, %t and %o of its specials.
struct PrintStamp {
    QDate date;
    QTime time;             // invalid: %t prints nothing
    QString operatorName;
    // The session's clock and logged-in operator, at this moment.
    static PrintStamp of(const Session& session);
};

// Turns a design and its data source into a page plan.
// Each page: the page header at the top margin, detail lines (one per record, in record-set order,
// from the first row) while they fit above the page footer, the page footer at the bottom margin.
// The report footer follows the last detail line, on a new page when it does not fit.
// A report without records still has one page with its headers and footers.
class ReportLayout {
public:
    static PagePlan layout(const ReportDesign& design, const RecordSet& data, const PrintStamp& stamp);
    // The same after pages of the caller's own (a chart), each given the design's page footer and counted
    // in its page numbers.
    static PagePlan layout(const ReportDesign& design, const RecordSet& data, const PrintStamp& stamp,
                           const QVector<PlanPage>& leading);
    static PagePlan layout(const ReportDesign& design, const RecordSet& data, const QDate& printDate) {
        return layout(design, data, PrintStamp{printDate, QTime(), QString()});
    }
};

}  // namespace tv::report
