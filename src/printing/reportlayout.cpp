/*
 * Lays a banded design out over a record set into a page plan of positioned items. Builder does
 * the work in one run. The constructor resolves the columns of fields and sums. run() places any
 * leading pages, then header, detail lines and footers page by page, moving a vertical cursor and
 * breaking the page where the next band would cross the page footer. Specials get their rectangles
 * at once but their text only at the end, when the page count is known.
 */
#include "printing/reportlayout.h"

#include "core/terms/numberformat.h"
#include "core/session/session.h"

#include <QHash>

namespace tv::report {

namespace {

// A special awaiting its text: the 0-based page, the index of its item on that page, and the
// template.
struct PendingSpecial {
    int page;
    int item;
    QString templ;
};

// Replaces each code with its value, e.g. "第%p页 共%P页" on page 2 of 5 gives "第2页 共5页". An unknown
// code, or a % at the end, is copied as it stands.
QString expandSpecial(const QString& templ, int page, int pageCount, const PrintStamp& stamp) {
    QString out;
    out.reserve(templ.size() + 8);
    for (int i = 0; i < templ.size(); ++i) {
        if (templ[i] == u'%' && i + 1 < templ.size()) {
            const QChar code = templ[i + 1];
            if (code == u'p') { out += QString::number(page); ++i; continue; }
            if (code == u'P') { out += QString::number(pageCount); ++i; continue; }
            if (code == u'd') { out += stamp.date.toString(QStringLiteral("yyyy-MM-dd")); ++i; continue; }
            if (code == u't') { out += stamp.time.toString(QStringLiteral("HH:mm")); ++i; continue; }
            if (code == u'o') { out += stamp.operatorName; ++i; continue; }
            if (code == u'%') { out += u'%'; ++i; continue; }
        }
        out += templ[i];
    }
    return out;
}

class Builder {
public:
    // m_leading is kept by reference, so the leading pages must outlive run(); the stamp is held
    // by value.
    Builder(const ReportDesign& design, const RecordSet& data, const PrintStamp& stamp,
            const QVector<PlanPage>& leading = {})
        : m_design(design), m_data(data), m_stamp(stamp), m_leading(leading) {
        // Resolve column names once: every detail line would otherwise search them again.
        for (Section s : {Section::PageHeader, Section::Detail, Section::PageFooter, Section::ReportFooter})
            for (const ReportControl& c : design.section(s).controls())
                if ((c.kind == ControlKind::Field || c.kind == ControlKind::Sum) && !m_columns.contains(c.column.toLower()))
                    m_columns.insert(c.column.toLower(), data.columnIndex(c.column));
    }

    PagePlan run() {
        m_plan.title = m_design.title;
        m_plan.pageSize = m_design.pageSize;
        const ReportSection& header = m_design.section(Section::PageHeader);
        const ReportSection& detail = m_design.section(Section::Detail);
        const ReportSection& footer = m_design.section(Section::PageFooter);
        const ReportSection& reportFooter = m_design.section(Section::ReportFooter);
        const int top = m_design.margins.top();
        const int bottom = m_design.pageSize.height() - m_design.margins.bottom();
        const int footerHeight = footer.visible ? footer.height : 0;
        // Example on A4 with 1134 margins: bottom is 15704, so a 400 footer gives footerTop 15304.
        // A 900 header gives bodyTop 2034, so 300-twip detail lines fit 44 to a page.
        m_footerTop = bottom - footerHeight;
        m_bodyTop = top + (header.visible ? header.height : 0);

        // finishPage writes into the last page, so each leading page gets its footer right after
        // it is appended.
        for (const PlanPage& page : m_leading) {
            m_plan.pages.append(page);
            finishPage();
        }
        startPage();
        if (detail.visible) {
            const int rows = m_data.rowCount();
            // Reserves item room on the first page for at most 200 lines, each line's controls
            // plus one.
            m_plan.pages.last().items.reserve(rows > 0 ? qMin(rows, 200) * (detail.count() + 1) : 0);
            for (int r = 0; r < rows; ++r) {
                // A line that does not fit goes to the next page, unless the page has nothing yet
                // (a line taller than the page still prints, one per page).
                if (m_y + detail.height > m_footerTop && m_y > m_bodyTop) {
                    finishPage();
                    startPage();
                }
                emitSection(Section::Detail, m_y, r);
                m_y += detail.height;
            }
        }
        if (reportFooter.visible) {
            // The same break rule as a detail line; the report footer prints once, below the last
            // line.
            if (m_y + reportFooter.height > m_footerTop && m_y > m_bodyTop) {
                finishPage();
                startPage();
            }
            emitSection(Section::ReportFooter, m_y, -1);
            m_y += reportFooter.height;
        }
        finishPage();

        // Only now is the page count known, so the specials are filled in; page numbers are
        // 1-based.
        const int pageCount = m_plan.pageCount();
        for (const PendingSpecial& p : m_specials)
            m_plan.pages[p.page].items[p.item].text = expandSpecial(p.templ, p.page + 1, pageCount, m_stamp);
        // The plan is moved out, so a Builder serves one run.
        return std::move(m_plan);
    }

private:
    // Every new page gets the page header at the top margin; the cursor then starts below it.
    void startPage() {
        m_plan.pages.append(PlanPage());
        if (m_design.section(Section::PageHeader).visible)
            emitSection(Section::PageHeader, m_design.margins.top(), -1);
        m_y = m_bodyTop;
    }

