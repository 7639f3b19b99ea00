/*
 * Builds the goods movement window: goods, store, date span, day or month step and an unposted
 * switch sit above a chart, with a figures grid and a voucher list beside it. compute() resolves
 * the typed goods text to a code, checks the filter, and rebuilds the result, table, chart and
 * grid. selectPoint() ties the three views together: it loads the chosen point's vouchers with the
 * filter kept in m_filter, moves the grid's current row and marks the point on the balance line.
 * Points are chosen from grid row changes, chart clicks caught in eventFilter, or compute itself.
 * Nothing is computed when the window opens.
 */
#include "reports/goodsmovementwindow.h"

#include "core/reports/resulttext.h"
#include "core/session/session.h"
#include "core/stock/stockbalance.h"
#include "core/vouchers/voucherlookup.h"
#include "printing/goodsmovementchart.h"
#include "printing/reportoutput.h"
#include "widgets/picklists.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"
#include "widgets/shortcodedialog.h"
#include "widgets/voucheropen.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace tv {

const QString GoodsMovementWindow::kCaption = QStringLiteral("商品收发走势");
const QString GoodsMovementWindow::kName = QStringLiteral("Form_spsfzs");

GoodsMovementWindow::GoodsMovementWindow(Session& session, QWidget* parent)
    : ResultFrame(session, kName, kCaption, parent) {
    QLabel* title = titleLabel(QStringLiteral("商 品 收 发 走 势"));
    QVBoxLayout* body = buildFrame(Find::Shown, title, Title::Left);

    m_goods = new QLineEdit(this);
    m_goods->setObjectName(QStringLiteral("TxtGoods"));
    m_goods->setMaximumWidth(130);
    m_goods->setPlaceholderText(QStringLiteral("编码、条码、简码或名称"));
    m_goodsPick = new QPushButton(QStringLiteral("…"), this);
    m_goodsPick->setObjectName(QStringLiteral("CmdGoods"));
    m_goodsPick->setToolTip(QStringLiteral("从商品编码中选择"));
    m_goodsPick->setMaximumWidth(28);
    m_goodsName = new QLabel(this);
    m_goodsName->setObjectName(QStringLiteral("LblGoods"));
    m_goodsName->setMinimumWidth(100);
    m_store = new QComboBox(this);
    m_store->setObjectName(QStringLiteral("CmbStore"));
    // The first item, labelled by GoodsMovement::allStores, carries an empty code. Each department
    // item added below carries its bmcode as item data, which filter() reads.
    m_store->addItem(GoodsMovement::allStores(), QString());
    // The store list is read from session.db_conn(), whereas compute and the voucher lists use
    // reportConn().
    guard([&] {
        const RecordSet stores = StockBalance::departments(session.db_conn());
        for (int r = 0; r < stores.rowCount(); ++r)
            m_store->addItem(stores.value(r, QStringLiteral("name")).toString(),
                             stores.value(r, QStringLiteral("bmcode")).toString());
    });
    const QDate today = session.today();
    // The first of this month minus one month gives the first of last month. In January,
    // QDate::addMonths rolls this back to December 1 of the previous year.
    const QString starts[] = {QDate(today.year(), today.month(), 1).addMonths(-1).toString(QStringLiteral("yyyy-MM-dd")),
                              today.toString(QStringLiteral("yyyy-MM-dd"))};
    for (int i = 0; i < 2; ++i) {
        m_dates[i] = new QLineEdit(starts[i], this);
        m_dates[i]->setObjectName(QStringLiteral("Txtdate_%1").arg(i));
        m_dates[i]->setMaximumWidth(110);
    }
    m_step = new QComboBox(this);
    m_step->setObjectName(QStringLiteral("CmbStep"));
    // filter() takes index 1 as Month and every other index as Day, so this order must hold.
    m_step->addItems({QStringLiteral("按日"), QStringLiteral("按月")});
    m_unposted = new QCheckBox(QStringLiteral("包括未记账"), this);
    m_unposted->setObjectName(QStringLiteral("ChkUnposted"));
    m_picture = new QPushButton(QStringLiteral("保存图片"), this);
    m_picture->setObjectName(QStringLiteral("CmdPicture"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("商品"), this));
    filters->addWidget(m_goods);
    filters->addWidget(m_goodsPick);
    filters->addWidget(m_goodsName);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("仓库"), this));
    filters->addWidget(m_store);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("日期"), this));
    filters->addWidget(m_dates[0]);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(m_dates[1]);
    filters->addSpacing(12);
    filters->addWidget(m_step);
    filters->addWidget(m_unposted);
    filters->addStretch();
    filters->addWidget(m_picture);
    body->addLayout(filters);

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("ChartMovement"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(260);
    m_chart->setToolTip(QStringLiteral("单击某日（月）列出它的单据"));
    // The filter goes on the viewport because the chart view's mouse events arrive there.
    // eventFilter turns a left-button release into a point.
    m_chart->viewport()->installEventFilter(this);
    m_model = new RecordSetModel(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GridMovement"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    m_voucherLabel = new QLabel(this);
    m_voucherLabel->setObjectName(QStringLiteral("LblVouchers"));
    m_voucherModel = new RecordSetModel(this);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    // The voucher list's columns are set once here, unlike the figures grid, whose columns come
    // from each computed table.
    m_voucherModel->setColumns({{QStringLiteral("类型"), QStringLiteral("类型"), {}, left, 90, {}},
                                {QStringLiteral("单据号"), QStringLiteral("单据号"), {}, right, 70, {}},
                                {QStringLiteral("日期"), QStringLiteral("日期"), {}, left, 100, {}},
                                {QStringLiteral("部门"), QStringLiteral("部门"), {}, left, 130, {}},
                                {QStringLiteral("对方"), QStringLiteral("对方"), {}, left, 150, {}},
                                {QStringLiteral("记账"), QStringLiteral("记账"), {}, left, 70, {}},
                                {QStringLiteral("收入数量"), QStringLiteral("收入数量"), QStringLiteral("0.00"), right, 90, {}},
                                {QStringLiteral("发出数量"), QStringLiteral("发出数量"), QStringLiteral("0.00"), right, 90, {}}});
    // An empty voucher list gives a record set with no rows, so the list shows only its headings
    // until a point is chosen.
    m_voucherModel->setRecordSet(GoodsMovement::voucherRows({}));
    m_voucherGrid = new QTableView(this);
    m_voucherGrid->setObjectName(QStringLiteral("GridVouchers"));
    m_voucherGrid->setModel(m_voucherModel);
    setUpResultGrid(m_voucherGrid);
    m_voucherModel->applyWidths(m_voucherGrid);
    // The grid is filtered so eventFilter can turn Enter into opening the current voucher.
    m_voucherGrid->installEventFilter(this);

    auto* lower = new QWidget(this);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(m_grid, 3);
    auto* list = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(m_voucherLabel);
    head->addStretch();
    head->addWidget(new QLabel(QStringLiteral("双击单据打开"), this));
    list->addLayout(head);
    list->addWidget(m_voucherGrid, 1);
    lowerLayout->addLayout(list, 4);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_chart);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body->addWidget(split, 1);

    // Until a goods item is chosen: the columns without rows.
    m_table = GoodsMovement::table(GoodsMovement::Result(), {});
    // The rows are replaced by a record set with the same columns and no values, and the totals
    // are dropped. Until the first compute, the grid and an export hold only headings.
    m_table.rows = RecordSet(m_table.rows.columns(), QVector<QVariant>());
    m_table.totals.clear();
    m_model->setColumns(modelColumns(m_table));
    m_model->setRecordSet(m_table.rows);
    // With no point, selectPoint shows the hint in the voucher label and empties the list.
    selectPoint(-1);

    connect(m_picture, &QPushButton::clicked, this, &GoodsMovementWindow::savePicture);
    connect(m_goodsPick, &QPushButton::clicked, this, &GoodsMovementWindow::pickGoodsFromTree);
    // Enter in the goods box or a date computes, as Find does.
    for (QLineEdit* box : {m_goods, m_dates[0], m_dates[1]})
        connect(box, &QLineEdit::returnPressed, this, &GoodsMovementWindow::compute);
    // A row of the figures (by mouse or the arrow keys) is its day's or month's vouchers; the first row
    // is the opening.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                // Row 0 is the opening, so grid row r is point r-1. Row 0 and an invalid index
                // both give -1. Comparing with m_point stops a loop: selectPoint moves the current
                // row itself, which emits this signal again with a point that already equals
                // m_point.
                const int point = now.isValid() ? now.row() - 1 : -1;
                if (point != m_point) selectPoint(point);
            });
    connect(m_voucherGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openVoucher(i.row()); });
    resize(1100, 700);
}

