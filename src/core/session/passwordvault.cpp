/*
 * Keeps the installed vault in one file-level pointer that it does not own; null until install.
 */
#include "core/session/passwordvault.h"

namespace tv {

namespace {
PasswordVault* g_vault = nullptr;
}

PasswordVault* PasswordVault::instance() { return g_vault; }
void PasswordVault::install(PasswordVault* vault) { g_vault = vault; }

}  // namespace tv
