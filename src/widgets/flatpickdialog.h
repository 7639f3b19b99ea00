#pragma once
#include "widgets/pickdialog.h"
#include "widgets/pickresult.h"

#include <optional>

class QTableView;

namespace tv {

class Session;

// The supplier, purchasing-department and using-department lists (Form_gysbm, Form_cgbm, Form_Lybm):
// a grid DataGrid1 over the login record set (code and name), re-read when the dialog opens.
class FlatPickDialog : public PickDialog {
    Q_OBJECT
public:
    enum class List { Suppliers, PurchasingDepts, UsingDepts };
    FlatPickDialog(Session& session, List list, QWidget* parent = nullptr);

    QTableView* grid() const { return m_grid; }
    // The choice made by OK; nothing after Cancel.
    const std::optional<PickResult>& choice() const { return m_choice; }

    void reject() override;

protected:
    void onOk() override;

private:
    QTableView* m_grid = nullptr;
    class RecordSetModel* m_model = nullptr;
    std::optional<PickResult> m_choice;
};

}  // namespace tv
