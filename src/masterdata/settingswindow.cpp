/*
 * Builds the 初始设置 child window with two tabs: code level lengths for suppliers, departments and
 * goods, and the accounting calendar. Each level is a box with up and down buttons, and the
 * calendar is an editable period table with buttons to add a year and to close or reopen periods.
 * Both tabs are read from the database when the window is built. CodeStructureRules checks level
 * edits one box at a time, while calendar edits only set m_dirty. Save checks all level rows and
 * the calendar before writing them together. It refuses a structure change while other open
 * windows use the code lengths.
 */
#include "masterdata/settingswindow.h"

#include "core/session/changenotices.h"
#include "core/terms/fieldcheck.h"
#include "core/session/session.h"
#include "widgets/actiontable.h"
#include "widgets/helpmanual.h"
#include "widgets/prompter.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv {

const QString SettingsWindow::kCaption = QStringLiteral("初始设置");

namespace {

// Gives the order of the level rows on the page, and r in m_boxes, m_spins and m_locked follows
// it. levelEdited and spin use int(row) as that same index, so each row's enum value must equal
// its position here.
constexpr StructureRow kRows[] = {StructureRow::Suppliers, StructureRow::Departments, StructureRow::Goods};

// Gives a level box's object name, e.g. Departments with level 2 gives Txtbm_2. Any row other than
// Suppliers or Departments gets the goods prefix.
QString boxName(StructureRow r, int i) {
    const char* p = r == StructureRow::Suppliers ? "Txtgys_%1" : r == StructureRow::Departments ? "Txtbm_%1" : "Txtsp_%1";
    return QString::fromLatin1(p).arg(i);
}

// Offsets the level so supplier spins are UpDown1..3 and department spins UpDown4..6, e.g.
// department level 0 gives UpDown4. Goods spins are UpDown_0..5.
QString spinName(StructureRow r, int i) {
    if (r == StructureRow::Suppliers) return QStringLiteral("UpDown%1").arg(i + 1);
    if (r == StructureRow::Departments) return QStringLiteral("UpDown%1").arg(i + 4);
    return QStringLiteral("UpDown_%1").arg(i);
}

// buildLevels makes exactly this many boxes per row, so the first two rows leave the columns for
// levels four to six empty.
int levelsOf(StructureRow r) { return r == StructureRow::Goods ? 6 : 3; }

QString rowLabel(StructureRow r) {
    // The supplier caption carries two trailing blanks.
    return r == StructureRow::Suppliers ? QStringLiteral("供应商级别长度  ") : CodeStructureRules::rowCaption(r);
}

}  // namespace

SettingsWindow::SettingsWindow(Session& session, QWidget* parent)
    : ChildWindow(session, QStringLiteral("Form_set"), kCaption, parent) {
    using S = QStyle;
    const QList<ActionSpec> specs{
        {"Save", "保存", S::SP_DialogSaveButton, QStringLiteral("保存 Ctrl+W"), QKeySequence(Qt::CTRL | Qt::Key_W),
         ActionSpec::kAlways, [this] { save(); }, true, true},
        {"Help", "帮助", S::SP_DialogHelpButton, QStringLiteral("帮助 F1"), {}, ActionSpec::kAlways,
         [this] { HelpManual::openFor(this); }},
        {"Calc", "计算器", S::SP_ComputerIcon, QStringLiteral("计算器 F9"), QKeySequence(Qt::Key_F9), ActionSpec::kAlways,
         [] { startCalculator(); }, true, true},
        {"Quit", "退出", S::SP_DialogCloseButton, QStringLiteral("退出 Ctrl+Q"), QKeySequence(Qt::CTRL | Qt::Key_Q),
         ActionSpec::kAlways, [this] { closeWindow(); }},
    };
    QToolBar* toolbar = (new ActionTable(this, this, QStringLiteral("Toolbar"), 22, specs))->toolbar();

    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("SSTab1"));
    auto* levels = new QWidget;
    auto* calendar = new QWidget;
    m_tab->addTab(levels, QStringLiteral("编码级别"));
    m_tab->addTab(calendar, QStringLiteral("会计日历"));
    buildLevels(levels);
    buildCalendar(calendar);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(toolbar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 8);
    body->addWidget(m_tab);
    lay->addLayout(body, 1);
    resize(720, 460);

    // Runs after both pages exist, because these loads fill m_grid, m_boxes and m_spins.
    guard([this] {
        loadCalendar();
        loadStructure();
    });
}

