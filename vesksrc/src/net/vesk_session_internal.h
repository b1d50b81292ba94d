#pragma once
// Text helpers the dispatch, login and HTTP session sources share.

#include "vesksrc/vesk_types.h"

#include <cstddef>

// Percent-encodes what could split or rewrite a request line: blanks,
// control characters, "&", "#", "%", "+" and non-ASCII bytes; the rest stays.
// Returns the length, or -1 (out empty) when the result does not fit size.
int vesk_request_encode(const char* text, char* out, size_t size);
// A dotted address or a plain host name: letters, digits, "-" and ".",
// not starting with "-" or ".", and shorter than size.
bool vesk_host_is_plain(const char* host, size_t size);
// The part after the first "@", or "vesk" when there is none.
const char* vesk_domain_of(const char* number);
// Case-insensitive "HTTP/" at the start (a shorter text matches its prefix).
bool vesk_is_http_head(const char* data, int len);
// snprintf that reports truncation: the length, or -1.
int vesk_format(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
