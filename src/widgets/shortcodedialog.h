#pragma once
#include "store/recordset.h"
#include "widgets/pickdialog.h"

#include <optional>

class QLineEdit;
class QListWidget;

namespace tv {

class Connection;

// Form_spjm: the goods that share a short code, listed by name in DataList1, the first one chosen at open.
class ShortCodeDialog : public PickDialog {
    Q_OBJECT
public:
    explicit ShortCodeDialog(const RecordSet& goods, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // The chosen name; nothing after Cancel or Esc.
    const std::optional<QString>& choice() const { return m_choice; }

    void reject() override;

protected:
    void onOk() override;

private:
    QListWidget* m_list = nullptr;
    std::optional<QString> m_choice;
};

// The goods code a query's goods box stands for: its text as barcode, code, short code or name; several
// matches are offered in the short-code list. A null text when none matches (said, and the box selected
// for another try) or none was chosen.
QString chooseGoodsCode(Connection& conn, QLineEdit* box, const QString& typed, QWidget* parent);

}  // namespace tv
