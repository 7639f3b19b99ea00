#pragma once
#include "core/terms/message.h"

#include <QString>
#include <optional>

namespace tv {

// Where a server password may be kept besides libpq's own ~/.pgpass and service file, and a database
// file's key: the desktop keyring, under the service name (or the file's entry name). The program installs one when it is built with keyring support;
// without one (and in tests, unless a test installs a double) passwords come from libpq alone.
class PasswordVault {
public:
    virtual ~PasswordVault() = default;
    // The password kept for the service; nullopt when there is none or the keyring cannot be reached.
    virtual std::optional<QString> read(const QString& service) = 0;
    // Keeps the password for the service; the refusal says why the keyring did not take it.
    virtual std::optional<Refusal> write(const QString& service, const QString& password) = 0;
    // Drops what is kept under the name; false when the keyring cannot be reached.
    virtual bool remove(const QString& service) {
        Q_UNUSED(service);
        return false;
    }

    // The installed vault; nullptr when there is none.
    static PasswordVault* instance();
    // Installs a vault (nullptr: none). The caller keeps ownership.
    static void install(PasswordVault* vault);
};

}  // namespace tv
