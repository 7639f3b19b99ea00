#pragma once
#include "core/dictionarykind.h"

#include <QObject>
#include <QString>

namespace tv {

// What the rest of the program hears after a write is committed: a dictionary entry added, changed or
// removed; the stock changed (a voucher saved, edited, deleted, posted or unposted, opening balances
// stored or imported). The session holds one; the code that committed tells it, and the look-ups, the
// status bar's alert count and the open lists follow on their own instead of being refreshed one by one.
class ChangeNotices : public QObject {
    Q_OBJECT
public:
    using Kind = DictionaryKind::Id;

    void tellAdded(Kind kind, const QString& code);
    void tellModified(Kind kind, const QString& code);
    void tellRemoved(Kind kind, const QString& code);
    // Several entries of a kind at once (an import).
    void tellDictionary(Kind kind);
    void tellStock();

signals:
    void added(tv::DictionaryKind::Id kind, const QString& code);
    void modified(tv::DictionaryKind::Id kind, const QString& code);
    void removed(tv::DictionaryKind::Id kind, const QString& code);
    // Any change of a dictionary's entries.
    void changed(tv::DictionaryKind::Id kind);
    // What a store holds may be different.
    void stockChanged();
};

}  // namespace tv
