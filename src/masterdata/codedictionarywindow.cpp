/*
 * Shows one code dictionary, chosen by a DictionaryKind: the entries in two grids on two tabs, an
 * edit panel for the shown entry, and a toolbar. The rules object gives the record set m_rs. Both
 * grid models show it, and reload, setPosition and syncGrids keep the grids' selection, the panel
 * and the navigator on its position. Panel edits set m_dirty, and commitPanel writes them before
 * any move, find, print, barcode or add. New entries run through m_adding, startNewEntry and
 * storeEntry. Writes are announced through ChangeNotices, and the flags m_telling, m_syncing,
 * m_filling and m_inCheck stop the window from reacting to its own notices, grid moves, panel
 * fills and checks.
 */
#include "masterdata/codedictionarywindow.h"

#include "core/dictionaries/goodsbarcodes.h"
#include "core/session/changenotices.h"
#include "core/session/session.h"
#include "core/terms/barcode.h"
#include "core/dictionaries/goodslabels.h"
#include "printing/dictionaryprint.h"
#include "printing/labeldialog.h"
#include "widgets/helpmanual.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"
#include "widgets/exportaction.h"
#include "widgets/importdialog.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

// Asked when a typed new entry would be lost (closing, Esc).
static const QString kNewEntryQuestion = QStringLiteral("新增的记录尚未保存，是否保存？");

namespace {

// Panel box numbers used by the Enter chain: the level box receives a checked code's level, and
// the category-name box hands its focus on to box 2.
constexpr int kLevelBox = DictionaryPanel::kLevelBox;
constexpr int kCategoryName = DictionaryPanel::kCategoryName;

}  // namespace

CodeDictionaryWindow::CodeDictionaryWindow(Session& session, const DictionaryKind& kind, QWidget* parent)
    : RecordWindow(session, kind.windowName, kind.caption, parent),
      m_kind(kind),
      m_rules(session.db_conn(), kind, session.structureOf(kind.structure)) {
    buildUi();
    setAddState(false);
    // Usage is refreshed only when m_rules.count() is above zero. The first load positions on the
    // last entry when the kind opens on its last.
    guard([this] {
        if (m_rules.count() > 0) m_rules.refreshUsage();
        reload({}, m_kind.opensOnLast);
    });
    // Entries stored elsewhere (another window, an import, the initialisation) show at once; the list
    // waits while the operator is adding or changing an entry here, and this window's own writes are
    // shown by the write itself.
    connect(&session.changes(), &ChangeNotices::changed, this, [this](DictionaryKind::Id kind) {
        // tell() sets m_telling, so this window's own notices are skipped here. Notices for
        // another kind are skipped too, as are all notices while an entry is being added or
        // edited.
        if (kind != m_kind.id || m_telling || m_adding || hasUnsavedInput()) return;
        // The shown entry's code is kept so the reload lands on it again. With no current row the
        // code is empty, and the reload goes to the start, or to the last row when the kind opens
        // on its last.
        const QString current =
            !m_rs.eof() && !m_rs.bof() ? m_rs.value(m_rs.position(), m_kind.codeColumn).toString() : QString();
        guard([&] { reload(current, current.isEmpty() && m_kind.opensOnLast); });
    });
}

void CodeDictionaryWindow::tell(const std::function<void(ChangeNotices&)>& what) {
    // m_telling is true only while the notice is being sent and is restored when the call returns,
    // so a changed signal delivered during the call is ignored by this window's handler.
    const QScopedValueRollback<bool> own(m_telling, true);
    guard([&] { what(session().changes()); });
}

void CodeDictionaryWindow::buildUi() {
    QToolBar* toolbar = buildToolbarWithExchange();
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(toolbar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 2, 8, 8);
    // The hint label appears only for kinds that define a hint, right-aligned above the tabs.
    if (!m_kind.hint.isEmpty()) {
        auto* hint = new QLabel(m_kind.hint, this);
        hint->setObjectName(QStringLiteral("Label2"));
        hint->setStyleSheet(QStringLiteral("color:#1b3f6e;"));
        body->addWidget(hint, 0, Qt::AlignRight);
    }
    body->addWidget(buildTabs(), 1);
    lay->addLayout(body, 1);
    // Goods windows open wider (820 pixels) than the other kinds (760).
    resize(m_kind.id == DictionaryKind::Id::Goods ? 820 : 760, 520);
}

