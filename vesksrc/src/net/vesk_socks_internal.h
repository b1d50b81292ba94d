#pragma once
// What the SOCKS client and the proxy socket share.

#include <cstddef>

// Copies a host, user or password into its fixed field. Null and texts that
// do not fit leave the field empty rather than cut.
void vesk_socks_copy_field(char* field, size_t capacity, const char* text);
