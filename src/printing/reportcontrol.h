#pragma once
#include <QString>
#include <Qt>

namespace tv::report {

// Lengths in a report design and in a page plan are twips: 1440 to the inch, 20 to the point.
constexpr int kTwipsPerInch = 1440;
constexpr int kTwipsPerPoint = 20;

// The bands of a report. The page header and page footer print on every page, the detail once per
// record, the report footer once after the last record.
enum class Section { PageHeader, Detail, PageFooter, ReportFooter };

enum class ControlKind {
    Label,    // fixed caption
    Field,    // the current record's value of `column`, formatted with `format`
    Sum,      // the total of `column` over all records, formatted with `format`
    Special,  // caption with codes: %p page number, %P page count, %d print date, %% a percent sign
    Line,     // from (left, top) to (left + width, top + height)
    Box       // rectangle outline
};

struct FontSpec {
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec&) const = default;
};

// One control of a section. Positions are relative to the section's top and the page's left margin.
struct ReportControl {
    ControlKind kind = ControlKind::Label;
    QString name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QString caption;  // Label text, Special template
    QString column;   // Field, Sum
    QString format;   // number mask ("#,##0.00", "0.00", "##########0.00", ...); empty = value as stored
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    FontSpec font;
    int penWidth = 15;  // Line, Box
    bool visible = true;
    bool wordWrap = false;  // text that does not fit breaks into further lines within the rectangle

    // Convenience setters for callers that adjust a control found by name or index.
    ReportControl& setCaption(const QString& text) { caption = text; return *this; }
    ReportControl& setVisible(bool v) { visible = v; return *this; }
    ReportControl& setGeometry(int l, int t, int w, int h) { left = l; top = t; width = w; height = h; return *this; }
    ReportControl& setAlignment(Qt::Alignment a) { alignment = a; return *this; }
    ReportControl& setFormat(const QString& f) { format = f; return *this; }
    ReportControl& setFont(const FontSpec& f) { font = f; return *this; }
    ReportControl& setBold(bool b = true) { font.bold = b; return *this; }
    ReportControl& setPointSize(double p) { font.pointSize = p; return *this; }
    ReportControl& setWordWrap(bool w = true) { wordWrap = w; return *this; }
};

}  // namespace tv::report
