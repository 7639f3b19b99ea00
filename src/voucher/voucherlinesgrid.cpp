#include "voucher/voucherlinesgrid.h"

#include "core/session/session.h"
#include "core/terms/voucherkind.h"
#include "core/terms/barcode.h"
#include "core/vouchers/scanentry.h"
#include "core/vouchers/voucherlookup.h"
#include "store/recordset.h"
#include "widgets/childwindow.h"
#include "widgets/formhelpers.h"
#include "widgets/picklists.h"
#include "widgets/prompter.h"
#include "widgets/shortcodedialog.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <optional>
#include <utility>

namespace tv {

namespace {

const int kMinGridRows = 7;  // heading row + six line rows

bool isNumericColumn(int col) { return col >= 6 && col <= 8; }
bool hasEditor(int col) { return col == LineCol::GoodsCode || (col >= 4 && col <= 9) || col == LineCol::GoodsName; }

QString priceText(float price) { return QString::number(price, 'g', 7); }

}  // namespace

VoucherLinesGrid::VoucherLinesGrid(Session& session, const VoucherKind& kind, const RecordSet& lineDict,
                                   QWidget* parent, QWidget* owner)
    : QObject(parent), m_session(session), m_kind(kind), m_lineDict(lineDict), m_owner(owner) {
    m_grid = new QTableWidget(parent);
    m_grid->setObjectName("flRunWay");
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    connect(m_grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { onCurrentCellChanged(row, col); });
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (!m_editorOpen) onCurrentCellChanged(row, col);
    });
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &VoucherLinesGrid::placeEditor);

    m_editor = new QLineEdit(m_grid->viewport());
    m_editor->setObjectName("txteditRunWay");
    m_editor->setFrame(false);
    m_editor->setStyleSheet(QStringLiteral("QLineEdit { background: #fff8d6; }"));
    m_editor->hide();
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textEdited, this, &VoucherLinesGrid::onEditorEdited);
    m_cmdFlHelp = new QToolButton(m_grid->viewport());
    m_cmdFlHelp->setObjectName("CmdFlHelp_0");
    m_cmdFlHelp->setText(QStringLiteral("…"));
    m_cmdFlHelp->setFocusPolicy(Qt::NoFocus);
    m_cmdFlHelp->setFocusProxy(m_editor);  // a press keeps the focus in the open editor
    m_cmdFlHelp->hide();
    connect(m_cmdFlHelp, &QToolButton::clicked, this, &VoucherLinesGrid::onCellPickClicked);
}

bool VoucherLinesGrid::editorHoldsChange() const {
    return m_editorOpen && m_editor->text() != cell(m_editRow, m_editCol);
}

void VoucherLinesGrid::deleteRow(int row) {
    closeEditor(false, false);
    delete_grid_row(row, m_grid);
}

bool VoucherLinesGrid::eventFilter(QObject* watched, QEvent* e) {
    bool filtered = false;
    if (!guarded(m_owner, [&] {
            if ((watched == m_editor || watched == m_grid) && e->type() == QEvent::KeyPress &&
                tabLeavesGrid(static_cast<QKeyEvent*>(e))) {
                filtered = true;
            } else if (watched == m_editor) {
                if (e->type() == QEvent::KeyPress) filtered = editorKey(static_cast<QKeyEvent*>(e));
                if (e->type() == QEvent::FocusOut) {
                    const auto reason = static_cast<QFocusEvent*>(e)->reason();
                    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && !m_inLookup)
                        closeEditor(false);
                }
            } else if (watched == m_grid) {
                if (e->type() == QEvent::KeyPress && !m_editorOpen) filtered = gridKeyFiltered(static_cast<QKeyEvent*>(e));
            } else if (watched == m_grid->viewport()) {
                if (e->type() == QEvent::Resize) updateWidths();  // also when a scroll bar comes or goes
            }
        }))
        return true;
    return filtered || QObject::eventFilter(watched, e);
}

