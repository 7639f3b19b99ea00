/*
 * Every picker here returns std::nullopt without showing anything, so a caller of pickSupplier,
 * pickGoods or the others takes its path for nothing picked.
 */
#include "voucher/picklists.h"

#include "shell/session.h"

namespace tv {

std::optional<PickResult> pickSupplier(Session&, QWidget*) { return std::nullopt; }
std::optional<PickResult> pickPurchasingDept(Session&, QWidget*) { return std::nullopt; }
std::optional<PickResult> pickUsingDept(Session&, QWidget*) { return std::nullopt; }
std::optional<PickResult> pickGoods(Session&, QWidget*) { return std::nullopt; }
std::optional<QString> pickShortCode(const RecordSet&, QWidget*) { return std::nullopt; }

}  // namespace tv
