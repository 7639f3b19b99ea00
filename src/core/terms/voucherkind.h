#pragma once
#include <QList>
#include <QVariant>
#include <QString>
#include <QVector>

namespace tv {

// Everything in which the four voucher windows differ, as data. The window and the store read
// these fields instead of testing which kind they serve.
struct VoucherKind {
    enum class Id { StockIn, Return, Transfer, Loss, Gain };
    // The record set a header position looks its code up in (and the pick-list it opens).
    enum class Lookup { None, Suppliers, PurchasingDepts, UsingDepts };
    // Where the department of a stored line comes from.
    enum class LineDept { PerLine, TransferPair, HeaderPos3 };

    Id id = Id::StockIn;
    QString bj;          // "1", "2", "5", "6", "7": code.bj and ckv.bj
    QString windowName;  // objectName of the window: "frmSprk", "frmSprkth", "frmSpcktb", "frmSpckBs", "frmSpckPy"
    QString caption;     // window caption: "入库单", "商品退货单", "商品调拨单", "商品报损单", "商品盘盈单"
    QString title;       // title label lbl_1

    // Header positions 2 and 3. An empty caption keeps the field dictionary's colm_name.
    QString pos2Caption;
    QString pos3Caption;
    bool pos2Visible = true;
    Lookup pos2Lookup = Lookup::Suppliers;
    Lookup pos3Lookup = Lookup::PurchasingDepts;
    QString pos2Tag;     // tag of the code box: "WLCODE" / "CKBM"; the pick button's tag is tag + position
    QString pos3Tag;     // "BMCODE" / "CKBM"
    bool pickButtonAt2 = true;
    bool pickButtonAt3 = true;
    QString pos2NotFound;  // message when the code typed in position 2 matches nothing (without the help line)
    QString pos3NotFound;  // the same for position 3
    int enterFrom1Goes = 2;         // position that Enter in position 1 moves to
    bool pos3FirstPurchasingOnNew = true;  // New puts the first purchasing department into position 3

    // Header columns written by the save (besides dj_id, voucher_n, rc, mark_c, check, keep_acc, year, month).
    bool writesHeaderBj = false;    // stock-in leaves code.bj to its default "1"
    bool writesWlcode = true;       // position 2 -> code.wlcode
    bool writesBmcode = true;       // position 3 -> code.bmcode

    // Lines.
    LineDept lineDept = LineDept::PerLine;
    bool writesLineKind = false;    // writes ckv.bj and ckv.vals (stock-in relies on the defaults)
    int vals = 1;                   // sign of the shown line (the transfer's partner row carries -vals)
    bool deptColumnsHidden = false; // grid columns 3 and 4 both hidden (column 3 is always hidden)
    QVector<int> widths;            // relative widths of grid columns 0..9 (0 = hidden)
    QList<int> requiredColumns;     // grid columns a line needs to be stored
    QString firstRowDeptMessage;    // row-1 department check of Save
    // Department typed in grid column 4 that matches nothing: the message, or empty when the
    // using-department list opens instead.
    QString gridDeptNotFound;
    bool showsCurrentRow = true;    // the "当前位置" box shows cur_row
    bool deleteWithEmptyNumber = true;  // Delete acts when position 0 is empty

    // SQL condition of the kind's lines (shown rows only for the transfer), with bound values.
    QString lineFilter() const;            // e.g. "bj=? AND vals=?"
    QList<QVariant> lineFilterValues() const;

    static const VoucherKind& stockIn();
    static const VoucherKind& returns();
    static const VoucherKind& transfer();
    static const VoucherKind& loss();
    // 盘盈单: goods found over the book by a stocktake, received into the store of its header like a
    // stock-in without supplier.
    static const VoucherKind& gain();
    static const QList<const VoucherKind*>& all();
    static const VoucherKind* byWindowName(const QString& name);
    static const VoucherKind* byBj(const QString& bj);
};

}  // namespace tv
