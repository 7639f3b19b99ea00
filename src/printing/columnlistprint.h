#pragma once
#include "printing/reportdesign.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tv {

// One column of a plain list report: heading over the record set's field, its share of the width.
struct ListPrintColumn {
    QString field;
    QString heading;
    int weight = 1;       // relative width
    QString format;       // number mask ("0.00"), empty for text
};

// A plain list report: the title, the lines under it (filters, date), a ruled heading row and one ruled
// line per record, page numbers at the foot. Landscape when asked.
report::ReportDesign columnListDesign(const QString& title, const QStringList& lines,
                                      const QList<ListPrintColumn>& columns, bool landscape);

}  // namespace tv
