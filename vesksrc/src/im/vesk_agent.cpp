// Agent creation and release, setters and getters, and the status changes of
// the own session and the IM gateways.
#include "vesk_agent_record.h"

#include "voice/vesk_agent_voice.h"
#include "net/vesk_session_internal.h"
#include "vesksrc/vesk_chatrooms.h"
#include "vesksrc/vesk_cluster.h"
#include "vesksrc/vesk_config.h"
#include "vesksrc/vesk_contacts.h"
#include "vesksrc/vesk_http.h"
#include "vesksrc/vesk_handlers.h"
#include "vesksrc/vesk_inbox.h"
#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_search.h"
#include "vesksrc/vesk_session.h"
#include "vesksrc/vesk_url.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>

namespace {

const char* const kImNames[VESK_IM_COUNT] = {"vesk", "msn", "yahoo", "qq"};
constexpr char kSessionKey[] = "1";

// Copies text when it fits the field; anything longer leaves the field empty.
bool copyFit(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap) : 0;
    if (!src || n >= cap) {
        dst[0] = '\0';
        return false;
    }
    memcpy(dst, src, n + 1);
    return true;
}

// Gateway groups are matched by service name without regard to case.
vesk_group* findGroupNoCase(vesk_contacts* list, const char* name) {
    for (vesk_group* g = list ? list->groups.first : nullptr; g; g = g->next)
        if (g->name && strcasecmp(g->name, name) == 0)
            return g;
    return nullptr;
}

} // namespace

int vesk_agent_init(vesk_agent** out) {
    if (!out)
        return -1;
    auto* a = static_cast<vesk_agent*>(vesk_port_calloc(sizeof(vesk_agent)));
    *out = a;
    if (!a)
        return -1;
    a->socket = VESK_INVALID_SOCKET;
    a->udp_socket = VESK_INVALID_SOCKET;
    vesk_set_cluster_domain_name(a, "cluster.vesk");
    a->ad_enabled = 1;
    a->ad_interval = 300;
    vesk_stream_init(&a->header_stream, a->header_buffer, sizeof a->header_buffer);
    vesk_stream_init(&a->body_stream, a->body_buffer, sizeof a->body_buffer);
    a->voice_sequence = 0;
    a->voice_received = 0;
    srand(static_cast<unsigned>(time(nullptr)));
    a->session_id = -1;
    a->voice_message_id = static_cast<uint16_t>(rand());
    a->idle_ticks = 0;
    a->tick_multiplier = 5;
    for (int i = 0; i < VESK_IM_COUNT; ++i) {
        a->im_names[i] = kImNames[i];
        a->im_status[i] = 0;
    }
    a->dispatch_pending = 0;
    a->login_pending = 0;
    copyFit(a->session_key, sizeof a->session_key, kSessionKey);

    if (vesk_contacts_init(a, &a->contacts) != 0 || vesk_inbox_init(&a->inbox, a) != 0 ||
        vesk_chatrooms_init(&a->chatrooms) != 0 || vesk_clusterlist_init(&a->clusters) != 0)
        return -1;
    vesk_clusterlist_set_agent(a->clusters, a);
    if (vesk_agent_init_voice_records(a) != 0 || vesk_config_init(&a->config) != 0 ||
        vesk_http_init(&a->http) != 0)
        return -1;
    a->body = vesk_http_buffer_create(VESK_HTTP_BODY_SIZE);
    a->queue = vesk_http_request_queue_create(VESK_HTTP_QUEUE_SIZE);
    if (!a->body || !a->queue)
        return -1;
    a->request_timeout = 30;
    if (vesk_url_init(&a->url) != 0)
        return -1;
    vesk_handlers_fill(&a->handlers);
    vesk_cluster_fill_handlers(&a->handlers);
    vesk_search_fill_handlers(&a->handlers);
    if (vesk_agent_init_iks_parser(a) != 0)
        return -1;
    a->user_data = 0;
    vesk_client_key_tables(a->key_tables);
    a->string1 = nullptr;
    a->string2 = nullptr;
    return 0;
}

