#pragma once
#include "printing/reportsection.h"

#include <QMargins>
#include <QSize>
#include <array>

namespace tv::report {

// A banded report design: page size and margins (twips) and the four sections.
//
//   ReportDesign d;
//   d.title = "部 门 目 录";
//   d.pageHeader().height = 900;
//   d.pageHeader().addLabel("Title", "部 门 目 录", 0, 0, d.bodyWidth(), 450, Qt::AlignCenter).setPointSize(16);
//   d.detail().height = 300;
//   d.detail().addField("name", "name", 0, 0, 2400, 300);
//   d.detail().addField("amount", "amount", 2400, 0, 1500, 300, "0.00", Qt::AlignRight | Qt::AlignVCenter);
//   d.pageFooter().height = 400;
//   d.pageFooter().addSpecial("page", "第%p页", 0, 0, 2000, 400);
//   d.reportFooter().height = 400;
//   d.reportFooter().addSum("total", "amount", 2400, 0, 1500, 400, "0.00");
//   ReportOutput::run(d, records, session.today(), printlx, this);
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

    // Turns the paper: landscape puts the longer side across.
    void setLandscape(bool landscape) {
        const int a = qMin(pageSize.width(), pageSize.height());
        const int b = qMax(pageSize.width(), pageSize.height());
        pageSize = landscape ? QSize(b, a) : QSize(a, b);
    }
    bool isLandscape() const { return pageSize.width() > pageSize.height(); }

    // The printable width between the margins.
    int bodyWidth() const { return pageSize.width() - margins.left() - margins.right(); }

private:
    std::array<ReportSection, 4> m_sections;
};

}  // namespace tv::report
