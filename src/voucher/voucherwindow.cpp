#include "voucher/voucherwindow.h"
#include "voucher/voucherlinesgrid.h"

#include "printing/voucherprint.h"
#include "widgets/childwindow.h"
#include "widgets/recordsetmodel.h"
#include "widgets/formhelpers.h"
#include "widgets/helpmanual.h"
#include "core/oplog.h"
#include "widgets/exportaction.h"
#include "widgets/prompter.h"
#include "core/session.h"
#include "core/numbering.h"
#include "widgets/picklists.h"
#include "widgets/shortcodedialog.h"
#include "core/voucherlookup.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

namespace {

const int kPositions = 12;

const QString kHelpLine = QStringLiteral("按 确定 可得到帮助， 按 取消 重新输入");
const QString kUnsavedQuestion = QStringLiteral("当前单据尚未保存，是否保存？");


// The positions shown in the header rows and under the grid; 4, 9, 10 and 11 are never shown.
bool displayedPosition(int i) { return i == HeaderPos::Number || i == HeaderPos::HandNumber || i == HeaderPos::Party || i == HeaderPos::Dept || (i >= 5 && i <= 8); }


}  // namespace

VoucherWindow::VoucherWindow(Session& session, const VoucherKind& kind, QWidget* parent)
    : ChildWindow(session, kind.windowName, kind.caption, parent), m_session(session), m_kind(kind),
      m_store(session, kind) {
    buildUi();
    lockHeader(true);
    setPickEnabled(false);
    reloadHeaders();
    spzdbtSet();
    m_tab->setCurrentIndex(0);
    txthelpshow();
    m_lines->clear();
    cmdYd(true, true);
}

VoucherWindow::~VoucherWindow() = default;

// ---------------------------------------------------------------------------------------------
// Layout