// Column 0 holds the row caption and columns 1..6 hold the levels. Each cell pairs a 44 px box
// with a stacked up/down button pair.
void SettingsWindow::buildLevels(QWidget* page) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(14);
    const QString heads[] = {QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级"),
                             QStringLiteral("四级"), QStringLiteral("五级"), QStringLiteral("六级")};
    for (int i = 0; i < 6; ++i) {
        auto* h = new QLabel(heads[i], page);
        h->setAlignment(Qt::AlignCenter);
        grid->addWidget(h, 0, 1 + i);
    }
    for (int r = 0; r < 3; ++r) {
        const StructureRow row = kRows[r];
        grid->addWidget(new QLabel(rowLabel(row), page), r + 1, 0);
        for (int i = 0; i < levelsOf(row); ++i) {
            auto* cell = new QWidget(page);
            auto* h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            auto* box = new QLineEdit(cell);
            box->setObjectName(boxName(row, i));
            box->setFixedWidth(44);
            box->setAlignment(Qt::AlignCenter);
            auto* updown = new QWidget(cell);
            updown->setObjectName(spinName(row, i));
            auto* v = new QVBoxLayout(updown);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            for (int step : {1, -1}) {
                auto* b = new QToolButton(updown);
                b->setObjectName(step > 0 ? QStringLiteral("up") : QStringLiteral("down"));
                b->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
                b->setFixedSize(16, 11);
                // NoFocus keeps the focus in the level box, and auto-repeat keeps stepping while
                // an arrow is held.
                b->setFocusPolicy(Qt::NoFocus);
                b->setAutoRepeat(true);
                connect(b, &QToolButton::clicked, this, [this, row, i, step] { spin(row, i, step); });
                v->addWidget(b);
            }
            h->addWidget(box);
            h->addWidget(updown);
            // textEdited fires only on typing, not on setText, so loadStructure filling the boxes
            // runs no checks. spin therefore calls levelEdited itself.
            connect(box, &QLineEdit::textEdited, this, [this, row, i] { levelEdited(row, i); });
            grid->addWidget(cell, r + 1, 1 + i);
            // m_boxes[r][i] and m_spins[r][i] belong to level i of kRows[r].
            m_boxes[r] << box;
            m_spins[r] << updown;
        }
    }
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(20, 24, 20, 20);
    outer->addLayout(grid);
    outer->addStretch();
}

void SettingsWindow::buildCalendar(QWidget* page) {
    m_grid = new QTableWidget(0, 4, page);
    m_grid->setObjectName(QStringLiteral("gridkjrl"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("年"), QStringLiteral("  月  份"), QStringLiteral("    开始日期"),
                                       QStringLiteral("     结束日期")});
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->setColumnWidth(0, 70);
    m_grid->setColumnWidth(1, 70);
    m_grid->setColumnWidth(2, 130);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // m_filling keeps the window's own fills from counting as edits.
    connect(m_grid, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling) m_dirty = true;
    });
    // On each move the grid decides again whether the new row may be edited.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { onCurrentRowChanged(); });
    // A click on a row's header chooses that period (the grid selects single cells, so the header alone
    // would select nothing).
    connect(m_grid->verticalHeader(), &QHeaderView::sectionClicked, this, [this](int row) {
        // currentColumn() is -1 when there is no current cell, so max falls back to column 0.
        m_grid->setCurrentCell(row, std::max(0, m_grid->currentColumn()));
    });

    auto* addYearButton = new QPushButton(QStringLiteral("增加下一年度"), page);
    addYearButton->setObjectName(QStringLiteral("cmdAddYear"));
    auto* closeButton = new QPushButton(QStringLiteral("结账"), page);
    closeButton->setObjectName(QStringLiteral("cmdClose"));
    auto* reopenButton = new QPushButton(QStringLiteral("反结账"), page);
    reopenButton->setObjectName(QStringLiteral("cmdReopen"));
    connect(addYearButton, &QPushButton::clicked, this, &SettingsWindow::addYear);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeCurrentPeriod(true); });
    connect(reopenButton, &QPushButton::clicked, this, [this] { closeCurrentPeriod(false); });
    auto* note = new QLabel(QStringLiteral("灰色为已结账期间，不能修改"), page);
    note->setStyleSheet(QStringLiteral("color:#666;"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addYearButton);
    buttons->addWidget(closeButton);
    buttons->addWidget(reopenButton);
    buttons->addStretch();
    buttons->addWidget(note);
    auto* lay = new QVBoxLayout(page);
    lay->addWidget(m_grid, 1);
    lay->addLayout(buttons);
}

