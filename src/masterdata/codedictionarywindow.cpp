#include "masterdata/codedictionarywindow.h"

#include "core/appsettings.h"
#include "core/session.h"
#include "masterdata/entryselection.h"
#include "printing/dictionaryprint.h"
#include "widgets/exportaction.h"
#include "widgets/importdialog.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

namespace {

const QVector<int>& structureOf(Session& s, const DictionaryKind& k) {
    switch (k.structure) {
    case StructureRow::Suppliers: return s.gys_struct;
    case StructureRow::Departments: return s.ly_struct;
    case StructureRow::Goods: break;
    }
    return s.spkm_struct;
}

QString shown(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

constexpr int kLevelBox = 13;
constexpr int kCategoryName = 14;

}  // namespace

CodeDictionaryWindow::CodeDictionaryWindow(Session& session, const DictionaryKind& kind, QWidget* parent)
    : ChildWindow(session, kind.windowName, kind.caption, parent),
      m_kind(kind),
      m_rules(session.db_conn(), kind, structureOf(session, kind)) {
    buildUi();
    setAddState(false);
    guard([this] {
        if (m_rules.count() > 0) m_rules.refreshUsage();
        reload({}, m_kind.opensOnLast);
    });
}

ExportView CodeDictionaryWindow::exportView() const {
    ExportView v;
    v.grid = m_full;
    for (int i = 0; i < m_kind.fullColumns.size(); ++i) {
        const QString field = m_kind.fullColumns[i].field;
        if (field.compare(m_kind.codeColumn, Qt::CaseInsensitive) == 0) v.kinds.insert(i, exchange::CellKind::Code);
        // The stock limits and the quantity sold are figures; phone, account and tax numbers stay text.
        if (field == QLatin1String("sp_max") || field == QLatin1String("sp_mix") || field == QLatin1String("spsj"))
            v.kinds.insert(i, exchange::CellKind::Number);
    }
    return v;
}

QAction* CodeDictionaryWindow::action(const QString& key) const { return m_actions.value(key); }

void CodeDictionaryWindow::buildUi() {
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(22, 22));
    struct Button {
        const char* key;
        const char* text;
        const char* tip;
        QStyle::StandardPixmap icon;
        bool visible;
        bool groupEnd;
    };
    const char* deleteTip = m_kind.id == DictionaryKind::Id::Goods ? "删除 Ctrl+D" : "删除";
    const Button buttons[] = {
        {"Go", "导出", "数据导出", QStyle::SP_ArrowRight, false, false},
        {"PrintView", "预览", "打印预览", QStyle::SP_FileDialogContentsView, true, false},
        {"print", "打印", "打印 Ctrl+P", QStyle::SP_DriveFDIcon, true, true},
        {"Add", "增加", "增加 Ctrl+N", QStyle::SP_FileIcon, true, false},
        {"Edit", "冲销", "冲销凭证 Ctrl+D", QStyle::SP_FileDialogDetailedView, false, false},
        {"Save", "保存", "保存 Ctrl+W", QStyle::SP_DialogSaveButton, true, false},
        {"Cancel", "撤销", "撤销 Ctrl+U", QStyle::SP_DialogCancelButton, true, false},
        {"Dele", "删除", deleteTip, QStyle::SP_TrashIcon, true, false},
        {"Find", "查找", "查找 Ctrl+F", QStyle::SP_FileDialogInfoView, true, true},
        {"Brow", "浏览", "浏览 Ctrl+B", QStyle::SP_FileDialogListView, false, false},
        {"Cgjs", "结算", "填制采购结算单 F5", QStyle::SP_FileIcon, false, false},
        {"Spxs", "销售", "填制商品销售单 F6", QStyle::SP_FileIcon, false, false},
        {"Sprk", "入库", "填制商品入库单 F7", QStyle::SP_FileIcon, false, false},
        {"Help", "帮助", "帮助", QStyle::SP_DialogHelpButton, true, false},
        {"Calc", "计算器", "计算器 F9", QStyle::SP_ComputerIcon, true, true},
        {"Quit", "退出", "退出 Ctrl+Q", QStyle::SP_DialogCloseButton, true, false},
    };
    const QMap<QString, QKeySequence> keys{{"print", QKeySequence(Qt::CTRL | Qt::Key_P)},
                                           {"Add", QKeySequence(Qt::CTRL | Qt::Key_N)},
                                           {"Save", QKeySequence(Qt::CTRL | Qt::Key_W)},
                                           {"Cancel", QKeySequence(Qt::CTRL | Qt::Key_U)},
                                           {"Find", QKeySequence(Qt::CTRL | Qt::Key_F)},
                                           {"Calc", QKeySequence(Qt::Key_F9)},
                                           {"Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    for (const Button& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = toolbar->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.text));
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        a->setVisible(b.visible);
        if (keys.contains(key)) {
            a->setShortcut(keys.value(key));
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, key] { runAction(key); });
        m_actions.insert(key, a);
        if (b.groupEnd) toolbar->addSeparator();
    }
    if (m_kind.id == DictionaryKind::Id::Goods) m_actions.value("Dele")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    ExportAction::attach(m_actions.value("Go"), this, this);
    // 数据导入 beside 导出, with 导出模板 in its menu.
    QAction* import = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("导入"), toolbar);
    import->setObjectName(QStringLiteral("Import"));
    toolbar->insertAction(m_actions.value("PrintView"), import);
    m_actions.insert(QStringLiteral("Import"), import);
    const exchange::ImportTarget target = m_kind.id == DictionaryKind::Id::Goods         ? exchange::ImportTarget::Goods
                                          : m_kind.id == DictionaryKind::Id::Departments ? exchange::ImportTarget::Departments
                                                                                         : exchange::ImportTarget::Suppliers;
    ImportAction::attach(import, this, target, {}, [this] {
        guard([this] {
            refreshLookups();
            reload({}, m_kind.opensOnLast);
        });
    });
    toolbar->addSeparator();
    const QStyle::StandardPixmap moves[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                            QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    const char* tips[] = {"第一条", "上一条", "下一条", "最后一条"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(toolbar);
        b->setObjectName(QStringLiteral("CmdMove_%1").arg(i));
        b->setIcon(style()->standardIcon(moves[i]));
        b->setToolTip(QString::fromUtf8(tips[i]));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { moveTo(i); });
        toolbar->addWidget(b);
        m_move << b;
    }

    // Left list and edit panel on the first tab, the full list on the second.
    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("SSTab1"));
    auto* defPage = new QWidget;
    auto* browsePage = new QWidget;
    m_tab->addTab(defPage, QStringLiteral("编码定义"));
    m_tab->addTab(browsePage, QStringLiteral("编码浏览"));

    auto makeGrid = [this](const QString& name, const QList<DictionaryColumn>& cols, RecordSetModel** model) {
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
                    if (m_syncing || !current.isValid()) return;
                    setPosition(current.row());
                });
        return view;
    };
    m_left = makeGrid(QStringLiteral("daGridDy"), m_kind.leftColumns, &m_leftModel);
    m_full = makeGrid(QStringLiteral("DaGridLy"), m_kind.fullColumns, &m_fullModel);
    int leftWidth = 24;
    for (const DictionaryColumn& c : m_kind.leftColumns) leftWidth += c.width;
    m_left->setFixedWidth(leftWidth);

    auto* panel = new QFrame(defPage);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameShape(QFrame::Box);
    auto* form = new QGridLayout(panel);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    int row = 0;
    for (const DictionaryField& f : m_kind.fields) {
        auto* caption = new QLabel(f.caption, panel);
        caption->setObjectName(QStringLiteral("Label1_%1").arg(f.box));
        auto* edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("Text1_%1").arg(f.box));
        edit->setToolTip(f.tooltip);
        edit->installEventFilter(this);
        // A stored figure is replaced by typing, as in a spreadsheet.
        if (f.numeric) EntrySelection::install(edit);
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!m_filling && !m_adding && !m_dirty) {
                m_dirty = true;
                updateEditActions();
            }
        });
        m_boxes.insert(f.box, edit);
        form->addWidget(caption, row, 0);
        if (f.enter == DictionaryField::Enter::Category) {
            // The category name box stands over the number box; the number box is edited while focused.
            auto* nameBox = new QLineEdit(panel);
            nameBox->setObjectName(QStringLiteral("Text1_%1").arg(kCategoryName));
            nameBox->setToolTip(f.tooltip);
            nameBox->setReadOnly(true);
            nameBox->installEventFilter(this);
            m_boxes.insert(kCategoryName, nameBox);
            m_categoryStack = new QStackedWidget(panel);
            m_categoryStack->addWidget(nameBox);
            m_categoryStack->addWidget(edit);
            m_categoryStack->setFixedHeight(edit->sizeHint().height());
            form->addWidget(m_categoryStack, row, 1);
        } else {
            form->addWidget(edit, row, 1);
        }
        ++row;
    }
    auto* level = new QLineEdit(panel);
    level->setObjectName(QStringLiteral("Text1_%1").arg(kLevelBox));
    level->setReadOnly(true);
    level->setFocusPolicy(Qt::NoFocus);
    level->setFixedWidth(40);
    level->setToolTip(QStringLiteral("级次"));
    m_boxes.insert(kLevelBox, level);
    form->addWidget(level, row, 1, Qt::AlignLeft);
    form->setRowStretch(row + 1, 1);
    form->setColumnStretch(1, 1);

    auto* defLayout = new QHBoxLayout(defPage);
    defLayout->addWidget(m_left);
    defLayout->addWidget(panel, 1);
    auto* browseLayout = new QVBoxLayout(browsePage);
    browseLayout->addWidget(m_full);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(toolbar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 2, 8, 8);
    if (!m_kind.hint.isEmpty()) {
        auto* hint = new QLabel(m_kind.hint, this);
        hint->setObjectName(QStringLiteral("Label2"));
        hint->setStyleSheet(QStringLiteral("color:#1b3f6e;"));
        body->addWidget(hint, 0, Qt::AlignRight);
    }
    body->addWidget(m_tab, 1);
    lay->addLayout(body, 1);
    resize(m_kind.id == DictionaryKind::Id::Goods ? 820 : 760, 520);
}