void VoucherWindow::buildUi() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Cool bar: the toolbar in the first band, the find panel in the second.
    auto* cool = new QWidget(this);
    cool->setObjectName("CoolBar1");
    auto* coolLayout = new QHBoxLayout(cool);
    coolLayout->setContentsMargins(2, 2, 2, 2);
    m_toolbar = new QToolBar(cool);
    m_toolbar->setObjectName("Toolbar1");
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(20, 20));
    struct Button {
        const char* key;
        const char* caption;
        const char* theme;  // icon of the desktop theme, when there is one
        QStyle::StandardPixmap icon;
    };
    const Button buttons[] = {
        {"new", "新增", "document-new", QStyle::SP_FileIcon},
        {"edit", "修改", "document-edit", QStyle::SP_FileDialogDetailedView},
        {"save", "保存", "document-save", QStyle::SP_DialogSaveButton},
        {"cancel", "取消", "edit-undo", QStyle::SP_DialogCancelButton},
        {"delete", "删除", "edit-delete", QStyle::SP_TrashIcon},
        {"find", "查询", "edit-find", QStyle::SP_FileDialogContentsView},
        {"printview", "预览", "document-print-preview", QStyle::SP_FileDialogInfoView},
        {"print", "打印", "document-print", QStyle::SP_DriveFDIcon},
        {"help", "帮助", "help-contents", QStyle::SP_DialogHelpButton},
        {"exit", "退出", "application-exit", QStyle::SP_DialogCloseButton},
    };
    for (const Button& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(b.theme), style()->standardIcon(b.icon));
        QAction* a = m_toolbar->addAction(icon, QString::fromUtf8(b.caption));
        a->setObjectName(key);
        // The keys the dictionary windows name in their tooltips; they act wherever the focus is in this
        // window (not in another voucher window beside it).
        static const QHash<QString, QString> keys{{QStringLiteral("new"), QStringLiteral("Ctrl+N")},
                                                   {QStringLiteral("save"), QStringLiteral("Ctrl+W")},
                                                   {QStringLiteral("find"), QStringLiteral("Ctrl+F")},
                                                   {QStringLiteral("print"), QStringLiteral("Ctrl+P")}};
        if (keys.contains(key)) {
            a->setShortcut(QKeySequence(keys.value(key)));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            a->setToolTip(QString::fromUtf8(b.caption) + QStringLiteral(" (") + keys.value(key) + QStringLiteral(")"));
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, key] { runAction(key); });
        if (key == "find" || key == "help") m_toolbar->addSeparator();
    }
    ExportAction::create(this, this, m_toolbar);
    m_toolbar->addSeparator();
    const QStyle::StandardPixmap moves[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    const char* moveTips[] = {"第一张", "上一张", "下一张", "最后一张"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(m_toolbar);
        b->setObjectName(QStringLiteral("CmdMove_%1").arg(i));
        b->setIcon(style()->standardIcon(moves[i]));
        b->setToolTip(QString::fromUtf8(moveTips[i]));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { moveTo(i); });
        m_toolbar->addWidget(b);
        m_cmdMove.append(b);
    }
    coolLayout->addWidget(m_toolbar);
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
    outer->addWidget(cool);

    m_tab = new QTabWidget(this);
    m_tab->setObjectName("SSTab1");
    outer->addWidget(m_tab, 1);

    // Entry tab. The background picture, when the program folder has one Qt can read, is painted behind.
    auto* page = new QWidget;
    page->setObjectName("Image1");
    page->setAutoFillBackground(true);
    {
        QPalette pal = page->palette();
        const QPixmap book(QDir(QCoreApplication::applicationDirPath()).filePath("book.wmf"));
        if (!book.isNull())
            pal.setBrush(QPalette::Window, QBrush(book));
        else
            pal.setColor(QPalette::Window, QColor(0xf7, 0xf4, 0xe9));
        page->setPalette(pal);
    }
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(14, 8, 14, 8);
    pageLayout->setSpacing(6);

    m_title = new QLabel(m_kind.title, page);
    m_title->setObjectName("lbl_1");
    m_title->setAlignment(Qt::AlignCenter);
    QFont tf = m_title->font();
    tf.setPointSize(tf.pointSize() + 8);
    tf.setBold(true);
    tf.setUnderline(true);
    m_title->setFont(tf);
    pageLayout->addWidget(m_title);

    m_headerPanel = new QWidget(page);
    m_headerPanel->setObjectName("HeaderPanel");
    auto* footer = new QWidget(page);
    footer->setObjectName("FooterPanel");
    for (int i = 0; i < kPositions; ++i) {
        QWidget* owner = (i >= 6 && i <= 8) ? footer : m_headerPanel;
        auto* label = new QLabel(owner);
        label->setObjectName(QStringLiteral("Labspzd_%1").arg(i));
        auto* box = new QLineEdit(owner);
        box->setObjectName(QStringLiteral("Txtspzd_%1").arg(i));
        box->installEventFilter(this);
        connect(box, &QLineEdit::textEdited, this, [this] { markDirty(); });
        m_labels.append(label);
        m_boxes.append(box);
        m_names.append(nullptr);
    }
    m_boxes[HeaderPos::Number]->setFocusPolicy(Qt::NoFocus);
    buildHeader();

    auto* hl = new QGridLayout(m_headerPanel);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setHorizontalSpacing(6);
    hl->setVerticalSpacing(6);
    auto place = [&](QGridLayout* layout, int pos, int row, int col) {
        m_labels[pos]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(m_labels[pos], row, col);
        layout->addWidget(m_boxes[pos], row, col + 1);
        if (m_names[pos]) layout->addWidget(m_names[pos], row, col + 1);
    };
    place(hl, HeaderPos::Number, 0, 0);
    place(hl, HeaderPos::Date, 0, 4);
    place(hl, HeaderPos::HandNumber, 1, 0);
    place(hl, HeaderPos::Party, 1, 2);
    place(hl, HeaderPos::Dept, 1, 4);
    for (int c : {1, 3, 5}) hl->setColumnStretch(c, 1);
    pageLayout->addWidget(m_headerPanel);

    m_cmdHelp = new QToolButton(m_headerPanel);
    m_cmdHelp->setObjectName("CmdHELP_0");
    m_cmdHelp->setText(QStringLiteral("…"));
    m_cmdHelp->setFocusPolicy(Qt::NoFocus);
    m_cmdHelp->hide();
    connect(m_cmdHelp, &QToolButton::clicked, this, &VoucherWindow::onHeaderPickClicked);

    // Lines grid with its floating editor and pick button.
    m_lines = new VoucherLinesGrid(m_session, m_kind, m_store.lineDict(), page, this);
    connect(m_lines, &VoucherLinesGrid::edited, this, [this] { markDirty(); });
    connect(m_lines, &VoucherLinesGrid::currentRowChanged, this, [this](int row) {
        if (m_kind.showsCurrentRow) m_text1->setText(QString::number(row));
    });
    pageLayout->addWidget(m_lines->table(), 1);

    buildFooter(footer);
    pageLayout->addWidget(footer);

    // Tab order as the form reads: date, hand number, positions 2 and 3 (name box, then code box), grid,
    // maker, checker, poster.
    QList<QWidget*> chain{m_boxes[HeaderPos::Date], m_boxes[HeaderPos::HandNumber]};
    for (int p : {HeaderPos::Party, HeaderPos::Dept}) {
        if (m_names[p]) chain << m_names[p];
        chain << m_boxes[p];
    }
    chain << m_lines->table() << m_boxes[HeaderPos::Maker] << m_boxes[HeaderPos::Checker] << m_boxes[HeaderPos::Poster];
    for (int i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
    m_tab->addTab(page, QStringLiteral("录入"));

    // Browse tab.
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
    connect(m_browse->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                const int row = current.row();
                if (m_browseFilling || m_mode != Mode::Browse || row < 0 || row >= m_rsCode.rowCount()) return;
                if (row == m_rsCode.position()) return;
                guard([&] {
                    // Lines changed in browse state are saved or dropped on the operator's word, not silently.
                    if (!resolveUnsavedInput()) {
                        if (hasCurrent()) selectBrowseRow(m_rsCode.position());
                        return;
                    }
                    if (row >= m_rsCode.rowCount()) return;
                    m_rsCode.setPosition(row);
                    showCurrent();
                    selectBrowseRow(row);
                });
            });
    bl->addWidget(m_browse);
    m_tab->addTab(browsePage, QStringLiteral("浏览"));

    resize(860, 560);
}

