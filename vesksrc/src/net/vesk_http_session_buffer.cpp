// The body buffer of the HTTP session: stanzas collected behind a fixed
// reserve, so the POST header can be written in front of them without moving
// them.
#include "vesk_session_internal.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_session.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kOpen[] = "<jabber>";
constexpr char kClose[] = "</jabber>";
constexpr int kOpenLen = sizeof kOpen - 1;
constexpr int kCloseLen = sizeof kClose - 1;

void copyField(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap) : 0;
    if (n >= cap) n = 0;
    memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

} // namespace

vesk_http_buffer* vesk_http_buffer_create(int size) {
    auto* b = static_cast<vesk_http_buffer*>(vesk_port_calloc(sizeof(vesk_http_buffer)));
    if (!b) return nullptr;
    if (size <= VESK_HTTP_HEADER_RESERVE) size = VESK_HTTP_HEADER_RESERVE + 1;
    b->data = static_cast<char*>(vesk_port_calloc(static_cast<size_t>(size)));
    if (!b->data) {
        vesk_port_free(b);
        return nullptr;
    }
    b->capacity = size;
    vesk_http_buffer_reset(b);
    return b;
}

void vesk_http_buffer_free(vesk_http_buffer* b) {
    if (!b) return;
    vesk_port_free(b->data);
    vesk_port_free(b);
}

int vesk_http_buffer_set_target(vesk_http_buffer* b, const char* sid, const char* host, int port) {
    if (!b) return -1;
    bool fits = sid && host && strnlen(sid, sizeof b->sid) < sizeof b->sid &&
                strnlen(host, sizeof b->host) < sizeof b->host;
    copyField(b->sid, sizeof b->sid, fits ? sid : "");
    copyField(b->host, sizeof b->host, fits ? host : "");
    b->port = static_cast<uint16_t>(fits ? port : 0);
    return fits ? 0 : -1;
}

int vesk_http_buffer_append(vesk_http_buffer* b, const void* data, int n) {
    if (!b || !b->data || n < 0 || (n > 0 && !data)) return -1;
    if (n > INT_MAX - 1 - b->used) {
        vesk_http_buffer_reset(b);
        return -1;
    }
    int needed = b->used + n + 1;
    if (needed > b->capacity) {
        int grown = b->capacity > INT_MAX / 2 ? INT_MAX : b->capacity * 2;
        int size = grown > needed ? grown : needed;
        char* block = static_cast<char*>(vesk_port_calloc(static_cast<size_t>(size)));
        if (!block) {
            vesk_http_buffer_reset(b);
            return -1;
        }
        memcpy(block, b->data, static_cast<size_t>(b->used));
        vesk_port_free(b->data);
        b->data = block;
        b->capacity = size;
    }
    if (n > 0) memcpy(b->data + b->used, data, static_cast<size_t>(n));
    b->used += n;
    b->data[b->used] = '\0';
    b->empty = 0;
    return 0;
}

const char* vesk_http_post_header(vesk_http_buffer* b, const char* extra, int absolute) {
    if (!b || b->empty || b->used <= VESK_HTTP_HEADER_RESERVE) return nullptr;
    // "<jabber>", the stanzas and "</jabber>".
    int length = b->used - VESK_HTTP_HEADER_RESERVE + kOpenLen + kCloseLen;
    char sid[sizeof b->sid * 3];
    if (vesk_request_encode(b->sid, sid, sizeof sid) < 0) return nullptr;
    if (!extra) extra = "";
    char head[VESK_HTTP_HEADER_RESERVE + 1];
    int n = absolute
                ? vesk_format(head, sizeof head, "POST http://%s:%d/raw.xml?sid=%s HTTP/1.1\r\n",
                              b->host, b->port, sid)
                : vesk_format(head, sizeof head, "POST /raw.xml?sid=%s HTTP/1.1\r\n", sid);
    if (n < 0) return nullptr;
    int m = vesk_format(head + n, sizeof head - static_cast<size_t>(n),
                        "Host: %s:%d\r\nUser-Agent: %s\r\n%sX-Online-Host: %s:%d\r\n"
                        "Content-Type: text/xml\r\nContent-Length: %10d \r\n\r\n%s",
                        b->host, b->port, VESK_USER_AGENT, extra, b->host, b->port, length, kOpen);
    if (m < 0 || n + m > VESK_HTTP_HEADER_RESERVE) return nullptr;
    if (vesk_http_buffer_append(b, kClose, kCloseLen) != 0) return nullptr;
    char* start = b->data + VESK_HTTP_HEADER_RESERVE - (n + m);
    memcpy(start, head, static_cast<size_t>(n + m));
    return start;
}

void vesk_http_buffer_reset(vesk_http_buffer* b) {
    if (!b || !b->data) return;
    memset(b->data, '0', VESK_HTTP_HEADER_RESERVE);
    b->data[VESK_HTTP_HEADER_RESERVE] = '\0';
    b->used = VESK_HTTP_HEADER_RESERVE;
    b->empty = 1;
}

int vesk_http_buffer_is_empty(const vesk_http_buffer* b) {
    return !b || b->empty ? 1 : 0;
}
