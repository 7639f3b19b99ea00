#include "widgets/shortcodedialog.h"

#include <QListWidget>
#include <QStringList>
#include <QVBoxLayout>

namespace tv {

ShortCodeDialog::ShortCodeDialog(const RecordSet& goods, QWidget* parent)
    : PickDialog(QStringLiteral("Form_spjm"), QStringLiteral("商品参照"), parent) {
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DataList1"));
    // Goods sharing a name and short code are told apart by code, unit and price beside the name.
    auto text = [&](int r, const char* column) {
        const int c = goods.columnIndex(QString::fromLatin1(column));
        return c < 0 ? QString() : goods.value(r, c).toString().trimmed();
    };
    for (int r = 0; r < goods.rowCount(); ++r) {
        const QString name = text(r, "name");
        QStringList parts{name};
        for (const char* column : {"headcode", "spdw"})
            if (!text(r, column).isEmpty()) parts << text(r, column);
        const int price = goods.columnIndex(QStringLiteral("spdj"));
        if (price >= 0 && !goods.value(r, price).isNull())
            parts << QString::number(goods.value(r, price).toDouble(), 'g', 15);
        auto* item = new QListWidgetItem(parts.join(QStringLiteral("    ")), m_list);
        item->setData(Qt::UserRole, name);
    }
    contentLayout()->addWidget(m_list);
    // The first name is chosen at open, so that Enter alone takes it; Down and Up move the choice.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    m_list->setFocus();
    resize(420, 260);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { onOk(); });
}

void ShortCodeDialog::onOk() {
    QListWidgetItem* item = m_list->currentItem();
    m_choice = item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
    accept();
}

void ShortCodeDialog::reject() {
    m_choice.reset();
    PickDialog::reject();
}

}  // namespace tv
