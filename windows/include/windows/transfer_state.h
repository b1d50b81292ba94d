#pragma once
// One upload or download at a time in the whole program: set on the UI thread
// when a transfer starts, cleared when it ends.

#include <atomic>

extern std::atomic<bool> g_transferBusy;