// Captions, tags and name boxes from the header rows of the field dictionary.
void VoucherWindow::buildHeader() {
    const RecordSet& dict = m_store.headerDict();
    for (int i = 0; i < kPositions && i < dict.rowCount(); ++i) {
        QString caption = dict.value(i, "colm_name").toString();
        if (i == HeaderPos::Party && !m_kind.pos2Caption.isEmpty()) caption = m_kind.pos2Caption;
        if (i == HeaderPos::Dept && !m_kind.pos3Caption.isEmpty()) caption = m_kind.pos3Caption;
        m_labels[i]->setText(caption);
        if (i == HeaderPos::Number) continue;
        QString tag = dict.value(i, "colm_code").toString().toUpper();
        if (i == HeaderPos::Party) tag = m_kind.pos2Tag;
        if (i == HeaderPos::Dept) tag = m_kind.pos3Tag;
        m_boxes[i]->setProperty("tag", tag);
        if (dict.value(i, "CHECK_value").toString() == "TXT") {
            auto* name = new QLineEdit(m_boxes[i]->parentWidget());
            name->setObjectName(QStringLiteral("txthelp_%1").arg(i));
            name->setText(QString::number(i));
            name->setReadOnly(true);
            name->installEventFilter(this);
            m_names[i] = name;
            m_boxes[i]->hide();
        }
    }
    for (int i = 0; i < kPositions; ++i) {
        const bool shown = positionShown(i);
        m_labels[i]->setVisible(shown);
        if (m_names[i]) {
            m_names[i]->setVisible(shown && i != 4);
            m_boxes[i]->setVisible(false);
            if (!shown) m_names[i]->hide();
        } else {
            m_boxes[i]->setVisible(shown);
        }
    }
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

void VoucherWindow::setNameBox(int position, const QString& text) {
    if (m_names[position]) m_names[position]->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Activation, closing

bool VoucherWindow::event(QEvent* e) {
    if (e->type() == QEvent::ParentChange) hookActivation();
    return ChildWindow::event(e);
}

// Inside a child window of the main window, activation follows the area's active child window. Only a
// change of the active child counts: returning from a message box or a pick-list starts nothing.
void VoucherWindow::hookActivation() {
    if (m_activeHooked) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area) return;
    m_activeHooked = true;
    connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* w) {
        if (!w) return;
        if (w != sub) {
            m_inactive = true;
        } else if (!m_activatedOnce || m_inactive) {
            m_inactive = false;
            activate();
        }
    });
}

void VoucherWindow::showEvent(QShowEvent* e) {
    ChildWindow::showEvent(e);
    hookActivation();
    if (m_activatedOnce) return;
    if (!m_activeHooked) {
        activate();  // a window of its own: it is active once shown
    } else if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
               sub && sub->mdiArea()->activeSubWindow() == sub) {
        activate();
    }
}

void VoucherWindow::activate() {
    m_activatedOnce = true;
    if (hasUnsavedInput()) return;  // the operator's input stays where it was
    guard([&] {
        m_dirty = false;
        actionNew();
    });
}

bool VoucherWindow::hasUnsavedInput() const {
    return m_dirty || m_lines->editorHoldsChange();
}

