#pragma once
#include "printing/reportcontrol.h"

#include <QStringList>
#include <deque>

namespace tv::report {

// One band of a report design: a height and its controls in the order they were added.
// References returned by the add/control functions stay valid while the section lives.
class ReportSection {
public:
    int height = 0;
    bool visible = true;

    ReportControl& add(const ReportControl& control);
    ReportControl& addLabel(const QString& name, const QString& caption, int left, int top, int width, int height,
                            Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    ReportControl& addField(const QString& name, const QString& column, int left, int top, int width, int height,
                            const QString& format = {}, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    ReportControl& addSum(const QString& name, const QString& column, int left, int top, int width, int height,
                          const QString& format = {}, Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter);
    // Template codes: %p page number, %P page count, %d print date (yyyy-MM-dd), %t print time (HH:mm),
    // %o the operator who prints, %% percent sign.
    ReportControl& addSpecial(const QString& name, const QString& templ, int left, int top, int width, int height,
                              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // The footer line the reports share, across `width`: "第n页 共m页" in the middle ("pageNumber") and,
    // beside it at the right, when and by whom the report was printed ("printStamp").
    void addPageNumberLine(int top, int width, int height);
    ReportControl& addLine(const QString& name, int x1, int y1, int x2, int y2);
    ReportControl& addBox(const QString& name, int left, int top, int width, int height);

    // Finds a control by name, case-insensitive; nullptr when absent.
    ReportControl* find(const QString& name);
    const ReportControl* find(const QString& name) const;
    // Addresses a control by name (case-insensitive) or by its 1-based index in the order of adding.
    // Throws std::out_of_range when there is no such control: a design and its caller disagree.
    ReportControl& control(const QString& name);
    ReportControl& control(int index);

    int count() const { return int(m_controls.size()); }
    const std::deque<ReportControl>& controls() const { return m_controls; }

private:
    std::deque<ReportControl> m_controls;
};

}  // namespace tv::report
