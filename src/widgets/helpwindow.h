#pragma once
#include <QUrl>
#include <QWidget>

class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace tv {

// The manual in a window of the program ("frmHelp"): its contents on the left, the page on the right,
// back and forward through the sections visited, a search in the page, printing, and the same page in
// the desktop's browser. One such window; opening the manual again brings it forward at the new section.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the manual file at section (its start when empty), over parent's window.
    static HelpWindow* showAt(const QString& file, const QString& section, QWidget* parent);
    // The help window when one is open.
    static HelpWindow* current();

    QTextBrowser* browser() const { return m_browser; }
    QTreeWidget* contents() const { return m_contents; }
    // The section shown (the anchor last gone to; empty at the start).
    QString section() const;
    // Finds text in the page after the cursor, from the top again when it is not found below; false when
    // the page does not hold it (the operator is told).
    bool findNext(const QString& text);
    void print();
    void openInBrowser();

private:
    explicit HelpWindow(QWidget* parent);
    void load(const QString& file, const QString& section);
    void buildContents();
    void goTo(QTreeWidgetItem* item);

    QTextBrowser* m_browser;
    QTreeWidget* m_contents;
    QLineEdit* m_find;
};

}  // namespace tv
