#pragma once
#include <QLabel>

namespace tv {

// A text label that reacts to a left click, with the hand pointer: the desktop's shortcuts.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace tv
