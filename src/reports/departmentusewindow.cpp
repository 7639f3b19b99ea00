/*
 * Builds the department-use window: date span, posting state, goods item or category, and amount
 * or quantity filters sit above a chart and a grid, with the total below. filter() reads the
 * widgets into a DepartmentUse::Filter. compute() checks that filter, then rebuilds the result,
 * table, grid model, chart and total label. m_result and m_table keep what the last successful
 * compute produced, and savePicture, print and export all read them. The constructor ends by
 * calling compute once, so the filters' opening values (start of this year to the session's today)
 * are computed straight away.
 */
#include "reports/departmentusewindow.h"

#include "core/reports/filterwords.h"
#include "core/reports/resulttext.h"
#include "core/session/session.h"
#include "printing/departmentusechart.h"
#include "printing/reportoutput.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace tv {

// kCaption is also the default picture file name in savePicture and the export title.
const QString DepartmentUseWindow::kCaption = QStringLiteral("部门领用分析");
const QString DepartmentUseWindow::kName = QStringLiteral("Form_bmlyfx");

DepartmentUseWindow::DepartmentUseWindow(Session& session, QWidget* parent)
    : ResultFrame(session, kName, kCaption, parent) {
    QLabel* title = titleLabel(QStringLiteral("部 门 领 用 分 析"));
    QVBoxLayout* body = buildFrame(Find::Shown, title, Title::Left);

    // The span comes from the session's today, not the system clock: in year Y it starts at
    // Y-01-01 and ends on today, both written as yyyy-MM-dd.
    const QDate today = session.today();
    const QString starts[] = {QDate(today.year(), 1, 1).toString(QStringLiteral("yyyy-MM-dd")),
                              today.toString(QStringLiteral("yyyy-MM-dd"))};
    for (int i = 0; i < 2; ++i) {
        m_dates[i] = new QLineEdit(starts[i], this);
        m_dates[i]->setObjectName(QStringLiteral("Txtdate_%1").arg(i));
        m_dates[i]->setMaximumWidth(110);
    }
    m_posting = new QComboBox(this);
    m_posting->setObjectName(QStringLiteral("CmbPosting"));
    // The item order is significant. filter() maps index 1 to Posted and index 2 to Unposted, and
    // anything else falls to All.
    m_posting->addItems({QStringLiteral("全部"), QStringLiteral("已记账"), QStringLiteral("未记账")});
    m_goods = new QLineEdit(this);
    m_goods->setObjectName(QStringLiteral("TxtGoods"));
    m_goods->setMaximumWidth(120);
    m_goods->setPlaceholderText(QStringLiteral("全部商品"));
    m_goodsName = new QLabel(this);
    m_goodsName->setObjectName(QStringLiteral("LblGoods"));
    m_measure = new QComboBox(this);
    m_measure->setObjectName(QStringLiteral("CmbMeasure"));
    // filter() takes index 1 as Quantity and every other index as Amount, so these items must keep
    // this order.
    m_measure->addItems({QStringLiteral("金额"), QStringLiteral("数量")});
    m_picture = new QPushButton(QStringLiteral("保存图片"), this);
    m_picture->setObjectName(QStringLiteral("CmdPicture"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("LblTotal"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("日期"), this));
    filters->addWidget(m_dates[0]);
    filters->addWidget(new QLabel(QStringLiteral("至"), this));
    filters->addWidget(m_dates[1]);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("记账"), this));
    filters->addWidget(m_posting);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("商品或类别"), this));
    filters->addWidget(m_goods);
    filters->addWidget(m_goodsName);
    filters->addSpacing(12);
    filters->addWidget(new QLabel(QStringLiteral("按"), this));
    filters->addWidget(m_measure);
    filters->addStretch();
    filters->addWidget(m_picture);
    body->addLayout(filters);

    m_chart = new QChartView(this);
    m_chart->setObjectName(QStringLiteral("ChartUse"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(260);
    m_model = new RecordSetModel(this);
    // m_table is seeded from an empty Result so table() and exportReport() have something before
    // the first successful compute. After that, each successful compute replaces it.
    m_table = DepartmentUse::table(DepartmentUse::Result(), {});
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GridUse"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_chart);
    split->addWidget(m_grid);
    // The chart and the grid share the splitter's height about 3:2.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body->addWidget(split, 1);
    auto* foot = new QHBoxLayout;
    foot->addStretch();
    foot->addWidget(m_total);
    body->addLayout(foot);

    connect(m_picture, &QPushButton::clicked, this, &DepartmentUseWindow::savePicture);
    // Enter in a date or the goods box computes again, as Find does.
    for (QLineEdit* box : {m_dates[0], m_dates[1], m_goods})
        connect(box, &QLineEdit::returnPressed, this, &DepartmentUseWindow::compute);
    // compute runs last because it reads every filter widget and writes the model, chart and total
    // label built above.
    resize(1000, 640);
    compute();
}

// The dates are passed exactly as typed, and DepartmentUse::check judges them. The goods text is
// trimmed, so a box holding only blanks counts as empty, and compute then leaves the goods name
// label blank.
DepartmentUse::Filter DepartmentUseWindow::filter() const {
    DepartmentUse::Filter f;
    f.dateFrom = m_dates[0]->text();
    f.dateTo = m_dates[1]->text();
    f.posting = m_posting->currentIndex() == 1   ? VoucherQuery::Posting::Posted
                : m_posting->currentIndex() == 2 ? VoucherQuery::Posting::Unposted
                                                 : VoucherQuery::Posting::All;
    f.goods = m_goods->text().trimmed();
    f.measure = m_measure->currentIndex() == 1 ? DepartmentUse::Measure::Quantity : DepartmentUse::Measure::Amount;
    return f;
}

// A refusal from check returns before m_result, m_table or any widget changes, so the figures of
// the previous compute stay on screen.
void DepartmentUseWindow::compute() {
    const DepartmentUse::Filter f = filter();
    guard([&] {
        Connection& conn = session().reportConn();
        if (auto refusal = DepartmentUse::check(conn, f)) {
            // The refused field picks the widget that gets focus. Any field other than DateFrom,
            // DateTo and Goods falls to the measure box.
            QWidget* focus = refusal->field == DepartmentUse::DateFrom ? m_dates[0]
                             : refusal->field == DepartmentUse::DateTo ? m_dates[1]
                             : refusal->field == DepartmentUse::Goods  ? static_cast<QWidget*>(m_goods)
                                                                       : m_measure;
            showRefusal(*refusal, this, focus);
            return;
        }
        // The same words go to both the table and the chart title, so the grid, print and chart
        // describe one filter.
        m_result = DepartmentUse::compute(conn, f);
        const QStringList words = DepartmentUse::words(conn, f);
        m_table = DepartmentUse::table(m_result, words);
        showReportNote();
        m_goodsName->setText(f.goods.isEmpty() ? QString() : goodsName(conn, f.goods));
        m_model->setColumns(modelColumns(m_table));
        m_model->setRecordSet(m_table.rows);
        m_model->applyWidths(m_grid);
        // QChartView::setChart releases the previous chart without deleting it. The old chart is
        // taken before the swap and deleted after it.
        QChart* old = m_chart->chart();
        m_chart->setChart(DepartmentUseChart::build(m_result, DepartmentUseChart::title(words)));
        delete old;
        // When the result has nothing, the label states that the period had no department use
        // instead of showing a zero. Otherwise it shows the measure name and the total rounded
        // with the pattern 0.00.
        m_total->setText(m_result.any() ? QStringLiteral("合计 %1：%2")
                                              .arg(DepartmentUse::measureName(m_result.measure),
                                                   roundedTotal(m_result.total, QStringLiteral("0.00")))
                                        : QStringLiteral("所选期间没有部门领用"));
    });
}

// Returns at once while m_table.title is empty. Otherwise it offers caption.png in the home
// directory, and a cancelled dialog returns an empty name that stops here.
void DepartmentUseWindow::savePicture() {
    if (m_table.title.isEmpty()) return;
    const QString file = Prompter::instance().saveFileName(
        this, QStringLiteral("保存图片"), QStringLiteral("PNG 图片 (*.png)"),
        QDir::home().filePath(kCaption + QStringLiteral(".png")));
    if (file.isEmpty()) return;
    // The image is drawn again from m_result rather than grabbed from the view, with its title
    // built from the table's filters.
    const QImage picture = DepartmentUseChart::image(m_result, DepartmentUseChart::title(m_table.filters));
    if (!picture.save(file, "PNG")) {
        msgBox(QStringLiteral("图片不能写入 %1！").arg(QDir::toNativeSeparators(file)), MsgIcon::Exclamation,
               MsgButtons::Ok, this);
        return;
    }
    // The status bar message appears only when the top-level window is a QMainWindow, and it lasts
    // 15000 ms.
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->statusBar()->showMessage(QStringLiteral("图片已保存到 %1").arg(QDir::toNativeSeparators(file)), 15000);
}

// Prints whatever the last compute left in m_result and m_table. how is passed to ReportOutput
// unchanged.
void DepartmentUseWindow::print(int how) {
    guard([&] {
        report::ReportOutput::run(departmentUsePlan(m_result, m_table, report::PrintStamp::of(session())), how, this);
    });
}

}  // namespace tv