// The toolbar, with 导出 (Go) and 数据导入 beside it (导出模板 in its menu; the list shows what was imported).
QToolBar* CodeDictionaryWindow::buildToolbarWithExchange() {
    QToolBar* toolbar = buildToolbar(toolbarActions(), QStringLiteral("Toolbar"), 22,
                                     QStringList{QStringLiteral("第一条"), QStringLiteral("上一条"),
                                                 QStringLiteral("下一条"), QStringLiteral("最后一条")});
    ExportAction::attach(action(QStringLiteral("Go")), this, this);
    // The import's notice refreshed the look-ups and this list; the list is shown from its start.
    ImportAction::attach(action(QStringLiteral("Import")), this, exchange::importKindOf(m_kind), {}, [this] {
        guard([this] { reload({}, m_kind.opensOnLast); });
    });
    // Only the delete key is gated: it is allowed when canDelete holds. Every other key is always
    // allowed here.
    actions()->setAllowed([this](const QString& key) { return key != QLatin1String("Dele") || canDelete(); });
    return toolbar;
}

// Left list and edit panel on the first tab (编码定义), the full list on the second (编码浏览).
QTabWidget* CodeDictionaryWindow::buildTabs() {
    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("SSTab1"));
    auto* defPage = new QWidget;
    auto* browsePage = new QWidget;
    m_tab->addTab(defPage, QStringLiteral("编码定义"));
    m_tab->addTab(browsePage, QStringLiteral("编码浏览"));

    m_left = makeGrid(QStringLiteral("daGridDy"), m_kind.leftColumns, &m_leftModel);
    m_full = makeGrid(QStringLiteral("DaGridLy"), m_kind.fullColumns, &m_fullModel);
    // The left grid is as wide as its columns plus 24 pixels for the row header and frame. For
    // example, columns of 80 and 120 give a width of 224.
    int leftWidth = 24;
    for (const DictionaryColumn& c : m_kind.leftColumns) leftWidth += c.width;
    m_left->setFixedWidth(leftWidth);

    m_panel = new DictionaryPanel(m_kind, this, defPage);
    // Only a change typed while browsing marks the entry dirty. Fills by showCurrent and
    // startNewEntry run with m_filling set, adding has its own state, and only the first edit
    // updates the actions.
    connect(m_panel, &DictionaryPanel::edited, this, [this] {
        if (!m_filling && !m_adding && !m_dirty) {
            m_dirty = true;
            updateEditActions();
        }
    });
    auto* defLayout = new QHBoxLayout(defPage);
    defLayout->addWidget(m_left);
    defLayout->addWidget(m_panel, 1);
    auto* browseLayout = new QVBoxLayout(browsePage);
    browseLayout->addWidget(m_full);
    return m_tab;
}

