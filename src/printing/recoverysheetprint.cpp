/*
 * Lays out a single A4 page for a recovery sheet directly as plan items: a title, the lines before
 * the key, the key framed in a large monospace font, and the lines after it. Everything is stacked
 * down from a 2 cm top margin, and nothing breaks onto a second page.
 */
#include "printing/recoverysheetprint.h"

#include "printing/reportdesign.h"

namespace tv::report {

PagePlan recoverySheetPlan(const DatabaseKeys::Sheet& sheet) {
    constexpr int kMargin = 1134;  // 2 cm
    const QSize page = ReportDesign::kA4;
    const int width = page.width() - 2 * kMargin;
    PagePlan plan;
    plan.title = sheet.title;
    plan.pageSize = page;
    PlanPage p;
    int top = kMargin;
    // Each text item spans the body width at the current top and pushes top down by its height, so
    // calls must come in page order.
    auto text = [&](const QString& name, const QString& t, int height, FontSpec font, Qt::Alignment align) {
        PlanItem item;
        item.name = name;
        item.section = Section::Detail;
        item.rect = QRect(kMargin, top, width, height);
        item.text = t;
        item.font = font;
        item.alignment = align;
        item.wordWrap = true;
        p.items << item;
        top += height;
    };
    FontSpec title;
    title.pointSize = 18;
    title.bold = true;
    text(QStringLiteral("lblTitle"), sheet.title, 700, title, Qt::AlignHCenter | Qt::AlignVCenter);
    top += 300;
    const FontSpec body;
    // A line of body text holds about 48 characters at 10 points across the page; longer ones wrap.
    auto lines = [&](const QStringList& list, const QString& name) {
        for (const QString& line : list) {
            // This is the ceiling of length / 48: a 100-character line takes 3 rows, 960 twips,
            // and an empty line still takes one row.
            const int rows = qMax(1, int((line.size() + 47) / 48));
            text(name, line, 320 * rows, body, Qt::AlignLeft | Qt::AlignTop);
        }
    };
    lines(sheet.before, QStringLiteral("lblBefore"));
    FontSpec key;
    key.family = QStringLiteral("DejaVu Sans Mono");
    key.pointSize = 16;
    key.bold = true;
    PlanItem box;
    box.type = PlanItem::Type::Box;
    box.name = QStringLiteral("boxKey");
    // The box runs from 100 to 1500 twips below the current top. The key text, 1200 high, starts
    // 200 down, so it sits 100 inside the box at top and bottom. The lines after it start 300
    // later, which is 200 below the box.
    box.rect = QRect(kMargin, top + 100, width, 1400);
    box.penWidth = 15;
    p.items << box;
    top += 200;
    // The key in two rows of eight groups: short enough to copy by hand without losing one's place.
    QStringList groups = sheet.key.split(' ');
    // Only a key of exactly 16 space-separated groups is split in two; any other key is shown as
    // given.
    const QString keyText = groups.size() == 16 ? groups.mid(0, 8).join(' ') + '\n' + groups.mid(8).join(' ') : sheet.key;
    text(QStringLiteral("lblKey"), keyText, 1200, key, Qt::AlignCenter);
    top += 300;
    lines(sheet.after, QStringLiteral("lblAfter"));
    plan.pages << p;
    return plan;
}

}  // namespace tv::report
