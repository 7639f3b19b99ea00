#include "shell/mainwindow.h"

#include "shell/aboutdialog.h"
#include "store/serverlink.h"
#include "core/session/appsettings.h"
#include "core/session/databasekeys.h"
#include "shell/databasekeydialog.h"
#include "shell/desktopwindow.h"
#include "widgets/formhelpers.h"
#include "widgets/helpmanual.h"
#include "shell/keyboardstate.h"
#include "shell/keyroute.h"
#include "shell/locationdialog.h"
#include "shell/logindialog.h"
#include "widgets/picture.h"
#include "widgets/printerchoice.h"
#include "widgets/prompter.h"
#include "core/session/session.h"
#include "core/session/changenotices.h"
#include "core/stock/stockalerts.h"
#include "widgets/clickablelabel.h"
#include "shell/splashwindow.h"
#include "shell/windowtable.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <utility>

namespace tv {


MainWindow::MainWindow(Session& session, QWidget* parent) : QMainWindow(parent), m_session(session) {
    setObjectName(QStringLiteral("form_main"));
    setWindowTitle(QStringLiteral("数据系统管理"));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiArea"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->viewport()->installEventFilter(this);
    // The area maximises the window that comes forward after a maximised one (closing a query's maximised
    // result brings the query form back): a fixed-size form goes back to its own size and place instead.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub && sub->widget() && sub->isMaximized() && sub->widget()->minimumSize() == sub->widget()->maximumSize())
            sub->showNormal();
        // The desktop fills the whole area: once another window is used it goes back under every window,
        // so that no window stays hidden behind it (the area may bring it up in passing when one closes).
        if (sub && sub != m_desktopSub && m_desktopSub) m_desktopSub->lower();
    });
    // A window coming forward leaves the others as they are: a fixed-size form opened or chosen over
    // maximised windows does not restore them into an overlapping heap, nor is it maximised itself.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_mdi);
    m_keys = new KeyboardState(this);
    buildMenus();
    buildStatusBar();
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::updateClockPanels);
    m_clock->start();
    updateClockPanels();

    // The load: caption with the full database file name; About item named after the application.
    setWindowTitle(appTitle() + ' ' +
                   (m_session.db_server.isEmpty() ? m_session.db_path + m_session.db_name
                                                  : QStringLiteral("服务器 ") + m_session.db_server));
    action(QStringLiteral("关于"))->setText(QStringLiteral("关于") + appTitle());
    setWindowIcon(QIcon(Picture::builtIn(QStringLiteral("cz.gif"), QSize(32, 32))));
    resize(1024, 720);
    // The menu's short-cut keys work wherever the focus is (see eventFilter).
    qApp->installEventFilter(this);
    HelpManual::enableF1();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    if (m_busy) QApplication::restoreOverrideCursor();
    delete m_splash.data();
}

// ---------------------------------------------------------------- menus

QAction* MainWindow::addItem(QMenu* menu, const QString& caption, const QString& name, const QKeySequence& key,
                             bool rights) {
    auto* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    if (rights) {
        a->setEnabled(false);
        m_rightsActions << a;
    }
    m_actions.insert(name, a);
    connect(a, &QAction::triggered, this, [this, name] { onAction(name); });
    return a;
}