    void finishPage() {
        if (m_design.section(Section::PageFooter).visible) emitSection(Section::PageFooter, m_footerTop, -1);
    }

    // Totals cover every record, not the page, and are cached per lower-cased column; an
    // unresolved column sums to 0.
    double sum(const QString& column) {
        const QString key = column.toLower();
        auto it = m_sums.find(key);
        if (it != m_sums.end()) return it.value();
        const int c = m_columns.value(key, -1);
        double total = 0;
        if (c >= 0)
            for (int r = 0; r < m_data.rowCount(); ++r) total += numericValue(m_data.value(r, c));
        m_sums.insert(key, total);
        return total;
    }

    void emitSection(Section s, int y, int row) {
        const int left = m_design.margins.left();
        PlanPage& page = m_plan.pages.last();
        for (const ReportControl& c : m_design.section(s).controls()) {
            if (!c.visible) continue;
            PlanItem it;
            it.section = s;
            it.name = c.name;
            it.row = row;
            it.alignment = c.alignment;
            it.font = c.font;
            it.penWidth = c.penWidth;
            it.wordWrap = c.wordWrap;
            const int x = left + c.left;
            const int top = y + c.top;
            switch (c.kind) {
            case ControlKind::Line:
                it.type = PlanItem::Type::Line;
                it.line = QLine(x, top, x + c.width, top + c.height);
                break;
            case ControlKind::Box:
                it.type = PlanItem::Type::Box;
                it.rect = QRect(x, top, c.width, c.height);
                break;
            case ControlKind::Label:
                it.rect = QRect(x, top, c.width, c.height);
                it.text = c.caption;
                break;
            case ControlKind::Special:
                it.rect = QRect(x, top, c.width, c.height);
                // The item's index is the count before the append below, so it must be taken here;
                // its text stays empty until run() ends.
                m_specials.append({int(m_plan.pages.size()) - 1, int(page.items.size()), c.caption});
                break;
            case ControlKind::Field: {
                it.rect = QRect(x, top, c.width, c.height);
                // Outside the detail a field shows the first record, as a header field would.
                const int r = row >= 0 ? row : 0;
                it.text = formatValue(m_data.value(r, m_columns.value(c.column.toLower(), -1)), c.format);
                break;
            }
            case ControlKind::Sum:
                it.rect = QRect(x, top, c.width, c.height);
                it.text = formatNumber(sum(c.column), c.format);
                break;
            }
            page.items.append(std::move(it));
        }
    }

    const ReportDesign& m_design;
    const RecordSet& m_data;
    const PrintStamp m_stamp;
    const QVector<PlanPage>& m_leading;
    PagePlan m_plan;
    QHash<QString, int> m_columns;
    QHash<QString, double> m_sums;
    QVector<PendingSpecial> m_specials;
    int m_y = 0;
    int m_bodyTop = 0;
    int m_footerTop = 0;
};

}  // namespace

// Reads the clock once so the date and time agree.
PrintStamp PrintStamp::of(const Session& session) {
    const QDateTime now = session.now();
    return {now.date(), now.time(), session.current_operator};
}

// A temporary Builder per call, so caches and specials never carry over between layouts.
PagePlan ReportLayout::layout(const ReportDesign& design, const RecordSet& data, const PrintStamp& stamp) {
    return Builder(design, data, stamp).run();
}

PagePlan ReportLayout::layout(const ReportDesign& design, const RecordSet& data, const PrintStamp& stamp,
                              const QVector<PlanPage>& leading) {
    return Builder(design, data, stamp, leading).run();
}

}  // namespace tv::report
