#pragma once
#include "exchange/importer.h"
#include "exchange/sheetreader.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QVector>
#include <functional>
#include <QHash>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QToolBar;

namespace tv {

class ChildWindow;
class Session;

// The lines of an import's preview, read from its plan as the grid shows them (tens of thousands of rows
// hold no item each): 行, 处理, 列, 内容, 说明 — a refused row has a line for each refused value.
class ImportPreviewModel : public QAbstractTableModel {
public:
    explicit ImportPreviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // The plan must outlive the model's use of it. refusedOnly: the lines of refused rows alone.
    void setPlan(const exchange::ImportPlan* plan, bool refusedOnly = false);
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The texts of one line.
    QStringList line(int row) const;
    // Where a row's codes are shown with their names: the name of a code of a dictionary table
    // ("bmzd", "spzd"), empty when none.
    using NameOf = std::function<QString(const QString& table, const QString& code)>;
    void setNames(NameOf nameOf) { m_nameOf = std::move(nameOf); }

private:
    // 内容 of a row: its code with the name (a dictionary row's own, an opening row's store and goods item's).
    QString shownCode(const exchange::RowPlan& p) const;
    NameOf m_nameOf;
    struct Line {
        int kind;  // 0: the file could not be read, 1: a missing column, 2: a row
        int index; // the column's or the row's index in the plan
        int error; // a refused row: its error's index
    };
    const exchange::ImportPlan* m_plan = nullptr;
    QVector<Line> m_lines;
};

// The preview of 数据导入 (Frm_import): the file's sheet (CmbSheet), the mapping of its headings to the
// window's fields (GridMap: one box per field, 不导入 to skip), 更新已有记录 (ChkUpdate, off), and every row's
// fate (GridPreview: 行, 处理, 列, 内容, 说明 — 新增, 修改 old → new, 拒绝 with what was expected). While rows are
// refused, 只显示拒绝的行 (ChkRefusedOnly, on) lists those alone: a few bad rows in a long file are seen at
// once. Nothing is written before 导入 (CmdImport, only without refused rows) or 只导入正确的行 (CmdGoodRows).
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(Session& session, const exchange::ImportKind& kind, const QString& file, const QString& defaultStore,
                 QWidget* parent = nullptr);

    const exchange::ImportPlan& plan() const { return m_plan; }
    QComboBox* sheetBox() const { return m_sheet; }
    QCheckBox* updateBox() const { return m_update; }
    QCheckBox* refusedOnlyBox() const { return m_refusedOnly; }
    QTableWidget* mappingGrid() const { return m_map; }
    QTableView* previewGrid() const { return m_preview; }
    QLabel* summary() const { return m_summary; }
    int written() const { return m_written; }

private:
    void readFile();
    void fillMapping();
    void check();
    void showPlan();
    void importRows(bool goodRowsOnly);

    Session& m_session;
    QHash<QString, QString> m_names;  // names of the codes the preview shows, read once
    const exchange::ImportKind& m_kind;
    QString m_file;
    QString m_defaultStore;
    exchange::SheetRows m_rows;
    std::optional<Refusal> m_readError;  // why the file's head could not be read: nothing is checked then
    exchange::ImportMapping m_mapping;
    exchange::ImportPlan m_plan;
    int m_written = 0;
    QComboBox* m_sheet;
    QCheckBox* m_update;
    QCheckBox* m_refusedOnly;
    QTableWidget* m_map;
    QTableView* m_preview;
    ImportPreviewModel* m_previewModel;
    QLabel* m_summary;
    QPushButton* m_import;
    QPushButton* m_goodRows;
};

// 数据导入 and 导出模板 of a window: the key asks for a file and shows the preview; its menu offers the
// template. done() runs after rows were written (the window reloads).
class ImportAction {
public:
    // Makes `action` the import key (visible, 数据导入) with a menu of 数据导入… (ImportFile) and 导出模板…
    // (ImportTemplate). defaultStore: the store opening balances without a store column belong to.
    static void attach(QAction* action, ChildWindow* window, const exchange::ImportKind& kind,
                       std::function<QString()> defaultStore, std::function<void()> done);
    static void run(ChildWindow* window, const exchange::ImportKind& kind, const QString& defaultStore,
                    const std::function<void()>& done);
    static void exportTemplate(ChildWindow* window, const exchange::ImportKind& kind);
};

}  // namespace tv
