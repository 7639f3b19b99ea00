#pragma once
#include "core/voucherquery.h"

namespace tv {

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
};

}  // namespace tv
