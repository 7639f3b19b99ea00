/*
 * Keeps the one program-wide waiter pointer that install() sets and current() returns.
 */
#include "store/serverwait.h"

namespace tv {

namespace {
ServerWait* g_wait = nullptr;
}

ServerWait* ServerWait::current() { return g_wait; }

void ServerWait::install(ServerWait* wait) { g_wait = wait; }

}  // namespace tv
