/*
 * Edits operators on two tabs. The first adds an operator from a name, a password and its
 * confirmation, and lists the operators with a built-in column. The second shows one check box per
 * right from allRights() for the operator chosen in the drop-down list. m_admin reads and writes
 * the operators and rights and applies the rules; the window shows its refusals at the field they
 * name (fieldBox). reload refills both the grid and the drop-down list from the same read, and
 * CzyqxStar refills the checks. m_adding, set by 增加, decides whether Save adds an operator or
 * stores rights.
 */
#include "admin/operatorwindow.h"

#include "core/session/session.h"
#include "store/rights.h"
#include "widgets/helpmanual.h"
#include "widgets/prompter.h"
#include "widgets/recordsetmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tv {

const QString OperatorWindow::kCaption = QStringLiteral("操作员设置");

OperatorWindow::OperatorWindow(Session& session, QWidget* parent)
    : ChildWindow(session, QStringLiteral("Frm_czyset"), kCaption, parent), m_admin(session.db_conn()) {
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("Toolbar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(24, 24));
    // Every action, enabled or not, is kept in m_toolActions under its key, so toolAction can
    // return any of them.
    auto add = [&](const char* key, const QString& text, QStyle::StandardPixmap icon, bool enabled = true) {
        QAction* a = toolbar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(key));
        a->setEnabled(enabled);
        m_toolActions.insert(a->objectName(), a);
        return a;
    };
    connect(add("new", QStringLiteral("增加"), QStyle::SP_FileIcon), &QAction::triggered, this,
            &OperatorWindow::actionNew);
    connect(add("save", QStringLiteral("保存"), QStyle::SP_DialogSaveButton), &QAction::triggered, this,
            &OperatorWindow::actionSave);
    // These buttons have no work in this window: shown disabled.
    add("cancl", QStringLiteral("取消"), QStyle::SP_DialogCancelButton, false);
    add("modefy", QStringLiteral("修改"), QStyle::SP_FileDialogDetailedView, false);
    connect(add("delete", QStringLiteral("删除"), QStyle::SP_TrashIcon), &QAction::triggered, this,
            &OperatorWindow::actionDelete);
    toolbar->addSeparator();
    add("find", QStringLiteral("查找"), QStyle::SP_FileDialogContentsView, false);
    add("view", QStringLiteral("预览"), QStyle::SP_FileDialogInfoView, false);
    add("print", QStringLiteral("打印"), QStyle::SP_DriveFDIcon, false);
    connect(add("help", QStringLiteral("帮助"), QStyle::SP_DialogHelpButton), &QAction::triggered, this,
            [this] { HelpManual::openFor(this); });
    toolbar->addSeparator();
    connect(add("exit", QStringLiteral("退出"), QStyle::SP_DialogCloseButton), &QAction::triggered, this,
            &OperatorWindow::closeWindow);

    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("SSTab1"));

    // Tab 0: adding operators, and the list of them.
    auto* page0 = new QWidget;
    m_text1 = new QLineEdit(page0);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text2 = new QLineEdit(page0);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setEchoMode(QLineEdit::Password);
    m_text3 = new QLineEdit(page0);
    m_text3->setObjectName(QStringLiteral("Text3"));
    m_text3->setEchoMode(QLineEdit::Password);
    for (QLineEdit* e : {m_text1, m_text2, m_text3}) e->setMaximumWidth(240);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("姓名:"), m_text1);
    form->addRow(QStringLiteral("口令:"), m_text2);
    form->addRow(QStringLiteral("确认口令"), m_text3);

    m_model = new RecordSetModel(this);
    // The second column has no field and works out its text from sys_tag: 1 gives 是, 0 gives 否.
    m_model->setColumns({{QStringLiteral("czy_name"), QStringLiteral("操作员姓名"), {}, Qt::AlignLeft | Qt::AlignVCenter,
                          200, {}},
                         {QString(), QStringLiteral("系统内置"), {}, Qt::AlignCenter, 0,
                          [](const RecordSet& rs, int row) {
                              return rs.value(row, QStringLiteral("sys_tag")).toInt() ? QStringLiteral("是")
                                                                                      : QStringLiteral("否");
                          }}});
    m_grid = new QTableView(page0);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setAlternatingRowColors(true);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_model->applyWidths(m_grid);
    auto* lay0 = new QHBoxLayout(page0);
    lay0->setContentsMargins(16, 16, 16, 16);
    lay0->setSpacing(24);
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addStretch();
    lay0->addLayout(left);
    lay0->addWidget(m_grid, 1);
    m_tab->addTab(page0, QStringLiteral("增加"));

    // Tab 1: the rights of one operator.
    auto* page1 = new QWidget;
    m_combczy = new QComboBox(page1);
    m_combczy->setObjectName(QStringLiteral("combczy"));
    // Editable with NoInsert: a typed name is not added to the list, so currentText can be a name
    // that is not in it, and that text is what the rights are read and saved for.
    m_combczy->setEditable(true);
    m_combczy->setInsertPolicy(QComboBox::NoInsert);
    m_combczy->setMinimumWidth(200);
    m_list = new QListWidget(page1);
    m_list->setObjectName(QStringLiteral("ListView1"));
    // Each right is a checkable item, unchecked until CzyqxStar checks the stored ones.
    for (const QString& r : allRights()) {
        auto* item = new QListWidgetItem(r, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_check1 = new QCheckBox(QStringLiteral("全选"), page1);
    m_check1->setObjectName(QStringLiteral("Check1"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("人员列表:"), page1));
    top->addWidget(m_combczy);
    top->addStretch();
    top->addWidget(m_check1);
    auto* lay1 = new QVBoxLayout(page1);
    lay1->setContentsMargins(16, 16, 16, 16);
    lay1->addLayout(top);
    lay1->addWidget(m_list, 1);
    m_tab->addTab(page1, QStringLiteral("权限设置"));

    // Sets every item to the box's new state. The box's own state is not worked out from the list.
    connect(m_check1, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < m_list->count(); ++i) m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    connect(m_tab, &QTabWidget::currentChanged, this, [this](int index) {
        // Opening the rights tab re-reads the stored rights, so checks changed but not saved are
        // replaced.
        if (index == 1) CzyqxStar();
    });
    // Choosing an operator in the open list shows his rights.
    connect(m_combczy, &QComboBox::activated, this, [this] { CzyqxStar(); });

    layOutUnderToolbar(toolbar, 6)->addWidget(m_tab, 1);
    resize(760, 480);

    reload();
    // Starts on the first operator when there is any.
    if (m_combczy->count() > 0) m_combczy->setCurrentIndex(0);
}

QAction* OperatorWindow::toolAction(const QString& key) const { return m_toolActions.value(key); }

void OperatorWindow::showEvent(QShowEvent* event) {
    ChildWindow::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    // Maximised only on the first showing; later showings keep whatever size the operator has
    // given it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMaximized();
}

void OperatorWindow::reload() {
    // Kept before clear(), which empties currentText, so the same operator can be chosen again
    // after the refill.
    const QString chosen = m_combczy->currentText();
    const RecordSet rs = m_admin.operators();
    m_model->setRecordSet(rs);
    m_combczy->clear();
    for (int r = 0; r < rs.rowCount(); ++r) m_combczy->addItem(rs.value(r, QStringLiteral("czy_name")).toString());
    const int keep = m_combczy->findText(chosen, Qt::MatchExactly);
    // Example: 张三 was shown and has been deleted, leaving 李四 and 王五; index 0 makes 李四 current.
    // That differs from the kept name, so his rights are loaded below.
    if (keep >= 0) m_combczy->setCurrentIndex(keep);
    else if (m_combczy->count() > 0) m_combczy->setCurrentIndex(0);
    else m_combczy->setEditText(QString());
    // The operator shown is gone (deleted): the rights list follows the one now shown, so that a save
    // does not give him the rights of the deleted one.
    if (m_combczy->currentText() != chosen) CzyqxStar();
}

QStringList OperatorWindow::checkedRights() const {
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked) out << m_list->item(i)->text();
    return out;
}