// Tab and Shift+Tab move through the cells; Tab at the last cell of the last line and Shift+Tab at the
// first cell leave the grid for the next or previous control, and Ctrl+Tab (Ctrl+Shift+Tab) leaves it
// from any cell. True when the focus left the grid.
bool VoucherLinesGrid::tabLeavesGrid(QKeyEvent* k) {
    const int key = k->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
    const bool backward = key == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
    const bool anywhere = k->modifiers() & Qt::ControlModifier;
    const int row = m_editorOpen ? m_editRow : m_grid->currentRow();
    const int col = m_editorOpen ? m_editCol : m_grid->currentColumn();
    int first = -1, last = -1;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        if (!m_grid->isColumnHidden(c)) {
            if (first < 0) first = c;
            last = c;
        }
    const bool atEnd = backward ? (row <= 1 && col <= first) : (row >= m_grid->rowCount() - 1 && col >= last);
    if (!anywhere && !atEnd) return false;
    if (m_editorOpen && !closeEditor(true)) return true;  // a look-up sent the operator back into the cell
    // The next control in the window's focus chain that is not a part of the grid.
    QWidget* w = m_grid;
    do {
        w = backward ? w->previousInFocusChain() : w->nextInFocusChain();
    } while (w && w != m_grid &&
             (m_grid->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()));
    if (w && w != m_grid) w->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

void VoucherLinesGrid::updateWidths() {
    const int cols = m_grid->columnCount();
    int sum = 0;
    for (int c = 0; c < cols; ++c) {
        const int rel = c < m_kind.widths.size() ? m_kind.widths[c] : 0;
        m_grid->setColumnHidden(c, rel == 0);
        sum += rel;
    }
    if (sum <= 0) return;
    const int avail = std::max(200, m_grid->viewport()->width());
    int used = 0, last = -1;
    for (int c = 0; c < cols; ++c) {
        const int rel = c < m_kind.widths.size() ? m_kind.widths[c] : 0;
        if (rel == 0) continue;
        const int w = avail * rel / sum;
        m_grid->setColumnWidth(c, w);
        used += w;
        last = c;
    }
    if (last >= 0) m_grid->setColumnWidth(last, m_grid->columnWidth(last) + avail - used);
    placeEditor();
}

// Keeps the open editor and the cell pick button over their cell when the grid scrolls or resizes.
void VoucherLinesGrid::placeEditor() {
    if (!m_editorOpen) return;
    m_editor->setGeometry(m_grid->visualRect(m_grid->model()->index(m_editRow, m_editCol)));
    if (m_cmdFlHelp->isVisible()) showCellPick();
}

QString VoucherLinesGrid::cell(int row, int col) const {
    const QTableWidgetItem* it = m_grid->item(row, col);
    return it ? it->text() : QString();
}

void VoucherLinesGrid::setCell(int row, int col, const QString& text) {
    if (row < 0 || col < 0 || col >= m_grid->columnCount()) return;
    if (row >= m_grid->rowCount()) m_grid->setRowCount(row + 1);
    QTableWidgetItem* it = m_grid->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        if (row > 0 && isNumericColumn(col)) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(row, col, it);
    }
    it->setText(text);
}

// Column count, heading row and at least seven rows (flwg_set), then the widths.
void VoucherLinesGrid::layOut() {
    const RecordSet& dict = m_lineDict;
    m_grid->setColumnCount(std::max(10, dict.rowCount() + 3));
    if (m_grid->rowCount() < kMinGridRows) m_grid->setRowCount(kMinGridRows);
    for (int r = 2; r < dict.rowCount(); ++r) setCell(0, r + 3, dict.value(r, "colm_name").toString());
    setCell(0, LineCol::GoodsName, QStringLiteral("商品名称"));
    setCell(0, LineCol::DeptName, QStringLiteral("部    门"));
    QFont bold = m_grid->font();
    bold.setBold(true);
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        if (!m_grid->item(0, c)) setCell(0, c, QString());
        QTableWidgetItem* it = m_grid->item(0, c);
        it->setFlags(Qt::ItemIsEnabled);
        it->setTextAlignment(Qt::AlignCenter);
        it->setBackground(QColor(0xe4, 0xe0, 0xd4));
        it->setFont(bold);
    }
    updateWidths();
}

// Empties the grid for a new voucher.
void VoucherLinesGrid::clear() {
    closeEditor(false, false);
    m_grid->blockSignals(true);
    m_grid->clearContents();
    m_grid->setRowCount(kMinGridRows);
    m_grid->blockSignals(false);
    layOut();
    // The stock-in window writes its own heading with two blanks; the others keep the layout's four.
    if (m_kind.id == VoucherKind::Id::StockIn) setCell(0, LineCol::DeptName, QStringLiteral("部  门"));
    m_curRow = 1;
    m_curCol = LineCol::GoodsName;
}

