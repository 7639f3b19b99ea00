/*
 * Shows, for a date and an include-unposted switch, the goods whose stock breaks their limits, and
 * keeps the last table for printing and export. The constructor gives the model its columns from
 * an empty table so the grid has headers before any query, then computes once. compute checks the
 * date box and hands over to showAlerts, which stores the date and switch it used. refresh reruns
 * exactly those after change notices, so a date typed but not yet found does not count. Notices
 * are merged through m_refreshDue into one deferred refresh.
 */
#include "reports/stockalertswindow.h"

#include "core/session/changenotices.h"
#include "core/terms/fieldcheck.h"
#include "core/session/session.h"
#include "core/stock/stockalerts.h"
#include "printing/columnlistprint.h"
#include "printing/reportoutput.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tv {

const QString StockAlertsWindow::kCaption = QStringLiteral("库存预警");
const QString StockAlertsWindow::kName = QStringLiteral("Form_kcyj");

StockAlertsWindow::StockAlertsWindow(Session& session, QWidget* parent)
    : ResultFrame(session, kName, kCaption, parent) {
    QLabel* title = titleLabel(QStringLiteral("库 存 预 警"));
    QVBoxLayout* body = buildFrame(Find::Shown, title, Title::Left);

    m_date = new QLineEdit(session.today().toString(QStringLiteral("yyyy-MM-dd")), this);
    m_date->setObjectName(QStringLiteral("TxtDate"));
    m_date->setMaximumWidth(110);
    // As the stock balance counts them when asked; here by default, so that a voucher just entered counts.
    m_unposted = new QCheckBox(QStringLiteral("包括未记账"), this);
    m_unposted->setObjectName(QStringLiteral("Checjz"));
    m_unposted->setChecked(true);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LblCount"));

    m_model = new RecordSetModel(this);
    // Built from an empty record set only for its columns; exportReport also returns it until a
    // computation succeeds.
    m_table = StockAlerts::table({session.today(), true}, RecordSet());
    m_model->setColumns(modelColumns(m_table));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GridAlerts"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    m_model->applyWidths(m_grid);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("日期"), this));
    filters->addWidget(m_date);
    filters->addSpacing(16);
    filters->addWidget(m_unposted);
    filters->addStretch();
    filters->addWidget(m_count);
    body->addLayout(filters);
    body->addWidget(m_grid, 1);
    resize(900, 560);
    // Runs before the notices are connected, so opening the window computes once for today's date
    // with the switch checked.
    compute();
    // A save elsewhere changes the list: it follows once the save's own work is done.
    // So does a change of the goods' limits or of the stores.
    const auto due = [this] {
        // Notices arriving before the deferred refresh has run add nothing: stockChanged and
        // changed emitted in one pass lead to a single refresh, and refresh clears the flag again.
        if (m_refreshDue) return;
        m_refreshDue = true;
        // Zero delay: the refresh runs from the event loop, after the code that emitted the notice
        // has returned.
        QTimer::singleShot(0, this, &StockAlertsWindow::refresh);
    };
    connect(&session.changes(), &ChangeNotices::stockChanged, this, due);
    connect(&session.changes(), &ChangeNotices::changed, this, due);
}

void StockAlertsWindow::refresh() {
    m_refreshDue = false;
    // An empty m_lastDate means no computation has succeeded yet (for instance the first date was
    // refused), and then there is nothing to repeat.
    if (!m_lastDate.isEmpty()) showAlerts(QDate::fromString(m_lastDate, Qt::ISODate), m_lastUnposted);
}

void StockAlertsWindow::compute() {
    const QString dateText = m_date->text().trimmed();
    if (auto refusal = checkField(QStringLiteral("DATE"), 10, dateText, QStringLiteral("日期"), QStringLiteral("1"))) {
        // On a refused date the previous list, count and stored date stay as they were.
        showRefusal(*refusal, this, m_date);
        return;
    }
    showAlerts(parseDateText(dateText), m_unposted->isChecked());
}

void StockAlertsWindow::showAlerts(const QDate& date, bool unposted) {
    // The stored date and switch are set only after the table call returns, so a failing query
    // leaves refresh and the report on the last good result.
    guard([&] {
        m_table = StockAlerts::table(session().reportConn(), {date, unposted});
        showReportNote();
        m_rows = m_table.rows;
        // Kept as ISO text: refresh parses it back with Qt::ISODate, and the report heading prints
        // it.
        m_lastDate = date.toString(Qt::ISODate);
        m_lastUnposted = unposted;
        m_model->setRecordSet(m_rows);
        m_count->setText(QStringLiteral("预警 %1 项").arg(m_rows.rowCount()));
    });
}

report::ReportDesign StockAlertsWindow::reportDesign() const {
    QStringList lines{QStringLiteral("日期：%1%2").arg(m_lastDate, m_lastUnposted ? QStringLiteral("（包括未记账）") : QString())};
    return columnListDesign(QStringLiteral("库存预警表"), lines,
                            {{QStringLiteral("仓库"), QStringLiteral("仓  库"), 3, {}},
                             {QStringLiteral("headcode"), QStringLiteral("商品编码"), 2, {}},
                             {QStringLiteral("商品名称"), QStringLiteral("商品名称"), 4, {}},
                             {QStringLiteral("单位"), QStringLiteral("单位"), 1, {}},
                             {QStringLiteral("预警"), QStringLiteral("预  警"), 3, {}},
                             {QStringLiteral("结存数量"), QStringLiteral("结存数量"), 2, QStringLiteral("0.00")},
                             {QStringLiteral("储量限额"), QStringLiteral("储量限额"), 2, QStringLiteral("0.00")},
                             {QStringLiteral("差额"), QStringLiteral("差  额"), 2, QStringLiteral("0.00")}},
                            true);
}

void StockAlertsWindow::print(int how) {
    // Prints m_rows, the rows last shown, whatever the boxes hold now.
    guard([&] { report::ReportOutput::run(reportDesign(), m_rows, report::PrintStamp::of(session()), how, this); });
}

std::optional<ReportTable> StockAlertsWindow::exportReport() const { return m_table; }

}  // namespace tv