GoodsMovement::Filter GoodsMovementWindow::filter() const {
    GoodsMovement::Filter f;
    f.goods = m_goods->text().trimmed();
    // Store is the selected item's data, an empty string for the all-stores item.
    f.store = m_store->currentData().toString();
    f.dateFrom = m_dates[0]->text();
    f.dateTo = m_dates[1]->text();
    f.step = m_step->currentIndex() == 1 ? GoodsMovement::Step::Month : GoodsMovement::Step::Day;
    f.includeUnposted = m_unposted->isChecked();
    return f;
}

QString GoodsMovementWindow::goodsCodeOf(const QString& typed) {
    return chooseGoodsCode(session().db_conn(), m_goods, typed, this);
}

// Cancelling the picker leaves the box and the shown result untouched. A choice puts its code in
// the box and computes at once.
void GoodsMovementWindow::pickGoodsFromTree() {
    const auto picked = pickGoods(session(), this);
    if (!picked) return;
    m_goods->setText(picked->code);
    compute();
}

// Resolving the goods text happens before the main guard. If guard reports false, or no code comes
// back (no match, or nothing chosen), compute stops before check. The resolved code is written
// back into the box, so the next compute starts from it. An empty box skips resolving and is left
// for check to judge.
void GoodsMovementWindow::compute() {
    GoodsMovement::Filter f = filter();
    if (!f.goods.isEmpty()) {
        QString code;
        if (!guard([&] { code = goodsCodeOf(f.goods); }) || code.isEmpty()) return;
        f.goods = code;
        m_goods->setText(code);
    }
    guard([&] {
        Connection& conn = session().reportConn();
        if (auto refusal = GoodsMovement::check(conn, f)) {
            // The refused field picks the widget that gets focus. Any field other than Goods,
            // Store and DateFrom falls to the end date box.
            QWidget* focus = refusal->field == GoodsMovement::Goods      ? static_cast<QWidget*>(m_goods)
                             : refusal->field == GoodsMovement::Store    ? static_cast<QWidget*>(m_store)
                             : refusal->field == GoodsMovement::DateFrom ? m_dates[0]
                                                                         : m_dates[1];
            showRefusal(*refusal, this, focus);
            return;
        }
        // m_filter changes only after check passes, so the voucher queries in selectPoint use the
        // filter of the shown result even after the widgets are edited.
        m_filter = f;
        m_result = GoodsMovement::compute(conn, f);
        const QStringList words = GoodsMovement::words(m_result, f);
        m_table = GoodsMovement::table(m_result, words);
        showReportNote();
        // The unit is appended in full-width parentheses only when the result has one.
        m_goodsName->setText(m_result.unit.isEmpty() ? m_result.goodsName
                                                     : QStringLiteral("%1（%2）").arg(m_result.goodsName, m_result.unit));
        m_model->setColumns(modelColumns(m_table));
        m_model->setRecordSet(m_table.rows);
        m_model->applyWidths(m_grid);
        // setChart releases the previous chart without deleting it, so the old chart is deleted
        // here after the swap.
        QChart* old = m_chart->chart();
        m_chart->setChart(GoodsMovementChart::build(m_result, GoodsMovementChart::title(words)));
        delete old;
        m_point = -2;  // whatever was chosen belongs to the result before
        selectPoint(-1);
    });
}

