#pragma once
#include "core/admin/operatoradmin.h"
#include "widgets/childwindow.h"

#include <QHash>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTableView;

namespace tv {

class RecordSetModel;

// The operator editor Frm_czyset: tab "增加" adds operators and lists them; tab "权限设置" shows and
// saves an operator's rights. Built-in operators are not shown.
class OperatorWindow : public ChildWindow {
    Q_OBJECT
public:
    static const QString kCaption;  // "操作员设置"

    explicit OperatorWindow(Session& session, QWidget* parent = nullptr);

    bool isAdding() const { return m_adding; }
    QAction* toolAction(const QString& key) const;
    QTableView* grid() const { return m_grid; }
    QComboBox* operatorList() const { return m_combczy; }
    QListWidget* rightsList() const { return m_list; }
    // The checked rights, in list order.
    QStringList checkedRights() const;

    // Toolbar buttons.
    void actionNew();
    void actionSave();
    void actionDelete();
    // CzyqxStar: shows the rights of the operator named in the drop-down list.
    void CzyqxStar();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QHash<QString, QAction*> m_toolActions;  // the toolbar's actions by key
    // Re-reads the operators into the grid and the drop-down list.
    void reload();
    OperatorAdmin::AddOutcome addOperator();
    void saveRights();
    // The control of a field a refusal of the rules names.
    QWidget* fieldBox(int field) const;

    OperatorAdmin m_admin;
    bool m_adding = false;
    bool m_shown = false;
    QTabWidget* m_tab;
    QLineEdit* m_text1;
    QLineEdit* m_text2;
    QLineEdit* m_text3;
    QTableView* m_grid;
    RecordSetModel* m_model;
    QComboBox* m_combczy;
    QListWidget* m_list;
    QCheckBox* m_check1;
};

}  // namespace tv