void MainWindow::buildMenus() {
    auto newMenu = [this](const QString& caption, const QString& name) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(name);
        m_menus.insert(name, m);
        return m;
    };
    const QKeySequence none;

    QMenu* file = newMenu(QStringLiteral("文件(&F)"), QStringLiteral("文件"));
    addItem(file, QStringLiteral("打印设置"), QStringLiteral("打印设置"), none, false);
    addItem(file, QStringLiteral("重新登陆"), QStringLiteral("重新登陆"), none, false);
    file->addSeparator();
    addItem(file, QStringLiteral("退出"), QStringLiteral("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q), false);
    connect(file, &QMenu::aboutToShow, this, &MainWindow::refreshWindowList);

    // The window items, from the window table.
    for (const auto& [name, caption] : windowMenus()) newMenu(caption, name);
    for (const WindowEntry& e : windowTable()) {
        QMenu* m = menu(e.menu.menu);
        if (!m) continue;
        if (e.menu.separatorBefore) m->addSeparator();
        addItem(m, e.menu.caption, e.action, e.menu.key, !e.right.isEmpty());
    }

    QMenu* help = newMenu(QStringLiteral("帮助(&H)"), QStringLiteral("帮助"));
    addItem(help, QStringLiteral("内容"), QStringLiteral("内容"), none, false);
    addItem(help, QStringLiteral("索引"), QStringLiteral("索引"), none, false);
    help->addSeparator();
    addItem(help, QStringLiteral("技术支持"), QStringLiteral("技术支持"), none, false);
    addItem(help, QStringLiteral("关于...."), QStringLiteral("关于"), none, false);
}

QAction* MainWindow::action(const QString& name) const { return m_actions.value(name, nullptr); }
QMenu* MainWindow::menu(const QString& name) const { return m_menus.value(name, nullptr); }

QString MainWindow::windowOfAction(const QString& actionName) {
    const WindowEntry* e = windowEntryOfAction(actionName);
    return e ? e->name : QString();
}

void MainWindow::applyRights(const QStringList& rights) {
    // An item's right is its window's (数据库密钥 is gated by 数据库初始化); an item of no window, by its name.
    for (QAction* a : m_rightsActions) {
        const WindowEntry* e = windowEntryOfAction(a->objectName());
        a->setEnabled(rights.contains(e && !e->right.isEmpty() ? e->right : a->objectName()));
    }
    updateDesktopShortcuts();
    closeWindowsWithoutRight();
    // The location dialog holds no input: it goes, without a question, when the right to it is gone.
    if (m_location && !action(QStringLiteral("选择数据库"))->isEnabled()) {
        m_location->disconnect(this);
        m_location->close();
    }
}

// After a re-login, a window opened under the earlier operator's rights must not stay usable by an
// operator who lacks its right: it is closed (a window with unsaved input asks first); when it refuses
// to close it stays on screen, disabled, until it is closed or an operator with the right logs in.
void MainWindow::closeWindowsWithoutRight() {
    for (const WindowEntry& e : windowTable()) {
        QAction* gate = action(e.action);
        if (!gate || !m_rightsActions.contains(gate)) continue;
        QMdiSubWindow* sub = m_open.value(e.name);
        if (!sub || !sub->widget()) continue;
        if (gate->isEnabled()) {
            sub->widget()->setEnabled(true);
        } else if (!sub->close()) {
            sub->widget()->setEnabled(false);
        }
    }
}

void MainWindow::updateDesktopShortcuts() {
    DesktopWindow* d = desktop();
    if (!d) return;
    for (const DesktopWindow::Shortcut& s : DesktopWindow::shortcuts()) {
        QAction* gate = action(s.gate);
        d->setShortcutAvailable(s.window, gate && gate->isEnabled());
    }
}

void MainWindow::onAction(const QString& name) {
    if (name == QStringLiteral("打印设置")) return printSettings();
    if (name == QStringLiteral("重新登陆")) return relogin();
    if (name == QStringLiteral("退出")) {
        endProgram();
        return;
    }
    if (name == QStringLiteral("关于")) return showAbout();
    // 内容: the manual at the section of the window in front; 索引: its table of contents.
    if (name == QStringLiteral("内容")) return HelpManual::openFor(this);
    if (name == QStringLiteral("索引")) return HelpManual::open(QString(), this);
    if (name == QStringLiteral("选择数据库")) return selectDatabase();
    if (name == QStringLiteral("数据库密钥")) return showDatabaseKey();
    const QString window = windowOfAction(name);
    if (!window.isEmpty()) openWindow(window);
}

void MainWindow::refreshWindowList() {
    QMenu* file = menu(QStringLiteral("文件"));
    for (QAction* a : std::as_const(m_windowListActions)) {
        file->removeAction(a);
        a->deleteLater();
    }
    m_windowListActions.clear();
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* s : m_mdi->subWindowList())
        if (s != m_desktopSub && !s->isHidden()) subs << s;
    if (subs.isEmpty()) return;
    m_windowListActions << file->addSeparator();
    int n = 1;
    for (QMdiSubWindow* s : subs) {
        auto* a = file->addAction(QStringLiteral("&%1 %2").arg(n++).arg(s->windowTitle()));
        a->setCheckable(true);
        a->setChecked(s == m_mdi->activeSubWindow());
        QPointer<QMdiSubWindow> p(s);
        connect(a, &QAction::triggered, this, [this, p] {
            if (p) m_mdi->setActiveSubWindow(p);
        });
        m_windowListActions << a;
    }
}

