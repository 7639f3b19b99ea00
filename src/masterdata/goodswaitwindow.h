#pragma once
#include <QWidget>
#include <functional>

namespace tv {

// Form_spbmdy_wait: a small centred window without caption buttons, "正在读入帐务信息，请稍候...", shown
// while the goods dictionary opens. At the first tick of its 1 ms timer it runs `open` (which shows the
// goods window) and goes away.
class GoodsWaitWindow : public QWidget {
    Q_OBJECT
public:
    GoodsWaitWindow(QWidget* parent, std::function<void()> open);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setFrameStyle();
    std::function<void()> m_open;
    bool m_started = false;
};

}  // namespace tv
