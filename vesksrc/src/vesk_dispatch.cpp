// The dispatch request and its reply: which server, ports and alternatives
// serve the account.
#include "vesksrc/vesk_dispatch.h"

#include "vesk_session_internal.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_session.h"
#include "vesksrc/vesk_util.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr char kFailHost[] = "0.0.0.0";
constexpr long kPortMax = 65535;

// A host, ":" and port value of the reply.
struct HostPort {
    // Points into the reply body, where ":" and the port follow directly, so host_len must bound
    // every copy. It is valid only until the body is freed.
    const char* host = nullptr;
    size_t host_len = 0;
    long port = 0;
};

// What a good reply sets; applied only once every item was read.
struct Reply {
    const char* id = "";
    const char* password = "";
    HostPort server;
    HostPort alt;
    HostPort disp;
    bool has_server = false, has_alt = false, has_disp = false;
    // Null means the item was absent and the agent's text stays; an empty value is not null and is
    // applied.
    const char* dest = nullptr;
    const char* mo = nullptr;
    const char* version = nullptr;
    const char* url = nullptr;
    // For these three numbers -1 means absent, because 0 is a value the reply can carry.
    long ad_interval = -1;
    long ad = -1;
    long port2 = -1;
};

bool startsNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Decimal digits at the start; none give 0. Values past max are -1.
long number(const char* text, long max) {
    long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        // Testing after each digit stops long before v could overflow. With max 65535, "65536"
        // gives -1 at its last digit, while "5060x" gives 5060.
        if (v > max) return -1;
    }
    return v;
}

// Too large a value becomes max instead of an error, so one odd number does not cost the whole
// reply.
long clampedNumber(const char* text, long max) {
    long v = number(text, max);
    return v < 0 ? max : v;
}

// An item without "=" has the empty value at its own end: the url's value
// is trimmed in place, which a shared literal would not survive.
const char* valueOf(const char* item) {
    // Only the first "=" separates, so a value may itself contain more: "url=h?a=1" yields
    // "h?a=1".
    const char* eq = strchr(item, '=');
    return eq ? eq + 1 : item + strlen(item);
}

// 1 when read, 0 when the value has no ":" (the target stays), -1 when the
// host is no plain host name or does not fit cap, or the port is no port.
int hostPort(const char* value, size_t cap, HostPort* out) {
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
    // Written only after both parts passed, so a refused value leaves an earlier one in place.
    out->host = value;
    out->host_len = n;
    out->port = port;
    return 1;
}

// Cuts a host that is too long and always terminates dst, so cap must be at least 1. Hosts from
// hostPort already fit the field they were checked against.
void copyHost(char* dst, size_t cap, const HostPort& hp) {
    size_t n = hp.host_len < cap ? hp.host_len : cap - 1;
    memcpy(dst, hp.host, n);
    dst[n] = '\0';
}