// ---------------------------------------------------------------- child windows

void MainWindow::registerWindow(const QString& name, WindowFactory factory) {
    m_factories.insert(name, std::move(factory));
}

bool MainWindow::holdsRight(const QString& right) const {
    QAction* gate = action(right);
    return gate && gate->isEnabled();
}

void MainWindow::whenLoggedIn(QObject* context, std::function<void(const QString&)> done) {
    connect(this, &MainWindow::loggedIn, context, std::move(done));
}

QMdiSubWindow* MainWindow::findWindow(const QString& name) const {
    const QPointer<QMdiSubWindow> p = m_open.value(name);
    return p && !p->isHidden() ? p.data() : nullptr;
}

QWidget* MainWindow::frontWindow() const {
    QMdiSubWindow* sub = m_mdi->activeSubWindow();
    return sub && sub != m_desktopSub ? sub->widget() : nullptr;
}

void MainWindow::showNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->setToolTip(text);
    m_notice->show();
}

QMdiSubWindow* MainWindow::openWindow(const QString& name) {
    if (QMdiSubWindow* open = findWindow(name)) {
        if (open->isMinimized()) open->showNormal();
        m_mdi->setActiveSubWindow(open);
        return open;
    }
    const auto it = m_factories.constFind(name);
    if (it == m_factories.constEnd()) return nullptr;
    QWidget* w = nullptr;
    try {
        w = it.value()(m_session, this);
    } catch (const std::exception& e) {
        show_error(e, this);
        return nullptr;
    }
    if (!w) return nullptr;
    return addSubWindow(name, w);
}

QMdiSubWindow* MainWindow::showWindow(const QString& name, QWidget* widget) {
    if (QMdiSubWindow* open = findWindow(name)) {
        if (!open->close()) {
            delete widget;
            return nullptr;
        }
    }
    return addSubWindow(name, widget);
}

// The frame's own menu takes Ctrl+W (the windows' 保存) and Ctrl+F4 for closing, in every frame at once:
// its keys go, and KeyRoute gives Ctrl+F4 to the window in front.
static void dropFrameKeys(QMdiSubWindow* sub) {
    for (QAction* a : sub->actions()) a->setShortcuts({});
}

QMdiSubWindow* MainWindow::addSubWindow(const QString& name, QWidget* widget) {
    // The size the window gave itself (the area would otherwise open it at its layout's smallest size).
    const QSize intended = widget->testAttribute(Qt::WA_Resized) ? widget->size() : QSize();
    auto* sub = new QMdiSubWindow;
    dropFrameKeys(sub);
    sub->setObjectName(QStringLiteral("sub_") + name);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(widget);
    sub->setWindowTitle(widget->windowTitle());
    sub->setWindowIcon(windowIcon());
    // A window of fixed size gets neither a maximise nor a minimise button.
    if (widget->minimumSize() == widget->maximumSize())
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Whether the area will maximise it (see below); the activation may have restored it already.
    const bool overMaximised = m_mdi->activeSubWindow() && m_mdi->activeSubWindow()->isMaximized();
    m_mdi->addSubWindow(sub);
    m_open.insert(name, sub);
    sub->installEventFilter(this);
    sub->show();
    m_mdi->setActiveSubWindow(sub);
    // A fixed-size form is shown at its own size, in the middle of the area when maximised windows are
    // open, instead of alone in a corner of an empty maximised frame; the others get their size.
    if (widget->minimumSize() == widget->maximumSize()) {
        if (overMaximised || sub->isMaximized()) {
            sub->showNormal();
            sub->adjustSize();
            QRect r = sub->frameGeometry();
            r.moveCenter(m_mdi->viewport()->rect().center());
            sub->move(r.topLeft().x() < 0 ? 0 : r.topLeft().x(), r.topLeft().y() < 0 ? 0 : r.topLeft().y());
        }
    } else {
        fitSubWindow(name, sub, intended);
    }
    return sub;
}

