#pragma once
#include <QString>
#include <QtGlobal>

class QWidget;

namespace tv {

// Opens a stored voucher (code.id, of kind bj) in its voucher window, for an operator holding that
// window's right; what stops it (no header, no right) is told. False when it was not shown. The lists
// that name vouchers (账务检查, 商品收发走势) open them on a double click through it.
bool openVoucherWindow(QWidget* from, const QString& bj, qint64 codeId);

}  // namespace tv
