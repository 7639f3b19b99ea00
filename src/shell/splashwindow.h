#pragma once
#include <QWidget>

class QLabel;

namespace tv {

// The splash window Frm_active: borderless, on top, shown while the program starts and closed by the
// login dialog. Shows the product name, the company and the brand over the picture "active.bmp".
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);

    QString productText() const;
    QString companyText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QLabel* m_product;
    QLabel* m_company;
    QLabel* m_brand;
};

}  // namespace tv
