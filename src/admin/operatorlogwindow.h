#pragma once
#include "widgets/childwindow.h"

class QTableView;

namespace tv {

class RecordSetModel;

// The operator log window Frm_czyrz: lists the finished log entries and deletes them all on request.
// Records its own opening and closing in the log under "操作员日志".
class OperatorLogWindow : public ChildWindow {
    Q_OBJECT
public:
    static const QString kCaption;  // "操作员日志"

    explicit OperatorLogWindow(Session& session, QWidget* parent = nullptr);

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
    bool m_placed = false;
};

}  // namespace tv
