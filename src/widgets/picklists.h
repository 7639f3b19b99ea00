#pragma once
#include "store/recordset.h"
#include "widgets/pickresult.h"

#include <QString>
#include <optional>

class QWidget;

namespace tv {

class Session;

// The flat lists re-read their login record set (Session::rs_gysbm / rs_cgbm / rs_lybm) first.
std::optional<PickResult> pickSupplier(Session& session, QWidget* parent = nullptr);        // Form_gysbm
std::optional<PickResult> pickPurchasingDept(Session& session, QWidget* parent = nullptr);  // Form_cgbm
std::optional<PickResult> pickUsingDept(Session& session, QWidget* parent = nullptr);       // Form_Lybm
// Goods code tree: only active goods items can be chosen; a category node keeps the dialog open.
std::optional<PickResult> pickGoods(Session& session, QWidget* parent = nullptr);           // Form_spbmcz
// Short-code choice among the given goods rows (column "name"); returns the chosen name.
std::optional<QString> pickShortCode(const RecordSet& goods, QWidget* parent = nullptr);    // Form_spjm

}  // namespace tv
