#include "masterdata/openingbalancewindow.h"

#include "core/terms/numberformat.h"
#include "core/session/changenotices.h"
#include "core/stock/openingbalances.h"
#include "core/session/session.h"
#include "core/vouchers/voucherlookup.h"
#include "masterdata/entryselection.h"
#include "printing/openingbalanceprint.h"
#include "widgets/helpmanual.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"
#include "widgets/exportaction.h"
#include "widgets/importdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <variant>

namespace tv {

const QString OpeningBalanceWindow::kCaption = QStringLiteral("商品期初余额");

namespace {

QTableView* makeGrid(const QString& name, RecordSetModel* model, QWidget* parent) {
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setAlternatingRowColors(true);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->horizontalHeader()->setStretchLastSection(true);
    model->applyWidths(g);
    return g;
}

// A stored number as the panel shows it: empty for Null, plain decimals (100000, not 1e+05).
QString valueText(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return report::formatNumber(v.toDouble(), {});
    return v.toString();
}

}  // namespace

OpeningBalanceWindow::OpeningBalanceWindow(Session& session, QWidget* parent)
    : RecordWindow(session, QStringLiteral("Form_spqclr"), kCaption, parent) {
    buildUi();
    // The departments that hold stock, as chosen at login.
    const RecordSet& depts = session.rs_lybm;
    for (int r = 0; r < depts.rowCount(); ++r)
        m_dept->addItem(depts.value(r, "name").toString(), depts.value(r, "bmcode").toString());
    if (m_dept->count() > 0) m_dept->setCurrentIndex(0);
    loadDepartment();
    kongjian_enabled(false);
    watchActivation();
}

// Go is 数据导入 (its menu offers 导出模板); Help has no pages yet. The keys the tooltips name work while the
// window has the focus, as in the dictionary windows.
QList<ActionSpec> OpeningBalanceWindow::toolbarActions() {
    using S = QStyle;
    const QKeySequence none;
    return {
        {"Go", "导入", S::SP_ArrowDown, QStringLiteral("数据导入"), none, Browsing},
        {"PrintView", "预览", S::SP_FileDialogContentsView, QStringLiteral("打印预览"), none, Browsing,
         [this] { print_set(1); }},
        {"print", "打印", S::SP_DialogSaveButton, QStringLiteral("打印 Ctrl+P"), QKeySequence(Qt::CTRL | Qt::Key_P), Browsing,
         [this] { print_set(2); }, true, true},
        {"Add", "增加", S::SP_FileIcon, QStringLiteral("增加 Ctrl+N"), QKeySequence(Qt::CTRL | Qt::Key_N), Browsing,
         [this] { sp_add(); }},
        {"Save", "保存", S::SP_DialogApplyButton, QStringLiteral("保存 Ctrl+W"), QKeySequence(Qt::CTRL | Qt::Key_W), Adding,
         [this] { sp_save(); }},
        {"Dele", "删除", S::SP_TrashIcon, QStringLiteral("删除"), none, Browsing, [this] { sp_dele(); }},
        {"Find", "查找", S::SP_FileDialogDetailedView, QStringLiteral("查找 Ctrl+F"), QKeySequence(Qt::CTRL | Qt::Key_F),
         Browsing, [this] { find_set(); }, true, true},
        {"Help", "帮助", S::SP_DialogHelpButton, QStringLiteral("帮助 F1"), none, ActionSpec::kAlways,
         [this] { HelpManual::openFor(this); }},
        {"Calc", "计算器", S::SP_ComputerIcon, QStringLiteral("计算器 F9"), QKeySequence(Qt::Key_F9), ActionSpec::kAlways,
         [this] { startCalculator(session().db_path); }, true, true},
        {"Quit", "退出", S::SP_DialogCloseButton, QStringLiteral("退出 Ctrl+Q"), QKeySequence(Qt::CTRL | Qt::Key_Q),
         Browsing, [this] { closeWindow(); }},
    };
}

void OpeningBalanceWindow::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);

    outer->addWidget(buildToolbar(toolbarActions(), QStringLiteral("Toolbar"), 20, QStringList{}));
    actions()->toolbar()->insertAction(action(QStringLiteral("PrintView")), ExportAction::create(this, this));
    // A file without a store column fills the chosen store; the store's lines are read again afterwards.
    ImportAction::attach(action(QStringLiteral("Go")), this, exchange::importKind(QStringLiteral("opening")), [this] { return department(); },
                         [this] { loadDepartment(); });

    auto* deptRow = new QHBoxLayout;
    deptRow->setContentsMargins(10, 0, 10, 0);
    auto* deptLabel = new QLabel(QStringLiteral("部门"), this);
    deptLabel->setObjectName(QStringLiteral("Label1"));
    m_dept = new QComboBox(this);
    m_dept->setObjectName(QStringLiteral("cmbcode"));
    m_dept->setMinimumWidth(220);
    deptLabel->setBuddy(m_dept);
    connect(m_dept, &QComboBox::activated, this, [this](int index) { chooseDepartment(index); });
    deptRow->addWidget(deptLabel);
    deptRow->addWidget(m_dept);
    deptRow->addSpacing(24);
    // 商品定位: a goods item scanned or typed here (barcode, code, short code or name) becomes the current
    // line, its quantity ready to be typed.
    auto* scanLabel = new QLabel(QStringLiteral("商品定位"), this);
    scanLabel->setObjectName(QStringLiteral("Label2"));
    m_scan = new QLineEdit(this);
    m_scan->setObjectName(QStringLiteral("txtGoodsScan"));
    m_scan->setPlaceholderText(QStringLiteral("扫描条码或输入编码、简码、名称"));
    m_scan->setMinimumWidth(220);
    scanLabel->setBuddy(m_scan);
    connect(m_scan, &QLineEdit::returnPressed, this, [this] { locateGoods(); });
    deptRow->addWidget(scanLabel);
    deptRow->addWidget(m_scan);
    deptRow->addStretch(1);
    outer->addLayout(deptRow);

    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("SSTab1"));
    outer->addWidget(m_tab, 1);

    // Data entry: the short list on the left, the panel on the right.
    auto* entry = new QWidget;
    auto* entryLayout = new QHBoxLayout(entry);
    entryLayout->setContentsMargins(8, 8, 8, 8);
    m_modelDy = new RecordSetModel(this);
    m_modelDy->setColumns({{QStringLiteral("name"), QStringLiteral("   商品名称"), {}, Qt::AlignLeft | Qt::AlignVCenter, 200, {}},
                           {QStringLiteral("count"), QStringLiteral("   数     量"), {}, Qt::AlignRight | Qt::AlignVCenter, 0, {}}});
    m_gridDy = makeGrid(QStringLiteral("daGridDy"), m_modelDy, entry);
    entryLayout->addWidget(m_gridDy, 1);

    auto* panel = new QWidget(entry);
    panel->setObjectName(QStringLiteral("Picture2"));
    auto* form = new QGridLayout(panel);
    form->setContentsMargins(12, 4, 4, 4);
    form->setVerticalSpacing(10);
    const char* captions[] = {" 商品编码", " 商品名称", " 数    量", " 单    价", " 金    额"};
    for (int i = 0; i < 5; ++i) {
        auto* caption = new QLabel(QString::fromUtf8(captions[i]), panel);
        caption->setObjectName(QStringLiteral("Label3_%1").arg(i));
        auto* box = new QLineEdit(panel);
        box->setObjectName(QStringLiteral("Text1_%1").arg(i));
        box->setMinimumWidth(200);
        if (i <= 1) box->setReadOnly(true);
        if (i >= 2) box->setAlignment(Qt::AlignRight);
        caption->setBuddy(box);
        connect(box, &QLineEdit::returnPressed, this, [this, i] { onEnter(i); });
        if (i >= 2) {
            box->installEventFilter(this);
            EntrySelection::install(box);
        }
        form->addWidget(caption, i, 0);
        form->addWidget(box, i, 1);
        m_text.append(box);
    }
    form->setRowStretch(5, 1);
    entryLayout->addWidget(panel);
    m_tab->addTab(entry, QStringLiteral("数据录入"));

    m_modelLy = new RecordSetModel(this);
    m_modelLy->setColumns(modelColumns(OpeningBalances::table(RecordSet(), {})));
    auto* browse = new QWidget;
    auto* browseLayout = new QVBoxLayout(browse);
    browseLayout->setContentsMargins(8, 8, 8, 8);
    m_gridLy = makeGrid(QStringLiteral("DaGridLy"), m_modelLy, browse);
    browseLayout->addWidget(m_gridLy);
    m_tab->addTab(browse, QStringLiteral("数据浏览"));

    for (QTableView* g : {m_gridDy, m_gridLy})
        connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    if (m_syncing || !current.isValid()) return;
                    goToLine(current.row());
                });
    resize(820, 560);
}

