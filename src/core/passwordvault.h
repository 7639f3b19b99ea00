#pragma once
#include <QString>
#include <optional>

namespace tv {

// Where a server password may be kept besides libpq's own ~/.pgpass and service file: the desktop
// keyring, under the service name. The program installs one when it is built with keyring support;
// without one (and in tests, unless a test installs a double) passwords come from libpq alone.
class PasswordVault {
public:
    virtual ~PasswordVault() = default;
    // The password kept for the service; nullopt when there is none or the keyring cannot be reached.
    virtual std::optional<QString> read(const QString& service) = 0;
    // Keeps the password for the service; false with the reason when the keyring refused.
    virtual bool write(const QString& service, const QString& password, QString* error) = 0;

    // The installed vault; nullptr when there is none.
    static PasswordVault* instance();
    // Installs a vault (nullptr: none). The caller keeps ownership.
    static void install(PasswordVault* vault);
};

}  // namespace tv
