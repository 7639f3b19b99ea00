#pragma once
#include <QList>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace tv {

class ClickableLabel;

// The desktop FrmsD: the full-size child window shown after each login, with the company name, the
// title strip and a shortcut label for each everyday window. A shortcut only reports the click; the
// main window opens the window when the shortcut's gate menu item is enabled.
// Shortcut labels are named "Label_" + the window they open (e.g. "Label_frmSprk").
class DesktopWindow : public QWidget {
    Q_OBJECT
public:
    struct Shortcut {
        QString caption;  // label text
        QString gate;     // objectName of the menu action that must be enabled
        QString window;   // registered window name
        QString glyph;    // the character on its picture
    };
    static const QList<Shortcut>& shortcuts();

    DesktopWindow(const QString& title, const QString& company, QWidget* parent = nullptr);

    ClickableLabel* shortcutLabel(const QString& window) const;
    QString companyText() const;
    // Shows a shortcut dimmed while its gate item is disabled (a click is still reported).
    void setShortcutAvailable(const QString& window, bool available);

signals:
    void shortcutClicked(const QString& gate, const QString& window);

private:
    QWidget* m_picture;
    QLabel* m_company;
    QList<ClickableLabel*> m_labels;
};

}  // namespace tv
