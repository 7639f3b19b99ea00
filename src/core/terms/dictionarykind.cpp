/*
 * Describes the three editable dictionaries (departments, goods, suppliers) as constant
 * DictionaryKind values, each built once on first use. A value holds the table and code column,
 * the edit boxes with their captions, entry behaviour and text widths, the grid and report
 * columns, the messages, and an SQL condition telling whether an entry is in use. Windows find a
 * description through all() or byWindowName. They then look up a box by its number with field or
 * fieldIndex.
 */
#include "core/terms/dictionarykind.h"

#include "core/terms/barcode.h"

#include <QMap>

namespace tv {

using E = DictionaryField::Enter;

// Matches by box number, not by position in the list: the goods list puts box 4 before box 3.
const DictionaryField* DictionaryKind::field(int box) const {
    for (const DictionaryField& f : fields)
        if (f.box == box) return &f;
    return nullptr;
}

// Removes spaces and both full-width and ASCII colons, so " 部门编码" becomes "部门编码" and "简  码："
// becomes "简码".
QString DictionaryField::label() const {
    QString l = caption;
    l.remove(QLatin1Char(' ')).remove(QChar(0xff1a)).remove(QLatin1Char(':'));
    return l;
}

namespace {

// Widths of the text columns. Codes and the unit are as long as the voucher's field dictionary
// (dh_codedict) lets a voucher carry them: codes 20, the unit 10 characters.
void setWidths(QList<DictionaryField>& fields, const QMap<QString, int>& widths) {
    // Numeric fields keep their maxLength. A text column missing from the map gets 20.
    for (DictionaryField& f : fields)
        if (!f.numeric) f.maxLength = widths.value(f.column, 20);
}

}  // namespace

// Position in fields of the field with this box number, or -1 when no field has it.
int DictionaryKind::fieldIndex(int box) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).box == box) return i;
    return -1;
}

// Only categories 1, 2, 3 and 5 have names; any other text, including 4, gives an empty string.
QString DictionaryKind::categoryName(const QString& cg) {
    if (cg == QLatin1String("1")) return QStringLiteral("采购");
    if (cg == QLatin1String("2")) return QStringLiteral("仓库");
    if (cg == QLatin1String("3")) return QStringLiteral("营业部门");
    if (cg == QLatin1String("5")) return QStringLiteral("业务员");
    return {};
}

// A WHERE-clause fragment over the department columns cg and zzbj, meant for queries on bmzd.
QString DictionaryKind::holdsStockCondition() { return QStringLiteral("(cg=2 OR cg=3 OR cg=4) AND zzbj=1"); }

const DictionaryKind& DictionaryKind::departments() {
    // Built on the first call by a once-only static initialisation and returned by reference for
    // the life of the process.
    static const DictionaryKind k = [] {
        DictionaryKind d;
        d.id = Id::Departments;
        d.windowName = QStringLiteral("Form_bmbmdy");
        d.caption = QStringLiteral("附助编码");
        d.table = QStringLiteral("bmzd");
        d.codeColumn = QStringLiteral("bmcode");
        d.orderBy = QStringLiteral("bmcode");
        d.structure = StructureRow::Departments;
        const QString catTip = QStringLiteral("1 采购部门 2 仓库 3 营业部门 5业务员");
        d.fields = {{0, "bmcode", QStringLiteral(" 部门编码"), E::Code},
                    {1, "name", QStringLiteral(" 部门名称"), E::Name},
                    {2, "cg", QStringLiteral(" 部门类别"), E::Category, false, catTip},
                    {3, "fzr", QStringLiteral(" 简   码"), E::ShortCode},
                    {4, "dh", QStringLiteral(" 电   话"), E::Last}};
        setWidths(d.fields, {{"bmcode", 20}, {"name", 40}, {"cg", 1}, {"fzr", 10}, {"dh", 20}});
        // bmsm appears in the grids and the report but has no edit box.
        d.leftColumns = {{"bmcode", QStringLiteral("部门编码"), 90},
                         {"name", QStringLiteral("部门名称"), 130},
                         {"bmsm", QStringLiteral("部门类别"), 80}};
        d.fullColumns = {{"bmcode", QStringLiteral("    部门编码"), 110},
                         {"name", QStringLiteral("     部门名称"), 180},
                         {"bmsm", QStringLiteral("部门类别"), 90},
                         {"fzr", QStringLiteral("  简码"), 90},
                         {"dh", QStringLiteral("  电    话"), 140}};
        d.hint = QStringLiteral("1 采购部门 2 仓库    3 营业部门 5业务员");
        d.duplicateMessage = QStringLiteral("部门编码重复！");
        d.nameEmptyMessage = QStringLiteral("部门名称不能为空");
        d.deleteQuestion = QStringLiteral("确认删除当前记录");
        d.findPrompt = QStringLiteral("请输入部门编码:");
        // Box numbers: 0 is the code and 4 is the phone.
        d.lockedWhenProtected = {0, 4};
        // A department is in use when a voucher header or line names it, or it holds an opening balance
        // that is not zero (an empty opening line is made by merely choosing the store).
        d.useCondition = QStringLiteral(
            "EXISTS (SELECT 1 FROM code WHERE code.bmcode=bmzd.bmcode) OR "
            "EXISTS (SELECT 1 FROM ckv WHERE ckv.ckcode=bmzd.bmcode) OR "
            "EXISTS (SELECT 1 FROM spye WHERE spye.ckcode=bmzd.bmcode AND "
            "(coalesce(spye.count,0)<>0 OR coalesce(spye.amount,0)<>0))");
        d.reportTitle = QStringLiteral("部 门 目 录");
        // Each heading names the column below it as the window calls that column.
        d.reportColumns = {{QStringLiteral("部 门 名 称"), "name", 2800},
                           {QStringLiteral("部 门 编 码"), "bmcode", 1600},
                           {QStringLiteral("部门类别"), "bmsm", 1500},
                           {QStringLiteral("简  码"), "fzr", 1400},
                           {QStringLiteral("电  话"), "dh", 2338}};
        return d;
    }();
    return k;
}

