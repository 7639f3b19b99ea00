#pragma once
#include "core/terms/codestructure.h"
#include "core/terms/message.h"

#include <QList>
#include <QString>

namespace tv {

// One row of the edit panel of a code dictionary window: the box Text1(box), the column it edits and
// what Enter does in it.
struct DictionaryField {
    enum class Enter {
        Code,       // code check, then the next box
        Name,       // must not be empty (goods: notice of a name another entry has), then the next box
        Category,   // department category 1, 2, 3 or 5, written with its name
        Type,       // partner type "01" or "02"
        ShortCode,  // upper case, then the next box
        Unit,       // must not be empty (a warning), then the next box
        Barcode,    // goods: empty, or a barcode no other goods item has (check digit of EAN/UPC), then the next box
        Next,       // the next box
        Last        // add state: store and start the next entry; browse state: as the member says
    };
    DictionaryField(int b, QString col, QString cap, Enter e = Enter::Next, bool num = false, QString tip = {})
        : box(b), column(std::move(col)), caption(std::move(cap)), enter(e), numeric(num), tooltip(std::move(tip)) {}
    int box = 0;
    QString column;
    QString caption;
    Enter enter = Enter::Next;
    bool numeric = false;  // a number column: the text must be a number or empty
    QString tooltip;
    int maxLength = 0;     // characters a text column holds (0: a number column)
    // The caption without its blanks and colon, as messages name the field ("简码").
    QString label() const;
};

// A column of one of the two list grids.
struct DictionaryColumn {
    QString field;
    QString title;
    int width = 0;
};

// A column of the list report: heading over the detail field, with its width in twips.
struct DictionaryReportColumn {
    DictionaryReportColumn(QString h, QString f, int w, QString fmt = {})
        : heading(std::move(h)), field(std::move(f)), width(w), format(std::move(fmt)) {}
    QString heading;
    QString field;
    int width = 0;
    QString format;
};

// Everything in which the three members of the code dictionary editor (departments, goods, partners)
// differ, as data: the window and the rules read these fields instead of testing which member they serve.
struct DictionaryKind {
    enum class Id { Departments, Goods, Suppliers };

    Id id = Id::Departments;
    QString windowName;   // "Form_bmbmdy", "Form_spbmdy", "Form_wlbmdy"
    QString caption;      // window caption and operator-log entry
    QString table;        // bmzd, spzd, wlzd
    QString codeColumn;   // bmcode, headcode, wlcode
    QString orderBy;      // order of the browse list
    StructureRow structure = StructureRow::Departments;

    QList<DictionaryField> fields;  // panel rows in the order of the Enter chain (without the level box)
    QList<DictionaryColumn> leftColumns;  // daGridDy
    QList<DictionaryColumn> fullColumns;  // DaGridLy
    QString hint;                          // Label2 beside the tab strip (empty: none)

    QString duplicateMessage;   // code check: the code exists already
    bool clearCodeOnDuplicate = true;
    QString nameEmptyMessage;
    bool noticeDuplicateName = false;  // goods: "商品名称重复!" and go on
    QString deleteQuestion;
    MsgIcon deleteIcon = MsgIcon::Question;
    QString findPrompt;
    QString findMissing = QStringLiteral("无符合条件记录");

    bool opensOnLast = false;          // goods: the window opens on the last entry
    bool lastBoxMovesInBrowse = false; // goods: Enter in the last box while browsing moves to the next entry
    QList<int> lockedWhenProtected;    // boxes locked while the current entry is protected

    // SQL condition, correlated with the table by its name, that is true for an entry in use: a voucher
    // (or opening balance) refers to it. Fixed text without values.
    QString useCondition;

    // List report
    QString reportTitle;
    QList<DictionaryReportColumn> reportColumns;

    const DictionaryField* field(int box) const;
    // Index in `fields` of the box, -1 when the box is not a panel row.
    int fieldIndex(int box) const;

    static const DictionaryKind& departments();
    static const DictionaryKind& goods();
    static const DictionaryKind& suppliers();
    static const QList<const DictionaryKind*>& all();
    static const DictionaryKind* byWindowName(const QString& name);

    // Department categories the editor accepts and the names written with them.
    static QString categoryName(const QString& cg);  // empty when not accepted
    // The departments that hold stock, as an SQL condition on bmzd: final-level entries of the categories
    // 仓库 (2), 营业部门 (3) and 4. The login's list of stores (Session::rs_lybm), the opening balances and
    // the stock balance's departments are these.
    static QString holdsStockCondition();
};

}  // namespace tv