// Browsing, Save and Cancel act on a pending change of the shown entry; adding, on the new entry.
QList<ActionSpec> CodeDictionaryWindow::toolbarActions() {
    using S = QStyle;
    const bool goods = m_kind.id == DictionaryKind::Id::Goods;
    // These are state masks. The browsing keys work in Browsing and Changed, while Save and Cancel
    // work in Changed and Adding. updateEditActions sets exactly one of Browsing, Browsing|Changed
    // or Adding.
    const unsigned browsing = Browsing | Changed, pending = Changed | Adding;
    const QKeySequence none;
    // The helper builds a spec with no shortcut and no handler, enabled in every state.
    auto hidden = [](const char* key, const char* caption, const char* tip, S::StandardPixmap icon) {
        return ActionSpec{key, caption, icon, QString::fromUtf8(tip), {}, ActionSpec::kAlways, {}, false};
    };
    QList<ActionSpec> barcodeActions;
    if (goods)
        barcodeActions = {{"Barcode", "条码", S::SP_FileDialogNewFolder,
                           QStringLiteral("生成条码：当前商品或类别下没有条码的商品得到店内条码"), none, browsing,
                           [this] { giveBarcodes(); }},
                          {"Labels", "标签", S::SP_FileDialogListView,
                           QStringLiteral("标签打印：当前商品或类别下的商品"), none, browsing, [this] { printLabels(); }}};
    QList<ActionSpec> specs{
        hidden("Go", "导出", "数据导出", S::SP_ArrowRight),
        {"Import", "导入", S::SP_ArrowDown, QStringLiteral("数据导入"), none, browsing},
        {"PrintView", "预览", S::SP_FileDialogContentsView, QStringLiteral("打印预览"), none, browsing,
         [this] { printList(1); }},
        {"print", "打印", S::SP_DriveFDIcon, QStringLiteral("打印 Ctrl+P"), QKeySequence(Qt::CTRL | Qt::Key_P), browsing,
         [this] { printList(2); }, true, true},
        {"Add", "增加", S::SP_FileIcon, QStringLiteral("增加 Ctrl+N"), QKeySequence(Qt::CTRL | Qt::Key_N), browsing,
         [this] { addEntry(); }},
        hidden("Edit", "冲销", "冲销凭证 Ctrl+D", S::SP_FileDialogDetailedView),
        {"Save", "保存", S::SP_DialogSaveButton, QStringLiteral("保存 Ctrl+W"), QKeySequence(Qt::CTRL | Qt::Key_W), pending,
         [this] { saveAction(); }},
        {"Cancel", "撤销", S::SP_DialogCancelButton, QStringLiteral("撤销 Ctrl+U"), QKeySequence(Qt::CTRL | Qt::Key_U),
         pending, [this] { cancelAction(); }},
        {"Dele", "删除", S::SP_TrashIcon, goods ? QStringLiteral("删除 Ctrl+D") : QStringLiteral("删除"),
         goods ? QKeySequence(Qt::CTRL | Qt::Key_D) : none, browsing, [this] { deleteEntry(); }},
        {"Find", "查找", S::SP_FileDialogInfoView, QStringLiteral("查找 Ctrl+F"), QKeySequence(Qt::CTRL | Qt::Key_F),
         browsing, [this] { findEntry(); }, true, true},
        hidden("Brow", "浏览", "浏览 Ctrl+B", S::SP_FileDialogListView),
        hidden("Cgjs", "结算", "填制采购结算单 F5", S::SP_FileIcon),
        hidden("Spxs", "销售", "填制商品销售单 F6", S::SP_FileIcon),
        hidden("Sprk", "入库", "填制商品入库单 F7", S::SP_FileIcon),
        {"Help", "帮助", S::SP_DialogHelpButton, QStringLiteral("帮助 F1"), {}, ActionSpec::kAlways,
         [this] { HelpManual::openFor(this); }},
        {"Calc", "计算器", S::SP_ComputerIcon, QStringLiteral("计算器 F9"), QKeySequence(Qt::Key_F9), ActionSpec::kAlways,
         [] { startCalculator(); }, true, true},
        {"Quit", "退出", S::SP_DialogCloseButton, QStringLiteral("退出 Ctrl+Q"), QKeySequence(Qt::CTRL | Qt::Key_Q),
         browsing, [this] { closeWindow(); }},
    };
    // The goods' barcode keys stand after Find.
    int at = 0;
    while (at < specs.size() && qstrcmp(specs.at(at).key, "Find") != 0) ++at;
    // ++at places each barcode key after the one before it. For example, with Find at index 10, 条码
    // goes to 11 and 标签 to 12. Non-goods kinds have an empty list, so nothing is inserted.
    for (const ActionSpec& a : barcodeActions) specs.insert(++at, a);
    return specs;
}

// A read-only list of the entries; choosing a row shows that entry.
QTableView* CodeDictionaryWindow::makeGrid(const QString& name, const QList<DictionaryColumn>& cols,
                                           RecordSetModel** model) {
    auto* view = new QTableView(this);
    view->setObjectName(name);
    *model = new RecordSetModel(this);
    QList<ModelColumn> mc;
    for (const DictionaryColumn& c : cols) {
        ModelColumn m;
        m.field = c.field;
        m.title = c.title;
        m.width = c.width;
        mc << m;
    }
    (*model)->setColumns(mc);
    view->setModel(*model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->verticalHeader()->setFixedWidth(18);
    view->horizontalHeader()->setStretchLastSection(true);
    (*model)->applyWidths(view);
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // m_syncing is set whenever code moves the selection or resets the models, so only
                // a row the operator chooses reaches setPosition.
                if (m_syncing || !current.isValid()) return;
                setPosition(current.row());
            });
    return view;
}

// ------------------------------------------------------------------ list and panel

