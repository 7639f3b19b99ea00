#pragma once
#include "store/dberror.h"

#include <QString>

namespace tv {

// The engine's unspecified-error number: show_error asks for the input again for it.
constexpr int kDataErrorNumber = -2147467259;

// What the operator is told about an engine error that is no fault of the input and ends no program:
// another program's lock, a read-only database, a full disk, a failing disk or share. Says what
// happened and that nothing was saved. Empty for the other kinds (show_error's own texts).
QString storeErrorText(const DbError& error);

// True for errors in the data the operator entered (a constraint or a value of the wrong type).
bool isDataError(const DbError& error);

}  // namespace tv
