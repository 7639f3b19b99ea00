#pragma once
#include "core/reports/voucherquery.h"

namespace tv {

// What the summary says of its filters: above its columns in the print, in the title block of an export.
struct SummaryReportTexts {
    QString caption1, value1, caption2, value2, dateFrom, dateTo;
};

// The voucher summary: per department and goods item, the signed quantity and amount of the lines of one
// kind that match the filters, with the weighted unit price (amount / quantity; the plain average of the
// line prices where the quantity nets to zero). One read of the lines, grouped in the program; no scratch
// table, so nothing a failed run left anywhere can count.
class VoucherSummary {
public:
    struct Result {
        // name, bm_name, count, price, amount, ckcode, headcode; by department and goods code. A code
        // missing from its dictionary has an empty (null) name.
        RecordSet rows;
        bool any = false;
        double count = 0;   // sums over the rows
        double amount = 0;
    };
    // Uses the dates, the posting state, the supplier, purchasing department and store (stock-in), the store
    // and using department (loss) and the transfer departments of the filter. check() it first.
    static Result compute(Connection& conn, const VoucherQuery::Filter& filter);

    // The filter's captions and names (supplier and purchasing department of a stock-in, the department of
    // a loss, the departments in and out of a transfer) and its dates.
    static SummaryReportTexts texts(Connection& conn, const VoucherQuery::Filter& filter);
    // The summary as a table: title 单据汇总, the filters in words, the columns the result window shows
    // titled as it titles them, each name preceded by its code (a file's only), and the totals when there
    // is a row.
    static ReportTable table(VoucherQuery::Kind kind, const Result& result, const SummaryReportTexts& texts);
};

}  // namespace tv