// Reads the items of the body (cut at "&" in place). false for a value that
// does not fit where it goes.
bool readItems(const vesk_agent* a, char* body, Reply* r) {
    char* items[2] = {nullptr, nullptr};
    char* p = body;
    // Returns the next item, terminated in place, or null at the end. Runs of "&" are skipped, so
    // "a&&b" gives two items, not an empty third.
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
        // The following item is fetched before this one is handled, so that the "ip" case can look
        // at its successor and consume it.
        items[0] = next();
        if (strlen(item) >= static_cast<size_t>(VESK_DISPATCH_WORK)) return false;
        const char* v = valueOf(item);
        int rc = 1;
        // Names are matched as prefixes, so any item starting with "id" lands here and the order
        // of the tests matters: "ad_interval" must be tried before "ad", which would otherwise
        // take it.
        if (startsNoCase(item, "id")) {
            // This bound is what makes the unchecked copy into dispatch_id in
            // vesk_agent_on_dispatch fit; the password below relies on the same.
            if (strlen(v) >= sizeof a->dispatch_id) return false;
            r->id = v;
        } else if (startsNoCase(item, "password")) {
            if (strlen(v) >= sizeof a->dispatch_password) return false;
            r->password = v;
        } else if (startsNoCase(item, "ip")) {
            rc = hostPort(v, sizeof a->server_host, &r->server);
            r->has_server = r->has_server || rc == 1;
            // A bare host and port right after it is the alternative.
            char* follow = items[0];
            if (rc >= 0 && follow && !strchr(follow, '=') && strchr(follow, ':')) {
                items[0] = next();
                rc = hostPort(follow, sizeof a->alt_host, &r->alt);
                r->has_alt = r->has_alt || rc == 1;
            }
        } else if (startsNoCase(item, "zwp")) {
            rc = hostPort(v, sizeof a->alt_host, &r->alt);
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
            // Any number above 0 counts as on: "7" is clamped to 1, while "0" or an empty value
            // gives 0.
            r->ad = clampedNumber(v, 1) ? 1 : 0;
        } else if (startsNoCase(item, "url")) {
            // The value lies in the writable body, so casting away const to edit it in place is
            // valid.
            char* url = const_cast<char*>(v);
            vesk_trim_right(url);
            vesk_unescape_amp(url);
            r->url = url;
        } else if (startsNoCase(item, "notice")) {
            // Not used by this client.
        } else if (startsNoCase(item, "port2")) {
            // Unlike the ad values, a port out of range is not clamped but rejects the whole
            // reply.
            r->port2 = number(v, kPortMax);
            if (r->port2 < 0) return false;
        } else if (startsNoCase(item, "disp_ip")) {
            rc = hostPort(v, sizeof a->disp_host, &r->disp);
            r->has_disp = r->has_disp || rc == 1;
        }
        if (rc < 0) return false;
    }
    return true;
}

void replaceText(char** field, const char* text) {
    if (text) vesk_set_string(field, text);
}

// Copies what the reply carried into the agent and leaves the fields of absent items alone. The
// server address, id and password are set by the caller. Must run while the body still exists,
// since the texts and hosts point into it.
void apply(vesk_agent* a, const Reply& r) {
    if (r.has_alt) {
        copyHost(a->alt_host, sizeof a->alt_host, r.alt);
        a->alt_port = static_cast<int32_t>(r.alt.port);
    }
    if (r.has_disp) {
        copyHost(a->disp_host, sizeof a->disp_host, r.disp);
        a->disp_port = static_cast<int32_t>(r.disp.port);
    }
    replaceText(&a->dispatch_dest, r.dest);
    replaceText(&a->dispatch_mo, r.mo);
    replaceText(&a->dispatch_version, r.version);
    replaceText(&a->dispatch_url, r.url);
    if (r.ad_interval >= 0) a->ad_interval = static_cast<uint16_t>(r.ad_interval);
    if (r.ad >= 0) a->ad_enabled = static_cast<uint16_t>(r.ad);
    if (r.port2 >= 0) a->port2 = static_cast<int32_t>(r.port2);
}

void failure(vesk_agent* a) {
    vesk_agent_set_server_address(a, kFailHost, 0);
    a->dispatch_id[0] = '\0';
    a->dispatch_password[0] = '\0';
    if (a->dispatch_cb) a->dispatch_cb(kFailHost, 0, a->user_data);
}

} // namespace

