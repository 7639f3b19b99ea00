/*
 * Shows the findings of the ledger check in a grid, and prints or exports them. The constructor
 * builds the frame and the columns, then runs check() so the findings show as soon as the window
 * opens. check() keeps the findings for today's date, turns them into the record set the model and
 * the printout share, and states how many were found. A double-click passes the grid row number to
 * openVoucher, which uses it as an index into the findings.
 */
#include "admin/ledgercheckwindow.h"

#include "core/session/session.h"
#include "core/terms/voucherkind.h"
#include "printing/columnlistprint.h"
#include "printing/reportoutput.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"
#include "widgets/voucheropen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTableView>
#include <QVBoxLayout>

namespace tv {

const QString LedgerCheckWindow::kCaption = QStringLiteral("账务检查");
const QString LedgerCheckWindow::kName = QStringLiteral("Form_zwjc");

LedgerCheckWindow::LedgerCheckWindow(Session& session, QWidget* parent)
    : ResultFrame(session, kName, kCaption, parent) {
    QLabel* title = titleLabel(QStringLiteral("账 务 检 查"));
    QVBoxLayout* body = buildFrame(Find::Shown, title, Title::Left);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("LblSummary"));
    m_model = new RecordSetModel(this);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    // Each column's name and its title are the same text. The widths are applied to the grid after
    // setModel.
    m_model->setColumns({{QStringLiteral("检查项目"), QStringLiteral("检查项目"), {}, left, 80, {}},
                         {QStringLiteral("单据类型"), QStringLiteral("单据类型"), {}, left, 90, {}},
                         {QStringLiteral("单据号"), QStringLiteral("单据号"), {}, Qt::AlignRight | Qt::AlignVCenter, 70, {}},
                         {QStringLiteral("日期"), QStringLiteral("日期"), {}, left, 90, {}},
                         {QStringLiteral("期间"), QStringLiteral("期间"), {}, left, 70, {}},
                         {QStringLiteral("对象"), QStringLiteral("对象"), {}, left, 200, {}},
                         {QStringLiteral("说明"), QStringLiteral("说明"), {}, left, 420, {}},
                         {QStringLiteral("处理办法"), QStringLiteral("处理办法"), {}, left, 320, {}}});
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GridFindings"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    m_model->applyWidths(m_grid);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openVoucher(i.row()); });

    auto* head = new QHBoxLayout;
    head->addWidget(m_summary);
    head->addStretch();
    head->addWidget(new QLabel(QStringLiteral("双击单据所在的行打开该单据"), this));
    body->addLayout(head);
    body->addWidget(m_grid, 1);
    resize(980, 560);
    check();
}

void LedgerCheckWindow::check() {
    guard([&] {
        // The check runs against session().today(). The report note is shown before the rows are
        // refreshed.
        m_findings = LedgerCheck::run(session(), session().today());
        showReportNote();
        m_rows = LedgerCheck::rows(m_findings);
        m_model->setRecordSet(m_rows);
        // The summary counts findings, not rows. With no findings it shows the "nothing found"
        // text instead of a count of zero.
        m_summary->setText(m_findings.isEmpty() ? QStringLiteral("未发现问题。")
                                                : QStringLiteral("发现 %1 个问题。").arg(m_findings.size()));
    });
}

bool LedgerCheckWindow::openVoucher(int row) {
    // A row outside the findings, such as -1, opens nothing and returns false.
    if (row < 0 || row >= m_findings.size()) return false;
    const LedgerFinding& f = m_findings[row];
    // The finding's bj and codeId choose which voucher window opens.
    return openVoucherWindow(this, f.bj, f.codeId);
}

report::ReportDesign LedgerCheckWindow::reportDesign() const {
    const QString when = session().now().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The printout keeps seven of the grid's eight columns and leaves out 期间. Its header line
    // joins the check time with the summary text currently shown.
    return columnListDesign(QStringLiteral("账务检查"),
                            {QStringLiteral("检查时间：%1    %2").arg(when, m_summary->text())},
                            {{QStringLiteral("检查项目"), QStringLiteral("项目"), 2, {}},
                             {QStringLiteral("单据类型"), QStringLiteral("单据类型"), 3, {}},
                             {QStringLiteral("单据号"), QStringLiteral("单据号"), 2, {}},
                             {QStringLiteral("日期"), QStringLiteral("日  期"), 3, {}},
                             {QStringLiteral("对象"), QStringLiteral("对  象"), 5, {}},
                             {QStringLiteral("说明"), QStringLiteral("说  明"), 11, {}},
                             {QStringLiteral("处理办法"), QStringLiteral("处理办法"), 8, {}}},
                            true);
}

void LedgerCheckWindow::print(int how) {
    // The print mode is passed through unchanged. The printout uses the same rows as the grid.
    guard([&] { report::ReportOutput::run(reportDesign(), m_rows, report::PrintStamp::of(session()), how, this); });
}

ExportView LedgerCheckWindow::exportView() const {
    // Only the grid is set, so an export takes whatever the grid is showing.
    ExportView v;
    v.grid = m_grid;
    return v;
}

}  // namespace tv
