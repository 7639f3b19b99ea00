/*
 * Builds the purchase-suggestion window: filters for store, months and unposted vouchers, a grid
 * of ReorderList rows with a total line, and a button that turns rows into a stock-in voucher.
 * compute reads the filters and lets ReorderList::check refuse them, with the offending box named.
 * Otherwise showList computes the rows and the report table and remembers the filter it used.
 * Stock and change notices recompute with that remembered filter rather than the current boxes,
 * gathered into one deferred run. makeStockIn builds a draft from the chosen rows and passes it to
 * the stock-in voucher window opened through the WindowHost.
 */
#include "reports/reorderwindow.h"

#include "core/session/changenotices.h"
#include "core/session/session.h"
#include "core/terms/voucherkind.h"
#include "printing/reorderprint.h"
#include "printing/reportoutput.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

namespace tv {

const QString ReorderWindow::kCaption = QStringLiteral("采购建议");
const QString ReorderWindow::kName = QStringLiteral("Form_cgjy");

ReorderWindow::ReorderWindow(Session& session, QWidget* parent) : ResultFrame(session, kName, kCaption, parent) {
    QLabel* title = titleLabel(QStringLiteral("采 购 建 议"));
    QVBoxLayout* body = buildFrame(Find::Shown, title, Title::Left);

    m_store = new QComboBox(this);
    m_store->setObjectName(QStringLiteral("CmbStore"));
    m_store->addItem(QStringLiteral("全部仓库"), QString());
    guard([&] {
        const RecordSet stores = ReorderList::stores(session.reportConn());
        // Each store item shows code and name, and carries the code from column 0 as its data,
        // which filter() passes on.
        for (int r = 0; r < stores.rowCount(); ++r)
            m_store->addItem(QStringLiteral("%1 %2").arg(stores.value(r, 0).toString(), stores.value(r, 1).toString()),
                             stores.value(r, 0).toString());
    });
    m_months = new QSpinBox(this);
    m_months->setObjectName(QStringLiteral("TxtMonths"));
    // The months run from 1 to ReorderList::kMaxMonths and start at 3.
    m_months->setRange(1, ReorderList::kMaxMonths);
    m_months->setValue(3);
    m_months->setSuffix(QStringLiteral(" 个月"));
    // As the stock alerts: a voucher just entered counts.
    m_unposted = new QCheckBox(QStringLiteral("包括未记账"), this);
    m_unposted->setObjectName(QStringLiteral("Checjz"));
    m_unposted->setChecked(true);
    m_stockIn = new QPushButton(QStringLiteral("生成入库单"), this);
    m_stockIn->setObjectName(QStringLiteral("CmdStockIn"));
    m_stockIn->setToolTip(QStringLiteral("选中的行（未选中时为全部行）生成一张新的入库单"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("LblTotal"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("仓库"), this));
    filters->addWidget(m_store);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("月均用量按近"), this));
    filters->addWidget(m_months);
    filters->addSpacing(12);
    filters->addWidget(m_unposted);
    filters->addStretch();
    filters->addWidget(m_stockIn);
    body->addLayout(filters);

    m_model = new RecordSetModel(this);
    // A table with no rows gives the model its columns and widths before the first compute.
    m_table = ReorderList::table({}, {});
    m_model->setColumns(modelColumns(m_table));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GridReorder"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    // Extended selection, on top of the whole-row selection set by setUpResultGrid, lets several
    // rows be picked for makeStockIn.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_model->applyWidths(m_grid);
    body->addWidget(m_grid, 1);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(m_total);
    body->addLayout(foot);

