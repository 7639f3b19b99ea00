/*
 * Department stock balance: a department picked from a list, a date and two switches go to
 * StockBalance::report, whose rows fill a grid with a two-row header and a frozen name column, and
 * whose eight figure totals fill boxes below. The combo's typed text is checked against the
 * department list on Enter or on leaving it, which sets the stored name and the code box. Only a
 * computation that gets past the refusal sets m_computed and the stored department and date, which
 * printing and export use. openStockBalanceWithWait shows a notice while the constructor reads the
 * departments.
 */
#include "reports/stockbalancewindow.h"

#include "core/terms/fieldcheck.h"
#include "core/session/session.h"
#include "printing/reportoutput.h"
#include "reports/mergedgrid.h"
#include "core/reports/resulttext.h"
#include "printing/stockbalanceprint.h"
#include "reports/tworowheader.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

const QString StockBalanceWindow::kCaption = QStringLiteral("收发结存");

QString StockBalanceWindow::kComputeFirst() { return QStringLiteral("请先计算结存！"); }

StockBalanceWindow::StockBalanceWindow(Session& session, QWidget* parent)
    : ResultFrame(session, QStringLiteral("Form_sfjcxs"), kCaption, parent) {
    QLabel* title = titleLabel(QStringLiteral("结 存 账"));
    QVBoxLayout* body = buildFrame(Find::Shown, title, Title::Left);

    m_cmbcode = new QComboBox(this);
    m_cmbcode->setObjectName(QStringLiteral("Cmbcode"));
    m_cmbcode->setEditable(true);
    m_cmbcode->setInsertPolicy(QComboBox::NoInsert);
    m_cmbcode->setMinimumWidth(180);
    // Both are watched: with an editable combo the keys and focus changes go to its line edit.
    m_cmbcode->lineEdit()->installEventFilter(this);
    m_cmbcode->installEventFilter(this);
    m_txtCode = new QLineEdit(this);
    m_txtCode->setObjectName(QStringLiteral("TxtCode"));
    m_txtCode->setReadOnly(true);
    m_txtCode->setMaximumWidth(90);
    m_date = new QLineEdit(this);
    m_date->setObjectName(QStringLiteral("Txtdate_10"));
    m_date->setMaximumWidth(110);
    m_date->installEventFilter(this);
    // Hidden year and month boxes, kept in step with the date box by syncYearMonth.
    m_year = new QLineEdit(this);
    m_year->setObjectName(QStringLiteral("Txtdate_0"));
    m_year->setVisible(false);
    m_month = new QLineEdit(this);
    m_month->setObjectName(QStringLiteral("Txtdate_1"));
    m_month->setVisible(false);
    m_checjz = new QCheckBox(QStringLiteral("包括未记账"), this);
    m_checjz->setObjectName(QStringLiteral("Checjz"));
    m_checkCk = new QCheckBox(QStringLiteral("包括为零的数据"), this);
    m_checkCk->setObjectName(QStringLiteral("Check_ck"));

    m_model = new RecordSetModel(this);
    // The columns of the balance's table (goods name and the eight figures; the code is a file's only).
    m_model->setColumns(modelColumns(StockBalance::table({}, {}, {})));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("FlGridZb"));
    // The two-row header replaces the default one before the model is set; flgrid_set gives it its
    // titles.
    m_header = new TwoRowHeader(m_grid);
    m_grid->setHorizontalHeader(m_header);
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    // The goods name stays in view while the figures scroll sideways.
    m_fixed = new FrozenColumns(m_grid);
    m_fixed->setCount(1);

    auto* filters = new QHBoxLayout;
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    filters->addWidget(label(QStringLiteral("部 门")));
    filters->addWidget(m_cmbcode);
    filters->addWidget(m_txtCode);
    filters->addSpacing(16);
    filters->addWidget(label(QStringLiteral("日期")));
    filters->addWidget(m_date);
    filters->addSpacing(16);
    filters->addWidget(m_checjz);
    filters->addWidget(m_checkCk);
    filters->addStretch();

    auto* totals = new QGridLayout;
    static const char* captions[] = {"上期数量", "领入数量", "报损数量", "结存数量",
                                     "上期金额", "领入金额", "报损金额", "结存金额"};
    // Txtdate(2..9): opening, received, written off, closing; quantity row then amount row.
    static const int figureOf[] = {0, 2, 4, 6, 1, 3, 5, 7};
    // i runs in screen order, quantities in the first row and amounts in the second, while
    // figureOf gives the figure order in which quantity and amount alternate. Example: i = 1,
    // 领入数量, goes in row 0, columns 2 and 3, is named Txtdate_3 and is stored as m_totals[2]; i =
    // 4, 上期金额, goes in row 1, columns 0 and 1, as m_totals[1].
    for (int i = 0; i < 8; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Txtdate_%1").arg(i + 2));
        box->setReadOnly(true);
        box->setAlignment(Qt::AlignRight);
        m_totals[size_t(figureOf[i])] = box;
        totals->addWidget(label(QString::fromUtf8(captions[i])), i / 4, (i % 4) * 2);
        totals->addWidget(box, i / 4, (i % 4) * 2 + 1);
    }

    body->addLayout(filters);
    body->addWidget(m_grid, 1);
    body->addLayout(totals);
    resize(980, 620);

    const QDate today = session.today();
    m_date->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    syncYearMonth();
    // Each department row has a name, shown in the combo, and a bmcode, shown in the code box.
    m_ckRecord = StockBalance::departments(session.db_conn());
    for (int r = 0; r < m_ckRecord.rowCount(); ++r) m_cmbcode->addItem(m_ckRecord.value(r, QStringLiteral("name")).toString());
    flgrid_set();
    txtdate_set();
}