void CodeDictionaryWindow::reload(const QString& positionOn, bool last) {
    // The list is reread in full. A given code positions on its row, or on row 0 when the code is
    // not found. An empty code with last set goes to the last row, for example row 4 of 5. An
    // empty list gives -1, which std::max turns into 0.
    m_rs = m_rules.browseList();
    int pos = 0;
    if (!positionOn.isEmpty()) {
        const int i = m_rs.indexOf(m_kind.codeColumn, positionOn);
        pos = i >= 0 ? i : 0;
    } else if (last) {
        pos = m_rs.rowCount() - 1;
    }
    // Resetting the models can move their current rows, and m_syncing keeps those moves from being
    // taken as the operator's choice.
    m_syncing = true;
    m_leftModel->setRecordSet(m_rs);
    m_fullModel->setRecordSet(m_rs);
    m_syncing = false;
    m_rs.setPosition(std::max(0, pos));
    m_dirty = false;
    syncGrids();
    // While adding, the panel keeps the new entry's text, and only the grids and the navigator
    // follow the list.
    if (!m_adding) showCurrent();
    cmd_yd();
}

void CodeDictionaryWindow::syncGrids() {
    m_syncing = true;
    const int pos = m_rs.position();
    for (auto [view, model] : {std::pair{m_left, m_leftModel}, std::pair{m_full, m_fullModel}}) {
        while (pos >= model->rowCount() && model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
        if (pos >= 0 && pos < model->rowCount()) {
            const QModelIndex idx = model->index(pos, 0);
            view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->scrollTo(idx);
        } else {
            view->selectionModel()->clear();
        }
    }
    m_syncing = false;
}

void CodeDictionaryWindow::setPosition(int pos) {
    // A click on the current row does nothing, which also stops the grid sync from feeding back
    // into this method.
    if (pos == m_rs.position()) return;
    // A change of the shown entry is written before another entry is shown.
    if (!m_adding && !commitPanel()) {
        syncGrids();
        return;
    }
    m_rs.setPosition(pos);
    syncGrids();
    // While adding, only the position moves, and the panel keeps the new entry.
    if (!m_adding) showCurrent();
    cmd_yd();
}

void CodeDictionaryWindow::showCurrent() {
    // The fill runs with m_filling set so the panel's edited signals don't mark it dirty.
    // m_checkedCode takes the shown code, so leaving the code box unchanged starts no check.
    m_filling = true;
    m_panel->showEntry(m_rs);
    m_filling = false;
    m_dirty = false;
    updateEditActions();
    m_checkedCode = !m_rs.bof() && !m_rs.eof() ? m_rs.text(m_kind.codeColumn) : QString();
    useCheck();
}

void CodeDictionaryWindow::updateEditActions() {
    setState(m_adding ? Adding : m_dirty ? Browsing | Changed : Browsing);
}

bool CodeDictionaryWindow::canDelete() const {
    // Delete needs a current row whose entry the rules do not mark as protected.
    return !m_rs.bof() && !m_rs.eof() && !CodeDictionary::isProtected(m_rs);
}

void CodeDictionaryWindow::useCheck() {
    // While adding, neither the action refresh nor the protection lock applies. Without a current
    // row the actions are still refreshed, but the panel lock is left as it was.
    if (m_adding) return;
    actions()->refresh();
    if (m_rs.bof() || m_rs.eof()) return;
    m_panel->lockProtected(CodeDictionary::isProtected(m_rs));
}

// The navigator is given the position and the row count of the current list.
void CodeDictionaryWindow::cmd_yd() { navigator()->showPosition(m_rs.position(), m_rs.rowCount()); }

void CodeDictionaryWindow::setAddState(bool adding) {
    m_adding = adding;
    updateEditActions();
    useCheck();
}

void CodeDictionaryWindow::moveTo(int button) {
    // An empty list has no target, so the buttons do nothing.
    if (m_rs.rowCount() == 0) return;
    setPosition(RecordNavigator::target(button, m_rs.position(), m_rs.rowCount()));
}

void CodeDictionaryWindow::focusBox(int box) { m_panel->focusBox(box); }

void CodeDictionaryWindow::showRefusalOf(const Refusal& r) {
    // A refusal that asks for a new code also empties the code box before the message is shown.
    if (r.field == CodeDictionary::kCodeToRetype) m_panel->box(0)->clear();
    msgBox(r.text, r.icon, MsgButtons::Ok, this);
    focusField(r.field);
}

// The rules name a panel box by its number, or the code box to be typed anew.
void CodeDictionaryWindow::focusField(int key) {
    if (key == CodeDictionary::kCodeToRetype)
        focusBox(0);
    else if (key != kNoField)
        focusBox(key);
}

// ------------------------------------------------------------------ Enter chain

bool CodeDictionaryWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only the panel's line edits take part in the Enter chain; every other event goes to the base
    // filter.
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // The panel's boxes send events while the panel is being built.
    if (!edit || !m_panel) return RecordWindow::eventFilter(watched, event);
    const int box = m_panel->boxNumber(edit);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter and Esc are consumed here, so the line edit never sees them.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            enterIn(box);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            escape();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // The category-name box is not meant to hold the focus. The move to box 2 waits until the
        // focus change has finished.
        if (box == kCategoryName) QTimer::singleShot(0, this, [this] { focusBox(2); });
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Only focus moved by Tab, Backtab or a click runs the box's leave check, so a window
        // switch or a popup leaves the typed text unchecked.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            leave(box);
        // The category-number box shows its name on every focus loss, whatever the reason.
        if (m_panel->isCategoryNumber(box)) m_panel->showCategoryName();
    }
    return RecordWindow::eventFilter(watched, event);
}