void GoodsMovementWindow::selectPoint(int point) {
    // Any value outside -1 to points.size()-1 becomes -1, including every value when the result
    // has no points. m_point is set before the grid row moves, so the row-changed handler finds it
    // equal and does not call back in.
    if (point < -1 || point >= m_result.points.size()) point = -1;
    m_point = point;
    m_vouchers.clear();
    if (point >= 0) {
        const GoodsMovement::Point& p = m_result.points[point];
        // The vouchers are fetched with m_filter for the point's first..last. For example, with a
        // month step, point 2 is the third month, grid row 3, and index 2 on the balance line.
        guard([&] { m_vouchers = GoodsMovement::vouchers(session().reportConn(), m_filter, p.first, p.last); });
        m_voucherLabel->setText(QStringLiteral("%1 的单据：%2 张").arg(GoodsMovement::label(p, m_result.step)).arg(m_vouchers.size()));
    } else {
        m_voucherLabel->setText(QStringLiteral("单击图中某日（月）或表中某行，列出它的单据"));
    }
    m_voucherModel->setRecordSet(GoodsMovement::voucherRows(m_vouchers));
    // The point's row of the figures (after the opening's), and its point marked on the balance line.
    if (point >= 0 && m_grid->currentIndex().row() != point + 1)
        m_grid->setCurrentIndex(m_model->index(point + 1, 0));
    // The balance line is found by its series name. Its selection is cleared on every call, and
    // the point index is used directly as that series' point index.
    if (QChart* chart = m_chart->chart())
        for (QAbstractSeries* s : chart->series())
            if (auto* line = qobject_cast<QLineSeries*>(s); line && line->name() == GoodsMovementChart::balanceName()) {
                line->deselectAllPoints();
                if (point >= 0) line->selectPoint(point);
            }
}