// ------------------------------------------------------------------ list and panel

void CodeDictionaryWindow::reload(const QString& positionOn, bool last) {
    m_rs = m_rules.browseList();
    int pos = 0;
    if (!positionOn.isEmpty()) {
        const int i = m_rs.indexOf(m_kind.codeColumn, positionOn);
        pos = i >= 0 ? i : 0;
    } else if (last) {
        pos = m_rs.rowCount() - 1;
    }
    m_syncing = true;
    m_leftModel->setRecordSet(m_rs);
    m_fullModel->setRecordSet(m_rs);
    m_syncing = false;
    m_rs.setPosition(std::max(0, pos));
    m_dirty = false;
    syncGrids();
    if (!m_adding) showCurrent();
    cmdYd();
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
    if (pos == m_rs.position()) return;
    // A change of the shown entry is written before another entry is shown.
    if (!m_adding && !commitPanel()) {
        syncGrids();
        return;
    }
    m_rs.setPosition(pos);
    syncGrids();
    if (!m_adding) showCurrent();
    cmdYd();
}

void CodeDictionaryWindow::showCurrent() {
    m_filling = true;
    const bool has = !m_rs.bof() && !m_rs.eof();
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        QString text;
        if (has) {
            if (it.key() == kLevelBox) text = shown(m_rs.field(QStringLiteral("point_h")));
            else if (it.key() == kCategoryName) text = m_rs.text(QStringLiteral("bmsm"));
            else if (const DictionaryField* f = m_kind.field(it.key())) text = shown(m_rs.field(f->column));
        }
        it.value()->setText(text);
        if (it.key() != kLevelBox && it.key() != kCategoryName) it.value()->setReadOnly(!has);
    }
    if (m_categoryStack) m_categoryStack->setCurrentIndex(0);
    m_filling = false;
    m_dirty = false;
    updateEditActions();
    m_checkedCode = has ? m_rs.text(m_kind.codeColumn) : QString();
    useCheck();
}

