#pragma once
#include <QString>

namespace tv::passwordhash {

// Argon2id hash of the password in libsodium's string form.
QString hash(const QString& password);
// True when the typed text hashes to the stored value. A Null or empty stored value matches nothing.
bool verify(const QString& stored, const QString& typed);

}  // namespace tv::passwordhash