QString OpeningBalanceWindow::department() const { return m_dept->currentData().toString(); }

void OpeningBalanceWindow::chooseDepartment(int index) {
    if (index == m_deptIndex) return;
    // Values typed on the current line are asked about as on closing; Cancel keeps the store.
    if (hasUnsavedInput() && !resolveUnsavedInput()) {
        m_dept->setCurrentIndex(m_deptIndex);
        return;
    }
    leaveAdd();
    loadDepartment();
}

void OpeningBalanceWindow::loadDepartment() {
    m_deptIndex = m_dept->currentIndex();
    guard([this] {
        const QString code = department();
        showLines(code.isEmpty() ? RecordSet() : OpeningBalances(session().db_conn()).loadDepartment(code), 0);
    });
    applyLock();
}

void OpeningBalanceWindow::activated() { applyLock(); }

void OpeningBalanceWindow::applyLock() {
    guard([this] { m_closed = OpeningBalances::changeRefusal(session().db_conn()); });
    const bool locked = m_closed.has_value();
    for (int i = 2; i < 5; ++i) m_text[i]->setReadOnly(locked);
    // What was typed cannot be stored any more.
    if (locked && (m_adding || hasUnsavedInput())) revertLine();
}

bool OpeningBalanceWindow::refusedWrite(const Refusal& refusal) {
    refuse(refusal);
    // A period closed meanwhile (the write's own check): the lines are read-only from now on.
    applyLock();
    return false;
}