void vesk_agent_free(vesk_agent* a) {
    if (!a)
        return;
    vesk_agent_free_parser(a);
    vesk_agent_free_voice_records(a);
    if (a->inbox)
        vesk_inbox_free(a->inbox);
    if (a->contacts)
        vesk_contacts_free(a->contacts);
    if (a->chatrooms)
        vesk_chatrooms_free(a->chatrooms);
    if (a->clusters)
        vesk_clusterlist_free(a->clusters);
    if (a->config)
        vesk_config_free(a->config);
    if (a->http)
        vesk_http_free(a->http);
    if (a->url)
        vesk_url_free(a->url);
    vesk_http_buffer_free(a->body);
    vesk_http_queue_free(a->queue);
    char* owned[] = {a->request_data, a->dispatch_url, a->dispatch_version, a->dispatch_dest,
                     a->dispatch_mo,  a->string1,      a->string2,          a->portrait_host,
                     a->ad_server,    a->cfg_url,      a->fpage,            a->fpage_name,
                     a->clustername};
    for (char* p : owned)
        vesk_port_free(p);
    vesk_port_free(a);
}

int vesk_agent_reset_parser(vesk_agent* a) {
    vesk_agent_free_parser(a);
    return vesk_agent_init_iks_parser(a);
}

void vesk_agent_set_userdata(vesk_agent* a, vesk_userdata ud) {
    a->user_data = ud;
    if (a->contacts)
        vesk_contacts_set_user(a->contacts, ud);
    if (a->chatrooms)
        vesk_chatrooms_set_user(a->chatrooms, ud);
    if (a->clusters)
        vesk_clusterlist_set_user(a->clusters, ud);
}

void vesk_agent_set_udp_socket(vesk_agent* a, vesk_socket sock) { a->udp_socket = sock; }
void vesk_agent_set_send_cb(vesk_agent* a, vesk_send_cb cb) { a->send_cb = cb; }

void vesk_agent_set_roster_cb(vesk_agent* a, vesk_roster_cb cb) {
    a->roster_cb = cb;
    if (a->contacts)
        vesk_contacts_set_cb(a->contacts, cb);
}

void vesk_agent_set_event_cb(vesk_agent* a, vesk_event_cb cb) { a->event_cb = cb; }
void vesk_agent_set_error_cb(vesk_agent* a, vesk_error_cb cb) { a->error_cb = cb; }
void vesk_agent_set_presence_cb(vesk_agent* a, vesk_presence_cb cb) { a->presence_cb = cb; }
void vesk_agent_set_roster_item_cb(vesk_agent* a, vesk_roster_item_cb cb) {
    a->roster_item_cb = cb;
}
void vesk_agent_set_message_cb(vesk_agent* a, vesk_message_cb cb) { a->message_cb = cb; }
void vesk_agent_set_voice_cb(vesk_agent* a, vesk_voice_cb cb) { a->voice_cb = cb; }
void vesk_agent_set_reset_cb(vesk_agent* a, vesk_reset_cb cb) { a->reset_cb = cb; }
void vesk_agent_set_http_cb(vesk_agent* a, vesk_http_cb cb) { a->http_cb = cb; }
void vesk_agent_set_dispatch_cb(vesk_agent* a, vesk_dispatch_cb cb) { a->dispatch_cb = cb; }
void vesk_agent_set_tick(vesk_agent* a, int n) { a->tick_multiplier = n; }

void vesk_agent_set_source(vesk_agent* a, const char* text) {
    if (text)
        copyFit(a->source, sizeof a->source, text);
}

int vesk_agent_set_resource(vesk_agent* a, const char* domain) {
    return copyFit(a->domain, sizeof a->domain, domain) ? 0 : -1;
}

void vesk_agent_set_http_mode(vesk_agent* a, int flag) { a->http_mode = flag ? 1 : 0; }

