#pragma once
#include "core/dictionaries/codedictionary.h"
#include "core/terms/dictionarykind.h"
#include "store/recordset.h"
#include "widgets/recordwindow.h"
#include "widgets/exportsource.h"
#include "masterdata/dictionarypanel.h"

#include <functional>


class QLineEdit;
class QTabWidget;
class QTableView;
class QToolBar;

namespace tv {

class ChangeNotices;

class RecordSetModel;

// The code dictionary editor: one window design for departments (Form_bmbmdy), goods (Form_spbmdy) and
// partners (Form_wlbmdy). A browse list shown in two read-only grids, an edit panel with its Enter chain,
// the toolbar (Add, Save, Cancel, Dele, Find, preview, print) and the four navigation buttons. The
// member's differences come from DictionaryKind; the rules are CodeDictionary's.
class CodeDictionaryWindow : public RecordWindow, public ExportSource {
    Q_OBJECT
public:
    CodeDictionaryWindow(Session& session, const DictionaryKind& kind, QWidget* parent = nullptr);

    // 数据导出 (Go): the full browse list.
    QString exportTitle() const override { return m_kind.caption; }
    // 数据导出: the list as listed (CodeDictionary::table).
    std::optional<ReportTable> exportReport() const override;

    const DictionaryKind& kind() const { return m_kind; }
    QLineEdit* box(int i) const { return m_panel->box(i); }  // Text1_i
    QTableView* leftGrid() const { return m_left; }
    QTableView* fullGrid() const { return m_full; }
    const RecordSet& browseList() const { return m_rs; }
    int position() const { return m_rs.position(); }
    bool isAdding() const { return m_adding; }

    // Toolbar keys (runAction): "Add", "Save", "Cancel", "Dele", "Find", "PrintView", "print", "Calc", "Quit".
    // CmdMove(i): first, previous, next, last.
    void moveTo(int button) override;

    bool hasUnsavedInput() const override;
    bool usesCodeStructure() const override { return true; }
    // A new entry: asks to store it. A changed entry: written as on moving on; when a check refuses it,
    // asks 保存 (stay and correct) / 不保存 (discard) / 取消 (stay). Cancel and Esc discard it too.
    bool resolveUnsavedInput() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void unload() override;
    bool storeUnsaved() override;
    void dropUnsaved() override;

private:
    // State bits of the toolbar: an entry shown, a change of it pending, a new entry being added.
    enum State : unsigned { Browsing = 1, Changed = 2, Adding = 4 };
    QList<ActionSpec> toolbarActions();
    bool canDelete() const;
    void buildUi();
    QToolBar* buildToolbarWithExchange();
    QTabWidget* buildTabs();
    QTableView* makeGrid(const QString& name, const QList<DictionaryColumn>& cols, RecordSetModel** model);
    void reload(const QString& positionOn = {}, bool last = false);
    // Sends this window's own notice (the list is already current).
    void tell(const std::function<void(ChangeNotices&)>& what);
    void setPosition(int pos);
    void showCurrent();
    void syncGrids();
    void useCheck();
    void cmd_yd();
    void setAddState(bool adding);
    void updateEditActions();
    void focusBox(int box);
    void enterIn(int box);
    bool enteredBoxPasses(int box, const DictionaryField& f);
    void finishFromLastBox();
    void leave(int box);
    bool codeCheck();
    bool commitPanel();
    void startNewEntry();
    bool storeEntry(bool next);
    void addEntry();
    void saveAction();
    void cancelAction();
    void escape();
    void deleteEntry();
    void findEntry();
    void printList(int printlx);
    void giveBarcodes();
    void printLabels();
    void showRefusalOf(const Refusal& r);
    void focusField(int key);

    const DictionaryKind& m_kind;
    CodeDictionary m_rules;
    RecordSet m_rs;

    QTabWidget* m_tab = nullptr;
    QTableView* m_left = nullptr;
    QTableView* m_full = nullptr;
    RecordSetModel* m_leftModel = nullptr;
    RecordSetModel* m_fullModel = nullptr;
    DictionaryPanel* m_panel = nullptr;

    bool m_adding = false;
    bool m_dirty = false;      // the panel holds a change of the current entry not yet written
    bool m_filling = false;
    bool m_syncing = false;
    bool m_inCheck = false;
    bool m_telling = false;    // this window's own notice is going out
    QString m_checkedCode;     // the code text that passed the code check last
    QString m_lastStored;      // code stored last in this window
};

}  // namespace tv