const DictionaryKind& DictionaryKind::goods() {
    static const DictionaryKind k = [] {
        DictionaryKind d;
        d.id = Id::Goods;
        d.windowName = QStringLiteral("Form_spbmdy");
        d.caption = QStringLiteral("商品编码");
        d.table = QStringLiteral("spzd");
        d.codeColumn = QStringLiteral("headcode");
        d.orderBy = QStringLiteral("headcode");
        d.structure = StructureRow::Goods;
        // Box 4 (barcode) is listed before box 3 (unit), so the list order differs from the box
        // numbers; field and fieldIndex resolve boxes by number.
        d.fields = {{0, "headcode", QStringLiteral(" 商品编码"), E::Code},
                    {1, "name", QStringLiteral(" 商品名称"), E::Name},
                    {2, "spjm", QStringLiteral(" 商品简码"), E::ShortCode},
                    {4, "sptm", QStringLiteral(" 商品条码"), E::Barcode, false,
                     QStringLiteral("EAN-13/EAN-8/UPC-A 核对校验位；其他条码照录")},
                    {3, "spdw", QStringLiteral(" 计量单位"), E::Unit},
                    {5, "sp_max", QStringLiteral(" 最高储量"), E::Next, true},
                    {6, "sp_mix", QStringLiteral(" 最低储量"), E::Next, true},
                    {7, "spgg", QStringLiteral(" 规格型号"), E::Next},
                    {8, "spcd", QStringLiteral(" 产    地"), E::Next},
                    {9, "spbzqx", QStringLiteral(" 保质期限"), E::Next, true, QStringLiteral("货物可保存时间(天)")},
                    {10, "spsj", QStringLiteral("商品销售价"), E::Last, true}};
        // The barcode width comes from Barcode::kMaxLength. The numeric stock-limit, shelf-life
        // and price columns are not in the map.
        setWidths(d.fields, {{"headcode", 20}, {"name", 40}, {"spjm", 10}, {"sptm", Barcode::kMaxLength}, {"spdw", 10},
                             {"spgg", 30}, {"spcd", 30}});
        d.leftColumns = {{"headcode", QStringLiteral("   商品编码"), 90}, {"name", QStringLiteral("   商品名称"), 160}};
        // bm_name is shown in the full grid but has no edit box.
        d.fullColumns = {{"headcode", QStringLiteral("    商品编码"), 100}, {"name", QStringLiteral("     商品名称"), 160},
                         {"spjm", QStringLiteral("商品简码"), 80},        {"sptm", QStringLiteral("商品条码"), 110},
                         {"spdw", QStringLiteral("计量单位"), 70},
                         {"spgg", QStringLiteral("  规格型号"), 100},     {"spcd", QStringLiteral("  产    地"), 90},
                         {"bm_name", QStringLiteral("所属仓库"), 90},     {"sp_max", QStringLiteral("最高储量"), 80},
                         {"sp_mix", QStringLiteral("最低储量"), 80},      {"spsj", QStringLiteral("  销售数量"), 90}};
        d.duplicateMessage = QStringLiteral("商品编码重复！");
        // Set to false only for goods; the other kinds leave the default.
        d.clearCodeOnDuplicate = false;
        d.nameEmptyMessage = QStringLiteral("商品名称不能为空");
        d.noticeDuplicateName = true;
        d.deleteQuestion = QStringLiteral("是否删除当前记录");
        d.deleteIcon = MsgIcon::Exclamation;
        d.findPrompt = QStringLiteral("请输入商品编码:");
        d.opensOnLast = true;
        d.lastBoxMovesInBrowse = true;
        d.lockedWhenProtected = {0};
        // Goods are in use when a voucher line carries them or an opening balance is not zero: deleting
        // them would change a stock figure.
        d.useCondition = QStringLiteral(
            "EXISTS (SELECT 1 FROM ckv WHERE ckv.headcode=spzd.headcode) OR "
            "EXISTS (SELECT 1 FROM spye WHERE spye.headcode=spzd.headcode AND "
            "(coalesce(spye.count,0)<>0 OR coalesce(spye.amount,0)<>0))");
        d.reportTitle = QStringLiteral("商 品 目 录");
        // Only the price column carries a number format (0.00), and spdj has no edit box.
        d.reportColumns = {{QStringLiteral("商 品 名 称"), "name", 2000},
                           {QStringLiteral("商 品 编 码"), "headcode", 1100},
                           {QStringLiteral("商品简码"), "spjm", 900},
                           {QStringLiteral("商品条码"), "sptm", 1500},
                           {QStringLiteral("规格型号"), "spgg", 1200},
                           {QStringLiteral("计量单位"), "spdw", 800},
                           {QStringLiteral("单  价"), "spdj", 1000, QStringLiteral("0.00")},
                           {QStringLiteral("产  地  "), "spcd", 1138}};
        return d;
    }();
    return k;
}