void vesk_agent_set_conn_mode(vesk_agent* a, int mode) {
    a->conn_mode = static_cast<uint8_t>(a->http_mode ? 2 : mode);
}

int vesk_agent_set_options(vesk_agent* a, int v_stream, int v_msg, int client_kind, int icon) {
    if (icon) {
        a->icon = static_cast<uint8_t>(icon);
        return 0;
    }
    a->v_stream = v_stream ? 1 : 0;
    a->v_msg = v_msg ? 1 : 0;
    a->client_kind = static_cast<uint8_t>(client_kind);
    return 0;
}

void vesk_agent_set_flags(vesk_agent* a, int bare_numbers, int client_kind) {
    a->bare_numbers = static_cast<uint8_t>(bare_numbers);
    a->client_kind = static_cast<uint8_t>(client_kind);
}

void vesk_agent_set_encryption(vesk_agent* a, int flag) {
    a->stream_login = flag ? 1 : 0;
    a->key_ready = 0;
    a->client_key[0] = '\0';
}

void vesk_agent_set_server(vesk_agent* a, const char* host, int port) {
    if (!host || !copyFit(a->dispatch_host, sizeof a->dispatch_host, host)) {
        a->dispatch_host[0] = '\0';
        a->dispatch_port = VESK_DEFAULT_DISPATCH_PORT;
        return;
    }
    a->dispatch_port = port;
}

void vesk_agent_set_http_header(vesk_agent* a, const char* line) {
    copyFit(a->extra_header, sizeof a->extra_header, line);
}

int vesk_agent_set_server_address(vesk_agent* a, const char* host, int port) {
    // The address goes into request lines and header lines as it stands.
    if (!vesk_host_is_plain(host, sizeof a->server_host))
        return -1;
    copyFit(a->server_host, sizeof a->server_host, host);
    a->server_port = static_cast<uint16_t>(port);
    return 0;
}

int vesk_agent_set_socket(vesk_agent* a, vesk_socket sock) {
    a->socket = sock;
    if (!a->parser)
        return 1;
    return vesk_iks::iks_connect_fd(a->parser, sock);
}

void vesk_agent_set_im_status(vesk_agent* a, int index, int status) {
    if (index < 0 || index >= VESK_IM_COUNT)
        return;
    if (status == 0 && index > 0) {
        if (vesk_group* g = findGroupNoCase(a->contacts, a->im_names[index]))
            vesk_contacts_remove_group(a->contacts, g->name);
        if (a->roster_cb)
            a->roster_cb(a->contacts, a->user_data);
    } else if (status == 0) {
        if (a->contacts)
            vesk_contacts_clear(a->contacts);
        if (a->chatrooms)
            vesk_chatrooms_clear(a->chatrooms);
        if (a->roster_cb)
            a->roster_cb(a->contacts, a->user_data);
        a->stream_open = 0;
    }
    a->im_status[index] = static_cast<uint8_t>(status);
    if (a->roster_item_cb)
        a->roster_item_cb(index, status, a->user_data);
}

int vesk_agent_get_im_status(const vesk_agent* a, int index) {
    if (index < 0 || index >= VESK_IM_COUNT)
        return 0;
    return a->im_status[index];
}

int vesk_agent_get_port2(const vesk_agent* a) { return a->port2; }

int vesk_set_cluster_domain_name(vesk_agent* a, const char* domain) {
    if (!domain || strnlen(domain, sizeof a->cluster_domain) >= sizeof a->cluster_domain)
        return -1;
    copyFit(a->cluster_domain, sizeof a->cluster_domain, domain);
    snprintf(a->cluster_suffix, sizeof a->cluster_suffix, "@%s", a->cluster_domain);
    return 0;
}

const char* vesk_get_cluster_domain_name(const vesk_agent* a) { return a->cluster_domain; }

void vesk_agent_derive_client_key(vesk_agent* agent, const char* text) {
    if (!agent) return;
    vesk_client_key_derive(agent->key_tables, text, agent->client_key);
}
