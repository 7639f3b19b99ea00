#include "voucher/voucherwindow.h"

#include "core/dictionaries/goodslabels.h"
#include "printing/labeldialog.h"

#include "core/session/changenotices.h"
#include "voucher/voucherheaderboxes.h"
#include "voucher/voucherlinesgrid.h"
#include "voucher/voucherhistorywindow.h"

#include "printing/voucherprint.h"
#include "widgets/childwindow.h"
#include "widgets/recordsetmodel.h"
#include "widgets/formhelpers.h"
#include "widgets/helpmanual.h"
#include "widgets/prompter.h"
#include "core/session/session.h"
#include "core/vouchers/numbering.h"
#include "core/vouchers/postinglock.h"
#include "widgets/exportaction.h"

#include <QAction>
#include <QKeySequence>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

namespace {

const int kPositions = VoucherHeaderBoxes::kPositions;


}  // namespace

VoucherWindow::VoucherWindow(Session& session, const VoucherKind& kind, QWidget* parent)
    : RecordWindow(session, kind.windowName, kind.caption, parent), m_session(session), m_kind(kind),
      m_store(session, kind), m_list(session, kind.bj) {
    watchActivation();
    buildUi();
    m_header->lockHeader(true);
    m_header->setPickEnabled(false);
    spzdbtSet();
    m_tab->setCurrentIndex(0);
    m_header->txthelpshow();
    m_lines->clear();
    cmd_yd(true, true);
    // Vouchers of this kind saved, deleted or posted elsewhere (another window of the kind, the
    // initialisation): the header list and the voucher shown follow while this window only shows
    // vouchers. Its own writes show themselves.
    connect(&session.changes(), &ChangeNotices::vouchersChanged, this, [this](const QString& bj) {
        if ((!bj.isEmpty() && bj != m_kind.bj) || m_ownWrite || m_mode == Mode::New || m_mode == Mode::Edit ||
            hasUnsavedInput() || !m_list.isLoaded())
            return;
        guarded(this, [&] {
            m_list.reload(m_currentCodeId);
            showCurrent();
            // A voucher after the one shown may have come: 下一条/最后一条 reach it.
            cmd_yd(m_list.position() > 0, m_list.position() < m_list.rowCount() - 1);
            if (m_tab->currentIndex() != 0) fillBrowseGrid();
        });
    });
}

VoucherWindow::~VoucherWindow() = default;

// ---------------------------------------------------------------------------------------------
// Layout

// The keys the dictionary windows name in their tooltips act wherever the focus is in this window.
QList<ActionSpec> VoucherWindow::toolbarActions() {
    using S = QStyle;
    auto run = [this](void (VoucherWindow::*f)()) { return [this, f] { (this->*f)(); }; };
    return {
        {"new", "新增", S::SP_FileIcon, QStringLiteral("新增 (Ctrl+N)"), QKeySequence(QStringLiteral("Ctrl+N")),
         ActionSpec::kAlways, run(&VoucherWindow::actionNew), true, false, "document-new"},
        {"edit", "修改", S::SP_FileDialogDetailedView, {}, {}, ActionSpec::kAlways, run(&VoucherWindow::actionEdit),
         true, false, "document-edit"},
        {"save", "保存", S::SP_DialogSaveButton, QStringLiteral("保存 (Ctrl+W)"), QKeySequence(QStringLiteral("Ctrl+W")),
         ActionSpec::kAlways, [this] { actionSave(); }, true, false, "document-save"},
        {"cancel", "取消", S::SP_DialogCancelButton, {}, {}, ActionSpec::kAlways, run(&VoucherWindow::actionCancel),
         true, false, "edit-undo"},
        {"delete", "删除", S::SP_TrashIcon, {}, {}, ActionSpec::kAlways, run(&VoucherWindow::actionDelete), true,
         false, "edit-delete"},
        {"post", "记账", S::SP_DialogApplyButton, {}, {}, ActionSpec::kAlways, [this] { actionPosting(true); }, true,
         false, nullptr},
        {"unpost", "取消记账", S::SP_DialogResetButton, {}, {}, ActionSpec::kAlways, [this] { actionPosting(false); },
         true, false, nullptr},
        {"history", "修改记录", S::SP_FileDialogListView, {}, {}, ActionSpec::kAlways, run(&VoucherWindow::actionHistory),
         true, false, nullptr},
        {"find", "查询", S::SP_FileDialogContentsView, QStringLiteral("查询 (Ctrl+F)"),
         QKeySequence(QStringLiteral("Ctrl+F")), ActionSpec::kAlways, run(&VoucherWindow::actionFind), true, true,
         "edit-find"},
        {"printview", "预览", S::SP_FileDialogInfoView, {}, {}, ActionSpec::kAlways, [this] { actionPrint(1); }, true,
         false, "document-print-preview"},
        {"print", "打印", S::SP_DriveFDIcon, QStringLiteral("打印 (Ctrl+P)"), QKeySequence(QStringLiteral("Ctrl+P")),
         ActionSpec::kAlways, [this] { actionPrint(2); }, true, false, "document-print"},
        {"labels", "标签", S::SP_FileDialogNewFolder, QStringLiteral("标签打印：每行一张或按数量每件一张"), {},
         ActionSpec::kAlways, [this] { actionLabels(); }, true, false, nullptr},
        {"help", "帮助", S::SP_DialogHelpButton, {}, {}, ActionSpec::kAlways, [this] { HelpManual::openFor(this); },
         true, true, "help-contents"},
        {"exit", "退出", S::SP_DialogCloseButton, {}, {}, ActionSpec::kAlways, [this] { closeWindow(); }, true, false,
         "application-exit"},
    };
}

