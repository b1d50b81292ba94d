// The agent's dispatch exchange: the request for its number, and the reply's
// values applied to the record, ending in vesk_dispatch_cb.
#include "vesksrc/vesk_dispatch.h"

#include "net/vesk_dispatch_reply.h"
#include "net/vesk_session_internal.h"
#include "vesk_agent_record.h"
#include "vesksrc/vesk_log.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_util.h"

#include <cstring>

namespace {

constexpr char kFailHost[] = "0.0.0.0";

void replaceText(char** field, const char* text) {
    if (text) vesk_set_string(field, text);
}

void apply(vesk_agent* a, const vesk_dispatch_reply& r) {
    if (r.has_alt) {
        vesk_dispatch_copy_host(a->alt_host, sizeof a->alt_host, r.alt);
        a->alt_port = static_cast<int32_t>(r.alt.port);
    }
    if (r.has_disp) {
        vesk_dispatch_copy_host(a->disp_host, sizeof a->disp_host, r.disp);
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
    const char* suffix = a->bare_numbers || strchr(number, '@') ? "" : "@vesk";
    a->disp_host[0] = '\0';
    a->disp_port = 0;
    a->port2 = 0;

    char num[sizeof a->user * 3], ver[sizeof a->version * 3], kind[32], src[sizeof a->source * 3];
    if (vesk_request_encode(number, num, sizeof num) < 0 ||
        vesk_request_encode(version, ver, sizeof ver) < 0 ||
        vesk_request_encode(type, kind, sizeof kind) < 0 ||
        vesk_request_encode(a->source, src, sizeof src) < 0)
        return -1;

    vesk_dispatch_query q = {num,     suffix, ver,
                             kind,    src,    a->http_mode || a->conn_mode == 2,
                             nullptr, 0,      a->extra_header};
    if (q.http) {
        q.host = a->dispatch_host[0] ? a->dispatch_host : VESK_DEFAULT_DISPATCH_HOST;
        q.port = a->dispatch_port ? a->dispatch_port : VESK_DEFAULT_DISPATCH_PORT;
        if (!vesk_host_is_plain(q.host, sizeof a->dispatch_host)) {
            VESK_LOG("dispatch: refused, the dispatch host is no host name");
            return -1;
        }
    }
    char request[1024];
    if (vesk_dispatch_request(request, sizeof request, &q) < 0) return -1;
    a->dispatch_pending = 1;
    vesk_agent_send_raw(a, request);
    return 0;
}

void vesk_agent_on_dispatch(vesk_agent* a, const char* data, int len) {
    if (!a) return;
    char* text = data && len > 0
                     ? static_cast<char*>(vesk_port_calloc(static_cast<size_t>(len) + 1))
                     : nullptr;
    if (!text) {
        failure(a);
        return;
    }
    memcpy(text, data, static_cast<size_t>(len));
    const vesk_dispatch_fields fields = {sizeof a->dispatch_id, sizeof a->dispatch_password,
                                         sizeof a->server_host, sizeof a->alt_host,
                                         sizeof a->disp_host};
    vesk_dispatch_reply r;
    if (!vesk_dispatch_parse(text, &fields, &r)) {
        vesk_port_free(text);
        failure(a);
        return;
    }
    apply(a, r);
    char host[sizeof a->server_host];
    vesk_dispatch_copy_host(host, sizeof host, r.server);
    int port = static_cast<int>(r.server.port);
    // The password is never logged.
    VESK_LOG("dispatch: id %s server %s port %d", r.id, host, port);
    vesk_agent_set_server_address(a, host, port);
    if (a->dispatch_cb) {
        memcpy(a->dispatch_id, r.id, strlen(r.id) + 1);
        memcpy(a->dispatch_password, r.password, strlen(r.password) + 1);
        a->dispatch_cb(host, port, a->user_data);
    }
    vesk_port_free(text);
}