void SettingsWindow::loadStructure() {
    Connection& c = session().db_conn();
    const CodeStructure s = CodeStructureRules::load(c);
    for (int r = 0; r < 3; ++r) {
        const StructureRow row = kRows[r];
        // For a dictionary already in use, the row gets read-only boxes and disabled spins, and
        // spin also checks m_locked.
        m_locked[r] = CodeStructureRules::dictionaryInUse(c, row);
        for (int i = 0; i < m_boxes[r].size(); ++i) {
            // value(i) gives 0 for a level the stored row lacks, so such a box shows 0.
            m_boxes[r][i]->setText(QString::number(s.row(row).value(i)));
            m_boxes[r][i]->setReadOnly(m_locked[r]);
            m_spins[r][i]->setEnabled(!m_locked[r]);
        }
    }
}

void SettingsWindow::loadCalendar() {
    m_periods = AccountingCalendar::load(session().db_conn());
    const int row = m_grid->currentRow();
    const int col = std::max(0, m_grid->currentColumn());
    m_filling = true;
    // Dropping to zero rows first discards every old item, so each row is rebuilt from fresh
    // items.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_periods.size()));
    for (int r = 0; r < m_periods.size(); ++r) {
        const Period& p = m_periods[r];
        const QString texts[] = {QString::number(p.year), QString::number(p.ye), p.ksrc.toString(Qt::ISODate),
                                 p.jsrc.toString(Qt::ISODate)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Closed periods get non-editable items with the grey background that the note beside
            // the buttons refers to.
            if (p.closed) {
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                item->setBackground(QColor(0xe4, 0xe4, 0xe4));
            }
            m_grid->setItem(r, c, item);
        }
    }
    m_filling = false;
    // The grid now matches the database, so nothing is pending.
    m_dirty = false;
    if (row >= 0 && row < m_grid->rowCount()) m_grid->setCurrentCell(row, col);
    // Called directly because the current cell may stay the same while that period's closed flag
    // has changed.
    onCurrentRowChanged();
}

void SettingsWindow::onCurrentRowChanged() {
    // A closed period is read-only; moving to an open one makes the grid editable again.
    const int r = m_grid->currentRow();
    // With no current row, the grid stays editable.
    const bool closed = r >= 0 && r < m_periods.size() && m_periods[r].closed;
    m_grid->setEditTriggers(closed ? QAbstractItemView::NoEditTriggers
                                   : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed);
}

void SettingsWindow::levelEdited(StructureRow row, int level) {
    const int r = int(row);
    QVector<int> values;
    // Text that is not a number reads as 0.
    for (QLineEdit* b : std::as_const(m_boxes[r])) values << b->text().trimmed().toInt();
    // The rules return a message, a value to put back and a level to focus for the edited level.
    // Each part is applied only when it is set.
    const LevelCheck c = CodeStructureRules::levelChanged(row, level, values);
    if (c.message) msgBox(*c.message, MsgIcon::Critical, MsgButtons::Ok, this);
    if (c.resetTo) m_boxes[r][level]->setText(QString::number(*c.resetTo));
    if (c.focusLevel >= 0) m_boxes[r][c.focusLevel]->setFocus();
}

void SettingsWindow::spin(StructureRow row, int level, int step) {
    const int r = int(row);
    if (m_locked[r]) return;
    QLineEdit* box = m_boxes[r][level];
    // Level one cannot go below 1, while later levels may be 0. E.g. level 0 showing 1 with step
    // -1 clamps to 1, the text is unchanged, and nothing more happens.
    const int min = level == 0 ? 1 : 0;
    const int v = std::clamp(box->text().trimmed().toInt() + step, min, CodeStructureRules::maxLength(row));
    if (QString::number(v) == box->text()) return;
    box->setText(QString::number(v));
    levelEdited(row, level);
}