bool OpeningBalanceWindow::refuseWhileClosed() {
    if (!m_closed) return false;
    refuse(*m_closed);
    return true;
}

void OpeningBalanceWindow::showLines(RecordSet rs, int row) {
    m_lines = std::move(rs);
    m_syncing = true;
    m_modelDy->setRecordSet(m_lines);
    m_modelLy->setRecordSet(m_lines);
    m_syncing = false;
    setCurrentLine(m_lines.isEmpty() ? -1 : std::clamp(row, 0, m_lines.rowCount() - 1));
}

void OpeningBalanceWindow::setCurrentLine(int row) {
    m_current = row;
    m_lines.setPosition(row);
    selectInLists(row);
    fillPanel();
    cmd_yd();
}

void OpeningBalanceWindow::selectInLists(int row) {
    m_syncing = true;
    for (QTableView* g : {m_gridDy, m_gridLy}) {
        auto* model = static_cast<RecordSetModel*>(g->model());
        if (row < 0) {
            g->selectionModel()->clear();
            continue;
        }
        // The model hands rows out in batches: fetch up to the line before selecting it.
        while (model->rowCount() <= row && model->canFetchMore({})) model->fetchMore({});
        const QModelIndex idx = model->index(row, 0);
        g->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        g->scrollTo(idx);
    }
    m_syncing = false;
}

void OpeningBalanceWindow::fillPanel() {
    const bool has = m_current >= 0 && m_current < m_lines.rowCount();
    const char* cols[] = {"headcode", "name", "count", "price", "amount"};
    for (int i = 0; i < 5; ++i) {
        m_text[i]->setText(has ? valueText(m_lines.value(m_current, QString::fromLatin1(cols[i]))) : QString());
        // The box keeping the focus shows the new line's value selected, as if it had been entered.
        if (i >= 2 && m_text[i]->hasFocus()) m_text[i]->selectAll();
    }
}

bool OpeningBalanceWindow::goToLine(int row) {
    if (row < 0 || row >= m_lines.rowCount()) return false;
    if (row == m_current && !m_adding) return true;
    const QString targetId = m_lines.value(row, "id").toString();
    // Typed values are stored before another line is shown; refused, the line stays current.
    if (!settleLine()) {
        selectInLists(m_current);  // the panel keeps what was typed
        return false;
    }
    const int target = m_lines.indexOf(QStringLiteral("id"), targetId);
    setCurrentLine(target >= 0 ? target : std::clamp(row, 0, m_lines.rowCount() - 1));
    return true;
}

bool OpeningBalanceWindow::settleLine() {
    settleAmount();
    if (!hasUnsavedInput()) {
        leaveAdd();
        return true;
    }
    return m_adding ? sp_save() : writeCurrent();
}

void OpeningBalanceWindow::revertLine() {
    leaveAdd();
    fillPanel();
}

