/*
 * Builds the list report of a code dictionary from the kind's column definitions, then either lays
 * it out into a page plan or hands it to report output. The page header and the detail section
 * walk the same column widths in the same order, so each heading sits over its field.
 */
#include "printing/dictionaryprint.h"

#include "core/session/session.h"
#include "printing/reportlayout.h"
#include "printing/reportoutput.h"

namespace tv {

report::ReportDesign dictionaryReportDesign(const DictionaryKind& kind, const QString& company) {
    report::ReportDesign d;
    d.title = kind.reportTitle;
    const int width = d.bodyWidth();
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    constexpr int kPad = 60;
    constexpr int kRow = 330;

    report::ReportSection& ph = d.pageHeader();
    ph.height = 1500;
    ph.addLabel(QStringLiteral("Title"), kind.reportTitle, 0, 0, width, 560, Qt::AlignCenter).setPointSize(18).setBold();
    // A 2600-unit rule centred under the title.
    ph.addLine(QStringLiteral("TitleRule"), width / 2 - 1300, 600, width / 2 + 1300, 600);
    ph.addLabel(QStringLiteral("Company"), company, 0, 700, width, 320, left);
    int x = 0;
    // Column positions add up the kind's own widths in order. They are not scaled to the body
    // width.
    for (int i = 0; i < kind.reportColumns.size(); ++i) {
        const DictionaryReportColumn& c = kind.reportColumns.at(i);
        ph.addLabel(QStringLiteral("Heading%1").arg(i + 1), c.heading, x + kPad, 1100, c.width - 2 * kPad, 360, left)
            .setBold();
        x += c.width;
    }
    // The two rules at 1080 and 1480 enclose the heading labels, which run from 1100 to 1460.
    ph.addLine(QStringLiteral("HeadTop"), 0, 1080, width, 1080);
    ph.addLine(QStringLiteral("HeadBottom"), 0, 1480, width, 1480);

    report::ReportSection& dt = d.detail();
    dt.height = kRow;
    x = 0;
    for (const DictionaryReportColumn& c : kind.reportColumns) {
        // A non-empty format marks a number, so the field is right-aligned.
        const bool number = !c.format.isEmpty();
        dt.addField(QStringLiteral("f_") + c.field, c.field, x + kPad, 0, c.width - 2 * kPad, kRow, c.format,
                    number ? Qt::AlignRight | Qt::AlignVCenter : left);
        x += c.width;
    }

    // The footer line of all prints: page n of m, when and by whom the list was printed.
    report::ReportSection& pf = d.pageFooter();
    pf.height = 500;
    pf.addLine(QStringLiteral("FootRule"), 0, 60, width, 60);
    pf.addPageNumberLine(120, width, 320);
    return d;
}

report::PagePlan dictionaryPagePlan(const DictionaryKind& kind, const RecordSet& list, const QString& company,
                                    const report::PrintStamp& stamp) {
    return report::ReportLayout::layout(dictionaryReportDesign(kind, company), list, stamp);
}

report::ReportPreview* printDictionary(Session& session, const DictionaryKind& kind, const RecordSet& list, int printlx,
                                       QWidget* parent) {
    // The company comes from the session's system parameters, and printlx is passed through
    // unchanged to choose the output.
    return report::ReportOutput::run(dictionaryReportDesign(kind, session.params.sys_company), list,
                                     report::PrintStamp::of(session), printlx, parent);
}

}  // namespace tv
