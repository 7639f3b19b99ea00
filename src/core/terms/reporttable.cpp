/*
 * Turns a ReportTable's stored values into the text a grid or file shows, and lists which columns
 * the grid displays. text reads a value by name or position. Values of non-Number columns, and of
 * columns with decimals -1, print as they are. Number columns pass a mask built from their
 * decimals to formatValue.
 */
#include "core/terms/reporttable.h"

#include "core/terms/numberformat.h"

namespace tv {

QString ReportTable::text(const RecordSet& rs, int row, int column) const {
    const ReportColumn& c = columns.at(column);
    const QVariant v = c.field.isEmpty() ? rs.value(row, c.at) : rs.value(row, c.field);
    if (v.isNull()) return {};
    // A figure without places of its own, as many as it has: 100000, not 1e+05.
    if ((c.cell != ReportCell::Number || c.decimals < 0) && v.typeId() == QMetaType::Double)
        return report::formatNumber(v.toDouble(), {});
    if (c.cell != ReportCell::Number || c.decimals < 0) return v.toString();
    // Decimals of 2 build the mask "0.00"; decimals of 0 build "0", a whole number.
    return report::formatValue(v, c.decimals > 0 ? QStringLiteral("0.") + QString(c.decimals, QLatin1Char('0'))
                                                 : QStringLiteral("0"));
}

QList<int> ReportTable::shownColumns() const {
    QList<int> shown;
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).shown) shown << i;
    return shown;
}

}  // namespace tv
