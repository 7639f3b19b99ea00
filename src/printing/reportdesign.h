#pragma once
#include "printing/reportsection.h"

#include <QMargins>
#include <QSize>
#include <array>

namespace tv::report {

// A banded report design: page size and margins (twips) and the four sections.
// A design is a value; each print builds or copies its own, so no caption is left over from another print.
class ReportDesign {
public:
    static constexpr QSize kA4{11906, 16838};

    QString title;              // preview caption and PDF document title
    QSize pageSize = kA4;       // a width above the height prints landscape
    QMargins margins{1134, 1134, 1134, 1134};

    ReportSection& section(Section s) { return m_sections[size_t(s)]; }
    const ReportSection& section(Section s) const { return m_sections[size_t(s)]; }
    ReportSection& pageHeader() { return section(Section::PageHeader); }
    ReportSection& detail() { return section(Section::Detail); }
    ReportSection& pageFooter() { return section(Section::PageFooter); }
    ReportSection& reportFooter() { return section(Section::ReportFooter); }

    // A control by section and name (case-insensitive) or 1-based index; throws std::out_of_range.
    ReportControl& control(Section s, const QString& name) { return section(s).control(name); }
    ReportControl& control(Section s, int index) { return section(s).control(index); }
    // Sets a label's caption by section and name.
    void setCaption(Section s, const QString& name, const QString& text) { control(s, name).caption = text; }

    // The printable width between the margins.
    int bodyWidth() const { return pageSize.width() - margins.left() - margins.right(); }

private:
    std::array<ReportSection, 4> m_sections;
};

}  // namespace tv::report
