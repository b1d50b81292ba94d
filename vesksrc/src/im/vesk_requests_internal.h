#pragma once
// Helpers the request files share.

#include <iksemel.h>

#include "vesksrc/vesk_requests.h"
#include "vesksrc/vesk_types.h"

namespace vesk_requests {

// The identifier as the service takes it: "@vesk" appended when it has no
// "@". False (out empty) for a null or empty identifier, or one that does not
// fit 63 characters.
bool full_id(const char* identifier, char out[VESK_ID_MAX]);
// Copies text when it fits; false (out empty) otherwise.
bool copy_fit(char* out, size_t size, const char* text);

// Stanzas sent between begin and end leave together: in HTTP mode the body
// is held back and posted once at the end. Groups nest.
int group_begin(vesk_agent* agent);
void group_end(vesk_agent* agent, int token);

// Sends a built stanza; 0 when it went out.
int send(vesk_agent* agent, iks* node);
// A child with that text (none for null or empty text); false when memory ran short.
bool add_text(iks* parent, const char* name, const char* text);

// The user's number: the login identifier up to its "@".
void own_number(const vesk_agent* agent, char* out, size_t size);

} // namespace vesk_requests
