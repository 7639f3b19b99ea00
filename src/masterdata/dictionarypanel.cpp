/*
 * Builds the edit panel one row per field of the member and keeps every box in one map keyed by
 * box number, so showing an entry, starting a new one, reading values, locking and focusing all
 * walk the same map. The boxes' key and focus events go to the filter the window passes in; the
 * panel itself only raises edited when the operator types. A category field's number box sits in a
 * stack under a read-only name box: focusing the number brings it to the front, and showing an
 * entry puts the name back.
 */
#include "masterdata/dictionarypanel.h"

#include "masterdata/entryselection.h"
#include "store/recordset.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

namespace tv {

namespace {

// A null value shows as an empty box; doubles use the 'g' format with 15 significant digits, so
// 2.5 shows as 2.5 and 1e20 as 1e+20.
QString shown(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

}  // namespace

DictionaryPanel::DictionaryPanel(const DictionaryKind& kind, QObject* boxFilter, QWidget* parent)
    : QFrame(parent), m_kind(kind) {
    setObjectName(QStringLiteral("Panel"));
    setFrameShape(QFrame::Box);
    auto* form = new QGridLayout(this);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    int row = 0;
    // Caption goes in column 0, the box in column 1; a category field's number box enters the
    // layout only through its stack.
    for (const DictionaryField& f : m_kind.fields) {
        auto* caption = new QLabel(f.caption, this);
        caption->setObjectName(QStringLiteral("Label1_%1").arg(f.box));
        form->addWidget(caption, row, 0);
        QLineEdit* edit = makeFieldBox(f, boxFilter);
        if (f.enter == DictionaryField::Enter::Category)
            form->addWidget(makeCategoryStack(f, edit, boxFilter), row, 1);
        else
            form->addWidget(edit, row, 1);
        ++row;
    }
    // The level box never takes focus or typing; it sits under the last field, and the stretch on
    // the row after it pushes the form to the top.
    auto* level = new QLineEdit(this);
    level->setObjectName(QStringLiteral("Text1_%1").arg(kLevelBox));
    level->setReadOnly(true);
    level->setFocusPolicy(Qt::NoFocus);
    level->setFixedWidth(40);
    level->setToolTip(QStringLiteral("级次"));
    m_boxes.insert(kLevelBox, level);
    form->addWidget(level, row, 1, Qt::AlignLeft);
    form->setRowStretch(row + 1, 1);
    form->setColumnStretch(1, 1);
}

// The box of one field (Text1_<box>).
QLineEdit* DictionaryPanel::makeFieldBox(const DictionaryField& f, QObject* boxFilter) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("Text1_%1").arg(f.box));
    edit->setToolTip(f.tooltip);
    // Qt runs filters installed later first, so on numeric boxes EntrySelection sees each event
    // before the window's filter and swallows F2.
    edit->installEventFilter(boxFilter);
    // A stored figure is replaced by typing, as in a spreadsheet.
    if (f.numeric) EntrySelection::install(edit);
    // textEdited fires on typing, not on setText, so filling the boxes in showEntry or startEntry
    // raises no edited.
    connect(edit, &QLineEdit::textEdited, this, &DictionaryPanel::edited);
    m_boxes.insert(f.box, edit);
    return edit;
}

// The category name box stands over the number box; the number box is edited while focused.
QStackedWidget* DictionaryPanel::makeCategoryStack(const DictionaryField& f, QLineEdit* numberBox,
                                                   QObject* boxFilter) {
    auto* nameBox = new QLineEdit(this);
    nameBox->setObjectName(QStringLiteral("Text1_%1").arg(kCategoryName));
    nameBox->setToolTip(f.tooltip);
    nameBox->setReadOnly(true);
    nameBox->installEventFilter(boxFilter);
    m_boxes.insert(kCategoryName, nameBox);
    m_categoryStack = new QStackedWidget(this);
    m_categoryStack->addWidget(nameBox);
    m_categoryStack->addWidget(numberBox);
    // Page 0 is the name, page 1 the number; the fixed height keeps the row from shifting when the
    // pages swap.
    m_categoryStack->setFixedHeight(numberBox->sizeHint().height());
    return m_categoryStack;
}

void DictionaryPanel::showEntry(const RecordSet& rs) {
    // has is false before the first or after the last record, which includes an empty set; then
    // every box is emptied and the field boxes turn read-only.
    const bool has = !rs.bof() && !rs.eof();
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        QString text;
        if (has) {
            // The level and category name boxes read the fixed columns point_h and bmsm, and keep
            // their read-only state below.
            if (it.key() == kLevelBox) text = shown(rs.field(QStringLiteral("point_h")));
            else if (it.key() == kCategoryName) text = rs.text(QStringLiteral("bmsm"));
            else if (const DictionaryField* f = m_kind.field(it.key())) text = shown(rs.field(f->column));
        }
        it.value()->setText(text);
        if (it.key() != kLevelBox && it.key() != kCategoryName) it.value()->setReadOnly(!has);
    }
    // Any number page left in front from an earlier focus goes back to the name.
    showCategoryName();
}

void DictionaryPanel::startEntry(const QString& code) {
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        it.value()->clear();
        if (it.key() != kLevelBox && it.key() != kCategoryName) it.value()->setReadOnly(false);
    }
    m_boxes.value(0)->setText(code);
}

CodeDictionary::Values DictionaryPanel::values() const {
    CodeDictionary::Values v;
    // Keys are the field columns, values the text as typed; the level and category name boxes are
    // not fields and are left out.
    for (const DictionaryField& f : m_kind.fields) v.insert(f.column, m_boxes.value(f.box)->text());
    return v;
}

bool DictionaryPanel::hasTypedInput() const {
    for (const DictionaryField& f : m_kind.fields)
        if (f.enter != DictionaryField::Enter::Code && !m_boxes.value(f.box)->text().isEmpty()) return true;
    return false;
}

void DictionaryPanel::lockProtected(bool locked) {
    for (int b : m_kind.lockedWhenProtected)
        if (QLineEdit* e = m_boxes.value(b)) e->setReadOnly(locked);
}

bool DictionaryPanel::isCategoryNumber(int box) const {
    const DictionaryField* f = m_kind.field(box);
    return m_categoryStack && f && f->enter == DictionaryField::Enter::Category;
}

void DictionaryPanel::focusBox(int box) {
    // The number page comes up first so the box that takes focus is the one shown.
    if (isCategoryNumber(box)) m_categoryStack->setCurrentIndex(1);
    if (QLineEdit* e = m_boxes.value(box)) {
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
}

void DictionaryPanel::showCategoryName() {
    if (m_categoryStack) m_categoryStack->setCurrentIndex(0);
}

}  // namespace tv