    connect(m_stockIn, &QPushButton::clicked, this, &ReorderWindow::makeStockIn);
    // A change of the store or the months computes again, as Find does.
    connect(m_store, &QComboBox::activated, this, &ReorderWindow::compute);
    connect(m_months, &QSpinBox::editingFinished, this, &ReorderWindow::compute);
    resize(1000, 560);
    compute();
    // A save elsewhere (the stock-in made here among them) changes the list: it follows once the save's
    // own work is done, with the filters it was computed with.
    const auto due = [this] {
        if (m_refreshDue) return;
        m_refreshDue = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshDue = false;
            if (m_shown) showList(*m_shown);
        });
    };
    connect(&session.changes(), &ChangeNotices::stockChanged, this, due);
    connect(&session.changes(), &ChangeNotices::changed, this, due);
}

ReorderList::Filter ReorderWindow::filter() const {
    ReorderList::Filter f;
    // The date is always the session's today, so a later refresh also uses the day it runs on.
    f.date = session().today();
    f.store = m_store->currentData().toString();
    f.months = m_months->value();
    f.includeUnposted = m_unposted->isChecked();
    return f;
}

void ReorderWindow::compute() {
    const ReorderList::Filter f = filter();
    guard([&] {
        if (auto refusal = ReorderList::check(session().reportConn(), f)) {
            // A store refusal puts the store box with the message; any other refusal puts the
            // months box.
            showRefusal(*refusal, this, refusal->field == ReorderList::StoreField ? static_cast<QWidget*>(m_store) : m_months);
            return;
        }
        showList(f);
    });
}

void ReorderWindow::showList(const ReorderList::Filter& f) {
    guard([&] {
        Connection& conn = session().reportConn();
        m_rows = ReorderList::compute(conn, f);
        m_table = ReorderList::table(m_rows, ReorderList::words(conn, f));
        // m_shown is set only after both reads have returned, so if either throws, later refreshes
        // keep the previous filter.
        m_shown = f;
        showReportNote();
        m_model->setRecordSet(m_table.rows);
        m_total->setText(m_rows.isEmpty() ? QStringLiteral("没有低于最低储量的商品")
                                          : QStringLiteral("共 %1 项，预计金额 %2")
                                                .arg(m_rows.size())
                                                .arg(m_table.total(14)));
    });
}

void ReorderWindow::makeStockIn() {
    // The selected rows, or every row when none is selected.
    std::set<int> chosen;
    // Rows are taken in list order whatever the order of selection, and the set makes each row
    // count once.
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows()) chosen.insert(i.row());
    QList<ReorderList::Row> rows;
    for (int r = 0; r < m_rows.size(); ++r)
        if (chosen.empty() || chosen.count(r)) rows << m_rows[r];
    const VoucherDraft draft = ReorderList::stockInDraft(rows);
    // The draft can be empty even with rows chosen, when stockInDraft makes no line from them.
    if (draft.lines.isEmpty()) {
        msgBox(QStringLiteral("没有需要采购的商品！"), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    const QString right = QStringLiteral("填制入库单");
    WindowHost* host = WindowHost::of(this);
    // Without a WindowHost the click does nothing.
    if (!host) return;
    if (!host->holdsRight(right)) {
        msgBox(QStringLiteral("没有“%1”的权限，不能生成入库单！").arg(right), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    guard([&] {
        // When openWindow gives no subwindow or widget, no voucher is started. startNewVoucher is
        // called by name through the meta-object system.
        QMdiSubWindow* sub = host->openWindow(VoucherKind::stockIn().windowName);
        QWidget* w = sub ? sub->widget() : nullptr;
        bool started = false;
        // The voucher window starts a new voucher with the lines (after its question about unsaved input).
        if (w) QMetaObject::invokeMethod(w, "startNewVoucher", Q_RETURN_ARG(bool, started), Q_ARG(tv::VoucherDraft, draft));
    });
}

// how goes straight to ReportOutput: 1 previews and 2 prints, as wired by the toolbar. The rows
// printed are those of the last list shown.
void ReorderWindow::print(int how) {
    guard([&] {
        report::ReportOutput::run(reorderListDesign(m_table.filters), m_table.rows, report::PrintStamp::of(session()), how,
                                  this);
    });
}

}  // namespace tv