void VoucherWindow::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    outer->addWidget(buildCoolBar());
    m_tab = new QTabWidget(this);
    m_tab->setObjectName("SSTab1");
    outer->addWidget(m_tab, 1);
    m_tab->addTab(buildEntryPage(), QStringLiteral("录入"));
    m_tab->addTab(buildBrowsePage(), QStringLiteral("浏览"));
    resize(860, 560);
}

// Cool bar: the toolbar in the first band, the find panel in the second.
QWidget* VoucherWindow::buildCoolBar() {
    auto* cool = new QWidget(this);
    cool->setObjectName("CoolBar1");
    auto* coolLayout = new QHBoxLayout(cool);
    coolLayout->setContentsMargins(2, 2, 2, 2);
    buildToolbar(toolbarActions(), QStringLiteral("Toolbar1"), 20,
                 QStringList{QStringLiteral("第一张"), QStringLiteral("上一张"), QStringLiteral("下一张"), QStringLiteral("最后一张")},
                 cool);
    ExportAction::create(this, this, actions()->toolbar());
    coolLayout->addWidget(actions()->toolbar());
    auto* findPanel = new QWidget(cool);
    findPanel->setObjectName("Picture1");
    auto* findLayout = new QHBoxLayout(findPanel);
    findLayout->setContentsMargins(8, 0, 4, 0);
    auto* findLabel = new QLabel(QStringLiteral("单据号"), findPanel);
    m_txtFind = new QLineEdit(findPanel);
    m_txtFind->setObjectName("Txtfind");
    m_txtFind->setFixedWidth(90);
    connect(m_txtFind, &QLineEdit::returnPressed, this, [this] { runAction(QStringLiteral("find")); });
    findLayout->addWidget(findLabel);
    findLayout->addWidget(m_txtFind);
    coolLayout->addWidget(findPanel);
    coolLayout->addStretch(1);
    return cool;
}

