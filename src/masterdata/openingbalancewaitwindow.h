#pragma once
#include <QWidget>
#include <functional>

namespace tv {

// The wait window Form_spqclr_wait: a small window without caption buttons saying that the opening
// balances are being read. Once it has been painted, it runs `open` (which builds and shows the
// opening-balance window) and closes itself.
class OpeningBalanceWaitWindow : public QWidget {
    Q_OBJECT
public:
    explicit OpeningBalanceWaitWindow(std::function<void()> open, QWidget* parent = nullptr);

private:
    std::function<void()> m_open;
};

}  // namespace tv