void CodeDictionaryWindow::updateEditActions() {
    // While browsing, Save and Cancel act on a pending change of the shown entry.
    if (m_adding) return;
    for (const char* k : {"Save", "Cancel"}) m_actions.value(k)->setEnabled(m_dirty);
}

void CodeDictionaryWindow::useCheck() {
    if (m_adding) return;
    const bool has = !m_rs.bof() && !m_rs.eof();
    const bool prot = CodeDictionary::isProtected(m_rs);
    m_actions.value("Dele")->setEnabled(has && !prot);
    if (!has) return;
    for (int b : m_kind.lockedWhenProtected)
        if (QLineEdit* e = m_boxes.value(b)) e->setReadOnly(prot);
}

void CodeDictionaryWindow::cmdYd() {
    const int pos = m_rs.position();
    const int n = m_rs.rowCount();
    const bool back = n > 1 && pos > 0;
    const bool forward = n > 1 && pos < n - 1;
    m_move[0]->setEnabled(back);
    m_move[1]->setEnabled(back);
    m_move[2]->setEnabled(forward);
    m_move[3]->setEnabled(forward);
}

void CodeDictionaryWindow::setAddState(bool adding) {
    m_adding = adding;
    for (const char* k : {"PrintView", "print", "Add", "Find", "Quit"}) m_actions.value(k)->setEnabled(!adding);
    for (const char* k : {"Save", "Cancel"}) m_actions.value(k)->setEnabled(adding || m_dirty);
    if (adding) m_actions.value("Dele")->setEnabled(false);
    else useCheck();
}

