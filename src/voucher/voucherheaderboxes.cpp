/*
 * A voucher window's header panel: one caption label and one line edit per header position, a
 * read-only name box laid over each position the field dictionary marks "TXT", and one shared pick
 * button. Captions, tags and visibility come from the store's header dictionary and the voucher
 * kind; positions 6 to 8 are parented to the footer widget, and the rest are laid out here. An
 * event filter on every box drives the editing. Enter runs headerEnter, which checks the box,
 * looks codes up and moves focus. Focus-in swaps a name box for its code box and shows the pick
 * button, and focus-out quietly looks the typed text up and swaps back. Typing, and any lookup or
 * pick that changes a code, calls markDirty.
 */
#include "voucher/voucherheaderboxes.h"

#include "core/vouchers/numbering.h"
#include "core/session/session.h"
#include "core/vouchers/voucherlookup.h"
#include "voucher/voucherlinesgrid.h"
#include "widgets/childwindow.h"
#include "widgets/formhelpers.h"
#include "widgets/picklists.h"
#include "widgets/prompter.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace tv {

namespace {

// Appended to the not-found messages, which are asked with Ok/Cancel: Ok opens the pick list and
// Cancel clears the box.
const QString kHelpLine = QStringLiteral("按 确定 可得到帮助， 按 取消 重新输入");

// The positions shown in the header rows and under the grid; 4, 9, 10 and 11 are never shown.
bool displayedPosition(int i) { return i == HeaderPos::Number || i == HeaderPos::HandNumber || i == HeaderPos::Party || i == HeaderPos::Dept || (i >= 5 && i <= 8); }

}  // namespace

VoucherHeaderBoxes::VoucherHeaderBoxes(Session& session, const VoucherKind& kind, VoucherStore& store,
                                       QWidget* footer, QWidget* parent)
    : QWidget(parent), m_session(session), m_kind(kind), m_store(store) {
    setObjectName("HeaderPanel");
    // Every position gets a label, a box and a null name slot, so m_labels, m_boxes and m_names
    // each hold kPositions entries indexed by position; footer-owned positions 6 to 8 are not
    // placed by layoutHeader.
    for (int i = 0; i < kPositions; ++i) {
        QWidget* owner = (i >= 6 && i <= 8) ? footer : this;
        auto* label = new QLabel(owner);
        label->setObjectName(QStringLiteral("Labspzd_%1").arg(i));
        auto* box = new QLineEdit(owner);
        box->setObjectName(QStringLiteral("Txtspzd_%1").arg(i));
        // Enter and focus changes of the box reach filterEvent through this filter.
        box->installEventFilter(this);
        // textEdited fires only on typing, not on setText or clear, so showHeader, codeClear and
        // lookups do not mark the voucher dirty by themselves.
        connect(box, &QLineEdit::textEdited, this, [this] { markDirty(); });
        m_labels.append(label);
        m_boxes.append(box);
        m_names.append(nullptr);
    }
    // The number box is never focused, and buildHeader gives it no tag.
    m_boxes[HeaderPos::Number]->setFocusPolicy(Qt::NoFocus);
    // buildHeader must come first: layoutHeader places the name boxes it creates.
    buildHeader();
    layoutHeader();

    // A single button serves both pickable positions; focus-in moves it over the focused box.
    m_cmdHelp = new QToolButton(this);
    m_cmdHelp->setObjectName("CmdHELP_0");
    m_cmdHelp->setText(QStringLiteral("…"));
    m_cmdHelp->setFocusPolicy(Qt::NoFocus);
    m_cmdHelp->hide();
    connect(m_cmdHelp, &QToolButton::clicked, this, &VoucherHeaderBoxes::onHeaderPickClicked);
}

void VoucherHeaderBoxes::layoutHeader() {
    auto* hl = new QGridLayout(this);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setHorizontalSpacing(6);
    hl->setVerticalSpacing(6);
    auto place = [&](QGridLayout* layout, int pos, int row, int col) {
        m_labels[pos]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(m_labels[pos], row, col);
        layout->addWidget(m_boxes[pos], row, col + 1);
        // The name box shares its code box's cell; only one of the two is visible at a time.
        if (m_names[pos]) layout->addWidget(m_names[pos], row, col + 1);
    };
    place(hl, HeaderPos::Number, 0, 0);
    place(hl, HeaderPos::Date, 0, 4);
    place(hl, HeaderPos::HandNumber, 1, 0);
    place(hl, HeaderPos::Party, 1, 2);
    place(hl, HeaderPos::Dept, 1, 4);
    // The box columns take the spare width; the label columns keep their natural size.
    for (int c : {1, 3, 5}) hl->setColumnStretch(c, 1);
}

