#pragma once
#include <QObject>

class QLineEdit;

namespace tv {

// Spreadsheet entry for a box that shows a stored value: reached by Enter, Tab or a click, the box
// shows its value selected, so typing replaces it and Enter alone keeps it. F2, or a click into the
// box that already has the focus, puts the caret into the text to change it in place.
class EntrySelection : public QObject {
public:
    // Installs the behaviour on the box; it lives as long as the box.
    static void install(QLineEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EntrySelection(QLineEdit* box);
    bool m_clickFocused = false;
};

}  // namespace tv
