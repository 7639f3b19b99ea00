/*
 * Each tell method emits its own signal with the code, then changed, so listeners of changed hear
 * all three.
 */
#include "core/dictionarychanges.h"

namespace tv {

void DictionaryChanges::tellAdded(Kind kind, const QString& code) {
    emit added(kind, code);
    emit changed(kind);
}

void DictionaryChanges::tellModified(Kind kind, const QString& code) {
    emit modified(kind, code);
    emit changed(kind);
}

void DictionaryChanges::tellRemoved(Kind kind, const QString& code) {
    emit removed(kind, code);
    emit changed(kind);
}

}  // namespace tv
