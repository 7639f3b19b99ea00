#pragma once
#include "core/terms/message.h"
#include "store/recordset.h"
#include "widgets/recordwindow.h"
#include "widgets/exportsource.h"

#include <QList>
#include <optional>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace tv {

class RecordSetModel;

// The opening-balance window Form_spqclr ("商品期初余额"): for the department chosen in cmbcode, the
// opening lines of every goods item (quantity, price, amount), entered in the panel and stored line by
// line with Enter in the amount box; further lines of an item by Add and Save; delete, find by goods
// code, navigation and the opening-balance list. Both lists always show the stored lines; values typed
// on a line are stored when another line is chosen (refused: the line stays, Esc gives them up), and
// choosing another department asks about them as closing does. While a period is closed the lines are
// read-only: the value boxes take no typing, and typing, Enter, Add, Delete or 导入 shows why.
class OpeningBalanceWindow : public RecordWindow, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "商品期初余额"

    // 数据导出 (Export, beside the import key): the chosen department's opening list.
    QString exportTitle() const override { return kCaption; }
    // 数据导出: the lines listed (OpeningBalances::table).
    std::optional<ReportTable> exportReport() const override;

    explicit OpeningBalanceWindow(Session& session, QWidget* parent = nullptr);

    QString department() const;  // bmcode of the chosen department
    const RecordSet& lines() const { return m_lines; }
    int currentLine() const { return m_current; }
    bool isAdding() const { return m_adding; }

    // bmqc_set: loads the chosen department's lines, creating the missing ones.
    void loadDepartment();
    // Moves to a line (both lists and the panel follow).
    void setCurrentLine(int row);

    bool hasUnsavedInput() const override;
    bool usesCodeStructure() const override { return true; }
    // True while a period is closed: the opening balances cannot be changed.
    bool isReadOnly() const { return m_closed.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString unsavedQuestion() const override { return QStringLiteral("当前行的期初数据尚未保存，是否保存？"); }
    MsgResult unsavedDefault() const override { return MsgResult::Yes; }
    bool storeUnsaved() override;
    // A period closed in another window meanwhile makes the lines read-only when the window is used again.
    void activated() override;

private:
    // State bits of the toolbar: browsing the lines, or adding a line.
    enum State : unsigned { Browsing = 1, Adding = 2 };
    QList<ActionSpec> toolbarActions();
    void buildUi();
    void onEnter(int box);
    void sjjs();
    void settleAmount();
    // Stores the values typed on the current line, staying on it; false after a refusal.
    bool writeCurrent();
    // Enter in the amount box: stores the current line and goes on to the next; true when stored.
    bool storeCurrent();
    // Makes that line current after the typed values of the current one are stored (the lists keep
    // them; nothing typed is dropped). False when they were refused: the line stays current.
    bool goToLine(int row);
    bool settleLine();
    // Esc: the values typed on the line are given up.
    void revertLine();
    void chooseDepartment(int index);
    void sp_add();
    bool sp_save();
    void sp_dele();
    void find_set();
    int lineOfGoods(const QString& text);
    void locateGoods();
    void print_set(int printlx);
    void kongjian_enabled(bool adding);
    void cmd_yd();
    void moveTo(int button) override;
    void showLines(RecordSet rs, int row);
    void selectInLists(int row);
    void fillPanel();
    void leaveAdd();
    bool refuse(const Refusal& refusal);
    // Reads whether a period is closed and makes the value boxes read-only (typed values are given up) or
    // editable again.
    void applyLock();
    // Shows a write's refusal; false.
    bool refusedWrite(const Refusal& refusal);
    // While a period is closed: shows why nothing can change; true when it did.
    bool refuseWhileClosed();

    QComboBox* m_dept = nullptr;
    QLineEdit* m_scan = nullptr;
    QTabWidget* m_tab = nullptr;
    QTableView* m_gridDy = nullptr;
    QTableView* m_gridLy = nullptr;
    RecordSetModel* m_modelDy = nullptr;
    RecordSetModel* m_modelLy = nullptr;
    QList<QLineEdit*> m_text;
    RecordSet m_lines;
    int m_current = -1;
    bool m_adding = false;
    bool m_syncing = false;
    int m_deptIndex = -1;  // the department whose lines are shown
    std::optional<Refusal> m_closed;  // why the lines cannot change (a period is closed)
};

}  // namespace tv
