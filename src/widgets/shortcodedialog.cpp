#include "widgets/shortcodedialog.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace tv {

ShortCodeDialog::ShortCodeDialog(const RecordSet& goods, QWidget* parent)
    : PickDialog(QStringLiteral("Form_spjm"), QStringLiteral("商品参照"), parent) {
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DataList1"));
    for (int r = 0; r < goods.rowCount(); ++r) m_list->addItem(goods.value(r, QStringLiteral("name")).toString());
    contentLayout()->addWidget(m_list);
    // No name is chosen at open, and none only looks chosen: the first Down chooses the first name.
    m_list->setCurrentIndex(QModelIndex());
    m_list->setFocus();
    resize(320, 260);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { onOk(); });
}

void ShortCodeDialog::onOk() {
    QListWidgetItem* item = m_list->currentItem();
    m_choice = item && item->isSelected() ? item->text() : QString();
    accept();
}

void ShortCodeDialog::reject() {
    m_choice.reset();
    PickDialog::reject();
}

}  // namespace tv
