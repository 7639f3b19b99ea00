#include "printing/voucherprint.h"

#include "shell/prompter.h"

namespace tv {

// Replaced by the report engine's voucher form.
void print_set(Session&, const VoucherPrintInput&, int, QWidget* parent) {
    msgBox(QStringLiteral("打印功能尚未完成"), MsgIcon::Information, MsgButtons::Ok, parent);
}

}  // namespace tv
