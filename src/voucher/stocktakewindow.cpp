/*
 * Runs the stock count window: a header of store, date, category and counter, an entry row for
 * goods and counted quantity, and two grids for the count's lines and the vouchers saved while it
 * runs. Each change goes through m_stocktake (start, enterCount, setCounter, complete, voidCount),
 * and the window then redraws through showCount, reloadList and refresh, which reload the sheet
 * into m_sheet and fill every field from it. m_list holds the counts oldest first and m_pos the
 * row shown, or -1. Entry is keyboard driven: the event filter turns Return in the goods, quantity
 * and counter boxes into their handlers.
 */
#include "voucher/stocktakewindow.h"

#include "core/session/changenotices.h"
#include "core/session/session.h"
#include "core/stock/stockbalance.h"
#include "core/terms/fieldcheck.h"
#include "core/vouchers/postinglock.h"
#include "core/vouchers/voucherlookup.h"
#include "printing/reportlayout.h"
#include "printing/reportoutput.h"
#include "printing/stocktakeprint.h"
#include "widgets/exportaction.h"
#include "exchange/importer.h"
#include "widgets/helpmanual.h"
#include "widgets/importdialog.h"
#include "widgets/picklists.h"
#include "widgets/prompter.h"
#include "widgets/shortcodedialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tv {

const QString StocktakeWindow::kName = QStringLiteral("frmSppd");
const QString StocktakeWindow::kCaption = QStringLiteral("盘点");
// Shown word-wrapped under the header so whoever counts sees how the difference column is
// computed.
const QString StocktakeWindow::kRule = QStringLiteral(
    "盘点期间保存的本仓库单据（日期不晚于盘点日期）：在某商品录入实盘数之前保存的，计入该商品的期间变动（盘点时已看到）；"
    "录入实盘数之后保存的不计入（盘点时还没有发生）。差异 = 实盘数 −（账面数 + 期间变动）。未录入实盘数的商品不调整。");

