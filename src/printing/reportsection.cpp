/*
 * Builds and looks up a section's controls. Each add helper fills a ReportControl with kind, name,
 * geometry and alignment and appends it through add(). It returns the stored control so a caller
 * can chain setters. addSum and addSpecial reuse addField and addLabel, then change the kind.
 * Controls are found by case-insensitive name or by 1-based index.
 */
#include "printing/reportsection.h"

#include <stdexcept>

namespace tv::report {

ReportControl& ReportSection::add(const ReportControl& control) {
    // The reference returned is to the stored copy, not to the argument.
    m_controls.push_back(control);
    return m_controls.back();
}

namespace {

// A control of that kind, name, place and alignment.
ReportControl placed(ControlKind kind, const QString& name, int left, int top, int width, int height,
                     Qt::Alignment alignment) {
    ReportControl c;
    c.kind = kind;
    c.name = name;
    c.setGeometry(left, top, width, height);
    c.alignment = alignment;
    return c;
}

}  // namespace

ReportControl& ReportSection::addLabel(const QString& name, const QString& caption, int left, int top, int width,
                                       int height, Qt::Alignment alignment) {
    ReportControl c = placed(ControlKind::Label, name, left, top, width, height, alignment);
    c.caption = caption;
    return add(c);
}

ReportControl& ReportSection::addField(const QString& name, const QString& column, int left, int top, int width,
                                       int height, const QString& format, Qt::Alignment alignment) {
    ReportControl c = placed(ControlKind::Field, name, left, top, width, height, alignment);
    c.column = column;
    c.format = format;
    return add(c);
}

ReportControl& ReportSection::addSum(const QString& name, const QString& column, int left, int top, int width,
                                     int height, const QString& format, Qt::Alignment alignment) {
    // Built as a field, then turned into a sum, so it keeps the column and format.
    ReportControl& c = addField(name, column, left, top, width, height, format, alignment);
    c.kind = ControlKind::Sum;
    return c;
}

ReportControl& ReportSection::addSpecial(const QString& name, const QString& templ, int left, int top, int width,
                                         int height, Qt::Alignment alignment) {
    ReportControl& c = addLabel(name, templ, left, top, width, height, alignment);
    c.kind = ControlKind::Special;
    return c;
}

// Example: a width of 9638 (A4 less 1134 margins) puts the stamp at 5819, 3819 wide; qMax keeps
// the width at 0 when the width is small.
void ReportSection::addPageNumberLine(int top, int width, int height) {
    addSpecial(QStringLiteral("pageNumber"), QStringLiteral("第%p页 共%P页"), 0, top, width, height, Qt::AlignCenter);
    // Clear of the page number, which takes about 900 twips either side of the middle.
    const int stampLeft = width / 2 + 1000;
    addSpecial(QStringLiteral("printStamp"), QStringLiteral("打印 %d %t  操作员 %o"), stampLeft, top,
               qMax(0, width - stampLeft), height, Qt::AlignRight | Qt::AlignVCenter)
        .setPointSize(9);
}

ReportControl& ReportSection::addLine(const QString& name, int x1, int y1, int x2, int y2) {
    ReportControl c;
    c.kind = ControlKind::Line;
    c.name = name;
    // Stored as the offset to the end point, which may be negative: (0,100)-(500,100) gives width
    // 500, height 0.
    c.setGeometry(x1, y1, x2 - x1, y2 - y1);
    return add(c);
}

ReportControl& ReportSection::addBox(const QString& name, int left, int top, int width, int height) {
    ReportControl c;
    c.kind = ControlKind::Box;
    c.name = name;
    c.setGeometry(left, top, width, height);
    return add(c);
}

ReportControl* ReportSection::find(const QString& name) {
    for (auto& c : m_controls)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const ReportControl* ReportSection::find(const QString& name) const {
    // Shares the search of the non-const overload; the pointer handed back stays const.
    return const_cast<ReportSection*>(this)->find(name);
}

ReportControl& ReportSection::control(const QString& name) {
    if (ReportControl* c = find(name)) return *c;
    // A missing name throws rather than returning null, so chained setters never act on nothing.
    throw std::out_of_range("report control not found: " + name.toStdString());
}

ReportControl& ReportSection::control(int index) {
    if (index < 1 || index > count())
        throw std::out_of_range("report control index out of range: " + std::to_string(index));
    // Index 1 is the first control.
    return m_controls[size_t(index - 1)];
}

}  // namespace tv::report