// The width a list needs beyond the width it has to show all its columns (0 when they fit). A list on
// a tab page out of sight has no width of its own yet: it gets that of the nearest visible container.
static int missingListWidth(QAbstractItemView* view) {
    const auto* table = qobject_cast<QTableView*>(view);
    const auto* tree = qobject_cast<QTreeView*>(view);
    const QHeaderView* header = table ? table->horizontalHeader() : tree ? tree->header() : nullptr;
    if (!header || view->isHidden() || !view->model() || view->model()->columnCount() < 2) return 0;
    if (view->minimumWidth() == view->maximumWidth()) return 0;  // a wider window would not widen it
    int need = header->length() + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    if (table && !table->verticalHeader()->isHidden()) need += table->verticalHeader()->sizeHint().width();
    // A last column that stretches needs only its own default width.
    if (header->stretchLastSection()) {
        const int last = header->logicalIndex(header->count() - 1);
        need -= header->sectionSize(last) - std::min(header->sectionSize(last), header->defaultSectionSize());
    }
    int has = view->width();
    if (!view->isVisible()) {
        const QWidget* shown = view->parentWidget();
        while (shown && !shown->isVisible()) shown = shown->parentWidget();
        has = shown ? shown->width() - 24 : has;
    }
    return std::max(0, need - has);
}

// A child window opens at the size its operator last gave it, else at a size that shows the columns of
// its lists; maximised when that size is more than the area has.
void MainWindow::fitSubWindow(const QString& name, QMdiSubWindow* sub, const QSize& intended) {
    if (sub->isMaximized()) return;  // the window maximised itself (a result window)
    const QSize area = m_mdi->viewport()->size();
    QSize want = AppSettings::windowSize(name);
    const bool maximise = AppSettings::windowMaximised(name);
    if (!want.isValid()) {
        // Laid out at its own size first, so that its lists are measured as they will be shown.
        if (intended.isValid()) {
            const QSize own = sub->size().expandedTo(intended + sub->size() - sub->widget()->size());
            if (own.width() > area.width() || own.height() > area.height()) {
                sub->showMaximized();
                return;
            }
            sub->resize(own);
        }
        want = sub->size();
        int extra = 0;
        for (QAbstractItemView* v : sub->widget()->findChildren<QAbstractItemView*>())
            extra = std::max(extra, missingListWidth(v));
        want.rwidth() += extra;
    }
    want = want.expandedTo(sub->minimumSizeHint());
    if (maximise || want.width() > area.width() || want.height() > area.height()) {
        sub->showMaximized();
    } else {
        sub->resize(want);
        // Whole inside the area.
        QPoint at = sub->pos();
        at.setX(std::clamp(at.x(), 0, area.width() - want.width()));
        at.setY(std::clamp(at.y(), 0, area.height() - want.height()));
        sub->move(at);
    }
    sub->setProperty("openedSize", sub->size());
    sub->setProperty("openedMaximised", sub->isMaximized());
}

// An operator who resized or maximised a window finds it so the next time.
void MainWindow::rememberSize(QMdiSubWindow* sub) {
    if (!sub->widget() || sub->widget()->minimumSize() == sub->widget()->maximumSize()) return;
    if (!sub->property("openedSize").isValid() || sub->isMinimized()) return;
    const bool maximised = sub->isMaximized();
    if (sub->size() == sub->property("openedSize").toSize() && maximised == sub->property("openedMaximised").toBool())
        return;
    AppSettings::setWindowSize(sub->objectName().mid(4), maximised ? QSize() : sub->size(), maximised);
}

