#pragma once
#include <QHash>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "shell/keyroute.h"
#include "shell/locationdialog.h"
#include "shell/logindialog.h"
#include "shell/splashwindow.h"
#include "widgets/childwindow.h"

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;

namespace tv {

class ClickableLabel;
class DesktopWindow;
class KeyboardState;
class Session;

// The main window form_main: the menus, the status bar, the desktop and the child windows.
//
// Menu action objectNames: an item that an operator right enables is named by that right, exactly
// as the rights rows store it ("填制入库单", "操作员日志", "数据库初始化" for the item captioned
// "数据库初始华"); every other item is named by its caption without the number prefix and access key
// ("打印设置", "重新登陆", "退出", "口令变更", "内容", "索引", "技术支持", "关于"). Menus are named by
// their caption without the access key ("文件", "基础设置", "单据处理", "数据查询", "系统设置", "帮助").
//
// Child windows are opened by name from a registry: registerWindow("Frm_czyrz", factory). A menu item
// or desktop shortcut whose window is not registered does nothing. At most one window of a name is open;
// opening it again activates it. A factory may return nullptr when its work needs no window (e.g. a
// backup run); a factory's exception is shown with show_error.
class MainWindow : public QMainWindow, public WindowHost, public LoginHost {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    Session& session() { return m_session; }

    // --- child windows
    QWidget* hostWidget() override { return this; }
    void registerWindow(const QString& name, WindowFactory factory) override;
    bool holdsRight(const QString& right) const override;
    void whenLoggedIn(QObject* context, std::function<void(const QString& operatorName)> done) override;
    bool isRegistered(const QString& name) const { return m_factories.contains(name); }
    // Opens the registered window (or activates the open one). nullptr when the name is not
    // registered, the factory made no window or failed.
    QMdiSubWindow* openWindow(const QString& name) override;
    // Shows an already built widget as the child window of that name (windows opened from other
    // windows with arguments, a query's result). An open window of the name is closed first; nullptr if
    // it refuses.
    QMdiSubWindow* showWindow(const QString& name, QWidget* widget) override;
    // The open child window of that name, or nullptr.
    QMdiSubWindow* findWindow(const QString& name) const override;
    QWidget* frontWindow() const override;
    // In the status bar's "PanelNotice".
    void showNotice(const QString& text) override;
    QMdiArea* mdiArea() const { return m_mdi; }
    // The menu item's window name ("frmSprk" for "填制入库单"); empty for items without a window.
    static QString windowOfAction(const QString& actionName);
    // Opens the window when the gate item is enabled; does nothing otherwise (desktop shortcuts).
    void openGated(const QString& gateAction, const QString& window);
    // The main window a widget lives in, or nullptr.
    static MainWindow* of(QWidget* widget);

    // --- menus and rights
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;
    // The actions an operator right enables, named by their right.
    const QList<QAction*>& rightsActions() const { return m_rightsActions; }
    // Enables exactly the rights-controlled items named in rights; unknown names are skipped.
    void applyRights(const QStringList& rights) override;

    // --- status bar panels 1..7; beside them the label "PanelNotice", hidden until an operation that
    // makes no window (a backup) leaves its outcome there.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    void updateClockPanels();
    // The status bar's read-only notice is shown (the database cannot be written).
    bool readOnlyShown() const;
    // The panel "库存预警 N" (PanelAlerts): hidden at once, then, for an operator with the right, counted
    // again once the login is on screen and shown with the count.
    void updateAlertsPanel();

    // --- run
    // The load: caption, background, shown maximised with the splash on top and the busy pointer.
    void startUp();
    // Closes the splash and restores the pointer; harmless when already done.
    void closeSplash() override;
    void raiseSplash() override;
    SplashWindow* splash() const { return m_splash; }
    // The modal login. On success the operator, rights, panels and desktop are set and true returned;
    // on cancel the program ends (the main window closes) and false is returned. A failure to load the
    // login dialog is thrown to the caller.
    bool login();
    void showDesktop();
    DesktopWindow* desktop() const;
    QMdiSubWindow* desktopSubWindow() const { return m_desktopSub; }
    // "打印设置": the print dialog; the printer chosen is used for later printing. Cancel is silent.
    void printSettings();
    // "选择数据库": the location dialog, not modal; choosing a file or "关闭(&C)" ends the program.
    void selectDatabase();
    // 数据库密钥: the open file's recovery sheet and the change of its key.
    void showDatabaseKey();
    void showAbout();
    // Ends the program: closes every child window first and stops when one refuses.
    bool endProgram();
    // True once the main window has accepted its close.
    bool hasEnded() const { return m_ended; }

signals:
    // Emitted after a successful login.
    void loggedIn(const QString& operatorName);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildStatusBar();
    QAction* addItem(QMenu* menu, const QString& caption, const QString& name, const QKeySequence& key,
                     bool rights);
    void onAction(const QString& name);
    void relogin();
    bool closeWindowsWithUnsavedInput();
    void closeWindowsWithoutRight();
    void refreshWindowList();
    void layoutDesktop();
    void updateDesktopShortcuts();
    void updateBackground();
    QMdiSubWindow* addSubWindow(const QString& name, QWidget* widget);
    void bringPreviousForward(QMdiSubWindow* closing);
    void fitSubWindow(const QString& name, QMdiSubWindow* sub, const QSize& intended);
    void rememberSize(QMdiSubWindow* sub);

    Session& m_session;
    QMdiArea* m_mdi;
    QHash<QString, WindowFactory> m_factories;
    QHash<QString, QPointer<QMdiSubWindow>> m_open;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QList<QAction*> m_rightsActions;
    QLabel* m_notice = nullptr;
    QList<QAction*> m_windowListActions;
    QList<QLabel*> m_panels;
    QLabel* m_readOnly = nullptr;
    ClickableLabel* m_alerts = nullptr;
    QTimer* m_clock;
    KeyboardState* m_keys;
    QPointer<SplashWindow> m_splash;
    QPointer<QMdiSubWindow> m_desktopSub;
    QPointer<LocationDialog> m_location;
    QPointer<QWidget> m_about;
    bool m_busy = false;
    bool m_backgroundStale = true;  // the viewport changed size since its field was drawn
    quint64 m_alertsGeneration = 0;  // the login whose alert count is awaited
    void countAlerts(quint64 generation);
    // Counts again after a change of the stock, when a count is shown.
    void recountAlerts();
    QWidget* keyWindow(QWidget* widget) const;
    KeyRoute m_route;  // the key claimed by the last ShortcutOverride, run at its key press
    QKeyCombination m_routed;
    bool m_ended = false;
};

}  // namespace tv