bool CodeDictionaryWindow::codeCheck() {
    QLineEdit* code = m_panel->box(0);
    // The entry's own code is passed only when browsing a current row, so the check does not
    // refuse the entry for clashing with itself.
    const QString own = m_adding || m_rs.bof() || m_rs.eof() ? QString() : m_rs.text(m_kind.codeColumn);
    CodeCheck c;
    // m_inCheck keeps leave() and its delayed check from starting a second check while this one
    // runs, including while its message box is open.
    m_inCheck = true;
    const bool ok = guard([&] { c = m_rules.sphao_chec(code->text(), m_adding, own); });
    if (ok && c.refusal) {
        showRefusalOf(*c.refusal);
        focusBox(0);
    }
    m_inCheck = false;
    // Both a refusal and a failed guard return false. The level and m_checkedCode change only when
    // the check passes.
    if (!ok || c.refusal) return false;
    m_panel->box(kLevelBox)->setText(QString::number(c.level));
    m_checkedCode = code->text();
    return true;
}

// Enter in a panel box: the box's check, then the next box; in the last box, the entry is stored (adding)
// or the next entry shown (browsing, where the member asks for it).
void CodeDictionaryWindow::enterIn(int box) {
    const int idx = m_kind.fieldIndex(box);
    // A box that is not one of the kind's fields ignores Enter.
    if (idx < 0) return;
    const DictionaryField& f = m_kind.fields.at(idx);
    if (!enteredBoxPasses(box, f)) return;
    if (f.enter == DictionaryField::Enter::Last)
        finishFromLastBox();
    else if (idx + 1 < m_kind.fields.size())
        focusBox(m_kind.fields.at(idx + 1).box);
}

// A read-only box is passed over (the code box and the last box are still checked); a refused text keeps
// the focus in its box.
bool CodeDictionaryWindow::enteredBoxPasses(int box, const DictionaryField& f) {
    using E = DictionaryField::Enter;
    QLineEdit* edit = m_panel->box(box);
    // A read-only code box passes without a check; any other code box is passed only by codeCheck.
    if (f.enter == E::Code) return edit->isReadOnly() || codeCheck();
    // The last box is still checked when read-only, because its Enter may store the entry or move
    // on.
    if (edit->isReadOnly() && f.enter != E::Last) return true;
    if (f.enter == E::ShortCode) edit->setText(edit->text().toUpper());
    // A scanned barcode is taken without the blanks around it.
    if (f.enter == E::Barcode) edit->setText(Barcode::normalised(edit->text()));
    // A refused text keeps the focus in its box, and the chain stops there.
    if (auto r = m_rules.checkBox(box, edit->text())) {
        showRefusalOf(*r);
        focusBox(box);
        return false;
    }
    // The name notice only informs the operator, and the entry still passes. No own code is given
    // while adding or at the list's end.
    if (f.enter == E::Name) {
        std::optional<Refusal> notice;
        guard([&] {
            notice = m_rules.nameNotice(edit->text(), m_adding || m_rs.eof() ? QString() : m_rs.text(m_kind.codeColumn));
        });
        if (notice) msgBox(notice->text, notice->icon, MsgButtons::Ok, this);
    }
    if (f.enter == E::Barcode) {
        // One another goods item has is refused here, before the entry is stored.
        std::optional<Refusal> clash;
        // A failed guard stops the chain without a message from here.
        if (!guard([&] { clash = m_rules.barcodeClash(edit->text(), m_adding || m_rs.eof() ? QString() : m_rs.text(m_kind.codeColumn)); }))
            return false;
        if (clash) {
            showRefusalOf(*clash);
            focusBox(box);
            return false;
        }
    }
    // The category name is filled from the typed category number as soon as that number passes its
    // checks.
    if (f.enter == E::Category) m_panel->box(kCategoryName)->setText(DictionaryKind::categoryName(edit->text()));
    return true;
}

