#pragma once
#include <QHeaderView>
#include <QStringList>

namespace tv {

// A horizontal grid header of two title rows. Equal neighbouring titles of the upper row share one cell;
// a column whose two titles are equal is one cell of both rows.
class TwoRowHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TwoRowHeader(QWidget* parent = nullptr);
    void setTitles(const QStringList& upper, const QStringList& lower);
    const QStringList& upper() const { return m_upper; }
    const QStringList& lower() const { return m_lower; }
    // The columns [first, last] the upper cell of a column spans.
    QPair<int, int> upperSpan(int column) const;

protected:
    QSize sizeHint() const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    void paintCell(QPainter* painter, const QRect& rect, const QString& text) const;
    QStringList m_upper, m_lower;
};

}  // namespace tv