void OperatorWindow::CzyqxStar() {
    guard([this] {
        // The rights are read first; all items are then unchecked and each stored right is checked
        // by exact text. A stored right with no item in the list is skipped.
        const QStringList rights = m_admin.rights(m_combczy->currentText());
        for (int i = 0; i < m_list->count(); ++i) m_list->item(i)->setCheckState(Qt::Unchecked);
        for (const QString& nr : rights) {
            const QList<QListWidgetItem*> found = m_list->findItems(nr, Qt::MatchExactly);
            if (!found.isEmpty()) found.first()->setCheckState(Qt::Checked);
        }
    });
}

void OperatorWindow::actionNew() {
    // m_adding makes the next Save add an operator rather than store rights.
    m_adding = true;
    m_tab->setCurrentIndex(0);
    m_text1->clear();
    m_text3->clear();
    m_text2->clear();
    m_text1->setFocus();
}

// Maps the field a refusal names to its widget; any other field gives null, so the refusal is
// shown without pointing at a box.
QWidget* OperatorWindow::fieldBox(int field) const {
    switch (field) {
    case OperatorAdmin::NameField: return m_text1;
    case OperatorAdmin::PasswordField: return m_text2;
    case OperatorAdmin::ConfirmationField: return m_text3;
    case OperatorAdmin::OperatorListField: return m_combczy;
    default: return nullptr;
    }
}

