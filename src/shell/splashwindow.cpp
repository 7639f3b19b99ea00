/*
 * Builds the fixed-size splash window: four labels filled from ClsAppname's texts are stacked top
 * to bottom, with the company pushed to the bottom margin, over the picture active.bmp. When that
 * picture cannot be loaded, paintEvent fills the window with a flat dark blue instead. The window
 * centres itself once, when it is built.
 */
#include "shell/splashwindow.h"

#include "core/session/clsappname.h"
#include "widgets/formhelpers.h"
#include "widgets/picture.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tv {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool) {
    setObjectName(QStringLiteral("Frm_active"));
    // Fixed before the picture is loaded, because the picture is requested at size().
    setFixedSize(480, 300);

    ClsAppname app;
    // Called before any of the str… getters below is read; the labels take their texts once and
    // are not refreshed later.
    app.GetAppInfo();
    m_picture = Picture::load(QStringLiteral("active.bmp"), size());

    m_brand = new QLabel(app.strCoE(), this);
    m_brand->setObjectName(QStringLiteral("lblBrand"));
    m_product = new QLabel(app.strAppname(), this);
    m_product->setObjectName(QStringLiteral("lblProduct"));
    m_company = new QLabel(app.strCo(), this);
    m_company->setObjectName(QStringLiteral("lblCompany"));
    auto* version = new QLabel(app.strAppVer(), this);
    version->setObjectName(QStringLiteral("lblVersion"));

    m_brand->setStyleSheet(QStringLiteral("color:#e0b85c; font-size:40px; font-weight:bold; letter-spacing:4px;"));
    m_product->setStyleSheet(QStringLiteral("color:white; font-size:22px;"));
    version->setStyleSheet(QStringLiteral("color:#c8d4e4; font-size:14px;"));
    m_company->setStyleSheet(QStringLiteral("color:#c8d4e4; font-size:13px;"));
    m_product->setWordWrap(true);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(32, 36, 32, 48);
    lay->addWidget(m_brand);
    lay->addSpacing(8);
    lay->addWidget(m_product);
    lay->addWidget(version);
    // The stretch takes all spare height, so brand, product and version stay at the top and the
    // company label sits on the bottom margin.
    lay->addStretch();
    lay->addWidget(m_company);
    center_form(this);
}

QString SplashWindow::productText() const { return m_product->text(); }
QString SplashWindow::companyText() const { return m_company->text(); }

// The labels are children and paint over this background: the picture stretched to the whole rect,
// or the flat fill when it is null.
void SplashWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(rect(), m_picture);
    else
        p.fillRect(rect(), QColor(0x1d, 0x3b, 0x63));
}

}  // namespace tv
