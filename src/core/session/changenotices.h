#pragma once
#include "core/terms/dictionarykind.h"

#include <QObject>
#include <QString>

namespace tv {

// What the rest of the program hears after a write is committed: a dictionary entry added, changed or
// removed; the vouchers of a kind changed (saved, edited, deleted, posted or unposted); the opening
// balances stored or imported; a period closed or reopened; everything (the database initialised). The
// session holds one; the code that committed tells it, and the look-ups, the status bar's alert count and
// the open lists (dictionary windows, voucher windows' header lists, the alerts, the stocktakes) follow on their own
// instead of being refreshed one by one. Each of vouchers, opening balances, periods and everything also
// counts as a change of the stock.
class ChangeNotices : public QObject {
    Q_OBJECT
public:
    using Kind = DictionaryKind::Id;

    void tellAdded(Kind kind, const QString& code);
    void tellModified(Kind kind, const QString& code);
    void tellRemoved(Kind kind, const QString& code);
    // Several entries of a kind at once (an import).
    void tellDictionary(Kind kind);
    // The vouchers of the kind with that stored mark (bj) changed.
    void tellVouchers(const QString& bj);
    // Opening balances stored or imported.
    void tellOpening();
    // A period closed or reopened.
    void tellPeriods();
    // A stocktake started, counted, completed or voided (id: the count's stocktake.id).
    void tellStocktake(qint64 id);
    // The database initialised: every dictionary, voucher and balance may be gone.
    void tellEverything();

signals:
    void added(tv::DictionaryKind::Id kind, const QString& code);
    void modified(tv::DictionaryKind::Id kind, const QString& code);
    void removed(tv::DictionaryKind::Id kind, const QString& code);
    // Any change of a dictionary's entries.
    void changed(tv::DictionaryKind::Id kind);
    void vouchersChanged(const QString& bj);
    void periodsChanged();
    void stocktakeChanged(qint64 id);
    // What a store holds may be different.
    void stockChanged();
};

}  // namespace tv