bool OpeningBalanceWindow::eventFilter(QObject* watched, QEvent* event) {
    // The boxes send events while they are still being made: the value boxes may not be there yet.
    if (m_text.size() <= 4) return RecordWindow::eventFilter(watched, event);
    const bool valueBox = watched == m_text[2] || watched == m_text[3] || watched == m_text[4];
    // A key that would change a read-only value says why it does not.
    if (m_closed && valueBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool edits = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                           (!key->text().isEmpty() && key->text().at(0).isPrint() &&
                            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
        if (edits) {
            refuseWhileClosed();
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && (watched == m_text[2] || watched == m_text[3])) sjjs();
    // Esc gives up the values typed on the line: the stored ones are shown again.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (watched == m_text[2] || watched == m_text[3] || watched == m_text[4])) {
        revertLine();
        return true;
    }
    return RecordWindow::eventFilter(watched, event);
}

void OpeningBalanceWindow::settleAmount() {
    // A toolbar button or the window's close takes no focus: a quantity or price still in its box counts
    // as if the box had been left, so the amount stored follows it.
    QWidget* f = QApplication::focusWidget();
    if (f == m_text[2] || f == m_text[3]) sjjs();
}

void OpeningBalanceWindow::sjjs() {
    if (m_text[2]->text().isEmpty() || m_text[3]->text().isEmpty()) return;
    if (const auto amount = OpeningBalances::amountText(m_text[2]->text(), m_text[3]->text()))
        m_text[4]->setText(*amount);
}

void OpeningBalanceWindow::onEnter(int box) {
    if (box >= 2 && refuseWhileClosed()) return;
    switch (box) {
    case 1:
        m_text[2]->setFocus();
        break;
    case 2:
        m_text[3]->setFocus();
        break;
    case 3:
        if (m_text[3]->text().isEmpty()) {
            msgBox(QStringLiteral("单价不能为空！"), MsgIcon::Exclamation, MsgButtons::Ok, this);
            m_text[3]->setFocus();
            return;
        }
        m_text[4]->setFocus();
        break;
    case 4:
        if (m_adding) sp_save();
        else storeCurrent();
        break;
    default:
        break;
    }
}

bool OpeningBalanceWindow::refuse(const Refusal& refusal) {
    // The panel's boxes Text1_0..4 are the fields by their number; the store is the department list.
    QWidget* focus = refusal.field == OpeningField::Store ? static_cast<QWidget*>(m_dept) : m_text.value(refusal.field);
    showRefusal(refusal, this, focus);
    return false;
}


bool OpeningBalanceWindow::writeCurrent() {
    if (m_text[0]->text().isEmpty() || m_current < 0 || m_current >= m_lines.rowCount()) return false;
    const auto checked = OpeningBalances::checkValues(m_text[2]->text(), m_text[3]->text(), m_text[4]->text());
    if (const auto* r = std::get_if<Refusal>(&checked)) return refuse(*r);
    const OpeningValues values = std::get<OpeningValues>(checked);
    const qint64 id = m_lines.value(m_current, "id").toLongLong();
    const int row = m_current;
    std::optional<Refusal> refused;
    const bool stored = guard([&] {
        OpeningBalances ob(session().db_conn());
        refused = ob.storeLine(id, values);
        if (refused) return;
        session().changes().tellOpening();
        // The lists show what is stored: the line is read again.
        const RecordSet stored = ob.line(id);
        if (stored.isEmpty()) {
            showLines(ob.lines(department()), row);
            return;
        }
        m_lines.setRow(row, stored.row(0));
        m_modelDy->setRow(row, stored.row(0));
        m_modelLy->setRow(row, stored.row(0));
        setCurrentLine(row);
    });
    if (refused) return refusedWrite(*refused);
    return stored;
}

bool OpeningBalanceWindow::storeCurrent() {
    const int row = m_current;
    if (!writeCurrent()) return false;
    // Then the next line is current.
    if (m_current == row && row < m_lines.rowCount() - 1) setCurrentLine(row + 1);
    m_text[2]->setFocus();
    m_text[2]->selectAll();
    return true;
}

void OpeningBalanceWindow::sp_add() {
    if (refuseWhileClosed()) return;
    // Values typed on the current line are stored before the new line starts.
    if (!settleLine()) return;
    m_adding = true;
    kongjian_enabled(true);
    // The new line is for the goods item of the current line.
    for (int i = 2; i < 5; ++i) m_text[i]->clear();
    m_text[2]->setFocus();
}

bool OpeningBalanceWindow::sp_save() {
    if (!m_adding) return false;
    settleAmount();
    if (m_text[0]->text().isEmpty())
        return refuse(Refusal{QStringLiteral("商品编码不能为空！"), MsgIcon::Exclamation, kNoField});
    const auto checked = OpeningBalances::checkValues(m_text[2]->text(), m_text[3]->text(), m_text[4]->text());
    if (const auto* r = std::get_if<Refusal>(&checked)) return refuse(*r);
    const OpeningValues values = std::get<OpeningValues>(checked);
    const QString headcode = m_text[0]->text();
    std::optional<Refusal> refused;
    const bool ok = guard([&] {
        OpeningBalances ob(session().db_conn());
        qint64 id = 0;
        refused = ob.addLine(headcode, department(), values, &id);
        if (refused) return;
        session().changes().tellOpening();
        m_adding = false;
        kongjian_enabled(false);
        RecordSet rs = ob.lines(department());
        const int row = rs.indexOf(QStringLiteral("id"), QString::number(id));
        showLines(std::move(rs), row);
        m_text[2]->setFocus();
    });
    if (refused) return refusedWrite(*refused);
    return ok;
}

void OpeningBalanceWindow::leaveAdd() {
    if (!m_adding) return;
    m_adding = false;
    kongjian_enabled(false);
    fillPanel();
}

void OpeningBalanceWindow::sp_dele() {
    if (m_current < 0 || m_current >= m_lines.rowCount()) return;
    if (refuseWhileClosed()) return;
    if (msgBox(QStringLiteral("是否删除当前记录"), MsgIcon::Exclamation, MsgButtons::YesNo, this, MsgResult::No) !=
        MsgResult::Yes)
        return;
    const qint64 id = m_lines.value(m_current, "id").toLongLong();
    const int row = m_current;
    std::optional<Refusal> refused;
    guard([&] {
        OpeningBalances ob(session().db_conn());
        refused = ob.deleteLine(id);
        if (refused) return;
        session().changes().tellOpening();
        // The line that followed the deleted one takes its place; the last line when it was the last.
        showLines(ob.lines(department()), row);
    });
    if (refused) refusedWrite(*refused);
}

void OpeningBalanceWindow::find_set() {
    bool ok = false;
    // The lines are found by goods code, so the box asks for one.
    const QString code = askFind(this, QStringLiteral("请输入商品编码:"), &ok).trimmed();
    if (!ok || code.isEmpty()) return;
    int row = m_lines.indexOf(QStringLiteral("headcode"), code);
    if (row < 0) guard([&] { row = lineOfGoods(code); });
    if (row < 0) {
        msgBox(QStringLiteral("无符合条件记录"), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    goToLine(row);
}

// The store's line of the goods item a text names as every goods box reads it (a barcode first); -1
// when none of the items it names has a line here.
int OpeningBalanceWindow::lineOfGoods(const QString& text) {
    const RecordSet found = findGoodsForQuery(session().db_conn(), text);
    for (int r = 0; r < found.rowCount(); ++r)
        if (const int row = m_lines.indexOf(QStringLiteral("headcode"), found.value(r, QStringLiteral("headcode")).toString());
            row >= 0)
            return row;
    return -1;
}

void OpeningBalanceWindow::locateGoods() {
    const QString text = m_scan->text().trimmed();
    if (text.isEmpty()) return;
    int row = -1;
    if (!guard([&] { row = lineOfGoods(text); })) return;
    if (row < 0) {
        msgBox(QStringLiteral("无符合条件记录"), MsgIcon::Exclamation, MsgButtons::Ok, this);
        m_scan->setFocus();
        m_scan->selectAll();
        return;
    }
    if (!goToLine(row)) return;
    m_scan->clear();
    m_text[2]->setFocus();
    m_text[2]->selectAll();
}

void OpeningBalanceWindow::print_set(int printlx) {
    guard([&] { printOpeningBalances(m_lines, m_dept->currentText(), report::PrintStamp::of(session()), printlx, this); });
}

void OpeningBalanceWindow::kongjian_enabled(bool adding) { setState(adding ? Adding : Browsing); }

void OpeningBalanceWindow::cmd_yd() { navigator()->showPosition(m_current, m_lines.rowCount()); }

void OpeningBalanceWindow::moveTo(int button) {
    if (m_lines.isEmpty()) return;
    goToLine(RecordNavigator::target(button, m_current, m_lines.rowCount()));
}

bool OpeningBalanceWindow::hasUnsavedInput() const {
    if (m_adding) return !m_text[2]->text().isEmpty() || !m_text[3]->text().isEmpty() || !m_text[4]->text().isEmpty();
    if (m_current < 0 || m_current >= m_lines.rowCount()) return false;
    const char* cols[] = {"count", "price", "amount"};
    for (int i = 0; i < 3; ++i)
        if (m_text[i + 2]->text() != valueText(m_lines.value(m_current, QString::fromLatin1(cols[i])))) return true;
    return false;
}

bool OpeningBalanceWindow::storeUnsaved() {
    settleAmount();
    return m_adding ? sp_save() : storeCurrent();
}

std::optional<ReportTable> OpeningBalanceWindow::exportReport() const {
    return OpeningBalances::table(m_lines, m_dept->currentText());
}

}  // namespace tv