void MainWindow::openGated(const QString& gateAction, const QString& window) {
    QAction* gate = action(gateAction);
    if (!gate || !gate->isEnabled()) return;
    openWindow(window);
}

MainWindow* MainWindow::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* m = qobject_cast<MainWindow*>(w)) return m;
    return nullptr;
}

// ---------------------------------------------------------------- status bar

void MainWindow::buildStatusBar() {
    static const char* const names[] = {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6", "Panel7"};
    for (int i = 0; i < 7; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(names[i]));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(6, 0, 6, 0);
        if (i >= 2) l->setAlignment(Qt::AlignCenter);
        m_panels << l;
    }
    m_panels[0]->setText(QStringLiteral("数据管理系统"));
    m_panels[1]->setText(QStringLiteral("管理人:"));
    m_panels[2]->setText(QStringLiteral("CAPS"));
    m_panels[3]->setText(QStringLiteral("NUM"));
    m_panels[4]->setText(QStringLiteral("INS"));
    statusBar()->addWidget(m_panels[0], 2);
    statusBar()->addWidget(m_panels[1], 2);
    // The outcome of the last operation that made no window (a backup and where it went) stays here.
    auto* notice = m_notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("PanelNotice"));
    notice->setFrameShape(QFrame::Panel);
    notice->setFrameShadow(QFrame::Sunken);
    notice->setContentsMargins(6, 0, 6, 0);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->hide();
    statusBar()->addWidget(notice, 4);
    // A database that cannot be written says so for as long as the program runs.
    m_readOnly = new QLabel(QStringLiteral("只读：不能保存"), this);
    m_readOnly->setObjectName(QStringLiteral("PanelReadOnly"));
    m_readOnly->setFrameShape(QFrame::Panel);
    m_readOnly->setFrameShadow(QFrame::Sunken);
    m_readOnly->setContentsMargins(6, 0, 6, 0);
    m_readOnly->setStyleSheet(QStringLiteral("color:#a01010; font-weight:bold;"));
    m_readOnly->setToolTip(QStringLiteral("数据库以只读方式打开：可以查询和打印，不能保存修改"));
    statusBar()->addPermanentWidget(m_readOnly);
    m_readOnly->setVisible(m_session.isReadOnly());
    for (int i = 2; i < 7; ++i) statusBar()->addPermanentWidget(m_panels[i]);
    m_panels[5]->setMinimumWidth(80);
    m_panels[6]->setMinimumWidth(96);
    // "库存预警 N" after the login of an operator with the right; a click opens the alerts.
    m_alerts = new ClickableLabel(QString(), this);
    m_alerts->setObjectName(QStringLiteral("PanelAlerts"));
    m_alerts->setFrameShape(QFrame::Panel);
    m_alerts->setFrameShadow(QFrame::Sunken);
    m_alerts->setContentsMargins(6, 0, 6, 0);
    m_alerts->setToolTip(QStringLiteral("单击打开库存预警"));
    m_alerts->hide();
    statusBar()->addWidget(m_alerts, 1);
    connect(m_alerts, &ClickableLabel::clicked, this,
            [this] { openGated(QStringLiteral("库存预警"), QStringLiteral("Form_kcyj")); });
    connect(this, &MainWindow::loggedIn, this, &MainWindow::updateAlertsPanel);
    // After every write that changes the stock the count follows (the shown one stays until then).
    connect(&m_session.changes(), &ChangeNotices::stockChanged, this, &MainWindow::recountAlerts);
    // The limits are the goods' own (最低/最高储量), and the stores are departments.
    connect(&m_session.changes(), &ChangeNotices::changed, this, &MainWindow::recountAlerts);

}

void MainWindow::updateAlertsPanel() {
    // A count of an earlier login still to come is dropped: this one's replaces it.
    const quint64 generation = ++m_alertsGeneration;
    m_alerts->hide();
    if (!holdsRight(QStringLiteral("库存预警"))) return;
    // Counted after the login has put the main window and the desktop on screen (on a large database it
    // takes a stock balance's time), and shown when it is ready.
    QTimer::singleShot(0, this, [this, generation] { countAlerts(generation); });
}

