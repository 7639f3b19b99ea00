/*
 * A horizontal header that draws two title rows per column from the two lists setTitles stores.
 * paintSection draws a column's lower title in the lower half and its upper title across the whole
 * run of neighbouring columns sharing it, clipped to the column itself, so the run reads as one
 * cell. A column whose two titles match is drawn as one full-height cell. upperSpan finds the run,
 * and sizeHint makes room for both rows.
 */
#include "reports/tworowheader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace tv {

TwoRowHeader::TwoRowHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(false);
    setHighlightSections(false);
}

void TwoRowHeader::setTitles(const QStringList& upper, const QStringList& lower) {
    m_upper = upper;
    m_lower = lower;
    updateGeometries();
    viewport()->update();
}

QPair<int, int> TwoRowHeader::upperSpan(int column) const {
    const QString t = m_upper.value(column);
    // The run grows both ways while the neighbour's upper title matches and the neighbour is not
    // itself a full-height column. Example: " 领入" at columns 3 and 4 gives {3, 4}; column 0, "
    // 商品名称" in both rows, gives {0, 0}.
    int first = column, last = column;
    while (first > 0 && m_upper.value(first - 1) == t && m_lower.value(first - 1) != t) --first;
    while (last + 1 < m_upper.size() && m_upper.value(last + 1) == t && m_lower.value(last + 1) != t) ++last;
    if (m_lower.value(column) == t) first = last = column;
    return {first, last};
}

QSize TwoRowHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // Two text lines with 8 pixels of padding each.
    s.setHeight(2 * (fontMetrics().height() + 8));
    return s;
}

void TwoRowHeader::paintCell(QPainter* painter, const QRect& rect, const QString& text) const {
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.text = text;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
}

void TwoRowHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const QString up = m_upper.value(logicalIndex), low = m_lower.value(logicalIndex);
    if (up == low) {  // one cell over both rows
        paintCell(painter, rect, up);
        return;
    }
    // An odd height gives the lower cell the extra pixel, e.g. 41 splits into 20 above and 21
    // below.
    const int half = rect.height() / 2;
    const QRect lowerRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
    paintCell(painter, lowerRect, low);
    // The upper cell spans its group; every section of the group paints it, clipped to itself.
    const auto [first, last] = upperSpan(logicalIndex);
    const int left = sectionViewportPosition(first);
    const int right = sectionViewportPosition(last) + sectionSize(last);
    painter->save();
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half));
    paintCell(painter, QRect(left, rect.top(), right - left, half), up);
    painter->restore();
}

}  // namespace tv
