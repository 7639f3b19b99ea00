#pragma once
#include "core/dictionaries/codedictionary.h"
#include "core/terms/dictionarykind.h"

#include <QFrame>
#include <QMap>

class QLineEdit;
class QStackedWidget;

namespace tv {

class RecordSet;

// The edit panel of the code dictionary window: a caption and a box (Text1_<box>) per field of the
// member, the category name (Text1_14) over its number box, the level box (Text1_13) last. It shows an
// entry, empties itself for a new one and says what the boxes hold; what Enter, Esc and leaving a box do
// is the window's (boxFilter sees the boxes' events).
class DictionaryPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kLevelBox = 13;
    static constexpr int kCategoryName = 14;

    DictionaryPanel(const DictionaryKind& kind, QObject* boxFilter, QWidget* parent);

    QLineEdit* box(int box) const { return m_boxes.value(box); }
    // The number of the box, or -1.
    int boxNumber(QLineEdit* edit) const { return m_boxes.key(edit, -1); }
    // The record set's current entry; before the first or after the last: empty boxes, read-only.
    void showEntry(const RecordSet& rs);
    // Empty, editable boxes for a new entry; the code box proposes code.
    void startEntry(const QString& code);
    // The field values by column, as typed.
    CodeDictionary::Values values() const;
    // A new entry holds input: a box other than the code box is not empty.
    bool hasTypedInput() const;
    // The boxes a protected entry keeps as they are.
    void lockProtected(bool locked);
    // Focus and selection in the box; the category number box comes up over its name.
    void focusBox(int box);
    // The category's name shown over its number box again.
    void showCategoryName();
    bool isCategoryNumber(int box) const;

signals:
    // The operator typed in a box.
    void edited();

private:
    QLineEdit* makeFieldBox(const DictionaryField& f, QObject* boxFilter);
    QStackedWidget* makeCategoryStack(const DictionaryField& f, QLineEdit* numberBox, QObject* boxFilter);

    const DictionaryKind& m_kind;
    QMap<int, QLineEdit*> m_boxes;
    QStackedWidget* m_categoryStack = nullptr;
};

}  // namespace tv