int vesk_agent_dispatch(vesk_agent* a, const char* number, const char* version, const char* type) {
    // The number and version are held to the sizes of the login's fields.
    if (!a || !number || strnlen(number, sizeof a->user) >= sizeof a->user ||
        (version && strnlen(version, sizeof a->version) >= sizeof a->version))
        return -1;
    // The domain is added only to a number without "@", and not at all when bare_numbers is set.
    // It is appended after encoding, so its "@" goes out as it stands.
    const char* suffix = a->bare_numbers || strchr(number, '@') ? "" : "@vesk";
    // Cleared so that a reply without these items cannot leave values of an earlier dispatch. This
    // happens before encoding, so they are gone even if the request then fails.
    a->disp_host[0] = '\0';
    a->disp_port = 0;
    a->port2 = 0;

    char num[sizeof a->user * 3], ver[sizeof a->version * 3], kind[32], src[sizeof a->source * 3];
    if (vesk_request_encode(number, num, sizeof num) < 0 ||
        vesk_request_encode(version, ver, sizeof ver) < 0 ||
        vesk_request_encode(type, kind, sizeof kind) < 0 ||
        vesk_request_encode(a->source, src, sizeof src) < 0)
        return -1;

    char request[1024];
    int n;
    if (!a->http_mode && a->conn_mode != 2) {
        n = vesk_format(request, sizeof request,
                        "GET /dispatch.xml?id=%s%s&version=%s&type=%s&source=%s HTTP/1.1\r\n\r\n",
                        num, suffix, ver, kind, src);
    } else {
        const char* host = a->dispatch_host[0] ? a->dispatch_host : VESK_DEFAULT_DISPATCH_HOST;
        int port = a->dispatch_port ? a->dispatch_port : VESK_DEFAULT_DISPATCH_PORT;
        if (!vesk_host_is_plain(host, sizeof a->dispatch_host)) {
            VESK_LOG("dispatch: refused, the dispatch host is no host name");
            return -1;
        }
        // An extra header switches the request line to the absolute form with host and port. The
        // line is left open here; the headers and the closing empty line are appended below.
        n = a->extra_header[0]
                ? vesk_format(request, sizeof request,
                              "GET http://%s:%d/dispatch.xml?id=%s%s&version=%s&type=%s"
                              "&source=%s HTTP/1.1\r\n",
                              host, port, num, suffix, ver, kind, src)
                : vesk_format(request, sizeof request,
                              "GET /dispatch.xml?id=%s%s&version=%s&type=%s&source=%s "
                              "HTTP/1.1\r\n",
                              num, suffix, ver, kind, src);
        // The extra header is inserted as it stands, directly before X-Online-Host, so it must
        // bring its own line end.
        int rest = n < 0 ? -1
                         : vesk_format(request + n, sizeof request - n,
                                       "Host: %s:%d\r\nUser-Agent: %s\r\n%sX-Online-Host: "
                                       "%s:%d\r\n\r\n",
                                       host, port, VESK_USER_AGENT, a->extra_header, host, port);
        n = rest < 0 ? -1 : n + rest;
    }
    if (n < 0) return -1;
    // Set before sending, so that anything run by the send already sees the request as pending.
    a->dispatch_pending = 1;
    vesk_agent_send_raw(a, request);
    return 0;
}

void vesk_agent_on_dispatch(vesk_agent* a, const char* data, int len) {
    if (!a) return;
    // The extra zero byte terminates the copy, which the string searches below depend on;
    // readItems also needs a buffer it may cut up.
    char* text = data && len > 0
                     ? static_cast<char*>(vesk_port_calloc(static_cast<size_t>(len) + 1))
                     : nullptr;
    if (!text) {
        failure(a);
        return;
    }
    memcpy(text, data, static_cast<size_t>(len));
    const char* eol = strstr(text, "\r\n");
    char* body = strstr(text, "\r\n\r\n");
    // A reply needs a status line, an empty line and at least one character after it.
    bool good = body && body[4] && eol;
    if (good) {
        // The code must lie in the status line.
        const char* code = strstr(text, "200");
        good = code && code < eol;
    }
    Reply r;
    // A reply without a usable "ip" item counts as failed even if everything else was read, and
    // nothing of it is applied.
    if (good) good = readItems(a, body + 4, &r) && r.has_server;
    if (!good) {
        vesk_port_free(text);
        failure(a);
        return;
    }
    apply(a, r);
    char host[sizeof a->server_host];
    copyHost(host, sizeof host, r.server);
    int port = static_cast<int>(r.server.port);
    // The password is never logged.
    VESK_LOG("dispatch: id %s server %s port %d", r.id, host, port);
    vesk_agent_set_server_address(a, host, port);
    // The id and password are stored only when a callback is set, and before it runs, so it can
    // read them from the agent. The host it receives is a local buffer, valid only during the
    // call.
    if (a->dispatch_cb) {
        memcpy(a->dispatch_id, r.id, strlen(r.id) + 1);
        memcpy(a->dispatch_password, r.password, strlen(r.password) + 1);
        a->dispatch_cb(host, port, a->user_data);
    }
    vesk_port_free(text);
}
