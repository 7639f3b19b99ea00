#pragma once
#include "core/terms/codestructure.h"
#include "widgets/childwindow.h"

#include <QList>
#include <QVector>

class QAction;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace tv {

// The initial-settings window Form_set: the level lengths of the three hierarchical dictionaries (rows
// read-only once their dictionary holds an entry) and the accounting calendar (closed periods read-only;
// a following year can be added, periods closed and reopened).
class SettingsWindow : public ChildWindow {
    Q_OBJECT
public:
    static const QString kCaption;  // "初始设置"

    explicit SettingsWindow(Session& session, QWidget* parent = nullptr);

    // The level boxes of a row (Txtgys_i, Txtbm_i, Txtsp_i) and their spin buttons.
    QList<QLineEdit*> boxes(StructureRow row) const { return m_boxes[int(row)]; }
    QTableWidget* calendarGrid() const { return m_grid; }
    QList<QWidget*> spins(StructureRow row) const { return m_spins[int(row)]; }

    // Toolbar Save (dm_save): the code structure and the calendar in one transaction; false when
    // refused. A changed structure is refused while a window that uses it is open.
    bool save();
    // Appends the twelve periods of the following year to the grid (stored by Save).
    void addYear();
    // Closes the current period and every earlier one / reopens it and every later one, after a question.
    void closeCurrentPeriod(bool close);

    bool hasUnsavedInput() const override;
    bool resolveUnsavedInput() override;

private:
    void buildLevels(QWidget* page);
    void buildCalendar(QWidget* page);
    void loadStructure();
    void loadCalendar();
    void levelEdited(StructureRow row, int level);
    void spin(StructureRow row, int level, int step);
    void onCurrentRowChanged();
    bool readCalendar(QVector<Period>* out);
    bool saveCalendar();
    void commitCalendarEdit();
    // Captions of the other open windows that check codes against the structure.
    QStringList windowsUsingStructure() const;

    QTabWidget* m_tab = nullptr;
    QList<QLineEdit*> m_boxes[3];
    QList<QWidget*> m_spins[3];  // UpDown1..6, UpDown_0..5: an up and a down button each
    QTableWidget* m_grid = nullptr;
    QVector<Period> m_periods;  // as read, one per grid row (added periods appended)
    bool m_locked[3] = {false, false, false};
    bool m_filling = false;
    bool m_dirty = false;
};

}  // namespace tv
