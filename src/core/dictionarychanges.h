#pragma once
#include "core/dictionarykind.h"

#include <QObject>
#include <QString>

namespace tv {

// What a dictionary store, change or delete tells the rest of the program: the open windows and the
// look-ups listen here instead of being refreshed one by one by the window that stored. The session
// holds one; a window that stored an entry tells it, the look-ups follow on their own.
class DictionaryChanges : public QObject {
    Q_OBJECT
public:
    using Kind = DictionaryKind::Id;

    void tellAdded(Kind kind, const QString& code);
    void tellModified(Kind kind, const QString& code);
    void tellRemoved(Kind kind, const QString& code);

signals:
    void added(tv::DictionaryKind::Id kind, const QString& code);
    void modified(tv::DictionaryKind::Id kind, const QString& code);
    void removed(tv::DictionaryKind::Id kind, const QString& code);
    // Any of the three.
    void changed(tv::DictionaryKind::Id kind);
};

}  // namespace tv