void VoucherLinesGrid::fill(const LoadedLines& loaded) {
    closeEditor(false, false);
    m_grid->blockSignals(true);
    m_grid->clearContents();
    m_grid->setRowCount(std::max(kMinGridRows, int(loaded.lines.size()) + 1));
    for (int i = 0; i < loaded.lines.size(); ++i)
        for (int c = 0; c < LineCol::Count_; ++c) setCell(i + 1, c, loaded.lines[i].text(c));
    m_grid->blockSignals(false);
    layOut();
    setCell(0, LineCol::DeptName, QStringLiteral("部  门"));  // a loaded voucher: two blanks
}

std::optional<VoucherRefusal> VoucherLinesGrid::readLines(QList<VoucherLine>& lines) const {
    lines.clear();
    std::optional<VoucherRefusal> refusal;
    for (int r = 1; r < m_grid->rowCount(); ++r) {
        std::array<QString, LineCol::Count_> cells;
        for (int c = 0; c < LineCol::Count_; ++c) cells[c] = cell(r, c);
        LineRead read = readVoucherLine(cells, r - 1);
        if (!refusal) refusal = read.refusal;
        lines.append(read.line);
    }
    return refusal;
}

QList<VoucherLine> VoucherLinesGrid::linesAsTyped() const {
    QList<VoucherLine> lines;
    for (int r = 1; r < m_grid->rowCount(); ++r) {
        std::array<QString, LineCol::Count_> cells;
        for (int c = 0; c < LineCol::Count_; ++c)
            cells[c] = m_editorOpen && r == m_editRow && c == m_editCol ? m_editor->text() : cell(r, c);
        lines.append(readVoucherLine(cells, r - 1).line);
    }
    return lines;
}

void VoucherLinesGrid::onCurrentCellChanged(int row, int col) {
    if (row < 0 || col < 0) return;
    if (m_editorOpen && (row != m_editRow || col != m_editCol)) closeEditor(false);
    if (row == 0) {
        if (m_grid->rowCount() > 1) m_grid->setCurrentCell(1, col);
        return;
    }
    m_curRow = row;
    m_curCol = col;
    emit currentRowChanged(row);
    if (!hasEditor(col)) return;
    openEditor(QString());
    if (col == LineCol::GoodsName || col == LineCol::DeptName) showCellPick();
}

// Opens the floating editor over the selected cell (txt_move). As in a spreadsheet the cell's value
// shows selected, so that typing replaces it and Enter alone keeps it; a typed character that opened
// the editor replaces the value; F2 (caretInText) puts the caret at the end of the value to change it
// in place, as does a click inside the selected text.
void VoucherLinesGrid::openEditor(const QString& typed, bool caretInText) {
    if (!m_editable) {
        if (m_editor->hasFocus()) m_grid->setFocus(Qt::OtherFocusReason);
        m_editor->hide();
        return;
    }
    const QModelIndex idx = m_grid->model()->index(m_curRow, m_curCol);
    m_grid->scrollTo(idx);
    m_editor->setGeometry(m_grid->visualRect(idx));
    m_editRow = m_curRow;
    m_editCol = m_curCol;
    m_editOriginal = cell(m_curRow, m_curCol);
    m_editor->setText(typed.isEmpty() ? m_editOriginal : typed);
    m_editorOpen = true;
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus(Qt::OtherFocusReason);
    if (typed.isEmpty() && !caretInText) m_editor->selectAll();
    else m_editor->end(false);
    if (!typed.isEmpty()) onEditorEdited(m_editor->text());
}

// Stores the editor's text into its cell and hides it; then the look-ups of columns 2 and 4.
// Returns false when a look-up left the cell for entering again.
bool VoucherLinesGrid::closeEditor(bool focusGrid, bool lookups) {
    if (!m_editorOpen) return true;
    m_editorOpen = false;
    const int r = m_editRow, c = m_editCol;
    const QString text = m_editor->text();
    const bool changed = cell(r, c) != text || text != m_editOriginal;
    if (cell(r, c) != text) {
        setCell(r, c, text);
        emit edited();
    }
    // Hiding a focused editor would pass the focus on with a Tab move through the grid's cells.
    if (focusGrid || m_editor->hasFocus()) m_grid->setFocus(Qt::OtherFocusReason);
    m_editor->hide();
    m_cmdFlHelp->hide();
    if (!lookups) return true;
    bool resolved = true;
    // An unchanged, already resolved cell is not looked up again.
    const bool ran = guarded(m_owner, [&] {
        if (c == LineCol::GoodsName && !text.isEmpty() && (changed || cell(r, LineCol::GoodsCode).isEmpty())) resolved = goodsLookup(r);
        else if (c == LineCol::DeptName && !cell(r, LineCol::DeptName).isEmpty() && (changed || cell(r, LineCol::DeptCode).isEmpty())) resolved = deptLookup(r);
    });
    return ran && resolved;
}

