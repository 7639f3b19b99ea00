#include "widgets/flatpickdialog.h"

#include "widgets/formhelpers.h"
#include "core/session.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tv {

FlatPickDialog::FlatPickDialog(Session& session, List list, QWidget* parent)
    : PickDialog(list == List::Suppliers         ? QStringLiteral("Form_gysbm")
                 : list == List::PurchasingDepts ? QStringLiteral("Form_cgbm")
                                                 : QStringLiteral("Form_Lybm"),
                 list == List::Suppliers         ? QStringLiteral("供应商部门")
                 : list == List::PurchasingDepts ? QStringLiteral("采购部门")
                                                 : QStringLiteral("领用部门"),
                 parent) {
    // Rows added in the dictionary windows since login must appear: re-read the login record sets.
    try {
        session.openLookups();
    } catch (const std::exception& e) {
        show_error(e, this);  // the list shows the sets as they were
    }
    const RecordSet& rs = list == List::Suppliers         ? session.rs_gysbm
                          : list == List::PurchasingDepts ? session.rs_cgbm
                                                          : session.rs_lybm;
    const QString codeColumn = list == List::Suppliers ? QStringLiteral("wlcode") : QStringLiteral("bmcode");

    m_grid = new QTableWidget(rs.rowCount(), 2, this);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setHorizontalHeaderLabels({codeColumn, QStringLiteral("name")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 110);
    for (int r = 0; r < rs.rowCount(); ++r) {
        m_grid->setItem(r, 0, new QTableWidgetItem(rs.value(r, codeColumn).toString()));
        m_grid->setItem(r, 1, new QTableWidgetItem(rs.value(r, QStringLiteral("name")).toString()));
    }
    if (rs.rowCount() > 0) m_grid->setCurrentCell(0, 0);
    contentLayout()->addWidget(m_grid);
    m_grid->setFocus();  // arrow keys and Enter choose at once
    resize(420, 320);

    connect(m_grid, &QTableWidget::activated, this, [this] { onOk(); });
    connect(m_grid, &QTableWidget::doubleClicked, this, [this] { onOk(); });
}

void FlatPickDialog::onOk() {
    m_choice.reset();
    const int r = m_grid->currentRow();
    if (r >= 0 && r < m_grid->rowCount() && m_grid->item(r, 0)) {
        PickResult p;
        p.code = m_grid->item(r, 0)->text();
        p.name = m_grid->item(r, 1) ? m_grid->item(r, 1)->text() : QString();
        m_choice = p;
    }
    accept();
}

void FlatPickDialog::reject() {
    m_choice.reset();
    PickDialog::reject();
}

}  // namespace tv