void MainWindow::recountAlerts() {
    // Only a count on show is kept current: one under way reads the stock after this change anyway, and
    // an operator without the right has none.
    if (m_alerts->isHidden()) return;
    // A count takes a stock balance's time: a burst of saves (an import, one voucher after another) waits
    // for a quiet second and is counted once, each notice dropping the count the one before it asked for.
    const quint64 generation = ++m_alertsGeneration;
    QTimer::singleShot(1000, this, [this, generation] { countAlerts(generation); });
}

void MainWindow::countAlerts(quint64 generation) {
    if (generation != m_alertsGeneration) return;
    // Not inside another piece of work's transaction (a message box of a save): a little later.
    if (m_session.db_conn().inTransaction()) {
        QTimer::singleShot(200, this, [this, generation] { countAlerts(generation); });
        return;
    }
    try {
        const int n = StockAlerts::compute(m_session.reportConn(), m_session.today(), true).rowCount();
        if (generation != m_alertsGeneration) return;
        m_alerts->setText(QStringLiteral("库存预警 %1").arg(n));
        m_alerts->setStyleSheet(n > 0 ? QStringLiteral("color:#a01010; font-weight:bold;") : QString());
        m_alerts->show();
    } catch (const std::exception&) {
        // The panel is a convenience: a failure to count leaves it out.
        m_alerts->hide();
    }
}

bool MainWindow::readOnlyShown() const { return m_readOnly && !m_readOnly->isHidden(); }

QString MainWindow::panelText(int panel) const {
    return panel >= 1 && panel <= m_panels.size() ? m_panels[panel - 1]->text() : QString();
}

void MainWindow::setPanelText(int panel, const QString& text) {
    if (panel >= 1 && panel <= m_panels.size()) m_panels[panel - 1]->setText(text);
}

void MainWindow::updateClockPanels() {
    // Keyboard state panels are dimmed when the state is off.
    m_panels[2]->setEnabled(m_keys->capsLock());
    m_panels[3]->setEnabled(m_keys->numLock());
    m_panels[4]->setEnabled(m_keys->insert());
    const QDateTime now = m_session.now();
    m_panels[5]->setText(now.toString(QStringLiteral("HH:mm:ss")));
    m_panels[6]->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
}

// ---------------------------------------------------------------- run

void MainWindow::updateBackground() {
    const QSize s = m_mdi->viewport()->size();
    const QPixmap pm = Picture::load(QStringLiteral("backvelk.wmf"), s.isEmpty() ? QSize(1024, 768) : s);
    m_mdi->setBackground(pm.isNull() ? QBrush(QColor(0xc8, 0xd4, 0xe2)) : QBrush(pm));
}

void MainWindow::layoutDesktop() {
    if (m_desktopSub) m_desktopSub->setGeometry(m_mdi->viewport()->rect());
}