bool VoucherLinesGrid::editorKey(QKeyEvent* k) {
    const int key = k->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const int r = m_editRow, c = m_editCol;
        if (c == LineCol::Remark) {
            // The remark ends the line: store it and go on to the next empty line.
            if (cell(r, LineCol::Remark) != m_editor->text()) {
                setCell(r, LineCol::Remark, m_editor->text());
                emit edited();
            }
            m_editorOpen = false;
            m_editor->clear();
            m_grid->setFocus(Qt::OtherFocusReason);
            m_editor->hide();
            m_cmdFlHelp->hide();
            addLine();
            return true;
        }
        m_scanNext = -1;
        if (closeEditor(true)) {
            if (m_scanNext >= 0) {
                // A scan: the goods cell of the line the next scan goes to.
                const int line = std::exchange(m_scanNext, -1);
                selectCell(line, LineCol::GoodsName);
                return true;
            }
            int next = nextVisibleColumn(c);
            // A unit the goods item filled in is passed over: Enter goes on to the quantity (Shift+Tab or a
            // click still reach the unit).
            if (next == LineCol::Unit && !cell(r, LineCol::Unit).isEmpty()) next = nextVisibleColumn(next);
            if (next >= 0) selectCell(r, next);
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        closeEditor(true);
        return true;
    }
    if (key == Qt::Key_F2) {
        // The caret into the text, to change the value in place.
        m_editor->deselect();
        m_editor->end(false);
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int r = m_editRow, c = m_editCol;
        if (closeEditor(true)) {
            const int next = key == Qt::Key_Up ? std::max(1, r - 1) : std::min(m_grid->rowCount() - 1, r + 1);
            selectCell(next, c);
        }
        return true;
    }
    if (isNumericColumn(m_editCol)) {
        const QString t = k->text();
        if (!t.isEmpty() && t.at(0).isPrint() && !acceptsNumericChar(t.at(0))) return true;  // discarded
    }
    return false;
}

// Count x price on every change of a count or price being typed.
void VoucherLinesGrid::onEditorEdited(const QString& text) {
    if (m_editCol == LineCol::Count || m_editCol == LineCol::Price) {
        const int other = m_editCol == LineCol::Count ? LineCol::Price : LineCol::Count;
        if (const auto amount = lineAmount(text, cell(m_editRow, other))) setCell(m_editRow, LineCol::Amount, *amount);
    }
    emit edited();
}

bool VoucherLinesGrid::gridKeyFiltered(QKeyEvent* k) {
    const int key = k->key();
    if (m_curRow < 1) return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        onCurrentCellChanged(m_grid->currentRow(), m_grid->currentColumn());
        return true;
    }
    if (key == Qt::Key_F2) {
        const int col = m_grid->currentColumn();
        if (!hasEditor(col) || !m_editable) return false;
        m_curRow = m_grid->currentRow();
        m_curCol = col;
        openEditor(QString(), true);
        if (col == LineCol::GoodsName || col == LineCol::DeptName) showCellPick();
        return true;
    }
    const QString t = k->text();
    if (t.isEmpty() || !t.at(0).isPrint() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
    const int col = m_grid->currentColumn();
    if (!hasEditor(col) || !m_editable) return false;
    m_curRow = m_grid->currentRow();
    m_curCol = col;
    openEditor(isNumericColumn(col) && !acceptsNumericChar(t.at(0)) ? QString() : t);
    if (col == LineCol::GoodsName || col == LineCol::DeptName) showCellPick();
    return true;
}

