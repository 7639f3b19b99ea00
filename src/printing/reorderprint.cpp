/*
 * Describes the reorder list's print as a column list. It passes a title, one line of filter words
 * and thirteen column descriptions to columnListDesign, which builds the design.
 */
#include "printing/reorderprint.h"

#include "printing/columnlistprint.h"

namespace tv {

report::ReportDesign reorderListDesign(const QStringList& filterWords) {
    // The number mask of the seven quantity, price and amount columns; the text columns pass an
    // empty mask.
    const QString figure = QStringLiteral("0.00");
    // The filter words become one subtitle line, four spaces apart; an empty list gives an empty
    // line.
    return columnListDesign(QStringLiteral("采购建议表"), {filterWords.join(QStringLiteral("    "))},
                            {{QStringLiteral("仓库"), QStringLiteral("仓  库"), 3, {}},
                             {QStringLiteral("headcode"), QStringLiteral("商品编码"), 3, {}},
                             {QStringLiteral("商品名称"), QStringLiteral("商品名称"), 4, {}},
                             {QStringLiteral("规格型号"), QStringLiteral("规格型号"), 3, {}},
                             {QStringLiteral("单位"), QStringLiteral("单位"), 1, {}},
                             {QStringLiteral("结存数量"), QStringLiteral("结存数量"), 2, figure},
                             {QStringLiteral("最低储量"), QStringLiteral("最低储量"), 2, figure},
                             {QStringLiteral("最高储量"), QStringLiteral("最高储量"), 2, figure},
                             {QStringLiteral("建议采购"), QStringLiteral("建议采购"), 2, figure},
                             {QStringLiteral("月均用量"), QStringLiteral("月均用量"), 2, figure},
                             {QStringLiteral("最后供应商"), QStringLiteral("最后供应商"), 4, {}},
                             {QStringLiteral("最后单价"), QStringLiteral("最后单价"), 2, figure},
                             {QStringLiteral("预计金额"), QStringLiteral("预计金额"), 3, figure}},
                            true);
}

}  // namespace tv
