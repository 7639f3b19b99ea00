#pragma once
#include "core/vouchers/voucherstore.h"

#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;
class QTableWidget;
class QToolButton;
class QWidget;

namespace tv {

class RecordSet;
class Session;
struct GoodsLookup;
struct VoucherKind;

// The lines grid of a voucher window with its floating cell editor and cell pick button: the heading
// row from the field dictionary, column widths from the kind, the Enter/arrow/typing flow through the
// cells, count x price, and the goods and department look-ups of columns 2 and 4. Row 0 is the heading
// row; LineCol names the columns. While not editable the cells can be selected but not changed.
class VoucherLinesGrid : public QObject {
    Q_OBJECT
public:
    // The widgets are made inside `parent`; `owner` is the window that messages and pick lists belong to.
    VoucherLinesGrid(Session& session, const VoucherKind& kind, const RecordSet& lineDict, QWidget* parent,
                     QWidget* owner);

    QTableWidget* table() const { return m_grid; }
    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString& text);

    void setEditable(bool editable) { m_editable = editable; }
    bool editable() const { return m_editable; }
    int curRow() const { return m_curRow; }
    int curCol() const { return m_curCol; }
    bool editorOpen() const { return m_editorOpen; }
    // The open editor holds text its cell does not have yet.
    bool editorHoldsChange() const;
    // A goods or department look-up (with its dialogs) is running.
    bool inLookup() const { return m_inLookup; }

    void clear();                          // an empty grid for a new voucher
    void fill(const LoadedLines& loaded);  // a stored voucher's lines
    // The lines as the rules take them, each read once here (figures parsed); the refusal of the first
    // figure cell that holds no number.
    std::optional<VoucherRefusal> readLines(QList<VoucherLine>& lines) const;
    // The lines as they stand, the text still in the cell editor included.
    QList<VoucherLine> linesAsTyped() const;
    // Stores the editor's text into its cell and hides it; then the look-ups of columns 2 and 4.
    // Returns false when a look-up left the cell for entering again.
    bool closeEditor(bool focusGrid, bool lookups = true);
    // Selects column 2 of the first empty line (or a new last line).
    void addLine();
    void selectCell(int row, int col);
    void deleteRow(int row);

signals:
    void edited();                   // a cell was changed by the operator or a look-up
    void currentRowChanged(int row); // the line the cursor is on

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();  // column count, heading row, at least seven rows, widths
    void updateWidths();
    void placeEditor();
    void onCurrentCellChanged(int row, int col);
    void openEditor(const QString& typed, bool caretInText = false);
    bool editorKey(QKeyEvent* key);
    void onEditorEdited(const QString& text);
    bool gridKeyFiltered(QKeyEvent* key);
    bool tabLeavesGrid(QKeyEvent* key);
    bool goodsLookup(int row);  // false when the row was left for entering again
    bool scanned(int row, const GoodsLookup& found);
    void addOneTo(int row);
    bool deptLookup(int row);
    bool pickGoodsInto(int row);
    bool pickDeptInto(int row);
    void showCellPick();
    void onCellPickClicked();
    int nextVisibleColumn(int col) const;

    Session& m_session;
    const VoucherKind& m_kind;
    const RecordSet& m_lineDict;
    QWidget* m_owner;
    QTableWidget* m_grid = nullptr;
    QLineEdit* m_editor = nullptr;
    QToolButton* m_cmdFlHelp = nullptr;

    bool m_editable = false;
    int m_curRow = 1;
    int m_curCol = LineCol::GoodsName;
    bool m_editorOpen = false;
    int m_editRow = 0;
    int m_editCol = 0;
    QString m_editOriginal;
    bool m_inLookup = false;
    // After a scan: the line whose goods cell Enter goes to (-1: none, Enter moves on as typed text does).
    int m_scanNext = -1;
};

}  // namespace tv
