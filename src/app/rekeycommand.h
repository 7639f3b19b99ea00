#pragma once
#include <QString>
#include <cstdio>

namespace tv {

// `tallyvane --rekey --user NAME [--database FILE] [--key-file KEYFILE]`: gives a database file a new key
// (random, or the passphrase of KEYFILE) and keeps it on this machine. The operator's password is read
// from standard input; the operator needs the right 数据库初始化; the change is recorded in the operator
// log. A server's database has no key here and is refused.
class RekeyCommand {
public:
    // Exit code as the other commands'; *message: the result or the refusal, one line.
    static int run(std::FILE* in, const QString& user, const QString& database, const QString& key, QString* message);
};

}  // namespace tv