void CodeDictionaryWindow::moveTo(int button) {
    const int n = m_rs.rowCount();
    if (n == 0) return;
    int pos = m_rs.position();
    switch (button) {
    case 0: pos = 0; break;
    case 1: pos = std::max(0, pos - 1); break;
    case 2: pos = std::min(n - 1, pos + 1); break;
    default: pos = n - 1; break;
    }
    setPosition(pos);
}

CodeDictionary::Values CodeDictionaryWindow::collect() const {
    CodeDictionary::Values v;
    for (const DictionaryField& f : m_kind.fields) v.insert(f.column, m_boxes.value(f.box)->text());
    return v;
}

void CodeDictionaryWindow::focusBox(int box) {
    if (m_categoryStack && m_kind.field(box) && m_kind.field(box)->enter == DictionaryField::Enter::Category)
        m_categoryStack->setCurrentIndex(1);
    if (QLineEdit* e = m_boxes.value(box)) {
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
}

void CodeDictionaryWindow::showRefusalOf(const Refusal& r) {
    msgBox(r.text, r.icon, MsgButtons::Ok, this);
    if (r.field.startsWith(QLatin1String("Text1_"))) focusBox(r.field.mid(6).toInt());
}

// ------------------------------------------------------------------ Enter chain

bool CodeDictionaryWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return ChildWindow::eventFilter(watched, event);
    const int box = m_boxes.key(edit, -1);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            enterIn(box);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancelAction();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (box == kCategoryName) QTimer::singleShot(0, this, [this] { focusBox(2); });
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            leave(box);
        if (m_categoryStack && m_kind.field(box) && m_kind.field(box)->enter == DictionaryField::Enter::Category)
            m_categoryStack->setCurrentIndex(0);
    }
    return ChildWindow::eventFilter(watched, event);
}

bool CodeDictionaryWindow::codeCheck() {
    QLineEdit* code = m_boxes.value(0);
    const QString own = m_adding || m_rs.bof() || m_rs.eof() ? QString() : m_rs.text(m_kind.codeColumn);
    CodeCheck c;
    m_inCheck = true;
    const bool ok = guard([&] { c = m_rules.sphao_chec(code->text(), m_adding, own); });
    if (ok && c.refusal) {
        if (c.clearCode) code->clear();
        showRefusalOf(*c.refusal);
        focusBox(0);
    }
    m_inCheck = false;
    if (!ok || c.refusal) return false;
    m_boxes.value(kLevelBox)->setText(QString::number(c.level));
    m_checkedCode = code->text();
    return true;
}

void CodeDictionaryWindow::enterIn(int box) {
    const int idx = m_kind.fieldIndex(box);
    if (idx < 0) return;
    const DictionaryField& f = m_kind.fields.at(idx);
    QLineEdit* edit = m_boxes.value(box);
    if (edit->isReadOnly() && f.enter != DictionaryField::Enter::Last && f.enter != DictionaryField::Enter::Code) {
        if (idx + 1 < m_kind.fields.size()) focusBox(m_kind.fields.at(idx + 1).box);
        return;
    }
    const auto next = [&] {
        if (idx + 1 < m_kind.fields.size()) focusBox(m_kind.fields.at(idx + 1).box);
    };
    using E = DictionaryField::Enter;
    if (f.enter == E::Code) {
        if (edit->isReadOnly() || codeCheck()) next();
        return;
    }
    if (f.enter == E::ShortCode) edit->setText(edit->text().toUpper());
    if (auto r = m_rules.checkBox(box, edit->text())) {
        showRefusalOf(*r);
        focusBox(box);
        return;
    }
    if (f.enter == E::Name) {
        std::optional<Refusal> notice;
        guard([&] {
            notice = m_rules.nameNotice(edit->text(), m_adding || m_rs.eof() ? QString() : m_rs.text(m_kind.codeColumn));
        });
        if (notice) msgBox(notice->text, notice->icon, MsgButtons::Ok, this);
    }
    if (f.enter == E::Category) m_boxes.value(kCategoryName)->setText(DictionaryKind::categoryName(edit->text()));
    if (f.enter != E::Last) {
        next();
        return;
    }
    // The last box.
    if (m_boxes.value(0)->text().isEmpty()) return;
    if (m_adding) {
        focusBox(0);
        storeEntry(true);
    } else if (m_kind.lastBoxMovesInBrowse) {
        if (m_rs.eof()) return;
        if (!commitPanel()) return;
        m_rs.moveNext();
        syncGrids();
        showCurrent();
        cmdYd();
        focusBox(0);
    }
}