// The child window a key pressed at widget belongs to: the one around it, else the one in front (the
// focus in the menu bar or the work area); nullptr for the desktop or none.
QWidget* MainWindow::keyWindow(QWidget* widget) const {
    QMdiSubWindow* sub = nullptr;
    for (QWidget* w = widget; w && !sub; w = w->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(w); s && s->mdiArea() == m_mdi) sub = s;
    if (!sub) sub = m_mdi->activeSubWindow();
    return sub && sub != m_desktopSub ? sub->widget() : nullptr;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every key of the menu and of the child windows goes through one route (see KeyRoute): the window's
    // own key first, then the menu's. A routed key is claimed from Qt's short-cuts (which would find it
    // ambiguous, or give it to a text box as Cut) and run when it arrives as a key press.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence pressed(key->keyCombination());
            if (event->type() == QEvent::ShortcutOverride) {
                m_route = KeyRoute::find(keyWindow(w), m_actions.values(), pressed);
                if (!m_route.isSet()) return false;
                m_routed = key->keyCombination();
                key->accept();
                return true;
            }
            if (m_route.isSet() && m_routed == key->keyCombination()) {
                const KeyRoute route = std::exchange(m_route, KeyRoute());
                route.run();
                return true;
            }
        }
        if (event->type() == QEvent::ShortcutOverride) return false;
    }
    // Paste with nothing on the clipboard would only erase the selected text (after a window short-cut
    // such as Ctrl+X was taken for Cut): the box keeps its text.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
        if (auto* box = qobject_cast<QLineEdit*>(watched);
            box && box->window() == this && !box->isReadOnly() && QGuiApplication::clipboard()->text().isEmpty())
            return true;
    if (watched == m_mdi->viewport() && event->type() == QEvent::Resize) {
        // The field is drawn for the size the viewport has when it is next painted: a window that is
        // shown and then maximized draws it once.
        m_backgroundStale = true;
        layoutDesktop();
    }
    if (watched == m_mdi->viewport() && event->type() == QEvent::Paint && m_backgroundStale) {
        m_backgroundStale = false;
        updateBackground();
    }
    if (event->type() == QEvent::Close)
        if (auto* sub = qobject_cast<QMdiSubWindow*>(watched); sub && sub != m_desktopSub) {
            rememberSize(sub);
            bringPreviousForward(sub);
        }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::bringPreviousForward(QMdiSubWindow* closing) {
    // The area would activate the top window in its own order, which may be the desktop: since the
    // desktop fills the whole area it would then hide every window still open. The window used just
    // before the closing one comes forward instead.
    QPointer<QMdiSubWindow> previous;
    const QList<QMdiSubWindow*> history = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = history.crbegin(); it != history.crend(); ++it)
        if (*it != closing && *it != m_desktopSub && !(*it)->isHidden()) {
            previous = *it;
            break;
        }
    if (!previous) return;
    QPointer<QMdiSubWindow> gone(closing);
    QTimer::singleShot(0, this, [this, previous, gone] {
        if (gone && !gone->isHidden()) return;  // the window refused to close
        if (previous && !previous->isHidden() && m_mdi->activeSubWindow() != previous)
            m_mdi->setActiveSubWindow(previous);
    });
}

void MainWindow::startUp() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_busy = true;
    // Without a window manager (a bare X server) maximising does nothing: fill the screen anyway.
    if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
    showMaximized();
    m_splash = new SplashWindow;
    m_splash->setAttribute(Qt::WA_DeleteOnClose);
    m_splash->show();
    m_splash->raise();
    m_splash->repaint();
}

void MainWindow::closeSplash() {
    if (m_splash) m_splash->close();
    if (m_busy) {
        QApplication::restoreOverrideCursor();
        m_busy = false;
    }
}

void MainWindow::raiseSplash() {
    if (m_splash) m_splash->raise();
}

bool MainWindow::login() {
    // The window in front before a re-login stays in front after it.
    QPointer<QMdiSubWindow> front = m_mdi->currentSubWindow();
    if (front == m_desktopSub) front = nullptr;
    LoginDialog dialog(m_session, this, this);
    const int result = Prompter::instance().exec(dialog);
    closeSplash();
    if (result != QDialog::Accepted) {
        endProgram();
        return false;
    }
    setPanelText(1, appTitle().trimmed());
    setPanelText(2, QStringLiteral("操做员:") + m_session.current_operator);
    showDesktop();
    if (front && !front->isHidden()) m_mdi->setActiveSubWindow(front);
    // Without a window manager nobody gives the keyboard back after the dialog: take it.
    raise();
    activateWindow();
    emit loggedIn(m_session.current_operator);
    return true;
}

void MainWindow::relogin() {
    // Input typed under the operator logged in is saved or dropped on his word before another one logs in:
    // asked after the change, the new operator could store it in the earlier one's name.
    if (!closeWindowsWithUnsavedInput()) return;
    try {
        login();
    } catch (const std::exception& e) {
        show_error(e, this);
    }
}