void CodeDictionaryWindow::finishFromLastBox() {
    // Nothing happens without a code, whether adding or browsing.
    if (m_panel->box(0)->text().isEmpty()) return;
    if (m_adding) {
        focusBox(0);
        // With next set, a stored entry is followed at once by a fresh one. A refused store leaves
        // the new entry open for correction.
        storeEntry(true);
    } else if (m_kind.lastBoxMovesInBrowse) {
        if (m_rs.eof()) return;
        // The change to the shown entry is written first, and a refused write keeps the operator
        // on it.
        if (!commitPanel()) return;
        m_rs.moveNext();
        syncGrids();
        showCurrent();
        cmd_yd();
        focusBox(0);
    }
}

void CodeDictionaryWindow::leave(int box) {
    // A leave during a check or a panel fill is a side effect of the code's own focus moves and is
    // ignored.
    if (m_inCheck || m_filling) return;
    const DictionaryField* f = m_kind.field(box);
    if (!f) return;
    QLineEdit* edit = m_panel->box(box);
    using E = DictionaryField::Enter;
    if (f->enter == E::Code) {
        // Leaving the code box checks a code typed since the last check.
        if (edit->isReadOnly() || edit->text() == m_checkedCode || (!m_adding && !m_dirty)) return;
        // The check waits until the focus has moved. The code is compared again then, because a
        // check may have run in the meantime.
        QTimer::singleShot(0, this, [this] {
            if (!m_inCheck && m_panel->box(0)->text() != m_checkedCode) codeCheck();
        });
    } else if (f->enter == E::Name) {
        if (m_adding && edit->text().isEmpty())
            QTimer::singleShot(0, this, [this, box] {
                if (m_adding && m_panel->box(box)->text().isEmpty()) {
                    msgBox(m_kind.nameEmptyMessage, MsgIcon::Critical, MsgButtons::Ok, this);
                    focusBox(box);
                }
            });
    } else if (f->enter == E::ShortCode) {
        edit->setText(edit->text().toUpper());
    }
}

// ------------------------------------------------------------------ store, change, delete

bool CodeDictionaryWindow::commitPanel() {
    // There is nothing to write while adding, without a change, or without a current row, and each
    // of these counts as success.
    if (m_adding || !m_dirty || m_rs.bof() || m_rs.eof()) return true;
    const QString original = m_rs.text(m_kind.codeColumn);
    const CodeDictionary::Values values = m_panel->values();
    std::optional<Refusal> refused;
    // On a failed or refused write m_dirty stays set, so the change is kept and the caller stays
    // put.
    if (!guard([&] { refused = m_rules.update(original, values); })) return false;
    if (refused) {
        showRefusalOf(*refused);
        return false;
    }
    m_dirty = false;
    updateEditActions();
    // The list is reread and put back on the same row number, not the same code, so an entry whose
    // code changed may move away from that row.
    const int pos = m_rs.position();
    guard([&] {
        m_rs = m_rules.browseList();
        m_syncing = true;
        m_leftModel->setRecordSet(m_rs);
        m_fullModel->setRecordSet(m_rs);
        m_syncing = false;
        m_rs.setPosition(pos);
    });
    // The notice carries the code from the panel's values, which is the new code when the code
    // itself was changed.
    tell([&](ChangeNotices& c) { c.tellModified(m_kind.id, values.value(m_kind.codeColumn)); });
    return true;
}

