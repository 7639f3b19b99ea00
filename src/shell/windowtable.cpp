#include "shell/windowtable.h"

#include "admin/operatorlogwindow.h"
#include "admin/parameterwindow.h"
#include "core/voucherkind.h"
#include "masterdata/openingbalancewaitwindow.h"
#include "masterdata/openingbalancewindow.h"
#include "reports/stockbalancewindow.h"
#include "shell/mainwindow.h"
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

// A window of its own beside the main window rather than a child in its work area: shown here, so the
// factory hands back no child window. Opening it again brings the open one forward; a re-login of an
// operator without its right closes it, as it does the child windows.
template <class W>
std::function<QWidget*(Session&, QWidget*)> topLevel(const QString& name, const QString& right) {
    return [name, right](Session& s, QWidget* parent) -> QWidget* {
        W* w = parent ? parent->findChild<W*>(name, Qt::FindDirectChildrenOnly) : nullptr;
        if (!w) {
            w = new W(s, parent);
            if (MainWindow* main = MainWindow::of(parent))
                QObject::connect(main, &MainWindow::loggedIn, w, [main, w, right] {
                    QAction* gate = main->action(right);
                    if (!gate || !gate->isEnabled()) w->close();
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
                if (MainWindow* m = owner ? MainWindow::of(owner) : nullptr) m->showWindow(QStringLiteral("Form_spqclr_wait"), w);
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
        {QStringLiteral("Form_set"), QStringLiteral("初始设置"), {}},
        {QStringLiteral("Form_wlbmdy"), QStringLiteral("供应商设置"), {}},
        {QStringLiteral("Form_bmbmdy"), QStringLiteral("部门设置"), {}},
        {QStringLiteral("Form_spbmdy_wait"), QStringLiteral("商品设置"), {}},
        {QStringLiteral("Form_spqclr_wait"), QStringLiteral("期初数据录入"), openingBalancesWait},
        {QStringLiteral("frmSprk"), QStringLiteral("填制入库单"), voucher(VoucherKind::stockIn())},
        {QStringLiteral("frmSprkth"), QStringLiteral("填制退货单"), voucher(VoucherKind::returns())},
        {QStringLiteral("frmSpcktb"), QStringLiteral("填制调拨单"), voucher(VoucherKind::transfer())},
        {QStringLiteral("frmSpckBs"), QStringLiteral("填制报损单"), voucher(VoucherKind::loss())},
        {QStringLiteral("Form_djcs"), QStringLiteral("单据查询"), {}},
        {QStringLiteral("Form_djhz"), QStringLiteral("单据汇总"), {}},
        {QStringLiteral("Form_sfjcxs_wait"), QStringLiteral("部门结存表"), openStockBalanceWithWait},
        {QStringLiteral("Frm_czyset"), QStringLiteral("操作员设置"), {}},
        {QStringLiteral("Frm_czyrz"), QStringLiteral("操作员日志"), make<OperatorLogWindow>()},
        {QStringLiteral("frm_czy_password"), QStringLiteral("口令变更"), {}},
        {QStringLiteral("backup_data"), QStringLiteral("数据备份"), {}},
        {QStringLiteral("FrmstcsSET"), QStringLiteral("系统参数设置"),
         topLevel<ParameterWindow>(QStringLiteral("FrmstcsSET"), QStringLiteral("系统参数设置"))},
        {QStringLiteral("Frm_pathset"), QStringLiteral("选择数据库"), {}},
        {QStringLiteral("FrmStar"), QStringLiteral("数据库初始化"), {}},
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

void registerWindows(MainWindow& main) {
    for (const WindowEntry& e : windowTable())
        if (e.factory) main.registerWindow(e.name, e.factory);
}

}  // namespace tv
