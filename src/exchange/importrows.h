#pragma once
// What the checks of an import share: the rows of a sheet read into row plans under the mapping, figures as
// they are stored, and a table of codes.
#include "exchange/importer.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace tv::exchange {

// The month of opening balance lines (spye.month).
inline QString openingMonth() { return QStringLiteral("期初"); }

// A figure as it is stored: within range and finite; nullopt with the reason otherwise. Digits grouped
// by threes ("1,234.50", as a spreadsheet shows and saves a figure) are read as the export writes them,
// and the text made plain.
std::optional<double> figure(QString& text, QString* expected);
// A stored figure as the preview shows it (old → new): empty for NULL.
QString shownNumber(const QVariant& v);

// Every field's column (each row holds them all, the unmapped ones without a value) and the sheet column
// that fills it (-1: none): the same for every row.
struct MappedColumns {
    QStringList columns;
    QList<int> from;
    MappedColumns(const ImportMapping& mapping, const QList<ImportField>& fields);
    bool isMapped(const QString& column) const {
        const qsizetype i = columns.indexOf(column);
        return i >= 0 && from.at(i) >= 0;
    }
};

// The rows below the heading into the plan, as read: a row refused as read goes in at once; every other
// row goes in when `keep` (which checks it and may change it) says so, refused when it has an error. false
// when the file could not be read through (the plan's failure says why).
bool readDataRows(const RowSource& rows, const ImportMapping& mapping, const MappedColumns& mapped, ImportPlan* plan,
                  const std::function<bool(RowPlan& p, const QStringList& cells)>& keep);
// A row refused as read (too long to be an entry) holds no values.
inline bool refusedAsRead(const RowPlan& p) { return p.values.isEmpty(); }

// The write's refusal of a row whose plan no longer holds (another operator changed the data since the
// check), with what the database says of the row now: nothing is written.
Refusal changedMeanwhile(const RowError& now);

// Codes with what the checks ask of each, for tens of thousands of codes: the texts are kept one after
// another in one string and found by their hash, so that looking up a code or the first part of one
// makes no string.
class CodeTable {
public:
    struct Facts {
        quint32 inFile = 0;   // rows of the file with the code
        quint32 firstRow = 0; // the sheet row where the file first has it (a later row repeats it)
        bool stored = false;  // an entry of the database
        bool used = false;    // the stored entry is in use
        bool parent = false;  // a code of the file or the database starts with it (one level down)
        bool added = false;   // a row of the file that goes in adds it
    };
    void reserve(qsizetype codes);
    // The code's facts, made when the code is new.
    Facts& operator[](QStringView code);
    // nullptr when the code is not in the table.
    const Facts* find(QStringView code) const;
    qsizetype size() const { return m_count; }

private:
    static constexpr quint32 kFree = 0xffffffff;
    struct Slot {
        quint32 at = kFree;  // where the text starts in m_text; kFree: no code
        quint32 size = 0;
        Facts facts;
    };
    // The slot of the code, or the free one where it would go.
    size_t slotOf(QStringView code) const;
    void rehash(size_t count);
    QString m_text;
    std::vector<Slot> m_slots;  // a power of two, at most half of them used
    qsizetype m_count = 0;
};

}  // namespace tv::exchange