void CodeDictionaryWindow::startNewEntry() {
    QString proposal;
    // The proposed code comes from the last stored code. m_checkedCode is cleared, so the proposal
    // is checked when the code box is left.
    guard([&] { proposal = m_rules.suggestedCode(m_lastStored); });
    m_filling = true;
    m_panel->startEntry(proposal);
    m_filling = false;
    m_checkedCode.clear();
    navigator()->setEnabled(m_rs.rowCount() > 0, false);
    // A new entry is always typed on the definition tab, starting in its code box.
    m_tab->setCurrentIndex(0);
    focusBox(0);
}

bool CodeDictionaryWindow::storeEntry(bool next) {
    const CodeDictionary::Values values = m_panel->values();
    std::optional<Refusal> refused;
    // On failure or refusal the window stays in adding with the typed values, and the caller
    // learns of it from false.
    if (!guard([&] { refused = m_rules.store(values); })) return false;
    if (refused) {
        showRefusalOf(*refused);
        return false;
    }
    m_lastStored = values.value(m_kind.codeColumn);
    // The reload happens while m_adding is still true, so the panel is not refilled until the
    // state is settled below.
    guard([&] { reload(m_lastStored); });
    tell([&](ChangeNotices& c) { c.tellAdded(m_kind.id, m_lastStored); });
    if (next) {
        startNewEntry();
    } else {
        setAddState(false);
        showCurrent();
        cmd_yd();
    }
    return true;
}

void CodeDictionaryWindow::addEntry() {
    // A pending change to the shown entry is written first. If it is refused, no new entry is
    // started.
    if (!commitPanel()) return;
    setAddState(true);
    startNewEntry();
}

void CodeDictionaryWindow::saveAction() {
    // When browsing, Save writes the pending change. When adding, it stores the entry and goes
    // back to browsing.
    if (!m_adding) {
        commitPanel();
        return;
    }
    storeEntry(false);
}

// Esc: a typed new entry is asked about as closing asks (保存 stores it, 不保存 drops it, 取消 stays in
// it); a new entry with nothing typed and a change of a stored entry go back at once, as 撤销 does.
void CodeDictionaryWindow::escape() {
    if (m_adding && m_panel->hasTypedInput()) {
        // Yes is the default button. A refused store returns here with the entry still open.
        switch (msgBox(kNewEntryQuestion, MsgIcon::Question, MsgButtons::YesNoCancel, this, MsgResult::Yes)) {
        case MsgResult::Yes: storeEntry(false); return;
        case MsgResult::No: break;
        default: return;
        }
    }
    cancelAction();
}

void CodeDictionaryWindow::cancelAction() {
    // Discards the new entry, or the pending change of the shown entry: the stored values come back.
    if (!m_adding && !m_dirty) return;
    setAddState(false);
    // showCurrent refills the panel from m_rs, which brings back the stored values.
    showCurrent();
    cmd_yd();
}

