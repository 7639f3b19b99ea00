#include "widgets/helpmanual.h"

#include "core/session/programfolder.h"
#include "widgets/childwindow.h"
#include "widgets/helpwindow.h"
#include "widgets/prompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QWidget>

namespace tv {

namespace {

// The windows with a section in the manual, by objectName, and the section each is shown at. The child
// windows come from the main window's window table (addSection); the windows around them are here.
QHash<QString, QString>& sections() {
    static QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // The location dialog also shows at start-up, before the main window.
        for (const char* own : {"Frm_firststart", "Frm_pathset", "frmLogin", "form_main", "ReportPreview"})
            t.insert(QString::fromLatin1(own), QString::fromLatin1(own));
        t.insert(QStringLiteral("FrmsD"), QStringLiteral("form_main"));  // the desktop
        t.insert(QStringLiteral("frmAbout"), QStringLiteral("form_main"));
        // 标签打印, opened from the goods window and the voucher windows.
        t.insert(QStringLiteral("frmLabelPrint"), QStringLiteral("labels"));
        return t;
    }();
    return table;
}

HelpManual::Opener& opener() {
    static HelpManual::Opener o;
    return o;
}

QString sectionOfChain(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const QString s = sections().value(w->objectName());
        if (!s.isEmpty()) return w->objectName();
    }
    return QString();
}

// F1 anywhere in the program: the key is taken before the widget with the focus sees it.
class F1Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || qobject_cast<HelpWindow*>(widget->window())) return false;
        HelpManual::openFor(widget);
        return true;
    }
};

}  // namespace

QString HelpManual::file() { return QDir(programFolder()).filePath(QStringLiteral("manual/index.html")); }

QString HelpManual::section(const QString& windowName) { return sections().value(windowName); }

void HelpManual::addSection(const QString& windowName, const QString& section) {
    sections().insert(windowName, section);
    // The window a wait window or a menu item opens carries the section's own name.
    sections().insert(section, section);
}

QUrl HelpManual::url(const QString& windowName) {
    QUrl u = QUrl::fromLocalFile(QFileInfo(file()).absoluteFilePath());
    const QString s = section(windowName);
    if (!s.isEmpty()) u.setFragment(s);
    return u;
}

QString HelpManual::windowOf(const QWidget* widget) {
    const QString own = sectionOfChain(widget);
    // In the main window away from any child window (its menu, the work area): the child window in front.
    if ((own.isEmpty() || own == QLatin1String("form_main")) && widget) {
        if (const WindowHost* host = WindowHost::of(widget->window())) {
            const QString child = sectionOfChain(host->frontWindow());
            if (!child.isEmpty()) return child;
        }
    }
    return own;
}

void HelpManual::openFor(const QWidget* widget) { open(windowOf(widget), widget); }

void HelpManual::open(const QString& windowName, const QWidget* from) {
    if (!QFileInfo(file()).isFile()) {
        msgBox(QStringLiteral("找不到使用手册：%1").arg(QDir::toNativeSeparators(file())), MsgIcon::Exclamation);
        return;
    }
    HelpWindow::showAt(file(), section(windowName), const_cast<QWidget*>(from));
}

bool HelpManual::openInBrowser(const QUrl& u) { return opener() ? opener()(u) : QDesktopServices::openUrl(u); }

void HelpManual::enableF1() {
    static F1Filter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new F1Filter(qApp);
    qApp->installEventFilter(filter);
}

void HelpManual::setOpener(Opener o) { opener() = std::move(o); }

}  // namespace tv