void OperatorWindow::actionSave() {
    if (m_adding) {
        addOperator();
        return;
    }
    // A name typed on the adding tab without 增加 first is not saved as a change of someone's rights: it
    // is added as 增加 would add it, or the operator is told what is missing.
    const QString typed = m_text1->text().trimmed();
    // MatchFixedString ignores case, so typing "abc" while "ABC" is listed counts as an existing
    // operator and goes on to saving rights.
    if (m_tab->currentIndex() == 0 && !typed.isEmpty() && m_combczy->findText(typed, Qt::MatchFixedString) < 0) {
        // Ignored means nothing was added; only then is the operator told to press 增加 first.
        if (addOperator() == OperatorAdmin::AddOutcome::Ignored)
            msgBox(QStringLiteral("操作员“%1”尚未增加：请先按“增加”，输入姓名、口令和确认口令后再保存。").arg(typed),
                   MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    saveRights();
}

OperatorAdmin::AddOutcome OperatorWindow::addOperator() {
    OperatorAdmin::AddResult result;
    // When the guard reports failure the result is treated as Refused, so callers take it as not
    // added.
    if (!guard([&] { result = m_admin.addOperator(m_text1->text(), m_text2->text(), m_text3->text()); }))
        return OperatorAdmin::AddOutcome::Refused;
    if (result.outcome == OperatorAdmin::AddOutcome::Refused) {
        showRefusal(*result.refusal, this, fieldBox(result.refusal->field));
        return result.outcome;
    }
    if (result.outcome == OperatorAdmin::AddOutcome::Ignored) return result.outcome;
    // m_adding is cleared only once an operator was added; after a refusal the form stays in
    // adding mode.
    m_adding = false;
    // The name comes from the result, not from the box, and is matched exactly against the re-read
    // list.
    const QString name = result.name;
    guard([this] { reload(); });
    // The new operator is shown at once, chosen in the grid.
    for (int r = 0; r < m_model->totalRows(); ++r)
        if (m_model->recordSet().value(r, QStringLiteral("czy_name")).toString() == name)
            m_grid->selectRow(r);
    msgBox(OperatorAdmin::addedText(), MsgIcon::Question, MsgButtons::Ok, this);
    return result.outcome;
}

void OperatorWindow::saveRights() {
    std::optional<Refusal> refusal;
    // The rights saved are those checked now, for the name now in the drop-down list.
    if (!guard([&] { refusal = m_admin.saveRights(m_combczy->currentText(), checkedRights()); })) return;
    // A refusal is shown at the control of the field it names, for example the drop-down list for
    // OperatorListField.
    if (refusal) return showRefusal(*refusal, this, fieldBox(refusal->field));
    msgBox(OperatorAdmin::rightsSavedText(), MsgIcon::Question, MsgButtons::Ok, this);
}

void OperatorWindow::actionDelete() {
    // Nothing is done when there are no operators listed.
    if (m_model->totalRows() == 0) return;
    int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    // An invalid current index gives row 0; the clamp keeps the row within the list. Example: 3
    // rows give a row from 0 to 2.
    row = std::clamp(row, 0, m_model->totalRows() - 1);
    // On the rights tab the list of operators is out of sight: the operator chosen there is the one
    // deleted, and the question names him.
    const bool rightsTab = m_tab->currentIndex() == 1 && !m_combczy->currentText().isEmpty();
    if (rightsTab) {
        for (int r = 0; r < m_model->totalRows(); ++r)
            if (m_model->recordSet().value(r, QStringLiteral("czy_name")).toString() == m_combczy->currentText())
                row = r;
    }
    const QString name = m_model->recordSet().value(row, QStringLiteral("czy_name")).toString();
    // Checked before asking, so a deletion that would be refused never raises the question.
    if (const auto refused = OperatorAdmin::deleteRefusal(name, session().current_operator))
        return showRefusal(*refused, this);
    const QString question =
        rightsTab ? OperatorAdmin::deleteQuestionNaming(name) : OperatorAdmin::deleteQuestion();
    if (msgBox(question, MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes)
        return;
    std::optional<Refusal> refusal;
    // m_admin checks the same name and current operator again and can still refuse.
    if (!guard([&] { refusal = m_admin.deleteOperator(name, session().current_operator); })) return;
    if (refusal) return showRefusal(*refusal, this);
    guard([this] { reload(); });
    // The next row becomes the current one.
    if (m_model->totalRows() > 0) m_grid->selectRow(std::min(row, m_model->totalRows() - 1));
}

}  // namespace tv