namespace {

// Rounds to four decimals, then prints up to 15 significant digits: 2.50004 becomes 25000.4,
// rounds to 25000 and prints as 2.5; -0.00001 rounds to -0.0, which the zero test turns into a
// plain 0 so the grid never shows -0.
QString figure(double v) {
    const double r = std::round(v * 10000.0) / 10000.0;
    return QString::number(r == 0 ? 0.0 : r, 'g', 15);
}

// The flags leave out Qt::ItemIsEditable, so a cell can be selected but never edited in place.
QTableWidgetItem* cell(const QString& text, bool number = false) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// A grid with one column per heading, whole-row single selection and no editing; rows are 22 px
// and the last column takes the spare width.
QTableWidget* grid(const QString& name, const QStringList& headings, QWidget* parent) {
    auto* g = new QTableWidget(0, int(headings.size()), parent);
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(headings);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

}  // namespace

// After the UI is built, the two notices keep the shown count current, and the newest count (the
// last row, since reloadList orders oldest first) is shown on opening.
StocktakeWindow::StocktakeWindow(Session& session, QWidget* parent)
    : RecordWindow(session, kName, kCaption, parent), m_stocktake(session) {
    buildUi();
    // Counts and vouchers changed elsewhere (another window, the import, a voucher saved during the count):
    // the count shown follows, its movements included.
    connect(&session.changes(), &ChangeNotices::stocktakeChanged, this, [this](qint64) {
        // The list is reloaded keeping the count shown, so a count started or changed elsewhere
        // appears in the navigator while the same sheet stays on screen.
        guarded(this, [&] { reloadList(m_sheet.header.id); });
    });
    connect(&session.changes(), &ChangeNotices::vouchersChanged, this, [this](const QString&) {
        // Only an open count with an id follows saved vouchers; a closed one is not refreshed by a
        // voucher notice.
        if (m_sheet.header.state == Stocktake::State::Counting && m_sheet.header.id > 0)
            guarded(this, [&] { refresh(); });
    });
    guard([&] {
        // An id of 0 is kept by no row, so this fills the list without showing a count; the line
        // after picks the newest.
        reloadList(0);
        if (m_list.rowCount() > 0) showCount(m_list.value(m_list.rowCount() - 1, 0).toLongLong());
    });
}

// The mask in each entry names the window states, as set by setState, in which it applies:
// complete and void on an open count, printing on an open or closed one. The import entry has no
// handler of its own; buildUi attaches the import to it. Preview passes 1 and print passes 2 to
// actionPrint.
QList<ActionSpec> StocktakeWindow::toolbarActions() {
    using S = QStyle;
    return {
        {"new", "开始盘点", S::SP_FileIcon, QStringLiteral("开始盘点 (Ctrl+N)"), QKeySequence(QStringLiteral("Ctrl+N")),
         ActionSpec::kAlways, [this] { actionStart(); }, true, false, "document-new"},
        {"complete", "完成盘点", S::SP_DialogApplyButton, {}, {}, Counting, [this] { actionComplete(); }, true, false,
         nullptr},
        {"void", "作废", S::SP_TrashIcon, {}, {}, Counting, [this] { actionVoid(); }, true, true, "edit-delete"},
        {"import", "导入", S::SP_ArrowDown, QStringLiteral("导入盘点机或表格里的实盘数"), {}, ActionSpec::kAlways, {}, true,
         false, nullptr},
        {"printview", "预览", S::SP_FileDialogInfoView, {}, {}, Counting | Closed, [this] { actionPrint(1); }, true, false,
         "document-print-preview"},
        {"print", "打印", S::SP_DriveFDIcon, QStringLiteral("打印 (Ctrl+P)"), QKeySequence(QStringLiteral("Ctrl+P")),
         Counting | Closed, [this] { actionPrint(2); }, true, true, "document-print"},
        {"help", "帮助", S::SP_DialogHelpButton, {}, {}, ActionSpec::kAlways, [this] { HelpManual::openFor(this); }, true,
         true, "help-contents"},
        {"exit", "退出", S::SP_DialogCloseButton, {}, {}, ActionSpec::kAlways, [this] { closeWindow(); }, true, false,
         "application-exit"},
    };
}

void StocktakeWindow::buildUi() {
    QToolBar* bar = buildToolbar(toolbarActions(), QStringLiteral("Toolbar1"), 20,
                                 QStringList{QStringLiteral("第一张"), QStringLiteral("上一张"), QStringLiteral("下一张"),
                                             QStringLiteral("最后一张")});
    ExportAction::create(this, this, bar);
    // A file of counted quantities goes into the store's count in progress (a new one when there is none).
    ImportAction::attach(
        action(QStringLiteral("import")), this, exchange::importKind(QStringLiteral("counts")),
        [this] {
            // Counts go to the store of the open count shown; with none shown, to the store chosen
            // in the combo.
            return m_sheet.header.state == Stocktake::State::Counting && m_sheet.header.id > 0 ? m_sheet.header.store
                                                                                             : m_store->currentData().toString();
        },
        [this] {
            const QString store = m_sheet.header.state == Stocktake::State::Counting && m_sheet.header.id > 0
                                      ? m_sheet.header.store
                                      : m_store->currentData().toString();
            // After the import, the store's open count, which the import may have made, is shown.
            guard([&] { showCount(m_stocktake.openCountOf(store)); });
        });
    // 完成盘点 needs its own right besides the window's.
    actions()->setAllowed([this](const QString& key) {
        // Every other action follows the window's own rules; complete also needs
        // Stocktake::kCompleteRight.
        return key != QLatin1String("complete") || PostingLock::holdsRight(session(), Stocktake::kCompleteRight);
    });
    QVBoxLayout* body = layOutUnderToolbar(bar, 6);

    auto* head = new QGridLayout;
    const auto label = [this](const QString& text) { return new QLabel(text, this); };
    const auto box = [this](const QString& name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumWidth(width);
        return e;
    };
    m_store = new QComboBox(this);
    m_store->setObjectName(QStringLiteral("CmbStore"));
    m_store->setMinimumWidth(160);
    m_date = box(QStringLiteral("TxtDate"), 100);
    // A new count defaults to the session's date.
    m_date->setText(session().today().toString(QStringLiteral("yyyy-MM-dd")));
    m_category = box(QStringLiteral("TxtCategory"), 90);
    m_category->setToolTip(QStringLiteral("只盘这一类商品时填商品类别编码，空为全部商品"));
    m_number = box(QStringLiteral("TxtNumber"), 60);
    // The count's number is assigned when it is started and only shown here.
    m_number->setReadOnly(true);
    m_state = label(QString());
    m_state->setObjectName(QStringLiteral("LblState"));
    m_counter = box(QStringLiteral("TxtCounter"), 120);
    m_counter->setToolTip(QStringLiteral("实际盘点的人，回车保存"));
    m_started = label(QString());
    m_started->setObjectName(QStringLiteral("LblStarted"));
    head->addWidget(label(QStringLiteral("仓  库")), 0, 0);
    head->addWidget(m_store, 0, 1);
    head->addWidget(label(QStringLiteral("盘点日期")), 0, 2);
    head->addWidget(m_date, 0, 3);
    head->addWidget(label(QStringLiteral("商品类别")), 0, 4);
    head->addWidget(m_category, 0, 5);
    head->addWidget(label(QStringLiteral("盘点单号")), 1, 0);
    head->addWidget(m_number, 1, 1);
    head->addWidget(label(QStringLiteral("状  态")), 1, 2);
    head->addWidget(m_state, 1, 3);
    head->addWidget(label(QStringLiteral("盘 点 人")), 1, 4);
    head->addWidget(m_counter, 1, 5);
    head->addWidget(m_started, 2, 0, 1, 6);
    // The empty seventh column takes the spare width, keeping the fields at the left.
    head->setColumnStretch(6, 1);
    body->addLayout(head);

    m_rule = label(kRule);
    m_rule->setObjectName(QStringLiteral("LblRule"));
    m_rule->setWordWrap(true);
    body->addWidget(m_rule);

    auto* entry = new QHBoxLayout;
    m_goods = box(QStringLiteral("TxtGoods"), 140);
    m_goods->setToolTip(QStringLiteral("商品编码、简码或名称，回车；扫描枪扫码即可"));
    m_goodsName = label(QString());
    m_goodsName->setObjectName(QStringLiteral("LblGoodsName"));
    m_goodsName->setMinimumWidth(140);
    m_quantity = box(QStringLiteral("TxtQuantity"), 80);
    m_enter = new QPushButton(QStringLiteral("录入"), this);
    m_enter->setObjectName(QStringLiteral("CmdEnter"));
    m_scanAdds = new QCheckBox(QStringLiteral("扫描一次加一"), this);
    m_scanAdds->setObjectName(QStringLiteral("ChkScanAdds"));
    m_scanAdds->setToolTip(QStringLiteral("选中：每扫一次商品，实盘数加一；不选：扫码后输入数量"));
    m_withBook = new QCheckBox(QStringLiteral("打印账面数"), this);
    m_withBook->setObjectName(QStringLiteral("ChkWithBook"));
    m_withBook->setToolTip(QStringLiteral("不选为盲盘表：盘点表不列账面数量"));
    entry->addWidget(label(QStringLiteral("商  品")));
    entry->addWidget(m_goods);
    entry->addWidget(m_goodsName);
    entry->addWidget(label(QStringLiteral("实盘数量")));
    entry->addWidget(m_quantity);
    entry->addWidget(m_enter);
    entry->addWidget(m_scanAdds);
    entry->addStretch(1);
    entry->addWidget(m_withBook);
    body->addLayout(entry);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabPages"));
    m_lines = grid(QStringLiteral("GrdLines"),
                   {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("单位"), QStringLiteral("账面数量"),
                    QStringLiteral("期间变动"), QStringLiteral("实盘数量"), QStringLiteral("差异数量"), QStringLiteral("单价"),
                    QStringLiteral("差异金额"), QStringLiteral("录入人")},
                   m_tabs);
    m_moves = grid(QStringLiteral("GrdMoves"),
                   {QStringLiteral("保存时间"), QStringLiteral("操作"), QStringLiteral("单据"), QStringLiteral("单号"),
                    QStringLiteral("日期"), QStringLiteral("商品"), QStringLiteral("数量"), QStringLiteral("计入差异"),
                    QStringLiteral("操作员")},
                   m_tabs);
    m_tabs->addTab(m_lines, QStringLiteral("盘点明细"));
    m_tabs->addTab(m_moves, QStringLiteral("盘点期间的单据"));
    body->addWidget(m_tabs, 1);
    m_totals = label(QString());
    m_totals->setObjectName(QStringLiteral("LblTotals"));
    body->addWidget(m_totals);

    guard([&] {
        const RecordSet stores = StockBalance::departments(session().db_conn());
        for (int r = 0; r < stores.rowCount(); ++r) {
            const QString code = stores.value(r, QStringLiteral("bmcode")).toString();
            m_store->addItem(code + QLatin1Char(' ') + stores.value(r, QStringLiteral("name")).toString(), code);
        }
    });

    // The filter lets Return in these three boxes run their handlers.
    for (QLineEdit* e : {m_goods, m_quantity, m_counter}) e->installEventFilter(this);
    connect(m_enter, &QPushButton::clicked, this, [this] { quantityEntered(); });
    // A line chosen in the grid: its goods item in the entry, ready for the quantity.
    connect(m_lines, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // Grid rows are filled from m_sheet.lines in the same order, so the row indexes the line;
        // closed counts ignore the double click.
        if (row < 0 || row >= m_sheet.lines.size() || m_sheet.header.state != Stocktake::State::Counting) return;
        m_goods->setText(m_sheet.lines[row].headcode);
        // Setting the code here lets quantityEntered skip the lookup.
        m_goodsCode = m_sheet.lines[row].headcode;
        m_goodsName->setText(m_sheet.lines[row].name);
        m_quantity->setFocus();
    });
    resize(940, 600);
    // Nothing is shown until a count is loaded, which moves the state to Counting or Closed.
    setState(None);
}