bool SettingsWindow::readCalendar(QVector<Period>* out) {
    // Starts from a copy of m_periods so fields the grid does not show, such as closed and stored,
    // carry over. *out is left untouched on failure.
    QVector<Period> periods = m_periods;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        Period& p = periods[r];
        auto text = [&](int c) { return m_grid->item(r, c) ? m_grid->item(r, c)->text().trimmed() : QString(); };
        const auto year = parseWholeNumber(text(0), 1900, 9999);
        const auto ye = parseWholeNumber(text(1), 1, 99);
        const QDate from = parseDateText(text(2));
        const QDate to = parseDateText(text(3));
        if (!year || !ye || !from.isValid() || !to.isValid()) {
            msgBox(QStringLiteral("会计日历第%1行：请输入年、月份和开始、结束日期！").arg(r + 1), MsgIcon::Critical,
                   MsgButtons::Ok, this);
            m_tab->setCurrentIndex(1);
            // Focus goes to the first bad field of the row, checked in the order year, period,
            // start date, end date.
            m_grid->setCurrentCell(r, !year ? 0 : !ye ? 1 : !from.isValid() ? 2 : 3);
            return false;
        }
        p.year = int(*year);
        p.ye = int(*ye);
        p.ksrc = from;
        p.jsrc = to;
    }
    *out = periods;
    return true;
}

// commitData is a protected slot of the view, so it is called by name through the meta-object
// system. The resulting itemChanged marks the calendar dirty.
void SettingsWindow::commitCalendarEdit() {
    // A toolbar button takes no focus: a cell still being edited is taken as if it had been left.
    // (The grid has no index widgets of its own: a widget on the current cell is its editor.)
    if (QWidget* editor = m_grid->indexWidget(m_grid->currentIndex()))
        QMetaObject::invokeMethod(m_grid, "commitData", Q_ARG(QWidget*, editor));
}

// After a refusal from the write, the grid is reloaded so it shows what is stored. After success
// it is reloaded too, which clears m_dirty.
bool SettingsWindow::saveCalendar() {
    commitCalendarEdit();
    QVector<Period> periods;
    if (!readCalendar(&periods)) return false;
    int row = -1;
    if (auto r = AccountingCalendar::validate(periods, &row)) {
        msgBox(r->text, r->icon, MsgButtons::Ok, this);
        m_tab->setCurrentIndex(1);
        // A validation error that names a row moves to that row's start date.
        if (row >= 0) m_grid->setCurrentCell(row, 2);
        return false;
    }
    std::optional<Refusal> refused;
    if (!guard([&] { refused = AccountingCalendar::save(session().db_conn(), periods); })) return false;
    if (refused) {
        msgBox(refused->text, refused->icon, MsgButtons::Ok, this);
        guard([this] { loadCalendar(); });
        return false;
    }
    return guard([this] { loadCalendar(); });
}

QStringList SettingsWindow::windowsUsingStructure() const {
    // The other child windows of the work area this window lives in.
    QMdiArea* area = nullptr;
    // Walks up the parents to the enclosing QMdiArea. Without one, the list is empty and a
    // structure change is not blocked.
    for (QWidget* p = parentWidget(); p && !area; p = p->parentWidget()) area = qobject_cast<QMdiArea*>(p);
    QStringList names;
    if (!area) return names;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (sub->isHidden()) continue;  // closed, about to go
        const auto* w = qobject_cast<ChildWindow*>(sub->widget());
        // Lists by caption only windows that report usesCodeStructure, such as the opening-balance
        // window.
        if (w && w != this && w->usesCodeStructure()) names << w->caption();
    }
    return names;
}

bool SettingsWindow::save() {
    CodeStructure s;
    for (int r = 0; r < 3; ++r) {
        const StructureRow row = kRows[r];
        QStringList texts;
        for (QLineEdit* b : std::as_const(m_boxes[r])) texts << b->text();
        QVector<int> lengths;
        if (auto refusal = CodeStructureRules::parseRow(row, texts, &lengths)) {
            m_tab->setCurrentIndex(0);
            // refusal->field indexes the row's boxes, and value() gives null for a field outside
            // them.
            showRefusal(*refusal, this, m_boxes[r].value(refusal->field));
            return false;
        }
        s.row(row) = lengths;
    }
    // The calendar is checked before anything is written.
    commitCalendarEdit();
    QVector<Period> periods;
    if (!readCalendar(&periods)) return false;
    int badRow = -1;
    if (auto r = AccountingCalendar::validate(periods, &badRow)) {
        msgBox(r->text, r->icon, MsgButtons::Ok, this);
        m_tab->setCurrentIndex(1);
        if (badRow >= 0) m_grid->setCurrentCell(badRow, 2);
        return false;
    }
    // Open windows check codes against the lengths they read when they opened: a new structure waits
    // until they are closed.
    CodeStructure stored;
    if (!guard([&] { stored = CodeStructureRules::load(session().db_conn()); })) return false;
    // An unchanged structure saves even while such windows are open, so calendar-only edits are
    // not blocked.
    if (s != stored) {
        const QStringList open = windowsUsingStructure();
        if (!open.isEmpty()) {
            m_tab->setCurrentIndex(0);
            msgBox(QStringLiteral("请先关闭以下窗口，再修改编码级别：%1").arg(open.join(QStringLiteral("、"))),
                   MsgIcon::Exclamation, MsgButtons::Ok, this);
            return false;
        }
    }
    std::optional<Refusal> refused;
    bool calendarRefused = false;
    if (!guard([&] { refused = CodeStructureRules::saveWithCalendar(session().db_conn(), s, periods, &calendarRefused); }))
        return false;
    if (refused) {
        showRefusal(*refused, this);
        // calendarRefused tells which part was refused, and only that part is read back from the
        // database.
        guard([&] { calendarRefused ? loadCalendar() : loadStructure(); });
        return false;
    }
    // The dictionary windows opened from now on work with the new lengths.
    return guard([this] {
        // The session's lengths are reloaded first so windows opened afterwards read the new
        // structure.
        session().loadCodeStructure();
        loadCalendar();
    });
}