// Each activation puts the first department's name and code back into the boxes; with no
// departments nothing changes.
void StockBalanceWindow::activated() {
    if (m_ckRecord.isEmpty()) return;
    m_cmbcode->setEditText(m_ckRecord.value(0, QStringLiteral("name")).toString());
    m_txtCode->setText(m_ckRecord.value(0, QStringLiteral("bmcode")).toString());
}

bool StockBalanceWindow::eventFilter(QObject* watched, QEvent* event) {
    const bool combo = watched == m_cmbcode || watched == m_cmbcode->lineEdit();
    if (combo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter checks the typed department and, when it is found, moves focus to the grid;
            // the key is consumed whether it is found or not.
            chooseDepartment(true);
            return true;
        }
    }
    // Only the line edit's focus-out counts, and not while the popup list is open or any modal
    // widget is active, such as the message box a wrong department raises.
    if (combo && event->type() == QEvent::FocusOut && watched == m_cmbcode->lineEdit()) {
        // A popup of the combo itself is no leaving.
        if (!m_cmbcode->view()->isVisible() && QApplication::activeModalWidget() == nullptr) chooseDepartment(false);
    }
    if (watched == m_date && event->type() == QEvent::FocusOut) syncYearMonth();
    return ResultFrame::eventFilter(watched, event);
}

bool StockBalanceWindow::chooseDepartment(bool moveFocus) {
    if (m_ckRecord.isEmpty()) return false;
    // findDepartment gives the matching row or a negative number; the found row's name replaces
    // the typed text, so the box shows the department as stored.
    const int r = StockBalance::findDepartment(m_ckRecord, m_cmbcode->currentText());
    if (r < 0) {
        msgBox(StockBalance::kWrongDepartment(), MsgIcon::Critical, MsgButtons::Ok, this);
        return false;
    }
    m_cmbcode->setEditText(m_ckRecord.value(r, QStringLiteral("name")).toString());
    m_txtCode->setText(m_ckRecord.value(r, QStringLiteral("bmcode")).toString());
    if (moveFocus) m_grid->setFocus();
    return true;
}

void StockBalanceWindow::syncYearMonth() {
    const QDate d = parseDateText(m_date->text().trimmed());
    // An unreadable date leaves the year and month boxes as they were.
    if (!d.isValid()) return;
    m_year->setText(QString::number(d.year()));
    m_month->setText(QString::number(d.month()));
}

