#pragma once
#include <QStringList>

namespace tv {

// The operator rights, in the order of the operator editor's check list.
inline const QStringList& allRights() {
    static const QStringList r{
        QStringLiteral("初始设置"),   QStringLiteral("供应商设置"),   QStringLiteral("部门设置"),
        QStringLiteral("商品设置"),   QStringLiteral("期初数据录入"), QStringLiteral("填制入库单"),
        QStringLiteral("填制退货单"), QStringLiteral("填制调拨单"),   QStringLiteral("填制报损单"),
        QStringLiteral("单据查询"),   QStringLiteral("单据汇总"),     QStringLiteral("部门结存表"),
        QStringLiteral("操作员设置"), QStringLiteral("操作员日志"),   QStringLiteral("数据备份"),
        QStringLiteral("系统参数设置"), QStringLiteral("选择数据库"), QStringLiteral("数据库初始化"),
        QStringLiteral("记账"),       QStringLiteral("取消记账"),     QStringLiteral("单据修改记录"),
        // The stock alerts and the ledger check.
        QStringLiteral("库存预警"), QStringLiteral("账务检查"),
        // Stocktaking: counting, completing a count into vouchers, and the gain vouchers it makes.
        QStringLiteral("盘点"), QStringLiteral("完成盘点"), QStringLiteral("填制盘盈单"),
        // The charts.
        QStringLiteral("部门领用分析"), QStringLiteral("商品收发走势"),
        // The reorder list.
        QStringLiteral("采购建议")};
    return r;
}

}  // namespace tv
