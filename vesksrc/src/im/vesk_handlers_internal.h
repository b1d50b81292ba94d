#pragma once
// Helpers the handler files share.

#include <cstddef>

#include <iksemel.h>

#include "vesksrc/vesk_types.h"

namespace vesk_handlers {

// The packet comes from the server itself or from the own account.
bool from_server_or_self(const vesk_agent* agent, const ikspak* pak);
// The packet comes from the server itself: no sender, or a sender without a
// user part whose server is the session's domain.
bool from_server(const vesk_agent* agent, const ikspak* pak);
// The text behind the "@" of an identifier, or null without one.
const char* domain_of(const char* identifier);
// Bounded copy that always terminates.
void copy_text(char* out, size_t size, const char* text);
// The child element with that name and "xmlns", or null.
iks* child_with_ns(iks* x, const char* name, const char* xmlns);
// The user's own message leaves the service when a receiver is a zone contact
// or has none of the service's domains: it is then flagged VESK_MSG_OUTSIDE.
void mark_own_outside(const vesk_agent* agent, vesk_msg* msg);

} // namespace vesk_handlers
