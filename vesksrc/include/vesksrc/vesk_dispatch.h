#pragma once
// The dispatch exchange: the request that asks which server serves an
// account, and its reply, which sets the server address and the stored
// dispatch values and ends in vesk_dispatch_cb.

#include "vesksrc/vesk_types.h"

// Used when no dispatch host was set.
constexpr char VESK_DEFAULT_DISPATCH_HOST[] = "127.0.0.1";
// Size of the work buffer an item of the reply is copied into.
constexpr int VESK_DISPATCH_WORK = 4096;

// Sends the dispatch request for the number. 0, or -1 when a value does not
// fit or the dispatch host is no host name (nothing is sent then).
int vesk_agent_dispatch(vesk_agent* agent, const char* number, const char* version,
                        const char* type);
// Handles the reply (status line, header and body, not NUL-terminated).
void vesk_agent_on_dispatch(vesk_agent* agent, const char* data, int len);