bool GoodsMovementWindow::openVoucher(int row) {
    // An out-of-range row, including -1 when the list has no current index, returns false without
    // opening anything. Otherwise the result of openVoucherWindow is returned, with the row's bj
    // and codeId.
    if (row < 0 || row >= m_vouchers.size()) return false;
    return openVoucherWindow(this, m_vouchers[row].bj, m_vouchers[row].codeId);
}

bool GoodsMovementWindow::eventFilter(QObject* watched, QEvent* event) {
    // A click in the chart chooses the day or month under it.
    if (watched == m_chart->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        // Only left-button releases count, and only while a chart is set. The event still goes on
        // to ResultFrame afterwards.
        if (e->button() == Qt::LeftButton && m_chart->chart()) {
            // The click position is mapped from view to scene to chart coordinates for pointAt,
            // along with the point count from m_result. A negative answer changes nothing.
            const QPointF at = m_chart->chart()->mapFromScene(m_chart->mapToScene(e->position().toPoint()));
            const int point = GoodsMovementChart::pointAt(m_chart->chart(), int(m_result.points.size()), at);
            if (point >= 0) selectPoint(point);
        }
    }
    // Enter on a listed voucher opens it, as a double click does.
    if (watched == m_voucherGrid && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            openVoucher(m_voucherGrid->currentIndex().row());
            // Returning true consumes Enter, so the grid does not also handle it, even when no row
            // is current and nothing opens.
            return true;
        }
    }
    return ResultFrame::eventFilter(watched, event);
}

void GoodsMovementWindow::savePicture() {
    // Returns while the result has no points, so no file is asked for before a computed item
    // exists.
    if (m_result.points.isEmpty()) return;
    const QString file = Prompter::instance().saveFileName(
        this, QStringLiteral("保存图片"), QStringLiteral("PNG 图片 (*.png)"),
        QDir::home().filePath(kCaption + QStringLiteral(".png")));
    if (file.isEmpty()) return;
    const QImage picture = GoodsMovementChart::image(m_result, GoodsMovementChart::title(m_table.filters));
    // A failed write shows a message box and skips the status bar message.
    if (!picture.save(file, "PNG")) {
        msgBox(QStringLiteral("图片不能写入 %1！").arg(QDir::toNativeSeparators(file)), MsgIcon::Exclamation,
               MsgButtons::Ok, this);
        return;
    }
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->statusBar()->showMessage(QStringLiteral("图片已保存到 %1").arg(QDir::toNativeSeparators(file)), 15000);
}

void GoodsMovementWindow::print(int how) {
    // Print and preview do nothing until a result with points exists. how is passed to
    // ReportOutput unchanged.
    if (m_result.points.isEmpty()) return;
    guard([&] {
        report::ReportOutput::run(goodsMovementPlan(m_result, m_table, report::PrintStamp::of(session())), how, this);
    });
}

}  // namespace tv
