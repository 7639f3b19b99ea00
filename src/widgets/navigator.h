#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class QToolBar;
class QToolButton;

namespace tv {

// The four record buttons CmdMove_0..3 (first, previous, next, last) at the end of a window's toolbar,
// with their enabling: back (first, previous) and forward (next, last).
class RecordNavigator : public QObject {
    Q_OBJECT
public:
    enum Button { First = 0, Previous = 1, Next = 2, Last = 3 };

    // tips: the four tooltips (none when empty); moved(button) runs when a button is clicked.
    RecordNavigator(QToolBar* toolbar, const QStringList& tips, std::function<void(int button)> moved);

    QToolButton* button(int i) const { return m_buttons.value(i); }
    bool backEnabled() const;
    bool forwardEnabled() const;
    void setEnabled(bool back, bool forward);
    // Enables the buttons for row position of count rows: back from the second row, forward before the last.
    void showPosition(int position, int count);
    // The row a button leads to from position among count rows (kept inside the rows).
    static int target(int button, int position, int count);

private:
    QList<QToolButton*> m_buttons;
};

}  // namespace tv
