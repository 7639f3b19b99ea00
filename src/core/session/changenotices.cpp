/*
 * Each tell method emits its specific signal first and then the broad one (changed for a
 * dictionary, stockChanged for vouchers, opening balances and periods), so the broad signal is
 * sent after the specific one. tellStocktake emits only its own signal.
 */
#include "core/session/changenotices.h"

namespace tv {

void ChangeNotices::tellAdded(Kind kind, const QString& code) {
    emit added(kind, code);
    emit changed(kind);
}

void ChangeNotices::tellModified(Kind kind, const QString& code) {
    emit modified(kind, code);
    emit changed(kind);
}

void ChangeNotices::tellRemoved(Kind kind, const QString& code) {
    emit removed(kind, code);
    emit changed(kind);
}

void ChangeNotices::tellDictionary(Kind kind) { emit changed(kind); }

void ChangeNotices::tellVouchers(const QString& bj) {
    emit vouchersChanged(bj);
    emit stockChanged();
}

void ChangeNotices::tellOpening() { emit stockChanged(); }

void ChangeNotices::tellPeriods() {
    emit periodsChanged();
    emit stockChanged();
}

void ChangeNotices::tellStocktake(qint64 id) { emit stocktakeChanged(id); }

// Every signal goes out once: changed for the three dictionary kinds, then an empty bj and a
// stocktake id of 0 in place of a particular kind or count.
void ChangeNotices::tellEverything() {
    for (const Kind k : {Kind::Departments, Kind::Goods, Kind::Suppliers}) emit changed(k);
    emit vouchersChanged(QString());
    emit periodsChanged();
    emit stocktakeChanged(0);
    emit stockChanged();
}

}  // namespace tv
