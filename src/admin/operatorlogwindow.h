#pragma once
#include "widgets/childwindow.h"
#include "widgets/exportsource.h"

class QTableView;

namespace tv {

class RecordSetModel;

// The operator log window Frm_czyrz: lists the finished log entries and deletes them all on request.
// Records its own opening and closing in the log under "操作员日志".
class OperatorLogWindow : public ChildWindow, public ExportSource {
    Q_OBJECT
public:
    static const QString kCaption;  // "操作员日志"

    explicit OperatorLogWindow(Session& session, QWidget* parent = nullptr);

    // 数据导出: the finished entries as listed (OperatorLog::table).
    QString exportTitle() const override { return kCaption; }
    std::optional<ReportTable> exportReport() const override;

    QTableView* grid() const { return m_grid; }
    RecordSetModel* model() const { return m_model; }
    // Re-reads the finished entries into the grid.
    void reload();
    // "del": asks, then deletes every finished entry.
    void deleteAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableView* m_grid;
    RecordSetModel* m_model;
    ReportTable m_table;  // what the grid shows
    bool m_placed = false;
};

}  // namespace tv
