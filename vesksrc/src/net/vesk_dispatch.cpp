// The dispatch exchange's texts: the request that asks which server serves
// an account, and the reading of its reply.
#include "vesk_dispatch_reply.h"

#include "vesk_session_internal.h"
#include "vesksrc/vesk_dispatch.h"
#include "vesksrc/vesk_session.h"
#include "vesksrc/vesk_util.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr long kPortMax = 65535;

bool startsNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Decimal digits at the start; none give 0. Values past max are -1.
long number(const char* text, long max) {
    long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        if (v > max) return -1;
    }
    return v;
}

long clampedNumber(const char* text, long max) {
    long v = number(text, max);
    return v < 0 ? max : v;
}

// An item without "=" has the empty value at its own end: the url's value
// is trimmed in place, which a shared literal would not survive.
const char* valueOf(const char* item) {
    const char* eq = strchr(item, '=');
    return eq ? eq + 1 : item + strlen(item);
}

// 1 when read, 0 when the value has no ":" (the target stays), -1 when the
// host is no plain host name or does not fit cap, or the port is no port.
int hostPort(const char* value, size_t cap, vesk_dispatch_host* out) {
    const char* colon = strchr(value, ':');
    if (!colon) return 0;
    size_t n = static_cast<size_t>(colon - value);
    if (n == 0 || n >= cap) return -1;
    char host[64];
    if (n >= sizeof host) return -1;
    memcpy(host, value, n);
    host[n] = '\0';
    long port = number(colon + 1, kPortMax);
    if (!vesk_host_is_plain(host, cap) || port < 0) return -1;
    out->host = value;
    out->host_len = n;
    out->port = port;
    return 1;
}

// Reads the items of the body (cut at "&" in place). false for a value that
// does not fit where it goes.
bool readItems(const vesk_dispatch_fields* f, char* body, vesk_dispatch_reply* r) {
    char* items[2] = {nullptr, nullptr};
    char* p = body;
    auto next = [&p]() -> char* {
        while (*p == '&')
            ++p;
        if (!*p) return nullptr;
        char* item = p;
        char* amp = strchr(p, '&');
        if (amp) {
            *amp = '\0';
            p = amp + 1;
        } else {
            p += strlen(p);
        }
        return item;
    };
    items[0] = next();
    while (items[0]) {
        char* item = items[0];
        items[0] = next();
        if (strlen(item) >= static_cast<size_t>(VESK_DISPATCH_WORK)) return false;
        const char* v = valueOf(item);
        int rc = 1;
        if (startsNoCase(item, "id")) {
            if (strlen(v) >= f->id) return false;
            r->id = v;
        } else if (startsNoCase(item, "password")) {
            if (strlen(v) >= f->password) return false;
            r->password = v;
        } else if (startsNoCase(item, "ip")) {
            rc = hostPort(v, f->server_host, &r->server);
            r->has_server = r->has_server || rc == 1;
            // A bare host and port right after it is the alternative.
            char* follow = items[0];
            if (rc >= 0 && follow && !strchr(follow, '=') && strchr(follow, ':')) {
                items[0] = next();
                rc = hostPort(follow, f->alt_host, &r->alt);
                r->has_alt = r->has_alt || rc == 1;
            }
        } else if (startsNoCase(item, "zwp")) {
            rc = hostPort(v, f->alt_host, &r->alt);
            r->has_alt = r->has_alt || rc == 1;
        } else if (startsNoCase(item, "dest")) {
            r->dest = v;
        } else if (startsNoCase(item, "mo")) {
            r->mo = v;
        } else if (startsNoCase(item, "version")) {
            r->version = v;
        } else if (startsNoCase(item, "ad_interval")) {
            r->ad_interval = clampedNumber(v, 65535);
        } else if (startsNoCase(item, "ad")) {
            r->ad = clampedNumber(v, 1) ? 1 : 0;
        } else if (startsNoCase(item, "url")) {
            char* url = const_cast<char*>(v);
            vesk_trim_right(url);
            vesk_unescape_amp(url);
            r->url = url;
        } else if (startsNoCase(item, "notice")) {
            // Not used by this client.
        } else if (startsNoCase(item, "port2")) {
            r->port2 = number(v, kPortMax);
            if (r->port2 < 0) return false;
        } else if (startsNoCase(item, "disp_ip")) {
            rc = hostPort(v, f->disp_host, &r->disp);
            r->has_disp = r->has_disp || rc == 1;
        }
        if (rc < 0) return false;
    }
    return true;
}

} // namespace

void vesk_dispatch_copy_host(char* dst, size_t cap, const vesk_dispatch_host& hp) {
    size_t n = hp.host_len < cap ? hp.host_len : cap - 1;
    memcpy(dst, hp.host, n);
    dst[n] = '\0';
}

bool vesk_dispatch_parse(char* text, const vesk_dispatch_fields* fields, vesk_dispatch_reply* r) {
    const char* eol = strstr(text, "\r\n");
    char* body = strstr(text, "\r\n\r\n");
    if (!body || !body[4] || !eol) return false;
    // The code must lie in the status line.
    const char* code = strstr(text, "200");
    if (!code || code >= eol) return false;
    return readItems(fields, body + 4, r) && r->has_server;
}

int vesk_dispatch_request(char* out, size_t size, const vesk_dispatch_query* q) {
    if (!q->http)
        return vesk_format(
            out, size, "GET /dispatch.xml?id=%s%s&version=%s&type=%s&source=%s HTTP/1.1\r\n\r\n",
            q->number, q->suffix, q->version, q->type, q->source);
    int n =
        q->extra_header[0]
            ? vesk_format(out, size,
                          "GET http://%s:%d/dispatch.xml?id=%s%s&version=%s&type=%s"
                          "&source=%s HTTP/1.1\r\n",
                          q->host, q->port, q->number, q->suffix, q->version, q->type, q->source)
            : vesk_format(out, size,
                          "GET /dispatch.xml?id=%s%s&version=%s&type=%s&source=%s "
                          "HTTP/1.1\r\n",
                          q->number, q->suffix, q->version, q->type, q->source);
    int rest =
        n < 0 ? -1
              : vesk_format(out + n, size - n,
                            "Host: %s:%d\r\nUser-Agent: %s\r\n%sX-Online-Host: "
                            "%s:%d\r\n\r\n",
                            q->host, q->port, VESK_USER_AGENT, q->extra_header, q->host, q->port);
    return rest < 0 ? -1 : n + rest;
}