// Return or Enter in one of the three boxes runs its handler and is consumed; in any other watched
// object it goes to RecordWindow.
bool StocktakeWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == m_goods) goodsEntered();
            else if (watched == m_quantity) quantityEntered();
            else if (watched == m_counter) counterEntered();
            else return RecordWindow::eventFilter(watched, event);
            return true;
        }
        // Typing a new goods item forgets the one found.
        if (watched == m_goods && !key->text().isEmpty()) m_goodsCode.clear();
    }
    return RecordWindow::eventFilter(watched, event);
}

// Example: if list() gives ids 5, 4, 3, m_list holds 3, 4, 5; a keep of 4 gives m_pos 1 and
// refreshes it, while a keep found in no row leaves m_pos -1 and the widgets as they were.
void StocktakeWindow::reloadList(qint64 keep) {
    const RecordSet all = m_stocktake.list();
    // The list in number order (first = the oldest).
    QVector<QVector<QVariant>> rows;
    for (int r = all.rowCount() - 1; r >= 0; --r) rows << all.row(r);
    m_list = RecordSet(all.columns(), rows);
    m_pos = -1;
    for (int r = 0; r < m_list.rowCount(); ++r)
        if (m_list.value(r, 0).toLongLong() == keep) m_pos = r;
    if (m_pos >= 0) refresh();
    // The navigator gets -1 when no count is shown.
    navigator()->showPosition(m_pos, m_list.rowCount());
}

