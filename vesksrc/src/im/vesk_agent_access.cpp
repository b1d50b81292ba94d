// Read access to the agent record for callers outside the library, and the
// few setters that stand in for what a login result would set.
#include "vesk_agent_record.h"

#include <cstring>

namespace {

bool copyFit(char* dst, size_t cap, const char* src) {
    size_t n = src ? strnlen(src, cap) : cap;
    if (n >= cap) return false;
    memcpy(dst, src, n + 1);
    return true;
}

} // namespace

const char* vesk_agent_get_user(const vesk_agent* a) {
    return a ? a->user : "";
}
const char* vesk_agent_get_own_jid(const vesk_agent* a) {
    return a ? a->own_jid : "";
}
const char* vesk_agent_get_domain(const vesk_agent* a) {
    return a ? a->domain : "";
}
const char* vesk_agent_get_source(const vesk_agent* a) {
    return a ? a->source : "";
}
const char* vesk_agent_get_http_header(const vesk_agent* a) {
    return a ? a->extra_header : "";
}
const char* vesk_agent_get_server_host(const vesk_agent* a) {
    return a ? a->server_host : "";
}
const char* vesk_agent_get_alt_host(const vesk_agent* a) {
    return a ? a->alt_host : "";
}
const char* vesk_agent_get_login_id(const vesk_agent* a) {
    return a ? a->login_id : "";
}
const char* vesk_agent_get_sid(const vesk_agent* a) {
    return a ? a->sid : "";
}
const char* vesk_agent_get_upload_url(const vesk_agent* a) {
    return a ? a->upload_url : "";
}

const char* vesk_agent_get_dispatch_url(const vesk_agent* a) {
    return a ? a->dispatch_url : nullptr;
}

const char* vesk_agent_get_dispatch_version(const vesk_agent* a) {
    return a ? a->dispatch_version : nullptr;
}

const char* vesk_agent_get_string1(const vesk_agent* a) {
    return a ? a->string1 : nullptr;
}
const char* vesk_agent_get_string2(const vesk_agent* a) {
    return a ? a->string2 : nullptr;
}
const vesk_msg* vesk_agent_get_chat_msg(const vesk_agent* a) {
    return a ? a->chat_msg : nullptr;
}
int vesk_agent_get_tick(const vesk_agent* a) {
    return a ? a->tick_multiplier : 0;
}
vesk_userdata vesk_agent_get_userdata(const vesk_agent* a) {
    return a ? a->user_data : 0;
}
int vesk_agent_get_http_mode(const vesk_agent* a) {
    return a ? a->http_mode : 0;
}
int vesk_agent_get_conn_mode(const vesk_agent* a) {
    return a ? a->conn_mode : 0;
}

void vesk_agent_get_options(const vesk_agent* a, int* v_stream, int* v_msg, int* client_kind,
                            int* icon) {
    if (v_stream) *v_stream = a ? a->v_stream : 0;
    if (v_msg) *v_msg = a ? a->v_msg : 0;
    if (client_kind) *client_kind = a ? a->client_kind : 0;
    if (icon) *icon = a ? a->icon : 0;
}

void vesk_agent_get_callbacks(const vesk_agent* a, vesk_agent_callbacks* out) {
    if (!out) return;
    if (!a) {
        *out = vesk_agent_callbacks{};
        return;
    }
    *out = {a->send_cb,    a->roster_cb, a->vcard_cb,       a->search_cb, a->presence_cb,
            a->error_cb,   a->voice_cb,  a->roster_item_cb, a->http_cb,   a->dispatch_cb,
            a->message_cb, a->event_cb,  a->reset_cb};
}

vesk_inbox* vesk_agent_get_inbox(vesk_agent* a) {
    return a ? a->inbox : nullptr;
}

int vesk_agent_set_audio_server(vesk_agent* a, const char* host, int port) {
    if (!a || port < 0 || port > 65535 || !copyFit(a->audio_host, sizeof a->audio_host, host))
        return -1;
    a->audio_port = static_cast<uint16_t>(port);
    return 0;
}

void vesk_agent_set_session_id(vesk_agent* a, int session_id) {
    if (a) a->session_id = session_id;
}

int vesk_agent_set_upload_url(vesk_agent* a, const char* url) {
    return a && copyFit(a->upload_url, sizeof a->upload_url, url) ? 0 : -1;
}