const DictionaryKind& DictionaryKind::suppliers() {
    static const DictionaryKind k = [] {
        DictionaryKind d;
        d.id = Id::Suppliers;
        d.windowName = QStringLiteral("Form_wlbmdy");
        d.caption = QStringLiteral("往来单位编码");
        d.table = QStringLiteral("wlzd");
        d.codeColumn = QStringLiteral("wlcode");
        // Suppliers are listed by type first, then by code.
        d.orderBy = QStringLiteral("lsr, wlcode");
        d.structure = StructureRow::Suppliers;
        d.fields = {{0, "wlcode", QStringLiteral("单位编码"), E::Code},
                    {1, "name", QStringLiteral("单位名称"), E::Name},
                    {2, "lsr", QStringLiteral("单位类型："), E::Type, false, QStringLiteral("01 供应商  02 客户")},
                    {3, "dh", QStringLiteral("简  码："), E::ShortCode},
                    {4, "cz", QStringLiteral("电  话："), E::Next},
                    {5, "yddh", QStringLiteral("移动电话："), E::Next},
                    {6, "ch", QStringLiteral("传  呼："), E::Next},
                    {7, "dz", QStringLiteral("地  址："), E::Next},
                    {8, "frdb", QStringLiteral("法人代表："), E::Next},
                    {9, "zh", QStringLiteral("帐  号："), E::Next},
                    {10, "sh", QStringLiteral("税  号："), E::Last}};
        setWidths(d.fields, {{"wlcode", 20}, {"name", 40}, {"lsr", 2}, {"dh", 10}, {"cz", 20}, {"yddh", 20},
                             {"ch", 20}, {"dz", 60}, {"frdb", 20}, {"zh", 30}, {"sh", 30}});
        d.leftColumns = {{"wlcode", QStringLiteral("往来单位编码"), 100}, {"name", QStringLiteral("往来单位名称"), 170}};
        d.fullColumns = {{"lsr", QStringLiteral("往来单位类型"), 90},  {"wlcode", QStringLiteral(" 往来单位编码"), 100},
                         {"name", QStringLiteral("   往来单位名称"), 170}, {"dh", QStringLiteral(" 简 码"), 70},
                         {"cz", QStringLiteral("   电话"), 100},        {"yddh", QStringLiteral("移动电话"), 100},
                         {"ch", QStringLiteral("  传   呼"), 80},       {"dz", QStringLiteral("  地  址"), 160},
                         {"frdb", QStringLiteral("  法人代表"), 80},    {"zh", QStringLiteral("  帐    号"), 130},
                         {"sh", QStringLiteral("  税    号"), 130}};
        d.duplicateMessage = QStringLiteral("供应商编码重复！");
        d.nameEmptyMessage = QStringLiteral("往来单位名称不能为空");
        d.deleteQuestion = QStringLiteral("确认删除当前记录");
        d.findPrompt = QStringLiteral("请输入供应商编码:");
        d.lockedWhenProtected = {0};
        // A supplier counts as in use only when the code table names it; ckv lines and opening
        // balances are not checked, as they are for departments.
        d.useCondition = QStringLiteral("EXISTS (SELECT 1 FROM code WHERE code.wlcode=wlzd.wlcode)");
        d.reportTitle = QStringLiteral("供 应 商 目 录");
        d.reportColumns = {{QStringLiteral("供 应 商 名 称"), "name", 3200},
                           {QStringLiteral("供应商编码"), "wlcode", 1500},
                           {QStringLiteral("单位类型"), "lsr", 1300},
                           {QStringLiteral("简  码"), "dh", 1800},
                           {QStringLiteral("法人代表"), "frdb", 1838}};
        return d;
    }();
    return k;
}

const QList<const DictionaryKind*>& DictionaryKind::all() {
    // Building the list calls all three factories, so the first call to all() constructs every
    // kind.
    static const QList<const DictionaryKind*> l{&departments(), &goods(), &suppliers()};
    return l;
}

// Linear search over the three kinds; returns null when no window name matches.
const DictionaryKind* DictionaryKind::byWindowName(const QString& name) {
    for (const DictionaryKind* k : all())
        if (k->windowName == name) return k;
    return nullptr;
}

}  // namespace tv