void StocktakeWindow::moveTo(int button) {
    if (m_list.rowCount() == 0) return;
    // With nothing shown the move is taken from the first row.
    const int to = RecordNavigator::target(button, std::max(m_pos, 0), m_list.rowCount());
    guard([&] { showCount(m_list.value(to, 0).toLongLong()); });
}

// True only when the id is in the reloaded list; a failure inside guard also leaves it false.
bool StocktakeWindow::showCount(qint64 id) {
    bool shown = false;
    guard([&] {
        reloadList(id);
        shown = m_pos >= 0;
    });
    return shown;
}

void StocktakeWindow::refresh() {
    if (m_pos < 0) return;
    // The whole sheet, with lines, movements and totals, is loaded again from the store for the id
    // at m_pos.
    m_sheet = m_stocktake.load(m_list.value(m_pos, 0).toLongLong());
    const Stocktake::Header& h = m_sheet.header;
    const int at = m_store->findData(h.store);
    // A store code missing from the combo leaves its choice as it was.
    if (at >= 0) m_store->setCurrentIndex(at);
    m_date->setText(h.date.toString(QStringLiteral("yyyy-MM-dd")));
    m_category->setText(h.category);
    m_number->setText(QString::number(h.number));
    m_state->setText(Stocktake::stateName(h.state));
    // A refresh from a notice while the counter box has focus keeps what is being typed.
    if (!m_counter->hasFocus()) m_counter->setText(h.counter);
    QString started = QStringLiteral("开始：%1 %2").arg(h.startedBy, h.startedAt);
    if (h.state == Stocktake::State::Completed) {
        started += QStringLiteral("    完成：%1 %2").arg(h.completedBy, h.completedAt);
        // The loss and gain vouchers are present only when completing made them.
        if (h.loss) started += QStringLiteral("    报损单 %1年%2期 %3 号").arg(h.loss->year).arg(h.loss->month).arg(h.loss->dj_id);
        if (h.gain) started += QStringLiteral("    盘盈单 %1年%2期 %3 号").arg(h.gain->year).arg(h.gain->month).arg(h.gain->dj_id);
    } else if (h.state == Stocktake::State::Voided) {
        started += QStringLiteral("    作废：%1 %2").arg(h.completedBy, h.completedAt);
    }
    m_started->setText(started);
    const bool counting = h.state == Stocktake::State::Counting;
    // Entry works only on an open count; a closed or voided one is read-only here.
    for (QWidget* w : std::initializer_list<QWidget*>{m_goods, m_quantity, m_enter, m_counter}) w->setEnabled(counting);
    fillLines();
    fillMoves();
    m_totals->setText(QStringLiteral("共 %1 种商品，已盘 %2 种，差异金额 %3")
                          .arg(m_sheet.lines.size())
                          .arg(m_sheet.countedLines())
                          .arg(QString::number(m_sheet.totalDiffAmount(), 'f', 2)));
    setState(counting ? Counting : Closed);
    // The toolbar is refreshed after the state change, so its actions follow the count's state and
    // the complete right.
    actions()->refresh();
}

