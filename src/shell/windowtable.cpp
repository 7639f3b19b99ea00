#include "shell/windowtable.h"

#include "admin/backupaction.h"
#include "admin/initialisationwindow.h"
#include "admin/ledgercheckwindow.h"
#include "admin/operatorlogwindow.h"
#include "admin/operatorwindow.h"
#include "admin/parameterwindow.h"
#include "admin/passwordwindow.h"
#include "core/session.h"
#include "core/dictionarykind.h"
#include "core/voucherkind.h"
#include "masterdata/codedictionarywindow.h"
#include "masterdata/goodswaitwindow.h"
#include "masterdata/openingbalancewaitwindow.h"
#include "masterdata/openingbalancewindow.h"
#include "masterdata/settingswindow.h"
#include "reports/stockalertswindow.h"
#include "reports/stockbalancewindow.h"
#include "reports/voucherquerywindow.h"
#include "widgets/childwindow.h"

#include <QAction>
#include <QPointer>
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

// The goods dictionary opens behind its wait window; an open goods window is only brought forward.
QWidget* goodsWait(Session&, QWidget* parent) {
    WindowHost* main = WindowHost::of(parent);
    if (!main || main->hostWidget()->findChild<GoodsWaitWindow*>()) return nullptr;  // none, or already on its way
    if (main->findWindow(QStringLiteral("Form_spbmdy"))) {
        main->openWindow(QStringLiteral("Form_spbmdy"));
        return nullptr;
    }
    QPointer<QWidget> guard(main->hostWidget());
    auto* wait = new GoodsWaitWindow(main->hostWidget(), [guard, main] {
        if (guard) main->openWindow(QStringLiteral("Form_spbmdy"));
    });
    wait->show();
    return nullptr;
}

// A window of its own beside the main window rather than a child in its work area: shown here, so the
// factory hands back no child window. Opening it again brings the open one forward; a re-login of an
// operator without its right closes it, as it does the child windows.
template <class W>
std::function<QWidget*(Session&, QWidget*)> topLevel(const QString& name, const QString& right) {
    return [name, right](Session& s, QWidget* parent) -> QWidget* {
        W* w = parent ? parent->findChild<W*>(name, Qt::FindDirectChildrenOnly) : nullptr;
        if (!w) {
            w = new W(s, parent);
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
    if (parent && parent->findChild<OpeningBalanceWaitWindow*>()) return nullptr;  // already on its way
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
    wait->show();
    return nullptr;
}

}  // namespace

const QList<WindowEntry>& windowTable() {
    static const QList<WindowEntry> table{
        {QStringLiteral("Form_set"), QStringLiteral("初始设置"), make<SettingsWindow>()},
        {QStringLiteral("Form_wlbmdy"), QStringLiteral("供应商设置"), dictionary(DictionaryKind::suppliers())},
        {QStringLiteral("Form_bmbmdy"), QStringLiteral("部门设置"), dictionary(DictionaryKind::departments())},
        {QStringLiteral("Form_spbmdy_wait"), QStringLiteral("商品设置"), goodsWait},
        // Opened by its wait window; listed for the re-check of rights after a re-login.
        {QStringLiteral("Form_spbmdy"), QStringLiteral("商品设置"), dictionary(DictionaryKind::goods())},
        {QStringLiteral("Form_spqclr_wait"), QStringLiteral("期初数据录入"), openingBalancesWait},
        {QStringLiteral("frmSprk"), QStringLiteral("填制入库单"), voucher(VoucherKind::stockIn())},
        {QStringLiteral("frmSprkth"), QStringLiteral("填制退货单"), voucher(VoucherKind::returns())},
        {QStringLiteral("frmSpcktb"), QStringLiteral("填制调拨单"), voucher(VoucherKind::transfer())},
        {QStringLiteral("frmSpckBs"), QStringLiteral("填制报损单"), voucher(VoucherKind::loss())},
        {QStringLiteral("Form_djcs"), QStringLiteral("单据查询"),
         [](Session& s, QWidget* p) -> QWidget* { return new VoucherQueryWindow(s, VoucherQueryWindow::Mode::Query, p); }},
        {QStringLiteral("Form_djhz"), QStringLiteral("单据汇总"),
         [](Session& s, QWidget* p) -> QWidget* { return new VoucherQueryWindow(s, VoucherQueryWindow::Mode::Summary, p); }},
        // The result windows the query and the summary open: listed for the re-check of rights after a
        // re-login (the query shows them through the main window under these names).
        {QStringLiteral("Form_csjg"), QStringLiteral("单据查询"), {}},
        {QStringLiteral("Form_hzjg"), QStringLiteral("单据汇总"), {}},
        {QStringLiteral("Form_sfjcxs_wait"), QStringLiteral("部门结存表"), openStockBalanceWithWait},
        {QStringLiteral("Frm_czyset"), QStringLiteral("操作员设置"), make<OperatorWindow>()},
        {QStringLiteral("Frm_czyrz"), QStringLiteral("操作员日志"), make<OperatorLogWindow>()},
        {QStringLiteral("frm_czy_password"), QStringLiteral("口令变更"),
         [](Session& s, QWidget* parent) -> QWidget* {
             PasswordWindow* w = PasswordWindow::open(s, parent);
             // The window changes the password of the operator it was opened for: another operator
             // logging in meanwhile does not inherit it.
             if (WindowHost* main = w ? WindowHost::of(parent) : nullptr)
                 main->whenLoggedIn(w, [w, opener = s.current_operator](const QString& now) {
                     if (now != opener) w->closeWindow();
                 });
             return w;
         }},
        {QStringLiteral("backup_data"), QStringLiteral("数据备份"),
         [](Session& s, QWidget* parent) -> QWidget* {
             backup_data(s, parent);
             return nullptr;
         }},
        {QStringLiteral("FrmstcsSET"), QStringLiteral("系统参数设置"),
         topLevel<ParameterWindow>(QStringLiteral("FrmstcsSET"), QStringLiteral("系统参数设置"))},
        {QStringLiteral("Frm_pathset"), QStringLiteral("选择数据库"), {}},
        {QStringLiteral("FrmStar"), QStringLiteral("数据库初始化"), make<InitialisationWindow>()},
        // The stock alerts and the ledger check.
        {StockAlertsWindow::kName, QStringLiteral("库存预警"), make<StockAlertsWindow>()},
        {LedgerCheckWindow::kName, QStringLiteral("账务检查"), make<LedgerCheckWindow>()},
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

void registerWindows(WindowHost& main) {
    for (const WindowEntry& e : windowTable())
        if (e.factory) main.registerWindow(e.name, e.factory);
}

}  // namespace tv