// Entry tab: the title, the header boxes, the lines grid and the footer.
QWidget* VoucherWindow::buildEntryPage() {
    auto* page = new QWidget;
    page->setObjectName("Image1");
    paintBackground(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(14, 8, 14, 8);
    pageLayout->setSpacing(6);
    pageLayout->addWidget(makeTitle(page));

    auto* footer = new QWidget(page);
    footer->setObjectName("FooterPanel");
    m_header = new VoucherHeaderBoxes(m_session, m_kind, m_store, footer, page);
    connect(m_header, &VoucherHeaderBoxes::edited, this, [this] { markDirty(); });
    m_labels = m_header->labels();
    m_boxes = m_header->boxes();
    m_names = m_header->nameBoxes();
    pageLayout->addWidget(m_header);

    // Lines grid with its floating editor and pick button.
    m_lines = new VoucherLinesGrid(m_session, m_kind, m_store.lineDict(), page, this);
    connect(m_lines, &VoucherLinesGrid::edited, this, [this] {
        markDirty();
        // The total follows the lines as they are typed, before they are stored (checked against an invoice).
        if (m_text2) m_text2->setText(QString::number(amountTotal(m_lines->linesAsTyped()), 'f', 2));
    });
    connect(m_lines, &VoucherLinesGrid::currentRowChanged, this, [this](int row) {
        if (m_kind.showsCurrentRow) m_text1->setText(QString::number(row));
    });
    m_header->setLines(m_lines);
    pageLayout->addWidget(m_lines->table(), 1);

    buildFooter(footer);
    pageLayout->addWidget(footer);
    orderEntryTabs();
    return page;
}

// The background picture, when the program folder has one Qt can read, is painted behind the entry tab.
void VoucherWindow::paintBackground(QWidget* page) {
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    const QPixmap book(QDir(QCoreApplication::applicationDirPath()).filePath("book.wmf"));
    if (!book.isNull())
        pal.setBrush(QPalette::Window, QBrush(book));
    else
        pal.setColor(QPalette::Window, QColor(0xf7, 0xf4, 0xe9));
    page->setPalette(pal);
}

// The kind's title, large, bold and underlined.
QLabel* VoucherWindow::makeTitle(QWidget* page) {
    m_title = new QLabel(m_kind.title, page);
    m_title->setObjectName("lbl_1");
    m_title->setAlignment(Qt::AlignCenter);
    QFont tf = m_title->font();
    tf.setPointSize(tf.pointSize() + 8);
    tf.setBold(true);
    tf.setUnderline(true);
    m_title->setFont(tf);
    return m_title;
}

// Tab order as the form reads: date, hand number, positions 2 and 3 (name box, then code box), grid,
// maker, checker, poster.
void VoucherWindow::orderEntryTabs() {
    QList<QWidget*> chain{m_boxes[HeaderPos::Date], m_boxes[HeaderPos::HandNumber]};
    for (int p : {HeaderPos::Party, HeaderPos::Dept}) {
        if (m_names[p]) chain << m_names[p];
        chain << m_boxes[p];
    }
    chain << m_lines->table() << m_boxes[HeaderPos::Maker] << m_boxes[HeaderPos::Checker] << m_boxes[HeaderPos::Poster];
    for (int i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
}

// Browse tab: the stored vouchers' headers; choosing a row shows that voucher.
QWidget* VoucherWindow::buildBrowsePage() {
    auto* browsePage = new QWidget;
    auto* bl = new QVBoxLayout(browsePage);
    bl->setContentsMargins(4, 4, 4, 4);
    m_browse = new QTableView(browsePage);
    m_browse->setObjectName("Gridhyda");
    m_browseModel = new RecordSetModel(m_browse);
    m_browse->setModel(m_browseModel);
    m_browse->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_browse->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_browse->setSelectionMode(QAbstractItemView::SingleSelection);
    m_browse->verticalHeader()->setDefaultSectionSize(22);
    m_browse->horizontalHeader()->setStretchLastSection(true);
    // Column widths from the rows in sight, not from pages read only for that.
    m_browse->horizontalHeader()->setResizeContentsPrecision(0);
    connect(m_browseModel, &RecordSetModel::pageFailed, this, [this] {
        if (std::exception_ptr e = m_browseModel->takePageError()) guard([e] { std::rethrow_exception(e); });
    });
    connect(m_browse->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                const int row = current.row();
                if (m_browseFilling || m_mode != Mode::Browse || row < 0 || row >= m_list.rowCount()) return;
                if (row == m_list.position()) return;
                guard([&] {
                    // Lines changed in browse state are saved or dropped on the operator's word, not silently.
                    if (!resolveUnsavedInput()) {
                        if (hasCurrent()) selectBrowseRow(m_list.position());
                        return;
                    }
                    if (row >= m_list.rowCount()) return;
                    m_list.setPosition(row);
                    showCurrent();
                    selectBrowseRow(row);
                });
            });
    bl->addWidget(m_browse);
    return browsePage;
}

void VoucherWindow::buildFooter(QWidget* footer) {
    auto* fl = new QHBoxLayout(footer);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->setSpacing(6);
    for (int pos : {6, 7, 8}) {
        m_labels[pos]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_boxes[pos]->setFixedWidth(90);
        fl->addWidget(m_labels[pos]);
        fl->addWidget(m_boxes[pos]);
        fl->addSpacing(8);
    }
    fl->addStretch(1);
    auto* posLabel = new QLabel(QStringLiteral("当前位置"), footer);
    m_text1 = new QLineEdit(footer);
    m_text1->setObjectName("Text1");
    m_text1->setReadOnly(true);
    m_text1->setFocusPolicy(Qt::NoFocus);
    m_text1->setFixedWidth(44);
    fl->addWidget(posLabel);
    fl->addWidget(m_text1);
    fl->addSpacing(12);
    auto* totalLabel = new QLabel(QStringLiteral("金额合计:"), footer);
    m_text2 = new QLineEdit(footer);
    m_text2->setObjectName("Text2");
    m_text2->setReadOnly(true);
    m_text2->setFocusPolicy(Qt::NoFocus);
    m_text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_text2->setFixedWidth(110);
    auto* yuan = new QLabel(QStringLiteral("元"), footer);
    fl->addWidget(totalLabel);
    fl->addWidget(m_text2);
    fl->addWidget(yuan);
}

void VoucherWindow::setMode(Mode mode) {
    m_mode = mode;
    m_lines->setEditable(mode != Mode::Start);
}

void VoucherWindow::leaveToBrowse() {
    if (m_mode != Mode::Start) setMode(Mode::Browse);
}

int VoucherWindow::curRow() const { return m_lines->curRow(); }
int VoucherWindow::curCol() const { return m_lines->curCol(); }
QString VoucherWindow::cell(int row, int col) const { return m_lines->cell(row, col); }
void VoucherWindow::setCell(int row, int col, const QString& text) { m_lines->setCell(row, col, text); }
void VoucherWindow::addLine() { m_lines->addLine(); }

// ---------------------------------------------------------------------------------------------
// Activation, closing

void VoucherWindow::activated() {
    if (hasUnsavedInput()) return;  // the operator's input stays where it was
    m_dirty = false;
    actionNew();
}

bool VoucherWindow::hasUnsavedInput() const {
    return m_dirty || m_lines->editorHoldsChange();
}

// Called from closing, navigation and the browse tab: actionSave reports its own errors.
bool VoucherWindow::storeUnsaved() { return actionSave(); }

void VoucherWindow::dropUnsaved() {
    m_lines->closeEditor(false, false);
    m_dirty = false;
}

QString VoucherWindow::headerText(int position) const { return m_header->headerText(position); }

QString VoucherWindow::nameText(int position) const { return m_header->nameText(position); }

// ---------------------------------------------------------------------------------------------
// Stored vouchers

VoucherStore::HeaderRead VoucherWindow::collectHeader() const {
    return m_header->readHeader(m_mode == Mode::New ? 0 : m_currentCodeId);
}


// The list is read when first needed; after that only the voucher shown is read again (a save or cancel
// touched nothing else), and an empty list whole.
void VoucherWindow::reloadHeaders() {
    if (!m_list.isLoaded() || m_list.rowCount() == 0)
        m_list.reload(m_currentCodeId);
    else
        m_list.refresh(m_currentCodeId);
}

bool VoucherWindow::hasCurrent() const { return m_list.hasCurrent(); }

void VoucherWindow::showCurrent() {
    if (!hasCurrent()) {
        m_currentCodeId = 0;
        m_header->codeClear();
        m_lines->clear();
        m_text2->setText(QStringLiteral("0.00"));
        return;
    }
    const VoucherHeader h = m_store.headerFromRow(m_list.current(), 0);
    m_currentCodeId = h.codeId;
    m_header->showHeader(h);
    loadLines();
}

// load_lines: the lines of the voucher the header shows, its positions 2/3 (transfer, loss), the total.
void VoucherWindow::loadLines() {
    const VoucherHeader h = collectHeader().header;
    if (!h.identifies()) return;
    const LoadedLines loaded = m_store.loadLines(h);
    m_lines->fill(loaded);
    if (m_kind.lineDept == VoucherKind::LineDept::TransferPair) {
        m_boxes[HeaderPos::Party]->setText(loaded.pos2);
        m_header->setNameBox(HeaderPos::Party, loaded.pos2);
    }
    if (m_kind.lineDept != VoucherKind::LineDept::PerLine) {
        m_boxes[HeaderPos::Dept]->setText(loaded.pos3);
        m_header->setNameBox(HeaderPos::Dept, loaded.pos3Name.isEmpty() ? loaded.pos3 : loaded.pos3Name);
    }
    m_header->txthelpshow();
    showTotal(loaded);
}

void VoucherWindow::showTotal(const LoadedLines& loaded) {
    m_text2->setText(QString::number(loaded.total, 'f', 2));
    if (m_kind.showsCurrentRow) m_text1->setText(QString::number(m_lines->curRow()));
}

void VoucherWindow::toBrowse() {
    leaveToBrowse();
    m_header->lockHeader(true);
    m_header->setPickEnabled(false);
    spzdbtSet();
    fillBrowseGrid();
    m_dirty = false;
}

void VoucherWindow::clearBrowseGrid() {
    const QScopedValueRollback<bool> rollback(m_browseFilling, true);
    m_browseModel->clear();
}

// The browse tab shows the header list through the record-set model by pages: the count sets the scroll
// bar, and a page is read from the list when the view first shows one of its rows.
void VoucherWindow::fillBrowseGrid() {
    const QScopedValueRollback<bool> rollback(m_browseFilling, true);
    spzdbtSet();
    m_browseModel->setPagedSource(m_list.columns(), m_list.rowCount(),
                                  [this](int first, int count) { return m_list.rows(first, count); });
    if (m_browseModel->columnCount() > 0) m_browse->setColumnHidden(0, true);
    if (hasCurrent()) selectBrowseRow(m_list.position());
    m_browse->resizeColumnsToContents();
}

void VoucherWindow::selectBrowseRow(int row) {
    const QScopedValueRollback<bool> rollback(m_browseFilling, true);
    while (row >= m_browseModel->rowCount() && m_browseModel->canFetchMore(QModelIndex()))
        m_browseModel->fetchMore(QModelIndex());
    if (row < 0 || row >= m_browseModel->rowCount()) return;
    m_browse->setCurrentIndex(m_browseModel->index(row, 1));
    m_browse->scrollTo(m_browseModel->index(row, 1));
}

// Browse grid captions: column i takes the caption of the i-th header dictionary row.
void VoucherWindow::spzdbtSet() {
    const RecordSet& dict = m_store.headerDict();
    QList<ModelColumn> columns;
    const QStringList& fields = m_list.columns();
    for (int c = 0; c < fields.size(); ++c) {
        ModelColumn col;
        col.field = fields.value(c);
        col.title = c >= 1 && c <= dict.rowCount() ? dict.value(c - 1, "colm_name").toString() : col.field;
        columns << col;
    }
    m_browseModel->setColumns(columns);
}

void VoucherWindow::cmd_yd(bool firstPrev, bool nextLast) { navigator()->setEnabled(firstPrev, nextLast); }

// ---------------------------------------------------------------------------------------------
// Toolbar

void VoucherWindow::actionNew() {
    if (!resolveUnsavedInput()) return;
    m_lines->closeEditor(false, false);
    setMode(Mode::New);
    clearBrowseGrid();
    // The header list is not needed while a voucher is entered; leaving New reloads it.
    m_header->lockHeader(false);
    m_header->codeClear();
    m_boxes[HeaderPos::Maker]->setText(m_session.current_operator);
    m_boxes[HeaderPos::Date]->setText(m_session.today().toString("yyyy-MM-dd"));
    m_header->setPickEnabled(true);
    for (int i : {int(HeaderPos::Checker), int(HeaderPos::Poster), 9}) m_boxes[i]->setReadOnly(true);
    m_lines->clear();
    std::optional<Period> period;
    const int number = maxDj_id(m_session.db_conn(), m_session.today(), &period);
    m_boxes[HeaderPos::Number]->setText(QString::number(number));
    if (period) {
        m_boxes[HeaderPos::Year]->setText(QString::number(period->year));
        m_boxes[HeaderPos::Period]->setText(period->month());
    }
    if (m_kind.pos3FirstPurchasingOnNew && !m_session.rs_cgbm.isEmpty()) {
        m_boxes[HeaderPos::Dept]->setText(m_session.rs_cgbm.value(0, "bmcode").toString());
        m_header->setNameBox(HeaderPos::Dept, m_session.rs_cgbm.value(0, "name").toString());
    }
    m_text2->setText(QStringLiteral("0.00"));
    m_text1->clear();
    m_dirty = false;
    m_tab->setCurrentIndex(0);
    m_header->focusPosition(HeaderPos::HandNumber);
}

bool VoucherWindow::startNewVoucher(const VoucherDraft& draft) {
    if (!resolveUnsavedInput()) return false;
    actionNew();
    if (m_mode != Mode::New) return false;
    if (!draft.party.isEmpty()) {
        m_boxes[HeaderPos::Party]->setText(draft.party);
        m_header->txthelpshow();
    }
    LoadedLines loaded;
    loaded.lines = draft.lines;
    m_lines->fill(loaded);
    m_text2->setText(QString::number(amountTotal(draft.lines), 'f', 2));
    // Held as the operator's input: activating the window again does not start another voucher over it.
    m_dirty = !draft.lines.isEmpty() || !draft.party.isEmpty();
    return true;
}

void VoucherWindow::actionEdit() {
    if (m_mode == Mode::New && !resolveUnsavedInput()) return;
    if (m_mode == Mode::New || !m_list.isLoaded()) reloadHeaders();
    if (!hasCurrent()) return;  // nothing stored to edit
    if (!m_boxes[HeaderPos::Poster]->text().trimmed().isEmpty() && m_mode != Mode::Edit) {
        msgBox(PostingLock::kLocked, MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    if (m_mode == Mode::New) {
        leaveToBrowse();
        showCurrent();
        m_dirty = false;
    }
    setMode(Mode::Edit);
    clearBrowseGrid();
    m_header->lockHeader(false);
    m_header->setPickEnabled(true);
    // The poster is set by 记账 alone.
    for (int i : {HeaderPos::Number, HeaderPos::Year, HeaderPos::Period, HeaderPos::Poster}) m_boxes[i]->setReadOnly(true);
    m_tab->setCurrentIndex(0);
    m_lines->addLine();
}

bool VoucherWindow::actionSave() {
    m_lines->closeEditor(false, true);
    const VoucherStore::SaveMode mode = m_mode == Mode::New    ? VoucherStore::SaveMode::New
                                        : m_mode == Mode::Edit ? VoucherStore::SaveMode::Edit
                                                               : VoucherStore::SaveMode::Browse;
    VoucherStore::HeaderRead read = collectHeader();
    VoucherHeader& header = read.header;
    if (mode == VoucherStore::SaveMode::Browse && (!header.identifies() || m_currentCodeId == 0)) return false;
    // The boxes and cells are read once here; a text that is no value of its type goes back to the operator.
    QList<VoucherLine> lines;
    std::optional<VoucherRefusal> unread = m_lines->readLines(lines);
    if (read.refusal) unread = read.refusal;
    if (unread) {
        showSaveRefusal(*unread);
        return false;
    }
    VoucherStore::SaveResult result;
    // 负库存 = 提示: each store the voucher would leave short is asked about first (default 否).
    QList<StockCheck::Shortfall> shortfalls;
    if (!guarded(this, [&] { shortfalls = m_store.stockShortfalls(header, lines, mode); })) return false;
    for (const StockCheck::Shortfall& s : std::as_const(shortfalls))
        if (msgBox(s.question(), MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes) return false;
    m_store.acceptShortfalls(shortfalls);
    if (!guarded(this, [&] {
            const QScopedValueRollback<bool> own(m_ownWrite, true);
            result = m_store.save(header, lines, mode);
        }))
        return false;
    if (result.refusal) {
        showSaveRefusal(*result.refusal);
        return false;
    }
    if (!result.ok()) return false;
    if (!result.notice.isEmpty()) msgBox(result.notice, MsgIcon::Information, MsgButtons::Ok, this);
    m_currentCodeId = result.codeId;
    leaveToBrowse();
    reloadHeaders();
    showCurrent();
    toBrowse();
    return true;
}

// A refused save: the message, then the focus on the header box or grid cell to correct.
void VoucherWindow::showSaveRefusal(const VoucherRefusal& r) {
    if (r.line < 0) {
        msgBox(r.refusal.text, r.refusal.icon, MsgButtons::Ok, this);
        // The field is the header position; its box may be hidden behind its name box: focusPosition shows it.
        if (r.refusal.field >= 0 && r.refusal.field < kPositions) m_header->focusPosition(r.refusal.field);
        return;
    }
    msgBox(r.refusal.text, r.refusal.icon, MsgButtons::Ok, this);
    if (m_lines->editable() && r.line + 1 < m_lines->table()->rowCount() && r.column >= 0)
        m_lines->selectCell(r.line + 1, r.column);
}

void VoucherWindow::actionCancel() {
    m_lines->closeEditor(false, false);
    leaveToBrowse();
    reloadHeaders();
    showCurrent();
    toBrowse();
}

void VoucherWindow::actionDelete() {
    if (!m_kind.deleteWithEmptyNumber && headerText(HeaderPos::Number).isEmpty()) return;
    if (msgBox(deleteQuestion(m_lines->curRow()), MsgIcon::Exclamation, MsgButtons::OkCancel, this) != MsgResult::Ok)
        return;
    m_lines->closeEditor(false, false);
    const int row = m_lines->curRow();
    if (row < 1 || row >= m_lines->table()->rowCount()) return;
    if (m_mode == Mode::New) {
        m_lines->deleteRow(row);
        markDirty();
        return;
    }
    VoucherHeader header = collectHeader().header;
    header.codeId = m_currentCodeId;
    bool stored = false;
    const qint64 lineId = cell(row, LineCol::Id).trimmed().toLongLong(&stored);
    const std::optional<qint64> which = stored && lineId > 0 ? std::optional<qint64>(lineId) : std::nullopt;
    // 负库存 = 提示: a delete that leaves a store short is asked about as a save is (default 否).
    QList<StockCheck::Shortfall> shortfalls;
    if (!guarded(this, [&] { shortfalls = m_store.deleteShortfalls(header, which); })) return;
    for (const StockCheck::Shortfall& s : std::as_const(shortfalls))
        if (msgBox(s.question(), MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes) return;
    m_store.acceptShortfalls(shortfalls);
    const VoucherStore::DeleteResult deleted = [&] {
        const QScopedValueRollback<bool> own(m_ownWrite, true);
        return m_store.deleteLine(header, which);
    }();
    switch (deleted.outcome) {
    case VoucherStore::DeleteOutcome::Nothing: return;
    case VoucherStore::DeleteOutcome::Refused:
        msgBox(deleted.refusal->text, deleted.refusal->icon, MsgButtons::Ok, this);
        return;
    case VoucherStore::DeleteOutcome::GridRowOnly: m_lines->deleteRow(row); return;
    case VoucherStore::DeleteOutcome::LineDeleted: {
        m_lines->deleteRow(row);
        const LoadedLines stored = m_store.loadLines(header);
        showTotal(stored);
        return;
    }
    case VoucherStore::DeleteOutcome::VoucherDeleted: {
        m_lines->deleteRow(row);
        // The voucher is gone: show the one that took its place (or the last one).
        m_currentCodeId = 0;
        m_list.refresh(header.codeId);
        showCurrent();
        toBrowse();
        return;
    }
    }
}

void VoucherWindow::actionPosting(bool post) {
    // Nothing stored is shown before a voucher is chosen, nor on an empty new one.
    if (m_mode == Mode::Start || (m_mode == Mode::New && !hasUnsavedInput()) || !resolveUnsavedInput()) return;
    if (m_mode != Mode::Browse) actionCancel();
    if (!hasCurrent() || m_currentCodeId == 0) return;
    const qint64 id = m_currentCodeId;
    if (!guardRule([&] {
            const QScopedValueRollback<bool> own(m_ownWrite, true);
            return post ? PostingLock::post(m_session, m_kind, id) : PostingLock::unpost(m_session, m_kind, id);
        }))
        return;
    reloadHeaders();
    showCurrent();
    toBrowse();
}

void VoucherWindow::actionHistory() {
    if (m_mode == Mode::Start || m_mode == Mode::New || m_currentCodeId == 0) return;  // no stored voucher shown
    if (!PostingLock::holdsRight(m_session, VoucherHistoryWindow::kCaption)) {
        msgBox(QStringLiteral("操作员 %1 没有“%2”的权限！").arg(m_session.current_operator, VoucherHistoryWindow::kCaption),
               MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    if (!hasCurrent()) return;
    const VoucherHeader h = m_store.headerFromRow(m_list.current(), 0);
    if (h.codeId != m_currentCodeId) return;
    auto* open = ResultFrame::openBeside<VoucherHistoryWindow>(this, VoucherHistoryWindow::kName);
    VoucherHistoryWindow* w = open;
    if (!guard([&] {
            if (!w) w = new VoucherHistoryWindow(m_session);
            w->showVoucher(m_kind.bj, h.year, h.month(), h.number);
        }))
        return;
    w->present(this, open == nullptr, VoucherHistoryWindow::kName);
}

// The delete question says what goes: the line, or with the last stored line the whole voucher.
QString VoucherWindow::deleteQuestion(int row) const {
    const QString question = QStringLiteral("确认删除当前记录");
    if (row < 1 || row >= m_lines->table()->rowCount()) return question;
    const QString goods = cell(row, LineCol::GoodsName).trimmed();
    const QString line =
        goods.isEmpty() ? QStringLiteral("第%1行").arg(row) : QStringLiteral("第%1行（%2）").arg(row).arg(goods);
    int stored = 0;
    if (m_mode != Mode::New && !cell(row, LineCol::Id).isEmpty())
        for (int r = 1; r < m_lines->table()->rowCount(); ++r) stored += !cell(r, LineCol::Id).isEmpty();
    if (stored == 1)
        return question + QStringLiteral("：%1是本单据仅有的一行，删除它将删除整张单据（%2号）").arg(line, headerText(HeaderPos::Number));
    return question + QStringLiteral("：") + line;
}

void VoucherWindow::actionFind() {
    const QString text = m_txtFind->text().trimmed();
    if (text.isEmpty()) {
        m_txtFind->setFocus(Qt::ShortcutFocusReason);  // Ctrl+F with nothing to find: type it here
        return;
    }
    // One indexed query; the header list is reloaded only when it does not hold the voucher found
    // (saved by another window since).
    const qint64 id = m_store.findCodeId(text);
    if (id == 0) {
        msgBox(QStringLiteral("未查到数据!"), MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    showVoucher(id);
}

bool VoucherWindow::showVoucher(qint64 codeId) {
    if ((m_mode != Mode::Browse || m_dirty) && !resolveUnsavedInput()) return false;
    if (!m_list.show(codeId)) return false;
    leaveToBrowse();
    showCurrent();
    toBrowse();
    return true;
}

void VoucherWindow::moveTo(int button) {
    if (!resolveUnsavedInput()) return;
    guard([&] {
        m_lines->closeEditor(false, false);
        const bool leaving = m_mode == Mode::New || m_mode == Mode::Edit;
        if (leaving || m_list.rowCount() == 0) reloadHeaders();
        if (m_list.rowCount() > 1) {
            const VoucherStore::NavResult nav =
                VoucherStore::navigate(button, m_list.position(), m_list.rowCount(), navigator()->backEnabled(),
                                       navigator()->forwardEnabled());
            m_list.setPosition(nav.row);
            cmd_yd(nav.firstPrevEnabled, nav.nextLastEnabled);
        }
        leaveToBrowse();
        showCurrent();
        toBrowse();
    });
}

void VoucherWindow::actionPrint(int printlx) {
    m_lines->closeEditor(false, false);
    print_set(m_session, printInput(), printlx, this);
}

VoucherPrintInput VoucherWindow::printInput() const {
    VoucherPrintInput in;
    in.bj = m_kind.bj;
    in.number = headerText(HeaderPos::Number);
    in.date = headerText(HeaderPos::Date);
    in.maker = headerText(HeaderPos::Maker);
    in.name2 = nameText(HeaderPos::Party);
    in.name3 = nameText(HeaderPos::Dept);
    for (int r = 1; r < m_lines->table()->rowCount(); ++r)
        in.lines.append({cell(r, LineCol::GoodsCode), cell(r, LineCol::GoodsName), cell(r, LineCol::Unit), cell(r, LineCol::Count), cell(r, LineCol::Price), cell(r, LineCol::Amount)});
    return in;
}

ExportView VoucherWindow::exportView() const {
    ExportView v;
    v.grid = m_browse;
    // The rows come from the header list a range at a time, not through the grid's pages.
    if (m_browseModel->totalRows() == m_list.rowCount())
        v.rows = [this](int first, int count) { return m_list.passing(first, count); };
    const QStringList fields = m_list.columns();
    for (int c = 0; c < fields.size(); ++c) {
        if (fields[c].compare(QLatin1String("rc"), Qt::CaseInsensitive) == 0) v.kinds.insert(c, exchange::CellKind::Date);
        // Numbers and codes of the list stay text as shown (0101 keeps its zero).
        for (const char* code : {"dj_id", "voucher_n", "wlcode", "bmcode"})
            if (fields[c].compare(QLatin1String(code), Qt::CaseInsensitive) == 0) v.kinds.insert(c, exchange::CellKind::Code);
    }
    return v;
}

// 标签: labels of the goods on the voucher's lines as the grid shows them (saved or not).
void VoucherWindow::actionLabels() {
    const QList<VoucherLine> lines = m_lines->linesAsTyped();
    LabelDialog::run(m_session, LabelDialog::Source::Voucher,
                     [this, lines](bool perUnit) { return GoodsLabels::ofVoucherLines(m_session.db_conn(), lines, perUnit); }, this);
}

}  // namespace tv
