/*
 * Builds the five voucher kinds as data. Each maker copies another kind and sets only what
 * differs. Stock-in is the base, return changes its sign and kind columns, the shared department
 * kind feeds transfer and loss, and gain starts from loss. Each kind is built once, on the first
 * call of its accessor, and is kept in a function-local static. all() holds them in a fixed order,
 * and the lookups by window name and by bj search that list.
 */
#include "core/terms/voucherkind.h"

#include <QVariant>

namespace tv {

namespace {

// Shared not-found messages: the first is stock-in's position 3 and transfer's position 2, the
// second is position 3 of the department kinds.
const QString kHelpLessCodeWrong = QStringLiteral("        编码输入错误！");
const QString kDeptCodeWrong = QStringLiteral("        部门编码输入错误！");

VoucherKind makeStockIn() {
    VoucherKind k;
    k.id = VoucherKind::Id::StockIn;
    k.bj = QStringLiteral("1");
    k.windowName = QStringLiteral("frmSprk");
    k.caption = QStringLiteral("入库单");
    k.title = QStringLiteral("商 品 入 库 单");
    k.pos2Visible = true;
    k.pos2Lookup = VoucherKind::Lookup::Suppliers;
    k.pos3Lookup = VoucherKind::Lookup::PurchasingDepts;
    k.pos2Tag = QStringLiteral("WLCODE");
    k.pos3Tag = QStringLiteral("BMCODE");
    k.pickButtonAt2 = true;
    k.pickButtonAt3 = true;
    k.pos2NotFound = QStringLiteral("        供应商编码输入错误！");
    k.pos3NotFound = kHelpLessCodeWrong;
    k.enterFrom1Goes = 2;
    k.pos3FirstPurchasingOnNew = true;
    k.writesHeaderBj = false;
    k.writesWlcode = true;
    k.writesBmcode = true;
    k.lineDept = VoucherKind::LineDept::PerLine;
    k.writesLineKind = false;
    k.vals = 1;
    k.deptColumnsHidden = false;
    //          0  1  2   3  4   5  6   7   8   9
    k.widths = {0, 0, 23, 0, 12, 8, 10, 10, 10, 25};
    // Goods code, department code, count, price and amount (LineCol 1, 3, 6, 7, 8).
    k.requiredColumns = {1, 3, 6, 7, 8};
    k.firstRowDeptMessage = QStringLiteral("仓库不能为空，请重新输入！");
    k.gridDeptNotFound = QStringLiteral("部门输入错误");
    k.showsCurrentRow = true;
    k.deleteWithEmptyNumber = true;
    return k;
}

VoucherKind makeReturn() {
    // A copy of stock-in: return keeps its lookups, per-line department and widths. It differs by
    // writing code.bj and the line kind, which stock-in leaves to the defaults, and by the sign
    // -1.
    VoucherKind k = makeStockIn();
    k.id = VoucherKind::Id::Return;
    k.bj = QStringLiteral("2");
    k.windowName = QStringLiteral("frmSprkth");
    k.caption = QStringLiteral("商品退货单");
    k.title = QStringLiteral("商 品 退 货  单");
    k.writesHeaderBj = true;
    k.writesLineKind = true;
    k.vals = -1;
    k.gridDeptNotFound = QStringLiteral("部门输入错误！");
    k.showsCurrentRow = false;
    k.deleteWithEmptyNumber = false;
    return k;
}

// What the transfer and loss vouchers share: departments in the header, none in the grid.
VoucherKind makeDepartmentKind() {
    // pos2Lookup and pos2NotFound stay stock-in's supplier settings here; transfer and loss each
    // set their own.
    VoucherKind k = makeStockIn();
    k.pos3Lookup = VoucherKind::Lookup::UsingDepts;
    k.pos2Tag = QStringLiteral("CKBM");
    k.pos3Tag = QStringLiteral("CKBM");
    k.pos3NotFound = kDeptCodeWrong;
    k.pos3FirstPurchasingOnNew = false;
    k.writesHeaderBj = true;
    k.writesWlcode = false;
    k.writesLineKind = true;
    k.deptColumnsHidden = true;
    // Column 4 is hidden as well and its width goes to the remark: 25 + 12 = 37.
    k.widths = {0, 0, 23, 0, 0, 8, 10, 10, 10, 37};
    // The department column 3 is no longer required, because the line department comes from the
    // header.
    k.requiredColumns = {1, 6, 7, 8};
    k.firstRowDeptMessage = QStringLiteral("部门不能为空，请重新输入！");
    // Empty, so a department typed in column 4 that matches nothing opens the using-department
    // list instead of showing a message.
    k.gridDeptNotFound.clear();
    k.showsCurrentRow = false;
    return k;
}

VoucherKind makeTransfer() {
    VoucherKind k = makeDepartmentKind();
    k.id = VoucherKind::Id::Transfer;
    k.bj = QStringLiteral("5");
    k.windowName = QStringLiteral("frmSpcktb");
    k.caption = QStringLiteral("商品调拨单");
    k.title = QStringLiteral("商 品 调  拨 单");
    // Position 2 is the department the goods leave (its rows are stored with -1), position 3 the one
    // they arrive in (+1), as the stock balance counts them.
    k.pos2Caption = QStringLiteral("调出部门");
    k.pos3Caption = QStringLiteral("调入部门");
    k.pos2Lookup = VoucherKind::Lookup::UsingDepts;
    k.pos2NotFound = kHelpLessCodeWrong;
    k.writesBmcode = false;
    k.lineDept = VoucherKind::LineDept::TransferPair;
    // The shown row is the arriving side (+1), and lineFilter selects only these rows.
    k.vals = 1;
    k.deleteWithEmptyNumber = false;
    return k;
}

VoucherKind makeLoss() {
    VoucherKind k = makeDepartmentKind();
    k.id = VoucherKind::Id::Loss;
    k.bj = QStringLiteral("6");
    k.windowName = QStringLiteral("frmSpckBs");
    k.caption = QStringLiteral("商品报损单");
    k.title = QStringLiteral("商 品 报 损 单");
    k.pos2Caption = QStringLiteral("部    门");
    k.pos3Caption = QStringLiteral("部   门");
    // Loss hides position 2 and its pick button, Enter in position 1 goes straight to position 3,
    // and every line takes header position 3 as its department.
    k.pos2Visible = false;
    k.pos2Lookup = VoucherKind::Lookup::None;
    k.pickButtonAt2 = false;
    k.pickButtonAt3 = true;
    k.pos2NotFound.clear();
    k.enterFrom1Goes = 3;
    k.writesBmcode = true;
    k.lineDept = VoucherKind::LineDept::HeaderPos3;
    k.vals = -1;
    k.deleteWithEmptyNumber = true;
    return k;
}

VoucherKind makeGain() {
    // Gain is loss with the opposite sign: the goods come in rather than go out.
    VoucherKind k = makeLoss();
    k.id = VoucherKind::Id::Gain;
    k.bj = QStringLiteral("7");
    k.windowName = QStringLiteral("frmSpckPy");
    k.caption = QStringLiteral("商品盘盈单");
    k.title = QStringLiteral("商 品 盘 盈 单");
    // The store receives: no purchasing department in the header, the store on every line.
    k.writesBmcode = false;
    k.vals = 1;
    return k;
}

}  // namespace

QString VoucherKind::lineFilter() const {
    // Only the transfer stores each line twice (leaving and arriving rows), so vals=1 keeps one
    // row per shown line. lineFilterValues must give its values in the same order as these
    // placeholders.
    return id == Id::Transfer ? QStringLiteral("bj=? AND vals=?") : QStringLiteral("bj=?");
}

QList<QVariant> VoucherKind::lineFilterValues() const {
    if (id == Id::Transfer) return {bj, 1};
    return {bj};
}

const VoucherKind& VoucherKind::stockIn() {
    // A function-local static: built on the first call, and C++11 makes that first initialisation
    // thread-safe.
    static const VoucherKind k = makeStockIn();
    return k;
}
const VoucherKind& VoucherKind::returns() {
    static const VoucherKind k = makeReturn();
    return k;
}
const VoucherKind& VoucherKind::transfer() {
    static const VoucherKind k = makeTransfer();
    return k;
}
const VoucherKind& VoucherKind::loss() {
    static const VoucherKind k = makeLoss();
    return k;
}

const VoucherKind& VoucherKind::gain() {
    static const VoucherKind k = makeGain();
    return k;
}

const QList<const VoucherKind*>& VoucherKind::all() {
    // The five bj values and window names all differ, so each lookup below matches at most one
    // kind.
    static const QList<const VoucherKind*> kinds = {&stockIn(), &returns(), &transfer(), &loss(), &gain()};
    return kinds;
}

const VoucherKind* VoucherKind::byWindowName(const QString& name) {
    for (const VoucherKind* k : all())
        if (k->windowName == name) return k;
    return nullptr;
}

const VoucherKind* VoucherKind::byBj(const QString& bj) {
    for (const VoucherKind* k : all())
        if (k->bj == bj) return k;
    return nullptr;
}

}  // namespace tv
