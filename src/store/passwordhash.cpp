/*
 * Hashes passwords and checks typed passwords against stored hashes with libsodium's Argon2id
 * string functions, starting the library once on first use.
 */
#include "store/passwordhash.h"

#include "store/dberror.h"

#include <sodium.h>

namespace tv::passwordhash {

namespace {
void init() {
    // sodium_init returns 1 when already started, so >= 0 accepts both cases. The cached result
    // means a failure is never retried.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw DbError(-1, QStringLiteral("libsodium 初始化失败"));
}
}  // namespace

QString hash(const QString& password) {
    init();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits keep the login quick on an office machine.
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(-1, QStringLiteral("口令加密失败"));
    return QString::fromLatin1(out);
}

bool verify(const QString& stored, const QString& typed) {
    if (stored.isEmpty()) return false;
    init();
    const QByteArray s = stored.toLatin1();
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), pw.constData(), pw.size()) == 0;
}

}  // namespace tv::passwordhash
