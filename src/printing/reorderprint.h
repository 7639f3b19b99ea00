#pragma once
#include "printing/reportdesign.h"

#include <QStringList>

namespace tv {

// The print of 采购建议 (ReorderList::table's rows): title 采购建议表, the filters in words under it, a
// landscape list of store, goods, quantities, what to order, the average use, the last supplier and price
// and the estimated amount.
report::ReportDesign reorderListDesign(const QStringList& filterWords);

}  // namespace tv
