/*
 * Turns each kind of committed write into signals, so listeners can follow one entry or only hear
 * that a dictionary or the stock changed.
 */
#include "core/changenotices.h"

namespace tv {

// Emits the entry's own signal first, then changed for its kind.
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

void ChangeNotices::tellStock() { emit stockChanged(); }

}  // namespace tv
