/*
 * Keeps one help window, reused on every call, that shows the HTML manual in a text browser beside
 * a contents tree built from the page's headings. showAt picks the owner (the active modal dialog,
 * else the caller's window), reparents the existing window when the owner changes, and calls load.
 * load changes the source only when the file or section differ, and rebuilds the contents only for
 * a new file. The toolbar drives the browser's history, a search that wraps to the top, printing,
 * and handing the address to HelpManual::openInBrowser.
 */
#include "widgets/helpwindow.h"

#include "widgets/helpmanual.h"
#include "widgets/prompter.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tv {

namespace {

QPointer<HelpWindow>& instance() {
    // The guarded pointer becomes null once the window is deleted on close, so the next showAt
    // builds a new one.
    static QPointer<HelpWindow> w;
    return w;
}

// The first anchor name inside a block (the heading's <a id>), or empty.
QString anchorOf(const QTextBlock& block) {
    // Walks the block's fragments and returns the first name of the first fragment that carries
    // anchor names.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (f.isAnchor() && !f.anchorNames().isEmpty()) return f.anchorNames().constFirst();
    }
    return QString();
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("使用手册"));

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // Links outside the manual go to the desktop's browser instead of this viewer.
    m_browser->setOpenExternalLinks(true);
    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_contents->setHeaderLabel(QStringLiteral("目录"));
    m_contents->setRootIsDecorated(true);
    // Both activation and a single click jump to the heading.
    connect(m_contents, &QTreeWidget::itemActivated, this, &HelpWindow::goTo);
    connect(m_contents, &QTreeWidget::itemClicked, this, &HelpWindow::goTo);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("Toolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Adds a toolbar action with a standard icon and an object name; when keys are given they
    // become its shortcut and are appended to its tooltip.
    auto add = [&](const char* key, const QString& text, QStyle::StandardPixmap icon, const QKeySequence& keys) {
        QAction* a = bar->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(key));
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            a->setToolTip(text + QLatin1Char(' ') + keys.toString(QKeySequence::NativeText));
        }
        return a;
    };
    QAction* back = add("back", QStringLiteral("后退"), QStyle::SP_ArrowBack, QKeySequence(Qt::ALT | Qt::Key_Left));
    QAction* forward = add("forward", QStringLiteral("前进"), QStyle::SP_ArrowForward, QKeySequence(Qt::ALT | Qt::Key_Right));
    QAction* home = add("home", QStringLiteral("目录"), QStyle::SP_DirHomeIcon, {});
    // They stay off until the browser signals that history is available in that direction.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    // Sets the same file without a fragment as the source.
    connect(home, &QAction::triggered, this, [this] {
        QUrl u = m_browser->source();
        u.setFragment(QString());
        m_browser->setSource(u);
    });
    bar->addSeparator();
    auto* findLabel = new QLabel(QStringLiteral("查找："), bar);
    bar->addWidget(findLabel);
    m_find = new QLineEdit(bar);
    m_find->setObjectName(QStringLiteral("txtFind"));
    m_find->setMaximumWidth(180);
    m_find->setClearButtonEnabled(true);
    findLabel->setBuddy(m_find);
    bar->addWidget(m_find);
    QAction* next = add("findNext", QStringLiteral("下一个"), QStyle::SP_ArrowDown, QKeySequence(QKeySequence::FindNext));
    connect(next, &QAction::triggered, this, [this] { findNext(m_find->text()); });
    connect(m_find, &QLineEdit::returnPressed, this, [this] { findNext(m_find->text()); });
    // The action belongs to the window, so the Find key works whether focus is in the page, the
    // tree or the box.
    QAction* findKey = new QAction(this);
    findKey->setShortcut(QKeySequence::Find);
    connect(findKey, &QAction::triggered, this, [this] {
        m_find->setFocus(Qt::ShortcutFocusReason);
        m_find->selectAll();
    });
    addAction(findKey);
    bar->addSeparator();
    connect(add("print", QStringLiteral("打印"), QStyle::SP_DialogSaveButton, QKeySequence::Print), &QAction::triggered,
            this, &HelpWindow::print);
    connect(add("browser", QStringLiteral("在浏览器中打开"), QStyle::SP_DesktopIcon, {}), &QAction::triggered, this,
            &HelpWindow::openInBrowser);
    bar->addSeparator();
    connect(add("close", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton, {}), &QAction::triggered, this,
            &QWidget::close);
    auto* esc = new QAction(this);
    esc->setShortcut(Qt::Key_Escape);
    // Escape closes the window, which deletes it.
    connect(esc, &QAction::triggered, this, &QWidget::close);
    addAction(esc);

    auto* split = new QSplitter(this);
    split->addWidget(m_contents);
    split->addWidget(m_browser);
    split->setStretchFactor(1, 1);
    // Starts with 240 pixels for the contents and 660 for the page; the stretch factor gives any
    // extra width to the page.
    split->setSizes({240, 660});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(bar);
    lay->addWidget(split, 1);
    resize(960, 680);
}

// Null when no help window is open.
HelpWindow* HelpWindow::current() { return instance(); }

// The current fragment, which is empty at the top of the page.
QString HelpWindow::section() const { return m_browser->source().fragment(); }