void StocktakeWindow::fillLines() {
    m_lines->setRowCount(int(m_sheet.lines.size()));
    for (int r = 0; r < m_sheet.lines.size(); ++r) {
        const Stocktake::Line& l = m_sheet.lines[r];
        const QStringList texts{l.headcode,
                                l.name,
                                l.unit,
                                figure(l.bookCount),
                                figure(l.moved),
                                l.counted ? figure(*l.counted) : QString(),
                                l.diff ? figure(*l.diff) : QString(),
                                QString::number(l.price, 'f', 2),
                                l.diff ? QString::number(l.diffAmount, 'f', 2) : QString(),
                                l.countedBy};
        // Columns 3 to 8, the quantities, price and amount, are right-aligned.
        for (int c = 0; c < texts.size(); ++c) m_lines->setItem(r, c, cell(texts[c], c >= 3 && c <= 8));
    }
    m_lines->resizeColumnsToContents();
}

void StocktakeWindow::fillMoves() {
    m_moves->setRowCount(int(m_sheet.movements.size()));
    for (int r = 0; r < m_sheet.movements.size(); ++r) {
        const Stocktake::Movement& m = m_sheet.movements[r];
        const QStringList texts{m.changedAt, m.action, m.kindName, QString::number(m.number), m.date,
                                m.headcode + QLatin1Char(' ') + m.name, figure(m.count),
                                m.countedIn ? QStringLiteral("计入") : QStringLiteral("不计入"), m.operatorName};
        // Only column 6, the quantity, is a number to right-align.
        for (int c = 0; c < texts.size(); ++c) m_moves->setItem(r, c, cell(texts[c], c == 6));
    }
    m_moves->resizeColumnsToContents();
    // The second tab shows the number of movements, e.g. 盘点期间的单据 (3).
    m_tabs->setTabText(1, QStringLiteral("盘点期间的单据 (%1)").arg(m_sheet.movements.size()));
}

// A refusal that names one of the five fields takes the focus there after the message, if that
// field is enabled; any other field only gets the message.
void StocktakeWindow::showRefusal(const Refusal& r) {
    msgBox(r.text, r.icon, MsgButtons::Ok, this);
    QWidget* to = r.field == Stocktake::StoreField      ? static_cast<QWidget*>(m_store)
                  : r.field == Stocktake::DateField     ? m_date
                  : r.field == Stocktake::CategoryField ? m_category
                  : r.field == Stocktake::GoodsField    ? m_goods
                  : r.field == Stocktake::QuantityField ? m_quantity
                                                        : nullptr;
    if (to && to->isEnabled()) {
        to->setFocus();
        // Line edits have their text selected so the next typing replaces it.
        if (auto* e = qobject_cast<QLineEdit*>(to)) e->selectAll();
    }
}

