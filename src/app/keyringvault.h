#pragma once
#include "core/session/passwordvault.h"

namespace tv {

// The desktop keyring (Secret Service, KWallet) through QtKeychain: one entry per server service under
// the program's name. A keyring that does not answer within a few seconds counts as none.
class KeyringVault final : public PasswordVault {
public:
    std::optional<QString> read(const QString& service) override;
    std::optional<Refusal> write(const QString& service, const QString& password) override;
    bool remove(const QString& service) override;
};

}  // namespace tv
