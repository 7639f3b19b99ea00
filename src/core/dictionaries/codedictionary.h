#pragma once
#include "core/terms/codestructure.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/message.h"
#include "core/terms/reporttable.h"
#include "store/recordset.h"

#include <QMap>
#include <QString>
#include <optional>

namespace tv {

class Connection;

// Result of the code check: the refusal (nothing when the code passes) and the level of the code.
struct CodeCheck {
    std::optional<Refusal> refusal;
    int level = 0;
    bool duplicate = false;  // refused because the code exists
    explicit operator bool() const { return !refusal; }
};

// What the code check finds wrong with a code, in the order it looks.
enum class CodeFault {
    None,
    NotCodeText,    // other characters than digits and letters
    TooShort,       // shorter than the first level
    BetweenLevels,  // between two levels' lengths
    TooLong,        // longer than every level together
    NoParent,       // the code one level up is no entry
    Duplicate,      // an entry has the code already
    ParentInUse     // a new code under a goods item or department in use
};

// What the database (and, in an import, the file) says of a code: the code check decides on these.
struct CodeFacts {
    bool exists = false;        // an entry has the code
    bool parentExists = false;  // its parent is an entry (an import: or a row of the file that goes in)
    bool parentInUse = false;   // its parent is in use (DictionaryKind::useCondition)
};

struct CodeJudgement {
    CodeFault fault = CodeFault::None;
    int level = 0;           // the code's level (structure faults: 0)
    int expectedLength = 0;  // TooShort, BetweenLevels: the length it should have; TooLong: every level's
};

// The rules of one member of the code dictionary editor on its table: the code check, the suggested
// code, storing, changing and deleting entries, and the derived columns point_h, zzbj and used_tag.
class CodeDictionary {
public:
    // column -> text as the panel holds it
    using Values = QMap<QString, QString>;

    // The field a refusal names: a panel box by its number (DictionaryField::box), or kCodeToRetype: the
    // code box, emptied for the operator to type another code.
    static constexpr int kCodeToRetype = -2;

    CodeDictionary(Connection& conn, const DictionaryKind& kind, const QVector<int>& sessionStruct);

    const DictionaryKind& kind() const { return m_kind; }
    const CodeLevels& levels() const { return m_levels; }

    // The browse list in its order.
    RecordSet browseList();
    // A list of the dictionary (rows of browseList()) as a table: titled by the kind's caption, the
    // columns of the full list, then the fields the list leaves out under the panel's captions (a
    // file's only, as stored), so that an import reads every field back. Codes are text; the stock limits
    // and the quantity sold are figures.
    static ReportTable table(const DictionaryKind& kind, const RecordSet& rows);
    int count();

    // sphao_chec: structure, parent and duplicate check of a code as typed. In the add state the code
    // must not exist; otherwise it may exist only as ownCode (the entry being changed). A new code under a
    // goods item or department in use is refused.
    CodeCheck sphao_chec(const QString& code, bool addState, const QString& ownCode = {});
    // The decision of the code check on the facts: the window reads them for one code, an import for every
    // code of the file at once. One definition for both.
    CodeJudgement judge(const QString& code, bool addState, const QString& ownCode, const CodeFacts& facts) const;
    // The code one level up; empty for a first-level code or a length of no level.
    QString parentOf(const QString& code) const;

    // The check of Enter in a panel box other than the code box; nothing when the text passes.
    std::optional<Refusal> checkBox(int box, const QString& text) const;
    // Goods: the refusal of a barcode another goods item has (an empty one passes).
    std::optional<Refusal> barcodeClash(const QString& barcode, const QString& ownCode = {});
    // Goods: the notice that another entry has the name (the entry may still be stored).
    std::optional<Refusal> nameNotice(const QString& name, const QString& ownCode = {});

    // The code proposed for a new entry, from the code shown (the last stored one or the first entry): a
    // free code of the same level, the last segment counted on (0109 -> 0110). "1" when the dictionary is
    // empty; when no free code of the level is left, the shown code with its last character counted on.
    QString suggestedCode(const QString& shown);

    // Stores a new entry (one transaction): every check again, then the leaf flags and levels.
    std::optional<Refusal> store(const Values& values);
    // Writes a changed existing entry. A new code is allowed only while the entry is unused and has no
    // sub-entries, checked inside the transaction; its empty opening-balance rows take the new code.
    std::optional<Refusal> update(const QString& originalCode, const Values& values);
    // Deletes an entry. In one transaction: the protection is checked against the database as it is now
    // (sub-entries, vouchers, non-zero opening balances); goods and stores lose their empty opening rows.
    std::optional<Refusal> remove(const QString& code);

    // Protection of an entry as the browse list shows it: a parent or an entry marked used.
    static bool isProtected(const RecordSet& rs);

    // use_tag_check: parents and entries in use get used_tag, in one statement.
    void refreshUsage();
    // Leaf flags from the codes (an entry is a leaf when no other code starts with its code) and levels
    // from the code lengths, each in one statement.
    void refreshDerived();
    // The closing step: unused nameless leaf entries are deleted, then leaf flags and levels.
    void closingStep();

private:
    std::optional<Refusal> checkValues(const Values& values, const Values& stored = {}) const;
    QVariantList boundValues(const Values& values, QStringList* columns) const;
    QString childCondition(const QString& alias) const;
    // Whether an entry in use may not get sub-entries (goods and departments).
    bool parentMustStayLeaf() const;
    // The spye column that names an entry of this dictionary (goods, stores); empty for partners.
    QString openingColumn() const;

    Connection& m_conn;
    const DictionaryKind& m_kind;
    CodeLevels m_levels;
};

}  // namespace tv