// Engine errors are reported over the voucher window, as its own are.
bool VoucherHeaderBoxes::guard(const std::function<void()>& operation) {
    // Walks up to the nearest ChildWindow so errors appear over the whole voucher window; with
    // none, the panel itself is the owner.
    QWidget* owner = this;
    while (owner && !qobject_cast<ChildWindow*>(owner)) owner = owner->parentWidget();
    return guarded(owner ? owner : this, operation);
}

// Captions, tags and name boxes from the header rows of the field dictionary.
void VoucherHeaderBoxes::buildHeader() {
    const RecordSet& dict = m_store.headerDict();
    // Positions beyond the dictionary's rows keep an empty caption and no tag.
    for (int i = 0; i < kPositions && i < dict.rowCount(); ++i) {
        QString caption = dict.value(i, "colm_name").toString();
        if (i == HeaderPos::Party && !m_kind.pos2Caption.isEmpty()) caption = m_kind.pos2Caption;
        if (i == HeaderPos::Dept && !m_kind.pos3Caption.isEmpty()) caption = m_kind.pos3Caption;
        m_labels[i]->setText(caption);
        if (i == HeaderPos::Number) continue;
        QString tag = dict.value(i, "colm_code").toString().toUpper();
        // The party and department tags come from the kind even when empty; dictionary tags are
        // upper-cased.
        if (i == HeaderPos::Party) tag = m_kind.pos2Tag;
        if (i == HeaderPos::Dept) tag = m_kind.pos3Tag;
        m_boxes[i]->setProperty("tag", tag);
        // A "TXT" position shows a read-only name box in place of its code box; the code box
        // appears only while focused. The position number is the name box's text until showHeader
        // or setNameBox replaces it.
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
    // A shown position with a name box shows the name box, keeping its code box hidden; other
    // shown positions show the box itself.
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

// Positions without a name box are ignored.
void VoucherHeaderBoxes::setNameBox(int position, const QString& text) {
    if (m_names[position]) m_names[position]->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Event filter: header boxes and name boxes

bool VoucherHeaderBoxes::eventFilter(QObject* watched, QEvent* e) {
    // If guard reports a failure, the event is consumed; nullopt means the object is not one of
    // the boxes and gets default handling.
    std::optional<bool> filtered;
    if (!guard([&] { filtered = filterEvent(watched, e); })) return true;
    return filtered ? *filtered : QWidget::eventFilter(watched, e);
}

// The event handling of the filter: a value when the event was dealt with here.
std::optional<bool> VoucherHeaderBoxes::filterEvent(QObject* watched, QEvent* e) {
    // Box events return false after handling, so the box still receives them; only Enter is
    // consumed.
    for (int i = 0; i < kPositions; ++i) {
        if (watched == m_boxes[i]) {
            if (e->type() == QEvent::KeyPress) {
                auto* k = static_cast<QKeyEvent*>(e);
                if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                    headerEnter(i);
                    return true;
                }
            } else if (e->type() == QEvent::FocusIn) {
                // leaveHeaderBox compares against this to skip a lookup when nothing was typed.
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
                    // A square of the box's height against its right edge: for a box whose right
                    // is 299 and height 22, the button spans x 278 to 299.
                    m_cmdHelp->setGeometry(g.right() - h + 1, g.top(), h, h);
                    // The position digit appended here is read back by onHeaderPickClicked from
                    // the tag's last character.
                    m_cmdHelp->setProperty("tag", m_boxes[i]->property("tag").toString() + QString::number(i));
                    // A press on the button leaves the focus in the box (otherwise the child window's frame
                    // takes it, the box's focus-out hides the button and the release finds nothing).
                    m_cmdHelp->setFocusProxy(m_boxes[i]);
                    m_cmdHelp->show();
                    m_cmdHelp->raise();
                }
            } else if (e->type() == QEvent::FocusOut) {
                const auto reason = static_cast<QFocusEvent*>(e)->reason();
                // Focus lost to a popup or to another window (a message box, for instance) is not
                // leaving the box: no lookup, no swap and the button stays.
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
            // This focus-in reaches the box's own branch above, which records textAtFocusIn and
            // places the pick button.
            m_boxes[i]->setFocus(Qt::OtherFocusReason);
            m_boxes[i]->selectAll();
            m_names[i]->hide();
            return false;
        }
    }
    // The watched object is none of the boxes or name boxes.
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Header

bool VoucherHeaderBoxes::positionShown(int position) const {
    // Of the displayed positions, only the party's visibility depends on the kind.
    if (!displayedPosition(position)) return false;
    if (position == HeaderPos::Party) return m_kind.pos2Visible;
    return true;
}

bool VoucherHeaderBoxes::pickButtonAt(int position) const {
    return (position == HeaderPos::Party && m_kind.pickButtonAt2) || (position == HeaderPos::Dept && m_kind.pickButtonAt3);
}

VoucherKind::Lookup VoucherHeaderBoxes::lookupAt(int position) const {
    if (position == HeaderPos::Party) return m_kind.pos2Lookup;
    if (position == HeaderPos::Dept) return m_kind.pos3Lookup;
    return VoucherKind::Lookup::None;
}

QString VoucherHeaderBoxes::notFoundMessageAt(int position) const {
    // Every position other than the party gets the department's message.
    return (position == HeaderPos::Party ? m_kind.pos2NotFound : m_kind.pos3NotFound) + QStringLiteral("\n\n") + kHelpLine;
}

void VoucherHeaderBoxes::focusPosition(int position) {
    // Out-of-range or hidden targets are ignored, so a hidden enterFrom1Goes position leaves focus
    // where it is.
    if (position < 0 || position >= kPositions || !positionShown(position)) return;
    if (m_names[position] && m_names[position]->isVisible()) {
        m_boxes[position]->setGeometry(m_names[position]->geometry());
        m_names[position]->hide();
    }
    m_boxes[position]->show();
    m_boxes[position]->setFocus(Qt::OtherFocusReason);
    m_boxes[position]->selectAll();  // typing replaces what the box holds, as after Tab
}

void VoucherHeaderBoxes::headerEnter(int position) {
    // Read-only boxes skip the store check and the lookups.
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
            // Without a lookup, Enter in the party box neither looks up nor moves focus.
            if (lookupAt(HeaderPos::Party) == VoucherKind::Lookup::None) break;
            // When nothing is found, Ok clears the box and opens the list, and a cancelled list
            // leaves it empty; Cancel clears code and name. Either way focus then goes to the
            // department box.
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
                // A found department completes the header, and the grid starts a line; otherwise
                // focus stays in the box.
                m_lines->addLine();
            } else if (msgBox(notFoundMessageAt(3), MsgIcon::Critical, MsgButtons::OkCancel, this) == MsgResult::Ok) {
                pickHeader(HeaderPos::Dept, true);
            } else {
                m_boxes[HeaderPos::Dept]->clear();
                setNameBox(HeaderPos::Dept, QString());
            }
            break;
        case HeaderPos::Date: {
            // The text the check returns replaces the box's when it differs, even when refused;
            // focus moves on only when the check passed.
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
void VoucherHeaderBoxes::leaveHeaderBox(int position) {
    if (position != HeaderPos::Party && position != HeaderPos::Dept) return;
    QLineEdit* box = m_boxes[position];
    // Nothing is looked up while the lines grid is in its own lookup.
    if (box->isReadOnly() || lookupAt(position) == VoucherKind::Lookup::None || m_lines->inLookup()) return;
    if (box->text() == box->property("textAtFocusIn").toString()) return;
    // Recording the text means a later focus-out without typing does not look up again.
    box->setProperty("textAtFocusIn", box->text());
    if (box->text().trimmed().isEmpty()) {
        setNameBox(position, QString());
        return;
    }
    if (!headerCodeLookup(position)) setNameBox(position, QString());
}

bool VoucherHeaderBoxes::headerCodeLookup(int position) {
    // No set for the lookup counts as not found.
    const RecordSet* set = lookupSet(m_session, lookupAt(position));
    if (!set) return false;
    // Matches either the short code or the code column; the box then holds the item's code. For
    // example, a short code that finds code 0012 rewrites the box to 0012 and marks the voucher
    // dirty.
    const auto found = findByShortCodeOrCode(*set, lookupCodeColumn(lookupAt(position)), m_boxes[position]->text());
    if (!found) return false;
    // The code a box already held, looked up again (Enter through a new voucher's filled boxes), is no input.
    const bool changed = m_boxes[position]->text() != found->code;
    m_boxes[position]->setText(found->code);
    setNameBox(position, found->name);
    if (changed) markDirty();
    return true;
}

void VoucherHeaderBoxes::pickHeader(int position, bool clearOnNothing) {
    std::optional<PickResult> r;
    // A position without a lookup opens no list.
    switch (lookupAt(position)) {
    case VoucherKind::Lookup::Suppliers: r = pickSupplier(m_session, this); break;
    case VoucherKind::Lookup::PurchasingDepts: r = pickPurchasingDept(m_session, this); break;
    case VoucherKind::Lookup::UsingDepts: r = pickUsingDept(m_session, this); break;
    case VoucherKind::Lookup::None: return;
    }
    // Kept to tell whether the pick changed the box.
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

void VoucherHeaderBoxes::onHeaderPickClicked() {
    // The button is hidden before the list opens; the next focus-in shows it again.
    m_cmdHelp->hide();
    const QString tag = m_cmdHelp->property("tag").toString();
    if (tag.isEmpty()) return;
    // The tag's last character is the position; a position other than 2 or 3, or an empty tag,
    // opens nothing.
    const int position = tag.right(1).toInt();
    if (position != 2 && position != 3) return;
    guard([&] {
        pickHeader(position, true);
    });
}

// Clears codes and names without marking the voucher dirty.
void VoucherHeaderBoxes::codeClear() {
    for (int i = 0; i < kPositions; ++i) {
        m_boxes[i]->clear();
        if (m_names[i]) m_names[i]->clear();
    }
}

// Replaces the codes showHeader put in the party and department name boxes with names from the
// store; an empty name leaves the box as it was.
void VoucherHeaderBoxes::txthelpshow() {
    for (int p : {HeaderPos::Party, HeaderPos::Dept}) {
        const QString code = m_boxes[p]->text();
        if (code.isEmpty() || lookupAt(p) == VoucherKind::Lookup::None) continue;
        const QString name = m_store.lookupName(lookupAt(p), code);
        if (!name.isEmpty()) setNameBox(p, name);
    }
}

void VoucherHeaderBoxes::lockHeader(bool locked) { lock_controls(m_boxes, kPositions, locked); }

// Disabling also hides a button already shown; focus-in shows it only while enabled.
void VoucherHeaderBoxes::setPickEnabled(bool enabled) {
    m_cmdHelp->setEnabled(enabled);
    if (!enabled) m_cmdHelp->hide();
}

// Party and department name boxes first show the code; txthelpshow then puts the names in.
void VoucherHeaderBoxes::showHeader(const VoucherHeader& header) {
    for (int i = 0; i < kPositions; ++i) {
        m_boxes[i]->setText(header.text(i));
        if (m_names[i]) m_names[i]->setText(i == HeaderPos::Party || i == HeaderPos::Dept ? header.text(i) : QString::number(i));
    }
}

// The store reads all positions' texts in position order together with codeId.
VoucherStore::HeaderRead VoucherHeaderBoxes::readHeader(qint64 codeId) const {
    std::array<QString, HeaderPos::Count_> texts;
    for (int i = 0; i < kPositions; ++i) texts[i] = m_boxes[i]->text();
    return m_store.readHeader(texts, codeId);
}

// An out-of-range position gives nullptr from value(), hence an empty string.
QString VoucherHeaderBoxes::headerText(int position) const { return m_boxes.value(position) ? m_boxes[position]->text() : QString(); }

QString VoucherHeaderBoxes::nameText(int position) const { return m_names.value(position) ? m_names[position]->text() : QString(); }

}  // namespace tv
