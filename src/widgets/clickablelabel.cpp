/*
 * A QLabel with a hand pointer that emits clicked() when a left-button press is released inside
 * the label.
 */
#include "widgets/clickablelabel.h"

#include <QMouseEvent>

namespace tv {

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(event);
}

}  // namespace tv
