/*
 * Lists voucher change records filtered by date range, operator, voucher kind and voucher number,
 * with export and print. The constructor builds the filter row and the grid, presets the dates to
 * the current month and runs a first reload. showVoucher presets the filters for one voucher and
 * keeps its year and month aside, and reload passes that period on as a filter. Any change the
 * operator makes to a filter sets m_year back to 0, which drops the period. reload fills m_rows,
 * which feeds both the grid model and printing, and filterText describes the filters in the export
 * and print headings.
 */
#include "voucher/voucherhistorywindow.h"

#include "core/vouchers/numbering.h"
#include "core/session/session.h"
#include "core/terms/voucherkind.h"
#include "printing/reportoutput.h"
#include "printing/voucherhistoryprint.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace tv {

const QString VoucherHistoryWindow::kName = QStringLiteral("Form_djxgjl");
const QString VoucherHistoryWindow::kCaption = QStringLiteral("单据修改记录");

VoucherHistoryWindow::VoucherHistoryWindow(Session& session, QWidget* parent)
    : ResultFrame(session, kName, kCaption, parent) {
    QLabel* title = titleLabel(kCaption);
    QVBoxLayout* body = buildFrame(Find::Shown, title, Title::Left);

    auto box = [this](const char* name, int width) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMaximumWidth(width);
        // Enter in any text box runs the frame's "Find" action, the same action the Find command
        // runs.
        connect(b, &QLineEdit::returnPressed, this, [this] { runAction(QStringLiteral("Find")); });
        return b;
    };
    m_from = box("TxtFrom", 110);
    m_to = box("TxtTo", 110);
    m_number = box("TxtNumber", 90);
    m_operator = new QComboBox(this);
    m_operator->setObjectName(QStringLiteral("CmbOperator"));
    // Index 0 means every operator, so reload and filterText treat only an index above 0 as a
    // chosen operator.
    m_operator->addItem(QStringLiteral("全部"));
    m_operator->addItems(VoucherHistory::operatorNames(session.db_conn()));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("CmbKind"));
    // The "all kinds" item carries an empty string as its data; the other items carry their kind's
    // bj, which showVoucher finds with findData.
    m_kind->addItem(QStringLiteral("全部"), QString());
    for (const VoucherKind* k : VoucherKind::all()) m_kind->addItem(k->caption, k->bj);
    // A filter changed by hand leaves one voucher's period.
    for (QLineEdit* b : {m_from, m_to, m_number}) connect(b, &QLineEdit::textEdited, this, [this] { m_year = 0; });
    // activated fires only on the operator's choice, so the setCurrentIndex calls in showVoucher
    // keep the period they set.
    for (QComboBox* c : {m_operator, m_kind}) connect(c, &QComboBox::activated, this, [this] { m_year = 0; });

    auto* filters = new QHBoxLayout;
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    filters->addWidget(label(QStringLiteral("日期从")));
    filters->addWidget(m_from);
    filters->addWidget(label(QStringLiteral("到")));
    filters->addWidget(m_to);
    filters->addSpacing(12);
    filters->addWidget(label(QStringLiteral("操作员")));
    filters->addWidget(m_operator);
    filters->addSpacing(12);
    filters->addWidget(label(QStringLiteral("类别")));
    filters->addWidget(m_kind);
    filters->addSpacing(12);
    filters->addWidget(label(QStringLiteral("单据号")));
    filters->addWidget(m_number);
    filters->addStretch();

    m_model = new RecordSetModel(this);
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    // The changes column is given width 0 here because, as the last section, it is stretched to
    // the remaining width. Column 5 (dj_id) is the column exportView marks as numeric.
    m_model->setColumns({{QStringLiteral("changed_at"), QStringLiteral("时间"), {}, left, 150, {}},
                         {QStringLiteral("czyname"), QStringLiteral("操作员"), {}, left, 80, {}},
                         {QStringLiteral("action"), QStringLiteral("操作"), {}, left, 70, {}},
                         {QStringLiteral("kind_name"), QStringLiteral("类别"), {}, left, 90, {}},
                         {QStringLiteral("period"), QStringLiteral("期间"), {}, left, 70, {}},
                         {QStringLiteral("dj_id"), QStringLiteral("单据号"), {}, Qt::AlignRight | Qt::AlignVCenter, 60, {}},
                         {QStringLiteral("rc"), QStringLiteral("单据日期"), {}, left, 90, {}},
                         {QStringLiteral("summary"), QStringLiteral("变动"), {}, left, 200, {}},
                         {QStringLiteral("changes"), QStringLiteral("修改内容"), {}, left, 0, {}}});
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GridHistory"));
    m_grid->setModel(m_model);
    setUpResultGrid(m_grid);
    m_model->applyWidths(m_grid);
    // 修改内容 takes the width the other columns leave, its lines wrapped, each row as high as its text:
    // a change of several fields and lines is read whole without scrolling sideways.
    m_grid->setWordWrap(true);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    body->addLayout(filters);
    body->addWidget(m_grid, 1);
    resize(1180, 600);

    // The current month to today.
    const QDate today = session.today();
    // The range runs from the first day of today's month to today, in the same yyyy-MM-dd form
    // that reload parses back.
    m_from->setText(QDate(today.year(), today.month(), 1).toString(QStringLiteral("yyyy-MM-dd")));
    m_to->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    guard([this] { reload(); });
}