// Closes every window that holds unsaved input, each asking its own question (save, discard, stay) while
// the operator who typed it is still logged in. False when one stays open: the re-login does not happen.
// A window left disabled (its right went with an earlier re-login) is not asked: its operator is gone.
bool MainWindow::closeWindowsWithUnsavedInput() {
    QList<QPointer<ChildWindow>> holding;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (auto* w = qobject_cast<ChildWindow*>(sub->widget()); w && w->isEnabled() && w->hasUnsavedInput())
            holding << w;
    for (const QPointer<ChildWindow>& w : std::as_const(holding)) {
        if (!w) continue;
        // The operator sees the window he is asked about.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            if (sub->isMinimized()) sub->showNormal();
            m_mdi->setActiveSubWindow(sub);
        }
        if (!w->closeWindow()) return false;
    }
    return true;
}

DesktopWindow* MainWindow::desktop() const {
    return m_desktopSub ? qobject_cast<DesktopWindow*>(m_desktopSub->widget()) : nullptr;
}

void MainWindow::showDesktop() {
    if (!m_desktopSub) {
        auto* d = new DesktopWindow(appTitle(), m_session.params.sys_company);
        connect(d, &DesktopWindow::shortcutClicked, this, &MainWindow::openGated);
        auto* sub = new QMdiSubWindow(nullptr, Qt::SubWindow | Qt::FramelessWindowHint);
        dropFrameKeys(sub);
        sub->setObjectName(QStringLiteral("sub_FrmsD"));
        sub->setWidget(d);
        sub->setWindowTitle(d->windowTitle());
        m_mdi->addSubWindow(sub);
        m_desktopSub = sub;
        updateDesktopShortcuts();
    }
    layoutDesktop();
    m_desktopSub->show();
    m_desktopSub->raise();
    m_mdi->setActiveSubWindow(m_desktopSub);
}

void MainWindow::printSettings() {
    QPrinter printer;
    if (!defaultPrinterName().isEmpty()) printer.setPrinterName(defaultPrinterName());
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgPrintSetup"));
    if (Prompter::instance().exec(dialog) == QDialog::Accepted) setDefaultPrinterName(printer.printerName());
}

void MainWindow::showDatabaseKey() {
    if (!m_session.db_server.isEmpty()) {
        msgBox(QStringLiteral("数据在服务器上：服务器上的数据库没有本机密钥，它的访问由服务器管理。"), MsgIcon::Information,
               MsgButtons::Ok, this);
        return;
    }
    const QString file = AppSettings::databaseFile(m_session.db_path, m_session.db_name);
    const QString kept = DatabaseKeys::kept(file);
    DatabaseKeyDialog dialog(file, kept.isEmpty() ? DatabaseKeys::shared() : kept, DatabaseKeyDialog::Use::Review,
                             &m_session, this);
    Prompter::instance().exec(dialog);
}

void MainWindow::selectDatabase() {
    if (m_location) {
        m_location->raise();
        m_location->activateWindow();
        return;
    }
    m_location = new LocationDialog(m_session.db_path, m_session.db_name, QString(), this);
    m_location->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_location, &LocationDialog::programEndRequested, this, &MainWindow::endProgram, Qt::QueuedConnection);
    m_location->show();
}

void MainWindow::showAbout() {
    if (m_about) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    // Which server the saves go to and whether a standby confirms them; a server that cannot say leaves
    // the line out rather than the dialog.
    QString database = m_session.db_conn().fileName();
    try {
        if (const auto state = server::stateOf(m_session.db_conn())) database = server::describe(*state);
    } catch (const DbError&) {
    }
    m_about = new AboutDialog(this, database);
    m_about->show();
}

bool MainWindow::endProgram() { return close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // Child windows may refuse (unsaved input); the program then keeps running.
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub == m_desktopSub || sub->isHidden()) continue;
        if (!sub->close()) {
            event->ignore();
            return;
        }
    }
    if (m_desktopSub) m_desktopSub->close();
    closeSplash();
    if (m_location) {
        m_location->disconnect(this);
        m_location->close();
    }
    if (m_about) m_about->close();
    m_clock->stop();
    m_ended = true;
    event->accept();
}

}  // namespace tv
