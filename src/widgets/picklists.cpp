/*
 * Opens each pick-list as a modal dialog through the prompter and turns its answer into an
 * optional: empty when the dialog is not accepted, otherwise the dialog's choice. The three flat
 * lists share one helper that differs only by the list kind passed to FlatPickDialog. The goods
 * tree and the short-code list each run their own dialog the same way.
 */
#include "widgets/picklists.h"

#include "widgets/prompter.h"
#include "widgets/flatpickdialog.h"
#include "widgets/goodstreedialog.h"
#include "widgets/shortcodedialog.h"

namespace tv {

namespace {

std::optional<PickResult> runFlat(Session& session, FlatPickDialog::List list, QWidget* parent) {
    FlatPickDialog dlg(session, list, parent);
    // Going through Prompter::instance() lets an installed test prompter answer the dialog; any
    // result other than Accepted yields nullopt.
    if (Prompter::instance().exec(dlg) != QDialog::Accepted) return std::nullopt;
    return dlg.choice();
}

}  // namespace

std::optional<PickResult> pickSupplier(Session& session, QWidget* parent) {
    return runFlat(session, FlatPickDialog::List::Suppliers, parent);
}

std::optional<PickResult> pickPurchasingDept(Session& session, QWidget* parent) {
    return runFlat(session, FlatPickDialog::List::PurchasingDepts, parent);
}

std::optional<PickResult> pickUsingDept(Session& session, QWidget* parent) {
    return runFlat(session, FlatPickDialog::List::UsingDepts, parent);
}

std::optional<PickResult> pickGoods(Session& session, QWidget* parent) {
    GoodsTreeDialog dlg(session, parent);
    if (Prompter::instance().exec(dlg) != QDialog::Accepted) return std::nullopt;
    return dlg.choice();
}

std::optional<QString> pickShortCode(const RecordSet& goods, QWidget* parent) {
    ShortCodeDialog dlg(goods, parent);
    if (Prompter::instance().exec(dlg) != QDialog::Accepted) return std::nullopt;
    const std::optional<QString>& c = dlg.choice();
    // An accepted dialog with no choice, or with an empty name, counts as cancelled, so a caller
    // never receives an empty string.
    if (!c || c->isEmpty()) return std::nullopt;
    return c;
}

}  // namespace tv
