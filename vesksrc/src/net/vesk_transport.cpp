// The text helpers of the transports: request encoding, host names,
// domains, response heads and bounded formatting.
#include "vesk_session_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

int vesk_request_encode(const char* text, char* out, size_t size) {
    static const char hex[] = "0123456789ABCDEF";
    if (!out || size == 0) return -1;
    size_t len = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        unsigned char c = *p;
        bool escape = c <= ' ' || c >= 0x7F || c == '&' || c == '#' || c == '%' || c == '+';
        size_t need = escape ? 3 : 1;
        if (len + need >= size) {
            out[0] = '\0';
            return -1;
        }
        if (escape) {
            out[len++] = '%';
            out[len++] = hex[c >> 4];
            out[len++] = hex[c & 15];
        } else {
            out[len++] = static_cast<char>(c);
        }
    }
    out[len] = '\0';
    return static_cast<int>(len);
}

bool vesk_host_is_plain(const char* host, size_t size) {
    if (!host || !*host || *host == '-' || *host == '.') return false;
    size_t n = 0;
    for (const char* p = host; *p; ++p, ++n) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.';
        if (!ok || n + 1 >= size) return false;
    }
    return true;
}

const char* vesk_domain_of(const char* number) {
    const char* at = number ? strchr(number, '@') : nullptr;
    return at && at[1] ? at + 1 : "vesk";
}

bool vesk_is_http_head(const char* data, int len) {
    if (!data || len <= 0) return false;
    return strncasecmp(data, "HTTP/", len < 5 ? static_cast<size_t>(len) : 5) == 0;
}

int vesk_format(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        if (size) out[0] = '\0';
        return -1;
    }
    return n;
}