void SettingsWindow::addYear() {
    QVector<Period> periods;
    // The next year follows the periods as currently typed. Each new row is added to both the grid
    // and m_periods, so grid row r stays matched to m_periods[r].
    if (!readCalendar(&periods)) return;
    const QVector<Period> next = AccountingCalendar::nextYear(periods, session().today());
    m_filling = true;
    for (const Period& p : next) {
        const int r = m_grid->rowCount();
        m_grid->insertRow(r);
        const QString texts[] = {QString::number(p.year), QString::number(p.ye), p.ksrc.toString(Qt::ISODate),
                                 p.jsrc.toString(Qt::ISODate)};
        for (int c = 0; c < 4; ++c) m_grid->setItem(r, c, new QTableWidgetItem(texts[c]));
        m_periods << p;
    }
    m_filling = false;
    // The new year exists only in the grid until saved. itemChanged was muted by m_filling, so the
    // dirty mark is set here by hand.
    m_dirty = true;
    m_tab->setCurrentIndex(1);
    m_grid->setCurrentCell(m_grid->rowCount() - 12, 0);
    m_grid->scrollToItem(m_grid->item(m_grid->rowCount() - 1, 0));
}

void SettingsWindow::closeCurrentPeriod(bool close) {
    const int r = m_grid->currentRow();
    if (r < 0 || r >= m_periods.size()) {
        msgBox(close ? QStringLiteral("请先选择要结账的会计期间（单击该期间所在的行）。")
                     : QStringLiteral("请先选择要反结账的会计期间（单击该期间所在的行）。"),
               MsgIcon::Exclamation, MsgButtons::Ok, this);
        return;
    }
    // Pending calendar edits are saved first, and a refusal cancels the close or reopen.
    if (m_dirty && !saveCalendar()) return;
    const Period p = m_periods.value(r);
    // A period not yet stored in the database cannot be closed or reopened, and nothing is shown.
    if (!p.stored) return;
    const QString text = close ? QStringLiteral("确认结账：%1年%2期及以前各期？").arg(p.year).arg(p.ye)
                               : QStringLiteral("确认反结账：%1年%2期及以后各期？").arg(p.year).arg(p.ye);
    if (msgBox(text, MsgIcon::Question, MsgButtons::YesNo, this, MsgResult::No) != MsgResult::Yes) return;
    guard([&] {
        AccountingCalendar::setClosed(session().db_conn(), p, close, session().current_operator, session().now());
        // Other windows are notified through the session's change notices before the grid is
        // reloaded and the row is selected again.
        session().changes().tellPeriods();
        loadCalendar();
        m_grid->setCurrentCell(r, 0);
    });
}

bool SettingsWindow::hasUnsavedInput() const {
    // An open cell editor counts as unsaved even before its text reaches the item.
    return m_dirty || m_grid->indexWidget(m_grid->currentIndex()) != nullptr;
}

bool SettingsWindow::resolveUnsavedInput() {
    // Commits an open editor first so its value can set m_dirty. Cancel returns false to keep the
    // window, No goes on without saving, and Yes saves the calendar.
    commitCalendarEdit();
    if (!m_dirty) return true;
    const MsgResult a = msgBox(QStringLiteral("会计日历已修改，是否保存？"), MsgIcon::Question, MsgButtons::YesNoCancel,
                               this, MsgResult::Yes);
    if (a == MsgResult::Cancel) return false;
    if (a == MsgResult::No) return true;
    return saveCalendar();
}

}  // namespace tv
