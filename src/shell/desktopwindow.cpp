/*
 * Builds the main desktop: a title strip on the left and, beside it, a picture area that stretches
 * to fill the rest. On that picture the company name and the shortcut labels are laid out in three
 * columns. A click on a shortcut emits shortcutClicked with that shortcut's gate and window,
 * leaving the caller to decide what opens. setShortcutAvailable flips a label's "available"
 * property, which its style sheet keys on, so a label can be greyed or made live again after the
 * desktop is built.
 */
#include "shell/desktopwindow.h"

#include "widgets/clickablelabel.h"
#include "widgets/picture.h"
#include "widgets/titlestrip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace tv {

namespace {

// The picture area: "backsd.wmf" scaled to the area, redrawn when the desktop changes size.
class PictureArea : public QWidget {
public:
    explicit PictureArea(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("picRight")); }

protected:
    // The pixmap is reloaded at the new size on every resize, so it is always drawn at its natural
    // scale.
    void resizeEvent(QResizeEvent*) override { m_pm = Picture::load(QStringLiteral("backsd.wmf"), size()); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Before the first resize, or when loading fails, the pixmap is null and a plain light
        // fill is painted instead.
        if (m_pm.isNull())
            p.fillRect(rect(), QColor(0xf3, 0xf6, 0xfa));
        else
            p.drawPixmap(rect(), m_pm);
    }

private:
    QPixmap m_pm;
};

}  // namespace

const QList<DesktopWindow::Shortcut>& DesktopWindow::shortcuts() {
    // The list is built once and returned by reference. Its order matters: groupOf in the
    // constructor assigns columns by position, and the order within a column is the order here.
    static const QList<Shortcut> s{
        {QStringLiteral("供应商"), QStringLiteral("供应商设置"), QStringLiteral("Form_wlbmdy"), QStringLiteral("供")},
        {QStringLiteral("部 门"), QStringLiteral("部门设置"), QStringLiteral("Form_bmbmdy"), QStringLiteral("部")},
        {QStringLiteral("商  品"), QStringLiteral("商品设置"), QStringLiteral("Form_spbmdy_wait"), QStringLiteral("商")},
        {QStringLiteral("期初余额"), QStringLiteral("期初数据录入"), QStringLiteral("Form_spqclr_wait"), QStringLiteral("期")},
        {QStringLiteral("入库单"), QStringLiteral("填制入库单"), QStringLiteral("frmSprk"), QStringLiteral("入")},
        {QStringLiteral("退货单"), QStringLiteral("填制退货单"), QStringLiteral("frmSprkth"), QStringLiteral("退")},
        {QStringLiteral("调拔单"), QStringLiteral("填制调拨单"), QStringLiteral("frmSpcktb"), QStringLiteral("调")},
        {QStringLiteral("报损单"), QStringLiteral("填制报损单"), QStringLiteral("frmSpckBs"), QStringLiteral("损")},
        {QStringLiteral("单据查询"), QStringLiteral("单据查询"), QStringLiteral("Form_djcs"), QStringLiteral("查")},
        {QStringLiteral("单据汇总"), QStringLiteral("单据汇总"), QStringLiteral("Form_djhz"), QStringLiteral("汇")},
        {QStringLiteral("结存表"), QStringLiteral("部门结存表"), QStringLiteral("Form_sfjcxs_wait"), QStringLiteral("存")},
        {QStringLiteral("库存预警"), QStringLiteral("库存预警"), QStringLiteral("Form_kcyj"), QStringLiteral("警")},
    };
    return s;
}

DesktopWindow::DesktopWindow(const QString& title, const QString& company, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrmsD"));
    setWindowTitle(title);

    auto* strip = new TitleStrip(title, this);
    m_picture = new PictureArea(this);

    m_company = new QLabel(company, m_picture);
    m_company->setObjectName(QStringLiteral("lblCompany"));
    m_company->setStyleSheet(QStringLiteral("color:#1b3f6e; font-size:26px; font-weight:bold;"));

    // Three groups side by side: master data, vouchers, queries.
    static const int groupOf[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2};
    static const char* const groupTitles[] = {"基础设置", "单据处理", "数据查询"};
    auto* groups = new QHBoxLayout;
    groups->setSpacing(48);
    QVBoxLayout* columns[3];
    for (int g = 0; g < 3; ++g) {
        auto* box = new QVBoxLayout;
        box->setSpacing(14);
        auto* heading = new QLabel(QString::fromUtf8(groupTitles[g]), m_picture);
        heading->setStyleSheet(QStringLiteral("color:#4a6d96; font-size:15px; font-weight:bold;"
                                              "border-bottom:2px solid #9db4cf; padding-bottom:4px;"));
        box->addWidget(heading);
        columns[g] = box;
    }
    const QList<Shortcut>& list = shortcuts();
    for (int i = 0; i < list.size(); ++i) {
        const Shortcut& s = list.at(i);
        auto* icon = new QLabel(m_picture);
        icon->setObjectName(QStringLiteral("Image_") + s.window);
        // The icon is drawn from the glyph and the group number, so the icons of one column share
        // that group index.
        icon->setPixmap(Picture::shortcutIcon(s.glyph, groupOf[i]));
        auto* label = new ClickableLabel(s.caption, m_picture);
        label->setObjectName(QStringLiteral("Label_") + s.window);
        // Every label starts as available; the style sheet's [available=...] selectors give the
        // hover and grey looks.
        label->setProperty("available", true);
        label->setStyleSheet(QStringLiteral("QLabel{color:#1d2b3a; font-size:17px;}"
                                            "QLabel[available=\"true\"]:hover{color:#2f6db5; text-decoration:underline;}"
                                            "QLabel[available=\"false\"]{color:#98a3b0;}"));
        // s is captured by value, so each label emits its own gate and window even after the loop
        // moves on.
        connect(label, &ClickableLabel::clicked, this, [this, s] { emit shortcutClicked(s.gate, s.window); });
        m_labels << label;
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(icon);
        row->addWidget(label);
        row->addStretch();
        columns[groupOf[i]]->addLayout(row);
    }
    for (auto* c : columns) {
        // A stretch at the end of each column pushes its rows to the top, so columns of equal
        // length stay aligned.
        c->addStretch();
        groups->addLayout(c);
    }
    groups->addStretch();

    auto* right = new QVBoxLayout(m_picture);
    right->setContentsMargins(48, 36, 48, 36);
    right->addWidget(m_company);
    right->addSpacing(36);
    right->addLayout(groups);
    right->addStretch();

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(strip);
    lay->addWidget(m_picture, 1);
}

// Labels are matched by the object name "Label_" + window, as set in the constructor. An unknown
// window gives nullptr.
ClickableLabel* DesktopWindow::shortcutLabel(const QString& window) const {
    for (ClickableLabel* l : m_labels)
        if (l->objectName() == QStringLiteral("Label_") + window) return l;
    return nullptr;
}

QString DesktopWindow::companyText() const { return m_company->text(); }

void DesktopWindow::setShortcutAvailable(const QString& window, bool available) {
    ClickableLabel* l = shortcutLabel(window);
    // An unknown window, or a value already in place, returns at once, so repeated calls do no
    // restyling.
    if (!l || l->property("available").toBool() == available) return;
    l->setProperty("available", available);
    l->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Changing a dynamic property does not re-run style-sheet property selectors by itself.
    // Unpolishing and polishing the label applies the grey or live rule straight away.
    l->style()->unpolish(l);
    l->style()->polish(l);
}

}  // namespace tv
