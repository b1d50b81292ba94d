// Where sends, received bytes and ticks go: the dispatch reply first, then
// the HTTP session or the XML stream over TCP with its keep-alive.
#include "vesk_session_internal.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_dispatch.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Returns the length without the terminator, or -1 with an empty out when the text does not fit
// whole. "a b" becomes "a%20b", which returns 5 and needs a size of at least 6.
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

// Accepts letters, digits, '-' and '.', with neither of the last two in front. The size is that of
// the buffer meant for the name, terminator included, so a name of 3 characters needs 4.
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
    // The result points into number, so it lives no longer than that string; without text after
    // the '@' it is a constant.
    return at && at[1] ? at + 1 : "vesk";
}

bool vesk_is_http_head(const char* data, int len) {
    if (!data || len <= 0) return false;
    // Fewer than five bytes are compared as far as they go, so "HT" already counts as a head.
    return strncasecmp(data, "HTTP/", len < 5 ? static_cast<size_t>(len) : 5) == 0;
}

int vesk_format(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    // vsnprintf returns the length it would have needed; a cut text is emptied so that no caller
    // sends half of it.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        if (size) out[0] = '\0';
        return -1;
    }
    return n;
}

int vesk_agent_send_hook(void* user_data, vesk_socket, const char* data, int len, int) {
    auto* a = static_cast<vesk_agent*>(user_data);
    if (a->http_mode) return vesk_http_send_hook(a, data, len);
    return vesk_agent_transport_send(a, data, len);
}

int vesk_agent_transport_send(vesk_agent* a, const char* data, int len) {
    if (a->http_mode) return vesk_http_transport_send(a, data, len);
    // Any send over the stream restarts the keep-alive count, even when no send callback is set.
    a->idle_ticks = 0;
    if (!a->send_cb) return 0;
    int sent = a->send_cb(nullptr, 0, a->socket, data, len, a->user_data);
    // Part of a stanza on the wire is as bad as none.
    return sent == len ? sent : -1;
}

int vesk_agent_recv(vesk_agent* a, const char* data, int len) {
    if (!a || !data || len <= 0) return 0;
    // The length is tested as well because the head check alone accepts a shorter prefix.
    if (a->dispatch_pending == 1 && len >= 5 && vesk_is_http_head(data, len)) {
        // The pending state is cleared before the reply is handled, so whatever the handler sets
        // in these fields is kept.
        a->dispatch_pending = 0;
        a->request_len = 0;
        a->request_stamp = 0;
        if (a->http_mode && a->reset_cb) a->reset_cb(a->user_data);
        vesk_agent_on_dispatch(a, data, len);
        return 0;
    }
    if (a->http_mode) return vesk_http_recv(a, data, len);
    if (!a->parser) return 0;
    int rc = vesk_iks::iks_stream_parse(a->parser, data, static_cast<size_t>(len));
    if (rc == IKS_BADXML) {
        VESK_LOG("xml: bad input at byte %lu, line %lu", iks_nr_bytes(a->parser->parser),
                 iks_nr_lines(a->parser->parser));
        // The stream is closed towards the server, and the parser's error still goes back to the
        // caller.
        vesk_agent_send_raw(a, "</stream:stream>");
    }
    return rc;
}

int vesk_agent_keepalive(vesk_agent* a) {
    // Works only in HTTP mode with a session id; the blank of the TCP stream is sent by the tick
    // instead.
    if (!a || !a->http_mode || !a->sid[0]) return 0;
    return vesk_agent_send_raw(a, " ");
}

int vesk_agent_tick(vesk_agent* a) {
    if (!a) return 0;
    ++a->tick_count;
    ++a->idle_ticks;
    if (a->http_mode) {
        // The product is taken in long long so that a large multiplier or idle count cannot
        // overflow an int.
        vesk_http_tick(a);
    } else if (static_cast<long long>(a->tick_multiplier) * a->idle_ticks >= VESK_KEEPALIVE_TICKS) {
        // A single blank keeps the stream alive; sending it restarts the count.
        vesk_agent_send_raw(a, " ");
    }
    vesk_timer_tick(&a->timer);
    return 0;
}