void StocktakeWindow::actionStart() {
    const QString store = m_store->currentData().toString();
    const QDate date = parseDateText(m_date->text().trimmed());
    Stocktake::Started s;
    // A failure caught by guard ends here with nothing shown.
    if (!guard([&] { s = m_stocktake.start(store, date, m_category->text()); })) return;
    if (s.refusal) {
        // A store already being counted: its count is shown.
        const qint64 open = s.refusal->field == Stocktake::StoreField ? m_stocktake.openCountOf(store) : 0;
        showRefusal(*s.refusal);
        if (open > 0) showCount(open);
        return;
    }
    // A new count is shown with the goods box empty and focused for the first entry.
    showCount(s.id);
    m_goods->clear();
    m_goods->setFocus();
}

bool StocktakeWindow::lookUpGoods() {
    const QString text = m_goods->text().trimmed();
    // An empty box returns false with no message; callers decide what to say.
    if (text.isEmpty()) return false;
    GoodsLookup g = lookupGoods(session().db_conn(), text);
    std::optional<GoodsLookup> found;
    switch (g.found) {
    case GoodsLookup::Found::Barcode:
    case GoodsLookup::Found::ShortCode:
    case GoodsLookup::Found::Code:
    case GoodsLookup::Found::Name: found = g; break;
    case GoodsLookup::Found::SeveralShortCodes: {
        ShortCodeDialog dialog(g.candidates, this);
        if (Prompter::instance().exec(dialog) != QDialog::Accepted || !dialog.choice() || dialog.choice()->isEmpty())
            return false;
        const int row = dialog.list()->currentRow();
        // The selected row is used when its name matches the choice; otherwise the candidate is
        // chosen by the choice text.
        found = row >= 0 && g.candidates.value(row, "name").toString() == *dialog.choice()
                    ? chooseCandidate(g.candidates, row)
                    : chooseCandidate(g.candidates, *dialog.choice());
        break;
    }
    case GoodsLookup::Found::None: break;
    }
    if (!found) {
        // No is the default: it opens the goods picker, while Yes selects the text to be typed
        // again.
        const MsgResult answer = msgBox(QStringLiteral("商品编码错误,'Y'可以重新输入，'N'可以得到帮助！"), MsgIcon::Critical,
                                        MsgButtons::YesNo, this, MsgResult::No);
        if (answer == MsgResult::Yes) {
            m_goods->selectAll();
            m_goods->setFocus();
            return false;
        }
        const auto picked = pickGoods(session(), this);
        if (!picked) return false;
        // The picked item is used as if found by its code.
        found = GoodsLookup{GoodsLookup::Found::Code, picked->code, picked->name, {}, {}, {}};
    }
    m_goodsCode = found->headcode;
    m_goods->setText(found->headcode);
    m_goodsName->setText(found->name);
    return true;
}

void StocktakeWindow::goodsEntered() {
    if (m_sheet.header.state != Stocktake::State::Counting) return;
    bool ok = false;
    guard([&] { ok = lookUpGoods(); });
    if (!ok) return;
    // Without scanning, the item waits for a quantity typed in the next box.
    if (!m_scanAdds->isChecked()) {
        m_quantity->setFocus();
        m_quantity->selectAll();
        return;
    }
    // A scan: one more of the item, and the box is ready for the next scan.
    if (!guardRule([&] { return m_stocktake.enterCount(m_sheet.header.id, m_goodsCode, 1, true); })) return;
    m_goods->clear();
    m_goods->setFocus();
}

void StocktakeWindow::quantityEntered() {
    if (m_sheet.header.state != Stocktake::State::Counting) return;
    if (m_goodsCode.isEmpty()) {
        bool ok = false;
        guard([&] { ok = lookUpGoods(); });
        if (!ok) {
            // A failed lookup has already explained itself unless the goods box is empty, so only
            // that case gets a message.
            if (m_goods->text().trimmed().isEmpty()) {
                msgBox(QStringLiteral("请先输入商品！"), MsgIcon::Exclamation, MsgButtons::Ok, this);
                m_goods->setFocus();
            }
            return;
        }
    }
    const std::optional<double> n = parseNumber(m_quantity->text().trimmed());
    if (!n) {
        showRefusal(Refusal{QStringLiteral("实盘数量 请输入数字！"), MsgIcon::Exclamation, Stocktake::QuantityField});
        return;
    }
    std::optional<Refusal> refused;
    // The goods code and quantity stay in the boxes after a refusal, so the entry can be
    // corrected.
    if (!guard([&] { refused = m_stocktake.enterCount(m_sheet.header.id, m_goodsCode, *n); })) return;
    if (refused) {
        showRefusal(*refused);
        return;
    }
    // The next goods item.
    m_goods->clear();
    m_quantity->clear();
    m_goodsName->clear();
    m_goodsCode.clear();
    m_goods->setFocus();
}