void StockBalanceWindow::flgrid_set() {
    // Column 0 has the same title in both rows, so it is drawn as one tall cell; the others pair
    // up, e.g. columns 1 and 2 share one " 上期" cell over 数  量 and 金  额.
    m_header->setTitles({QStringLiteral("  商品名称"), QStringLiteral(" 上期"), QStringLiteral(" 上期"),
                         QStringLiteral(" 领入"), QStringLiteral(" 领入"), QStringLiteral(" 报损"),
                         QStringLiteral(" 报损"), QStringLiteral(" 结余"), QStringLiteral(" 结余")},
                        {QStringLiteral("  商品名称"), QStringLiteral("数  量"), QStringLiteral("金  额"),
                         QStringLiteral("数  量"), QStringLiteral("金  额"), QStringLiteral("数  量"),
                         QStringLiteral("金  额"), QStringLiteral("数  量"), QStringLiteral("金  额")});
    m_model->applyWidths(m_grid);
}

void StockBalanceWindow::txtdate_set() {
    for (QLineEdit* b : m_totals) b->clear();
}

void StockBalanceWindow::sfjc() {
    // Without departments Find does nothing at all, not even a message.
    if (m_ckRecord.isEmpty()) return;
    const StockBalance::Filter filter{m_cmbcode->currentText(), m_date->text(), m_checjz->isChecked(),
                                      m_checkCk->isChecked()};
    guard([&] {
        StockBalance::Report r = StockBalance::report(session().reportConn(), m_ckRecord, filter);
        showReportNote();
        // The resolved department is shown even when the report is then refused, e.g. for its
        // date.
        if (!r.departmentCode.isEmpty()) {
            m_cmbcode->setEditText(r.departmentName);
            m_txtCode->setText(r.departmentCode);
            syncYearMonth();
        }
        if (r.refusal) {
            // Only a refusal of the date gets a focus target; other refusals leave focus where it
            // is.
            showRefusal(*r.refusal, this, r.refusal->field == StockBalance::Date ? m_date : nullptr);
            return;
        }
        // Set only past a refusal, so a refused Find keeps the previous result for printing and
        // export.
        m_last = std::move(r.result);
        m_table = std::move(r.table);
        m_computed = true;
        m_lastDepartment = r.departmentName;
        m_lastDate = filter.date.trimmed();
        // m_last.totals is in figure order, the order m_totals uses, and each is shown rounded to
        // two places.
        for (int i = 0; i < 8; ++i) m_totals[size_t(i)]->setText(roundedTotal(m_last.totals[size_t(i)], QStringLiteral("0.00")));
        m_model->setRecordSet(m_table.rows);
        // Titles and widths are set again once the model holds the new rows.
        flgrid_set();
    });
}

report::ReportDesign StockBalanceWindow::reportDesign() const {
    std::array<QString, 8> totals;
    // The report takes the totals as shown on screen, already rounded.
    for (int i = 0; i < 8; ++i) totals[size_t(i)] = m_totals[size_t(i)]->text();
    return stockBalanceReportDesign(m_lastDepartment, m_lastDate, totals);
}

void StockBalanceWindow::print_set(int printlx) {
    // Before the first computation there is nothing to print: an empty table would look like a balance.
    if (!m_computed) {
        msgBox(kComputeFirst(), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    // Prints m_last.rows, the rows of the last computation that got past the refusal.
    guard([&] { report::ReportOutput::run(reportDesign(), m_last.rows, report::PrintStamp::of(session()), printlx, this); });
}

QWidget* openStockBalanceWithWait(Session& session, QWidget* parent) {
    auto* wait = new QLabel(QStringLiteral("正在读入帐务信息，请稍候..."), parent,
                            Qt::Tool | Qt::FramelessWindowHint);
    wait->setObjectName(QStringLiteral("Form_sfjcxs_wait"));
    wait->setAttribute(Qt::WA_DeleteOnClose);
    wait->setMargin(18);
    wait->setStyleSheet(QStringLiteral("background:#fffbe6; border:1px solid #b9a55a; font-size:14px;"));
    wait->adjustSize();
    if (parent) wait->move(parent->mapToGlobal(parent->rect().center()) - wait->rect().center());
    wait->show();
    // Lets the label paint before the constructor's database work holds the thread; user input is
    // not processed meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QWidget* window = nullptr;
    try {
        window = new StockBalanceWindow(session);
    } catch (...) {
        wait->close();
        throw;
    }
    wait->close();
    return window;
}

std::optional<ReportTable> StockBalanceWindow::exportReport() const {
    // Before the first computation the columns alone.
    return m_computed ? m_table : StockBalance::table({}, {}, {});
}

}  // namespace tv
