/*
 * Reports a wait attempted under the agent lock to a replaceable handler, kept in an atomic so
 * that threads can check while another installs one.
 */
#include "network_wait.h"

#include "app/agent_session.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

void AbortLockedWait(const char* where) {
    std::fprintf(stderr, "network wait with the agent lock held: %s\n", where);
    std::abort();
}

std::atomic<LockedWaitHandler> g_handler{&AbortLockedWait};

} // namespace

LockedWaitHandler SetLockedWaitHandler(LockedWaitHandler handler) {
    // Null becomes the default here, so g_handler can be called without a test.
    return g_handler.exchange(handler ? handler : &AbortLockedWait);
}

#ifndef NDEBUG
void CheckNoLockHeld(const char* where) {
    if (CAgentSession::ThisThreadHoldsLock()) g_handler.load()(where);
}
#endif
