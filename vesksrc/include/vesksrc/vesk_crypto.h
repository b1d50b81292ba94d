#pragma once
// Upper-case hex, the form in which digests and cipher text leave the
// library, and the client key the TCP login returns to the server.

#include <cstddef>
#include <cstdint>

#include "vesksrc/vesk_types.h"

// "%02X" for each byte, in byte order, and a NUL. Returns 2n, or 0 with an
// empty output when 2n + 1 characters do not fit outsize.
size_t vesk_hex_upper(const void* data, size_t n, char* out, size_t outsize);

constexpr int VESK_CLIENT_KEY_TABLES = 3;
constexpr int VESK_CLIENT_KEY_POSITIONS = 32;

// The position tables, one per leading digit "1", "2", "3": the agent takes
// its copy at creation.
void vesk_client_key_tables(uint8_t tables[VESK_CLIENT_KEY_TABLES][VESK_CLIENT_KEY_POSITIONS]);

// The client key of a server text: the MD5 of the text's characters at the
// positions of the table its first character picks, as 32 hex digits. 0, or
// -1 (out untouched) for a null text, one under 32 characters, or one that
// does not begin with "1", "2" or "3".
int vesk_client_key_derive(const uint8_t tables[VESK_CLIENT_KEY_TABLES][VESK_CLIENT_KEY_POSITIONS],
                           const char* text, char out[33]);

// Derives the agent's client_key from the server text; leaves it unchanged
// when the text gives no key.
void vesk_agent_derive_client_key(vesk_agent* agent, const char* text);