void CodeDictionaryWindow::leave(int box) {
    if (m_inCheck || m_filling) return;
    const DictionaryField* f = m_kind.field(box);
    if (!f) return;
    QLineEdit* edit = m_boxes.value(box);
    using E = DictionaryField::Enter;
    if (f->enter == E::Code) {
        // Leaving the code box checks a code typed since the last check.
        if (edit->isReadOnly() || edit->text() == m_checkedCode || (!m_adding && !m_dirty)) return;
        QTimer::singleShot(0, this, [this] {
            if (!m_inCheck && m_boxes.value(0)->text() != m_checkedCode) codeCheck();
        });
    } else if (f->enter == E::Name) {
        if (m_adding && edit->text().isEmpty())
            QTimer::singleShot(0, this, [this, box] {
                if (m_adding && m_boxes.value(box)->text().isEmpty()) {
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
    if (m_adding || !m_dirty || m_rs.bof() || m_rs.eof()) return true;
    const QString original = m_rs.text(m_kind.codeColumn);
    const CodeDictionary::Values values = collect();
    std::optional<Refusal> refused;
    if (!guard([&] { refused = m_rules.update(original, values); })) return false;
    if (refused) {
        showRefusalOf(*refused);
        return false;
    }
    m_dirty = false;
    updateEditActions();
    const int pos = m_rs.position();
    guard([&] {
        m_rs = m_rules.browseList();
        m_syncing = true;
        m_leftModel->setRecordSet(m_rs);
        m_fullModel->setRecordSet(m_rs);
        m_syncing = false;
        m_rs.setPosition(pos);
    });
    refreshLookups();
    return true;
}

void CodeDictionaryWindow::startNewEntry() {
    QString proposal;
    guard([&] { proposal = m_rules.suggestedCode(m_lastStored); });
    m_filling = true;
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        it.value()->clear();
        if (it.key() != kLevelBox && it.key() != kCategoryName) it.value()->setReadOnly(false);
    }
    m_boxes.value(0)->setText(proposal);
    m_filling = false;
    m_checkedCode.clear();
    m_move[0]->setEnabled(m_rs.rowCount() > 0);
    m_move[1]->setEnabled(m_rs.rowCount() > 0);
    m_move[2]->setEnabled(false);
    m_move[3]->setEnabled(false);
    m_tab->setCurrentIndex(0);
    focusBox(0);
}

bool CodeDictionaryWindow::storeEntry(bool next) {
    const CodeDictionary::Values values = collect();
    std::optional<Refusal> refused;
    if (!guard([&] { refused = m_rules.store(values); })) return false;
    if (refused) {
        if (refused->text == QStringLiteral("编码重复请重新输入！")) m_boxes.value(0)->clear();
        showRefusalOf(*refused);
        return false;
    }
    m_lastStored = values.value(m_kind.codeColumn);
    guard([&] { reload(m_lastStored); });
    refreshLookups();
    if (next) {
        startNewEntry();
    } else {
        setAddState(false);
        showCurrent();
        cmdYd();
    }
    return true;
}

void CodeDictionaryWindow::addEntry() {
    if (!commitPanel()) return;
    setAddState(true);
    startNewEntry();
}

void CodeDictionaryWindow::saveAction() {
    if (!m_adding) {
        commitPanel();
        return;
    }
    storeEntry(false);
}

void CodeDictionaryWindow::cancelAction() {
    // Discards the new entry, or the pending change of the shown entry: the stored values come back.
    if (!m_adding && !m_dirty) return;
    setAddState(false);
    showCurrent();
    cmdYd();
}

void CodeDictionaryWindow::deleteEntry() {
    if (m_adding || m_rs.bof() || m_rs.eof()) return;
    if (msgBox(m_kind.deleteQuestion, m_kind.deleteIcon, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes)
        return;
    const QString code = m_rs.text(m_kind.codeColumn);
    std::optional<Refusal> refused;
    if (!guard([&] { refused = m_rules.remove(code); })) return;
    if (refused) {
        msgBox(refused->text, refused->icon, MsgButtons::Ok, this);
        guard([&] { reload(code); });
        return;
    }
    guard([&] { reload(); });
    refreshLookups();
}

void CodeDictionaryWindow::findEntry() {
    if (!commitPanel()) return;
    bool ok = false;
    const QString answer = Prompter::instance().inputText(this, m_kind.findPrompt, QString(), &ok).trimmed();
    if (!ok || answer.isEmpty()) return;
    const int i = m_rs.indexOf(m_kind.codeColumn, answer);
    if (i < 0) {
        msgBox(m_kind.findMissing, MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    setPosition(i);
}

void CodeDictionaryWindow::printList(int printlx) {
    if (!commitPanel()) return;
    guard([&] { printDictionary(session(), m_kind, m_rs, printlx, this); });
}

void CodeDictionaryWindow::refreshLookups() {
    // The voucher windows offer a new or changed entry at once.
    guard([this] { session().openLookups(); });
}

void CodeDictionaryWindow::runAction(const QString& key) {
    QAction* a = m_actions.value(key);
    if (a && !a->isEnabled()) return;
    if (key == QLatin1String("Add")) addEntry();
    else if (key == QLatin1String("Save")) saveAction();
    else if (key == QLatin1String("Cancel")) cancelAction();
    else if (key == QLatin1String("Dele")) deleteEntry();
    else if (key == QLatin1String("Find")) findEntry();
    else if (key == QLatin1String("PrintView")) printList(1);
    else if (key == QLatin1String("print")) printList(2);
    else if (key == QLatin1String("Calc")) {
        const QString program = AppSettings::calculatorProgram();
        if (!program.isEmpty()) QProcess::startDetached(program, {});
    } else if (key == QLatin1String("Quit")) {
        closeWindow();
    }
}

// ------------------------------------------------------------------ closing

bool CodeDictionaryWindow::hasUnsavedInput() const {
    if (m_adding) {
        for (const DictionaryField& f : m_kind.fields)
            if (f.enter != DictionaryField::Enter::Code && !m_boxes.value(f.box)->text().isEmpty()) return true;
        return false;
    }
    return m_dirty;
}

bool CodeDictionaryWindow::resolveUnsavedInput() {
    // A change of a stored entry is written on closing as on moving to another entry. One that is
    // refused is asked about: 保存 stays to correct it, 不保存 discards it, 取消 stays.
    if (!m_adding) {
        if (m_rs.bof() || m_rs.eof()) return true;
        std::optional<Refusal> refused;
        const bool ran = guarded(nullptr, [&] { refused = m_rules.update(m_rs.text(m_kind.codeColumn), collect()); });
        if (ran && !refused) {
            m_dirty = false;
            return true;
        }
        const QString reason = refused ? refused->text : QStringLiteral("修改未能写入数据库。");
        const MsgResult a = msgBox(reason + QStringLiteral("\n当前记录的修改尚未保存，是否保存？"), MsgIcon::Question,
                                   MsgButtons::YesNoCancel, this, MsgResult::Cancel);
        if (a == MsgResult::No) {
            showCurrent();
            return true;
        }
        if (a == MsgResult::Yes && refused && refused->field.startsWith(QLatin1String("Text1_")))
            focusBox(refused->field.mid(6).toInt());
        return false;
    }
    const MsgResult a = msgBox(QStringLiteral("新增的记录尚未保存，是否保存？"), MsgIcon::Question, MsgButtons::YesNoCancel,
                               this, MsgResult::Yes);
    if (a == MsgResult::Cancel) return false;
    if (a == MsgResult::No) {
        setAddState(false);
        return true;
    }
    return storeEntry(false);
}

void CodeDictionaryWindow::unload() {
    m_rules.closingStep();
    session().openLookups();
}

}  // namespace tv