bool VoucherLinesGrid::goodsLookup(int row) {
    const QScopedValueRollback<bool> rollback(m_inLookup, true);
    GoodsLookup g = lookupGoods(m_session.db_conn(), cell(row, LineCol::GoodsName));
    auto fill = [&](const GoodsLookup& f, bool withPrice) {
        setCell(row, LineCol::GoodsCode, f.headcode);
        setCell(row, LineCol::GoodsName, f.name);
        setCell(row, LineCol::Unit, f.unit);
        if (withPrice) setCell(row, LineCol::Price, f.price);
        emit edited();
    };
    switch (g.found) {
    case GoodsLookup::Found::Barcode: return scanned(row, g);
    case GoodsLookup::Found::ShortCode:
    case GoodsLookup::Found::Code: fill(g, true); return true;
    case GoodsLookup::Found::Name: fill(g, false); return true;
    case GoodsLookup::Found::SeveralShortCodes: {
        // The choice is taken by its row, so that two goods of the same name stay apart.
        ShortCodeDialog dialog(g.candidates, m_owner);
        if (Prompter::instance().exec(dialog) != QDialog::Accepted || !dialog.choice() || dialog.choice()->isEmpty())
            return false;
        const int chosenRow = dialog.list()->currentRow();
        std::optional<GoodsLookup> chosen;
        if (chosenRow >= 0 && g.candidates.value(chosenRow, "name").toString() == *dialog.choice())
            chosen = chooseCandidate(g.candidates, chosenRow);
        else
            chosen = chooseCandidate(g.candidates, *dialog.choice());
        if (!chosen) return false;
        fill(*chosen, true);
        return true;
    }
    case GoodsLookup::Found::None: break;
    }
    if (ScanEntry::looksScanned(cell(row, LineCol::GoodsName))) {
        // A barcode no goods item has: said, and the line stays as it was before the scan.
        const QString scannedText = Barcode::normalised(cell(row, LineCol::GoodsName));
        setCell(row, LineCol::GoodsName, m_editOriginal);
        msgBox(QStringLiteral("没有条码为 %1 的商品").arg(scannedText), MsgIcon::Exclamation, MsgButtons::Ok, m_owner);
        m_scanNext = row;
        return true;
    }
    const MsgResult answer = msgBox(QStringLiteral("商品编码错误,'Y'可以重新输入，'N'可以得到帮助！"), MsgIcon::Critical,
                                    MsgButtons::YesNo, m_owner, MsgResult::No);
    if (answer == MsgResult::Yes) {
        // The hidden code goes with the name, so that Save cannot store a goods item the screen no longer shows.
        setCell(row, LineCol::GoodsName, QString());
        setCell(row, LineCol::GoodsCode, QString());
        m_grid->setFocus(Qt::OtherFocusReason);
        m_grid->blockSignals(true);
        m_grid->setCurrentCell(row, LineCol::GoodsName);
        m_grid->blockSignals(false);
        m_curRow = row;
        m_curCol = LineCol::GoodsName;
        return false;
    }
    return pickGoodsInto(row);
}

// A barcode found in the goods cell of `row`. The goods item of the line just above, under 扫码累加 = 是:
// that line's quantity goes up by one and this line stays as it was. Otherwise the line takes the item
// with the quantity 1 (or one more than it had, for the item it already holds) and the store of the line
// above when it has none. Either way the next scan goes into the goods cell of the first empty line.
bool VoucherLinesGrid::scanned(int row, const GoodsLookup& g) {
    const int above = row - 1;
    if (above >= 1 && cell(above, LineCol::GoodsCode) == g.headcode && ScanEntry::addsToLineAbove(m_session.db_conn())) {
        setCell(row, LineCol::GoodsName, m_editOriginal);
        addOneTo(above);
        m_scanNext = row;
        emit edited();
        return true;
    }
    const bool same = cell(row, LineCol::GoodsCode) == g.headcode;
    setCell(row, LineCol::GoodsCode, g.headcode);
    setCell(row, LineCol::GoodsName, g.name);
    setCell(row, LineCol::Unit, g.unit);
    if (!same || cell(row, LineCol::Price).isEmpty()) setCell(row, LineCol::Price, g.price);
    if (same) addOneTo(row);
    else {
        setCell(row, LineCol::Count, QStringLiteral("1"));
        if (const auto amount = lineAmount(QStringLiteral("1"), cell(row, LineCol::Price))) setCell(row, LineCol::Amount, *amount);
    }
    if (above >= 1 && cell(row, LineCol::DeptCode).isEmpty() && !m_grid->isColumnHidden(LineCol::DeptName) &&
        !cell(above, LineCol::DeptCode).isEmpty()) {
        setCell(row, LineCol::DeptCode, cell(above, LineCol::DeptCode));
        setCell(row, LineCol::DeptName, cell(above, LineCol::DeptName));
    }
    emit edited();
    int next = -1;
    for (int r = 1; r < m_grid->rowCount() && next < 0; ++r)
        if (cell(r, LineCol::GoodsCode).isEmpty()) next = r;
    if (next < 0) {
        next = m_grid->rowCount();
        m_grid->setRowCount(next + 1);
    }
    m_scanNext = next;
    return true;
}

