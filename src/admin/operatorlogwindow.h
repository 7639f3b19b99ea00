#pragma once
#include <QWidget>

class QTableWidget;

namespace tv {

class Session;

// The operator log window Frm_czyrz: lists the finished log entries and deletes them all on request.
// Records its own opening and closing in the log under "操作员日志".
class OperatorLogWindow : public QWidget {
    Q_OBJECT
public:
    static const QString kCaption;  // "操作员日志"

    explicit OperatorLogWindow(Session& session, QWidget* parent = nullptr);
    ~OperatorLogWindow() override;

    QTableWidget* grid() const { return m_grid; }
    // Re-reads the finished entries into the grid.
    void reload();
    // "del": asks, then deletes every finished entry.
    void deleteAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setHeadings();

    Session& m_session;
    QTableWidget* m_grid;
    bool m_placed = false;
};

}  // namespace tv