bool VoucherWindow::resolveUnsavedInput() {
    if (!hasUnsavedInput()) return true;
    switch (msgBox(kUnsavedQuestion, MsgIcon::Question, MsgButtons::YesNoCancel, this)) {
    case MsgResult::Yes:
        // Called from closing, navigation and the browse tab: actionSave reports its own errors.
        return actionSave();
    case MsgResult::No:
        m_lines->closeEditor(false, false);
        m_dirty = false;
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Event filter: header boxes and name boxes

bool VoucherWindow::eventFilter(QObject* watched, QEvent* e) {
    std::optional<bool> filtered;
    if (!guard([&] { filtered = filterEvent(watched, e); })) return true;
    return filtered ? *filtered : ChildWindow::eventFilter(watched, e);
}

// The event handling of the filter: a value when the event was dealt with here.
std::optional<bool> VoucherWindow::filterEvent(QObject* watched, QEvent* e) {
    for (int i = 0; i < kPositions; ++i) {
        if (watched == m_boxes[i]) {
            if (e->type() == QEvent::KeyPress) {
                auto* k = static_cast<QKeyEvent*>(e);
                if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                    headerEnter(i);
                    return true;
                }
            } else if (e->type() == QEvent::FocusIn) {
                m_boxes[i]->setProperty("textAtFocusIn", m_boxes[i]->text());
                // A box reached by a click shows its value selected, as after Enter or Tab: typing
                // replaces it. The click has placed the caret by then; a further click inside the text
                // puts the caret there.
                if (static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason && !m_boxes[i]->isReadOnly())
                    QTimer::singleShot(0, m_boxes[i], &QLineEdit::selectAll);
                if (m_names[i]) m_names[i]->hide();
                if (pickButtonAt(i) && m_cmdHelp->isEnabled()) {
                    const QRect g = m_boxes[i]->geometry();
                    const int h = g.height();
                    m_cmdHelp->setGeometry(g.right() - h + 1, g.top(), h, h);
                    m_cmdHelp->setProperty("tag", m_boxes[i]->property("tag").toString() + QString::number(i));
                    // A press on the button leaves the focus in the box (otherwise the child window's frame
                    // takes it, the box's focus-out hides the button and the release finds nothing).
                    m_cmdHelp->setFocusProxy(m_boxes[i]);
                    m_cmdHelp->show();
                    m_cmdHelp->raise();
                }
            } else if (e->type() == QEvent::FocusOut) {
                const auto reason = static_cast<QFocusEvent*>(e)->reason();
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                    leaveHeaderBox(i);
                    if (m_names[i] && positionShown(i) && i != 4) {
                        m_boxes[i]->hide();
                        m_names[i]->show();
                    }
                    if (pickButtonAt(i)) m_cmdHelp->hide();
                }
            }
            return false;
        }
        if (watched == m_names[i] && e->type() == QEvent::FocusIn) {
            m_boxes[i]->setGeometry(m_names[i]->geometry());  // same place at once, before the layout runs
            m_boxes[i]->show();
            m_boxes[i]->setFocus(Qt::OtherFocusReason);
            m_boxes[i]->selectAll();
            m_names[i]->hide();
            return false;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Header

bool VoucherWindow::positionShown(int position) const {
    if (!displayedPosition(position)) return false;
    if (position == HeaderPos::Party) return m_kind.pos2Visible;
    return true;
}

bool VoucherWindow::pickButtonAt(int position) const {
    return (position == HeaderPos::Party && m_kind.pickButtonAt2) || (position == HeaderPos::Dept && m_kind.pickButtonAt3);
}

VoucherKind::Lookup VoucherWindow::lookupAt(int position) const {
    if (position == HeaderPos::Party) return m_kind.pos2Lookup;
    if (position == HeaderPos::Dept) return m_kind.pos3Lookup;
    return VoucherKind::Lookup::None;
}

QString VoucherWindow::notFoundMessageAt(int position) const {
    return (position == HeaderPos::Party ? m_kind.pos2NotFound : m_kind.pos3NotFound) + QStringLiteral("\n\n") + kHelpLine;
}

void VoucherWindow::focusPosition(int position) {
    if (position < 0 || position >= kPositions || !positionShown(position)) return;
    if (m_names[position] && m_names[position]->isVisible()) {
        m_boxes[position]->setGeometry(m_names[position]->geometry());
        m_names[position]->hide();
    }
    m_boxes[position]->show();
    m_boxes[position]->setFocus(Qt::OtherFocusReason);
    m_boxes[position]->selectAll();  // typing replaces what the box holds, as after Tab
}

void VoucherWindow::headerEnter(int position) {
    if (m_boxes[position]->isReadOnly()) {
        // A locked box (browse state) is not looked up or rewritten; Enter only moves on.
        if (position == HeaderPos::HandNumber) focusPosition(m_kind.enterFrom1Goes);
        else if (position == HeaderPos::Party) focusPosition(HeaderPos::Dept);
        else if (position == HeaderPos::Date) focusPosition(HeaderPos::HandNumber);
        return;
    }
    guard([&] {
        // A number or date box is checked as Enter leaves it, as Save would: the operator corrects it here.
        if (auto r = m_store.checkHeaderBox(position, m_boxes[position]->text())) {
            msgBox(r->text, r->icon, MsgButtons::Ok, this);
            m_boxes[position]->setFocus(Qt::OtherFocusReason);
            m_boxes[position]->selectAll();
            return;
        }
        switch (position) {
        case HeaderPos::HandNumber: focusPosition(m_kind.enterFrom1Goes); break;
        case HeaderPos::Party:
            if (lookupAt(HeaderPos::Party) == VoucherKind::Lookup::None) break;
            if (!headerCodeLookup(HeaderPos::Party)) {
                if (msgBox(notFoundMessageAt(2), MsgIcon::Critical, MsgButtons::OkCancel, this) == MsgResult::Ok) {
                    m_boxes[HeaderPos::Party]->clear();
                    pickHeader(HeaderPos::Party, true);
                } else {
                    m_boxes[HeaderPos::Party]->clear();
                    setNameBox(HeaderPos::Party, QString());
                }
            }
            focusPosition(HeaderPos::Dept);
            break;
        case HeaderPos::Dept:
            if (lookupAt(HeaderPos::Dept) == VoucherKind::Lookup::None) break;
            if (headerCodeLookup(HeaderPos::Dept)) {
                m_lines->addLine();
            } else if (msgBox(notFoundMessageAt(3), MsgIcon::Critical, MsgButtons::OkCancel, this) == MsgResult::Ok) {
                pickHeader(HeaderPos::Dept, true);
            } else {
                m_boxes[HeaderPos::Dept]->clear();
                setNameBox(HeaderPos::Dept, QString());
            }
            break;
        case HeaderPos::Date: {
            const DateCheck dc = checkVoucherDate(m_session.db_conn(), m_boxes[HeaderPos::Date]->text(), m_session.today());
            if (dc.text != m_boxes[HeaderPos::Date]->text()) m_boxes[HeaderPos::Date]->setText(dc.text);
            if (dc.refusal) msgBox(dc.refusal->text, dc.refusal->icon, MsgButtons::Ok, this);
            if (dc.passed) focusPosition(HeaderPos::HandNumber);
            break;
        }
        default: break;
        }
    });
}

// Leaving a supplier or department box by Tab or a click looks the typed text up as Enter does, without
// asking: a match fills code and name, anything else leaves the name empty (and Save refuses the code).
void VoucherWindow::leaveHeaderBox(int position) {
    if (position != HeaderPos::Party && position != HeaderPos::Dept) return;
    QLineEdit* box = m_boxes[position];
    if (box->isReadOnly() || lookupAt(position) == VoucherKind::Lookup::None || m_lines->inLookup()) return;
    if (box->text() == box->property("textAtFocusIn").toString()) return;
    box->setProperty("textAtFocusIn", box->text());
    if (box->text().trimmed().isEmpty()) {
        setNameBox(position, QString());
        return;
    }
    if (!headerCodeLookup(position)) setNameBox(position, QString());
}

bool VoucherWindow::headerCodeLookup(int position) {
    const RecordSet* set = lookupSet(m_session, lookupAt(position));
    if (!set) return false;
    const auto found = findByShortCodeOrCode(*set, lookupCodeColumn(lookupAt(position)), m_boxes[position]->text());
    if (!found) return false;
    // The code a box already held, looked up again (Enter through a new voucher's filled boxes), is no input.
    const bool changed = m_boxes[position]->text() != found->code;
    m_boxes[position]->setText(found->code);
    setNameBox(position, found->name);
    if (changed) markDirty();
    return true;
}

void VoucherWindow::pickHeader(int position, bool clearOnNothing) {
    std::optional<PickResult> r;
    switch (lookupAt(position)) {
    case VoucherKind::Lookup::Suppliers: r = pickSupplier(m_session, this); break;
    case VoucherKind::Lookup::PurchasingDepts: r = pickPurchasingDept(m_session, this); break;
    case VoucherKind::Lookup::UsingDepts: r = pickUsingDept(m_session, this); break;
    case VoucherKind::Lookup::None: return;
    }
    const QString before = m_boxes[position]->text();
    if (r) {
        m_boxes[position]->setText(r->code);
        setNameBox(position, r->name);
    } else if (clearOnNothing) {
        m_boxes[position]->clear();
        setNameBox(position, QString());
    }
    // Only a choice that changed the box is input: Enter in an empty box and Esc in its list leave a new
    // voucher as untouched as it was.
    if (m_boxes[position]->text() != before) markDirty();
}

void VoucherWindow::onHeaderPickClicked() {
    m_cmdHelp->hide();
    const QString tag = m_cmdHelp->property("tag").toString();
    if (tag.isEmpty()) return;
    const int position = tag.right(1).toInt();
    if (position != 2 && position != 3) return;
    guard([&] {
        pickHeader(position, true);
    });
}

void VoucherWindow::codeClear() {
    for (int i = 0; i < kPositions; ++i) {
        m_boxes[i]->clear();
        if (m_names[i]) m_names[i]->clear();
    }
}

void VoucherWindow::txthelpshow() {
    for (int p : {HeaderPos::Party, HeaderPos::Dept}) {
        const QString code = m_boxes[p]->text();
        if (code.isEmpty() || lookupAt(p) == VoucherKind::Lookup::None) continue;
        const QString name = m_store.lookupName(lookupAt(p), code);
        if (!name.isEmpty()) setNameBox(p, name);
    }
}

void VoucherWindow::lockHeader(bool locked) { lock_controls(m_boxes, kPositions, locked); }

void VoucherWindow::setPickEnabled(bool enabled) {
    m_cmdHelp->setEnabled(enabled);
    if (!enabled) m_cmdHelp->hide();
}

VoucherHeader VoucherWindow::collectHeader() const {
    VoucherHeader h;
    for (int i = 0; i < kPositions; ++i) h.pos[i] = m_boxes[i]->text();
    h.codeId = m_mode == Mode::New ? 0 : m_currentCodeId;
    return h;
}

void VoucherWindow::showHeader(const VoucherHeader& header) {
    for (int i = 0; i < kPositions; ++i) {
        m_boxes[i]->setText(header.pos[i]);
        if (m_names[i]) m_names[i]->setText(i == HeaderPos::Party || i == HeaderPos::Dept ? header.pos[i] : QString::number(i));
    }
}

QString VoucherWindow::headerText(int position) const { return m_boxes.value(position) ? m_boxes[position]->text() : QString(); }

QString VoucherWindow::nameText(int position) const { return m_names.value(position) ? m_names[position]->text() : QString(); }

// ---------------------------------------------------------------------------------------------
// Lines grid

// ---------------------------------------------------------------------------------------------
// Stored vouchers

void VoucherWindow::reloadHeaders() {
    const qint64 keep = m_currentCodeId;
    m_rsCode = m_store.headers();
    if (keep > 0) {
        const int row = m_rsCode.indexOf("id", QString::number(keep));
        if (row >= 0) m_rsCode.setPosition(row);
    }
}

bool VoucherWindow::hasCurrent() const { return !m_rsCode.bof() && !m_rsCode.eof(); }

void VoucherWindow::showCurrent() {
    if (!hasCurrent()) {
        m_currentCodeId = 0;
        codeClear();
        m_lines->clear();
        m_text2->setText(QStringLiteral("0.00"));
        return;
    }
    const VoucherHeader h = m_store.headerFromRow(m_rsCode, m_rsCode.position());
    m_currentCodeId = h.codeId;
    showHeader(h);
    loadLines();
}

// load_lines: the lines of the voucher the header shows, its positions 2/3 (transfer, loss), the total.
void VoucherWindow::loadLines() {
    VoucherHeader h = collectHeader();
    if (!h.identifies()) return;
    const LoadedLines loaded = m_store.loadLines(h);
    m_lines->fill(loaded);
    if (m_kind.lineDept == VoucherKind::LineDept::TransferPair) {
        m_boxes[HeaderPos::Party]->setText(loaded.pos2);
        setNameBox(HeaderPos::Party, loaded.pos2);
    }
    if (m_kind.lineDept != VoucherKind::LineDept::PerLine) {
        m_boxes[HeaderPos::Dept]->setText(loaded.pos3);
        setNameBox(HeaderPos::Dept, loaded.pos3Name.isEmpty() ? loaded.pos3 : loaded.pos3Name);
    }
    txthelpshow();
    showTotal(loaded);
}

void VoucherWindow::showTotal(const LoadedLines& loaded) {
    m_text2->setText(QString::number(loaded.total, 'f', 2));
    if (m_kind.showsCurrentRow) m_text1->setText(QString::number(m_lines->curRow()));
}

void VoucherWindow::toBrowse() {
    leaveToBrowse();
    lockHeader(true);
    setPickEnabled(false);
    spzdbtSet();
    fillBrowseGrid();
    m_dirty = false;
}

ExportView VoucherWindow::exportView() const {
    ExportView v;
    v.grid = m_browse;
    const QStringList fields = m_rsCode.columns();
    for (int c = 0; c < fields.size(); ++c) {
        if (fields[c].compare(QLatin1String("rc"), Qt::CaseInsensitive) == 0) v.kinds.insert(c, exchange::CellKind::Date);
        // Numbers and codes of the list stay text as shown (0101 keeps its zero).
        for (const char* code : {"dj_id", "voucher_n", "wlcode", "bmcode"})
            if (fields[c].compare(QLatin1String(code), Qt::CaseInsensitive) == 0) v.kinds.insert(c, exchange::CellKind::Code);
    }
    return v;
}

void VoucherWindow::clearBrowseGrid() {
    const QScopedValueRollback<bool> rollback(m_browseFilling, true);
    m_browseModel->clear();
}

// The browse tab shows the header list through the record-set model: rows are handed to the view as
// it scrolls, so a list of tens of thousands of vouchers opens at once.
void VoucherWindow::fillBrowseGrid() {
    const QScopedValueRollback<bool> rollback(m_browseFilling, true);
    spzdbtSet();
    m_browseModel->setRecordSet(m_rsCode);
    if (m_browseModel->columnCount() > 0) m_browse->setColumnHidden(0, true);
    if (hasCurrent()) selectBrowseRow(m_rsCode.position());
    m_browse->resizeColumnsToContents();
}

void VoucherWindow::selectBrowseRow(int row) {
    const QScopedValueRollback<bool> rollback(m_browseFilling, true);
    while (row >= m_browseModel->rowCount() && m_browseModel->canFetchMore(QModelIndex()))
        m_browseModel->fetchMore(QModelIndex());
    if (row < 0 || row >= m_browseModel->rowCount()) return;
    m_browse->setCurrentIndex(m_browseModel->index(row, 1));
}

// Browse grid captions: column i takes the caption of the i-th header dictionary row.
void VoucherWindow::spzdbtSet() {
    const RecordSet& dict = m_store.headerDict();
    QList<ModelColumn> columns;
    for (int c = 0; c < m_rsCode.columnCount(); ++c) {
        ModelColumn col;
        col.field = m_rsCode.columns().value(c);
        col.title = c >= 1 && c <= dict.rowCount() ? dict.value(c - 1, "colm_name").toString() : col.field;
        columns << col;
    }
    m_browseModel->setColumns(columns);
}

void VoucherWindow::cmdYd(bool firstPrev, bool nextLast) {
    m_cmdMove[0]->setEnabled(firstPrev);
    m_cmdMove[1]->setEnabled(firstPrev);
    m_cmdMove[2]->setEnabled(nextLast);
    m_cmdMove[3]->setEnabled(nextLast);
}

// ---------------------------------------------------------------------------------------------
// Toolbar

void VoucherWindow::runAction(const QString& key) {
    guard([&] {
        if (key == "new") actionNew();
        else if (key == "edit") actionEdit();
        else if (key == "save") actionSave();
        else if (key == "cancel") actionCancel();
        else if (key == "delete") actionDelete();
        else if (key == "find") actionFind();
        else if (key == "printview") actionPrint(1);
        else if (key == "print") actionPrint(2);
        else if (key == "help") HelpManual::openFor(this);
        else if (key == "exit") closeWindow();
    });
}

void VoucherWindow::actionNew() {
    if (!resolveUnsavedInput()) return;
    m_lines->closeEditor(false, false);
    setMode(Mode::New);
    clearBrowseGrid();
    // The header list is not needed while a voucher is entered; leaving New reloads it.
    lockHeader(false);
    codeClear();
    m_boxes[HeaderPos::Maker]->setText(m_session.current_operator);
    m_boxes[HeaderPos::Date]->setText(m_session.today().toString("yyyy-MM-dd"));
    setPickEnabled(true);
    for (int i : {int(HeaderPos::Checker), int(HeaderPos::Poster), 9}) m_boxes[i]->setReadOnly(true);
    m_lines->clear();
    Period period;
    const int number = maxDj_id(m_session.db_conn(), m_session.today(), &period);
    m_boxes[HeaderPos::Number]->setText(QString::number(number));
    if (period.found) {
        m_boxes[HeaderPos::Year]->setText(QString::number(period.year));
        m_boxes[HeaderPos::Period]->setText(period.month);
    }
    if (m_kind.pos3FirstPurchasingOnNew && !m_session.rs_cgbm.isEmpty()) {
        m_boxes[HeaderPos::Dept]->setText(m_session.rs_cgbm.value(0, "bmcode").toString());
        setNameBox(HeaderPos::Dept, m_session.rs_cgbm.value(0, "name").toString());
    }
    m_text2->setText(QStringLiteral("0.00"));
    m_text1->clear();
    m_dirty = false;
    m_tab->setCurrentIndex(0);
    focusPosition(HeaderPos::HandNumber);
}

void VoucherWindow::actionEdit() {
    if (m_mode == Mode::New && !resolveUnsavedInput()) return;
    if (m_mode == Mode::New) reloadHeaders();
    if (!hasCurrent()) return;  // nothing stored to edit
    if (m_mode == Mode::New) {
        leaveToBrowse();
        showCurrent();
        m_dirty = false;
    }
    setMode(Mode::Edit);
    clearBrowseGrid();
    lockHeader(false);
    setPickEnabled(true);
    for (int i : {HeaderPos::Number, HeaderPos::Year, HeaderPos::Period}) m_boxes[i]->setReadOnly(true);
    m_tab->setCurrentIndex(0);
    m_lines->addLine();
}

bool VoucherWindow::actionSave() {
    m_lines->closeEditor(false, true);
    const VoucherStore::SaveMode mode = m_mode == Mode::New    ? VoucherStore::SaveMode::New
                                        : m_mode == Mode::Edit ? VoucherStore::SaveMode::Edit
                                                               : VoucherStore::SaveMode::Browse;
    VoucherHeader header = collectHeader();
    if (mode == VoucherStore::SaveMode::Browse && (!header.identifies() || m_currentCodeId == 0)) return false;
    VoucherStore::SaveResult result;
    if (!guarded(this, [&] { result = m_store.save(header, m_lines->lines(), mode); })) return false;
    if (result.refusal) {
        showSaveRefusal(*result.refusal);
        return false;
    }
    if (!result.ok) return false;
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
        // A header box may be hidden behind its name box: focusPosition shows it.
        for (int i = 0; i < kPositions; ++i)
            if (m_boxes[i]->objectName() == r.refusal.field) focusPosition(i);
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
    VoucherHeader header = collectHeader();
    header.codeId = m_currentCodeId;
    const VoucherStore::DeleteResult deleted = m_store.deleteLine(header, cell(row, LineCol::Id));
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
        const int pos = m_rsCode.position();
        m_currentCodeId = 0;
        m_rsCode = m_store.headers();
        if (!m_rsCode.isEmpty()) m_rsCode.setPosition(std::min(std::max(pos, 0), m_rsCode.rowCount() - 1));
        showCurrent();
        toBrowse();
        return;
    }
    }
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
    if ((m_mode != Mode::Browse || m_dirty) && !resolveUnsavedInput()) return;
    int row = m_rsCode.indexOf("id", QString::number(id));
    if (row < 0) {
        m_rsCode = m_store.headers();
        row = m_rsCode.indexOf("id", QString::number(id));
    }
    if (row < 0) return;
    m_rsCode.setPosition(row);
    leaveToBrowse();
    showCurrent();
    toBrowse();
}

void VoucherWindow::moveTo(int button) {
    if (!resolveUnsavedInput()) return;
    guard([&] {
        m_lines->closeEditor(false, false);
        const bool leaving = m_mode == Mode::New || m_mode == Mode::Edit;
        if (leaving || m_rsCode.isEmpty()) reloadHeaders();
        if (m_rsCode.rowCount() > 1) {
            const VoucherStore::NavResult nav =
                VoucherStore::navigate(button, m_rsCode.position(), m_rsCode.rowCount(), m_cmdMove[0]->isEnabled(),
                                       m_cmdMove[2]->isEnabled());
            m_rsCode.setPosition(nav.row);
            cmdYd(nav.firstPrevEnabled, nav.nextLastEnabled);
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

}  // namespace tv