HelpWindow* HelpWindow::showAt(const QString& file, const QString& section, QWidget* parent) {
    // Over a modal dialog (the login) the window belongs to the dialog, or the dialog would block it.
    QWidget* owner = QApplication::activeModalWidget();
    // With no modal dialog and no parent, the owner is null and the window stands alone.
    if (!owner && parent) owner = parent->window();
    HelpWindow* help = instance();
    if (!help) {
        help = new HelpWindow(owner);
        instance() = help;
    } else if (help->parentWidget() != owner) {
        // setParent hides the widget and can move it, so its geometry is restored and show()
        // follows in the next steps.
        const QRect at = help->geometry();
        help->setParent(owner, Qt::Window);
        help->setGeometry(at);
    }
    help->load(file, section);
    help->show();
    // Raised and activated even when it was already open.
    help->raise();
    help->activateWindow();
    return help;
}

void HelpWindow::load(const QString& file, const QString& section) {
    QUrl u = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    // Compared without the fragment, to tell whether this file is already shown.
    const bool sameFile = m_browser->source().adjusted(QUrl::RemoveFragment) == u;
    if (!section.isEmpty()) u.setFragment(section);
    // The same file at the same section: nothing is reloaded and the page keeps its place.
    if (sameFile && m_browser->source() == u) return;
    m_browser->setSource(u);
    // The contents are rebuilt only for a new file or when the tree is still empty.
    if (!sameFile || m_contents->topLevelItemCount() == 0) buildContents();
    // An empty section always starts at the top of the page.
    if (section.isEmpty()) m_browser->verticalScrollBar()->setValue(0);
}

// The headings of the page (chapters and their sections) as a tree; a heading with an anchor goes to it
// through the page's history, one without is scrolled to.
void HelpWindow::buildContents() {
    m_contents->clear();
    // parents[l] holds the last item seen at tree level l; slot 0 is not used, and levels run from
    // 1 to 3.
    QTreeWidgetItem* parents[7] = {};
    for (QTextBlock b = m_browser->document()->begin(); b.isValid(); b = b.next()) {
        // The page's title is its one h1: the chapters (h2) are the top of the tree, their sections under them.
        const int level = b.blockFormat().headingLevel() - 1;
        // headingLevel 2 (h2) gives level 1, h3 gives 2 and h4 gives 3; h1, h5, h6 and ordinary
        // blocks (headingLevel 0, so level -1) are skipped.
        if (level < 1 || level > 3) continue;
        const QString text = b.text().trimmed();
        if (text.isEmpty()) continue;
        QTreeWidgetItem* parent = nullptr;
        // The nearest shallower item still open becomes the parent, so an h4 straight after an h2
        // goes under the h2.
        for (int l = level - 1; l >= 1 && !parent; --l) parent = parents[l];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_contents);
        item->setText(0, text);
        item->setData(0, Qt::UserRole, anchorOf(b));
        // The block's position serves a heading that has no anchor.
        item->setData(0, Qt::UserRole + 1, b.position());
        parents[level] = item;
        // Deeper slots are cleared, so later headings do not attach to items from an earlier
        // chapter.
        for (int l = level + 1; l < 7; ++l) parents[l] = nullptr;
    }
    // The chapters are shown open, with their first level of sections visible.
    m_contents->expandToDepth(0);
}

void HelpWindow::goTo(QTreeWidgetItem* item) {
    if (!item) return;
    const QString anchor = item->data(0, Qt::UserRole).toString();
    if (!anchor.isEmpty()) {
        QUrl u = m_browser->source();
        u.setFragment(anchor);
        // Going by fragment puts the jump in the browser's history, so Back returns from it.
        m_browser->setSource(u);
        return;
    }
    // The stored position is valid only for the document buildContents read; the cursor is put at
    // the heading and its top scrolled to the top of the view.
    const QTextBlock b = m_browser->document()->findBlock(item->data(0, Qt::UserRole + 1).toInt());
    QTextCursor c(b);
    m_browser->setTextCursor(c);
    m_browser->verticalScrollBar()->setValue(
        int(m_browser->document()->documentLayout()->blockBoundingRect(b).top()));
}

bool HelpWindow::findNext(const QString& text) {
    if (text.isEmpty()) return false;
    // Searches forward from the cursor.
    if (m_browser->find(text)) return true;
    // From the top again; not there at all: the page stays where it was.
    const QTextCursor was = m_browser->textCursor();
    const int scrolled = m_browser->verticalScrollBar()->value();
    QTextCursor c = was;
    c.movePosition(QTextCursor::Start);
    m_browser->setTextCursor(c);
    if (m_browser->find(text)) return true;
    m_browser->setTextCursor(was);
    m_browser->verticalScrollBar()->setValue(scrolled);
    msgBox(QStringLiteral("手册里找不到“%1”。").arg(text), MsgIcon::Information, MsgButtons::Ok, this);
    return false;
}

void HelpWindow::print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgPrintHelp"));
    if (Prompter::instance().exec(dialog) == QDialog::Accepted) m_browser->print(&printer);
}

void HelpWindow::openInBrowser() {
    // A false result from the opener means nothing was opened, and the message says so.
    if (!HelpManual::openInBrowser(m_browser->source()))
        msgBox(QStringLiteral("无法在浏览器中打开使用手册（没有可用的浏览器）。"), MsgIcon::Exclamation, MsgButtons::Ok, this);
}

}  // namespace tv