void CodeDictionaryWindow::deleteEntry() {
    if (m_adding || m_rs.bof() || m_rs.eof()) return;
    // No is the default, so a stray Enter keeps the entry.
    if (msgBox(m_kind.deleteQuestion, m_kind.deleteIcon, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes)
        return;
    const QString code = m_rs.text(m_kind.codeColumn);
    std::optional<Refusal> refused;
    if (!guard([&] { refused = m_rules.remove(code); })) return;
    if (refused) {
        msgBox(refused->text, refused->icon, MsgButtons::Ok, this);
        // After a refusal the list is reread, still on the same entry. After a delete it restarts
        // at the beginning, or at the end when the kind opens on its last.
        guard([&] { reload(code); });
        return;
    }
    guard([&] { reload(); });
    tell([&](ChangeNotices& c) { c.tellRemoved(m_kind.id, code); });
}

void CodeDictionaryWindow::findEntry() {
    if (!commitPanel()) return;
    bool ok = false;
    // The answer is trimmed and looked up in the code column; an empty answer or a cancel does
    // nothing.
    const QString answer = askFind(this, m_kind.findPrompt, &ok).trimmed();
    if (!ok || answer.isEmpty()) return;
    const int i = m_rs.indexOf(m_kind.codeColumn, answer);
    if (i < 0) {
        msgBox(m_kind.findMissing, MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    setPosition(i);
}

// 条码: the shown goods item, or every goods item of the shown category, without a barcode gets an
// in-store EAN-13.
void CodeDictionaryWindow::giveBarcodes() {
    if (!commitPanel() || m_rs.bof() || m_rs.eof()) return;
    const QString code = m_rs.text(m_kind.codeColumn);
    // Here a zzbj of 0 marks a category. A single item that already has an sptm is turned away
    // before the question is asked.
    const bool category = m_rs.field(QStringLiteral("zzbj")).toInt() == 0;
    if (!category && !m_rs.text(QStringLiteral("sptm")).isEmpty()) {
        msgBox(QStringLiteral("当前商品已有条码"), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    const QString question = category ? QStringLiteral("为类别 %1 下没有条码的商品生成店内条码？").arg(code)
                                       : QStringLiteral("为商品 %1 生成店内条码？").arg(code);
    if (msgBox(question, MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::Yes) != MsgResult::Yes) return;
    QList<GivenBarcode> given;
    std::optional<Refusal> refused;
    if (!guard([&] { refused = GoodsBarcodes::giveInStore(session(), code, &given); })) return;
    if (refused) {
        msgBox(refused->text, refused->icon, MsgButtons::Ok, this);
        return;
    }
    guard([&] { reload(code); });
    // A notice is sent only when some barcodes were given, but the message is shown either way.
    if (!given.isEmpty()) tell([&](ChangeNotices& c) { c.tellModified(m_kind.id, code); });
    msgBox(given.isEmpty() ? QStringLiteral("没有需要生成条码的商品")
                           : QStringLiteral("已生成条码 %1 个").arg(given.size()),
           MsgIcon::Information, MsgButtons::Ok, this);
}

// 标签: labels of the shown goods item, or of every goods item of the shown category.
void CodeDictionaryWindow::printLabels() {
    if (!commitPanel() || m_rs.bof() || m_rs.eof()) return;
    const QString code = m_rs.text(m_kind.codeColumn);
    // The label source is looked up by the shown code for items and categories alike, and its bool
    // argument is not used.
    LabelDialog::run(session(), LabelDialog::Source::Goods,
                     [this, code](bool) { return GoodsLabels::ofCategory(session().db_conn(), code); }, this);
}

// The toolbar passes 1 for the preview and 2 for printing. A pending change is written before the
// list is printed.
void CodeDictionaryWindow::printList(int printlx) {
    if (!commitPanel()) return;
    guard([&] { printDictionary(session(), m_kind, m_rs, printlx, this); });
}

// ------------------------------------------------------------------ closing

bool CodeDictionaryWindow::hasUnsavedInput() const {
    // While adding, only typed text counts as unsaved; while browsing, only a marked change does.
    return m_adding ? m_panel->hasTypedInput() : m_dirty;
}

bool CodeDictionaryWindow::resolveUnsavedInput() {
    // A change of a stored entry is written on closing as on moving to another entry. One that is
    // refused is asked about: 保存 stays to correct it, 不保存 discards it, 取消 stays.
    if (!m_adding) {
        if (m_rs.bof() || m_rs.eof()) return true;
        std::optional<Refusal> refused;
        // Closing writes the change as a move would. A write that fails without a refusal gets a
        // fixed reason in the question below.
        const bool ran = guarded(nullptr, [&] { refused = m_rules.update(m_rs.text(m_kind.codeColumn), m_panel->values()); });
        if (ran && !refused) {
            m_dirty = false;
            return true;
        }
        const QString reason = refused ? refused->text : QStringLiteral("修改未能写入数据库。");
        const MsgResult a = msgBox(reason + QStringLiteral("\n当前记录的修改尚未保存，是否保存？"), MsgIcon::Question,
                                   MsgButtons::YesNoCancel, this, MsgResult::Cancel);
        // 不保存 refills the panel from the stored entry and lets the window close; 保存 and 取消 keep it
        // open, and 保存 focuses the refused field.
        if (a == MsgResult::No) {
            showCurrent();
            return true;
        }
        if (a == MsgResult::Yes && refused) focusField(refused->field);
        return false;
    }
    // A new entry is asked about with Yes as the default.
    return askUnsaved(kNewEntryQuestion, MsgResult::Yes);
}

// Storing here also ends adding, as 保存 does.
bool CodeDictionaryWindow::storeUnsaved() { return storeEntry(false); }

void CodeDictionaryWindow::dropUnsaved() { setAddState(false); }

void CodeDictionaryWindow::unload() { m_rules.closingStep(); }

// The export is built from the list as it was last read.
std::optional<ReportTable> CodeDictionaryWindow::exportReport() const { return CodeDictionary::table(m_kind, m_rs); }

}  // namespace tv
