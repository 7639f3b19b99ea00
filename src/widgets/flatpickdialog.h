#pragma once
#include "widgets/pickdialog.h"
#include "widgets/picklists.h"

#include <optional>

class QTableWidget;

namespace tv {

class Session;

// The supplier, purchasing-department and using-department lists (Form_gysbm, Form_cgbm, Form_Lybm):
// a grid DataGrid1 over the login record set, re-read when the dialog opens.
class FlatPickDialog : public PickDialog {
    Q_OBJECT
public:
    enum class List { Suppliers, PurchasingDepts, UsingDepts };
    FlatPickDialog(Session& session, List list, QWidget* parent = nullptr);

    QTableWidget* grid() const { return m_grid; }
    // The choice made by OK; nothing after Cancel.
    const std::optional<PickResult>& choice() const { return m_choice; }

    void reject() override;

protected:
    void onOk() override;

private:
    QTableWidget* m_grid = nullptr;
    std::optional<PickResult> m_choice;
};

}  // namespace tv
