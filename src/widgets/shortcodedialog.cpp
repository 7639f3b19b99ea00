/*
 * Turns a goods box's typed text into a goods code. chooseGoodsCode looks the goods up. No match
 * shows a message and selects the box again; one match is taken at once; several open
 * ShortCodeDialog. The list's rows are added in the record set's order, so the chosen row index
 * reads the code back from the same set.
 */
#include "widgets/shortcodedialog.h"

#include "core/vouchers/voucherlookup.h"
#include "widgets/prompter.h"

#include <QLineEdit>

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
        // A missing column gives empty text instead of failing.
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
        // The bare name is stored apart from the shown text, so choice() gives the name without
        // code, unit or price.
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
    // A current item that is not selected gives an empty name, which chooseGoodsCode treats as no
    // choice.
    m_choice = item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
    accept();
}

void ShortCodeDialog::reject() {
    // Resets to an empty optional, so Cancel or Esc reads as no choice rather than an empty name.
    m_choice.reset();
    PickDialog::reject();
}

QString chooseGoodsCode(Connection& conn, QLineEdit* box, const QString& typed, QWidget* parent) {
    const RecordSet found = findGoodsForQuery(conn, typed);
    if (found.isEmpty()) {
        msgBox(QStringLiteral("没有与“%1”相符的商品，请输入商品条码、编码、简码或名称！").arg(typed.trimmed()),
               MsgIcon::Exclamation, MsgButtons::Ok, parent);
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
        return QString();
    }
    int row = 0;
    if (found.rowCount() > 1) {
        ShortCodeDialog dialog(found, parent);
        // Not accepted, no choice, or an empty name all give a null code.
        if (Prompter::instance().exec(dialog) != QDialog::Accepted || !dialog.choice() || dialog.choice()->isEmpty())
            return QString();
        // The list row equals the record row because items were added in record order.
        row = dialog.list()->currentRow();
    }
    // With a single match, row stays 0.
    return found.value(row, QStringLiteral("headcode")).toString();
}

}  // namespace tv
