/*
 * Maps window names to factories on the main window: the operator log window, plus one voucher
 * window for each voucher kind. Each factory builds its window with the session and parent it
 * receives.
 */
#include "app/windowregistry.h"

#include "admin/operatorlogwindow.h"
#include "shell/mainwindow.h"
#include "voucher/voucherkind.h"
#include "voucher/voucherwindow.h"

namespace tv {

void registerWindows(MainWindow& main) {
    main.registerWindow(QStringLiteral("Frm_czyrz"),
                        [](Session& s, QWidget* parent) -> QWidget* { return new OperatorLogWindow(s, parent); });
    // One voucher window per kind: stock-in, return, transfer, loss.
    for (const VoucherKind* kind : VoucherKind::all())
        main.registerWindow(kind->windowName, [kind](Session& s, QWidget* parent) -> QWidget* {
            // The kind is captured by pointer, so the entries of VoucherKind::all must outlive the
            // registered factories.
            return new VoucherWindow(s, *kind, parent);
        });
}

}  // namespace tv
