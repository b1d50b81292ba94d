#pragma once
// Every blocking connect, poll, read or write of the connection code passes
// here first: a thread that holds the agent lock never waits on the network.

// Called (debug builds only) with the place of a wait that was about to run
// with the agent lock held. The default one says where and aborts.
using LockedWaitHandler = void (*)(const char* where);

// Installs the handler (null: the default) and gives the one before.
LockedWaitHandler SetLockedWaitHandler(LockedWaitHandler handler);

#ifdef NDEBUG
inline void CheckNoLockHeld(const char*) {}
#else
void CheckNoLockHeld(const char* where);
#endif
