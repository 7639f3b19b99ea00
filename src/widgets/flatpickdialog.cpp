#include "widgets/flatpickdialog.h"

#include "widgets/formhelpers.h"
#include "widgets/recordsetmodel.h"
#include "core/session/session.h"
#include "core/vouchers/voucherlookup.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace tv {

namespace {

constexpr int kShortCodeColumn = 2;

// The list's grid: letters typed find the row by its short code (the rows keep their order).
class ShortCodeTable : public QTableView {
public:
    using QTableView::QTableView;
    void keyboardSearch(const QString& search) override {
        const QModelIndex at = currentIndex();
        if (at.isValid() && at.column() != kShortCodeColumn)
            setCurrentIndex(model()->index(at.row(), kShortCodeColumn));
        QTableView::keyboardSearch(search);
    }

protected:
    // A list of rows: Home and End go to the first and the last row, not across the columns.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if ((action == MoveHome || action == MoveEnd) && model()->rowCount() > 0) {
            const int column = currentIndex().isValid() ? currentIndex().column() : kShortCodeColumn;
            return model()->index(action == MoveHome ? 0 : model()->rowCount() - 1, column);
        }
        return QTableView::moveCursor(action, modifiers);
    }
};

}  // namespace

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

    m_model = new RecordSetModel(this);
    // The short code is shown, and typed letters find a row by it (a department's fzr, else its dh).
    m_model->setColumns({{codeColumn, QStringLiteral("编码"), {}, Qt::AlignLeft | Qt::AlignVCenter, 110, {}},
                         {QStringLiteral("name"), QStringLiteral("名称"), {}, Qt::AlignLeft | Qt::AlignVCenter, 180, {}},
                         {QString(), QStringLiteral("简码"), {}, Qt::AlignLeft | Qt::AlignVCenter, 0,
                          [codeColumn](const RecordSet& set, int row) { return shortCodeOf(set, codeColumn, row); }}});
    m_model->setRecordSet(rs);
    m_grid = new ShortCodeTable(this);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_model->applyWidths(m_grid);
    if (rs.rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, kShortCodeColumn));
    contentLayout()->addWidget(m_grid);
    m_grid->setFocus();  // arrow keys and Enter choose at once
    resize(420, 320);

    connect(m_grid, &QTableView::activated, this, [this] { onOk(); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] { onOk(); });
}

void FlatPickDialog::onOk() {
    m_choice.reset();
    const int r = m_grid->currentIndex().row();
    if (r >= 0 && r < m_model->totalRows()) {
        PickResult p;
        p.code = m_model->cellText(r, 0);
        p.name = m_model->cellText(r, 1);
        m_choice = p;
    }
    accept();
}

void FlatPickDialog::reject() {
    m_choice.reset();
    PickDialog::reject();
}

}  // namespace tv
