#pragma once
#include "store/recordset.h"
#include "core/terms/voucherkind.h"
#include "core/vouchers/voucherdraft.h"
#include "core/vouchers/voucherheaderlist.h"
#include "core/vouchers/voucherstore.h"
#include "widgets/recordwindow.h"
#include "widgets/exportsource.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;

namespace tv {

class RecordSetModel;
class VoucherHeaderBoxes;
class VoucherLinesGrid;
class Session;
struct VoucherPrintInput;

// The voucher window shared by the four voucher kinds (stock-in, return, transfer, loss): a header
// driven by the field dictionary, the lines grid with its in-place editor, the toolbar actions and the
// browse tab. The kind's differences come from VoucherKind; storage is VoucherStore's.
class VoucherWindow : public RecordWindow, public ExportSource {
    Q_OBJECT
public:
    VoucherWindow(Session& session, const VoucherKind& kind, QWidget* parent = nullptr);
    ~VoucherWindow() override;

    // 数据导出: the browse list of the stored vouchers.
    QString exportTitle() const override { return caption(); }
    ExportView exportView() const override;

    const VoucherKind& kind() const { return m_kind; }

    // Toolbar actions by key (runAction): "new", "edit", "save", "cancel", "delete", "post", "unpost",
    // "history", "find", "printview", "print", "help", "exit".
    void actionNew();
    // A new voucher with the draft's lines and, when it names one, its party (a stock-in's supplier), as
    // New starts it (after the question about unsaved input): the operator checks it and saves it with
    // 保存 under every rule of a save. False when the operator stayed with the voucher he had.
    Q_INVOKABLE bool startNewVoucher(const tv::VoucherDraft& draft);
    void actionEdit();
    bool actionSave();
    void actionCancel();
    void actionDelete();
    QString deleteQuestion(int row) const;
    void actionFind();
    // Shows the stored voucher of that header row (after the question about unsaved input); false when
    // it is not one of this kind's or the operator stayed where he was.
    Q_INVOKABLE bool showVoucher(qint64 codeId);
    void actionPrint(int printlx);
    void actionLabels();
    // 记账 / 取消记账 of the shown stored voucher; 修改记录: its history.
    void actionPosting(bool post);
    void actionHistory();
    // CmdMove(i): first, previous, next, last stored voucher.
    void moveTo(int button) override;
    // The add-line action: selects column 2 of the first empty line (or a new last line).
    void addLine();

    bool hasUnsavedInput() const override;
    bool usesCodeStructure() const override { return true; }

    // Start: as opened, before the first New or Edit: a stored voucher is shown and its lines are locked.
    // Browse: a stored voucher is shown (its lines may be changed and saved); New: a voucher being
    // entered; Edit: a stored voucher's header and lines being changed.
    enum class Mode { Start, Browse, New, Edit };
    Mode mode() const { return m_mode; }
    bool isNew() const { return m_mode == Mode::New; }
    bool isEdit() const { return m_mode == Mode::Edit; }
    int curRow() const;
    int curCol() const;

    // Cell texts of the lines grid; row 0 is the heading row.
    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString& text);
    QString headerText(int position) const;
    QString nameText(int position) const;
    // What print_set receives: the header texts and the grid as shown.
    VoucherPrintInput printInput() const;

protected:
    // The window became the active child window: starts a new voucher unless unsaved input is held.
    void activated() override;
    QString unsavedQuestion() const override { return QStringLiteral("当前单据尚未保存，是否保存？"); }
    bool storeUnsaved() override;
    void dropUnsaved() override;

private:
    QList<ActionSpec> toolbarActions();
    void buildUi();
    QWidget* buildCoolBar();
    QWidget* buildEntryPage();
    void paintBackground(QWidget* page);
    QLabel* makeTitle(QWidget* page);
    void orderEntryTabs();
    QWidget* buildBrowsePage();
    void buildFooter(QWidget* page);
    void setMode(Mode mode);  // the lines can be changed in every mode but Start
    void leaveToBrowse();     // Browse, or Start while nothing was entered yet
    VoucherStore::HeaderRead collectHeader() const;

    // Stored vouchers
    void reloadHeaders();
    bool hasCurrent() const;
    void showCurrent();  // header boxes + load_lines + name boxes of the current row of rs_code
    void loadLines();
    void showTotal(const LoadedLines& loaded);
    void toBrowse();
    void fillBrowseGrid();
    void clearBrowseGrid();
    void selectBrowseRow(int row);
    void spzdbtSet();
    void cmd_yd(bool firstPrev, bool nextLast);
    void markDirty() { m_dirty = true; }
    void showSaveRefusal(const VoucherRefusal& refusal);

    Session& m_session;
    const VoucherKind& m_kind;
    VoucherStore m_store;

    // Controls
    QLineEdit* m_txtFind = nullptr;
    QTabWidget* m_tab = nullptr;
    QLabel* m_title = nullptr;
    VoucherHeaderBoxes* m_header = nullptr;
    QList<QLabel*> m_labels;      // Labspzd_0..11 (the header's)
    QList<QLineEdit*> m_boxes;    // Txtspzd_0..11
    QList<QLineEdit*> m_names;    // txthelp_i (nullptr when position i has none)
    VoucherLinesGrid* m_lines = nullptr;
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QTableView* m_browse = nullptr;
    RecordSetModel* m_browseModel = nullptr;

    // State
    // The header list (rs_code), counted when first needed, read as shown: reading its rows (also for an
    // export) changes nothing the window shows.
    mutable VoucherHeaderList m_list;
    qint64 m_currentCodeId = 0;
    Mode m_mode = Mode::Start;
    bool m_dirty = false;
    bool m_browseFilling = false;
    bool m_ownWrite = false;  // this window's save, delete or posting is going on
};

}  // namespace tv