// One more of the line's goods item: its quantity, and its amount from the price.
void VoucherLinesGrid::addOneTo(int row) {
    const QString count = ScanEntry::oneMore(cell(row, LineCol::Count));
    if (count.isEmpty()) return;  // a count that is no number is left for the operator
    setCell(row, LineCol::Count, count);
    if (const auto amount = lineAmount(count, cell(row, LineCol::Price))) setCell(row, LineCol::Amount, *amount);
}

// The goods tree for a line: the chosen item's code, name, unit and price; false when nothing was chosen.
bool VoucherLinesGrid::pickGoodsInto(int row) {
    const auto r = pickGoods(m_session, m_owner);
    if (!r) return false;
    setCell(row, LineCol::GoodsCode, r->code);
    setCell(row, LineCol::GoodsName, r->name);
    setCell(row, LineCol::Unit, r->unit);
    setCell(row, LineCol::Price, priceText(r->price));
    emit edited();
    return true;
}

// The using departments for a line; false when nothing was chosen.
bool VoucherLinesGrid::pickDeptInto(int row) {
    const auto r = pickUsingDept(m_session, m_owner);
    if (!r) return false;
    setCell(row, LineCol::DeptCode, r->code);
    setCell(row, LineCol::DeptName, r->name);
    emit edited();
    return true;
}

bool VoucherLinesGrid::deptLookup(int row) {
    const QScopedValueRollback<bool> rollback(m_inLookup, true);
    if (const auto found = findByNameOrCode(m_session.rs_lybm, cell(row, LineCol::DeptName))) {
        setCell(row, LineCol::DeptCode, found->code);
        setCell(row, LineCol::DeptName, found->name);
        emit edited();
        return true;
    }
    if (m_kind.gridDeptNotFound.isEmpty()) return pickDeptInto(row);
    msgBox(m_kind.gridDeptNotFound, MsgIcon::Information, MsgButtons::Ok, m_owner);
    setCell(row, LineCol::DeptName, QString());
    setCell(row, LineCol::DeptCode, QString());
    m_grid->setFocus(Qt::OtherFocusReason);
    return false;
}

void VoucherLinesGrid::showCellPick() {
    if (!m_editable) {
        m_cmdFlHelp->hide();
        return;
    }
    const QRect r = m_grid->visualRect(m_grid->model()->index(m_curRow, m_curCol));
    const int h = r.height();
    m_cmdFlHelp->setGeometry(r.right() - h + 1, r.top(), h, h);
    m_cmdFlHelp->show();
    m_cmdFlHelp->raise();
}

void VoucherLinesGrid::onCellPickClicked() {
    const int row = m_editorOpen ? m_editRow : m_curRow;
    const int col = m_editorOpen ? m_editCol : m_curCol;
    closeEditor(false, false);
    m_cmdFlHelp->hide();
    if (row < 1) return;
    guarded(m_owner, [&] {
        const QScopedValueRollback<bool> rollback(m_inLookup, true);
        if (col == LineCol::GoodsName) pickGoodsInto(row);
        else if (col == LineCol::DeptName) pickDeptInto(row);
    });
    m_grid->setFocus(Qt::OtherFocusReason);
}

void VoucherLinesGrid::selectCell(int row, int col) {
    m_grid->setFocus(Qt::OtherFocusReason);
    if (m_grid->currentRow() == row && m_grid->currentColumn() == col)
        onCurrentCellChanged(row, col);
    else
        m_grid->setCurrentCell(row, col);
}

int VoucherLinesGrid::nextVisibleColumn(int col) const {
    for (int c = col + 1; c < m_grid->columnCount(); ++c)
        if (!m_grid->isColumnHidden(c)) return c;
    return -1;
}

void VoucherLinesGrid::addLine() {
    closeEditor(false, false);
    const int rows = m_grid->rowCount();
    int target = -1;
    for (int r = 1; r < rows; ++r)
        if (cell(r, LineCol::GoodsCode).isEmpty()) {
            target = r;
            break;
        }
    if (target < 0 || (rows > 1 && !cell(rows - 1, LineCol::GoodsCode).isEmpty())) {
        m_grid->setRowCount(rows + 1);
        target = rows;
    }
    m_curRow = target;
    m_curCol = LineCol::GoodsName;
    selectCell(target, LineCol::GoodsName);
}

}  // namespace tv
