#pragma once
#include <QWidget>

namespace tv {

// The desktop's left strip: the title in large vertical type with a shadow copy behind it.
class TitleStrip : public QWidget {
    Q_OBJECT
public:
    explicit TitleStrip(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

}  // namespace tv