void StocktakeWindow::counterEntered() {
    if (m_sheet.header.state != Stocktake::State::Counting) return;
    std::optional<Refusal> refused;
    // The counter box's text is sent untrimmed; a refusal shows its message and field.
    if (!guard([&] { refused = m_stocktake.setCounter(m_sheet.header.id, m_counter->text()); })) return;
    if (refused) showRefusal(*refused);
    else m_goods->setFocus();
}

void StocktakeWindow::actionComplete() {
    if (m_sheet.header.state != Stocktake::State::Counting) return;
    // 盘点人 typed and not yet entered goes with the count.
    if (m_counter->text().trimmed() != m_sheet.header.counter) counterEntered();
    // Lines with no counted quantity are left unadjusted, and the question says how many.
    const int open = int(m_sheet.lines.size()) - m_sheet.countedLines();
    QString question = QStringLiteral("完成盘点后，盘亏的商品生成报损单，盘盈的商品生成盘盈单，盘点单不能再修改。");
    if (open > 0) question += QStringLiteral("\n有 %1 种商品没有录入实盘数，不作调整。").arg(open);
    question += QStringLiteral("\n是否完成盘点？");
    if (msgBox(question, MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes) return;
    const qint64 id = m_sheet.header.id;
    guard([&] {
        // Each shortfall needs its own Yes; any No ends the lambda, so complete is never called.
        QList<StockCheck::Shortfall> accepted = m_stocktake.completionShortfalls(id);
        for (const StockCheck::Shortfall& s : std::as_const(accepted))
            if (msgBox(s.question(), MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes) return;
        // The accepted shortfalls go with the completion.
        const Stocktake::Completed c = m_stocktake.complete(id, accepted);
        if (c.refusal) {
            showRefusal(*c.refusal);
            return;
        }
        // The completed count is shown before the message naming the vouchers made.
        showCount(id);
        QStringList made;
        if (c.loss) made << QStringLiteral("报损单 %1 号").arg(c.loss->dj_id);
        if (c.gain) made << QStringLiteral("盘盈单 %1 号").arg(c.gain->dj_id);
        msgBox(made.isEmpty() ? QStringLiteral("盘点完成，没有差异。")
                              : QStringLiteral("盘点完成，已生成 %1。").arg(made.join(QStringLiteral("、"))),
               MsgIcon::Information, MsgButtons::Ok, this);
    });
}

void StocktakeWindow::actionVoid() {
    if (m_sheet.header.state != Stocktake::State::Counting) return;
    if (msgBox(QStringLiteral("作废后本盘点单录入的实盘数全部删除，是否作废？"), MsgIcon::Question, MsgButtons::YesNo, this,
               MsgResult::No) != MsgResult::Yes)
        return;
    const qint64 id = m_sheet.header.id;
    // The count is shown again only when voidCount is not refused.
    if (guardRule([&] { return m_stocktake.voidCount(id); })) showCount(id);
}

// Without 打印账面数 the sheet is a blind count, with no book quantity.
report::ReportDesign StocktakeWindow::printDesign() const { return stocktakeDesign(m_sheet, m_withBook->isChecked()); }

RecordSet StocktakeWindow::printRows() const { return stocktakeRows(m_sheet, m_withBook->isChecked()); }

void StocktakeWindow::actionPrint(int how) {
    // Nothing is printed when no count is loaded.
    if (m_sheet.header.id == 0) return;
    guard([&] { report::ReportOutput::run(printDesign(), printRows(), report::PrintStamp::of(session()), how, this); });
}

std::optional<ReportTable> StocktakeWindow::exportReport() const {
    if (m_sheet.header.id == 0) return std::nullopt;
    // A completed count always exports its book quantity, whatever the checkbox says.
    return Stocktake::table(m_sheet, m_withBook->isChecked() || m_sheet.header.state == Stocktake::State::Completed);
}

}  // namespace tv
