#include "shell/windowtable.h"

#include "admin/backupaction.h"
#include "admin/initialisationwindow.h"
#include "admin/ledgercheckwindow.h"
#include "admin/operatorlogwindow.h"
#include "admin/operatorwindow.h"
#include "admin/parameterwindow.h"
#include "admin/passwordwindow.h"
#include "core/session/session.h"
#include "core/terms/dictionarykind.h"
#include "core/terms/voucherkind.h"
#include "masterdata/codedictionarywindow.h"
#include "masterdata/goodswaitwindow.h"
#include "masterdata/openingbalancewaitwindow.h"
#include "masterdata/openingbalancewindow.h"
#include "masterdata/settingswindow.h"
#include "reports/departmentusewindow.h"
#include "reports/reorderwindow.h"
#include "reports/goodsmovementwindow.h"
#include "reports/stockalertswindow.h"
#include "reports/stockbalancewindow.h"
#include "reports/voucherquerywindow.h"
#include "widgets/childwindow.h"
#include "widgets/helpmanual.h"

#include <QAction>
#include <QPointer>
#include <memory>
#include "voucher/stocktakewindow.h"
#include "voucher/voucherhistorywindow.h"
#include "voucher/voucherwindow.h"

namespace tv {

namespace {

template <class W>
std::function<QWidget*(Session&, QWidget*)> make() {
    return [](Session& s, QWidget* parent) -> QWidget* { return new W(s, parent); };
}

std::function<QWidget*(Session&, QWidget*)> voucher(const VoucherKind& kind) {
    return [&kind](Session& s, QWidget* parent) -> QWidget* { return new VoucherWindow(s, kind, parent); };
}

std::function<QWidget*(Session&, QWidget*)> dictionary(const DictionaryKind& kind) {
    return [&kind](Session& s, QWidget* parent) -> QWidget* { return new CodeDictionaryWindow(s, kind, parent); };
}

// The window a factory made for a main window, while it is there: opening it again finds it.
template <class W>
class Made {
public:
    W* of(const QWidget* owner) const { return m_window && m_window->parentWidget() == owner ? m_window.data() : nullptr; }
    void keep(W* window) { m_window = window; }

private:
    QPointer<W> m_window;
};

// The goods dictionary opens behind its wait window; an open goods window is only brought forward.
QWidget* goodsWait(Session&, QWidget* parent) {
    static Made<GoodsWaitWindow> waiting;
    WindowHost* main = WindowHost::of(parent);
    if (!main || waiting.of(main->hostWidget())) return nullptr;  // none, or already on its way
    if (main->findWindow(QStringLiteral("Form_spbmdy"))) {
        main->openWindow(QStringLiteral("Form_spbmdy"));
        return nullptr;
    }
    QPointer<QWidget> guard(main->hostWidget());
    auto* wait = new GoodsWaitWindow(main->hostWidget(), [guard, main] {
        if (guard) main->openWindow(QStringLiteral("Form_spbmdy"));
    });
    waiting.keep(wait);
    wait->show();
    return nullptr;
}

// A window of its own beside the main window rather than a child in its work area: shown here, so the
// factory hands back no child window. Opening it again brings the open one forward; a re-login of an
// operator without its right closes it, as it does the child windows.
template <class W>
std::function<QWidget*(Session&, QWidget*)> topLevel(const QString& right) {
    auto made = std::make_shared<Made<W>>();
    return [made, right](Session& s, QWidget* parent) -> QWidget* {
        W* w = made->of(parent);
        if (!w) {
            w = new W(s, parent);
            made->keep(w);
            if (WindowHost* main = WindowHost::of(parent))
                main->whenLoggedIn(w, [main, w, right](const QString&) {
                    if (!main->holdsRight(right)) w->close();
                });
        }
        w->show();
        w->raise();
        w->activateWindow();
        return nullptr;
    };
}

// "期初数据录入": the wait window first, which then opens the opening balances as the child window of
// the entry's name, so that the main window brings it forward when it is open and closes it when a
// new operator lacks the right.
QWidget* openingBalancesWait(Session& s, QWidget* parent) {
    static Made<OpeningBalanceWaitWindow> waiting;
    if (parent && waiting.of(parent)) return nullptr;  // already on its way
    QPointer<QWidget> owner(parent);
    auto* wait = new OpeningBalanceWaitWindow(
        [&s, owner] {
            guarded(owner, [&] {
                auto* w = new OpeningBalanceWindow(s);
                if (WindowHost* m = owner ? WindowHost::of(owner) : nullptr) m->showWindow(QStringLiteral("Form_spqclr_wait"), w);
                else w->show();
            });
        },
        parent);
    waiting.keep(wait);
    wait->show();
    return nullptr;
}

QWidget* voucherQuery(Session& s, QWidget* p) { return new VoucherQueryWindow(s, VoucherQueryWindow::Mode::Query, p); }
QWidget* voucherSummary(Session& s, QWidget* p) { return new VoucherQueryWindow(s, VoucherQueryWindow::Mode::Summary, p); }

QWidget* passwordChange(Session& s, QWidget* parent) {
    PasswordWindow* w = PasswordWindow::open(s, parent);
    // The window changes the password of the operator it was opened for: another operator logging in
    // meanwhile does not inherit it.
    if (WindowHost* main = w ? WindowHost::of(parent) : nullptr)
        main->whenLoggedIn(w, [w, opener = s.current_operator](const QString& now) {
            if (now != opener) w->closeWindow();
        });
    return w;
}

QWidget* backup(Session& s, QWidget* parent) {
    backup_data(s, parent);
    return nullptr;
}

const QString kBase = QStringLiteral("基础设置");
const QString kVouchers = QStringLiteral("单据处理");
const QString kQuery = QStringLiteral("数据查询");
const QString kSystem = QStringLiteral("系统设置");

// A window with a menu item whose objectName is its right.
WindowEntry item(const QString& name, const QString& right, std::function<QWidget*(Session&, QWidget*)> factory,
                 MenuPlace menu, const QString& section, const QString& exportAs = {}) {
    return WindowEntry{name, right, std::move(factory), std::move(menu), right, section, exportAs};
}

// A window opened from another one (or by its wait window) under the right of the item that leads to
// it: no menu item of its own; listed for the re-check of rights after a re-login and for its section.
WindowEntry behind(const QString& name, const QString& right, std::function<QWidget*(Session&, QWidget*)> factory,
                   const QString& section) {
    return WindowEntry{name, right, std::move(factory), {}, right, section, {}};
}

}  // namespace

const QList<std::pair<QString, QString>>& windowMenus() {
    static const QList<std::pair<QString, QString>> menus{{kBase, QStringLiteral("基础设置(&T)")},
                                                          {kVouchers, QStringLiteral("单据处理(&D)")},
                                                          {kQuery, QStringLiteral("数据查询(&S)")},
                                                          {kSystem, QStringLiteral("系统设置(&M)")}};
    return menus;
}

const QList<WindowEntry>& windowTable() {
    using K = QKeySequence;
    static const QList<WindowEntry> table{
        item(QStringLiteral("Form_set"), QStringLiteral("初始设置"), make<SettingsWindow>(),
             {kBase, QStringLiteral("&1.初始设置"), K(Qt::CTRL | Qt::Key_U)}, QStringLiteral("Form_set")),
        item(QStringLiteral("Form_wlbmdy"), QStringLiteral("供应商设置"), dictionary(DictionaryKind::suppliers()),
             {kBase, QStringLiteral("&2.供应商设置"), {}, true}, QStringLiteral("Form_wlbmdy"), QStringLiteral("suppliers")),
        item(QStringLiteral("Form_bmbmdy"), QStringLiteral("部门设置"), dictionary(DictionaryKind::departments()),
             {kBase, QStringLiteral("&3.部门设置"), {}}, QStringLiteral("Form_bmbmdy"), QStringLiteral("departments")),
        item(QStringLiteral("Form_spbmdy_wait"), QStringLiteral("商品设置"), goodsWait,
             {kBase, QStringLiteral("&4.商品设置"), {}}, QStringLiteral("Form_spbmdy"), QStringLiteral("goods")),
        behind(QStringLiteral("Form_spbmdy"), QStringLiteral("商品设置"), dictionary(DictionaryKind::goods()),
               QStringLiteral("Form_spbmdy")),
        item(QStringLiteral("Form_spqclr_wait"), QStringLiteral("期初数据录入"), openingBalancesWait,
             {kBase, QStringLiteral("&5.期初数据录入"), {}}, QStringLiteral("Form_spqclr"), QStringLiteral("opening")),
        item(QStringLiteral("frmSprk"), QStringLiteral("填制入库单"), voucher(VoucherKind::stockIn()),
             {kVouchers, QStringLiteral("&1.填制入库单"), K(Qt::CTRL | Qt::Key_X)}, QStringLiteral("frmSprk")),
        item(QStringLiteral("frmSprkth"), QStringLiteral("填制退货单"), voucher(VoucherKind::returns()),
             {kVouchers, QStringLiteral("&2.填制退货单"), K(Qt::CTRL | Qt::Key_S)}, QStringLiteral("frmSprkth")),
        item(QStringLiteral("frmSpcktb"), QStringLiteral("填制调拨单"), voucher(VoucherKind::transfer()),
             {kVouchers, QStringLiteral("&3.填制调拨单"), {}, true}, QStringLiteral("frmSpcktb")),
        item(QStringLiteral("frmSpckBs"), QStringLiteral("填制报损单"), voucher(VoucherKind::loss()),
             {kVouchers, QStringLiteral("&4.填制报损单"), {}}, QStringLiteral("frmSpckBs")),
        item(QStringLiteral("frmSpckPy"), QStringLiteral("填制盘盈单"), voucher(VoucherKind::gain()),
             {kVouchers, QStringLiteral("&5.填制盘盈单"), {}}, QStringLiteral("frmSpckPy")),
        item(StocktakeWindow::kName, QStringLiteral("盘点"), make<StocktakeWindow>(),
             {kVouchers, QStringLiteral("&6.盘点"), {}, true}, StocktakeWindow::kName, QStringLiteral("stocktake")),
        item(QStringLiteral("Form_djcs"), QStringLiteral("单据查询"), voucherQuery,
             {kQuery, QStringLiteral("&1.单据查询"), {}}, QStringLiteral("Form_djcs"), QStringLiteral("query")),
        item(QStringLiteral("Form_djhz"), QStringLiteral("单据汇总"), voucherSummary,
             {kQuery, QStringLiteral("&2.单据汇总"), {}}, QStringLiteral("Form_djhz"), QStringLiteral("summary")),
        // The result windows the query and the summary open (through the main window, under these names).
        behind(QStringLiteral("Form_csjg"), QStringLiteral("单据查询"), {}, QStringLiteral("Form_csjg")),
        behind(QStringLiteral("Form_hzjg"), QStringLiteral("单据汇总"), {}, QStringLiteral("Form_hzjg")),
        item(QStringLiteral("Form_sfjcxs_wait"), QStringLiteral("部门结存表"), openStockBalanceWithWait,
             {kQuery, QStringLiteral("&3.部门结存表"), {}, true}, QStringLiteral("Form_sfjcxs"),
             QStringLiteral("stock-balance")),
        item(StockAlertsWindow::kName, QStringLiteral("库存预警"), make<StockAlertsWindow>(),
             {kQuery, QStringLiteral("&4.库存预警"), {}}, StockAlertsWindow::kName, QStringLiteral("stock-alerts")),
        item(ReorderWindow::kName, QStringLiteral("采购建议"), make<ReorderWindow>(),
             {kQuery, QStringLiteral("&5.采购建议"), {}}, ReorderWindow::kName, QStringLiteral("reorder")),
        item(QStringLiteral("Form_djxgjl"), QStringLiteral("单据修改记录"), make<VoucherHistoryWindow>(),
             {kQuery, QStringLiteral("&6.单据修改记录"), {}}, QStringLiteral("Form_djxgjl")),
        item(DepartmentUseWindow::kName, QStringLiteral("部门领用分析"), make<DepartmentUseWindow>(),
             {kQuery, QStringLiteral("&7.部门领用分析"), {}, true}, DepartmentUseWindow::kName, QStringLiteral("use")),
        item(GoodsMovementWindow::kName, QStringLiteral("商品收发走势"), make<GoodsMovementWindow>(),
             {kQuery, QStringLiteral("&8.商品收发走势"), {}}, GoodsMovementWindow::kName, QStringLiteral("movement")),
        item(QStringLiteral("Frm_czyset"), QStringLiteral("操作员设置"), make<OperatorWindow>(),
             {kSystem, QStringLiteral("&1.操作员设置"), {}}, QStringLiteral("Frm_czyset")),
        item(QStringLiteral("Frm_czyrz"), QStringLiteral("操作员日志"), make<OperatorLogWindow>(),
             {kSystem, QStringLiteral("&2.操作员日志"), {}}, QStringLiteral("Frm_czyrz"), QStringLiteral("operator-log")),
        // Every operator changes his own password: no right.
        WindowEntry{QStringLiteral("frm_czy_password"), QStringLiteral("口令变更"), passwordChange,
                    {kSystem, QStringLiteral("&3.口令变更"), {}}, {}, QStringLiteral("frm_czy_password"), {}},
        item(QStringLiteral("backup_data"), QStringLiteral("数据备份"), backup, {kSystem, QStringLiteral("&4.数据备份"), {}, true},
             QStringLiteral("backup_data")),
        item(QStringLiteral("FrmstcsSET"), QStringLiteral("系统参数设置"),
             topLevel<ParameterWindow>(QStringLiteral("系统参数设置")),
             {kSystem, QStringLiteral("&5.系统参数设置"), {}, true}, QStringLiteral("FrmstcsSET")),
        // The location dialog is the main window's own (it can end the program): no factory.
        item(QStringLiteral("Frm_pathset"), QStringLiteral("选择数据库"), {}, {kSystem, QStringLiteral("选择数据库"), {}},
             QStringLiteral("Frm_pathset")),
        // The caption is spelled with 华; the right that enables it is "数据库初始化".
        item(QStringLiteral("FrmStar"), QStringLiteral("数据库初始化"), make<InitialisationWindow>(),
             {kSystem, QStringLiteral("数据库初始华"), {}}, QStringLiteral("FrmStar")),
        // The recovery sheet and change of the database file's key: the main window's own dialog, for whoever
        // may empty the database.
        WindowEntry{QStringLiteral("frmDatabaseKey"), QStringLiteral("数据库密钥"), {}, {kSystem, QStringLiteral("数据库密钥"), {}},
                    QStringLiteral("数据库初始化"), QStringLiteral("frmDatabaseKey"), {}},
        item(LedgerCheckWindow::kName, QStringLiteral("账务检查"), make<LedgerCheckWindow>(),
             {kSystem, QStringLiteral("账务检查"), {}, true}, LedgerCheckWindow::kName),
    };
    return table;
}

const WindowEntry* windowEntryOfAction(const QString& action) {
    for (const WindowEntry& e : windowTable())
        if (e.action == action) return &e;
    return nullptr;
}

const WindowEntry* windowEntry(const QString& name) {
    for (const WindowEntry& e : windowTable())
        if (e.name == name) return &e;
    return nullptr;
}

const WindowEntry* windowEntryOfExport(const QString& what) {
    if (what.isEmpty()) return nullptr;
    for (const WindowEntry& e : windowTable())
        if (e.exportAs == what) return &e;
    return nullptr;
}

QStringList exportTargets() {
    QStringList t;
    for (const WindowEntry& e : windowTable())
        if (!e.exportAs.isEmpty()) t << e.exportAs;
    return t;
}

void registerWindows(WindowHost& main) {
    for (const WindowEntry& e : windowTable()) {
        if (e.factory) main.registerWindow(e.name, e.factory);
        if (!e.section.isEmpty()) HelpManual::addSection(e.name, e.section);
    }
}

}  // namespace tv