void VoucherHistoryWindow::showVoucher(const QString& bj, int year, const QString& month, int number) {
    // The dates are cleared so that only the kind, the number and the period select rows. setText
    // and setCurrentIndex do not emit textEdited or activated, so m_year survives them.
    m_from->clear();
    m_to->clear();
    m_operator->setCurrentIndex(0);
    const int k = m_kind->findData(bj);
    // A bj that no item holds falls back to index 0, all kinds.
    m_kind->setCurrentIndex(k < 0 ? 0 : k);
    m_number->setText(QString::number(number));
    m_year = year;
    m_month = month;
    guard([this] { reload(); });
}

void VoucherHistoryWindow::reload() {
    VoucherHistory::Filter f;
    for (QLineEdit* b : {m_from, m_to}) {
        const QString text = b->text().trimmed();
        // An empty box leaves that end of the range open. An unparseable box stops reload, and the
        // grid keeps the rows of the previous reload.
        if (text.isEmpty()) continue;
        const QDate d = parseVoucherDate(text);
        if (!d.isValid()) {
            msgBox(text + QStringLiteral(" 不是日期，请重新输入！"), MsgIcon::Exclamation, MsgButtons::Ok, this);
            b->setFocus();
            return;
        }
        (b == m_from ? f.from : f.to) = d;
    }
    const QString number = m_number->text().trimmed();
    if (!number.isEmpty()) {
        bool ok = false;
        f.dj_id = number.toInt(&ok);
        // Text such as "12a", "0" or "-3" is refused. An empty box leaves dj_id at its default
        // value.
        if (!ok || f.dj_id <= 0) {
            msgBox(QStringLiteral("单据号应为正整数，请重新输入！"), MsgIcon::Exclamation, MsgButtons::Ok, this);
            m_number->setFocus();
            return;
        }
    }
    if (m_operator->currentIndex() > 0) f.operatorName = m_operator->currentText();
    f.bj = m_kind->currentData().toString();
    f.year = m_year;
    f.month = m_month;
    // The rows are kept in m_rows because printList prints this set, not a fresh query.
    m_rows = VoucherHistory::list(session().db_conn(), f);
    m_model->setRecordSet(m_rows);
}

QString VoucherHistoryWindow::filterText() const {
    QStringList parts;
    if (!m_from->text().trimmed().isEmpty() || !m_to->text().trimmed().isEmpty())
        parts << QStringLiteral("日期 %1 至 %2").arg(m_from->text().trimmed(), m_to->text().trimmed());
    if (m_operator->currentIndex() > 0) parts << QStringLiteral("操作员 ") + m_operator->currentText();
    if (m_kind->currentIndex() > 0) parts << QStringLiteral("类别 ") + m_kind->currentText();
    // The period is shown only while the one-voucher filter set by showVoucher is still active.
    if (m_year != 0) parts << QStringLiteral("期间 %1-%2").arg(m_year).arg(m_month);
    if (!m_number->text().trimmed().isEmpty()) parts << QStringLiteral("单据号 ") + m_number->text().trimmed();
    // When no filter is set, the text is "全部".
    return parts.isEmpty() ? QStringLiteral("全部") : parts.join(QStringLiteral("  "));
}

ExportView VoucherHistoryWindow::exportView() const {
    ExportView v;
    v.grid = m_grid;
    // Column 5 (单据号) is exported as a number; the other columns use the view's default kind.
    v.kinds = {{5, exchange::CellKind::Number}};
    return v;
}

report::ReportDesign VoucherHistoryWindow::reportDesign() const { return voucherHistoryReportDesign(filterText()); }

void VoucherHistoryWindow::printList(int how) {
    // Prints the rows of the last reload under the current filterText. A filter changed without a
    // Find since then is named in the heading but does not affect the rows.
    guard([&] { report::ReportOutput::run(reportDesign(), m_rows, report::PrintStamp::of(session()), how, this); });
}

}  // namespace tv
