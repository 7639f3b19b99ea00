/*
 * Lookup helpers over a laid-out plan, for checking what landed on a page. Each returns empty or
 * null for a page index out of range, and each scans the items in stored order.
 */
#include "printing/pageplan.h"

namespace tv::report {

QStringList PagePlan::texts(int page) const {
    QStringList out;
    if (page < 0 || page >= pages.size()) return out;
    for (const PlanItem& it : pages[page].items)
        if (it.type == PlanItem::Type::Text) out << it.text;
    return out;
}

const PlanItem* PagePlan::find(int page, const QString& name, int row) const {
    if (page < 0 || page >= pages.size()) return nullptr;
    for (const PlanItem& it : pages[page].items)
        if (it.name.compare(name, Qt::CaseInsensitive) == 0 && (row < 0 || it.row == row)) return &it;
    return nullptr;
}

QStringList PagePlan::textsOf(int page, const QString& name) const {
    QStringList out;
    if (page < 0 || page >= pages.size()) return out;
    for (const PlanItem& it : pages[page].items)
        if (it.type == PlanItem::Type::Text && it.name.compare(name, Qt::CaseInsensitive) == 0) out << it.text;
    return out;
}

QVector<int> PagePlan::rowsOn(int page) const {
    QVector<int> out;
    if (page < 0 || page >= pages.size()) return out;
    for (const PlanItem& it : pages[page].items)
        if (it.section == Section::Detail && it.row >= 0 && (out.isEmpty() || out.last() != it.row)) out << it.row;
    return out;
}

}  // namespace tv::report
