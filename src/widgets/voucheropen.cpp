/*
 * Opens a stored voucher in the window for its kind after checking the header id and the
 * operator's right. An empty or unknown kind returns false with no message; a missing header or
 * missing right is told in a message box. The window is opened through the main window, and its
 * invokable showVoucher is asked to show the voucher; its bool result is returned.
 */
#include "widgets/voucheropen.h"

#include "core/terms/voucherkind.h"
#include "widgets/childwindow.h"
#include "widgets/prompter.h"

#include <QHash>
#include <QMdiSubWindow>

namespace tv {

bool openVoucherWindow(QWidget* from, const QString& bj, qint64 codeId) {
    const VoucherKind* kind = bj.isEmpty() ? nullptr : VoucherKind::byBj(bj);
    if (!kind) return false;
    // A zero codeId means the lines have no voucher header.
    if (codeId == 0) {
        msgBox(QStringLiteral("这些分录没有单据表头，不能打开单据！"), MsgIcon::Exclamation, MsgButtons::Ok, from);
        return false;
    }
    static const QHash<QString, QString> rights{{QStringLiteral("1"), QStringLiteral("填制入库单")},
                                                {QStringLiteral("2"), QStringLiteral("填制退货单")},
                                                {QStringLiteral("5"), QStringLiteral("填制调拨单")},
                                                {QStringLiteral("6"), QStringLiteral("填制报损单")},
                                                {QStringLiteral("7"), QStringLiteral("填制盘盈单")}};
    WindowHost* host = WindowHost::of(from);
    if (!host) return false;
    // A kind absent from rights looks up an empty right name, and holdsRight's answer for that
    // decides.
    if (!host->holdsRight(rights.value(bj))) {
        msgBox(QStringLiteral("没有“%1”的权限，不能打开单据！").arg(rights.value(bj)), MsgIcon::Exclamation, MsgButtons::Ok,
               from);
        return false;
    }
    bool shown = false;
    // guarded reports an error; shown stays false when opening fails or throws.
    guarded(from, [&] {
        QMdiSubWindow* sub = host->openWindow(kind->windowName);
        QWidget* w = sub ? sub->widget() : nullptr;
        // The method is called by name, so a widget without an invokable showVoucher leaves shown
        // false.
        if (w) QMetaObject::invokeMethod(w, "showVoucher", Q_RETURN_ARG(bool, shown), Q_ARG(qint64, codeId));
    });
    return shown;
}

}  // namespace tv
